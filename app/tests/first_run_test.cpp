// The first run, with empty settings and data folders: the last-sheet button
// opens the catalogue's first sheet (no sheet was chosen before, and the
// built-in one has no name), and the sheet selection opens without asking
// about a user sheet the user never made.
#include <QTest>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/furniture/start_panel.h"
#include "document/label_sheet_model.h"
#include "palettes/bar/mode_select.h"
#include "sheets/paper_select_dlg.h"

namespace first_run_test {

using namespace app_testing;

// Sets freshHome in the constructor, so it is already true before the base fixture's SetUp runs.
// The first test asserts that the config and data folders are empty.
class FirstRun : public ShellTest {
protected:
    FirstRun() { freshHome = true; }
};

// Button 1 of the start panel is expected to be enabled even though no sheet was chosen before.
// Its click may finish later, so QTRY waits up to 3 s for background mode. The placed sheet is
// then compared field by field with the catalogue's first shipped sheet.
TEST_F(FirstRun, TheLastSheetButtonOpensTheCataloguesFirstSheet) {
    ASSERT_TRUE(std::filesystem::is_empty(ConfigDir()));
    ASSERT_TRUE(std::filesystem::is_empty(Root() / "data"));
    ASSERT_TRUE(Start());
    CStartUpDlg* panel = Frame().StartPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->Button(1)->isEnabled());
    panel->Button(1)->click();
    QTRY_COMPARE_WITH_TIMEOUT(Frame().State().editMode, mode::kBackground, 3000);
    const std::unique_ptr<LFBaseData> first = ShippedSheet(0);
    ASSERT_NE(first, nullptr);
    const LFBaseData* placed = Frame().LabelSheet()->placedSheet;
    ASSERT_NE(placed, nullptr);
    EXPECT_STREQ(Frame().LabelSheet()->sheet->sectionName.Text(), first->sectionName.Text());
    EXPECT_STREQ(placed->sheetNumber.Text(), first->sheetNumber.Text());
    // A non-empty sheet number shows that the catalogue's sheet was placed and not the built-in
    // one, whose name is empty.
    EXPECT_FALSE(placed->sheetNumber.IsEmpty());
    EXPECT_FLOAT_EQ(placed->paperWidth, first->paperWidth);
    EXPECT_FLOAT_EQ(placed->paperHeight, first->paperHeight);
    EXPECT_EQ(Frame().LabelSheet()->LabelCount(), first->DesignCount());
    EXPECT_EQ(Frame().CurrentLabelIndex(), 0);
    // Opening the sheet this way leaves the document unmodified and raises no message, error or
    // question.
    EXPECT_FALSE(Frame().Document().IsModified());
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(prompts.errors.empty());
    EXPECT_TRUE(prompts.questions.empty());
}

// Button 0 is expected to open PaperSelectDlg directly. The watcher rejects the dialog when it
// appears. Any box that shows up on the way is collected in answered, which must stay empty.
TEST_F(FirstRun, SheetSelectionAsksNothingAboutUserSheets) {
    ASSERT_TRUE(Start());
    CStartUpDlg* panel = Frame().StartPanel();
    ASSERT_NE(panel, nullptr);
    bool seen = false;
    std::vector<std::string> answered;
    WhenModal<PaperSelectDlg>(
        [&](PaperSelectDlg& dialog) {
            seen = true;
            dialog.reject();
        },
        BoxesOnTheWay::Fail, &answered);
    panel->Button(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(seen, 5000);
    EXPECT_TRUE(answered.empty());
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(prompts.errors.empty());
    EXPECT_TRUE(prompts.questions.empty());
    // Nothing was written into the user's sheets.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root() / "data")) {
        if (entry.path().filename() != "UserSheet.MLS") continue;
        const std::vector<std::uint8_t> bytes = ReadBytes(entry.path());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("[:"), std::string::npos);
    }
}

}  // namespace first_run_test
