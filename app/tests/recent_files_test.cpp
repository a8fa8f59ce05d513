// The File menu: recent files show Japanese folder and file names as the
// user wrote them, and every File menu keeps its order, ending with the exit
// item, whatever the recent list holds.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <algorithm>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_file.h"

namespace recent_files_test {

using namespace app_testing;

class RecentFiles : public ShellTest {};

TEST_F(RecentFiles, AJapaneseNameShowsAsWritten) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    const std::filesystem::path folder = DocsDir() / "ラベル集";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "夏のアルバム.vls";
    ASSERT_TRUE(WriteLabelSheetFile(Sys(file), Frame().SystemInfo(), Frame().LabelSheet()));
    Stop();
    ASSERT_TRUE(Start({Sys(file)}));
    QAction* recent = Frame().Action(cmd::kRecentFirst);
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->isVisible());
    const std::string text = recent->text().toStdString();
    EXPECT_NE(text.find("ラベル集"), std::string::npos) << text;
    EXPECT_NE(text.find("夏のアルバム.vls"), std::string::npos) << text;

    QMenu* menu = qobject_cast<QMenu*>(recent->parent());
    ASSERT_NE(menu, nullptr);
    menu->adjustSize();
    const QImage grab = menu->grab().toImage();
    grab.save(QString(APP_TEST_OUTPUT_DIR) + "/recent_files_menu.png");
    EXPECT_GT(grab.height(), 200);
}

// Every File menu of every menu resource, as the ids of its items (0 for a
// separator, -1 for a submenu).
std::vector<std::vector<int>> FileMenus(CMainFrame& frame) {
    std::vector<QMenu*> seen;
    std::vector<std::vector<int>> menus;
    for (QMenuBar* bar : frame.findChildren<QMenuBar*>()) {
        if (bar->actions().isEmpty() || !bar->actions().front()->menu()) continue;
        QMenu* file = bar->actions().front()->menu();
        if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
        seen.push_back(file);
        std::vector<int> ids;
        for (QAction* action : file->actions())
            ids.push_back(action->isSeparator() ? 0 : action->menu() ? -1 : action->data().toInt());
        menus.push_back(ids);
    }
    std::sort(menus.begin(), menus.end());  // the shown bar's menus come first
    return menus;
}

TEST_F(RecentFiles, EveryFileMenuKeepsItsOrderAndEndsWithExit) {
    ASSERT_TRUE(Start());
    const std::vector<std::vector<int>> before = FileMenus(Frame());
    ASSERT_EQ(before.size(), 4u);  // the four menu resources
    for (const std::vector<int>& ids : before) {
        ASSERT_GE(ids.size(), 2u);
        EXPECT_EQ(ids.back(), cmd::kAppExit);
        EXPECT_EQ(ids[ids.size() - 2], 0);
        // The recent files come last before the exit item, in one run.
        const auto first = std::find(ids.begin(), ids.end(), cmd::kRecentFirst);
        ASSERT_NE(first, ids.end());
        for (auto it = first; it != ids.end() - 2; ++it)
            EXPECT_TRUE(*it >= cmd::kRecentFirst && *it <= cmd::kRecentLast) << *it;
    }
    // Fill the recent list and change the mode: the order stays.
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    for (int i = 0; i < 3; ++i) {
        const std::filesystem::path file = DocsDir() / ("ラベル" + std::to_string(i) + ".vls");
        ASSERT_TRUE(WriteLabelSheetFile(Sys(file), Frame().SystemInfo(), Frame().LabelSheet()));
        Frame().AddRecentFile(Sys(file));
    }
    EXPECT_EQ(FileMenus(Frame()), before);
    QAction* exit = Frame().Action(cmd::kAppExit);
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit->isVisible());
    Frame().UpdateCommandUi();
    EXPECT_TRUE(exit->isEnabled());
    // The exit item closes the window (nothing to save).
    exit->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!Frame().isVisible(), 30000);
}

}  // namespace recent_files_test
