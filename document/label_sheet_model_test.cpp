// The label-sheet model: where its sheets come from, setting up free and grid
// sheets with the label trees, replacing designs with and without undo, and
// the current-label operations.
#include "document/label_sheet_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "document/label_form.h"
#include "document/label_vector_model.h"
#include "document/testing/document_test_env.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/win_path.h"

namespace {

using document_testing::Bytes;

// A category 4 grid of 40 x 20 mm rounded rectangles with 1 mm bleed on 210 x 297 mm paper. Its
// single tree is 42 mm wide (40 + 2 x 1 bleed), so int(42 x 7.086614) pixels at 180 dpi.
std::unique_ptr<LFChainData> Grid(int columns, int rows) {
    auto grid = std::make_unique<LFChainData>();
    grid->category = 4;
    grid->columns = columns;
    grid->rows = rows;
    grid->left = 10;
    grid->top = 10;
    grid->paperWidth = 210;
    grid->paperHeight = 297;
    grid->rect.shape = kShapeRoundRect;
    grid->rect.shapeIndex = 1;
    grid->rect.width = 40;
    grid->rect.height = 20;
    grid->rect.bleed = 1;
    return grid;
}

// Writes one or two sheet records back to back, the form of a sheet file. Passing null for second
// yields a file with one readable record, which the model rejects whole.
Bytes SheetFile(LFBaseData& first, LFBaseData* second) {
    VQ::BuffArc arc(1024, 1024);
    first.WriteRecord(arc);
    if (second) second->WriteRecord(arc);
    return Bytes(arc.Data(), arc.Data() + arc.Size());
}

// In the clip layer, 0xFFFF means covered and 0 means open.
std::uint16_t MaskAt(VQ::FBitmap* layer, int x, int y) { return layer->mask->GetValue({x, y}); }

class ModelTest : public document_testing::DocumentTest {
protected:
    // Outline files and a label form given to the shell are in place before each test constructs
    // its model.
    void SetUp() override {
        DocumentTest::SetUp();
        document_testing::WriteOutlineFiles(ProgramDir());
        form = std::make_unique<CLabelForm>();
        shell.form = form.get();
    }
    // The user env path is mapped to a real path so std::filesystem can test and write the file.
    std::filesystem::path UserSheetFile() { return *platform::ToRealPath(UserEnvFileForTest("LFDATAUSER.INI")); }
    static std::string UserEnvFileForTest(const char* name);

    std::unique_ptr<CLabelForm> form;
};

}  // namespace

#include "document/user_folders.h"

namespace {

std::string ModelTest::UserEnvFileForTest(const char* name) { return UserEnvFile(name); }

// Without files the built-in free sheet has six designs. Both records are equal but separate
// objects, and texts and print positions exist per design, but labels appear only with SetUpSheet.
TEST_F(ModelTest, WithoutFilesTheBuiltInSheetAndNoLabels) {
    CLabelFormData model;
    ASSERT_EQ(model.placedSheet->layout, kLayoutFree);
    EXPECT_EQ(model.placedSheet->DesignCount(), 6);
    EXPECT_TRUE(model.sheet->IsEqual(model.placedSheet));
    EXPECT_NE(model.sheet, model.placedSheet);
    EXPECT_EQ(model.printPositions.Count(), 6);
    EXPECT_EQ(model.labelInfos.Count(), 6);
    EXPECT_EQ(model.LabelCount(), 0);
    EXPECT_EQ(model.docValue1, -1);
}

TEST_F(ModelTest, SheetsComeFromTheUserFileThenTheProgramFile) {
    auto grid = Grid(4, 10);
    auto other = Grid(2, 3);
    // Only env\LFDATA.INI: it is taken.
    document_testing::WriteAll(ProgramDir() / "env" / "LFDATA.INI", SheetFile(*other, other.get()));
    {
        CLabelFormData model;
        // The program file's 2 x 3 grid gives 6 positions but a single text record, since a grid
        // shares one design.
        EXPECT_EQ(model.placedSheet->PositionCount(), 6);
        EXPECT_EQ(model.labelInfos.Count(), 1);
    }  // the destructor stores the sheets in LFDATAUSER.INI
    EXPECT_TRUE(std::filesystem::exists(UserSheetFile()));
    // The user file wins over the program's.
    document_testing::WriteAll(UserSheetFile(), SheetFile(*grid, grid.get()));
    {
        CLabelFormData model;
        EXPECT_EQ(model.placedSheet->PositionCount(), 40);
    }
    // A user file with one readable record is ignored as a whole.
    document_testing::WriteAll(UserSheetFile(), SheetFile(*grid, nullptr));
    {
        CLabelFormData model;
        // The one-record file is ignored, so the sheet is not the 40-position user grid.
        EXPECT_EQ(model.placedSheet->PositionCount(), 6);
    }
    // So is one whose label no label-sheet file could hold: 1640 mm square.
    auto huge = Grid(1, 1);
    huge->paperWidth = huge->paperHeight = 1700;
    huge->rect.width = huge->rect.height = 1640;
    document_testing::WriteAll(UserSheetFile(), SheetFile(*huge, huge.get()));
    {
        CLabelFormData model;
        EXPECT_EQ(model.placedSheet->PositionCount(), 6);
    }
    EXPECT_TRUE(Boxes().empty());
}

// A hole of 15 on the first area gives the CD label a centre hole. Its tree is (118 + 2 x 2) mm x
// 180 / 25.4, that is 122 x 7.0866 = 864.57, so 864 pixels square.
TEST_F(ModelTest, SetUpFreeSheetBuildsFiveLayerTrees) {
    CLabelFormData model;
    std::unique_ptr<LFBaseData> sheet(model.placedSheet->Clone());
    static_cast<LFCDData*>(sheet.get())->rects[0]->hole = 15;
    ASSERT_TRUE(model.SetUpSheet(sheet.get(), sheet.get(), true));
    ASSERT_EQ(model.LabelCount(), 6);
    EXPECT_EQ(model.labelInfos.Count(), 6);
    EXPECT_EQ(model.printPositions.Count(), 6);
    // The CD label: 118 mm + 2 x 2 mm bleed at 180 dpi.
    VQ::FBitmapRoot* cd = model.GetLabel(0)->tree;
    ASSERT_TRUE(cd);
    EXPECT_EQ(cd->width, 864);
    EXPECT_EQ(cd->height, 864);
    ASSERT_EQ(cd->GetChildCount(), 5);
    EXPECT_EQ(cd->scale, 180.0f);
    // Layers 2 and 3 each carry a vector model whose mode equals the layer index.
    for (int i = 2; i <= 3; ++i) {
        ASSERT_TRUE(VectorContent(cd->GetChild(i)));
        EXPECT_EQ(VectorContent(cd->GetChild(i))->mode, i);  // 2 figures, 3 texts
        EXPECT_TRUE(cd->GetChild(i)->strokeView) << "layer " << i << " renders its vector model";
        EXPECT_EQ(VectorContent(cd->GetChild(i))->resolution, 180.0f);
    }
    // The text layer's centre is the middle of the 864-pixel tree: 432.
    EXPECT_EQ(VectorContent(cd->GetChild(3))->centre.x, 432.0f);
    EXPECT_EQ(cd->VectorLayers().Count(), 2);  // outline and centre hole
    // The clip layer starts hidden. Its mask covers the bleed and the hole and leaves the label
    // area open.
    VQ::FBitmap* clip = cd->GetChild(4);
    EXPECT_FALSE(clip->visible);
    EXPECT_EQ(MaskAt(clip, 2, 2), 0xFFFF);      // bleed: covered
    EXPECT_EQ(MaskAt(clip, 100, 432), 0);       // label area: open
    EXPECT_EQ(MaskAt(clip, 432, 432), 0xFFFF);  // centre hole: covered
    // A spine: rounded rectangle, one outline.
    VQ::FBitmapRoot* spine = model.GetLabel(2)->tree;
    // A 10 mm area gives int(70.87) = 70 pixels.
    EXPECT_EQ(spine->width, static_cast<int>(10 * 7.086614f));
    EXPECT_EQ(spine->VectorLayers().Count(), 1);
    EXPECT_TRUE(model.GetLabel(0)->IsBlank());
    // Index 6 is past the six labels, so no label is answered.
    EXPECT_EQ(model.GetLabel(6), nullptr);
    EXPECT_EQ(shell.noFrame, 0);
}

// With the courier category the no-frame print flag goes on. The 40 positions share one design, so
// one label and one text record. The wait cursor goes on and then off around the set-up.
TEST_F(ModelTest, SetUpGridSheetHasOneDesign) {
    CLabelFormData model;
    auto grid = Grid(4, 10);
    grid->category = kCourierCategory;
    model.SetUpSheet(grid.get(), grid.get(), true);
    EXPECT_EQ(model.printPositions.Count(), 40);
    EXPECT_EQ(model.LabelCount(), 1);
    EXPECT_EQ(model.labelInfos.Count(), 1);
    EXPECT_EQ(model.GetLabel(0)->tree->width, static_cast<int>(42 * 7.086614f));
    EXPECT_EQ(shell.noFrame, 1);
    EXPECT_EQ(shell.waitCursor, (std::vector<bool>{true, false}));
    // Null records keep the current sheet, and withTrees false rebuilds the label without a tree.
    model.SetUpSheet(nullptr, nullptr, false);
    EXPECT_EQ(model.GetLabel(0)->tree, nullptr);
}

TEST_F(ModelTest, ReplacingADesignKeepsTheClipLayerAndUndoes) {
    CLabelFormData model;
    model.SetUpSheet(nullptr, nullptr, true);
    CLabelBitmap* label = model.GetLabel(4);
    VQ::FBitmapRoot* old = label->tree;
    // A mark in the old clip layer tells reuse from rebuilding: a same-sized tree keeps the old
    // clip layer even with rebuildClip set.
    old->GetChild(4)->mask->SetValue({5, 5}, 0x3434, false);  // a mark in the old clip layer
    VQ::FBitmapRoot* fresh = MakeEmptyLabelTree(old->width, old->height);
    ASSERT_TRUE(model.SetLabelBitmap(4, fresh, true, false, false, true));
    EXPECT_EQ(label->tree, fresh);
    ASSERT_EQ(fresh->GetChildCount(), 5);
    EXPECT_EQ(MaskAt(fresh->GetChild(4), 5, 5), 0x3434);  // reused, not rebuilt
    EXPECT_EQ(fresh->VectorLayers().Count(), 1);
    EXPECT_TRUE(label->undo.CanUndo());
    EXPECT_GT(label->undo.undoBytes, 0);
    // Undo swaps the old tree back, dropping the view caches once and laying the view out once;
    // redo puts the fresh tree back.
    label->undo.Undo();
    EXPECT_EQ(label->tree, old);
    EXPECT_EQ(shell.invalidations, 1);
    EXPECT_EQ(shell.relayouts, 1);
    label->undo.Redo();
    EXPECT_EQ(label->tree, fresh);
    // An index past the labels and a null tree both fail, and the label keeps the tree it has.
    EXPECT_FALSE(model.SetLabelBitmap(6, fresh, false, false, false, false));
    EXPECT_FALSE(model.SetLabelBitmap(0, nullptr, false, false, false, false));
}

TEST_F(ModelTest, OldTreeLeftToTheCallerOrDeleted) {
    CLabelFormData model;
    model.SetUpSheet(nullptr, nullptr, true);
    // With deleteOld false the replaced tree becomes the caller's, so the test owns it here.
    std::unique_ptr<VQ::FBitmapRoot> old(model.GetLabel(1)->tree);
    // A smaller tree: the clip layer is built for it.
    ASSERT_TRUE(model.SetLabelBitmap(1, MakeEmptyLabelTree(100, 100), false, false, false, true));
    EXPECT_EQ(model.GetLabel(1)->tree->GetChildCount(), 5);
    EXPECT_EQ(old->GetChildCount(), 5);  // untouched, still ours
    EXPECT_TRUE(model.ClearLabel(1, false));
    // Clearing with undo pushes exactly one entry; without undo it pushes none.
    EXPECT_TRUE(model.ClearLabel(1, true));
    EXPECT_EQ(model.GetLabel(1)->undo.UndoCount(), 1);
    EXPECT_FALSE(model.ClearLabel(9, false));
}

TEST_F(ModelTest, BlankTest) {
    CLabelFormData model;
    model.SetUpSheet(nullptr, nullptr, true);
    CLabelBitmap* label = model.GetLabel(3);
    EXPECT_TRUE(label->IsBlank());
    VQ::ChannelValues red;
    red.values[0] = 0xFFFF;
    red.count = 3;
    // A single red pixel in layer 0 is enough to make the label not blank.
    label->tree->GetChild(0)->SetPixel({3, 3}, red, false);
    EXPECT_FALSE(label->IsBlank());
    // A label with no tree counts as blank.
    CLabelBitmap none;
    EXPECT_TRUE(none.IsBlank());
}

TEST_F(ModelTest, TextsAndTreeTogether) {
    CLabelFormData model;
    model.SetUpSheet(nullptr, nullptr, true);
    CLabelInfoData kept;
    // A null tree fails before anything is taken, so the stack record is not deleted.
    EXPECT_FALSE(model.SetLabelBitmapAndInfo(0, nullptr, &kept, false, 0, true, false, false));  // takes nothing
    auto* info = new CLabelInfoData;
    info->title1.Assign("T");
    VQ::FBitmapRoot* tree = MakeEmptyLabelTree(864, 864);
    // An index past the labels fails: info is deleted there, but the tree stays the caller's and
    // is used again below.
    EXPECT_FALSE(model.SetLabelBitmapAndInfo(6, tree, info, false, 0, true, false, false));  // info deleted
    info = new CLabelInfoData;
    info->title1.Assign("T");
    EXPECT_TRUE(model.SetLabelBitmapAndInfo(0, tree, info, false, 0, true, false, false));
    EXPECT_EQ(model.labelInfos[0]->title1, "T");
}

TEST_F(ModelTest, UndoOfADesignWithTextsSwapsTextsAndTreeTogether) {
    CLabelFormData model;
    model.SetUpSheet(nullptr, nullptr, true);
    CLabelBitmap* label = model.GetLabel(2);
    model.labelInfos[2]->title1.Assign("old title");
    model.labelInfos[2]->content2.Assign("old content");
    model.labelInfos[2]->kind = 7;
    VQ::FBitmapRoot* old = label->tree;
    const std::int64_t treeBytes = old->GetMemorySize(true);

    auto* given = new CLabelInfoData;
    given->title1.Assign("new title");
    VQ::FBitmapRoot* fresh = MakeEmptyLabelTree(old->width, old->height);
    // The given texts replace the old record whole, so fields the new one leaves empty, such as
    // content2, come out empty.
    ASSERT_TRUE(model.SetLabelBitmapAndInfo(2, fresh, given, true, 0, false, false, true));
    EXPECT_EQ(model.labelInfos[2]->title1, "new title");
    EXPECT_EQ(model.labelInfos[2]->content2, "");
    // The entry counts the former texts beside the tree.
    EXPECT_GT(label->undo.undoBytes, treeBytes + static_cast<std::int64_t>(sizeof(CLabelInfoData)));

    // Undo swaps tree and texts back together, every field included; redo swaps them again.
    label->undo.Undo();
    EXPECT_EQ(label->tree, old);
    EXPECT_EQ(model.labelInfos[2]->title1, "old title");
    EXPECT_EQ(model.labelInfos[2]->content2, "old content");
    EXPECT_EQ(model.labelInfos[2]->kind, 7);
    label->undo.Redo();
    EXPECT_EQ(label->tree, fresh);
    EXPECT_EQ(model.labelInfos[2]->title1, "new title");
    EXPECT_EQ(model.labelInfos[2]->kind, kInfoRecordWord);
    label->undo.Undo();
    EXPECT_EQ(model.labelInfos[2]->title1, "old title");

    // Without undo the texts are simply replaced and no entry is made.
    const int entries = model.GetLabel(3)->undo.UndoCount();
    given = new CLabelInfoData;
    given->title1.Assign("plain");
    ASSERT_TRUE(model.SetLabelBitmapAndInfo(3, MakeEmptyLabelTree(old->width, old->height), given, false, 0, true,
                                            false, true));
    EXPECT_EQ(model.labelInfos[3]->title1, "plain");
    EXPECT_EQ(model.GetLabel(3)->undo.UndoCount(), entries);
}

// SetCurrentLabel sets the shell's index and lays the view out once. PushLabelUndo lands on the
// current label's ring. With -1 the entry is deleted, and with 6, an index that has no label,
// label 2's ring stays at one entry.
TEST_F(ModelTest, CurrentLabelAndUndoPushes) {
    CLabelFormData model;
    model.SetUpSheet(nullptr, nullptr, true);
    shell.model = &model;
    SetCurrentLabel(2);
    EXPECT_EQ(shell.current, 2);
    EXPECT_EQ(shell.relayouts, 1);
    PushLabelUndo(new UTovUndoBase);
    EXPECT_EQ(model.GetLabel(2)->undo.UndoCount(), 1);
    shell.current = -1;
    PushLabelUndo(new UTovUndoBase);  // deleted, nothing else (ASan checks the leak)
    shell.current = 6;
    PushLabelUndo(new UTovUndoBase);
    EXPECT_EQ(model.GetLabel(2)->undo.UndoCount(), 1);
}

}  // namespace
