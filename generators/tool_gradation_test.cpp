// The eleven gradation rules at corners, centre and edges, on 1 x 1 and
// 1-pixel-wide rectangles, and the stop and kind limits.

#include "generators/tool_gradation.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/core/msvc_runtime.h"

namespace VQ {
namespace tool_gradation_test {

constexpr GradColor16 kRed{65535, 0, 0}, kGreen{0, 65535, 0}, kBlue{0, 0, 65535}, kWhite{65535, 65535, 65535},
    kBlack{0, 0, 0}, kYellow{65535, 65535, 0}, kMagenta{65535, 0, 65535};

GradStopArray Stops(std::initializer_list<GradColor16> colours, std::initializer_list<int> positions = {}) {
    GradStopArray a(0, 16);
    auto p = positions.begin();
    for (const GradColor16& c : colours) {
        GradStop s;
        s.red = c.red;
        s.green = c.green;
        s.blue = c.blue;
        if (p != positions.end()) s.position = *p++;
        a.Add(s);
    }
    return a;
}

ToolGradation Make(int kind, const GradStopArray& stops, int w, int h, int p1 = 0, int p2 = 0) {
    ToolGradation g;
    g.Set(stops, kind, p1, p2, w, h);
    return g;
}

::testing::AssertionResult Near(const GradColor16& a, const GradColor16& b, int tolerance) {
    auto off = [&](int x, int y) { return x - y > tolerance || y - x > tolerance; };
    if (off(a.red, b.red) || off(a.green, b.green) || off(a.blue, b.blue))
        return ::testing::AssertionFailure() << "(" << a.red << "," << a.green << "," << a.blue << ") vs (" << b.red
                                             << "," << b.green << "," << b.blue << ")";
    return ::testing::AssertionSuccess();
}

TEST(ToolGradation, RgbCornersCentreAndEdges) {
    ToolGradation g = Make(0, Stops({kRed, kGreen, kBlue, kWhite}), 11, 11);
    EXPECT_EQ(g.ColorAt(0, 0), kRed);
    EXPECT_EQ(g.ColorAt(10, 0), kGreen);
    EXPECT_EQ(g.ColorAt(0, 10), kBlue);
    EXPECT_EQ(g.ColorAt(10, 10), kWhite);
    // Weights 1/4 each: 65535 / 2 truncated.
    EXPECT_EQ(g.ColorAt(5, 5), (GradColor16{32767, 32767, 32767}));
    EXPECT_EQ(g.ColorAt(5, 0), (GradColor16{32767, 32767, 0}));
    EXPECT_EQ(g.ColorAt(10, 5), (GradColor16{32767, 65535, 32767}));
    EXPECT_EQ(g.w1, 10.0f);
    EXPECT_EQ(g.h1, 10.0f);
}

TEST(ToolGradation, HsvShortAndLongWay) {
    // Red to blue along the top edge: the short way passes magenta (no green
    // at all), the long way passes green; left and right edges add half of
    // the corners (red on the left, blue on the right).
    const GradStopArray redBlue = Stops({kRed, kBlue, kRed, kBlue});
    ToolGradation shortWay = Make(1, redBlue, 11, 11);
    EXPECT_EQ(shortWay.ColorAt(5, 0), (GradColor16{49151, 0, 49151}));
    ToolGradation longWay = Make(2, redBlue, 11, 11);
    EXPECT_EQ(longWay.ColorAt(5, 0), (GradColor16{16383, 32767, 16383}));
    for (int kind : {1, 2}) {
        ToolGradation g = Make(kind, redBlue, 11, 11);
        EXPECT_EQ(g.ColorAt(0, 0), kRed) << kind;
        EXPECT_EQ(g.ColorAt(10, 10), kBlue) << kind;
    }

    // Hue 300 to hue 60 the short way goes through red and ends at 60.
    ToolGradation wrap = Make(1, Stops({kMagenta, kYellow, kMagenta, kYellow}), 11, 11);
    EXPECT_EQ(wrap.ColorAt(5, 0), (GradColor16{65535, 16383, 16383}));
    EXPECT_EQ(wrap.ColorAt(10, 0), kYellow);
}

TEST(ToolGradation, HsvGreyCorner) {
    // A grey end takes the other end's hue: kind 1 stays on green's hue
    // (red equals blue everywhere); kind 2 turns a full circle instead.
    const GradColor16 grey{32768, 32768, 32768};
    const GradStopArray stops = Stops({grey, kGreen, grey, kGreen});
    ToolGradation keep = Make(1, stops, 9, 9);
    ToolGradation circle = Make(2, stops, 9, 9);
    bool circleLeftHue = false;
    for (int x = 0; x < 9; ++x) {
        const GradColor16 c = keep.ColorAt(x, 0);
        EXPECT_EQ(c.red, c.blue) << x;
        const GradColor16 d = circle.ColorAt(x, 0);
        circleLeftHue = circleLeftHue || d.red != d.blue;
    }
    EXPECT_TRUE(circleLeftHue);
}

TEST(ToolGradation, LumaChromaHueCorners) {
    const GradStopArray stops = Stops({kRed, kGreen, kBlue, kWhite});
    for (int kind : {3, 4}) {
        ToolGradation g = Make(kind, stops, 11, 11);
        // The corners come back through two conversions: close, not exact.
        EXPECT_TRUE(Near(g.ColorAt(0, 0), kRed, 1200)) << kind;
        EXPECT_TRUE(Near(g.ColorAt(10, 0), kGreen, 1200)) << kind;
        EXPECT_TRUE(Near(g.ColorAt(0, 10), kBlue, 1200)) << kind;
        EXPECT_TRUE(Near(g.ColorAt(10, 10), kWhite, 1200)) << kind;
    }
    // Four equal greys stay that grey everywhere, inside too.
    const GradColor16 grey{30000, 30000, 30000};
    ToolGradation flat = Make(3, Stops({grey, grey, grey, grey}), 7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_TRUE(Near(flat.ColorAt(x, y), grey, 2)) << x << "," << y;
}

TEST(ToolGradation, NoiseFollowsTheRuntimeGenerator) {
    ToolGradation g = Make(5, Stops({kRed, kGreen, kBlue, kWhite}), 4, 4);
    MsSrand(1);
    // 41, 18467 and 6334: low bits 1, 3, 2.
    EXPECT_EQ(g.ColorAt(0, 0), kGreen);
    EXPECT_EQ(g.ColorAt(1, 0), kWhite);
    EXPECT_EQ(g.ColorAt(2, 0), kBlue);
}

TEST(ToolGradation, TwoColourSweeps) {
    const GradStopArray stops = Stops({kWhite, kBlack});
    // Kind 6 with no twist: up from the centre is the second colour, a step
    // left of it almost the first, right of the centre a quarter turn.
    ToolGradation conic = Make(6, stops, 11, 11, 0, 0);
    EXPECT_EQ(conic.ColorAt(5, 0), kBlack);
    EXPECT_EQ(conic.ColorAt(5, 5), kBlack);
    EXPECT_GT(conic.ColorAt(4, 0).red, 63000);
    EXPECT_EQ(conic.ColorAt(10, 5), (GradColor16{16383, 16383, 16383}));

    // Kind 8 with a length that would make the ring width 0: rings of 1 pixel,
    // each turning the colour by A = 90 degrees.
    ToolGradation rings = Make(8, stops, 11, 11, 90, 1);
    EXPECT_EQ(rings.ColorAt(5, 0).red, 49151);  // r 5: shift 450
    EXPECT_EQ(rings.ColorAt(5, 1).red, 0);      // r 4: shift 360
    EXPECT_EQ(rings.ColorAt(5, 2).red, 16383);  // r 3: shift 270

    // Without twist or wave, kinds 7 and 9 are the plain sweep too; kind 7
    // with a length of 0 is still defined.
    for (int kind : {7, 9}) {
        ToolGradation g = Make(kind, stops, 11, 11, 0, 0);
        for (int x : {0, 3, 10}) EXPECT_EQ(g.ColorAt(x, 2), conic.ColorAt(x, 2)) << kind;
    }
    ToolGradation reverse = Make(7, stops, 11, 11, 2, 0);
    static_cast<void>(reverse.ColorAt(0, 0));
    // A twist of one ring per length reverses alternate rings: mirror pixels
    // then differ from the untwisted sweep.
    ToolGradation spiral = Make(6, stops, 21, 21, 90, 0);
    EXPECT_NE(spiral.ColorAt(15, 10), conic.ColorAt(15, 10));
}

TEST(ToolGradation, MultiColourLinear) {
    const GradStopArray stops = Stops({kRed, kBlue}, {0, 1000});
    ToolGradation across = Make(10, stops, 11, 11, 0);
    for (int y : {0, 5, 10}) {
        EXPECT_EQ(across.ColorAt(0, y), kRed);
        EXPECT_EQ(across.ColorAt(10, y), kBlue);
        EXPECT_EQ(across.ColorAt(5, y), (GradColor16{32767, 0, 32767}));
    }
    // A negative angle runs the other way; 270 names the same direction as -90.
    ToolGradation down = Make(10, stops, 11, 11, 90);
    ToolGradation up = Make(10, stops, 11, 11, -90);
    ToolGradation up270 = Make(10, stops, 11, 11, 270);
    EXPECT_EQ(down.ColorAt(10, 0), kRed);
    EXPECT_GT(down.ColorAt(5, 10).blue, 60000);
    EXPECT_GT(up.ColorAt(5, 0).blue, 60000);
    for (int y = 0; y < 11; y += 2) EXPECT_EQ(up.ColorAt(3, y), up270.ColorAt(3, y)) << y;
    // 45 degrees on a square: symmetric about the diagonal, from corner to corner.
    ToolGradation diagonal = Make(10, stops, 11, 11, 45);
    EXPECT_EQ(diagonal.ColorAt(0, 0), kRed);
    EXPECT_TRUE(Near(diagonal.ColorAt(10, 10), kBlue, 2));  // single precision falls just short
    EXPECT_EQ(diagonal.ColorAt(2, 7), diagonal.ColorAt(7, 2));
    // Three stops: the middle one at its place.
    ToolGradation three = Make(10, Stops({kRed, kGreen, kBlue}, {0, 500, 1000}), 11, 3, 0);
    EXPECT_EQ(three.ColorAt(5, 1), kGreen);
}

TEST(ToolGradation, TooFewStopsAndUnknownKindsAreBlack) {
    const GradStopArray three = Stops({kRed, kGreen, kBlue});
    for (int kind = 0; kind <= 5; ++kind) EXPECT_EQ(Make(kind, three, 5, 5).ColorAt(1, 1), kBlack) << kind;
    const GradStopArray one = Stops({kRed});
    for (int kind = 6; kind <= 10; ++kind) EXPECT_EQ(Make(kind, one, 5, 5).ColorAt(1, 1), kBlack) << kind;
    for (int kind : {-1, 11, 1000}) EXPECT_EQ(Make(kind, three, 5, 5).ColorAt(1, 1), kBlack) << kind;
}

TEST(ToolGradation, SinglePixelSidesReadAsTheFirstRowOrColumn) {
    // Width or height 1 once divided by zero and turned the NaN into black.
    const GradStopArray four = Stops({kRed, kGreen, kBlue, kWhite});
    for (int kind : {0, 1, 2}) {
        EXPECT_EQ(Make(kind, four, 1, 1).ColorAt(0, 0), kRed) << kind;
        ToolGradation column = Make(kind, four, 1, 3);
        EXPECT_EQ(column.ColorAt(0, 0), kRed) << kind;
        EXPECT_EQ(column.ColorAt(0, 2), kBlue) << kind;
        ToolGradation row = Make(kind, four, 3, 1);
        EXPECT_EQ(row.ColorAt(2, 0), kGreen) << kind;
    }
    for (int kind : {3, 4}) {
        EXPECT_TRUE(Near(Make(kind, four, 1, 1).ColorAt(0, 0), kRed, 1200)) << kind;
        EXPECT_TRUE(Near(Make(kind, four, 1, 3).ColorAt(0, 2), kBlue, 1200)) << kind;
    }
    const GradStopArray two = Stops({kWhite, kBlack}, {0, 1000});
    for (int kind = 6; kind <= 9; ++kind) {
        EXPECT_EQ(Make(kind, two, 1, 1, 45, 10).ColorAt(0, 0), kBlack) << kind;
        ToolGradation column = Make(kind, two, 1, 5, 45, 10);
        static_cast<void>(column.ColorAt(0, 4));
    }
    for (int angle : {0, 30, 90, -135}) {
        // The pixel lies at (or within a hundredth of a pixel of) the start.
        EXPECT_TRUE(Near(Make(10, two, 1, 1, angle).ColorAt(0, 0), angle < 0 ? kBlack : kWhite, 700)) << angle;
        static_cast<void>(Make(10, two, 1, 4, angle).ColorAt(0, 3));
        static_cast<void>(Make(10, two, 4, 1, angle).ColorAt(3, 0));
    }
}

TEST(ToolGradation, StopsEditedInPlaceAreSeen) {
    // The corner conversions are kept between calls; a stop changed directly
    // must still change the colour.
    for (int kind : {1, 3}) {
        ToolGradation g = Make(kind, Stops({kRed, kRed, kRed, kRed}), 5, 5);
        EXPECT_TRUE(Near(g.ColorAt(2, 2), kRed, 1200)) << kind;
        for (GradStop& s : g.stops) s.red = 0, s.blue = 65535;
        EXPECT_TRUE(Near(g.ColorAt(2, 2), kBlue, 1200)) << kind;
    }
}

TEST(ToolGradation, SetReusesStorageOfTheSameCount) {
    ToolGradation g;
    g.Set(Stops({kRed, kGreen}), 6, 0, 0, 4, 4);
    const GradStop* before = g.stops.Data();
    g.Set(Stops({kBlue, kWhite}), 6, 0, 0, 4, 4);
    EXPECT_EQ(g.stops.Data(), before);
    EXPECT_EQ(g.stops[0].blue, 65535);
    g.Set(g.stops, 10, 0, 0, 2, 2);  // its own stops
    EXPECT_EQ(g.stops.Count(), 2);
}

}  // namespace tool_gradation_test
}  // namespace VQ
