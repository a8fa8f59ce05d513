/*
 * Tests for CoveragePlane16 and CoveragePlane8: sharing and copy on write, staying uniform,
 * clipping, and the arithmetic of each operation. The Plane16 and Plane8 fixtures build planes
 * whose samples come from a function of x and y. Expected values are either written out as numbers
 * or computed sample by sample with the VQ::Coverage scalar helpers (Mul16, Mix16, Mix8). A
 * passing test therefore shows that the plane paths agree with those formulas, whether an operand
 * is uniform or has samples.
 */
#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/testing/plane_fixtures.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/layers/compose/coverage_arithmetic.h"
#include "engine/pixels/pix_blk.h"

namespace {

using VQ::CoveragePlane16;
using VQ::CoveragePlane8;
using VQ::PlanePoint;
using VQ::PlaneRect;

using plane_fixtures::Plane16;
using plane_fixtures::Plane8;

// A copy shares a's block. The first write to b gives b its own block, which carries every sample
// over (33 at (3,3) is 3 + 10·3), and leaves a alone with a count of 1.
TEST(CoveragePlane16, CopiesShareSamplesAndWritesCopyFirst) {
    CoveragePlane16 a = Plane16(4, 4, [](int x, int y) { return x + 10 * y; });
    CoveragePlane16 b = a;
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.ShareCount(), 2);
    b.FillRect(PlaneRect(0, 0, 1, 1), 7);
    EXPECT_NE(a.data, b.data);
    EXPECT_EQ(a.ShareCount(), 1);
    EXPECT_EQ(a.At(0, 0), 0);
    EXPECT_EQ(b.At(0, 0), 7);
    EXPECT_EQ(b.At(3, 3), 33);
}

// Zero opacity turns b into a plain uniform 0 with modified cleared. b only gives up its own
// reference, so a keeps its samples, such as 3000 at x = 3.
TEST(CoveragePlane16, MultiplyOpacityZeroReleasesOnlyItsOwnReference) {
    CoveragePlane16 a = Plane16(4, 4, [](int x, int) { return 1000 * x; });
    CoveragePlane16 b = a;
    b.MultiplyOpacity(0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.uniform, 0);
    EXPECT_EQ(b.modified, 0);
    ASSERT_NE(a.data, nullptr);
    EXPECT_EQ(a.ShareCount(), 1);
    EXPECT_EQ(a.At(3, 0), 3000);
}

// Uniform inputs stay uniform. Worked numbers: 65535 at half opacity gives 32768, 1000 at half
// gives 500, full opacity keeps 1000, and zero opacity gives 0.
TEST(CoveragePlane16, MultiplyOpacityOnUniforms) {
    struct Case {
        std::uint16_t uniform, a, expected;
    } cases[] = {{65535, 32768, 32768}, {1000, 32768, 500}, {1000, 65535, 1000}, {1234, 0, 0}};
    for (const Case& c : cases) {
        CoveragePlane16 p(8, 8, c.uniform);
        p.MultiplyOpacity(c.a);
        EXPECT_EQ(p.data, nullptr);
        EXPECT_EQ(p.uniform, c.expected) << c.uniform << " x " << c.a;
    }
}

// Row 0 runs 1, 4682, … 32768 and row 1 runs 32768 to 32775. MultiplyOpacity(65535) keeps every
// one of them. Combine against a full plane instead lowers row 0 by one (4682 becomes 4681) and
// keeps row 1.
TEST(CoveragePlane16, FullOpacityKeepsButCombineWithFullLowersByOne) {
    CoveragePlane16 a = Plane16(8, 2, [](int x, int y) { return y == 0 ? 1 + x * 4681 : 32768 + x; });
    CoveragePlane16 b = a;
    a.MultiplyOpacity(65535);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(a.At(x, 0), 1 + x * 4681);
    const CoveragePlane16 full(8, 2, 65535);
    b.Combine({1, 0}, {1, 0}, 7, 2, full);
    EXPECT_EQ(b.At(0, 0), 1);  // outside the rectangle
    for (int x = 1; x < 8; ++x) {
        EXPECT_EQ(b.At(x, 0), x * 4681) << x;
        EXPECT_EQ(b.At(x, 1), 32768 + x) << x;  // above 32768 the correction restores v
    }
}

// Random 9 x 7 operands. The 20 x 20 rectangle at (2,1) clips to 9−2 by 7−1, which is 7 x 6. Each
// sample inside reads the mask at its own position shifted by (−2,−1), and each sample outside
// keeps a's value.
TEST(CoveragePlane16, CombineAndMultiplyFollowTheProduct) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> v(0, 65535);
    CoveragePlane16 a = Plane16(9, 7, [&](int, int) { return v(rng); });
    CoveragePlane16 m = Plane16(9, 7, [&](int, int) { return v(rng); });
    CoveragePlane16 whole = a;
    whole.MultiplyPlane(m);
    CoveragePlane16 part = a;
    part.Combine({2, 1}, {0, 0}, 20, 20, m);  // clipped to 7 x 6
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(whole.At(x, y), VQ::Coverage::Mul16(m.At(x, y), a.At(x, y)));
            const bool inside = x >= 2 && y >= 1;
            EXPECT_EQ(part.At(x, y), inside ? VQ::Coverage::Mul16(m.At(x - 2, y - 1), a.At(x, y)) : a.At(x, y));
        }
}

// A rectangle whose corners are unordered and reach past the plane still covers the whole plane.
// The plane therefore drops its samples instead of writing them.
TEST(CoveragePlane16, FillRectCoveringThePlaneStaysUniform) {
    CoveragePlane16 p = Plane16(4, 4, [](int x, int) { return x; });
    p.FillRect(PlaneRect(10, 10, -3, -3), 500);  // corners unordered, larger than the plane
    EXPECT_EQ(p.data, nullptr);
    EXPECT_EQ(p.uniform, 500);
    p.FillRect(PlaneRect(1, 1, 2, 2), 500);  // same value: nothing to create
    EXPECT_EQ(p.data, nullptr);
    p.FillRect(PlaneRect(1, 1, 2, 2), 9);
    EXPECT_EQ(p.At(1, 1), 9);
    EXPECT_EQ(p.At(0, 0), 500);
    // A default PlaneRect is invalid, so filling with it changes nothing.
    PlaneRect invalid;
    p.FillRect(invalid, 1);
    EXPECT_EQ(p.At(0, 0), 500);
}

// Five overlapping self-copies, right, left, down, up-left and up-right, each of 4 x 3. The
// expected values come from a separate plane built the same way, because p is overwritten. The
// values 1 + x + 10y make every sample distinct, so a sample read after it was overwritten would
// show.
TEST(CoveragePlane16, CopyRectOntoItselfDoesNotSmear) {
    struct Case {
        PlanePoint src, dst;
    } cases[] = {{{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}, {{0, 0}, {0, 1}}, {{1, 1}, {0, 0}}, {{0, 1}, {1, 0}}};
    for (const Case& c : cases) {
        CoveragePlane16 p = Plane16(5, 4, [](int x, int y) { return 1 + x + 10 * y; });
        const CoveragePlane16 before = Plane16(5, 4, [](int x, int y) { return 1 + x + 10 * y; });
        p.CopyRect(c.src, c.dst, 4, 3, p);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(p.At(c.dst.x + x, c.dst.y + y), before.At(c.src.x + x, c.src.y + y))
                    << c.src.x << "," << c.src.y << " -> " << c.dst.x << "," << c.dst.y;
    }
}

// All samples equal 77, but with modified cleared CollapseIfUniform declines the scan and keeps
// the samples.
TEST(CoveragePlane16, CollapseOnlyWhenModified) {
    CoveragePlane16 p(4, 4, 77);
    p.Allocate(true);
    p.modified = 0;
    EXPECT_FALSE(p.CollapseIfUniform());
    EXPECT_NE(p.data, nullptr);
    p.modified = 1;
    EXPECT_TRUE(p.CollapseIfUniform());
    EXPECT_EQ(p.data, nullptr);
    EXPECT_EQ(p.uniform, 77);
}

// A full mask makes dst share src's block rather than copy it (count 2). The later write to dst
// then copies the block, so src still reads 0 at (0,0), while (7,1) carries over 100·7 + 1.
TEST(CoveragePlane16, MixWithFullMaskSharesTheSource) {
    CoveragePlane16 src = Plane16(8, 2, [](int x, int y) { return 100 * x + y; });
    CoveragePlane16 dst(8, 2, 5);
    dst.Mix(src, CoveragePlane16(8, 2, 65535));
    EXPECT_EQ(dst.data, src.data);
    EXPECT_EQ(src.ShareCount(), 2);
    dst.FillRect(PlaneRect(0, 0, 0, 0), 1);
    EXPECT_EQ(src.At(0, 0), 0);
    EXPECT_EQ(dst.At(0, 0), 1);
    EXPECT_EQ(dst.At(7, 1), 701);
}

TEST(CoveragePlane16, MixPathsFollowTheFormula) {
    // Whole-buffer kernels (width a multiple of 8) and the rectangle path
    // (odd width) give mix16 under every uniform/sample combination.
    std::mt19937 rng(11);
    // kind bit 1 gives src samples, bit 2 gives mask samples and bit 4 gives dst samples.
    // Otherwise the uniforms are 40000, 30000 and 1000. before is a separate plane, so the Mix on
    // dst cannot alter the expected values.
    std::uniform_int_distribution<int> v(0, 65535);
    for (int width : {8, 7}) {
        for (int kind = 0; kind < 8; ++kind) {
            const bool srcData = kind & 1, maskData = kind & 2, dstData = kind & 4;
            auto make = [&](bool withData, std::uint16_t u) {
                return withData ? Plane16(width, 3, [&](int, int) { return v(rng); }) : CoveragePlane16(width, 3, u);
            };
            CoveragePlane16 src = make(srcData, 40000), mask = make(maskData, 30000), dst = make(dstData, 1000);
            const CoveragePlane16 before = Plane16(width, 3, [&](int x, int y) { return dst.At(x, y); });
            dst.Mix(src, mask);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                    EXPECT_EQ(dst.At(x, y), VQ::Coverage::Mix16(before.At(x, y), src.At(x, y), mask.At(x, y)))
                        << "width " << width << " kind " << kind;
            // Only when all three operands are uniform is the result required to have no samples.
            if (!srcData && !maskData && !dstData) {
                EXPECT_EQ(dst.data, nullptr);
            }
        }
    }
}

// The mask runs 0, 21845, 43690, 65535. Raise must equal a Mix toward 65535 under that mask.
TEST(CoveragePlane16, RaiseMovesTowardFull) {
    CoveragePlane16 p(4, 1, 1000);
    const CoveragePlane16 mask = Plane16(4, 1, [](int x, int) { return x * 21845; });
    p.Raise(mask);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(p.At(x, 0), VQ::Coverage::Mix16(1000, 65535, mask.At(x, 0)));
}

// The cases fit stored ≈ d + s − d·s/65535 and share ≈ 65535·s/stored. For example, 32768 and
// 32768 give 49152 and 43690, and a zero source leaves d and sets share to 0. With store false,
// dst keeps d.
TEST(CoveragePlane16, UnionShareCases) {
    struct Case {
        std::uint16_t d, s, stored, share;
    } cases[] = {
        {32768, 32768, 49152, 43690}, {0, 1234, 1234, 65535}, {65535, 1234, 65535, 1234},
        {5000, 0, 5000, 0},           {5000, 65535, 65535, 65535},
    };
    for (const Case& c : cases) {
        CoveragePlane16 dst = Plane16(2, 1, [&](int, int) { return c.d; });
        CoveragePlane16 src = Plane16(2, 1, [&](int, int) { return c.s; });
        CoveragePlane16 share(2, 1);
        dst.UnionShare({0, 0}, {0, 0}, {0, 0}, 2, 1, src, share, true);
        EXPECT_EQ(dst.At(1, 0), c.stored) << c.d << "," << c.s;
        EXPECT_EQ(share.At(1, 0), c.share) << c.d << "," << c.s;
        CoveragePlane16 kept = Plane16(2, 1, [&](int, int) { return c.d; });
        kept.UnionShare({0, 0}, {0, 0}, {0, 0}, 2, 1, src, share, false);
        EXPECT_EQ(kept.At(0, 0), c.d);
    }
    // Uniform operands give uniform results; a uniform-0 source empties the share plane.
    CoveragePlane16 dst(4, 4, 32768), share(4, 4, 9);
    dst.UnionShare({0, 0}, {0, 0}, {0, 0}, 4, 4, CoveragePlane16(4, 4, 32768), share, true);
    EXPECT_EQ(dst.data, nullptr);
    EXPECT_EQ(dst.uniform, 49152);
    EXPECT_EQ(share.uniform, 43690);
    // share gets samples first. A uniform-0 source over only a 1 x 1 rectangle then still returns
    // the whole share plane to uniform 0.
    share.FillRect(PlaneRect(0, 0, 0, 0), 3);
    dst.UnionShare({0, 0}, {0, 0}, {0, 0}, 1, 1, CoveragePlane16(4, 4, 0), share, true);
    EXPECT_EQ(share.data, nullptr);
    EXPECT_EQ(share.uniform, 0);
}

// A source of 0 keeps 60000 and a source of 255 gives 0. For 128, k = 127·65535/65407 = 127, so
// the expected sample is 127·60000/255 = 29882.
TEST(CoveragePlane16, Attenuate8) {
    CoveragePlane16 dst(3, 1, 60000);
    const CoveragePlane16 src = Plane16(3, 1, [](int x, int) { return x == 0 ? 0 : x == 1 ? 255 : 128; });
    dst.Attenuate8Rect({0, 0}, {0, 0}, 3, 1, src);
    EXPECT_EQ(dst.At(0, 0), 60000);
    EXPECT_EQ(dst.At(1, 0), 0);
    const int k = (255 - 128) * 65535 / (65535 - 128);
    EXPECT_EQ(dst.At(2, 0), k * 60000 / 255);
}

// The plane sits at (10,10) in the rectangle's space. (0,0)-(100,100) covers it, giving uniform
// 65535, and (0,0)-(5,5) misses it, giving uniform 0. (12,11)-(20,11) maps to row 1 from x = 2 and
// clips at the right edge.
TEST(CoveragePlane16, SetRectCoverage) {
    CoveragePlane16 p(4, 4, 123);
    p.SetRectCoverage({10, 10}, PlaneRect(0, 0, 100, 100));
    EXPECT_EQ(p.data, nullptr);
    EXPECT_EQ(p.uniform, 65535);
    p.SetRectCoverage({10, 10}, PlaneRect(0, 0, 5, 5));
    EXPECT_EQ(p.data, nullptr);
    EXPECT_EQ(p.uniform, 0);
    p.SetRectCoverage({10, 10}, PlaneRect(12, 11, 20, 11));
    ASSERT_NE(p.data, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(p.At(x, y), (y == 1 && x >= 2) ? 65535 : 0) << x << "," << y;
}

// The first step moves x by 2, giving d.x 0, s.x 3 and w 6, and moves y by 1, giving s.y 0, d.y 4
// and h 7. The 4 x 4 source then cuts w to 1 and h to 4.
TEST(CoveragePlane16, ClipsMoveAllPositionsAlike) {
    const CoveragePlane16 dst(10, 10), src(4, 4);
    PlanePoint d{-2, 3}, s{1, -1};
    int w = 8, h = 8;
    ASSERT_TRUE(dst.ClipRectPair(d, s, src, w, h));
    EXPECT_EQ(d, (PlanePoint{0, 4}));
    EXPECT_EQ(s, (PlanePoint{3, 0}));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 4);
    PlanePoint far{20, 0};
    w = h = 3;
    EXPECT_FALSE(dst.ClipRect(far, w, h));
}

// block[i] = i. At (−60,5), plane x 0 reads block column 60, and plane (3,9) reads row 4, column
// 63. The block ends at plane x 3, so (4,5) keeps 0. Null samples write the uniform 99 over the
// block's clipped area.
TEST(CoveragePlane16, PutBlockCopiesClipped) {
    std::uint16_t block[64 * 64];
    for (int i = 0; i < 64 * 64; ++i) block[i] = static_cast<std::uint16_t>(i);
    CoveragePlane16 p(10, 10);
    p.PutBlock({-60, 5}, block, 0);
    EXPECT_EQ(p.At(0, 5), 60);
    EXPECT_EQ(p.At(3, 9), 4 * 64 + 63);
    EXPECT_EQ(p.At(4, 5), 0);
    p.PutBlock({0, 0}, nullptr, 99);
    EXPECT_EQ(p.At(9, 9), 99);
    VQ::PixBlk16 blk(1234);
    p.PutBlock({4, 4}, blk);
    EXPECT_EQ(p.At(9, 9), 1234);
    EXPECT_EQ(p.At(3, 3), 99);
    // Sample 64·1 + 2 is at row 1, column 2. Placed at (−2,−1), it lands on plane (0,0), while
    // plane (1,0) reads column 3, which still holds 1234.
    std::uint16_t* samples = blk.WritableData(true);
    samples[64 * 1 + 2] = 77;
    p.PutBlock({-2, -1}, blk);
    EXPECT_EQ(p.At(0, 0), 77);
    EXPECT_EQ(p.At(1, 0), 1234);
}

// ---- 8-bit plane ----

TEST(CoveragePlane8, ValueOperationsOnUniformAndSamples) {
    // The trace is 0, 100, 200 → +60 with a clamp → 60, 160, 255 → −100 → 0, 60, 155 → ×128/255 →
    // 0, 30, 77. Threshold 50 then sends 0 to 0 and 77 to 255.
    CoveragePlane8 p = Plane8(3, 1, [](int x, int) { return x * 100; });  // 0, 100, 200
    p.AddValue(60);
    EXPECT_EQ(p.At(2, 0), 255);
    p.SubtractValue(100);
    EXPECT_EQ(p.At(0, 0), 0);
    EXPECT_EQ(p.At(1, 0), 60);
    p.MultiplyOpacity(128);
    EXPECT_EQ(p.At(1, 0), 60 * 128 / 255);
    EXPECT_EQ(p.At(2, 0), 155 * 128 / 255);
    p.Threshold(50);
    EXPECT_EQ(p.At(0, 0), 0);
    EXPECT_EQ(p.At(2, 0), 255);
    CoveragePlane8 u(4, 4, 255);
    u.MultiplyOpacity(77);
    EXPECT_EQ(u.data, nullptr);
    EXPECT_EQ(u.uniform, 77);
}

// With dst at (1,1), the rectangle clips to 3 x 3, and dst (3,1) adds src x 2, which is 60,
// clamping 260 to 255. dst (1,1) adds src 0. Subtracting whole planes then gives 255 − 90.
TEST(CoveragePlane8, AddAndSubtractRects) {
    CoveragePlane8 dst(4, 4, 200);
    const CoveragePlane8 src = Plane8(4, 4, [](int x, int) { return x * 30; });
    dst.AddRect({1, 1}, {0, 0}, 4, 4, src);
    EXPECT_EQ(dst.At(0, 0), 200);
    EXPECT_EQ(dst.At(1, 1), 200);
    EXPECT_EQ(dst.At(3, 1), 255);
    dst.SubtractRect({0, 0}, {0, 0}, 4, 4, src);  // whole planes
    EXPECT_EQ(dst.At(3, 1), 255 - 90);
    CoveragePlane8 full(4, 4, 255);
    full.AddPlane(src);
    EXPECT_EQ(full.data, nullptr);
}

// 128 joined with 128 gives 192 and a share of 128·255/192 = 170. A mask of 255 takes the source
// value 210 outright.
TEST(CoveragePlane8, CombineMaskedAndCombine) {
    CoveragePlane8 dst(2, 1, 128), share(2, 1);
    const CoveragePlane8 src = Plane8(2, 1, [](int, int) { return 128; });
    dst.CombineMasked({0, 0}, {0, 0}, {0, 0}, 2, 1, src, share, true);
    EXPECT_EQ(dst.At(0, 0), 192);
    EXPECT_EQ(share.At(0, 0), 170);
    CoveragePlane8 mixed(2, 1, 10);
    const CoveragePlane8 mask = Plane8(2, 1, [](int x, int) { return x ? 255 : 128; });
    mixed.Combine({0, 0}, {0, 0}, {0, 0}, 2, 1, CoveragePlane8(2, 1, 210), mask);
    EXPECT_EQ(mixed.At(0, 0), VQ::Coverage::Mix8(10, 210, 128));
    EXPECT_EQ(mixed.At(1, 0), 210);
}

// The 8-bit copy gets its own samples. A set slot keeps the plane's own 5 x 5 size, not the set's.
TEST(CoveragePlane8, CopiesAreDeepAndSetsCopyPlanes) {
    CoveragePlane8 a = Plane8(2, 2, [](int x, int y) { return x + 2 * y; });
    CoveragePlane8 b = a;
    EXPECT_NE(a.data, b.data);
    VQ::CoveragePlane8Set set;
    set.AddCopy(a);
    set.AddCopy(CoveragePlane8(5, 5, 9));
    EXPECT_EQ(set.count, 2);
    EXPECT_EQ(set.At(0)->At(1, 1), 3);
    EXPECT_EQ(set.At(1)->width, 5);
    EXPECT_EQ(set.At(1)->uniform, 9);
}

}  // namespace
