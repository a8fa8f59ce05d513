#pragma once
// Polygon fills into 8-bit coverage planes: the rasterizer's coverage is
// added into the plane (capped at 255), or written hard-edged.

#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/layers/compose/coverage_plane.h"

namespace VQ {

// full is the rasterizer's full value (callers pass 255); hardEdge turns
// coverage of 127 and more into 255 and ignores the rest. offset (may be
// null) moves the shape in the plane.
void FillPolygonIntoPlane8(CoveragePlane8& plane, const TmpPolygon<float>& polygon, int full, std::uint8_t nonZero,
                           const TmpPoint<float>* offset, std::uint8_t hardEdge);
void FillPolyPolygonIntoPlane8(CoveragePlane8& plane, const TmpPolyPolygon<float>& polygons, int full,
                               std::uint8_t nonZero, const TmpPoint<float>* offset, std::uint8_t hardEdge);

}  // namespace VQ
