#pragma once
// Flattening of cubic Bezier curves into points by midpoint subdivision.

#include "engine/core/array.h"
#include "engine/core/geometry.h"

namespace VQ {

// Appends the interior points of one cubic segment p[0..3], splitting it in
// halves depth levels deep. Below the top level a half stops splitting once
// its end points lie within tolerance of each other in x and y; the segment's
// own end points are left to the caller.
void SubdivideBezier(Array<TmpPoint<float>>& points, const TmpPoint<float> (&p)[4], float tolerance, int depth,
                     int topDepth);

// The length of a segment's control polygon, which its curve never exceeds.
double ControlPolygonLength(const TmpPoint<float> (&p)[4]);

// The depth to flatten segments whose control polygons measure controlLength
// in all: topDepth, or less for a path so long that topDepth would make more
// points than any drawing of a label needs.
int BoundedBezierDepth(double controlLength, int segments, float tolerance, int topDepth);

// Appends the flattened form of a Bezier path (3n + 1 points: start, two
// control points and end per segment, each end starting the next) to out and
// gives out the path's flag byte. With keepStraight, a segment whose control
// points sit on its ends stays one straight line.
void FlattenBezierPath(const TmpPolygon<float>& path, TmpPolygon<float>& out, float tolerance, int topDepth,
                       bool keepStraight);

}  // namespace VQ
