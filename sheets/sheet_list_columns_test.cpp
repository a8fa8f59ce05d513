// The sheet list of the selection dialog under "すべての会社" with the shipped
// catalogue: every "company: number" shows whole in its column, and every
// heading in its own. The grab is kept to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "sheets/paper_select_dlg.h"
#include "sheets/testing/dialog_testing.h"
#include "sheets/testing/scripted_messenger.h"
#include "sheets/testing/sheets_test_env.h"

namespace sheet_list_columns_test {

using namespace sheets_testing;

class SheetListColumns : public SheetsTest {
protected:
    void SetUp() override {
        SheetsTest::SetUp();
        EnsureApplication();
    }
    void TearDown() override {
        dialog.reset();
        SheetsTest::TearDown();
    }
    ScriptedMessenger messenger;
    SheetChoiceState state;
    std::unique_ptr<PaperSelectDlg> dialog;
};

TEST_F(SheetListColumns, NumbersUnderEveryCompanyShowWhole) {
    dialog = std::make_unique<PaperSelectDlg>(nullptr, &messenger, state);
    dialog->SetFolders(SystemFolder(std::filesystem::absolute("../resources")), SystemFolder(DataDir()));
    dialog->show();
    QApplication::processEvents();
    auto* companies = static_cast<QComboBox*>(dialog->Control(5006));
    const int all = companies->findText(QString::fromUtf8("すべての会社"));
    ASSERT_GE(all, 0);
    emit companies->activated(all);
    QApplication::processEvents();
    QTreeWidget* list = dialog->SheetList();
    ASSERT_GT(list->topLevelItemCount(), 0);
    const QFontMetrics metrics(list->font());
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QString number = list->topLevelItem(row)->text(0);
        EXPECT_TRUE(number.contains(':')) << number.toStdString();
        EXPECT_GE(list->columnWidth(0), metrics.horizontalAdvance(number)) << number.toStdString();
    }
    // Every heading shows whole, "用紙ｻｲｽﾞ" too: its text and the header's
    // margins.
    const int margins = list->header()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list->header());
    for (int column = 0; column < list->columnCount(); ++column)
        EXPECT_GE(list->columnWidth(column), metrics.horizontalAdvance(list->headerItem()->text(column)) + margins)
            << list->headerItem()->text(column).toStdString();
    KeepGrab(Grab(dialog.get()), "sheet_list_all_companies");
}

}  // namespace sheet_list_columns_test
