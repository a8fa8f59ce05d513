// A drag with the command bar's rectangle tool right after a gradation was
// inserted as a floating picture draws: the picture is fixed in place first,
// as Edit > deselect does, and the rectangle lands on top of it.
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/generated_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "ui/controls/cmd_buttons.h"

#ifndef APP_TEST_OUTPUT_DIR
// With no output folder given by the build, the grabs are saved in the current working directory.
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace floating_tool_test {

using namespace app_testing;

// Fixture that converts label coordinates to view coordinates and answers the dialog an insert
// command opens.
class FloatingTool : public ShellTest {
protected:
    // Converts a label pixel position to viewport coordinates as origin plus position times the
    // applied zoom, truncated to int. For example, origin 10 and zoom 0.5 put label x 100 at
    // client x 60.
    QPoint ClientOf(float x, float y) {
        const LabelViewLayout& layout = Frame().View()->Layout();
        return QPoint(static_cast<int>(layout.OriginX() + x * layout.appliedZoom),
                      static_cast<int>(layout.OriginY() + y * layout.appliedZoom));
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) { ViewMouse(type, at, held); }
    // The command's dialog answered with OK.
    void InsertWithDialog(int id) {
        // The zero-delay timer fires only once an event loop runs, which is the modal loop of the
        // dialog that RunCommand opens. It then clicks the button named "1", or accepts the dialog
        // when there is no such button.
        bool seen = false;
        QTimer::singleShot(0, &Frame(), [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = true;
            if (auto* ok = dialog->findChild<QPushButton*>("1"))
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                dialog->accept();
        });
        // RunCommand returns after the dialog has closed. If seen is still false, no modal dialog
        // was active when the timer fired.
        ASSERT_TRUE(Frame().RunCommand(id));
        EXPECT_TRUE(seen);
    }
};

TEST_F(FloatingTool, ARectangleDragAfterAGradationDraws) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    Frame().resize(900, 700);
    Frame().show();
    Render();
    CLabelBitmap* label = Frame().CurrentLabelRecord();
    InsertWithDialog(cmd::kInsertGradationCircle);
    // An active child on the tree shows that the gradation is still a floating picture. The undo
    // count is noted so the drag's own steps can be counted.
    ASSERT_GT(label->tree->ActiveChildren().Count(), 0);
    const int steps = label->undo.UndoCount();

    // The brush in pure green, stroked over the middle.
    CCommandBar* bar = Frame().CommandBar();
    ASSERT_NE(bar, nullptr);
    bar->SetDrawColour(VQ::WRGBColor(0, 0xFFFF, 0, 0xFFFF));
    // Selects button 1006 of the command bar's tool pane, the tool used for the drag that follows.
    bar->SelectPane()->Button(1006)->click();
    // The drag runs diagonally from 30% to 60% of the label's pixel size, with one move in
    // between.
    const float w = static_cast<float>(label->tree->width), h = static_cast<float>(label->tree->height);
    Mouse(QEvent::MouseButtonPress, ClientOf(w * 0.3f, h * 0.3f), Qt::LeftButton);
    Mouse(QEvent::MouseMove, ClientOf(w * 0.5f, h * 0.5f), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, ClientOf(w * 0.6f, h * 0.6f), Qt::NoButton);
    // No active children after the drag means the floating picture was fixed in place, and the
    // undo history must have grown.
    EXPECT_EQ(label->tree->ActiveChildren().Count(), 0);
    EXPECT_GT(label->undo.UndoCount(), steps);
    Render();
    const QImage grab = GrabView();
    grab.save(QString(APP_TEST_OUTPUT_DIR) + "/floating_tool_drag.png");
    // The point at 45% lies inside the dragged rectangle. Pure green there means the rectangle was
    // drawn over the gradation.
    const QRgb middle = grab.pixel(ClientOf(w * 0.45f, h * 0.45f));
    EXPECT_TRUE(qGreen(middle) > 200 && qRed(middle) < 60 && qBlue(middle) < 60) << std::hex << middle;
}

}  // namespace floating_tool_test
