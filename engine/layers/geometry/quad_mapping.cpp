/*
 * Maps points between an axis-aligned rectangle or the unit square and a quadrilateral's corners.
 * The forward map turns the point into fractions u and v of the rectangle, builds one line across
 * the patch at height v and one at width u from corner interpolations, and intersects them with
 * CrossLines. The inverse uses QuadScanlineCrossings to find where the point's horizontal line
 * meets the edges, places each crossing on the unit square's border, and interpolates between the
 * two leftmost.
 */
#include "engine/layers/geometry/quad_mapping.h"

namespace VQ {

namespace {

using PointD = TmpPoint<double>;

PointD ToDouble(const TmpPoint<float>& p) { return {p.x, p.y}; }

PointD Lerp(const PointD& a, const PointD& b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

}  // namespace

bool CrossLines(PointD d1, PointD p, PointD d2, PointD q, PointD* point, double* t1, double* t2) {
    const bool zero1 = d1.x == 0.0 && d1.y == 0.0;
    const bool zero2 = d2.x == 0.0 && d2.y == 0.0;
    if (zero1 && zero2) {
        if (!(p == q)) return false;
        if (point) *point = p;
        if (t1) *t1 = 0.0;
        if (t2) *t2 = 0.0;
        return true;
    }
    if (zero1) d1 = {d2.y, -d2.x};
    if (zero2) d2 = {d1.y, -d1.x};
    // Cramer's rule on p + s d1 = q + t2 d2; a zero determinant means parallel directions, and
    // then nothing is written.
    const double det = d1.x * d2.y - d1.y * d2.x;
    if (det == 0.0) return false;
    const double s = ((p.y - q.y) * d2.x - (p.x - q.x) * d2.y) / det;
    if (point) *point = {p.x + s * d1.x, p.y + s * d1.y};
    if (t1) *t1 = s;
    if (t2) {
        // t2 comes from a nonzero component of d2 so as not to divide by zero, e.g. d2 = (0, 1)
        // uses the y row.
        if (d2.x != 0.0)
            *t2 = (s * d1.x + p.x - q.x) / d2.x;
        else if (d2.y != 0.0)
            *t2 = (s * d1.y + p.y - q.y) / d2.y;
        else
            *t2 = 0.0;
    }
    return true;
}

bool QuadMapFromRect(TmpPoint<float>& point, const TmpRect<float>& rect, const Array<TmpPoint<float>>& quad) {
    // A zero width or height would divide by zero below; these and invalid rects fail before the
    // point is touched.
    if (!rect.IsValid() || rect.x2 == rect.x1 || rect.y2 == rect.y1 || quad.Count() < 4) return false;
    const double v = (double{point.y} - rect.y1) / (double{rect.y2} - rect.y1);
    // u and v are not clamped, so points outside the rectangle extrapolate the patch; rect 0..100
    // by 0..50 and point (50, 25) give u = v = 0.5.
    const double u = (double{point.x} - rect.x1) / (double{rect.x2} - rect.x1);
    const PointD p0 = ToDouble(quad[0]), p1 = ToDouble(quad[1]), p2 = ToDouble(quad[2]), p3 = ToDouble(quad[3]);
    // The line at height v across the patch meets the line at width u in B(u, v).
    const PointD a = Lerp(p0, p3, v), b = Lerp(p1, p2, v);
    // c and d lie on edges P0-P1 and P3-P2 at fraction u; for corners (10,0), (50,10), (60,70),
    // (0,40) and u = v = 0.5, a = (5,20), b = (55,40), c = (30,5), d = (30,55), and the lines meet
    // at (30,30).
    const PointD c = Lerp(p0, p1, u), d = Lerp(p3, p2, u);
    PointD hit;
    if (!CrossLines(b - a, a, d - c, c, &hit, nullptr, nullptr)) return false;
    point = {static_cast<float>(hit.x), static_cast<float>(hit.y)};
    return true;
}

int CompareCrossingX(const QuadCrossing& a, const QuadCrossing& b) { return (a.x > b.x) - (a.x < b.x); }

int QuadScanlineCrossings(const Array<TmpPoint<float>>& quad, double y, QuadCrossing out[4]) {
    if (quad.Count() < 4) return 0;
    QuadCrossing found[4];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const PointD from = ToDouble(quad[k]), to = ToDouble(quad[(k + 1) % 4]);
        // A horizontal edge would divide by zero; a scanline at its height still meets the
        // neighbouring edges at its endpoints.
        if (from.y == to.y) continue;
        const double a = (y - from.y) / (to.y - from.y);
        // Only crossings on the edge itself bound the quadrilateral.
        if (!(a >= 0.0 && a <= 1.0)) continue;
        QuadCrossing c{from.x + (to.x - from.x) * a, a, k};
        int i = n++;
        // Insertion sort on x; the strict comparison keeps equal x in edge order, so the later
        // edge ends up after.
        for (; i > 0 && CompareCrossingX(found[i - 1], c) > 0; --i) found[i] = found[i - 1];
        found[i] = c;
    }
    int distinct = 0;
    for (int i = 0; i < n; ++i) {
        // At a shared corner the edge ending there (a = 1) and the one starting there (a = 0) give
        // the same x and collapse to one entry.
        if (distinct > 0 && CompareCrossingX(out[distinct - 1], found[i]) == 0)
            out[distinct - 1] = found[i];
        else
            out[distinct++] = found[i];
    }
    return distinct;
}

namespace {

// Edge 0 lies on the top, 1 on the right, 2 on the bottom run right to left and 3 on the left run
// bottom to top, following the corner order.
PointD UnitSquarePoint(const QuadCrossing& c) {
    switch (c.edge) {
        case 0: return {c.a, 0.0};
        case 1: return {1.0, c.a};
        case 2: return {1.0 - c.a, 1.0};
        default: return {0.0, 1.0 - c.a};
    }
}

}  // namespace

bool QuadMapToUnitSquare(TmpPoint<float>& point, const Array<TmpPoint<float>>& quad) {
    QuadCrossing crossings[4];
    const int n = QuadScanlineCrossings(quad, point.y, crossings);
    // Only the two leftmost crossings are used; a scanline above or below the quad gives none, and
    // one through a lone corner gives one merged crossing.
    if (n < 2 || crossings[0].x == crossings[1].x) {
        point = {0.0f, 0.0f};
        return false;
    }
    // t is the point's fraction of the way between the two crossings; interpolating their border
    // points by t gives (u, v).
    const double t = (point.x - crossings[0].x) / (crossings[1].x - crossings[0].x);
    const PointD uv = Lerp(UnitSquarePoint(crossings[0]), UnitSquarePoint(crossings[1]), t);
    point = {static_cast<float>(uv.x), static_cast<float>(uv.y)};
    return true;
}

}  // namespace VQ
