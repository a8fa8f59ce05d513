/*
 * Polyline helpers. PointAtFraction finds the point lying a given fraction along a polyline's
 * length, including the closing segment when the polyline is closed, and can also report that
 * segment's angle. ReversePoints and AppendMove reorder and transfer point arrays.
 */
#include "engine/vector/polyline_walk.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace VQ {

namespace {

double SegmentLength(const TmpPoint<float>& a, const TmpPoint<float>& b) {
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

float SegmentAngle(const TmpPoint<float>& a, const TmpPoint<float>& b) {
    return std::atan2(b.y - a.y, b.x - a.x);
}

}  // namespace

bool PointAtFraction(const TmpPolygon<float>& line, TmpPoint<float>& out, float f, float* angle) {
    const std::int32_t n = line.Count();
    if (n == 0) return false;
    if (angle) *angle = 0.0f;
    out = line[0];
    if (n == 1) return true;
    const bool closed = line.flag != 0;
    const std::int32_t segments = closed ? n : n - 1;
    auto end = [&](std::int32_t k) -> const TmpPoint<float>& { return line[k + 1 < n ? k + 1 : 0]; };
    // A fraction of exactly 1 returns the last end point directly, with no accumulated rounding.
    if (f == 1.0f) {
        out = end(segments - 1);
        if (angle) *angle = SegmentAngle(line[segments - 1], out);
        return true;
    }
    // A fraction at or below 0, or NaN, leaves the first point and angle 0.
    if (!(f > 0.0f)) return true;
    double total = 0.0;
    for (std::int32_t k = 0; k < segments; ++k) total += SegmentLength(line[k], end(k));
    // Example: segments of length 3 and 7 with f 0.5 give target 5, which falls 2/7 of the way
    // along the second segment.
    const double target = f * total;
    double walked = 0.0;
    for (std::int32_t k = 0; k < segments; ++k) {
        const double length = SegmentLength(line[k], end(k));
        // Zero-length segments are skipped, so t never divides by zero.
        if (length == 0.0) continue;
        if (walked + length >= target) {
            const double t = (target - walked) / length;
            const TmpPoint<float>& a = line[k];
            const TmpPoint<float>& b = end(k);
            out = {static_cast<float>(a.x + t * (b.x - a.x)), static_cast<float>(a.y + t * (b.y - a.y))};
            if (angle) *angle = SegmentAngle(a, b);
            return true;
        }
        walked += length;
    }
    return true;  // beyond the end: the first point stays
}

void ReversePoints(Array<TmpPoint<float>>& points) { std::reverse(points.begin(), points.end()); }

void AppendMove(Array<TmpPoint<float>>& to, Array<TmpPoint<float>>& other) {
    if (to.Capacity() < to.Count() + other.Count()) to.Reserve(other.Count());
    for (const TmpPoint<float>& p : other) to.Add(p);
    // After copying, the source array is freed, so its points are moved rather than shared.
    other.Free();
}

}  // namespace VQ
