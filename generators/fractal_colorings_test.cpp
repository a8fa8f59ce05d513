// The fractal colourings without a hand-worked test so far (types 4, 6 to
// 10 of the dialog's list, 3 and 5 to 9 here) at a few counts and
// positions, and a recolouring of the preview that iterates nothing.
#include <gtest/gtest.h>

#include "generators/fractal_param.h"
#include "generators/fractal_preview.h"

namespace VQ {
namespace fractal_colorings_test {

// An 11 x 11 picture (centre (5, 5), R = 5), step 10 so that t is the count.
FractalColoring Coloring(int type, int maxIterations) {
    FractalColoring c;
    c.SetColors({65535, 0, 0}, {0, 0, 65535});
    c.coloringType = type;
    c.colorStep = 10;
    c.maxIterations = maxIterations;
    c.pictureWidth = c.pictureHeight = 11;
    return c;
}

TEST(FractalColorings, WorkedCountsAndPositions) {
    struct Case {
        int type, maxIterations, x, y, count;
        GradColor16 colour;
    };
    const GradColor16 red{65535, 0, 0}, green{0, 65535, 0}, blue{0, 0, 65535}, cyan{0, 65535, 65535};
    const Case cases[] = {
        // Type 4 (sawtooth): colour 2 -> colour 1 by fmod(t, M) / M.
        {3, 100, 0, 0, 25, {16383, 0, 49151}},
        {3, 100, 0, 0, 50, {32767, 0, 32767}},
        {3, 100, 0, 0, 100, blue},  // a new cycle starts at colour 2
        {3, 100, 0, 0, 199, {64879, 0, 655}},
        // Type 6: hue sin(t degrees when M = 360) x 360.
        {5, 360, 0, 0, 30, cyan},   // sin 30 = 0.5: hue 180
        {5, 360, 0, 0, 270, red},   // -360 wraps to 0
        // Type 7: hue sin(fmod(t^2, 360)) x 360.
        {6, 360, 0, 0, 60, red},    // 3600 mod 360 = 0
        {6, 360, 0, 0, 6, {0, 31017, 65535}},  // sin 36 x 360 = 211.6
        // Type 8: square rings, 360 / R = 72 degrees a ring.
        {7, 100, 5, 2, 24, blue},   // ring 3: 216 + 24 = 240
        {7, 100, 8, 3, 24, blue},   // the same square ring
        {7, 100, 2, 8, 24, blue},
        // Type 9: circular rings; distance 5 is a whole turn.
        {8, 100, 5, 5, 120, green},
        {8, 100, 8, 9, 120, green},  // (3, 4): distance 5
        {8, 100, 5, 0, 120, green},
        // Type 10: the angle about the centre; left of it 0, right 180.
        {9, 100, 2, 5, 120, green},
        {9, 100, 8, 5, 120, {65535, 0, 65535}},  // hue 300
    };
    for (const Case& c : cases) {
        const FractalColoring coloring = Coloring(c.type, c.maxIterations);
        EXPECT_EQ(coloring.ColorForCount(c.x, c.y, c.count), c.colour)
            << "type " << c.type << " at (" << c.x << ", " << c.y << ") count " << c.count;
    }
    // Square rings differ from circular ones off the axes: (7, 7) is on
    // square ring 2 but at distance 2.83.
    EXPECT_EQ(Coloring(7, 100).ColorForCount(7, 7, 24), Coloring(7, 100).ColorForCount(7, 5, 24));
    EXPECT_NE(Coloring(8, 100).ColorForCount(7, 7, 24), Coloring(8, 100).ColorForCount(7, 5, 24));
}

TEST(FractalColorings, ARecolourIteratesNothing) {
    FractalSettings s;
    FractalPreview p(s);
    p.startTimer = [] {};
    p.stopTimer = [] {};
    p.renderer.SetColors({65535, 0, 0}, {0, 0, 65535});
    p.SetUp(40);
    const std::uint64_t before = FractalParam::EscapeCalls().load();
    p.RenderToEnd();
    const std::uint64_t rendered = FractalParam::EscapeCalls().load();
    EXPECT_GE(rendered - before, 40u * 40u);  // every pixel of the last pass at least
    const std::vector<std::uint32_t> first = p.Picture();
    for (const int type : {3, 5, 6, 7, 8, 9}) {
        s.coloringType = type;
        p.ColoringChanged();
        EXPECT_TRUE(p.Complete());
        EXPECT_EQ(FractalParam::EscapeCalls().load(), rendered) << type;
        EXPECT_NE(p.Picture(), first) << type;
    }
}

}  // namespace fractal_colorings_test
}  // namespace VQ
