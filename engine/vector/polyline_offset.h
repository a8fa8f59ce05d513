#pragma once
// Strokes a polyline: the band at two distances either side of it, as one
// small polygon per segment, mitred at the joins (limited to ten times the
// width of that side) and cut square at the ends of an open line. Filled
// each by itself with added coverage, the polygons cover the band.

#include <vector>

#include "engine/core/geometry.h"

namespace VQ::FStroke {

struct OffsetSegment {
    TmpPoint<float> from, to;
    TmpPoint<float> leftFrom, leftTo;
    TmpPoint<float> rightFrom, rightTo;
};

// Segments between the distinct points, collinear neighbours merged, with
// the closing segment when closed.
void BuildSegments(std::vector<OffsetSegment>& segments, const TmpPolygon<float>& polyline, bool closed);
void AddSegment(std::vector<OffsetSegment>& segments, TmpPoint<float> from, TmpPoint<float> to);

// The parameter along a (0 at a0, 1 at a1) where the lines through a and b
// meet, and the point; false for parallel lines.
bool IntersectOffsetLines(TmpPoint<float> a0, TmpPoint<float> a1, TmpPoint<float> b0, TmpPoint<float> b1,
                          TmpPoint<float>& point, float& t);

// rightWidth lies on (-dy, dx) of each segment, leftWidth on (dy, -dx);
// only magnitudes count.
void OffsetPolyline(TmpPolyPolygon<float>& out, const TmpPolygon<float>& polyline, float rightWidth, float leftWidth);
// The bounds OffsetPolyline's polygons would have (TmpPolyPolygon::GetBounds),
// without making them.
TmpRect<float> OffsetPolylineBounds(const TmpPolygon<float>& polyline, float rightWidth, float leftWidth);

}  // namespace VQ::FStroke
