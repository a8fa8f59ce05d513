/*
 * Implements the tools' point-list removal, line intersection, three-point arc and centre mark.
 * CircleThroughThreePoints calls LineIntersect twice: first to place a bulge point on the chord's
 * perpendicular bisector, then to find the centre. If either intersection fails it returns before
 * writing any output. AddCentreMark reads the maker held by InstalledCentreMarkMaker and hands the
 * finished shapes to the engine's guide layer.
 */
#include "engine/tools/tool_geometry.h"

#include <cmath>
#include <memory>

#include "engine/tools/pinsel.h"

namespace VQ {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// The angle lies in (-pi, pi] by atan2, and a zero vector gives 0.
double AngleOf(double dx, double dy) { return (dx == 0.0 && dy == 0.0) ? 0.0 : std::atan2(dy, dx); }

}  // namespace

int RemovePointsAt(Array<TmpPoint<float>>& points, int index, int n) {
    const int count = points.Count();
    // Clamps the index into 0..count, so a negative index acts as 0 and one past the end acts as
    // the count.
    if (index < 0) index = 0;
    if (index > count) index = count;
    int keepTail = 0;
    // The 64-bit sum keeps this test from overflowing when n is large. Example: with 5 points,
    // index 1 and n 2 keep a tail of 2, so points 3 and 4 move to slots 1 and 2 and 3 points
    // remain.
    if (n >= 0 && std::int64_t{index} + n < count) keepTail = count - index - n;
    for (int i = 0; i < keepTail; ++i) points[index + i] = points[index + n + i];
    const int newCount = index + keepTail;
    while (points.Count() > newCount) points.RemoveAt(points.Count() - 1);
    // Answers the requested n, not the number of points actually removed.
    return n;
}

bool LineIntersect(const TmpPoint<float>& d1, const TmpPoint<float>& p1, const TmpPoint<float>& d2,
                   const TmpPoint<float>& p2, TmpPoint<float>* point, float* t, float* u) {
    // This is the cross product of the directions. It is zero when they are parallel or either one
    // is zero, and then no output is touched.
    const float den = d1.x * d2.y - d1.y * d2.x;
    if (den == 0.0f) return false;
    // Solves p1 + t*d1 = p2 + u*d2 by crossing both sides with d2. Example: d1 (1,0), p1 (0,2), d2
    // (0,2), p2 (3,0) give den 2 and t = 6 / 2 = 3, so the point is (3,2).
    const float tt = ((p1.y - p2.y) * d2.x - (p1.x - p2.x) * d2.y) / den;
    if (point) *point = TmpPoint<float>(p1.x + tt * d1.x, p1.y + tt * d1.y);
    if (t) *t = tt;
    if (u) {
        // u comes from whichever component of d2 is not zero, x first. In the example d2.x is 0,
        // so u = (2 - 0) / 2 = 1.
        if (d2.x != 0.0f)
            *u = (p1.x + tt * d1.x - p2.x) / d2.x;
        else if (d2.y != 0.0f)
            *u = (p1.y + tt * d1.y - p2.y) / d2.y;
        else
            *u = 0.0f;
    }
    return true;
}

bool CircleThroughThreePoints(const TmpPoint<float>& p1, const TmpPoint<float>& p2, const TmpPoint<float>& p3,
                              TmpPoint<float>* centre, double* start, double* end, double* radius, bool* reversed,
                              double* arcLength) {
    const TmpPoint<float> mid((p1.x + p2.x) * 0.5f, (p1.y + p2.y) * 0.5f);
    const TmpPoint<float> d = Difference(p2, p1);
    TmpPoint<float> bulge;
    // Meets the line through p3 parallel to the chord with the chord's perpendicular bisector. The
    // bulge therefore sits on the bisector at p3's distance from the chord, and this fails only
    // when p1 equals p2.
    if (!LineIntersect(d, p3, TmpPoint<float>(d.y, -d.x), mid, &bulge, nullptr, nullptr)) return false;

    // The centre lies on the perpendicular bisectors of p1-bulge and p2-bulge.
    const TmpPoint<float> m1((p1.x + bulge.x) * 0.5f, (p1.y + bulge.y) * 0.5f);
    const TmpPoint<float> m2((p2.x + bulge.x) * 0.5f, (p2.y + bulge.y) * 0.5f);
    const TmpPoint<float> e1 = Difference(bulge, p1);
    const TmpPoint<float> e2 = Difference(bulge, p2);
    TmpPoint<float> c;
    // Fails when the bulge is the chord's midpoint, that is when p3 lies on the line p1 p2,
    // because the two bisectors are then parallel.
    if (!LineIntersect(TmpPoint<float>(e1.y, -e1.x), m1, TmpPoint<float>(e2.y, -e2.x), m2, &c, nullptr, nullptr))
        return false;

    double a1 = AngleOf(double{p1.x} - c.x, double{p1.y} - c.y);
    const double a2 = AngleOf(double{p2.x} - c.x, double{p2.y} - c.y);
    double ab = AngleOf(double{bulge.x} - c.x, double{bulge.y} - c.y);
    // e is p2's angle lifted to at least a1, so a counterclockwise sweep from a1 to e runs from p1
    // to p2. ab is lifted the same way when it falls below a1.
    double e = a2;
    if (a2 < a1) e += kTwoPi;
    bool wrapped = false;
    if (ab < a1) {
        ab += kTwoPi;
        wrapped = a1 > ab;
    }
    double s = a1;
    double f = e;
    bool rev = false;
    // If the bulge lies beyond e, that sweep misses it and the arc runs from p2 to p1, with its
    // end lifted above its start. Example: p1 (0,0), p2 (2,0), p3 (5,1) give bulge (1,1) and
    // centre (1,0), with a1 pi, e 2pi and ab 5pi/2, so the arc is 0..pi, reversed.
    if (wrapped || e < ab) {
        s = a2;
        f = a1 < a2 ? a1 + kTwoPi : a1;
        rev = true;
    }
    const double dx = double{p1.x} - c.x;
    const double dy = double{p1.y} - c.y;
    // The radius is measured to p1. The length r*(f - s) is never negative, since f is at least s
    // on both branches.
    const double r = std::sqrt(dx * dx + dy * dy);
    if (centre) *centre = c;
    if (start) *start = s;
    if (end) *end = f;
    if (radius) *radius = r;
    if (reversed) *reversed = rev;
    if (arcLength) *arcLength = r * (f - s);
    return true;
}

void AddCentreMark(Pinsel& engine, const TmpPoint<float>& point, int value) {
    CentreMarkMaker* maker = InstalledCentreMarkMaker();
    if (!engine.guideLayer || !maker) return;
    FBitmap::GuideRow row;
    try {
        // Each shape stays in a unique_ptr until it joins the row, so a throw from a later Make
        // call frees the earlier shapes.
        std::unique_ptr<FBitmap::Guide> oval(maker->MakeFixedOval(point, TmpRect<float>(-10, -10, 10, 10), value));
        std::unique_ptr<FBitmap::Guide> across(
            maker->MakeFixedLine(point, TmpPoint<float>(-10, 0), TmpPoint<float>(10, 0), -1));
        std::unique_ptr<FBitmap::Guide> down(
            maker->MakeFixedLine(point, TmpPoint<float>(0, -10), TmpPoint<float>(0, 10), -1));
        // The row is reserved before any shape leaves its unique_ptr, and a null shape from the
        // maker is skipped.
        row.Reserve(3);
        for (auto* shape : {&oval, &across, &down})
            if (*shape) row.Add(shape->release());
    } catch (...) {
        // Frees the shapes already moved into the row; the others went with their unique_ptrs. The
        // exception then passes on to the caller.
        for (FBitmap::Guide* g : row) delete g;
        throw;
    }
    // The oval, the across line and the down line reach guide row 0 in that order. Only the oval
    // carries the value; the lines get -1.
    engine.guideLayer->AddGuides(row, 0, true);
}

}  // namespace VQ
