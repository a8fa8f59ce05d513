// What the window enables after runs that end with no input to follow: a
// filter's OK, a plug-in's item, a dropped picture and a row of Ctrl+Z. Every
// tool bar button shows what its menu item shows, both what the command
// would do, read as they stand (nothing brought up to date by the test).
// Also: the program's own Posterize item changes the picture as one undo
// step, and each layer's Insert menu lists each item once.
#include "app/tests/art_filter_reach_support.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/commands/filter_help_ids.h"
#include "app/commands/filter_help_plugin.h"
#include "app/commands/gradation_n_ids.h"
#include "app/furniture/menu_bar.h"
#include "app/furniture/tool_bar.h"
#include "app/furniture/tool_bar_model.h"
#include "artfilters/filters/filter_nichi_dlg.h"
#include "platform/cp932.h"
#include "ui/controls/tool_button.h"

namespace command_states_reach_test {

using namespace art_filter_reach;

class CommandStatesReach : public ArtFiltersReach {
protected:
    void SetUp() override {
        ArtFiltersReach::SetUp();
        // The program's own plug-ins, as the build installs them.
        fs::create_directories(ProgramDir() / "Plugin");
        for (const char* module : {"vq_services.vpf", "vq_tone.vpf"}) {
            const fs::path built = fs::path(APP_TEST_OUTPUT_DIR) / "Plugin" / module;
            ASSERT_TRUE(fs::exists(built)) << built;
            fs::copy_file(built, ProgramDir() / "Plugin" / module);
        }
        fs::permissions(ProgramDir() / "Plugin", fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        fs::permissions(ProgramDir(), fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    }
    void ShowLabel() {
        StartLabel();
        Frame().resize(1000, 720);
        Frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    }
    // The command of the plug-in entry named so in its menu.
    int PluginItem(const char* utf8Name) {
        const auto& all = Frame().AllPluginFilters();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i]->menuName == platform::Utf8ToCp932(utf8Name)) return cmd::kPluginEntryFirst + static_cast<int>(i);
        return 0;
    }
    static QMenu* MenuOf(QAction* action) {
        for (QObject* owner : action->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(owner)) return menu;
        return nullptr;
    }
    // The shown menu bar's item, clicked in its opened menu as a user does
    // (the opened menu saved as grab.png when named).
    void ClickMenuItem(int id, const std::string& grab = {}) {
        QAction* action = Frame().ShownAction(id);
        ASSERT_TRUE(action) << id;
        QMenu* menu = MenuOf(action);
        ASSERT_TRUE(menu) << id;
        menu->popup(Frame().mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        ASSERT_TRUE(action->isEnabled()) << id;
        if (!grab.empty()) SaveGrab(menu->grab().toImage(), grab);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
    bool WaitIdle() { return WaitFor([&] { return Idle(); }, kFilterRunMs); }
    // Every shown button that sends a command, against its menu item and
    // the command's own rule, as they stand now.
    void ExpectBarAgreesWithMenus(const std::string& after) {
        SCOPED_TRACE(after);
        int compared = 0;
        for (const toolbar::ButtonPlace& place : toolbar::kButtons) {
            CToolButton* button = Frame().ToolBar()->Pane().Button(place.id);
            const int command = toolbar::ButtonCommand(place.id);
            if (button->isHidden() || command == 0) continue;
            QAction* item = Frame().ShownAction(command);
            ASSERT_TRUE(item) << "no menu item for button " << place.id;
            const bool rule = Frame().IsCommandEnabled(command);
            EXPECT_EQ(button->isEnabled(), rule) << "button " << place.id;
            EXPECT_EQ(item->isEnabled(), rule) << "menu item " << command;
            ++compared;
        }
        EXPECT_GE(compared, 5);
    }
    bool RedoShown() { return Frame().ToolBar()->Pane().Button(1612)->isEnabled(); }
    void UndoToHaveRedo() {
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(label->undo.CanRedo());
        ASSERT_TRUE(RedoShown());
    }
};

// Each run starts with a step to redo, which the run throws away: the
// buttons and the items must say so without any further event.
TEST_F(CommandStatesReach, BarAndMenusAgreeAfterFilterPluginDropAndUndos) {
    ShowLabel();
    ClickMenuItem(cmd::kFilterNegative);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(label->undo.UndoCount(), 1);
    UndoToHaveRedo();

    // An art filter's OK (its run goes on after the dialog).
    WhenModal<FilterNichiDlg>([](FilterNichiDlg& dialog) { Click<QPushButton>(dialog, 1); });
    ClickMenuItem(cmd::kFilterTwoTone);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(label->undo.UndoCount(), 1);
    EXPECT_FALSE(RedoShown());
    ExpectBarAgreesWithMenus("two-tone filter");
    UndoToHaveRedo();

    // A plug-in's item.
    const int darken = PluginItem("明るさを半分に");
    ASSERT_NE(darken, 0);
    ClickMenuItem(darken);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(label->undo.UndoCount(), 1);
    EXPECT_FALSE(RedoShown());
    ExpectBarAgreesWithMenus("plug-in");
    UndoToHaveRedo();

    // A picture dropped on the window.
    const fs::path file = DocsDir() / "dropped.png";
    ASSERT_TRUE(TestPicture(120, 80).save(QString::fromStdString(file.string()), "PNG"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Frame(), &enter);
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Frame(), &drop);
    ASSERT_TRUE(WaitIdle());
    ASSERT_GE(label->undo.UndoCount(), 1);
    EXPECT_FALSE(RedoShown());
    ExpectBarAgreesWithMenus("drop");

    // Ctrl+Z down to the first step: the last press leaves nothing to undo.
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    for (int left = label->undo.UndoCount(); left > 0; --left) {
        QTest::keyClick(&Frame(), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(WaitIdle());
        ASSERT_EQ(label->undo.UndoCount(), left - 1);
    }
    EXPECT_FALSE(Frame().ToolBar()->Pane().Button(1611)->isEnabled());
    EXPECT_FALSE(Frame().ShownAction(cmd::kEditUndo)->isEnabled());
    ExpectBarAgreesWithMenus("undos");
    SaveView("states_after_undos");
}

// The program's own Posterize, as a user finds it: no value is given from
// the menu, and the picture still changes, as one undo step.
TEST_F(CommandStatesReach, PosterizeFromItsMenuItemChangesThePictureAsOneStep) {
    ShowLabel();
    const int posterize = PluginItem("ﾎﾟｽﾀﾘｾﾞｰｼｮﾝ");
    ASSERT_NE(posterize, 0);
    QAction* item = Frame().ShownAction(posterize);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QString::fromUtf8("ﾎﾟｽﾀﾘｾﾞｰｼｮﾝ"));
    // Every entry of the program's own plug-ins is named in Japanese.
    QMenu* menu = MenuOf(item);
    ASSERT_TRUE(menu);
    std::vector<std::string> names;
    bool separator = false;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) separator = true;
        else if (separator) names.push_back(action->text().toStdString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ぼかし", "ﾈｶﾞﾎﾟｼﾞ反転(画像全体)", "ﾈｶﾞﾎﾟｼﾞ反転", "ﾎﾟｽﾀﾘｾﾞｰｼｮﾝ",
                                                "明るさを半分に"}));

    const std::vector<std::uint16_t> before = Bytes();
    SaveView("posterize_before");
    ClickMenuItem(posterize, "posterize_menu");
    ASSERT_TRUE(WaitIdle());
    SaveView("posterize_after");
    EXPECT_EQ(label->undo.UndoCount(), 1);
    const std::vector<std::uint16_t> after = Bytes();
    EXPECT_TRUE(after != before) << "Posterize changed nothing";
    // Four levels of each colour (the mask's own values counted besides).
    std::vector<std::uint16_t> values;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (std::find(values.begin(), values.end(), after[i]) == values.end() && values.size() < 64)
            values.push_back(after[i]);
    EXPECT_LE(values.size(), 4u + 2u);  // the mask's values besides

    // The tool bar's undo gives the picture back in one step.
    CToolButton* undo = Frame().ToolBar()->Pane().Button(1611);
    ASSERT_TRUE(undo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton, {}, undo->rect().center());
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Bytes() == before);
    EXPECT_EQ(label->undo.UndoCount(), 0);
    EXPECT_FALSE(undo->isEnabled());
}

// The Insert menu of each layer mode, as the menu bar shows it: each
// command once (the multi-colour gradation was listed twice on the shape
// layer).
TEST_F(CommandStatesReach, InsertMenuOfEachLayerListsEachItemOnce) {
    ShowLabel();
    std::map<int, std::vector<std::string>> shown;  // UTF-8 texts in menu order
    for (const int editMode : {mode::kBackground, mode::kShape, mode::kText}) {
        SCOPED_TRACE(editMode);
        Frame().SetEditMode(editMode);
        QMenu* insert = nullptr;
        for (QAction* top : Frame().MenuBar()->actions())
            if (top->menu() && top->text().startsWith(QString::fromUtf8("挿入"))) insert = top->menu();
        ASSERT_TRUE(insert);
        std::vector<int> ids;
        std::vector<std::string> texts;
        const auto walk = [&](QMenu* menu, auto&& self) -> void {
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                if (action->menu()) {
                    self(action->menu(), self);
                    continue;
                }
                ids.push_back(action->data().toInt());
                texts.push_back(action->text().toStdString());
            }
        };
        walk(insert, walk);
        for (int id : ids) EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << "command " << id << " listed twice";
        EXPECT_EQ(std::count(ids.begin(), ids.end(), cmd::kInsertMultiColorGradation), 1);
        // Every item is the shown menu set's own.
        for (int id : ids) EXPECT_EQ(Frame().ShownAction(id) != nullptr, true) << id;
        shown[editMode] = texts;
        if (editMode == mode::kShape) {
            Frame().UpdateCommandUi();
            insert->popup(Frame().mapToGlobal(QPoint(40, 40)));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(insert));
            SaveGrab(insert->grab().toImage(), "insert_menu_shape");
            insert->hide();
        }
    }
    const std::vector<std::string> shape = {
        "ﾌｨｰﾙﾄﾞ(&I)...", "ｼｽﾃﾑ情報(&Y)...", "ﾗﾍﾞﾙ情報(&L)...", "MP3情報(&M)...", "画像(&P)...",
        "ｽﾀﾝﾌﾟ(&S)...",  "ﾌﾗｸﾀﾙ(&F)...",  "複数色ｸﾞﾗﾃﾞｰｼｮﾝ(&G)...", "4色ｸﾞﾗﾃﾞｰｼｮﾝ(&Q)...",
        "渦巻き(&E)...",  "反転渦巻き(&R)...", "円(&S)...", "ｻｲﾝｶｰﾌﾞ(&C)...", "3D文字(&D)...", "挿入(&I)..."};
    EXPECT_EQ(shown[mode::kShape], shape);
    EXPECT_EQ(shown[mode::kBackground], shape);
}

}  // namespace command_states_reach_test
