#pragma once
// Small float geometry of the tools: point arithmetic, rectangle edges,
// point-list removal, line intersection, the arc through three points, and
// the rotation-centre marker.

#include <cmath>
#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {

class Pinsel;

inline float Length(const TmpPoint<float>& p) { return std::sqrt(p.x * p.x + p.y * p.y); }
inline TmpPoint<float> Difference(const TmpPoint<float>& a, const TmpPoint<float>& b) { return {a.x - b.x, a.y - b.y}; }
inline TmpPoint<float> Negate(const TmpPoint<float>& p) { return {-p.x, -p.y}; }

// Adds the deltas to the corners of a valid rectangle; an invalid one stays.
inline void MoveEdges(TmpRect<float>& r, float dx1, float dy1, float dx2, float dy2) {
    if (!r.IsValid()) return;
    r.x1 += dx1;
    r.y1 += dy1;
    r.x2 += dx2;
    r.y2 += dy2;
}

// Two invalid rectangles are equal whatever their corners hold; a valid one
// equals only a valid one with the same corners.
template <class T>
bool SameRect(const TmpRect<T>& a, const TmpRect<T>& b) {
    if (a.IsValid() != b.IsValid()) return false;
    if (!a.IsValid()) return true;
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Removes n points at index keeping the order when n >= 0 and index + n is
// below the count; otherwise cuts the list down to index points. Answers n.
int RemovePointsAt(Array<TmpPoint<float>>& points, int index, int n);

// Where the line through p1 with direction d1 meets the line through p2 with
// direction d2: the point, t on the first line and u on the second. False
// for parallel lines. Each output is written only when given.
bool LineIntersect(const TmpPoint<float>& d1, const TmpPoint<float>& p1, const TmpPoint<float>& d2,
                   const TmpPoint<float>& p2, TmpPoint<float>* point, float* t, float* u);

// The arc from p1 to p2 bulging towards p3 (p3's distance from the chord
// sets the bulge): its centre, start and end angles (start below end),
// radius, whether it runs from p2 to p1, and its length. False when p1 = p2
// or p3 lies on the line p1 p2. Each output is written only when given.
bool CircleThroughThreePoints(const TmpPoint<float>& p1, const TmpPoint<float>& p2, const TmpPoint<float>& p3,
                              TmpPoint<float>* centre, double* start, double* end, double* radius, bool* reversed,
                              double* arcLength);

// Makes the guide shapes of the rotation-centre marker. The vector side
// installs it; the shapes keep their screen size at every zoom.
class CentreMarkMaker {
public:
    virtual ~CentreMarkMaker() = default;
    // New shapes anchored at the point, owned by the caller.
    virtual FBitmap::Guide* MakeFixedOval(const TmpPoint<float>& anchor, const TmpRect<float>& box, int value) = 0;
    virtual FBitmap::Guide* MakeFixedLine(const TmpPoint<float>& anchor, const TmpPoint<float>& from,
                                          const TmpPoint<float>& to, int value) = 0;
};

inline CentreMarkMaker*& InstalledCentreMarkMaker() {
    static CentreMarkMaker* maker = nullptr;
    return maker;
}

// A circle with a cross at the point on guide row 0 of the engine's guide
// layer; the circle carries the value. Nothing without a guide layer or an
// installed maker.
void AddCentreMark(Pinsel& engine, const TmpPoint<float>& point, int value);

}  // namespace VQ
