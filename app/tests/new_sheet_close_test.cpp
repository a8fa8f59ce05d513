// A new sheet nobody touched closes without the save question; once drawn
// on or written in, its close asks first.
#include <QApplication>
#include <QTest>

#include <functional>
#include <string>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "document/label_maker_doc.h"
#include "app/furniture/start_panel.h"
#include "palettes/bar/mode_select.h"
#include "sheets/paper_select_dlg.h"

namespace new_sheet_close_test {

using namespace app_testing;

// Questions are counted by this ending rather than by equality, so other prompts raised during a
// close are not mistaken for the save question.
constexpr const char* kSaveQuestionEnd = "への変更を保存しますか?";

class NewSheetClose : public ShellTest {
protected:
    // Started as a user starts it (the start screen), then the road to a new
    // sheet, in a shown window.
    void NewSheet(const std::function<void()>& road) {
        // Every road is expected to begin from the start screen, so the window is started, shown
        // and exposed before `road` runs, and the mode is checked first.
        ASSERT_TRUE(Start());
        Frame().resize(900, 700);
        Frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
        ASSERT_EQ(Frame().State().editMode, mode::kStartScreen);
        road();
        // Each road ends in background mode once its new sheet is open; waiting for it (up to 10
        // s) keeps later clicks from landing on the start screen.
        QTRY_COMPARE_WITH_TIMEOUT(Frame().State().editMode, mode::kBackground, 10000);
        Render();
    }
    void NewSheet(int command) {
        NewSheet([&] { ASSERT_TRUE(MenuItem(command)); });
    }
    // A sheet chosen in the sheet selection as it opens.
    std::function<void()> SheetChosen(std::function<void()> open) {
        // `open` is captured by value because the returned function runs after this call has
        // returned. The sheet-selection dialog is modal, so its answer must be armed before `open`
        // shows it.
        return [this, open] {
            WhenModal<PaperSelectDlg>([](PaperSelectDlg& dialog) { dialog.accept(); });
            open();
        };
    }
    // The window's close button; answers how often the save question came.
    std::size_t CloseAndCountQuestions() {
        // Cleared first, so the count covers only the questions asked by this close.
        prompts.questions.clear();
        Frame().close();
        // Lets the close, and any question it raises, be processed before the questions are
        // counted.
        QApplication::processEvents();
        std::size_t asked = 0;
        for (const std::string& question : prompts.questions)
            if (question.find(kSaveQuestionEnd) != std::string::npos) ++asked;
        return asked;
    }
};

TEST_F(NewSheetClose, AnUntouchedNewSheetClosesWithoutAQuestion) {
    const struct Road {
        const char* name;
        std::function<void()> run;
    } roads[] = {
        {"File > New", [&] { ASSERT_TRUE(MenuItem(cmd::kFileNew)); }},
        {"File > New on the last sheet", [&] { ASSERT_TRUE(MenuItem(cmd::kFileNewLastSheet)); }},
        {"the start panel's last sheet", [&] { Frame().StartPanel()->Button(1)->click(); }},
        {"the start panel's sheet selection", SheetChosen([&] { Frame().StartPanel()->Button(0)->click(); })},
        {"File > choose label sheet", SheetChosen([&] { MenuItem(cmd::kSelectLabelSheet); })},
    };
    // Each road gets a fresh start and ends with Stop, so one road's document never carries into
    // the next.
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_NO_FATAL_FAILURE(NewSheet(road.run));
        // Only looked at: each layer mode gone through.
        for (int mode : {mode::kFrame, mode::kShape, mode::kText, mode::kBackground}) {
            QTest::mouseClick(Frame().ModePane()->Button(mode), Qt::LeftButton);
            Render();
        }
        // Switching modes alone must not mark the document modified; a close that asks no question
        // depends on this.
        EXPECT_FALSE(Frame().Document().IsModified());
        EXPECT_EQ(CloseAndCountQuestions(), 0u);
        EXPECT_TRUE(prompts.questions.empty());
        EXPECT_FALSE(Frame().isVisible());
        Stop();
    }
}

TEST_F(NewSheetClose, ANewSheetDrawnOnOrWrittenInAsksAtItsClose) {
    const auto fileNew = [&] { ASSERT_TRUE(MenuItem(cmd::kFileNew)); };
    const auto startPanel = SheetChosen([&] { Frame().StartPanel()->Button(0)->click(); });
    const struct Change {
        const char* name;
        std::function<void()> road;
        int mode;
        std::function<void()> run;
    } changes[] = {
        {"File > New, a stroke on the background", fileNew, mode::kBackground,
         [&] { ViewStroke(0.2f, 0.2f, 0.7f, 0.6f); }},
        {"File > New, a text typed", fileNew, mode::kText, [&] { NewTextAt("ラベル", 0.3f, 0.4f); }},
        {"a sheet chosen, a stroke on the background", startPanel, mode::kBackground,
         [&] { ViewStroke(0.2f, 0.2f, 0.7f, 0.6f); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ASSERT_NO_FATAL_FAILURE(NewSheet(change.road));
        // A new sheet opens in background mode, so only the other modes need their button clicked.
        if (change.mode != mode::kBackground) QTest::mouseClick(Frame().ModePane()->Button(change.mode), Qt::LeftButton);
        Render();
        // The bytes before and after show that the change really reached the sheet; without that
        // check, a question count of one would prove nothing.
        const std::vector<std::uint8_t> before = SheetBytes();
        change.run();
        Render();
        ASSERT_NE(SheetBytes(), before);
        // Cancelled, the window stays with the change; declined, it closes.
        prompts.yesNoCancel = DocumentPrompts::Answer::Cancel;
        EXPECT_EQ(CloseAndCountQuestions(), 1u);
        EXPECT_TRUE(Frame().isVisible());
        EXPECT_TRUE(Frame().Document().IsModified());
        // Answering No closes the window without saving, so afterwards the window is hidden and
        // the case can stop.
        prompts.yesNoCancel = DocumentPrompts::Answer::No;
        EXPECT_EQ(CloseAndCountQuestions(), 1u);
        EXPECT_FALSE(Frame().isVisible());
        Stop();
    }
}

}  // namespace new_sheet_close_test
