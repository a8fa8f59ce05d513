// Help from every window of the running program: each request goes through
// the help-id mapping to its page (recorded in place of the browser), F1 in
// the dialogs opens their topics, F1 on a highlighted menu item its
// command's, and Shift+F1 then a click the topic of what was clicked.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/commands/arrange_ids.h"
#include "app/frame/command_ids.h"
#include "app/commands/generated_ids.h"
#include "app/commands/insert_ids.h"
#include "app/furniture/label_form_wnd.h"
#include "app/frame/main_frame.h"
#include "app/furniture/menu_bar.h"
#include "app/furniture/tool_bar.h"
#include "dialogs/arrange_dlgs.h"
#include "dialogs/gradation_dlgs.h"
#include "files/disc_title_dlg.h"
#include "files/stamp_dialog.h"
#include "help/help_launcher.h"
#include "ui/controls/tool_button.h"
#include "ui/help_route.h"
#include "ui/controls/tool_button.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace shell_help_test {

namespace fs = std::filesystem;
using namespace app_testing;

class ShellHelp : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        fs::create_directories(ProgramDir() / "Help");
        for (const auto& entry : fs::directory_iterator("../help/pages"))
            fs::copy_file(entry.path(), ProgramDir() / "Help" / entry.path().filename());
        VQ::Help::SetUrlOpener([this](const QUrl& url) {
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
    }
    void TearDown() override {
        help_route::LeaveContextHelpMode();
        VQ::Help::SetUrlOpener({});
        ShellTest::TearDown();
    }
    // The page last opened, and forgets it.
    std::string Take() {
        std::string last = opened.empty() ? std::string("(none)") : opened.back();
        opened.clear();
        return last;
    }
    // F1 in a dialog shown modeless, then closed.
    std::string F1In(QDialog& dialog) {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QTest::keyClick(&dialog, Qt::Key_F1);
        dialog.reject();
        return Take();
    }

    std::vector<std::string> opened;
};

TEST_F(ShellHelp, RequestsGoThroughTheMappingToTheirPages) {
    struct Case {
        std::uint32_t id;
        std::uint32_t command;
        const char* page;  // null: nothing opens
    } const cases[] = {
        {help_route::kWindowHelpBase + 158, help_route::kHelpContext, "arrange.html#rotate"},
        {help_route::kCommandHelpBase + cmd::kEditCut, help_route::kHelpContext, "edit.html"},
        {131200, help_route::kHelpContext, "index.html"},  // the main window: the contents
        {0x30000, help_route::kHelpContext, "index.html"},  // low half 0: the contents
        {98418, 8, nullptr},
        {131216, help_route::kHelpContext, nullptr},
        {131218, help_route::kHelpContext, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(help_route::Request(c.id, c.command));
        EXPECT_EQ(Take(), c.page ? c.page : "(none)") << c.id;
    }
    EXPECT_TRUE(prompts.errors.empty());
    // A page that does not open is said, in the program's words.
    fs::remove_all(ProgramDir() / "Help");
    ASSERT_TRUE(help_route::Request(help_route::kWindowHelpBase + 158));
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_EQ(prompts.errors[0], "ﾍﾙﾌﾟの起動に失敗しました。");
}

TEST_F(ShellHelp, F1InTheDialogsOpensTheirTopics) {
    // The rotate dialog through its command on a selection.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditSelectAll));
    std::string rotate;
    Frame().arrangeDialogRun = [&](QDialog& dialog) {
        rotate = F1In(dialog);
        return false;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kRotateByAngle));
    EXPECT_EQ(rotate, "arrange.html#rotate");
    Frame().arrangeDialogRun = nullptr;

    // The two-colour spiral editor through Insert.
    std::string spiral;
    WhenModal<ToolGradation2Dlg>([&](ToolGradation2Dlg& dialog) {
        QTest::keyClick(&dialog, Qt::Key_F1);
        spiral = Take();
        dialog.reject();
    });
    Frame().RunCommand(cmd::kInsertGradationSpiral);
    EXPECT_EQ(spiral, "generated.html#gradation2");

    // The stamp dialog in both uses, the disc-title dialog in both modes.
    for (bool several : {true, false}) {
        CFileSelectDlg5 stamps(&Frame());
        stamps.multipleSelection = several;
        stamps.stampFolder = app->StampFolder;
        EXPECT_EQ(F1In(stamps), "insert.html#stamp") << several;
    }
    for (int source : {0, 1}) {
        CDDBDialog titles(&Frame());
        titles.m_source = source;
        EXPECT_EQ(F1In(titles), source == 0 ? "texts.html#cddb" : "texts.html#cdtext");
    }
    EXPECT_TRUE(prompts.errors.empty());
}

TEST_F(ShellHelp, F1OnAHighlightedMenuItemOpensItsCommandsTopic) {
    // The Edit menu opened from the bar, its cut item highlighted (a
    // disabled item cannot be).
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditSelectAll));
    CMenuDlgBar* bar = Frame().MenuBar();
    QAction* cut = Frame().ShownAction(cmd::kEditCut);
    ASSERT_NE(cut, nullptr);
    const auto& items = bar->Layout().Items();
    ASSERT_GE(items.size(), 2u);
    QTest::mouseClick(bar, Qt::LeftButton, {}, items[1].rect.center());
    auto* edit = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->actions().contains(cut));
    ASSERT_TRUE(cut->isEnabled());
    edit->setActiveAction(cut);
    ASSERT_EQ(edit->activeAction(), cut);
    const fs::path out = fs::path(APP_TEST_OUTPUT_DIR) / "shell_help";
    fs::create_directories(out);
    edit->grab().save(QString::fromStdString((out / "edit_menu_cut_highlighted.png").string()));
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(Take(), "edit.html");
    // The menu gave way to the help.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == nullptr, 5000);
}

TEST_F(ShellHelp, ContextHelpModeAsksWhatTheClickLandsOn) {
    CToolBarWnd& pane = Frame().ToolBar()->Pane();
    QComboBox* zoom = pane.ZoomBox();
    ASSERT_TRUE(zoom->isVisible());
    const int zoomIndex = zoom->currentIndex();
    QTest::keyClick(&Frame(), Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(help_route::InContextHelpMode());
    EXPECT_TRUE(opened.empty());
    QTest::mouseClick(zoom, Qt::LeftButton, {}, zoom->rect().center());
    EXPECT_FALSE(help_route::InContextHelpMode());
    EXPECT_EQ(Take(), "view.html#zoom");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);  // the list did not open
    EXPECT_EQ(zoom->currentIndex(), zoomIndex);

    // The tool bar's own answers: a button's command, the pane between
    // them; the miniature's labels answer the sheet's help.
    struct Case {
        QWidget* widget;
        QPoint at;
        const char* page;
    } const cases[] = {
        {pane.Button(1608), pane.Button(1608)->rect().center(), "edit.html"},
        {&pane, QPoint(5, 40), "view.html#toolbar"},
        {Frame().Miniature(), QPoint(184, 180), "view.html#miniature"},
    };
    for (const Case& c : cases) {
        QTest::keyClick(&Frame(), Qt::Key_F1, Qt::ShiftModifier);
        QTest::mouseClick(c.widget, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(Take(), c.page);
    }
    EXPECT_EQ(Frame().Miniature()->HelpHitTest(QPoint(90, 100)), CLabelFormWnd::kSheetHelp);
    // Esc ends the mode without asking.
    QTest::keyClick(&Frame(), Qt::Key_F1, Qt::ShiftModifier);
    QTest::keyClick(&Frame(), Qt::Key_Escape);
    EXPECT_FALSE(help_route::InContextHelpMode());
    EXPECT_TRUE(opened.empty());
}

}  // namespace shell_help_test
