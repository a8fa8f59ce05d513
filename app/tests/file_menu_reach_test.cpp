// The File menu through the window: no two items name the same key, a
// recent file that is gone leaves the menu when it is chosen, and a sheet
// printed from the command line does not join the recent files. Picture and
// music dialogs start in the user's folder.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QTest>
#include <filesystem>
#include <set>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_file.h"
#include "platform/w_global_env.h"
#include "sheets/label_printing.h"

namespace file_menu_reach_test {

using namespace app_testing;

// Fixture for driving the File menu through the shown main window; each test starts the program
// itself with Start() before touching the frame.
class FileMenuReach : public ShellTest {
protected:
    // Returns the submenu of the first action on the first frame menu bar that is visible, has
    // actions and whose first action opens a submenu. Hidden bars are skipped. Null means no such
    // bar exists yet, so callers assert on it.
    QMenu* FileMenu() {
        for (QMenuBar* bar : Frame().findChildren<QMenuBar*>())
            if (bar->isVisible() && !bar->actions().isEmpty() && bar->actions().front()->menu())
                return bar->actions().front()->menu();
        return nullptr;
    }
};

// The shortcut is read from the text after the tab, e.g. "New\tCtrl+N" gives "Ctrl+N"; items
// without a tab are skipped. A second item with the same key makes the set insert fail. The same
// text must also parse to the action's bound shortcut, so the shown key and the working key agree.
TEST_F(FileMenuReach, NoTwoItemsNameTheSameKeyAndCtrlNIsNew) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    // The frame must be shown and its events processed first, because FileMenu only accepts a
    // visible menu bar.
    Frame().resize(1000, 700);
    Frame().show();
    QCoreApplication::processEvents();
    QMenu* file = FileMenu();
    ASSERT_NE(file, nullptr);
    std::set<std::string> keys;
    for (QAction* action : file->actions()) {
        const QString text = action->text();
        const int tab = text.indexOf('\t');
        if (tab < 0) continue;
        const std::string key = text.mid(tab + 1).toStdString();
        EXPECT_TRUE(keys.insert(key).second) << key;
        EXPECT_EQ(QKeySequence(text.mid(tab + 1)), action->shortcut()) << text.toStdString();
    }
    EXPECT_TRUE(keys.count("Ctrl+N"));
    // The menu is popped up near the window's top-left only so the grab shows it open; QTRY waits
    // until it is really visible.
    file->popup(Frame().mapToGlobal(QPoint(10, 30)));
    QTRY_VERIFY(file->isVisible());
    file->grab().save(QString(APP_TEST_OUTPUT_DIR) + "/file_menu_keys.png");
    file->close();
    // Ctrl+N runs New (the unsaved question comes first when it is asked).
    Frame().Document().SetModifiedFlag(true);
    prompts.questions.clear();
    // A key click only reaches the shortcut when the frame is the active window, so it is
    // activated both ways before the key is sent.
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    QTest::keyClick(&Frame(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(prompts.questions.size(), 1u);
}

// kept.vls is added before gone.vls, so gone.vls is the newest entry and sits in the first recent
// slot. It is deleted after being listed, which leaves a stale entry in the menu.
TEST_F(FileMenuReach, AGoneRecentFileLeavesTheMenuWhenChosen) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    const std::filesystem::path kept = DocsDir() / "kept.vls", gone = DocsDir() / "gone.vls";
    ASSERT_TRUE(WriteLabelSheetFile(Sys(kept), Frame().SystemInfo(), Frame().LabelSheet()));
    ASSERT_TRUE(WriteLabelSheetFile(Sys(gone), Frame().SystemInfo(), Frame().LabelSheet()));
    Frame().AddRecentFile(Sys(kept));
    Frame().AddRecentFile(Sys(gone));
    std::filesystem::remove(gone);
    Frame().resize(1000, 700);
    Frame().show();
    QCoreApplication::processEvents();
    QMenu* file = FileMenu();
    ASSERT_NE(file, nullptr);
    QAction* first = Frame().Action(cmd::kRecentFirst);
    ASSERT_TRUE(first && first->isVisible());
    EXPECT_NE(first->text().toStdString().find("gone.vls"), std::string::npos);
    // Chosen from the open menu with the mouse.
    file->popup(Frame().mapToGlobal(QPoint(10, 30)));
    QTRY_VERIFY(file->isVisible());
    // Clicks the centre of the recent item's rectangle inside the open menu, as a mouse user
    // would, rather than triggering the action directly.
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(first).center());
    QTRY_VERIFY(!file->isVisible());
    // Choosing the gone file gives one message that names it. The list then closes up: kept.vls
    // moves into the first slot and the second slot is hidden.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("gone.vls"), std::string::npos);
    EXPECT_NE(first->text().toStdString().find("kept.vls"), std::string::npos);
    EXPECT_FALSE(Frame().Action(cmd::kRecentFirst + 1)->isVisible());
    file->popup(Frame().mapToGlobal(QPoint(10, 30)));
    QTRY_VERIFY(file->isVisible());
    file->grab().save(QString(APP_TEST_OUTPUT_DIR) + "/file_menu_after_gone.png");
    file->close();
}

// The test needs printing to fall back to PDF, which it assumes happens only when no printer is
// installed. Start with "/p" is expected to return false, so the program does not stay up. The
// recent list must still be empty both then and after a fresh start, so nothing was stored.
TEST_F(FileMenuReach, PrintingFromTheCommandLineAddsNoRecentFile) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    const std::filesystem::path file = DocsDir() / "printed.vls";
    ASSERT_TRUE(WriteLabelSheetFile(Sys(file), Frame().SystemInfo(), Frame().LabelSheet()));
    Stop();
    EXPECT_FALSE(Start({"/p", Sys(file)}));
    EXPECT_EQ(app->recentFiles.Count(), 0);
    EXPECT_EQ(app->ExitInstance(), 0);
    // The next start lists nothing either.
    Stop();
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->recentFiles.Count(), 0);
}

// Both the picture and the music load folders must equal the document folder. rfind(program, 0)
// returns 0 only when the folder begins with the program folder, so the second check rejects any
// path inside it.
TEST_F(FileMenuReach, PictureAndMusicFoldersStartInTheUsersFolder) {
    ASSERT_TRUE(Start());
    const std::string program = Sys(ProgramDir());
    for (const std::string* folder : {&app->BmpLoadPath, &app->ID3LoadPath}) {
        EXPECT_EQ(*folder, app->DocLoadSavePath);
        EXPECT_NE(folder->rfind(program, 0), 0u) << *folder;
    }
}

// The boxes the engine shows without a caption of their own carry the
// program's name, not the toolkit's application name.
TEST_F(FileMenuReach, BoxesWithoutACaptionCarryTheProgramsName) {
    // The boxes block inside their own modal loops, so a 10 ms timer does the answering. On each
    // tick it records the title of the active QMessageBox, grabs the first box it sees and presses
    // Escape. done(0) closes any box that Escape left open.
    ASSERT_TRUE(Start());
    std::vector<QString> titles;
    QTimer* timer = ui_testing::TestScopedTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [&titles] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            titles.push_back(box->windowTitle());
            if (titles.size() == 1) box->grab().save(QString(APP_TEST_OUTPUT_DIR) + "/box_caption.png");
            QTest::keyClick(box, Qt::Key_Escape);
            if (box->isVisible()) box->done(0);
        }
    });
    timer->start();
    // InfoBox and then YesNoBox each return only after the timer has closed them, so two titles
    // are recorded by the time the timer is stopped.
    VQ::WGlobalEnv env;
    env.InfoBox("info");
    env.YesNoBox("yes or no");
    timer->stop();
    ASSERT_EQ(titles.size(), 2u);
    for (const QString& title : titles) EXPECT_EQ(title.toStdString(), "マロウビー");
}

}  // namespace file_menu_reach_test
