// The first run, with empty settings and data folders: the last-sheet button
// opens the program's default sheet (an A4 page of two discs and four
// jacket parts), and the sheet selection opens without asking about a user
// sheet the user never made.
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

class FirstRun : public ShellTest {};

TEST_F(FirstRun, TheLastSheetButtonOpensTheDefaultSheet) {
    ASSERT_TRUE(std::filesystem::is_empty(ConfigDir()));
    ASSERT_TRUE(std::filesystem::is_empty(Root() / "data"));
    ASSERT_TRUE(Start());
    CStartUpDlg* panel = Frame().StartPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->Button(1)->isEnabled());
    panel->Button(1)->click();
    QTRY_COMPARE_WITH_TIMEOUT(Frame().State().editMode, mode::kBackground, 3000);
    const LFBaseData* placed = Frame().LabelSheet()->placedSheet;
    ASSERT_NE(placed, nullptr);
    EXPECT_FLOAT_EQ(placed->paperWidth, 210.0f);
    EXPECT_FLOAT_EQ(placed->paperHeight, 297.0f);
    EXPECT_EQ(Frame().LabelSheet()->LabelCount(), 6);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(prompts.errors.empty());
    EXPECT_TRUE(prompts.questions.empty());
}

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
