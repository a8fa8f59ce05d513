// Undo and floating selections through the real main window: a label-text
// change on two units of one field undone byte for byte, as File > label
// save writes it.
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/command_ids.h"
#include "app/file_label_ids.h"
#include "app/insert_ids.h"
#include "app/label_maker_view.h"
#include "app/main_frame.h"
#include "document/label_sheet_model.h"
#include "files/label_text_dialogs.h"
#include "files/label_text_models.h"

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
        WhenModal<CLabelInfoDlg>([title](CLabelInfoDlg& dialog) {
            QWidget* edit = dialog.findChild<QWidget*>(QString::number(label_texts::kEditIds[0]));
            ASSERT_NE(edit, nullptr);
            if (auto* line = qobject_cast<QLineEdit*>(edit))
                line->setText(title);
            else
                static_cast<QPlainTextEdit*>(edit)->setPlainText(title);
            dialog.accept();
        }, BoxesOnTheWay::Fail);
        ASSERT_TRUE(Frame().RunCommand(cmd::kInsertLabelInfo));
    }
};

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

}  // namespace edit_undo_reach_test
