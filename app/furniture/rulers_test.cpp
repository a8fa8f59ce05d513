// The rulers: tick spacing by zoom and label width, marks and labels in
// engine pixels and millimetres, negative positions, the marker.
#include "app/furniture/rulers.h"

#include <gtest/gtest.h>

#include "ui/controls/furniture_hooks.h"
#include "app/tests/furniture_test_support.h"

namespace rulers_test {

using rulers::ScaleParams;
using rulers::Tick;

// Returns the first tick at pixel pos, or null, so a test can assert both that a mark is there and
// that none is.
const Tick* At(const std::vector<Tick>& ticks, int pos) {
    for (const Tick& t : ticks)
        if (t.pos == pos) return &t;
    return nullptr;
}

// Each row pins the three spacings for one zoom; nearby zooms such as 1 and 1.4 must give the same
// row.
TEST(RulerSpacing, EnginePixelsByZoom) {
    struct Case {
        double zoom;
        long long s, m, l;
    };
    const Case cases[] = {{1, 5, 10, 50},      {1.4, 5, 10, 50},    {2, 5, 10, 20},     {4, 2, 10, 20},
                          {16, 1, 5, 10},      {0.75, 10, 50, 100}, {0.5, 10, 50, 100}, {0.25, 20, 100, 200},
                          {0.2, 50, 100, 200}, {0.15, 50, 100, 500}, {0.1, 100, 500, 1000}};
    for (const Case& c : cases) {
        const auto sp = rulers::PixelSpacings(c.zoom);
        EXPECT_EQ(sp.small, c.s) << c.zoom;
        EXPECT_EQ(sp.medium, c.m) << c.zoom;
        EXPECT_EQ(sp.large, c.l) << c.zoom;
    }
}

// The values in the comments are the label width in micrometres. At zoom 1, 40 screen pixels are
// 40 engine pixels, that is 40 / 180 inch or 5644; at zoom 16 they are 2.5 engine pixels, or 352.
TEST(RulerSpacing, MillimetresByLabelWidth) {
    auto sp = rulers::MillimetreSpacings(40, 1, 180);  // b = 5644
    EXPECT_EQ(sp.large, 10000);
    EXPECT_EQ(sp.medium, 5000);
    EXPECT_EQ(sp.small, 1000);
    sp = rulers::MillimetreSpacings(40, 16, 180);  // b = 352
    EXPECT_EQ(sp.large, 500);
    EXPECT_EQ(sp.medium, 100);
    EXPECT_EQ(sp.small, 100);
    // Here the label spans 40000 engine pixels, which is over five metres.
    sp = rulers::MillimetreSpacings(40, 0.001, 180);
    EXPECT_EQ(sp.large, 1000000);
}

TEST(RulerTicks, EnginePixelsAtZoomOneAndNegativePositions) {
    // On this 20-pixel scale, large, medium and small marks are 20, 6 and 4 pixels long: the
    // thickness, a third and a fifth, truncated.
    const auto ticks = rulers::ComputeTicks({0, 0, 1, 180}, 200, 20, 40);
    ASSERT_NE(At(ticks, 0), nullptr);
    EXPECT_EQ(At(ticks, 0)->label, "0");
    EXPECT_EQ(At(ticks, 50)->label, "50");
    EXPECT_EQ(At(ticks, 50)->length, 20);
    EXPECT_EQ(At(ticks, 10)->length, 6);
    EXPECT_EQ(At(ticks, 5)->length, 4);
    EXPECT_EQ(At(ticks, 7), nullptr);
    EXPECT_NE(At(ticks, -40), nullptr);  // the walk starts one label width early
    // Pixel 0 is now coordinate -100, so pixel 50 is coordinate -50.
    const auto scrolled = rulers::ComputeTicks({0, -100, 1, 180}, 200, 20, 40);
    EXPECT_EQ(At(scrolled, 50)->label, "50");  // -50 without its sign
    EXPECT_EQ(At(scrolled, 0)->label, "100");
}

TEST(RulerTicks, EnginePixelsBelowZoomOne) {
    // One screen pixel covers four engine pixels, so spacings of 200, 100 and 20 land every 50, 25
    // and 5 pixels.
    const auto ticks = rulers::ComputeTicks({0, 0, 0.25f, 180}, 300, 20, 40);
    ASSERT_NE(At(ticks, 50), nullptr);
    EXPECT_EQ(At(ticks, 50)->label, "200");  // large marks every 200 engine pixels
    EXPECT_EQ(At(ticks, 25)->length, 6);     // 100: medium
    EXPECT_EQ(At(ticks, 5)->length, 4);      // 20: small
    // Each mark must lie at least two pixels after the one before: sorted, without duplicates,
    // none crowded together.
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i].pos - ticks[i - 1].pos, 2);
    // Pixel 50 is -400 + 50 / 0.25 = -200, shown as 200.
    const auto scrolled = rulers::ComputeTicks({0, -400, 0.25f, 180}, 300, 20, 40);
    EXPECT_EQ(At(scrolled, 50)->label, "200");
}

TEST(RulerTicks, Millimetres) {
    // Zoom 1 at 180 dots per inch: one pixel is 141.1 micrometres.
    const auto ticks = rulers::ComputeTicks({1, 0, 1, 180}, 300, 20, 40);
    // At 180 dots per inch, 10 mm is 70.87 pixels, so its mark falls on pixel 70; 5 mm falls on 35
    // and 1 mm on 7.
    EXPECT_EQ(At(ticks, 0)->label, "0");
    ASSERT_NE(At(ticks, 70), nullptr);
    EXPECT_EQ(At(ticks, 70)->label, "10");
    EXPECT_EQ(At(ticks, 35)->length, 6);  // 5 mm
    EXPECT_EQ(At(ticks, 7)->length, 4);   // 1 mm
    const auto fine = rulers::ComputeTicks({1, 0, 16, 180}, 300, 20, 40);
    ASSERT_NE(At(fine, 56), nullptr);  // 0.5 mm = 3.54 engine pixels = 56.7 screen pixels, first reached at 56
    EXPECT_EQ(At(fine, 56)->label, "0.5");
    // Scrolled left of the label: symmetric marks without signs.
    const auto left = rulers::ComputeTicks({1, -141.7323f, 1, 180}, 300, 20, 40);
    bool twenty = false, ten = false;
    for (const Tick& t : left) {
        twenty |= t.label == "20" && t.pos >= -1 && t.pos <= 1;
        ten |= t.label == "10" && t.pos >= 69 && t.pos <= 72;
    }
    EXPECT_TRUE(twenty);
    EXPECT_TRUE(ten);
}

TEST(RulerTicks, UnsetScalesDrawNothing) {
    // Zero zoom, zero resolution, a NaN zoom, a vanishing zoom and a huge origin each give no
    // marks.
    EXPECT_TRUE(rulers::ComputeTicks({0, 0, 0, 180}, 300, 20, 40).empty());
    EXPECT_TRUE(rulers::ComputeTicks({1, 0, 1, 0}, 300, 20, 40).empty());
    EXPECT_TRUE(rulers::ComputeTicks({1, 0, std::numeric_limits<float>::quiet_NaN(), 180}, 300, 20, 40).empty());
    EXPECT_TRUE(rulers::ComputeTicks({0, 0, 1e-30f, 180}, 300, 20, 40).empty());
    EXPECT_TRUE(rulers::ComputeTicks({1, 1e30f, 1, 180}, 300, 20, 40).empty());
    EXPECT_FALSE(rulers::ComputeTicks({1, -1e6f, 0.01f, 180}, 300, 20, 40).empty());
}

TEST(RulerWidgets, ScalesPaintMarksAndMarkersFollowThePointer) {
    QWidget host;
    host.resize(400, 300);
    auto* h = new CGaugeH(&host);
    auto* v = new CGaugeV(&host);
    h->setGeometry(22, 0, 378, 24);
    v->setGeometry(0, 24, 22, 276);
    h->SetScale(0, 0, 1, 180);
    v->SetScale(1, 0, 1, 180);
    host.show();
    QPoint pointer = h->Meter().mapToGlobal(QPoint(123, 5));
    // MoveMarker then sees the position set here. The lambda reads pointer by reference, so each
    // assignment moves the next marker.
    furniture::SetCursorPosHook([&pointer] { return pointer; });
    h->MoveMarker();
    EXPECT_EQ(h->Meter().Marker()->geometry(), QRect(123, 2, 1, 10));
    pointer = v->Meter().mapToGlobal(QPoint(5, 77));
    v->MoveMarker();
    EXPECT_EQ(v->Meter().Marker()->geometry(), QRect(2, 77, 10, 1));
    // Cleared here because the hook refers to a local variable.
    furniture::SetCursorPosHook(nullptr);
    const QImage grab = furniture_testing::SaveGrab(host, "rulers");
    const int thickness = h->Meter().height();
    const QPoint meter = h->Meter().pos() + h->pos();
    // The large mark of 50 reaches across the scale; 51 has none.
    EXPECT_EQ(furniture_testing::Pixel(grab, meter.x() + 50, meter.y() + 1), 0u);
    EXPECT_EQ(furniture_testing::Pixel(grab, meter.x() + 51, meter.y() + thickness - 1), 0xE6E6E6u);
    // Pixel (30, 0) lies above the meter, which starts two pixels down, so it shows the bar's own
    // colour.
    EXPECT_EQ(furniture_testing::Pixel(grab, 30, 0), 0xC1D3E1u);
    EXPECT_EQ(furniture_testing::Pixel(grab, meter.x() + 123, meter.y() + 6), 0u);  // the markers
    const QPoint vmeter = v->Meter().pos() + v->pos();
    EXPECT_EQ(furniture_testing::Pixel(grab, vmeter.x() + 6, vmeter.y() + 77), 0u);
}

}  // namespace rulers_test
