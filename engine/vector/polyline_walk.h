#pragma once
// Walking along a polyline by length, and moving point lists whole: what the
// mesh's grid lines and alignment points are built from.

#include "engine/core/array.h"
#include "engine/core/geometry.h"

namespace VQ {

// The point at fraction f of the polyline's length (the closing segment
// counts when the polyline's flag is set), and the angle (atan2 of dy, dx)
// of the segment it lies on when angle is given. f = 1 gives the last point;
// f beyond 1, or at most 0, gives the first. False, nothing written, for an
// empty polyline; one point gives that point at angle 0.
bool PointAtFraction(const TmpPolygon<float>& line, TmpPoint<float>& out, float f, float* angle);

// Reverses the order of the points in place.
void ReversePoints(Array<TmpPoint<float>>& points);

// Appends other's points and leaves other empty with its storage freed.
void AppendMove(Array<TmpPoint<float>>& to, Array<TmpPoint<float>>& other);

}  // namespace VQ
