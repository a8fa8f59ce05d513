// The sliders driven offscreen with mouse and key events under a parent that
// records every notification: the groove's ends, the sticky value, thumb
// order, the key codes, the zero-range layout and the disabled look.
#include "ui/controls/custom_slider.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <vector>

#include "ui/testing/control_events.h"

namespace custom_slider_test {

using ui_testing::Key;
using ui_testing::Move;
using ui_testing::Press;
using ui_testing::Release;

// A parent that keeps the records it is sent.
struct Owner {
    // The slider is made without a parent and is then re-parented, so the parent deletes it.
    QWidget parent;
    FCustomSimpleSlider* slider;
    std::vector<SliderNotifyRecord> records;

    explicit Owner(FCustomSimpleSlider* s, int w = 200, int h = 24) : slider(s) {
        // The parent is 20 pixels larger, with the slider at (10, 10), so grabs include a margin
        // around it.
        parent.resize(w + 20, h + 20);
        slider->setParent(&parent);
        slider->setGeometry(10, 10, w, h);
        slider->SetControlId(3366);
        slider->SetNotifyHandler([this](const SliderNotifyRecord& n) { records.push_back(n); });
        parent.show();
    }
    std::vector<int> Codes() const {
        std::vector<int> c;
        for (const auto& r : records) c.push_back(r.code);
        return c;
    }
    // Pointer x of a value on the current layout.
    int X(int v) const { return slider->ValueToPos(slider->ComputeLayout(), v); }
};

TEST(CustomSlider, GrooveEndsGiveMinimumAndMaximum) {
    Owner o(new FCustomSimpleSlider);
    const auto l = o.slider->ComputeLayout();
    // At width 200 the groove runs from x 5 to 195, and the hit area from 6 to 193.
    EXPECT_EQ(l.inner.left, 6);
    EXPECT_EQ(l.inner.right, 193);
    Press(o.slider, {l.inner.left, 4});
    EXPECT_EQ(o.slider->value[0], 0);
    // Press codes: value 0, changed, thumb 0 pressed, drag begin.
    EXPECT_EQ(o.Codes(), (std::vector<int>{5, 4, 11, 8}));
    EXPECT_EQ(o.records.back().id, 3366);
    EXPECT_EQ(o.slider->TrackedThumb(), 1);
    Move(o.slider, {l.inner.right - 1, 4});
    EXPECT_EQ(o.slider->value[0], 255);
    EXPECT_EQ(o.records.back().value[0], 255);
    Release(o.slider, {l.inner.right - 1, 4});
    // The drag step adds 5, 14, 4, 9, and the release adds 17, 10.
    EXPECT_EQ(o.Codes(), (std::vector<int>{5, 4, 11, 8, 5, 14, 4, 9, 17, 10}));
    EXPECT_EQ(o.slider->TrackedThumb(), 0);
    // A press outside the groove changes nothing.
    o.records.clear();
    // y 20 lies below the hit area, which ends at 9, so neither the press nor the release sends
    // anything.
    Press(o.slider, {100, 20});
    Release(o.slider, {100, 20});
    EXPECT_TRUE(o.records.empty());
}

TEST(CustomSlider, SnapSticksWithinFivePixelsAndLetsGoAtSix) {
    auto* s = new FCustomSimpleSlider;
    s->minimum = -180;
    s->maximum = 180;
    s->snap = 1;
    s->snapValue = 0;
    Owner o(s);
    const int middle = o.X(0);
    Press(s, {o.X(-50), 4});
    EXPECT_EQ(s->value[0], -50);
    // The pointer lies past 0 from -50 and within 3 pixels of its place, so the value sticks at 0.
    Move(s, {middle + 3, 4});
    EXPECT_EQ(s->value[0], 0);
    EXPECT_EQ(s->stuck, 1);
    const auto before = o.records.size();
    Move(s, {middle + 8, 4});  // 5 pixels on: still held, nothing sent
    EXPECT_EQ(s->value[0], 0);
    EXPECT_EQ(o.records.size(), before);
    Move(s, {middle + 9, 4});  // 6 pixels: free again
    EXPECT_EQ(s->stuck, 0);
    // Once free, the value is read from the pointer as usual.
    EXPECT_EQ(s->value[0], s->PosToValue(s->ComputeLayout(), middle + 9, 4));
    EXPECT_GT(s->value[0], 0);
    // Far from the snap position a crossing does not stick.
    Move(s, {o.X(-100), 4});
    EXPECT_EQ(s->stuck, 0);
    // The bound leaves room for the pixel rounding of -100.
    EXPECT_LT(s->value[0], -90);
}

TEST(CustomSlider, ThreeThumbsKeepTheirOrderAndPressPicksTheNearest) {
    auto* s = new FCustomSimpleSlider;
    s->thumbCount = 3;
    s->keepOrder = 1;
    s->value[0] = 50, s->value[1] = 128, s->value[2] = 200;
    Owner o(s);
    // Distances from 120 are 70, 8 and 80.
    Press(s, {o.X(120), 4});  // nearest is thumb 1
    EXPECT_EQ(s->TrackedThumb(), 2);
    EXPECT_EQ(o.Codes(), (std::vector<int>{6, 4, 12, 8}));
    Move(s, {o.X(20), 4});
    // Thumb 1 stops at thumb 0's 50, then at thumb 2's 200.
    EXPECT_EQ(s->value[1], 50);
    Move(s, {o.X(250), 4});
    EXPECT_EQ(s->value[1], 200);
    Release(s, {o.X(250), 4});
    EXPECT_EQ(o.records.back().code, 10);
    // The release sends thumb 1's 18, then 10.
    EXPECT_EQ(o.records[o.records.size() - 2].code, 18);
    // Thumb 2 cannot fall below thumb 1, thumb 0 cannot pass it.
    Press(s, {o.X(230), 4});
    // From 230 the distances are 180, 72 and 30, so thumb 2 is picked.
    EXPECT_EQ(s->TrackedThumb(), 3);
    Move(s, {o.X(0), 4});
    // Thumb 1 now sits at 200, so thumb 2 cannot go below it.
    EXPECT_EQ(s->value[2], 200);
    Release(s, {o.X(0), 4});
    Press(s, {o.X(10), 4});
    // From 10, thumb 0 is nearest at 40, and it is then held at thumb 1's 200.
    EXPECT_EQ(s->TrackedThumb(), 1);
    Move(s, {o.X(255), 4});
    EXPECT_EQ(s->value[0], 200);
}

TEST(CustomSlider, HomeAndEndSendOnceAndTwoThumbsIgnoreKeys) {
    auto* s = new FCustomSimpleSlider;
    s->value[0] = 100;
    Owner o(s);
    Key(s, Qt::Key_Home);
    EXPECT_EQ(s->value[0], 0);
    EXPECT_EQ(o.Codes(), (std::vector<int>{5, 4}));
    // Home again at 0 changes nothing, so nothing is sent.
    Key(s, Qt::Key_Home, {}, true);
    EXPECT_EQ(o.records.size(), 2u);
    Key(s, Qt::Key_End);
    EXPECT_EQ(s->value[0], 255);
    struct Step { int key; int from; int to; };
    for (const Step& step : {Step{Qt::Key_PageDown, 255, 245}, Step{Qt::Key_Left, 245, 244},
                             Step{Qt::Key_Up, 244, 245}, Step{Qt::Key_PageUp, 250, 255}}) {
        s->value[0] = step.from;
        Key(s, step.key);
        EXPECT_EQ(s->value[0], step.to) << step.key;
    }

    auto* two = new FCustomSimpleSlider;
    two->thumbCount = 2;
    Owner o2(two);
    Key(two, Qt::Key_Home);
    Key(two, Qt::Key_End);
    // With two thumbs the keys are ignored, leaving the defaults 0 and 128.
    EXPECT_TRUE(o2.records.empty());
    EXPECT_EQ(two->value[0], 0);
    EXPECT_EQ(two->value[1], 128);
}

// An owner may leave minimum = maximum, and a slider may be tiny: no
// division by zero, the thumb at the start.
TEST(CustomSlider, ZeroRangeAndTinyControlKeepTheThumbAtTheStart) {
    auto* s = new FCustomSimpleSlider;
    // A zero span puts the thumb at the start, and any press reads back 7.
    s->minimum = s->maximum = 7;
    s->value[0] = 7;
    Owner o(s);
    const auto l = s->ComputeLayout();
    EXPECT_EQ(s->ValueToPos(l, 7), l.inner.left);
    Press(s, {150, 4});
    EXPECT_EQ(s->value[0], 7);

    auto* tiny = new FCustomSimpleSlider;
    // At 8 wide the hit area is inverted, so its length is at most 1.
    Owner t(tiny, 8, 10);
    const auto tl = tiny->ComputeLayout();
    EXPECT_LE(tl.length, 1);
    EXPECT_EQ(tiny->ValueToPos(tl, 200), tl.inner.left);
    Press(tiny, {tl.inner.left, 4});
    EXPECT_EQ(tiny->value[0], 0);
    // Painting a slider this small still has to work.
    tiny->grab();
}

TEST(CustomSlider, VerticalLargerValuesAreHigher) {
    auto* s = new FCustomSimpleSlider(nullptr, true);
    Owner o(s, 24, 200);
    const auto l = s->ComputeLayout();
    // inner.bottom - 1 lies 0 along the slider; inner.top lies length - 1 along, which gives 255.
    Press(s, {4, l.inner.bottom - 1});
    EXPECT_EQ(s->value[0], 0);
    Move(s, {4, l.inner.top});
    EXPECT_EQ(s->value[0], 255);
}

TEST(CustomSlider, DisabledShowsCheckerAndDottedTicks) {
    auto* s = new FCustomSimpleSlider;
    s->tickMarks = 1;
    s->middleTick = 1;
    Owner o(s, 200, 30);
    QPalette magenta = o.parent.palette();
    magenta.setColor(QPalette::Window, QColor(255, 0, 255));
    // A magenta parent shows where the slider leaves its image transparent.
    o.parent.setPalette(magenta);
    o.parent.setAutoFillBackground(true);
    s->InvalidatePart(9);
    const QImage on = ui_testing::GrabToPng(&o.parent, "slider_enabled");
    s->setEnabled(false);
    const QImage off = ui_testing::GrabToPng(&o.parent, "slider_disabled");
    const auto l = s->ComputeLayout();
    const QPoint at(10, 10);  // the slider inside the parent
    // Ticks: solid when enabled, every other pixel when disabled.
    const int tickX = at.x() + l.inner.left;
    // The start tick's column, with its 4 rows starting 7 above the hit area.
    const int tickTop = at.y() + l.inner.top - 7;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(on.pixel(tickX, tickTop + k), qRgb(0, 0, 0)) << k;
        // When disabled, only rows 0 and 2 keep their black.
        EXPECT_EQ(off.pixel(tickX, tickTop + k) == qRgb(0, 0, 0), k % 2 == 0) << k;
    }
    // The groove's black core shows through the checker on every other pixel.
    const int gy = at.y() + l.groove.top + 2;
    int black = 0, face = 0;
    const QRgb faceColour = s->palette().color(QPalette::Button).rgb();
    for (int x = at.x() + 60; x < at.x() + 100; ++x) {
        EXPECT_EQ(on.pixel(x, gy), qRgb(0, 0, 0));
        if (off.pixel(x, gy) == qRgb(0, 0, 0)) ++black;
        if (off.pixel(x, gy) == faceColour) ++face;
    }
    // Over 40 pixels, the checker leaves the core black on half and lays the face colour on the
    // other half.
    EXPECT_EQ(black, 20);
    EXPECT_EQ(face, 20);
}

TEST(CustomSlider, ColourSliderAsksTheOwnerForItsRamp) {
    auto* s = new FCustomColorSlider;
    Owner o(s, 200, 30);
    // The handler is replaced so that it paints the ramp red when asked.
    s->SetNotifyHandler([&o](const SliderNotifyRecord& n) {
        o.records.push_back(n);
        if (n.code == kSliderPaintRamp) n.painter->fillRect(n.rect.ToQRect(), Qt::red);
    });
    WinRect ramp;
    s->GetRampRect(&ramp);
    s->GetRampRect(nullptr);
    // Height 30 gives groove {5, 0, 195, 22}; less 2 on every side that is {7, 2, 193, 20}.
    EXPECT_EQ(ramp, (WinRect{7, 2, 193, 20}));
    const QImage grab = ui_testing::GrabToPng(&o.parent, "colour_slider");
    ASSERT_FALSE(o.records.empty());
    EXPECT_EQ(o.records.front().code, kSliderPaintRamp);
    // Parent point (110, 20) is slider point (100, 10), which lies inside the ramp.
    EXPECT_EQ(grab.pixel(10 + 100, 10 + 10), qRgb(255, 0, 0));
    // Thumbs hang below the groove.
    const auto l = s->ComputeLayout();
    EXPECT_EQ(s->ThumbRect(l, 0).top, l.inner.bottom - 8);
}

}  // namespace custom_slider_test
