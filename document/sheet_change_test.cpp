// Moving designs to another sheet or placement: nothing for the same sheet,
// turns for another placement, the matching passes, crops about the centre
// without scaling, and empty labels for what has no match.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/label_form.h"
#include "document/label_sheet_model.h"
#include "document/testing/document_test_env.h"
#include "document/shell_helpers.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/failing_heap.h"

namespace {

LabelRect* Area(std::int32_t shape, float w, float h, std::int32_t partKind, float bleed = 2) {
    auto* r = new LabelRect;
    r->shape = shape;
    r->width = w;
    r->height = h;
    r->bleed = bleed;
    r->partKind = partKind;
    return r;
}

std::unique_ptr<LFCDData> Sheet(const char* number, std::int32_t category,
                                std::initializer_list<LabelRect*> areas) {
    auto sheet = std::make_unique<LFCDData>();
    sheet->sheetNumber.Assign(number);
    sheet->category = category;
    sheet->paperWidth = 210;
    sheet->paperHeight = 297;
    for (LabelRect* r : areas) sheet->AddRect(r);
    sheet->labelCount = sheet->rects.Count();
    return sheet;
}

void Mark(VQ::FBitmapRoot* tree, int x, int y) {
    VQ::ChannelValues black;
    for (int i = 0; i < 3; ++i) black.Add(0);
    tree->GetChild(0)->SetPixel({x, y}, black, false);
}

bool Marked(VQ::FBitmapRoot* tree, int x, int y) {
    VQ::ChannelValues v;
    tree->GetChild(0)->GetPixel({x, y}, v);
    return v.values[0] == 0;
}

class SheetChangeTest : public document_testing::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        document_testing::WriteOutlineFiles(ProgramDir());
        form = std::make_unique<CLabelForm>();
        shell.form = form.get();
        model = std::make_unique<CLabelFormData>();
        shell.model = model.get();
    }
    void TearDown() override {
        model.reset();
        DocumentTest::TearDown();
    }
    // The model on an old sheet: a CD label (part 4) titled "A" and a portrait
    // rectangle (part 0) titled "B", each with a marked design.
    void SetUpOld(std::int32_t category) {
        auto old = Sheet("OLD", category, {Area(kShapeCd, 118, 118, 4), Area(kShapeRect, 55, 118, 0)});
        ASSERT_TRUE(model->SetUpSheet(old.get(), old.get(), true));
        model->labelInfos[0]->title1.Assign("A");
        model->labelInfos[1]->title1.Assign("B");
        Mark(model->GetLabel(0)->tree, 12, 12);
        Mark(model->GetLabel(1)->tree, 100, 200);
    }
    std::string Title(int i) const { return model->labelInfos[i]->title1.Text(); }

    std::unique_ptr<CLabelForm> form;
    std::unique_ptr<CLabelFormData> model;
};

TEST_F(SheetChangeTest, CompareSheets) {
    auto a = Sheet("X", 0, {Area(kShapeCd, 118, 118, 4)});
    auto same = Sheet("x", 0, {Area(kShapeCd, 118, 118, 4)});
    EXPECT_EQ(CompareSheets(*a, *same), 0) << "texts compare without case";
    same->placement = 1;
    EXPECT_EQ(CompareSheets(*a, *same), 2);
    auto other = Sheet("X", 0, {Area(kShapeCd, 118, 118, 3)});
    EXPECT_EQ(CompareSheets(*a, *other), 3);
    auto moved = Sheet("X", 0, {Area(kShapeCd, 118, 118, 4)});
    moved->rects[0]->x = 1;
    EXPECT_EQ(CompareSheets(*a, *moved), 3);
    LFChainData grid;
    EXPECT_EQ(CompareSheets(*a, grid), 3);
}

TEST_F(SheetChangeTest, SameSheetAndPlacementChangesNothing) {
    SetUpOld(0);
    VQ::FBitmapRoot* before = model->GetLabel(0)->tree;
    model->printStartPosition = 3;
    std::unique_ptr<LFBaseData> copy(model->sheet->Clone());
    EXPECT_TRUE(model->ChangeSheet(copy.get(), copy.get()));
    EXPECT_EQ(model->GetLabel(0)->tree, before);
    EXPECT_EQ(model->printStartPosition, 3);
}

TEST_F(SheetChangeTest, AnotherPlacementTurnsEveryDesign) {
    SetUpOld(0);
    model->printStartPosition = 1;
    const int w = model->GetLabel(1)->tree->width, h = model->GetLabel(1)->tree->height;
    std::unique_ptr<LFBaseData> turned(model->sheet->Clone());
    turned->placement = 1;
    auto placed = Sheet("OLD", 0, {Area(kShapeCd, 118, 118, 4), Area(kShapeRect, 118, 55, 0)});
    placed->placement = 1;
    EXPECT_TRUE(model->ChangeSheet(turned.get(), placed.get()));
    EXPECT_EQ(model->printStartPosition, 1);
    VQ::FBitmapRoot* tree = model->GetLabel(1)->tree;
    ASSERT_EQ(tree->width, h);
    ASSERT_EQ(tree->height, w);
    // Three quarter turns clockwise: (x, y) goes to (y, w - 1 - x).
    EXPECT_TRUE(Marked(tree, 200, w - 1 - 100));
    EXPECT_TRUE(Marked(model->GetLabel(0)->tree, 12, 864 - 1 - 12));
    EXPECT_EQ(Title(1), "B");
}

TEST_F(SheetChangeTest, PlacementTurnsFollowTheTable) {
    // From placement 1 to 2: one quarter turn clockwise, (x, y) to (h - 1 - y, x).
    auto old = Sheet("OLD", 0, {Area(kShapeRect, 30, 50, 0)});
    old->placement = 1;
    ASSERT_TRUE(model->SetUpSheet(old.get(), old.get(), true));
    Mark(model->GetLabel(0)->tree, 10, 20);
    const int h = model->GetLabel(0)->tree->height;
    auto next = Sheet("OLD", 0, {Area(kShapeRect, 50, 30, 0)});
    next->placement = 2;
    EXPECT_TRUE(model->ChangePlacement(next.get(), next.get()));
    EXPECT_TRUE(Marked(model->GetLabel(0)->tree, h - 1 - 20, 10));
    // From 2 to 0: no turn, and a label whose size then differs starts empty.
    auto back = Sheet("OLD", 0, {Area(kShapeRect, 30, 50, 0)});
    EXPECT_TRUE(model->ChangePlacement(back.get(), back.get()));
    EXPECT_TRUE(model->GetLabel(0)->IsBlank());
}

TEST_F(SheetChangeTest, SameCategoryMatchesPartKindsOtherwiseShapes) {
    for (std::int32_t category : {0, 6}) {
        SetUpOld(category);
        auto next = Sheet("NEW", category, {Area(kShapeCd, 116, 116, 0), Area(kShapeRect, 100, 60, 4)});
        EXPECT_TRUE(model->ChangeSheet(next.get(), next.get()));
        ASSERT_EQ(model->LabelCount(), 2);
        if (category == 0) {
            EXPECT_EQ(Title(0), "B");
            EXPECT_EQ(Title(1), "A");
        } else {
            EXPECT_EQ(Title(0), "A");
            EXPECT_EQ(Title(1), "B");
        }
    }
}

TEST_F(SheetChangeTest, DesignsAreCroppedAboutTheCentreNotScaled) {
    SetUpOld(6);
    // 118 + 4 mm is 864 pixels, 116 + 4 mm 850: 7 pixels off each side.
    auto next = Sheet("NEW", 6, {Area(kShapeCd, 116, 116, 4), Area(kShapeRect, 100, 60, 0)});
    EXPECT_TRUE(model->ChangeSheet(next.get(), next.get()));
    VQ::FBitmapRoot* cd = model->GetLabel(0)->tree;
    ASSERT_EQ(cd->width, 850);
    EXPECT_TRUE(Marked(cd, 5, 5));
    EXPECT_EQ(cd->GetChildCount(), 5) << "the clip layer is rebuilt";
    // Portrait 59 x 122 mm (418 x 864) onto landscape 104 x 64 mm (737 x
    // 453): cropped to 453 x 737 about the centre, then turned three times.
    VQ::FBitmapRoot* rect = model->GetLabel(1)->tree;
    EXPECT_EQ(rect->width, LabelTreeWidth(*next->rects[1]));
    EXPECT_EQ(rect->height, LabelTreeHeight(*next->rects[1]));
    const int left = (418 - 453) / 2, top = (864 - 737) / 2;
    const int cx = 100 - left, cy = 200 - top;  // the mark in the cropped picture
    EXPECT_TRUE(Marked(rect, cy, 453 - 1 - cx));
    EXPECT_EQ(model->printStartPosition, 0);
}

TEST_F(SheetChangeTest, BlankLabelsPassTextsAndExtraLabelsGetCaptions) {
    SetUpOld(6);
    ASSERT_TRUE(model->ClearLabel(1, false));
    auto next = Sheet("NEW", 6, {Area(kShapeRect, 55, 118, 0), Area(kShapeCd, 118, 118, 4),
                                 Area(kShapeOval, 30, 30, 0)});
    EXPECT_TRUE(model->ChangeSheet(next.get(), next.get()));
    ASSERT_EQ(model->LabelCount(), 3);
    EXPECT_EQ(Title(0), "B");
    EXPECT_TRUE(model->GetLabel(0)->IsBlank());
    EXPECT_EQ(Title(1), "A");
    EXPECT_FALSE(model->GetLabel(1)->IsBlank());
    CLabelInfoData captions;
    captions.SetCaptions(0);
    EXPECT_EQ(Title(2), captions.title1.Text());
    EXPECT_TRUE(model->GetLabel(2)->IsBlank());
}

// A change whose designs cannot all be made (memory running out at steps
// spread over the turn or crop of the first design, after the copy it works
// on) answers false and leaves the old sheet, its labels and their designs.
TEST_F(SheetChangeTest, ChangeThatRunsOutOfMemoryKeepsTheOldSheet) {
    using VQ::Testing::FailingHeap;
    struct Case {
        const char* name;
        std::unique_ptr<LFCDData> sheet;
        std::unique_ptr<LFCDData> placed;
        int turns;
        bool crop;
    };
    Case cases[] = {
        {"another placement", Sheet("OLD", 6, {Area(kShapeCd, 118, 118, 4), Area(kShapeRect, 55, 118, 0)}),
         Sheet("OLD", 6, {Area(kShapeCd, 118, 118, 4), Area(kShapeRect, 118, 55, 0)}), 3, false},
        {"another sheet", Sheet("NEW", 6, {Area(kShapeCd, 116, 116, 4), Area(kShapeRect, 100, 60, 0)}),
         Sheet("NEW", 6, {Area(kShapeCd, 116, 116, 4), Area(kShapeRect, 100, 60, 0)}), 0, true},
    };
    cases[0].sheet->placement = cases[0].placed->placement = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpOld(6);
        // The requests of the first design's copy, then of its turn or crop
        // (864 pixels square cropped to 850, 7 off each side).
        int copyRequests = 0, fitRequests = 0;
        {
            FailingHeap counting(0, 0);
            std::unique_ptr<VQ::FBitmap> copy(model->GetLabel(0)->tree->DeepCopy({}, nullptr));
            copyRequests = counting.Attempts();
            auto* root = dynamic_cast<VQ::FBitmapRoot*>(copy.get());
            ASSERT_NE(root, nullptr);
            const VQ::TmpRect<int> crop(7, 7, 857, 857);
            FailingHeap fitting(0, 0);
            ASSERT_NE(FitBitmapToBox(root, nullptr, c.crop ? &crop : nullptr, c.turns, false, false), nullptr);
            fitRequests = fitting.Attempts();
        }
        ASSERT_GT(fitRequests, 10);
        int failures = 0;
        for (int part = 1; part <= 9; ++part) {
            SetUpOld(6);
            const LFBaseData* sheet = model->sheet;
            VQ::FBitmapRoot* trees[2] = {model->GetLabel(0)->tree, model->GetLabel(1)->tree};
            const int widths[2] = {trees[0]->width, trees[1]->width};
            // Without the allocator's reserves one failed request is the
            // out-of-memory error.
            FailingHeap::GiveUpReserves();
            bool changed = true;
            {
                FailingHeap heap(0, 1, SIZE_MAX, copyRequests + fitRequests * part / 10);
                changed = model->ChangeSheet(c.sheet.get(), c.placed.get());
            }
            if (changed) continue;
            ++failures;
            EXPECT_EQ(model->sheet, sheet);
            ASSERT_EQ(model->LabelCount(), 2);
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(model->GetLabel(i)->tree, trees[i]);
                EXPECT_EQ(trees[i]->width, widths[i]);
            }
            EXPECT_TRUE(Marked(trees[0], 12, 12));
            EXPECT_TRUE(Marked(trees[1], 100, 200));
            EXPECT_EQ(Title(0), "A");
            EXPECT_EQ(Title(1), "B");
        }
        EXPECT_GT(failures, 0);
    }
}

}  // namespace
