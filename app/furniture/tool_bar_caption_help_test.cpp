// The captions under the tool bar's lists (1640 under the zoom list, 1641
// under the font-size list) answer the pane's own help: Shift+F1 and a click
// on either opens the tool bar's topic, as between the buttons.
#include <QApplication>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/furniture/tool_bar.h"
#include "ui/controls/tool_button.h"
#include "help/help_launcher.h"
#include "ui/help_route.h"

namespace tool_bar_caption_help_test {

namespace fs = std::filesystem;
using namespace app_testing;

// Runs the whole shell with a new sheet shown and active, recording help URLs instead of opening
// them, so each test can read which topic a click asked for.
class ToolBarCaptionHelp : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Copies each page from ../help/pages, resolved against the working directory, into the
        // program's Help folder.
        fs::create_directories(ProgramDir() / "Help");
        for (const auto& entry : fs::directory_iterator("../help/pages"))
            fs::copy_file(entry.path(), ProgramDir() / "Help" / entry.path().filename());
        VQ::Help::SetUrlOpener([this](const QUrl& url) {
            // Keeps the file name plus any fragment, so a URL ending in edit.html#cut is recorded
            // as "edit.html#cut".
            opened.push_back(url.fileName().toStdString() + (url.hasFragment() ? "#" + url.fragment().toStdString()
                                                                               : std::string()));
            return true;
        });
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        QApplication::setActiveWindow(&Frame());
        Render();
    }
    void TearDown() override {
        // Leaves context help mode even when a test stopped inside it, and clears the opener so it
        // no longer writes into this fixture.
        help_route::LeaveContextHelpMode();
        VQ::Help::SetUrlOpener({});
        ShellTest::TearDown();
    }
    // Clears the record, enters context help mode with Shift+F1 on the frame, and clicks the
    // widget at the given point, or at its centre when at.x() is negative as in the default;
    // returns the last topic recorded, or "(none)".
    std::string HelpOnClick(QWidget* widget, QPoint at = QPoint(-1, -1)) {
        opened.clear();
        QTest::keyClick(&Frame(), Qt::Key_F1, Qt::ShiftModifier);
        EXPECT_TRUE(help_route::InContextHelpMode());
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.x() < 0 ? widget->rect().center() : at);
        return opened.empty() ? std::string("(none)") : opened.back();
    }
    std::vector<std::string> opened;
};

TEST_F(ToolBarCaptionHelp, CaptionsAnswerThePanesHelp) {
    CToolBarWnd& pane = Frame().ToolBar()->Pane();
    const std::string paneTopic = HelpOnClick(&pane, QPoint(5, 40));  // between the controls
    EXPECT_NE(paneTopic, "(none)");
    // Text mode makes both captions visible, which the loop asserts before probing them.
    Frame().SetEditMode(mode::kText);
    Frame().ApplyEditMode();
    QApplication::processEvents();
    for (int id : {1640, 1641}) {
        QWidget* caption = pane.Button(id);
        ASSERT_NE(caption, nullptr) << id;
        ASSERT_TRUE(caption->isVisible()) << id;
        EXPECT_EQ(pane.HelpHitTest(caption->geometry().center()), CToolBarWnd::kPaneHelp) << id;
        EXPECT_EQ(HelpOnClick(caption), paneTopic) << id;
    }
    // A button still answers its command's topic.
    EXPECT_EQ(HelpOnClick(pane.Button(1608)), "edit.html");
}

}  // namespace tool_bar_caption_help_test
