// The arc tool driven as a user drives it, by press, move and release
// events through the window: the pointer comes in from outside the label,
// a click fixes the start, a press fixes the end and the drag bends the
// segment into the arc through both ends; the status bar's prompt says each
// step, a right click abandons, and the figure is one undo step.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/drafter.h"
#include "engine/tools/tool_texts.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"
#include "ui/controls/tool_button.h"
#include "ui/qt_text.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace arc_tool_reach_test {

using namespace app_testing;

class ArcTool : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Frame().ModePane()->Button(1592)->click();
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
        W = static_cast<float>(label->tree->width);
        H = static_cast<float>(label->tree->height);
        Frame().CommandBar()->LineRecord().SetSize(3);
        Frame().CommandBar()->SetDrawColour(VQ::WRGBColor(0, 0, 65535));
        Render();
        QTest::mouseClick(Frame().CommandBar()->SelectPane()->Button(1063), Qt::LeftButton);
    }
    VQ::FStroke::Basis* Layer() { return Frame().Pinsel().drafter->layer; }
    QPoint At(float lx, float ly) {
        const LabelViewLayout& layout = Frame().View()->Layout();
        return QPoint(static_cast<int>(std::lround(layout.OriginX() + (lx + 0.5) * layout.appliedZoom)),
                      static_cast<int>(std::lround(layout.OriginY() + (ly + 0.5) * layout.appliedZoom)));
    }
    // A mouse event on the view's viewport, as the window delivers it.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QWidget* port = Frame().View()->viewport();
        QMouseEvent event(type, QPointF(at), port->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
    }
    // The pointer travels in steps, the window drawing between them.
    void Travel(QPoint from, QPoint to, Qt::MouseButtons held) {
        for (int i = 1; i <= 8; ++i) {
            Mouse(QEvent::MouseMove, from + (to - from) * i / 8, Qt::NoButton, held);
            Render();
        }
    }
    void Press(QPoint at) { Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void Release(QPoint at) { Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    QString Prompt() { return Frame().StatusPrompt(); }
    void Shot(const char* name) {
        Render();
        QImage grab = Frame().grab().toImage();
        grab.save(QString(APP_TEST_OUTPUT_DIR) + "/arc_" + name + ".png");
    }
    // The anchors of the newest path, in path order.
    std::vector<VQ::TmpPoint<float>> NewestAnchors() {
        std::vector<VQ::FStroke::UnitBez*> segments;
        for (VQ::FStroke::Base* b = Layer()->First(); b; b = Layer()->After(b))
            if (b->Kind() == VQ::FStroke::KindUnitBez) segments.push_back(static_cast<VQ::FStroke::UnitBez*>(b));
        std::vector<VQ::TmpPoint<float>> anchors;
        if (segments.empty()) return anchors;
        VQ::FStroke::Base* first = segments.back()->PathFirst();
        for (VQ::FStroke::Base* b : segments) {
            auto* s = static_cast<VQ::FStroke::UnitBez*>(b);
            if (s->PathFirst() != first) continue;
            if (anchors.empty()) anchors.push_back(s->points[0]->position);
            anchors.push_back(s->points[3]->position);
        }
        return anchors;
    }
    int Segments() {
        int n = 0;
        for (VQ::FStroke::Base* b = Layer()->First(); b; b = Layer()->After(b))
            n += b->Kind() == VQ::FStroke::KindUnitBez ? 1 : 0;
        return n;
    }
    // The half circle from a to b bulging down through their bisector.
    void ExpectHalfCircle(VQ::TmpPoint<float> a, VQ::TmpPoint<float> b) {
        const std::vector<VQ::TmpPoint<float>> anchors = NewestAnchors();
        ASSERT_EQ(anchors.size(), 3u) << "two quarter segments";
        const float cx = (a.x + b.x) / 2, cy = a.y, r = (b.x - a.x) / 2;
        const float tolerance = 2.5f;
        // The path runs clockwise on the screen, from b round to a.
        EXPECT_NEAR(anchors.front().x, b.x, tolerance);
        EXPECT_NEAR(anchors.front().y, b.y, tolerance);
        EXPECT_NEAR(anchors.back().x, a.x, tolerance);
        EXPECT_NEAR(anchors.back().y, a.y, tolerance);
        for (const auto& p : anchors) EXPECT_NEAR(std::hypot(p.x - cx, p.y - cy), r, tolerance);
        // The middle anchor is the bulge, below the chord.
        EXPECT_NEAR(anchors[1].x, cx, tolerance);
        EXPECT_NEAR(anchors[1].y, cy + r, tolerance);
    }

    CLabelBitmap* label = nullptr;
    float W = 0, H = 0;
};

TEST_F(ArcTool, AClickAPressAndADragDrawTheHalfCircleTheirPromptsTell) {
    const QString start = UiText(VQ::Texts::FanPromptStart), end = UiText(VQ::Texts::FanPromptEnd),
                  bend = UiText(VQ::Texts::FanPromptBend);
    const VQ::TmpPoint<float> a{0.3f * W, 0.5f * H}, b{0.7f * W, 0.5f * H};
    const float r = (b.x - a.x) / 2;
    // The pointer comes in from the grey beside the label.
    Mouse(QEvent::MouseMove, QPoint(4, At(a.x, a.y).y()), Qt::NoButton, Qt::NoButton);
    Travel(QPoint(4, At(a.x, a.y).y()), At(a.x, a.y), Qt::NoButton);
    EXPECT_EQ(Prompt(), start);
    EXPECT_EQ(Segments(), 0);
    const int steps = label->undo.UndoCount();

    Press(At(a.x, a.y));
    Release(At(a.x, a.y));
    EXPECT_EQ(Prompt(), end);
    Travel(At(a.x, a.y), At(b.x, b.y), Qt::NoButton);
    Shot("rubber_line");
    EXPECT_EQ(Segments(), 0);
    Press(At(b.x, b.y));
    EXPECT_EQ(Prompt(), bend);
    Travel(At(b.x, b.y), At((a.x + b.x) / 2, a.y + r), Qt::LeftButton);
    Shot("bending");
    Release(At((a.x + b.x) / 2, a.y + r));
    EXPECT_EQ(Prompt(), start);
    ExpectHalfCircle(a, b);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    Shot("half_circle");
}

TEST_F(ArcTool, APressDraggedLikeALineFixesTheStartAndTheNextDragBends) {
    const VQ::TmpPoint<float> a{0.25f * W, 0.4f * H}, b{0.65f * W, 0.4f * H};
    const float r = (b.x - a.x) / 2;
    Travel(QPoint(4, 4), At(a.x, a.y), Qt::NoButton);
    // Dragged like a line: the press is the start, and the prompt asks for
    // the end; the next press there and its drag make the arc.
    Press(At(a.x, a.y));
    Travel(At(a.x, a.y), At(b.x, b.y), Qt::LeftButton);
    Release(At(b.x, b.y));
    EXPECT_EQ(Prompt(), UiText(VQ::Texts::FanPromptEnd));
    EXPECT_EQ(Segments(), 0);
    Press(At(b.x, b.y));
    Travel(At(b.x, b.y), At((a.x + b.x) / 2, a.y + r), Qt::LeftButton);
    Release(At((a.x + b.x) / 2, a.y + r));
    ExpectHalfCircle(a, b);
    Shot("dragged_like_a_line");

    // A right click between the two presses abandons the next one.
    const int segments = Segments();
    Press(At(a.x, a.y + 0.3f * H));
    Release(At(a.x, a.y + 0.3f * H));
    Travel(At(a.x, a.y + 0.3f * H), At(b.x, b.y + 0.3f * H), Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, At(b.x, b.y + 0.3f * H), Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, At(b.x, b.y + 0.3f * H), Qt::RightButton, Qt::NoButton);
    Travel(At(b.x, b.y + 0.3f * H), At(b.x, b.y + 0.35f * H), Qt::NoButton);
    EXPECT_EQ(Prompt(), UiText(VQ::Texts::FanPromptStart));
    EXPECT_EQ(Segments(), segments);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    Shot("abandoned");
}

}  // namespace arc_tool_reach_test
