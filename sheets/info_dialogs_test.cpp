// The sheet and system information dialogs, offscreen: values shown, taken
// back on OK and kept as they were on cancel; the sheet's values filled from
// a placed record.
#include "sheets/info_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "sheets/testing/dialog_testing.h"
#include "sheets/testing/sheets_test_env.h"

namespace info_dialogs_test {

using namespace sheets_testing;

// Each test gets the sheets test setup and a running application before any widget is made.
class InfoDialogsTest : public SheetsTest {
protected:
    void SetUp() override {
        SheetsTest::SetUp();
        EnsureApplication();
    }
    // Selects the whole text first, so the typed text replaces it rather than adding to it.
    static void Retype(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        TypeText(edit, text);
    }
};

// One record passes through two dialogs, cancelled first and then accepted, so the first pass
// proves that cancel leaves it as it was.
TEST_F(InfoDialogsTest, SystemInformationShowsCaptionsAndChangesOnlyOnOk) {
    CSystemInfoData record;
    // The record starts with the caption texts, which the edits are checked against.
    record.SetCaptions();
    for (bool ok : {false, true}) {
        CSystemInfoDlg dialog;
        dialog.SetData(record);
        dialog.show();
        // Lets the shown dialog handle its pending events before the edits are read.
        QApplication::processEvents();
        EXPECT_EQ(dialog.Edit(1239)->text(), QString::fromUtf8("会社名"));
        EXPECT_EQ(dialog.Edit(1367)->text(), "Mail");
        KeepGrab(Grab(&dialog), "system_info");
        Retype(dialog.Edit(1239), QString::fromUtf8("丸和商店"));
        Retype(dialog.Edit(1251), "free 4");
        if (ok) dialog.accept();
        else KeyPress(dialog.Edit(1251), Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        // Data is taken back only from an accepted dialog, as a caller would do.
        if (dialog.result() == QDialog::Accepted) dialog.GetData(record);
        if (!ok) {
            EXPECT_EQ(record.company, Sjis("会社名").c_str());
            EXPECT_EQ(record.freeItem4, Sjis("自由項目4").c_str());
        }
    }
    EXPECT_EQ(record.company, Sjis("丸和商店").c_str());
    EXPECT_EQ(record.freeItem4, "free 4");
    // An edit left untouched through OK keeps its caption.
    EXPECT_EQ(record.post, Sjis("部署名").c_str());
}

TEST_F(InfoDialogsTest, SheetInformationFromAPlacedGrid) {
    LFChainData grid;
    grid.company.Assign("Maker");
    grid.sheetNumber.Assign("T-12");
    grid.paperName.Assign("A4");
    grid.usage.Assign("tack");
    grid.labelCount = 12;
    // Placement 3 picks the fourth placement word, and category 20 has its own genre word, so the
    // empty folder below is never used.
    grid.placement = 3;
    grid.category = 20;
    CLabelFormInfoDlg dialog;
    FillLabelFormInfo(dialog, grid, "");
    dialog.show();
    QApplication::processEvents();
    KeepGrab(Grab(&dialog), "sheet_info");
    EXPECT_EQ(dialog.Edit(CLabelFormInfoDlg::kCompany)->text(), "Maker");
    EXPECT_EQ(dialog.Edit(CLabelFormInfoDlg::kPlacement)->text(), QString::fromUtf8("反転･90度回転"));
    EXPECT_EQ(dialog.Edit(CLabelFormInfoDlg::kType)->text(), QString::fromUtf8("連続(ﾀｯｸﾗﾍﾞﾙｼｰﾄ)用"));
    EXPECT_EQ(dialog.Edit(CLabelFormInfoDlg::kGenre)->text(), QString::fromUtf8("定型"));
    EXPECT_EQ(dialog.Edit(CLabelFormInfoDlg::kLabelCount)->text(), "12");
    // The changed usage is cancelled with Escape, so the dialog's field must still hold the filled
    // value.
    Retype(dialog.Edit(CLabelFormInfoDlg::kUsage), "changed");
    KeyPress(dialog.Edit(CLabelFormInfoDlg::kUsage), Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.usage, "tack");
    // A folder with an underscore at index 1 loses its first two characters; a two-character name
    // or one with a two-digit prefix comes back whole, and category 6 ignores the folder.
    EXPECT_EQ(SheetGenre(3, "3_Video"), "Video");
    EXPECT_EQ(SheetGenre(3, "AB"), "AB");
    EXPECT_EQ(SheetGenre(3, "03_Video"), "03_Video");
    EXPECT_EQ(SheetGenre(6, "x"), Sjis("ユーザー"));
}

}  // namespace info_dialogs_test
