/*
 * Tests for CoveragePlane16 operations: tiling a pattern from an origin, rotating into a larger
 * destination, scaling by fractional factors with an offset, and converting between 8-bit and
 * 16-bit ranges, thresholding and subtracting. Plane16 builds a sampled plane from a function of x
 * and y, while the three-argument constructor gives a uniform plane with no samples. Several
 * checks assert that operations on uniform input keep the result uniform (data null, one uniform
 * value).
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/testing/plane_fixtures.h"

namespace {

using VQ::CoveragePlane16;

using plane_fixtures::Plane16;

TEST(PenPlaneOps, TilePatternPlacesCopiesFromTheOrigin) {
    const CoveragePlane16 pattern = Plane16(10, 3, [](int x, int y) { return x + 100 * y; });
    // A destination column x reads pattern column (x - origin.x) mod 10, and a row reads (y -
    // origin.y) mod 3. For example, origin 3 gives -3 mod 10 = 7, and origin (-13, -7) gives 13
    // mod 10 = 3 and 7 mod 3 = 1.
    struct Case {
        VQ::PlanePoint origin;
        int firstColumn, firstRow;
    } cases[] = {{{3, 0}, 7, 0}, {{-5, 0}, 5, 0}, {{0, 4}, 0, 2}, {{-13, -7}, 3, 1}};
    for (const Case& c : cases) {
        CoveragePlane16 p(25, 7, 1);
        p.TilePattern(c.origin, pattern);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 25; ++x)
                ASSERT_EQ(p.At(x, y), (c.firstColumn + x) % 10 + 100 * ((c.firstRow + y) % 3))
                    << c.origin.x << "," << c.origin.y << " at " << x << "," << y;
    }
    // Tiling a uniform pattern over a sampled plane replaces it with a uniform plane of the
    // pattern's value.
    CoveragePlane16 p = Plane16(4, 4, [](int, int) { return 5; });
    p.TilePattern({1, 1}, CoveragePlane16(3, 3, 444));
    EXPECT_EQ(p.data, nullptr);
    EXPECT_EQ(p.uniform, 444);
}

TEST(PenPlaneOps, RotateByZeroKeepsTheSamples) {
    const CoveragePlane16 src = Plane16(3, 3, [](int x, int y) { return 1000 + x + 10 * y; });
    CoveragePlane16 dst;
    // The expected size follows (width-1)·cos + (height-1)·sin, truncated, plus 3, which gives 5
    // for a 3x3 source at angle 0. The returned centre is half the source size, and the source
    // lands in the top-left corner with zeros elsewhere.
    const VQ::TmpPoint<float> centre = src.RotateInto(dst, 0.0);
    EXPECT_EQ(dst.width, 5);
    EXPECT_EQ(dst.height, 5);
    EXPECT_FLOAT_EQ(centre.x, 1.5f);
    EXPECT_FLOAT_EQ(centre.y, 1.5f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.At(x, y), x < 3 && y < 3 ? src.At(x, y) : 0) << x << "," << y;
}

TEST(PenPlaneOps, RotateOfEmptyPlaneIsEmpty) {
    CoveragePlane16 dst;
    CoveragePlane16(6, 4, 0).RotateInto(dst, 0.5);
    const double c = std::cos(0.5), s = std::sin(0.5);
    // The source is 6 wide and 4 high, so 5 = width - 1 and 3 = height - 1 in the size rule.
    EXPECT_EQ(dst.width, static_cast<int>(static_cast<float>(5 * c + 3 * s) + 3));
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x) ASSERT_EQ(dst.At(x, y), 0);
}

TEST(PenPlaneOps, RotateNeverWrapsASampleAtTheLeftEdge) {
    // At 45 degrees the top-left source sample lands 0.207 left of column 0;
    // its negative spreading weights once wrapped the next sample to a bright
    // speck. Every destination sample must stay within what one full sample
    // can give.
    for (double degrees : {10.0, 30.0, 45.0, 60.0, 80.0}) {
        const CoveragePlane16 src = Plane16(8, 8, [](int x, int y) { return x == 0 && y == 0 ? 65535 : 0; });
        CoveragePlane16 dst;
        src.RotateInto(dst, degrees * M_PI / 180);
        long total = 0;
        for (int y = 0; y < dst.height; ++y)
            for (int x = 0; x < dst.width; ++x) total += dst.At(x, y);
        // The bound allows half a sample more than the single full sample put in.
        EXPECT_LE(total, 65535 + 65535 / 2) << degrees;
    }
}

TEST(PenPlaneOps, RotatedFullSquareKeepsItsMass) {
    const CoveragePlane16 src(16, 16, 65535);
    CoveragePlane16 dst;
    src.RotateInto(dst, 0.3);
    double total = 0;
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x) total += dst.At(x, y);
    // The rotated 16x16 full square must sum to its area of 256 full samples, within 5%.
    EXPECT_NEAR(total / 65535, 256, 256 * 0.05);
}

TEST(PenPlaneOps, ScaleByHalfAveragesWithTruncatedWeights) {
    struct Case {
        std::uint16_t a, b, c, d, expected;
    } cases[] = {{65535, 65535, 65535, 65535, 65534}, {65535, 65535, 0, 0, 32767}, {0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        const std::uint16_t v[] = {c.a, c.b, c.c, c.d};
        const CoveragePlane16 src = Plane16(2, 2, [&](int x, int y) { return v[y * 2 + x]; });
        CoveragePlane16 dst;
        src.ScaleInto(dst, 0.5f, 0.5f, 0, 0);
        ASSERT_EQ(dst.width, 1);
        ASSERT_EQ(dst.height, 1);
        EXPECT_EQ(dst.At(0, 0), c.expected);
    }
    CoveragePlane16 dst;
    // Size is the ceiling of size times factor plus offset: ceil(10·0.3 + 0.5) = 4 and
    // ceil(10·0.5) = 5. A uniform source stays uniform.
    CoveragePlane16(10, 10, 700).ScaleInto(dst, 0.3f, 0.5f, 0.5f, 0);
    EXPECT_EQ(dst.data, nullptr);
    EXPECT_EQ(dst.uniform, 700);
    EXPECT_EQ(dst.width, 4);
    EXPECT_EQ(dst.height, 5);
}

TEST(PenPlaneOps, ScaleWithOffsetKeepsTheMass) {
    const CoveragePlane16 src(9, 7, 65535);
    CoveragePlane16 srcData = src;
    srcData.Allocate(true);
    CoveragePlane16 dst;
    srcData.ScaleInto(dst, 0.37f, 0.61f, 0.25f, 0.5f);
    EXPECT_EQ(dst.width, static_cast<int>(std::ceil(9 * 0.37f + 0.25f)));
    double total = 0;
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x) total += dst.At(x, y);
    // The expected mass is the scaled area: 3.33 · 4.27 ≈ 14.22 full samples.
    EXPECT_NEAR(total / 65535, 9 * 0.37 * 7 * 0.61, 0.05);
}

TEST(PenPlaneOps, RangeAndThresholdOperations) {
    CoveragePlane16 p = Plane16(4, 1, [](int x, int) { return x == 0 ? 255 : x == 1 ? 300 : x == 2 ? 0 : 100; });
    // Widening multiplies by 257 (100 → 25700) and saturates values above 255 (300 → 65535).
    p.Widen8();
    EXPECT_EQ(p.At(0, 0), 65535);
    EXPECT_EQ(p.At(1, 0), 65535);
    EXPECT_EQ(p.At(3, 0), 25700);
    p.Narrow8();
    EXPECT_EQ(p.At(0, 0), 255);
    EXPECT_EQ(p.At(3, 0), 100);
    // A sample equal to the threshold (100) becomes full, and 0 stays empty.
    p.Threshold(100);
    EXPECT_EQ(p.At(2, 0), 0);
    EXPECT_EQ(p.At(3, 0), 65535);
    // Subtracting the whole uniform value leaves a uniform zero plane without samples.
    CoveragePlane16 u(4, 4, 100);
    u.SubtractValue(100);
    EXPECT_EQ(u.data, nullptr);
    EXPECT_EQ(u.uniform, 0);
}

}  // namespace
