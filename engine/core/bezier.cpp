#include "engine/core/bezier.h"

#include <algorithm>
#include <cmath>

namespace VQ {

namespace {

TmpPoint<float> Mid(const TmpPoint<float>& a, const TmpPoint<float>& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

struct Halves {
    TmpPoint<float> left[4];
    TmpPoint<float> right[4];
};

// de Casteljau split at t = 0.5; left[3] == right[0] is the curve's midpoint.
Halves Split(const TmpPoint<float> (&p)[4]) {
    const TmpPoint<float> l1 = Mid(p[0], p[1]);
    const TmpPoint<float> h = Mid(p[1], p[2]);
    const TmpPoint<float> r2 = Mid(p[2], p[3]);
    const TmpPoint<float> l2 = Mid(l1, h);
    const TmpPoint<float> r1 = Mid(h, r2);
    const TmpPoint<float> m = Mid(l2, r1);
    return {{p[0], l1, l2, m}, {m, r1, r2, p[3]}};
}

}  // namespace

void SubdivideBezier(Array<TmpPoint<float>>& points, const TmpPoint<float> (&p)[4], float tolerance, int depth,
                     int topDepth) {
    if (depth < 1) return;
    // The test looks at end points only, so a loop whose ends meet stops early.
    if (depth != topDepth && std::fabs(p[3].y - p[0].y) <= tolerance && std::fabs(p[3].x - p[0].x) <= tolerance)
        return;
    const Halves h = Split(p);
    SubdivideBezier(points, h.left, tolerance, depth - 1, topDepth);
    points.Add(h.left[3]);
    SubdivideBezier(points, h.right, tolerance, depth - 1, topDepth);
}

double ControlPolygonLength(const TmpPoint<float> (&p)[4]) {
    double length = 0;
    for (int i = 1; i < 4; ++i) length += std::hypot(double{p[i].x} - p[i - 1].x, double{p[i].y} - p[i - 1].y);
    return length;
}

int BoundedBezierDepth(double controlLength, int segments, float tolerance, int topDepth) {
    // A piece goes on halving only while its ends lie further apart than the
    // tolerance, so the points made grow with the control polygons' length:
    // a path far longer than any label could hold gets a shallower depth.
    constexpr double kMaxLengthInTolerances = 1 << 15;
    constexpr double kMaxPoints = 1 << 15;
    // A length that is not a number (a point at NaN or infinity) stops no
    // halving early either: bounded like the longest.
    if (segments < 1 || (std::isfinite(controlLength) &&
                         controlLength <= kMaxLengthInTolerances * std::max(tolerance, 1e-3f)))
        return topDepth;
    const int fits = static_cast<int>(std::floor(std::log2(std::max(2.0, kMaxPoints / segments))));
    return std::max(1, std::min(topDepth, fits));
}

void FlattenBezierPath(const TmpPolygon<float>& path, TmpPolygon<float>& out, float tolerance, int topDepth,
                       bool keepStraight) {
    const int segments = path.Count() > 0 ? (path.Count() - 1) / 3 : 0;
    double length = 0;
    for (int i = 0; i < segments; ++i)
        length += ControlPolygonLength({path[3 * i], path[3 * i + 1], path[3 * i + 2], path[3 * i + 3]});
    topDepth = BoundedBezierDepth(length, segments, tolerance, topDepth);
    for (int i = 0; i < segments; ++i) {
        const TmpPoint<float> p[4] = {path[3 * i], path[3 * i + 1], path[3 * i + 2], path[3 * i + 3]};
        out.Add(p[0]);
        if (keepStraight && p[0] == p[1] && p[2] == p[3]) continue;
        if (topDepth < 1) continue;
        // The first split is made whatever the segment's size.
        const Halves h = Split(p);
        SubdivideBezier(out, h.left, tolerance, topDepth - 1, topDepth);
        out.Add(h.left[3]);
        SubdivideBezier(out, h.right, tolerance, topDepth - 1, topDepth);
    }
    if (segments > 0) out.Add(path[3 * segments]);
    out.flag = path.flag;
}

}  // namespace VQ
