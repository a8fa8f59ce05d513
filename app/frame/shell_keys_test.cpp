// The keys the menus show beside their items, pressed in the running main
// window: each runs its command exactly when the command is enabled, in
// every mode; in the background layer select all, copy and paste put the
// copy back at the label's centre however the view is zoomed and scrolled,
// Delete clears, Esc deselects, and + and - step the zoom list.
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/menu_bar.h"
#include "app/furniture/tool_bar.h"
#include "document/label_sheet_model.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap_root.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace shell_keys_test {

namespace fs = std::filesystem;
using namespace app_testing;

// The key a menu text shows after its tab.
QKeyCombination KeyOfMenuText(const QString& shown) {
    // The full-width plus and minus, Delete and Esc are matched by hand. Any other text goes
    // through QKeySequence::fromString, and an empty result gives a default combination whose key
    // is Qt::Key_unknown, which the walk then reports.
    if (shown == QStringLiteral("＋")) return QKeyCombination(Qt::Key_Plus);
    if (shown == QStringLiteral("－")) return QKeyCombination(Qt::Key_Minus);
    if (shown == QStringLiteral("Delete")) return QKeyCombination(Qt::Key_Delete);
    if (shown == QStringLiteral("Esc")) return QKeyCombination(Qt::Key_Escape);
    const QKeySequence sequence = QKeySequence::fromString(shown);
    return sequence.isEmpty() ? QKeyCombination() : sequence[0];
}

// Descends into submenus and keeps only leaf items whose text holds a tab, that is a shown key;
// plain items and the submenu entries themselves are skipped.
void Collect(QMenu* menu, std::vector<QAction*>& items) {
    for (QAction* action : menu->actions()) {
        if (action->menu())
            Collect(action->menu(), items);
        else if (action->text().contains('\t'))
            items.push_back(action);
    }
}

class ShellKeys : public ShellTest {
protected:
    void Show() {
        Frame().resize(900, 700);
        Frame().show();
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        Render();
    }
    // A key goes to the focused widget when that widget belongs to the frame's window, and to the
    // frame itself otherwise, so the window's shortcuts still fire.
    void Press(QKeyCombination key) {
        QWidget* to = QApplication::focusWidget();
        if (!to || to->window() != &Frame()) to = &Frame();
        QTest::keyClick(to, key.key(), key.keyboardModifiers());
    }
    // Every item of the bar shown whose text shows a key: the key pressed,
    // its command recorded instead of run. Answers how many were pressed.
    int WalkShownMenus(const char* mode) {
        std::vector<int> ran;
        // The hook returns false, so RunCommand records the id and stops after its enable check
        // without acting. A disabled item never reaches the hook, which is how the expectation
        // below tells enabled items from disabled ones.
        Frame().beforeCommand = [&ran](int id) {
            ran.push_back(id);
            return false;
        };
        std::vector<QAction*> items;
        for (QAction* top : Frame().MenuBar()->actions())
            if (top->menu()) Collect(top->menu(), items);
        for (QAction* item : items) {
            const QString shown = item->text().section('\t', 1);
            const QKeyCombination key = KeyOfMenuText(shown);
            EXPECT_NE(key.key(), Qt::Key_unknown) << mode << " " << shown.toStdString();
            // The item's data holds its command id, and the expectation is the frame's own enable
            // rule at the moment of the press.
            const int command = item->data().toInt();
            const bool enabled = Frame().IsCommandEnabled(command);
            // Cleared for each item, so each expectation sees only the commands this one key press
            // reached.
            ran.clear();
            Press(key);
            EXPECT_EQ(ran, enabled ? std::vector<int>{command} : std::vector<int>{})
                << mode << " " << item->text().toStdString() << " enabled " << enabled;
        }
        Frame().beforeCommand = nullptr;
        return static_cast<int>(items.size());
    }
    VQ::FBitmap* Background() { return Frame().CurrentLabelRecord()->tree->GetChild(0); }
    // Channels are 16-bit: red means above 0xF000 in the first channel and below 0x1000 in the
    // other two, which leaves room for rounding.
    bool Red(int x, int y) {
        VQ::ChannelValues c;
        Background()->GetPixel({x, y}, c);
        return c.values[0] > 0xF000 && c.values[1] < 0x1000 && c.values[2] < 0x1000;
    }
};

TEST_F(ShellKeys, EveryKeyAMenuShowsRunsItsCommandExactlyWhenEnabled) {
    ASSERT_TRUE(Start());
    Show();
    EXPECT_GE(WalkShownMenus("start screen"), 2);  // new, open
    // Opens a sheet, so that a label and its background layer exist for the later walks.
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Render();
    const int background = WalkShownMenus("background");
    EXPECT_GE(background, 15);
    // A selection enables what it can act on; the walk follows.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditSelectAll));
    // The count is of items shown, not of items enabled, so the selection only changes which
    // presses must run.
    EXPECT_EQ(WalkShownMenus("background with a selection"), background);
    for (int mode : {mode::kFrame, mode::kShape, mode::kText}) {
        Frame().SetEditMode(mode);
        Render();
        EXPECT_GE(WalkShownMenus(std::to_string(mode).c_str()), 15) << mode;
    }
    // In whole-sheet display the edit keys do nothing.
    Frame().SetEditMode(mode::kBackground);
    // IsCommandEnabled turns every edit key off here, so the walk expects no command from them.
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    EXPECT_GE(WalkShownMenus("whole sheet"), 15);
}

TEST_F(ShellKeys, CopyPastesAtTheLabelsCentreDeleteClearsEscDeselects) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Show();
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    const int W = label->tree->width, H = label->tree->height;
    VQ::ChannelValues red;
    red.count = 3;
    red.values[0] = 0xFFFF;
    // Paints the top-left third of the background red, giving a patch at (W/6, H/6) that the later
    // steps check.
    for (int y = 0; y < H / 3; ++y)
        for (int x = 0; x < W / 3; ++x) Background()->SetPixel({x, y}, red, false);

    // 400 %, scrolled to the bottom right corner.
    CToolBarWnd& pane = Frame().ToolBar()->Pane();
    // Index 2 of the zoom list is the 400 % step, which the applied-zoom assertion below confirms.
    pane.Model().SelectZoom(2);
    pane.ApplyZoom();
    Render();
    CLabelMakerView* view = Frame().View();
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    Render();
    ASSERT_DOUBLE_EQ(view->Layout().appliedZoom, 4.0);

    Press(Qt::CTRL | Qt::Key_A);
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kEditDeselect));
    Press(Qt::CTRL | Qt::Key_C);
    // Counted after the copy, so the paste alone must add the one undo step.
    const int before = label->undo.UndoCount();
    Press(Qt::CTRL | Qt::Key_V);
    EXPECT_EQ(label->undo.UndoCount(), before + 1);
    const VQ::Array<VQ::FBitmap*>& floating = label->tree->ActiveChildren();
    ASSERT_EQ(floating.Count(), 1);
    VQ::FBitmap* copy = floating[0];
    // The copy is the whole selected background, so its size equals the label's and RunPaste takes
    // the branch that centres a label-sized picture.
    EXPECT_EQ(copy->width, W);
    EXPECT_EQ(copy->height, H);
    // Centred on the label, not on the corner shown.
    EXPECT_EQ(copy->offset.x + copy->width / 2, W / 2);
    EXPECT_EQ(copy->offset.y + copy->height / 2, H / 2);
    const fs::path out = fs::path(APP_TEST_OUTPUT_DIR) / "shell_keys";
    fs::create_directories(out);
    Render();
    // The screenshot is saved only for inspection; the test checks just that the save succeeds.
    EXPECT_TRUE(Frame().grab().save(QString::fromStdString((out / "paste_at_400_in_a_corner.png").string())));

    Press(QKeyCombination(Qt::Key_Escape));
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kEditDeselect));
    EXPECT_EQ(label->tree->ActiveChildren().Count(), 0);
    // With no floating copy left, the red patch is still in the background.
    EXPECT_TRUE(Red(W / 6, H / 6));

    Press(Qt::CTRL | Qt::Key_A);
    Press(QKeyCombination(Qt::Key_Delete));
    // Select all and then Delete clear the red from the background; the Ctrl+Z below brings it
    // back in one step.
    EXPECT_FALSE(Red(W / 6, H / 6));
    Press(Qt::CTRL | Qt::Key_Z);
    EXPECT_TRUE(Red(W / 6, H / 6));
}

TEST_F(ShellKeys, PlusAndMinusOfBothRowsStepTheZoomList) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Show();
    toolbar::ToolBarModel& zoom = Frame().ToolBar()->Pane().Model();
    zoom.SelectZoom(5);  // 100 %
    Frame().ToolBar()->Pane().ApplyZoom();
    // Lower indices are larger zooms: the keypad plus and the main-row plus each step one index
    // down, from 5 to 4 to 3.
    Press(QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus));
    EXPECT_EQ(zoom.ZoomIndex(), 4);  // 150 %
    Press(QKeyCombination(Qt::Key_Plus));
    EXPECT_EQ(zoom.ZoomIndex(), 3);
    Press(QKeyCombination(Qt::KeypadModifier, Qt::Key_Minus));
    Press(QKeyCombination(Qt::Key_Minus));
    Press(QKeyCombination(Qt::Key_Minus));
    // Three minuses from index 3 step through 4 and 5 to 6.
    EXPECT_EQ(zoom.ZoomIndex(), 6);  // 75 %
    EXPECT_DOUBLE_EQ(Frame().View()->Layout().appliedZoom, 0.75);
}

}  // namespace shell_keys_test
