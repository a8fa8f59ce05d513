/*
 * Tests the flattening of cubic Bezier paths. FlattenBezierPath is checked for the exact points
 * and counts it produces across depths, tolerances, straight segments and non-finite points.
 * SubdivideBezier is checked for its early stop below the top level and its forced split at the
 * top. Each expected count follows from every segment adding its start and at most 2^depth − 1
 * interior points, plus the path's last end.
 */
#include "engine/core/bezier.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using FPoint = VQ::TmpPoint<float>;

// Builds a polygon from the points in order and sets its flag byte, so a test can check that
// FlattenBezierPath copies the flag to out.
VQ::TmpPolygon<float> Path(std::initializer_list<FPoint> points, std::uint8_t flag = 0) {
    VQ::TmpPolygon<float> p;
    for (const FPoint& q : points) p.Add(q);
    p.flag = flag;
    return p;
}

// Copies an array into a vector so that whole point lists compare, and print, through EXPECT_EQ.
std::vector<FPoint> Points(const VQ::Array<FPoint>& a) { return {a.begin(), a.end()}; }

TEST(FlattenBezierPath, StraightSegmentsAndTheFirstSplit) {
    const auto straight = Path({{0, 0}, {0, 0}, {30, 0}, {30, 0}}, 5);
    VQ::TmpPolygon<float> out;
    VQ::FlattenBezierPath(straight, out, 0.5f, 6, true);
    EXPECT_EQ(Points(out), (std::vector<FPoint>{{0, 0}, {30, 0}}));
    EXPECT_EQ(out.flag, 5);

    VQ::TmpPolygon<float> split;
    // Without keepStraight, depth 1 makes only the forced first split. For these controls the
    // curve midpoint is (15, 0), and the halves' recursion gets depth 0, so it adds nothing.
    VQ::FlattenBezierPath(straight, split, 0.5f, 1, false);
    EXPECT_EQ(Points(split), (std::vector<FPoint>{{0, 0}, {15, 0}, {30, 0}}));

    VQ::TmpPolygon<float> none;
    // Depth 0 skips even the first split, leaving just the segment's start and the path's end.
    VQ::FlattenBezierPath(straight, none, 0.5f, 0, false);
    EXPECT_EQ(Points(none), (std::vector<FPoint>{{0, 0}, {30, 0}}));
}

TEST(FlattenBezierPath, PointCountsFollowDepthAndTolerance) {
    const auto wide = Path({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    const auto tiny = Path({{0, 0}, {0, 0.1f}, {0.1f, 0.1f}, {0.1f, 0}});
    const auto line = Path({{0, 0}, {10, 0}, {20, 0}, {30, 0}});  // halves are 15, 7.5, 3.75 ... long
    const auto twoSegments = Path({{0, 0}, {0, 100}, {100, 100}, {100, 0}, {100, -100}, {200, -100}, {200, 0}});
    struct Case {
        const char* what;
        const VQ::TmpPolygon<float>* path;
        float tolerance;
        int depth;
        int want;
    };
    // With tolerance 0, only equal end points stop a half, so wide yields 2^depth + 1 points. The
    // line's evenly spaced controls make its halves 15 long, so a tolerance of 16 stops at halves,
    // 8 at quarters and 4 at eighths. Two depth-3 segments give 8 + 8 + 1 = 17 points.
    const Case cases[] = {
        {"depth bounds the output: 2^depth + 1", &wide, 0.0f, 4, 17},
        {"depth 1 splits once", &wide, 0.0f, 1, 3},
        {"tiny segment still split once", &tiny, 1.0f, 8, 3},
        {"two segments share their joint", &twoSegments, 0.0f, 3, 17},
        {"halves within tolerance", &line, 16.0f, 10, 3},
        {"quarters within tolerance", &line, 8.0f, 10, 5},
        {"eighths within tolerance", &line, 4.0f, 10, 9},
    };
    for (const Case& c : cases) {
        VQ::TmpPolygon<float> out;
        VQ::FlattenBezierPath(*c.path, out, c.tolerance, c.depth, false);
        EXPECT_EQ(out.Count(), c.want) << c.what;
    }
    VQ::TmpPolygon<float> out;
    // Two points give (2 − 1) / 3 = 0 segments, so not even the end point is added.
    VQ::FlattenBezierPath(Path({{1, 1}, {2, 2}}), out, 1.0f, 4, false);  // fewer than four points
    EXPECT_EQ(out.Count(), 0);
}

TEST(FlattenBezierPath, PointsAtNaNOrInfinityAreBoundedLikeTheLongestPath) {
    // A point that is not a number never lies within the tolerance, so only
    // the bound on the whole path stops the halving.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf}) {
        VQ::TmpPolygon<float> path;
        path.Add({0, 0});
        for (int i = 0; i < 64; ++i) {
            path.Add({bad, 1});
            path.Add({2, bad});
            path.Add({static_cast<float>(i + 1), 0});
        }
        VQ::TmpPolygon<float> out(0, 1 << 16);
        VQ::FlattenBezierPath(path, out, 1.0f, 16, false);
        // Every control length here is NaN or infinite, so the depth is bounded to
        // floor(log2(32768 / 64)) = 9. Each of the 64 segments then adds at most 512 points, 32769
        // in all with the path's end.
        EXPECT_LE(out.Count(), (1 << 15) + 2 * 64 + 1) << bad;
    }
}

TEST(FlattenBezierPath, PointsLieOnTheCurve) {
    const auto arc = Path({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    VQ::TmpPolygon<float> out;
    VQ::FlattenBezierPath(arc, out, 0.0f, 2, false);
    // t = 0, 1/4, 1/2, 3/4, 1 of the cubic
    EXPECT_EQ(Points(out), (std::vector<FPoint>{{0, 0}, {15.625f, 56.25f}, {50, 75}, {84.375f, 56.25f}, {100, 0}}));
}

TEST(SubdivideBezier, LoopBelowTheTopStopsAtOnce) {
    // Only end points are compared, so a closed loop looks finished.
    const FPoint loop[4] = {{0, 0}, {100, 100}, {-100, 100}, {0, 0}};
    VQ::Array<FPoint> points;
    // Depth 5 is below top depth 6 and the loop's ends coincide, so the call returns before adding
    // anything.
    VQ::SubdivideBezier(points, loop, 1.0f, 5, 6);
    EXPECT_EQ(points.Count(), 0);
    // At the top level the split happens anyway and adds the curve midpoint (0, 75); the halves
    // then get depth 0 and add nothing more.
    VQ::SubdivideBezier(points, loop, 1.0f, 1, 1);
    EXPECT_EQ(Points(points), (std::vector<FPoint>{{0, 75}}));
}

TEST(SubdivideBezier, TopLevelAlwaysSplits) {
    const FPoint p[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    VQ::Array<FPoint> points;
    // All four points coincide. The top-level split adds its midpoint, and the depth-2 halves then
    // stop because their ends lie within the tolerance.
    VQ::SubdivideBezier(points, p, 10.0f, 3, 3);
    EXPECT_EQ(points.Count(), 1);
    VQ::SubdivideBezier(points, p, 10.0f, 2, 3);  // below the top: close enough
    EXPECT_EQ(points.Count(), 1);
    // Depth 0 returns before the tolerance test is reached.
    VQ::SubdivideBezier(points, p, 10.0f, 0, 0);
    EXPECT_EQ(points.Count(), 1);
}

}  // namespace
