/*
 * Strokes a polyline into bands. BuildSegments drops repeated points and merges collinear
 * neighbours. ForEachBand then shifts each segment by the two side widths and intersects each pair
 * of neighbouring offset lines to find miter points. From these it emits one polygon of up to
 * eight points per segment. OffsetPolyline stores the polygons and OffsetPolylineBounds only takes
 * their bounds, so both see the same geometry.
 */
#include "engine/vector/polyline_offset.h"

#include <algorithm>
#include <cmath>

namespace VQ::FStroke {

namespace {

using FPoint = TmpPoint<float>;

// The points where each side's offset lines of segment i and i + 1 meet. T is the parameter along
// segment i's line, and T > 1 adds a miter point; the default T of 0 adds none.
struct Join {
    FPoint left, right;
    float leftT = 0.0f;
    float rightT = 0.0f;
};

// Pulls an outer join back to at most limit from the segment's end.
void LimitMiter(FPoint& join, FPoint end, float limit) {
    const float dx = join.x - end.x;
    const float dy = join.y - end.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // The d > 0 test keeps the scaling from dividing by zero. Example: a limit of 20 and a join 50
    // away move the join to 20 along the same direction.
    if (d > limit && d > 0.0f) join = {end.x + dx * limit / d, end.y + dy * limit / d};
}

void JoinSide(FPoint ia, FPoint ib, FPoint ja, FPoint jb, FPoint end, float width, FPoint& point, float& t) {
    const float idx = ib.x - ia.x;
    const float idy = ib.y - ia.y;
    const float jdx = jb.x - ja.x;
    const float jdy = jb.y - ja.y;
    // Parallel or failed intersections put the join at the offset end with t = 1, which adds no
    // miter point.
    if (jdx * idy == jdy * idx || !IntersectOffsetLines(ia, ib, ja, jb, point, t)) {
        point = ib;
        t = 1.0f;
    }
    // The limit is ten times this side's width, measured from the centre line's end.
    if (t > 1.0f) LimitMiter(point, end, 10.0f * width);
}

}  // namespace

void AddSegment(std::vector<OffsetSegment>& segments, FPoint from, FPoint to) {
    if (!segments.empty()) {
        OffsetSegment& p = segments.back();
        const float pdx = p.to.x - p.from.x;
        const float pdy = p.to.y - p.from.y;
        const float ndx = to.x - from.x;
        const float ndy = to.y - from.y;
        // A zero cross product means the same or opposite direction, so the previous segment is
        // extended. Example: (0,0) to (5,0) followed by (5,0) to (2,0) merges into (0,0) to (2,0).
        // A merge that returns to the start is removed.
        if (pdy * ndx == ndy * pdx) {
            p.to = p.leftTo = p.rightTo = to;
            if (p.from.x == p.to.x && p.from.y == p.to.y) segments.pop_back();
            return;
        }
    }
    // The offset copies start on the centre line; ForEachBand shifts them.
    segments.push_back({from, to, from, to, from, to});
}

void BuildSegments(std::vector<OffsetSegment>& segments, const TmpPolygon<float>& polyline, bool closed) {
    segments.clear();
    if (polyline.IsEmpty()) return;
    FPoint last = polyline[0];
    for (std::int32_t i = 1; i < polyline.Count(); ++i) {
        const FPoint p = polyline[i];
        // Repeated points are skipped, so no segment has zero length; that is what keeps l2
        // nonzero below.
        if (p.x == last.x && p.y == last.y) continue;
        AddSegment(segments, last, p);
        last = p;
    }
    const FPoint first = polyline[0];
    if (closed && (last.x != first.x || last.y != first.y)) AddSegment(segments, last, first);
}

bool IntersectOffsetLines(FPoint a0, FPoint a1, FPoint b0, FPoint b1, FPoint& point, float& t) {
    const FPoint dA = a1 - a0;
    const FPoint dB = b1 - b0;
    const float det = dA.x * dB.y - dA.y * dB.x;
    if (det == 0.0f) return false;
    // Returns false for a non-finite t as well as for parallel lines.
    t = ((a0.y - b0.y) * dB.x - (a0.x - b0.x) * dB.y) / det;
    point = {a0.x + t * dA.x, a0.y + t * dA.y};
    return std::isfinite(t);
}

namespace {

// Each band of the stroke in turn, as its points in polygon order (at
// most eight): put(points, count); first told how many bands follow.
template <class Count, class Put>
void ForEachBand(const TmpPolygon<float>& polyline, float rightWidth, float leftWidth, Count count, Put put) {
    const bool closed = polyline.flag != 0;
    std::vector<OffsetSegment> segs;
    BuildSegments(segs, polyline, closed);
    if (segs.empty()) return;
    count(segs.size());
    const float lw = std::fabs(leftWidth);
    const float rw = std::fabs(rightWidth);
    for (OffsetSegment& s : segs) {
        const float dx = s.to.x - s.from.x;
        const float dy = s.to.y - s.from.y;
        const float l2 = dx * dx + dy * dy;
        // kl is lw divided by the segment's length, so (dy, -dx) * kl has length lw.
        const float kl = std::sqrt(std::fabs(lw * lw / l2));
        const float kr = std::sqrt(std::fabs(rw * rw / l2));
        const FPoint left{dy * kl, -dx * kl};
        const FPoint right{-dy * kr, dx * kr};
        s.leftFrom += left;
        s.leftTo += left;
        s.rightFrom += right;
        s.rightTo += right;
    }
    const std::size_t n = segs.size();
    std::vector<Join> joins(n);
    for (std::size_t i = 0; i < n; ++i) {
        const OffsetSegment& a = segs[i];
        // The index wraps, so an open line's last join pairs with its first segment; the band loop
        // replaces that join with none.
        const OffsetSegment& b = segs[(i + 1) % n];
        JoinSide(a.rightFrom, a.rightTo, b.rightFrom, b.rightTo, a.to, rw, joins[i].right, joins[i].rightT);
        JoinSide(a.leftFrom, a.leftTo, b.leftFrom, b.leftTo, a.to, lw, joins[i].left, joins[i].leftT);
    }
    const Join none;
    for (std::size_t j = 0; j < n; ++j) {
        // The ends of an open line use none (T 0), so they stay square with no miter points.
        const Join& p = (!closed && j == 0) ? none : joins[(j + n - 1) % n];
        const Join& q = (!closed && j == n - 1) ? none : joins[j];
        const OffsetSegment& s = segs[j];
        FPoint band[8];
        int count = 0;
        // The left side runs forward and the right side backward, with miter points at each end,
        // so the points go round the band as one closed polygon.
        if (p.leftT > 1.0f) band[count++] = p.left;
        band[count++] = s.leftFrom;
        band[count++] = s.leftTo;
        if (q.leftT > 1.0f) band[count++] = q.left;
        if (q.rightT > 1.0f) band[count++] = q.right;
        band[count++] = s.rightTo;
        band[count++] = s.rightFrom;
        if (p.rightT > 1.0f) band[count++] = p.right;
        put(band, count);
    }
}

}  // namespace

void OffsetPolyline(TmpPolyPolygon<float>& out, const TmpPolygon<float>& polyline, float rightWidth, float leftWidth) {
    // Room for every band at once: growing by a step per band would move the
    // list again and again, a cost of the square of a long line's points.
    // (There are never more bands than the polyline has points.)
    const auto reserve = [&](std::size_t bands) { out.Reserve(static_cast<std::int32_t>(bands)); };
    ForEachBand(polyline, rightWidth, leftWidth, reserve, [&](const FPoint* points, int count) {
        // Built in place: one block per band.
        TmpPolygon<float>& band = out[out.Add(TmpPolygon<float>(0, 8))];
        band.Reserve(count);
        for (int i = 0; i < count; ++i) band.Add(points[i]);
        band.flag = 1;
    });
}

TmpRect<float> OffsetPolylineBounds(const TmpPolygon<float>& polyline, float rightWidth, float leftWidth) {
    TmpRect<float> bounds;
    ForEachBand(polyline, rightWidth, leftWidth, [](std::size_t) {}, [&](const FPoint* points, int count) {
        // TmpPolygon::GetBounds over the band's points, then the union.
        TmpRect<float> r;
        for (int i = 0; i < count; ++i) {
            const FPoint p = points[i];
            if (!r.IsValid()) {
                r.SetToPoint(p);
                continue;
            }
            r.x1 = std::min(r.x1, p.x);
            r.y1 = std::min(r.y1, p.y);
            r.x2 = std::max(r.x2, p.x);
            r.y2 = std::max(r.y2, p.y);
        }
        bounds.Union(r);
    });
    return bounds;
}

}  // namespace VQ::FStroke
