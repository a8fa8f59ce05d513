// Help on a desktop without a browser, through the window: F1 and the Help
// menu's contents still say where the program's own page lies, so that it
// can be opened by hand.
#include <QApplication>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "app/app_test_support.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "help/help_launcher.h"

namespace help_without_browser_test {

namespace fs = std::filesystem;
using namespace app_testing;

class HelpWithoutBrowser : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        fs::create_directories(ProgramDir() / "Help");
        for (const auto& entry : fs::directory_iterator("../help/pages"))
            fs::copy_file(entry.path(), ProgramDir() / "Help" / entry.path().filename());
        // No program takes the page.
        VQ::Help::SetUrlOpener([this](const QUrl& url) {
            tried.push_back(url.toLocalFile().toStdString());
            return false;
        });
    }
    void TearDown() override {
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
    QApplication::setActiveWindow(&Frame());
    QTest::keyClick(&Frame(), Qt::Key_F1);
    ASSERT_EQ(tried.size(), 1u);
    ASSERT_EQ(prompts.errors.size(), 1u);
    const std::string page = (fs::canonical(ProgramDir()) / "Help" / "index.html").string();
    EXPECT_EQ(tried[0], page);
    EXPECT_EQ(prompts.errors[0].rfind("ﾍﾙﾌﾟの起動に失敗しました。", 0), 0u) << prompts.errors[0];
    EXPECT_NE(prompts.errors[0].find(page), std::string::npos) << prompts.errors[0];
    // The keyword index from the Help menu says the same of its page.
    ASSERT_TRUE(Frame().RunCommand(cmd::kHelpKeywordSearch));
    ASSERT_EQ(prompts.errors.size(), 2u);
    EXPECT_NE(prompts.errors[1].find("keywords.html"), std::string::npos) << prompts.errors[1];
}

}  // namespace help_without_browser_test
