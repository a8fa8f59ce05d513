// The zoomed label view through wheel scrolls, scroll-bar drags and zoom
// steps: whatever the order, what the view shows equals a fresh draw of the
// same place, the bars end where the label does, and Ctrl+wheel steps the
// zoom list around the pointer.
#include <QScrollBar>
#include <QWheelEvent>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/frame/view_commands.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace view_scroll_test {

using namespace app_testing;

class ViewScroll : public ShellTest {
protected:
    // The first label painted in 24-pixel blocks of changing colour, so that
    // any misplaced or doubled strip shows; the window at a fixed size.
    void StartOnPattern() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(760, 620);
        Frame().show();
        VQ::FBitmap* tree = Frame().LabelSheet()->GetLabel(Frame().CurrentLabelIndex())->tree;
        VQ::ChannelValues v;
        v.count = 3;
        for (int y = 0; y < tree->height; ++y)
            for (int x = 0; x < tree->width; x += 24) {
                const int bx = x / 24, by = y / 24;
                v.values[0] = static_cast<std::uint16_t>(((bx * 37 + by * 11) % 256) * 257);
                v.values[1] = static_cast<std::uint16_t>(((bx * 5 + by * 53) % 256) * 257);
                v.values[2] = static_cast<std::uint16_t>(((bx + by) % 2 ? 40 : 220) * 257);
                tree->GetChild(0)->FillRow({x, y}, std::min(24, tree->width - x), v, true);
            }
        View().RepaintAll();
        Render();
    }
    CLabelMakerView& View() { return *Frame().View(); }

    void Wheel(int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPointF at = {100, 100}) {
        QWidget* port = View().viewport();
        QWheelEvent event(at, port->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &event);
    }

    // The view as it stands, then drawn afresh at the same place: equal.
    void ExpectSameAsFreshDraw(const std::string& step) {
        Render();
        const QImage shown = GrabView();
        View().RepaintAll();
        Render();
        const QImage fresh = GrabView();
        ASSERT_EQ(shown.size(), fresh.size());
        int differing = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != fresh.pixel(x, y)) {
                    if (differing++ == 0) first = QPoint(x, y);
                }
        EXPECT_EQ(differing, 0) << step << ": first at " << first.x() << "," << first.y() << std::hex << " "
                                << (differing ? shown.pixel(first) : 0) << " / " << (differing ? fresh.pixel(first) : 0)
                                << std::dec << " of "
                                << shown.width() << "x" << shown.height() << ", origin "
                                << View().Layout().OriginX() << "," << View().Layout().OriginY();
        if (differing) {
            shown.save(QString::fromStdString(std::string(APP_TEST_OUTPUT_DIR) + "/view_scroll_shown_" + step + ".png"));
            fresh.save(QString::fromStdString(std::string(APP_TEST_OUTPUT_DIR) + "/view_scroll_fresh_" + step + ".png"));
        }
    }
};

TEST_F(ViewScroll, WheelDragsAndZoomStepsLeaveWhatAFreshDrawShows) {
    StartOnPattern();
    QScrollBar* across = View().horizontalScrollBar();
    QScrollBar* down = View().verticalScrollBar();
    // From the fitted zoom to 0.75, then 1, 1.5, 2 and 4 compared.
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewZoomIn));
    Wheel(-120);
    for (int step = 0; step < 5; ++step) {
        if (step > 0) {
            ASSERT_TRUE(Frame().RunCommand(cmd::kViewZoomIn));
        }
        ASSERT_FALSE(View().Layout().zoomToFit);
        const std::string zoom = std::to_string(step);
        // Wheel notches, some before the timers could draw.
        Wheel(-120);
        Wheel(-120);
        ExpectSameAsFreshDraw("wheel_down_" + zoom);
        Wheel(120);
        Render();
        Wheel(-120);
        // A drag of each bar, and a line step.
        across->setSliderPosition(across->value() + across->pageStep() / 3);
        down->setSliderPosition(down->value() - down->pageStep() / 2);
        across->triggerAction(QAbstractSlider::SliderSingleStepSub);
        ExpectSameAsFreshDraw("drag_" + zoom);
        Wheel(120);
        ExpectSameAsFreshDraw("wheel_up_" + zoom);
    }
    // Zoom steps out again with the view scrolled.
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewZoomOut));
    Wheel(-120);
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewZoomOut));
    ExpectSameAsFreshDraw("zoom_out");
}

TEST_F(ViewScroll, TheBarsEndWhereTheLabelDoes) {
    StartOnPattern();
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewZoomIn));
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewZoomIn));
    const LabelViewLayout& layout = View().Layout();
    for (int i = 0; i < 60; ++i) Wheel(-120);
    EXPECT_EQ(layout.vertical.position, layout.vertical.maximum);
    EXPECT_EQ(View().verticalScrollBar()->value(), layout.vertical.maximum);
    for (int i = 0; i < 120; ++i) Wheel(120);
    EXPECT_EQ(layout.vertical.position, layout.vertical.minimum);
    // At either end the label's edge lies at the client's middle, as laid
    // out: label above the middle, grey at the far side.
    View().verticalScrollBar()->setValue(layout.vertical.maximum);
    View().horizontalScrollBar()->setValue(layout.horizontal.maximum);
    Render();
    const QImage grab = GrabView();
    grab.save(QString::fromStdString(std::string(APP_TEST_OUTPUT_DIR) + "/view_scroll_end.png"));
    const int mx = layout.clientWidth / 2, my = layout.clientHeight / 2;
    const QRgb outside = grab.pixel(grab.width() - 3, grab.height() - 3);
    EXPECT_NE(grab.pixel(mx - 8, my - 8), outside);
    EXPECT_EQ(grab.pixel(mx + 8, my + 8), outside);
    EXPECT_EQ(grab.pixel(mx + 8, my - 8), outside);
    EXPECT_EQ(grab.pixel(mx - 8, my + 8), outside);
    ExpectSameAsFreshDraw("end");
}

TEST_F(ViewScroll, CtrlWheelStepsTheZoomListAroundThePointer) {
    StartOnPattern();
    ASSERT_TRUE(View().Layout().zoomToFit);
    const QPointF at(180, 140);
    const auto labelPointAt = [&] {
        float x = static_cast<float>(at.x()), y = static_cast<float>(at.y());
        View().ClientToLabel(x, y);
        return QPointF(x, y);
    };
    const QPointF under = labelPointAt();
    const double fitted = View().Layout().appliedZoom;
    Wheel(120, Qt::ControlModifier, at);
    ASSERT_FALSE(View().Layout().zoomToFit);
    const double first = View().Layout().appliedZoom;
    EXPECT_EQ(first, kZoomFactors[ZoomStepIndex(fitted, true)]);
    const double tolerance = 1.5 / first;  // within a pixel and a half on screen (whole-pixel scrolling)
    EXPECT_NEAR(labelPointAt().x(), under.x(), tolerance);
    EXPECT_NEAR(labelPointAt().y(), under.y(), tolerance);
    Wheel(120, Qt::ControlModifier, at);
    const double second = View().Layout().appliedZoom;
    EXPECT_EQ(second, kZoomFactors[ZoomStepIndex(first, true)]);
    EXPECT_NEAR(labelPointAt().x(), under.x(), 2.0 / second);  // two steps of rounding
    EXPECT_NEAR(labelPointAt().y(), under.y(), 2.0 / second);
    ExpectSameAsFreshDraw("ctrl_wheel_in");
    Wheel(-120, Qt::ControlModifier, at);
    EXPECT_EQ(View().Layout().appliedZoom, first);
    EXPECT_NEAR(labelPointAt().x(), under.x(), 2.5 / first);
    EXPECT_NEAR(labelPointAt().y(), under.y(), 2.5 / first);
    // Shift+Ctrl neither scrolls nor zooms.
    const int position = View().Layout().vertical.position;
    Wheel(-120, Qt::ControlModifier | Qt::ShiftModifier, at);
    EXPECT_EQ(View().Layout().appliedZoom, first);
    EXPECT_EQ(View().Layout().vertical.position, position);
}

}  // namespace view_scroll_test
