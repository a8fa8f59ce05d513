#pragma once
// Point mappings between a rectangle and a quadrilateral (corners P0 top
// left, P1 top right, P2 bottom right, P3 bottom left): the free-transform
// outline and the mesh nodes follow them.

#include "engine/core/array.h"
#include "engine/core/geometry.h"

namespace VQ {

// The intersection of the lines p + t1 d1 and q + t2 d2. A zero direction
// becomes the normal of the other one (the foot of the perpendicular); two
// zero directions meet only when p equals q. False for parallel lines. Any
// out pointer may be null.
bool CrossLines(TmpPoint<double> d1, TmpPoint<double> p, TmpPoint<double> d2, TmpPoint<double> q,
                TmpPoint<double>* point, double* t1, double* t2);

// Maps a point of the axis-aligned rectangle onto the quadrilateral's
// bilinear patch in place. False, the point unchanged, for an invalid or
// empty rectangle, fewer than four corners, or parallel construction lines.
bool QuadMapFromRect(TmpPoint<float>& point, const TmpRect<float>& rect, const Array<TmpPoint<float>>& quad);

// Where the horizontal line at y crosses a quadrilateral edge: x, the
// parameter along the edge (0 at its start) and the edge index (edge k runs
// from Pk to Pk+1).
struct QuadCrossing {
    double x = 0.0;
    double a = 0.0;
    int edge = 0;
};

// -1, 0 or 1 as a's x is below, equal to or above b's.
int CompareCrossingX(const QuadCrossing& a, const QuadCrossing& b);

// The crossings of the line at y with the edges (horizontal edges left out,
// only crossings on the edge itself kept), sorted by x with equal x merged
// (the later one kept). Returns the number of distinct crossings; out holds
// four.
int QuadScanlineCrossings(const Array<TmpPoint<float>>& quad, double y, QuadCrossing out[4]);

// Maps a point inside the quadrilateral to (u, v) in the unit square in
// place, along the scanline through it. False, the point set to (0, 0), when
// that scanline does not give two distinct crossings.
bool QuadMapToUnitSquare(TmpPoint<float>& point, const Array<TmpPoint<float>>& quad);

}  // namespace VQ
