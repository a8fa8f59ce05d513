// The 3D text command on the real frame: its place in the Insert menu and
// its enable rule, the dialog run through its widgets, the picture inserted
// as one floating layer of the target in one undo step, undone exactly, and
// nothing changed on cancel.
#include <QMenu>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/commands/file_label_ids.h"
#include "app/commands/text3d_ids.h"
#include "dialogs/text3d_dlg.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace text3d_command_test {

using namespace app_testing;

class Text3DCommand : public ShellTest {
protected:
    // A new sheet in the background mode.
    void StartOnNewSheet() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        ASSERT_EQ(Frame().State().editMode, mode::kBackground);
        Render();
    }
    // Pixels of the target layer's children read as the view shows them.
    static int Children(VQ::FBitmap* layer) { return layer ? layer->GetChildCount() : -1; }
};

TEST_F(Text3DCommand, InsertsOneFloatingLayerAsOneUndoStep) {
    StartOnNewSheet();
    CMainFrame& frame = Frame();
    QAction* action = frame.Action(cmd::kInsert3DText);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromUtf8("3D文字(&D)..."));
    bool inInsertMenu = false;
    for (QMenu* menu : frame.findChildren<QMenu*>())
        if (menu->title() == QString::fromUtf8("挿入(&I)") && menu->actions().contains(action)) inInsertMenu = true;
    EXPECT_TRUE(inInsertMenu);
    EXPECT_TRUE(frame.IsCommandEnabled(cmd::kInsert3DText));

    CLabelBitmap* label = frame.CurrentLabelRecord();
    VQ::FBitmap* target = frame.Pinsel().target;
    ASSERT_TRUE(label && target);
    const int children = Children(target);
    const int steps = label->undo.UndoCount();

    // Cancel changes nothing.
    EXPECT_FALSE(frame.OnInsert3DText([](Tool3DStringDlg& dialog) {
        dialog.show();
        dialog.findChild<QPushButton*>("2")->click();
        return dialog.result();
    }));
    EXPECT_EQ(Children(target), children);
    EXPECT_EQ(label->undo.UndoCount(), steps);

    int dialogTarget[2] = {};
    ASSERT_TRUE(frame.OnInsert3DText([&](Tool3DStringDlg& dialog) {
        dialogTarget[0] = dialog.targetWidth;
        dialogTarget[1] = dialog.targetHeight;
        dialog.show();
        QPushButton* next = dialog.findChild<QPushButton*>(QString::number(Tool3DStringDlg::kNext));
        next->click();
        EXPECT_EQ(dialog.Page(), 1);
        const std::filesystem::path out = std::filesystem::path(APP_TEST_OUTPUT_DIR) / "text3d_command_dialog.png";
        EXPECT_TRUE(dialog.grab().save(QString::fromStdString(out.string()), "PNG"));
        next->click();
        return dialog.result();
    }));
    EXPECT_EQ(dialogTarget[0], target->width);
    EXPECT_EQ(dialogTarget[1], target->height);
    ASSERT_EQ(Children(target), children + 1);
    VQ::FBitmap* picture = target->GetChild(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(frame.Pinsel().GetDocumentRoot()->HasActiveChild(picture));
    EXPECT_TRUE(picture->isActiveChild);
    // Centred on the target and inside it.
    EXPECT_NEAR(picture->offset.x + picture->width / 2, target->width / 2, target->width / 20);
    EXPECT_GT(picture->offset.y, 0);
    EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    EXPECT_TRUE(frame.Document().IsModified());
    Render();
    const QImage view = GrabView();
    const std::filesystem::path out = std::filesystem::path(APP_TEST_OUTPUT_DIR) / "text3d_command_inserted.png";
    EXPECT_TRUE(view.save(QString::fromStdString(out.string()), "PNG"));

    ASSERT_TRUE(frame.RunCommand(cmd::kEditUndo));
    EXPECT_EQ(Children(target), children);
    EXPECT_EQ(label->undo.UndoCount(), steps);
    ASSERT_TRUE(frame.RunCommand(cmd::kEditRedo));
    EXPECT_EQ(Children(target), children + 1);
}

// File > label save before the insert and after its undo write the same
// bytes: the undo also takes back the selection slot the placing made.
TEST_F(Text3DCommand, UndoGivesTheLabelBackByteForByte) {
    StartOnNewSheet();
    CMainFrame& frame = Frame();
    auto saveAs = [&](const char* name) {
        const std::filesystem::path path = Root() / "Saved" / name;
        std::filesystem::create_directories(path.parent_path());
        frame.chooseLabelSavePath = [&](const std::string&, const std::string&, std::string& chosen) {
            chosen = Sys(path);
            return true;
        };
        EXPECT_TRUE(frame.RunCommand(cmd::kSaveLabel)) << name;
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The first save of a new label still writes one flag byte per layer
    // that later saves write cleared; the comparison starts after it.
    saveAs("first.vlb");
    const std::vector<char> before = saveAs("before.vlb");
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(frame.OnInsert3DText([](Tool3DStringDlg& dialog) {
        dialog.show();
        QPushButton* next = dialog.findChild<QPushButton*>(QString::number(Tool3DStringDlg::kNext));
        next->click();
        next->click();
        return dialog.result();
    }));
    Render();
    const std::filesystem::path out = std::filesystem::path(APP_TEST_OUTPUT_DIR) / "text3d_command_before_undo.png";
    EXPECT_TRUE(GrabView().save(QString::fromStdString(out.string()), "PNG"));
    ASSERT_TRUE(frame.RunCommand(cmd::kEditUndo));
    Render();
    const std::filesystem::path undone = std::filesystem::path(APP_TEST_OUTPUT_DIR) / "text3d_command_undone.png";
    EXPECT_TRUE(GrabView().save(QString::fromStdString(undone.string()), "PNG"));
    const std::vector<char> after = saveAs("after.vlb");
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before);
}

TEST_F(Text3DCommand, EnabledOnlyOnAVisibleRasterTargetOutsideTheWholeSheet) {
    StartOnNewSheet();
    CMainFrame& frame = Frame();
    EXPECT_TRUE(frame.IsCommandEnabled(cmd::kInsert3DText));
    frame.SetEditMode(mode::kFrame);
    EXPECT_TRUE(frame.IsCommandEnabled(cmd::kInsert3DText));
    frame.Pinsel().target->visible = false;
    EXPECT_FALSE(frame.IsCommandEnabled(cmd::kInsert3DText));
    EXPECT_FALSE(frame.RunCommand(cmd::kInsert3DText));  // disabled: the dialog does not open
    frame.Pinsel().target->visible = true;
    frame.SetEditMode(mode::kShape);
    EXPECT_FALSE(frame.IsCommandEnabled(cmd::kInsert3DText));
    frame.SetEditMode(mode::kBackground);
    ASSERT_TRUE(frame.RunCommand(cmd::kViewWholeSheet));
    EXPECT_FALSE(frame.IsCommandEnabled(cmd::kInsert3DText));
}

}  // namespace text3d_command_test
