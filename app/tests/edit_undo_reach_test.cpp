// Undo and floating selections through the real main window: a label-text
// change on two units of one field undone byte for byte, as File > label
// save writes it; a flipped selection of a label with two masks floats the
// pixels Edit > copy takes.
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/commands/arrange_ids.h"
#include "app/frame/command_ids.h"
#include "app/commands/file_label_ids.h"
#include "app/commands/insert_ids.h"
#include "app/tests/label_info_test_steps.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "document/undo_history.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/file_select_dialogs.h"
#include "files/testing/file_select_clicks.h"
#include "files/label_text_dialogs.h"
#include "files/label_text_models.h"
#include "files/template_category.h"
#include "files/template_dialogs.h"
#include "document/label_files.h"

#include <QApplication>
#include <QTest>

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace edit_undo_reach_test {

using namespace app_testing;

class EditUndoReach : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Render();
    }
    // The label as File > label save writes it.
    std::vector<std::uint8_t> SaveLabel(const char* name) {
        const std::filesystem::path path = Root() / "Saved" / name;
        std::filesystem::create_directories(path.parent_path());
        Frame().chooseLabelSavePath = [path](const std::string&, const std::string&, std::string& chosen) {
            chosen = Sys(path);
            return true;
        };
        EXPECT_TRUE(Frame().RunCommand(cmd::kSaveLabel)) << name;
        return ReadBytes(path);
    }
    void SaveGrab(const char* name) {
        Render();
        const std::filesystem::path out = std::filesystem::path(APP_TEST_OUTPUT_DIR) / name;
        EXPECT_TRUE(GrabView().save(QString::fromStdString(out.string()), "PNG")) << out;
    }
    // Insert > field with the label's first title, through the dialog's list
    // and its insert button.
    void InsertTitleField() {
        WhenModal<CInsFieldDlg>([](CInsFieldDlg& dialog) {
            dialog.findChild<QListWidget*>(QString::number(CInsFieldDlg::kFieldList))->setCurrentRow(0);
            dialog.findChild<QPushButton*>("1")->click();
            dialog.reject();
        }, BoxesOnTheWay::Fail);
        ASSERT_TRUE(Frame().RunCommand(cmd::kInsertField));
    }
    // Insert > label information with a new first title typed in.
    void TypeTitle(const char* title) {
        WhenLabelInfoTakesTitle(title);
        ASSERT_TRUE(Frame().RunCommand(cmd::kInsertLabelInfo));
    }
};

// A step that throws while it is put back (memory ran out): Edit > undo and
// redo tell the user, the step stays where it was, and the next try takes it.
class FailingStep : public UTovUndoBase {
public:
    void Undo() override {
        if (failures > 0) {
            --failures;
            throw VQ::ErrNoMemory;
        }
        ++done;
    }
    int failures = 0;
    int done = 0;
};

TEST_F(EditUndoReach, AStepThatFailsToBePutBackStaysAndIsTold) {
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    ASSERT_NE(label, nullptr);
    auto* step = new FailingStep;
    label->undo.Push(step);
    const int steps = label->undo.UndoCount();
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        const int id = undo ? cmd::kEditUndo : cmd::kEditRedo;
        step->failures = 1;
        prompts.messages.clear();
        EXPECT_TRUE(Frame().RunCommand(id));
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0], std::string(undo ? "元に戻せませんでした。" : "やり直せませんでした。") +
                                           "\nﾒﾓﾘが不足しています。");
        EXPECT_EQ(label->undo.UndoCount(), undo ? steps : steps - 1);
        EXPECT_EQ(label->undo.CanRedo(), !undo);
        EXPECT_TRUE(Frame().IsCommandEnabled(id));
        // The next try puts it back.
        EXPECT_TRUE(Frame().RunCommand(id));
        EXPECT_EQ(label->undo.UndoCount(), undo ? steps - 1 : steps);
        EXPECT_EQ(step->done, undo ? 1 : 2);
    }
    EXPECT_TRUE(Frame().Document().IsModified());
}

TEST_F(EditUndoReach, LabelInformationOnTwoUnitsOfOneFieldUndoneByteForByte) {
    Frame().LabelSheet()->labelInfos[0]->title1.Assign("Old Title");
    Frame().SetEditMode(mode::kText);
    InsertTitleField();
    InsertTitleField();
    // The first save of a new label still writes a flag byte per layer that
    // later saves write cleared.
    SaveLabel("first.vlb");
    const std::vector<std::uint8_t> before = SaveLabel("before.vlb");
    ASSERT_FALSE(before.empty());
    SaveGrab("edit_undo_reach_two_fields.png");

    TypeTitle("Evening Tide");
    EXPECT_EQ(std::string(Frame().LabelSheet()->labelInfos[0]->title1.Text()), "Evening Tide");
    SaveGrab("edit_undo_reach_title_changed.png");
    EXPECT_NE(SaveLabel("changed.vlb"), before);

    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    SaveGrab("edit_undo_reach_title_undone.png");
    // The label's information record is the dialog's, outside the undo
    // step; put its title back so that the file compares the layers.
    Frame().LabelSheet()->labelInfos[0]->title1.Assign("Old Title");
    const std::vector<std::uint8_t> after = SaveLabel("after.vlb");
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before) << "undo did not give the label back";
}

// The layer's pixels and mask, mirrored left to right when asked.
std::vector<std::uint16_t> Samples(VQ::FBitmap& layer, bool mirrored) {
    std::vector<std::uint16_t> out;
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) {
            const VQ::TmpPoint<int> at{mirrored ? layer.width - 1 - x : x, y};
            VQ::ChannelValues c;
            layer.GetPixel(at, c);
            out.insert(out.end(), c.values, c.values + c.count);
            if (layer.mask) {
                layer.mask->GetPixel(at, c);
                out.insert(out.end(), c.values, c.values + c.count);
            }
        }
    return out;
}

TEST_F(EditUndoReach, FlippedSelectionOfTwoMasksFloatsWhatCopyTakes) {
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    ASSERT_TRUE(label && label->tree);
    // A colour pattern on the background under two overlapping masks, one
    // of them soft, saved and read back through the File menu.
    VQ::FBitmap* background = label->tree->GetChild(0);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            VQ::ChannelValues c;
            c.SetRGB(VQ::WRGBColor(static_cast<std::uint16_t>(x * 677), static_cast<std::uint16_t>(y * 541),
                                   static_cast<std::uint16_t>((x ^ y) * 613), 0xFFFF));
            background->SetPixel({x + 8, y + 8}, c, false);
        }
    for (int slot : {0, 1}) {
        VQ::FBitmap* mask = label->tree->EnsureMask(slot);
        ASSERT_NE(mask, nullptr);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                VQ::ChannelValues c;
                c.Add(slot == 0 ? static_cast<std::uint16_t>(0xFFFF - x * 700) : 0xFFFF);
                mask->SetPixel({x + 16 + slot * 24, y + 16 + slot * 8}, c, false);
            }
    }
    SaveLabel("first.vlb");
    SaveLabel("masks.vlb");
    app->LabelLoadFolder = Sys(Root() / "Saved") + "\\";
    PickFirstLabelFile();
    label->tree->GetChild(0)->Fill(VQ::ChannelValues{}, false);
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadLabel));
    label = Frame().CurrentLabelRecord();
    ASSERT_EQ(label->tree->GetPlaneCount(), 2);
    Frame().SetEditMode(mode::kBackground);
    SaveGrab("edit_undo_reach_masks_loaded.png");

    VQ::Pinsel& engine = Frame().Pinsel();
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditCopy));
    ASSERT_EQ(engine.clipboardLayers.Count(), 1);
    VQ::FBitmap* copied = engine.clipboardLayers[0];
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kFlipHorizontal));
    ASSERT_TRUE(Frame().RunCommand(cmd::kFlipHorizontal));
    SaveGrab("edit_undo_reach_masks_flipped.png");
    VQ::FBitmap* floating = nullptr;
    for (int i = 0; i < engine.target->GetChildCount(); ++i)
        if (engine.target->GetChild(i)->isActiveChild) floating = engine.target->GetChild(i);
    ASSERT_NE(floating, nullptr);
    ASSERT_EQ(floating->width, copied->width);
    ASSERT_EQ(floating->height, copied->height);
    EXPECT_EQ(floating->mask != nullptr, copied->mask != nullptr);
    const std::vector<std::uint16_t> copy = Samples(*copied, true);
    ASSERT_TRUE(std::any_of(copy.begin(), copy.end(), [](std::uint16_t v) { return v != 0; }));
    EXPECT_TRUE(Samples(*floating, false) == copy) << "the float differs from the copy";
}

// A design placed with its own texts, undone: the label's texts and its
// saved bytes are those before, and redo brings the new ones back. The same
// for a dropped label file and a wizard design.
class PlacedDesignUndo : public EditUndoReach {
protected:
    void WriteDesign(const std::filesystem::path& file, const char* title, const char* content) {
        CLabelBitmap* label = Frame().CurrentLabelRecord();
        std::filesystem::create_directories(file.parent_path());
        std::unique_ptr<VQ::FBitmapRoot> tree(MakeEmptyLabelTree(label->tree->width, label->tree->height));
        VQ::ChannelValues blue;
        blue.count = 3;
        blue.values[2] = 0xFFFF;
        tree->GetChild(0)->Fill(blue, false);
        CLabelInfoData texts;
        texts.title1.Assign(title);
        texts.content2.Assign(content);
        const std::string path = Sys(file);
        if (file.extension() == ".vla")
            ASSERT_EQ(WriteTemplateFile(path, tree.get(), &texts, nullptr, false), 1);
        else
            ASSERT_EQ(WriteLabelFile(path, tree.get(), &texts, nullptr), 1);
    }
    CLabelInfoData& Texts() { return *Frame().LabelSheet()->labelInfos[Frame().CurrentLabelIndex()]; }
    void Keys(Qt::Key key) {
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        QTest::keyClick(&Frame(), key, Qt::ControlModifier);
    }
    // The label as it stands, then the placement, then Ctrl+Z and Ctrl+Y.
    void UndoRedoAround(const std::function<void()>& place, const char* newTitle) {
        Texts().title1.Assign("Before");
        Texts().artist2.Assign("Mine");
        // A tree's first save still writes a flag byte per layer that later
        // saves write cleared: each is saved once before it is compared.
        SaveLabel("first.vlb");
        const std::vector<std::uint8_t> before = SaveLabel("before.vlb");
        place();
        ASSERT_EQ(std::string(Texts().title1.Text()), newTitle);
        SaveLabel("placed_first.vlb");
        const std::vector<std::uint8_t> placed = SaveLabel("placed.vlb");
        EXPECT_NE(placed, before);
        Keys(Qt::Key_Z);
        EXPECT_EQ(std::string(Texts().title1.Text()), "Before");
        EXPECT_EQ(std::string(Texts().artist2.Text()), "Mine");
        EXPECT_TRUE(SaveLabel("undone.vlb") == before) << "undo did not give the label back";
        Keys(Qt::Key_Y);
        EXPECT_EQ(std::string(Texts().title1.Text()), newTitle);
        EXPECT_TRUE(SaveLabel("redone.vlb") == placed) << "redo did not bring the placed design back";
    }
};

TEST_F(PlacedDesignUndo, DroppedLabelFileComesBackWithItsOwnTexts) {
    Frame().show();
    const std::filesystem::path file = DocsDir() / "dropped.vlb";
    WriteDesign(file, "Dropped", "Side B");
    UndoRedoAround([&] { DropOnWindow(file); }, "Dropped");
    SaveGrab("placed_design_redone.png");
}

TEST_F(PlacedDesignUndo, WizardDesignComesBackWithItsOwnTexts) {
    Frame().show();
    const LFBaseData* placed = Frame().LabelSheet()->placedSheet;
    const std::string genre = TemplateCategoryFolder(placed->category).Text();
    const std::string part = file_select::PartFolderName(placed, Frame().CurrentLabelIndex(), genre);
    std::filesystem::path folder = Root() / "Template";
    if (!genre.empty()) folder /= Utf8(genre);
    if (!part.empty()) folder /= Utf8(part);
    WriteDesign(folder / "Theme" / "w.vla", "Wizard", "Notes");
    app->TemplateFolder = app->MaterialTemplateFolder = Sys(Root() / "Template") + "\\";
    Frame().runFileLabelDialog = [](QWidget& w) {
        auto& dialog = dynamic_cast<file_select::CFileWizardDlg&>(w);
        dialog.show();
        QApplication::processEvents();
        files_testing::ClickItem(dialog.Frame(), 0);
        files_testing::Click<QPushButton>(dialog, file_select::kTemplateNext);
        files_testing::Click<QPushButton>(dialog, 1);
        return dialog.result() == QDialog::Accepted;
    };
    UndoRedoAround([&] { ASSERT_TRUE(Frame().RunCommand(cmd::kFileWizard)); }, "Wizard");
}

}  // namespace edit_undo_reach_test
