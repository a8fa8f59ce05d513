// Commands follow the document at once: a shortcut pressed right after the
// change that enables it acts, and the tool bar's buttons show the new state
// on the next idle pass, with no menu opened in between.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/tool_bar.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/tool_button.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"

namespace command_state_test {

using namespace app_testing;

constexpr int kUndoButton = 1611, kRedoButton = 1612;

class CommandState : public ShellTest {
protected:
    void StartShown() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        Render();
    }
    void Mouse(QEvent::Type type, QPointF label, Qt::MouseButtons held) {
        const LabelViewLayout& layout = Frame().View()->Layout();
        const QPointF at(layout.OriginX() + label.x() * layout.appliedZoom,
                         layout.OriginY() + label.y() * layout.appliedZoom);
        QWidget* port = Frame().View()->viewport();
        QMouseEvent event(type, at, port->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          held, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
    }
    // A red stroke dragged with the tool row's brush: one undo step.
    void DrawStroke() {
        CLabelBitmap* label = Frame().CurrentLabelRecord();
        const float w = static_cast<float>(label->tree->width), h = static_cast<float>(label->tree->height);
        CCommandBar& bar = *Frame().CommandBar();
        bar.SetDrawColour(VQ::WRGBColor(0xFFFF, 0, 0));
        QTest::mouseClick(bar.SelectPane()->Button(1006), Qt::LeftButton);
        Mouse(QEvent::MouseButtonPress, {w * 0.3, h * 0.3}, Qt::LeftButton);
        Mouse(QEvent::MouseMove, {w * 0.4, h * 0.4}, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, {w * 0.5, h * 0.5}, Qt::NoButton);
    }
    void Press(Qt::Key key) { QTest::keyClick(&Frame(), key, Qt::ControlModifier); }
    bool ButtonEnabled(int id) { return Frame().ToolBar()->Pane().Button(id)->isEnabled(); }
};

TEST_F(CommandState, UndoAndRedoShortcutsAndButtonsFollowEachStep) {
    StartShown();
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    QApplication::processEvents();
    EXPECT_FALSE(ButtonEnabled(kUndoButton));
    EXPECT_FALSE(ButtonEnabled(kRedoButton));
    DrawStroke();
    ASSERT_EQ(label->undo.UndoCount(), 1);
    // The idle pass after the drag shows the undo button enabled.
    QTRY_VERIFY_WITH_TIMEOUT(ButtonEnabled(kUndoButton), 3000);
    // Ctrl+Z right after the drag, Ctrl+Y right after the undo, each
    // without a menu opened.
    Press(Qt::Key_Z);
    EXPECT_FALSE(label->undo.CanUndo());
    ASSERT_TRUE(label->undo.CanRedo());
    QTRY_VERIFY_WITH_TIMEOUT(ButtonEnabled(kRedoButton), 3000);
    EXPECT_FALSE(ButtonEnabled(kUndoButton));
    Press(Qt::Key_Y);
    EXPECT_TRUE(label->undo.CanUndo());
    EXPECT_FALSE(label->undo.CanRedo());
    QTRY_VERIFY_WITH_TIMEOUT(!ButtonEnabled(kRedoButton), 3000);
    // Undone from the menu command, redone by the shortcut at once.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    Press(Qt::Key_Y);
    EXPECT_TRUE(label->undo.CanUndo());
}

TEST_F(CommandState, OpenWorksRightAfterTheWholeSheetDisplayEnds) {
    StartShown();
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    Press(Qt::Key_O);  // no opening while the whole sheet shows
    EXPECT_TRUE(prompts.openFolders.empty());
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    Press(Qt::Key_O);  // the open dialog is asked for (and cancelled)
    EXPECT_EQ(prompts.openFolders.size(), 1u);
}

}  // namespace command_state_test
