/*
 * Checks the quadrilateral mappings against hand-worked cases: line intersections with zero
 * directions and parallel lines, the forward rectangle map at the corners and centre and its
 * failure cases, a round trip through a parallelogram, and the merging of scanline crossings at
 * corners.
 */
#include "engine/layers/geometry/quad_mapping.h"

#include <gtest/gtest.h>

namespace VQ {
namespace quad_mapping_test {

using PointD = TmpPoint<double>;
using Quad = Array<TmpPoint<float>>;

Quad MakeQuad(TmpPoint<float> a, TmpPoint<float> b, TmpPoint<float> c, TmpPoint<float> d) {
    Quad q;
    for (const auto& p : {a, b, c, d}) q.Add(p);
    return q;
}

TEST(CrossLines, IntersectsAndFindsFeetOfPerpendiculars) {
    PointD hit;
    double t1 = 0, t2 = 0;
    // d1 = (1,0) through (0,2) and d2 = (0,1) through (3,0): det = 1 and s = 3, giving (3,2); t2
    // comes from the y row as 2.
    ASSERT_TRUE(CrossLines({1, 0}, {0, 2}, {0, 1}, {3, 0}, &hit, &t1, &t2));
    EXPECT_EQ(hit, (PointD{3, 2}));
    EXPECT_DOUBLE_EQ(t1, 3);
    EXPECT_DOUBLE_EQ(t2, 2);
    // A zero first direction: the foot of the perpendicular from p.
    ASSERT_TRUE(CrossLines({0, 0}, {2, 5}, {1, 1}, {0, 0}, &hit, nullptr, nullptr));
    // d1 becomes (1,-1), det = 2, s = ((5-0)*1 - (2-0)*1)/2 = 1.5, so the hit is (2 + 1.5, 5 -
    // 1.5).
    EXPECT_DOUBLE_EQ(hit.x, 3.5);
    EXPECT_DOUBLE_EQ(hit.y, 3.5);
    // det = 1*2 - 1*2 = 0.
    EXPECT_FALSE(CrossLines({1, 1}, {0, 0}, {2, 2}, {0, 1}, &hit, nullptr, nullptr));  // parallel
    EXPECT_TRUE(CrossLines({0, 0}, {4, 4}, {0, 0}, {4, 4}, &hit, &t1, &t2));
    EXPECT_EQ(hit, (PointD{4, 4}));
    EXPECT_FALSE(CrossLines({0, 0}, {4, 4}, {0, 0}, {4, 5}, nullptr, nullptr, nullptr));
}

TEST(QuadMapFromRect, FollowsTheBilinearPatch) {
    const Quad quad = MakeQuad({10, 0}, {50, 10}, {60, 70}, {0, 40});
    const TmpRect<float> rect(0, 0, 100, 50);
    struct Case {
        TmpPoint<float> in, out;
    } cases[] = {
        {{0, 0}, {10, 0}}, {{100, 0}, {50, 10}}, {{100, 50}, {60, 70}}, {{0, 50}, {0, 40}},
        {{50, 25}, {30, 30}},  // B(0.5, 0.5): the mean of the corners
    };
    for (const Case& c : cases) {
        TmpPoint<float> p = c.in;
        ASSERT_TRUE(QuadMapFromRect(p, rect, quad));
        EXPECT_NEAR(p.x, c.out.x, 1e-4) << c.in.x << "," << c.in.y;
        EXPECT_NEAR(p.y, c.out.y, 1e-4) << c.in.x << "," << c.in.y;
    }
    TmpPoint<float> p{5, 5};
    // Zero width, then a default rect with its valid flag clear, then three corners: each fails
    // and leaves p at (5,5).
    EXPECT_FALSE(QuadMapFromRect(p, TmpRect<float>(0, 0, 0, 50), quad));
    EXPECT_FALSE(QuadMapFromRect(p, TmpRect<float>(), quad));
    Quad three = quad;
    three.RemoveAt(3);
    EXPECT_FALSE(QuadMapFromRect(p, rect, three));
    EXPECT_EQ(p, (TmpPoint<float>{5, 5}));
}

TEST(QuadMapToUnitSquare, InvertsAParallelogram) {
    // Mapping the unit square into this parallelogram and back must return u and v.
    const Quad quad = MakeQuad({10, 0}, {50, 0}, {70, 40}, {30, 40});
    const TmpRect<float> unit(0, 0, 1, 1);
    for (float u : {0.1f, 0.5f, 0.9f})
        for (float v : {0.0f, 0.25f, 0.8f}) {
            TmpPoint<float> p{u, v};
            ASSERT_TRUE(QuadMapFromRect(p, unit, quad));
            ASSERT_TRUE(QuadMapToUnitSquare(p, quad));
            EXPECT_NEAR(p.x, u, 1e-5);
            EXPECT_NEAR(p.y, v, 1e-5);
        }
    // y = -5 lies above every edge, so no crossing is found and the point is reset.
    TmpPoint<float> outside{20, -5};
    EXPECT_FALSE(QuadMapToUnitSquare(outside, quad));
    EXPECT_EQ(outside, (TmpPoint<float>{0, 0}));
}

TEST(QuadScanlineCrossings, MergesCrossingsAtACorner) {
    const Quad quad = MakeQuad({10, 0}, {50, 0}, {70, 40}, {30, 40});
    QuadCrossing c[4];
    // Through the top corners: edges 1 and 3 only (edge 0 is horizontal).
    ASSERT_EQ(QuadScanlineCrossings(quad, 0.0, c), 2);
    EXPECT_EQ(c[0].edge, 3);
    EXPECT_EQ(c[1].edge, 1);
    // A diamond's top vertex: two edges cross at the same x.
    const Quad diamond = MakeQuad({20, 0}, {40, 20}, {20, 40}, {0, 20});
    EXPECT_EQ(QuadScanlineCrossings(diamond, 0.0, c), 1);
    // At y = 10 edge 0 is crossed at x = 30 and edge 3 at x = 10; edges 1 and 2 span y 20..40 and
    // are skipped.
    EXPECT_EQ(QuadScanlineCrossings(diamond, 10.0, c), 2);
}

}  // namespace quad_mapping_test
}  // namespace VQ
