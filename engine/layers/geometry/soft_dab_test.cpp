/*
 * Tests the falloff curve on worked values and the dab builder's size, symmetry and path choice.
 * Sizes follow n = int(2r + 0.99), and radii not above 0.5 give one full pixel. The circular path
 * is checked against its own mirrored formula, the turned path by sampling pixels whose unturned
 * distance lies clearly inside or outside.
 */
#include "engine/layers/geometry/soft_dab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace VQ {
namespace {

TEST(BrushFalloff, Values) {
    struct Case {
        double d, R;
        int H;
        int expected;
    };
    // 7.5 within radius 10 at hardness 50: core 5, e = 2.5²/5² = 0.25, exp(-1.125) x 65534 ≈
    // 21275.7, truncated plus 1 is 21276; with H = 0 and d = 0.1, e = 0.0001 gives 65505, just
    // below full.
    const Case cases[] = {
        {7.5, 10, 50, 21276},  {10, 10, 50, 729},    {10.01, 10, 50, 0}, {0.1, 10, 0, 65505},
        {5, 10, 50, 0xFFFF},   {3, 10, 100, 0xFFFF}, {10, 10, 100, 0xFFFF},
        {std::numeric_limits<double>::quiet_NaN(), 10, 50, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrushFalloff(c.d, c.R, c.H, 0xFFFF), c.expected) << c.d << " " << c.R << " " << c.H;
}

using SoftDab = testing_layers::TiledLayerTest;

TEST_F(SoftDab, SizeFollowsTheRadius) {
    struct Case {
        float r;
        int n;
    };
    // 0.6 gives int(2.19) = 2 and 2.5 gives int(5.99) = 5, while 0.5 and NaN fail the radius > 0.5
    // test.
    for (const Case& c : {Case{0.5f, 1}, Case{0.2f, 1}, Case{0.6f, 2}, Case{5.0f, 10}, Case{2.5f, 5},
                          Case{std::numeric_limits<float>::quiet_NaN(), 1}}) {
        std::unique_ptr<FBitmap16Bit> dab(MakeSoftDab(c.r, 100, 100, 0));
        EXPECT_EQ(dab->width, c.n) << c.r;
        EXPECT_EQ(dab->height, c.n) << c.r;
        EXPECT_EQ(dab->flags, 1);
        EXPECT_EQ(dab->GetKind(), LayerKind16Bit);
    }
    std::unique_ptr<FBitmap16Bit> point(MakeSoftDab(0.5f, 0, 50, 10));
    // The one-pixel dab is full whatever the hardness, flatness or angle.
    EXPECT_EQ(At(*point, 0, 0), 0xFFFF);
}

TEST_F(SoftDab, HardCircleOfEvenSize) {
    std::unique_ptr<FBitmap16Bit> dab(MakeSoftDab(5, 100, 100, 0));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // i and q repeat the mirrored quarter's distance indices: x = 3 and x = 6 both give i
            // = 1.
            const int i = x >= 5 ? x - 5 : 4 - x;
            const int q = y >= 5 ? y - 5 : 4 - y;
            const bool inside = std::sqrt(double(i * i + q * q)) + 0.1 <= 5.0;
            EXPECT_EQ(At(*dab, x, y), inside ? 0xFFFF : 0) << x << "," << y;
        }
}

TEST_F(SoftDab, OddSizeIsSymmetricAboutItsCentrePixel) {
    std::unique_ptr<FBitmap16Bit> dab(MakeSoftDab(3.5f, 30, 100, 0));  // n = 7
    ASSERT_EQ(dab->width, 7);
    // The centre pixel has i = q = 0, so dx = dy = 0 and only the 0.1 remains.
    EXPECT_EQ(At(*dab, 3, 3), BrushFalloff(0.1, 3.5, 30, 0xFFFF));
    // The centre row and column count half a pixel nearer.
    EXPECT_EQ(At(*dab, 5, 3), BrushFalloff(1.5 + 0.1, 3.5, 30, 0xFFFF));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(At(*dab, x, y), At(*dab, 6 - x, y));
            EXPECT_EQ(At(*dab, x, y), At(*dab, y, x));
        }
}

TEST_F(SoftDab, SoftCentreBelowFull) {
    std::unique_ptr<FBitmap16Bit> dab(MakeSoftDab(10, 0, 100, 0));
    // At the centre of the 20-pixel dab the distance is 0.1 and hardness 0 leaves no core, the
    // 65505 from above.
    EXPECT_EQ(At(*dab, 10, 10), 65505);
}

// Just below 100 flatness the turned path runs, with its radius 0.2 larger
// but without the circular path's 0.1 and half-pixel offsets.
TEST_F(SoftDab, FlatnessBelowHundredTakesTheTurnedPath) {
    std::unique_ptr<FBitmap16Bit> circle(MakeSoftDab(5, 100, 100, 0));
    std::unique_ptr<FBitmap16Bit> turned(MakeSoftDab(5, 100, 99.99f, 0));
    // Pixel (0,2) is i = 4, q = 2 in the circle, distance about 4.57 within 5; in the turned dab
    // it is X = -5, Y = -3, distance about 5.83, beyond 5.2, while (0,5) is X = -5, Y = 0,
    // distance 5.
    EXPECT_EQ(At(*circle, 0, 2), 0xFFFF);
    EXPECT_EQ(At(*turned, 0, 2), 0);
    EXPECT_EQ(At(*turned, 0, 5), 0xFFFF);
}

TEST_F(SoftDab, FlattenedDabTurnsWithTheAngle) {
    std::unique_ptr<FBitmap16Bit> flat(MakeSoftDab(5, 100, 50, 0));
    std::unique_ptr<FBitmap16Bit> upright(MakeSoftDab(5, 100, 50, 90));
    // Flat along x at 0 degrees, along y at 90.
    EXPECT_EQ(At(*flat, 1, 5), 0xFFFF);
    EXPECT_EQ(At(*flat, 5, 1), 0);
    EXPECT_EQ(At(*upright, 1, 5), 0);
    EXPECT_EQ(At(*upright, 5, 1), 0xFFFF);
}

TEST_F(SoftDab, SettingsThatAreNoNumbersDoNotBreakTheBuild) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float settings[][3] = {{nan, 100, 0}, {50, 0, 0}, {50, 50, nan}, {-20, -5, 0}};
    for (const auto& s : settings) {
        // Each row is hardness, flatness and angle; the size depends only on radius 4, int(8.99) =
        // 8.
        std::unique_ptr<FBitmap16Bit> dab(MakeSoftDab(4, s[0], s[1], s[2]));
        EXPECT_EQ(dab->width, 8);
    }
}

}  // namespace
}  // namespace VQ
