// Help on a desktop without a browser, through the window: F1 and the Help
// menu's contents still say where the program's own page lies, so that it
// can be opened by hand. Every part of the tool palettes answers Shift+F1
// with a page of the program's own, not the contents.
#include <QApplication>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/filter_help_ids.h"
#include "app/frame/main_frame.h"
#include "help/help_launcher.h"
#include "palettes/bar/cmd_option_wnd.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/palette_wnd.h"
#include "ui/help_route.h"

namespace help_without_browser_test {

namespace fs = std::filesystem;
using namespace app_testing;

// Fixture whose help pages are copied into the program's Help folder and whose URL opener records
// each local file path in tried and returns false, so every help opening fails as if no browser
// took the page.
class HelpWithoutBrowser : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        fs::create_directories(ProgramDir() / "Help");
        // The source folder is relative, so the test must run from a directory where ../help/pages
        // holds the pages.
        for (const auto& entry : fs::directory_iterator("../help/pages"))
            fs::copy_file(entry.path(), ProgramDir() / "Help" / entry.path().filename());
        // No program takes the page.
        VQ::Help::SetUrlOpener([this](const QUrl& url) {
            // The local file path is stored, so the tests can compare it with an absolute path on
            // disk.
            tried.push_back(url.toLocalFile().toStdString());
            return false;
        });
    }
    void TearDown() override {
        // The opener captures this, so it is replaced before the fixture is destroyed and no later
        // test can reach a dead tried.
        VQ::Help::SetUrlOpener({});
        ShellTest::TearDown();
    }
    std::vector<std::string> tried;
};

TEST_F(HelpWithoutBrowser, TheMessageSaysWhereThePageIs) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Frame().resize(900, 700);
    Frame().show();
    Frame().activateWindow();
    // The frame is made active both ways so that the F1 key click is handled as in a focused
    // window.
    QApplication::setActiveWindow(&Frame());
    QTest::keyClick(&Frame(), Qt::Key_F1);
    ASSERT_EQ(tried.size(), 1u);
    ASSERT_EQ(prompts.errors.size(), 1u);
    // Canonical because the opener receives the fully resolved path and tried[0] must match it
    // exactly.
    const std::string page = (fs::canonical(ProgramDir()) / "Help" / "index.html").string();
    EXPECT_EQ(tried[0], page);
    // rfind with position 0 equals 0 only when the message begins with the prefix.
    EXPECT_EQ(prompts.errors[0].rfind("ﾍﾙﾌﾟの起動に失敗しました。", 0), 0u) << prompts.errors[0];
    EXPECT_NE(prompts.errors[0].find(page), std::string::npos) << prompts.errors[0];
    // The keyword index from the Help menu says the same of its page.
    ASSERT_TRUE(Frame().RunCommand(cmd::kHelpKeywordSearch));
    ASSERT_EQ(prompts.errors.size(), 2u);
    EXPECT_NE(prompts.errors[1].find("keywords.html"), std::string::npos) << prompts.errors[1];
}

TEST_F(HelpWithoutBrowser, TheToolPalettesAnswerWithPagesOfTheirOwn) {
    std::vector<std::string> opened;
    // Replaces the fixture's opener for this test and reports success, so no error appears; each
    // page is kept as file name plus any fragment, such as "tools.html#x".
    VQ::Help::SetUrlOpener([&opened](const QUrl& url) {
        opened.push_back(url.fileName().toStdString() + (url.hasFragment() ? "#" + url.fragment().toStdString()
                                                                           : std::string()));
        return true;
    });
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Frame().resize(900, 700);
    Frame().show();
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    Render();
    CCommandBar* bar = Frame().CommandBar();
    ASSERT_NE(bar, nullptr);
    QWidget* tool = nullptr;
    for (QWidget* w : bar->SelectPane()->findChildren<QWidget*>())
        if (!tool && w->isVisible() && w->objectName().toInt() >= 1000) tool = w;
    ASSERT_NE(tool, nullptr);
    struct Case {
        QWidget* widget;
        QPoint at;
    } const cases[] = {
        {tool, tool->rect().center()},
        {bar->OptionPane(), QPoint(2, 2)},
        {bar->PalettePane(), QPoint(2, 2)},
    };
    for (const Case& c : cases) {
        QTest::keyClick(&Frame(), Qt::Key_F1, Qt::ShiftModifier);
        ASSERT_TRUE(help_route::InContextHelpMode());
        QTest::mouseClick(c.widget, Qt::LeftButton, {}, c.at);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].rfind("tools.html#", 0), 0u) << opened[0];
        // With no '#', find gives npos and substr keeps the whole name.
        EXPECT_TRUE(fs::exists(ProgramDir() / "Help" / opened[0].substr(0, opened[0].find('#'))));
        // Cleared so that each case's size check counts only its own opening.
        opened.clear();
    }
    help_route::LeaveContextHelpMode();
    EXPECT_TRUE(prompts.errors.empty());
}

}  // namespace help_without_browser_test
