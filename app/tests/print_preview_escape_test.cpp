// Esc in the print preview closes it, back to editing in the mode of
// before, as the help's page on the preview says; the help names no button
// the preview does not show.
#include <QApplication>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "document/label_sheet_model.h"
#include "sheets/print_tool_bar.h"
#include "sheets/tov_preview_view.h"
#include "ui/controls/tool_button.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace print_preview_escape_test {

using namespace app_testing;

// The help page's section on the preview (UTF-8), from the program's
// "Help" folder.
std::string PreviewHelpSection() {
    std::ifstream in(std::filesystem::path(APP_TEST_OUTPUT_DIR) / "Help" / "print.html");
    std::stringstream page;
    page << in.rdbuf();
    const std::string text = page.str();
    const std::size_t from = text.find("id=\"preview\"");
    if (from == std::string::npos) return {};
    return text.substr(from, text.find("<h2", from + 1) - from);
}

class PreviewEscape : public ShellTest {};

TEST_F(PreviewEscape, EscClosesThePreviewAsItsHelpSays) {
    const std::string help = PreviewHelpSection();
    ASSERT_FALSE(help.empty()) << "no preview section in Help/print.html";
    EXPECT_NE(help.find("Esc"), std::string::npos) << help;
    EXPECT_EQ(help.find("閉じる］"), std::string::npos) << help;

    ASSERT_TRUE(StartOnLastSheet());
    FillFirstLabel(0, 0, 0xFFFF);
    const int before = Frame().State().editMode;
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    ASSERT_TRUE(MenuItem(cmd::kFilePrintPreview));
    ASSERT_NE(Frame().PreviewView(), nullptr);
    ASSERT_EQ(Frame().State().editMode, mode::kPrintPreview);
    // The bar shows no close button: Esc is the way out.
    EXPECT_TRUE(Frame().PreviewBar()->Button(kCommandPreviewClose)->isHidden());

    // Wherever the keyboard focus is in the preview: on the bar's print
    // button (where the preview puts it) and on the page.
    for (bool onPage : {false, true}) {
        if (onPage) {
            ASSERT_TRUE(MenuItem(cmd::kFilePrintPreview));
            ASSERT_NE(Frame().PreviewView(), nullptr);
            Frame().PreviewView()->setFocus();
        }
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 5000));
        QTest::keyClick(Frame().windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Frame().PreviewView() == nullptr; }, 5000)) << onPage;
        EXPECT_EQ(Frame().State().editMode, before) << onPage;
        EXPECT_EQ(Frame().centralWidget(), Frame().View()) << onPage;
        EXPECT_TRUE(Frame().View()->isVisible()) << onPage;
    }
}

}  // namespace print_preview_escape_test
