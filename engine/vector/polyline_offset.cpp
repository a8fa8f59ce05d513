#include "engine/vector/polyline_offset.h"

#include <cmath>

namespace VQ::FStroke {

namespace {

using FPoint = TmpPoint<float>;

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
    if (d > limit && d > 0.0f) join = {end.x + dx * limit / d, end.y + dy * limit / d};
}

void JoinSide(FPoint ia, FPoint ib, FPoint ja, FPoint jb, FPoint end, float width, FPoint& point, float& t) {
    const float idx = ib.x - ia.x;
    const float idy = ib.y - ia.y;
    const float jdx = jb.x - ja.x;
    const float jdy = jb.y - ja.y;
    if (jdx * idy == jdy * idx || !IntersectOffsetLines(ia, ib, ja, jb, point, t)) {
        point = ib;
        t = 1.0f;
    }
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
        if (pdy * ndx == ndy * pdx) {
            p.to = p.leftTo = p.rightTo = to;
            if (p.from.x == p.to.x && p.from.y == p.to.y) segments.pop_back();
            return;
        }
    }
    segments.push_back({from, to, from, to, from, to});
}

void BuildSegments(std::vector<OffsetSegment>& segments, const TmpPolygon<float>& polyline, bool closed) {
    segments.clear();
    if (polyline.IsEmpty()) return;
    FPoint last = polyline[0];
    for (std::int32_t i = 1; i < polyline.Count(); ++i) {
        const FPoint p = polyline[i];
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
    t = ((a0.y - b0.y) * dB.x - (a0.x - b0.x) * dB.y) / det;
    point = {a0.x + t * dA.x, a0.y + t * dA.y};
    return std::isfinite(t);
}

void OffsetPolyline(TmpPolyPolygon<float>& out, const TmpPolygon<float>& polyline, float rightWidth, float leftWidth) {
    const bool closed = polyline.flag != 0;
    std::vector<OffsetSegment> segs;
    BuildSegments(segs, polyline, closed);
    if (segs.empty()) return;
    const float lw = std::fabs(leftWidth);
    const float rw = std::fabs(rightWidth);
    for (OffsetSegment& s : segs) {
        const float dx = s.to.x - s.from.x;
        const float dy = s.to.y - s.from.y;
        const float l2 = dx * dx + dy * dy;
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
        const OffsetSegment& b = segs[(i + 1) % n];
        JoinSide(a.rightFrom, a.rightTo, b.rightFrom, b.rightTo, a.to, rw, joins[i].right, joins[i].rightT);
        JoinSide(a.leftFrom, a.leftTo, b.leftFrom, b.leftTo, a.to, lw, joins[i].left, joins[i].leftT);
    }
    const Join none;
    for (std::size_t j = 0; j < n; ++j) {
        const Join& p = (!closed && j == 0) ? none : joins[(j + n - 1) % n];
        const Join& q = (!closed && j == n - 1) ? none : joins[j];
        const OffsetSegment& s = segs[j];
        TmpPolygon<float> band(100, 8);
        if (p.leftT > 1.0f) band.Add(p.left);
        band.Add(s.leftFrom);
        band.Add(s.leftTo);
        if (q.leftT > 1.0f) band.Add(q.left);
        if (q.rightT > 1.0f) band.Add(q.right);
        band.Add(s.rightTo);
        band.Add(s.rightFrom);
        if (p.rightT > 1.0f) band.Add(p.right);
        band.flag = 1;
        out.Add(band);
    }
}

}  // namespace VQ::FStroke
