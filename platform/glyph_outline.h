#pragma once
// Glyph outlines in the native record form of TrueType outlines (per contour
// a header {byte count, type 24, start point}, then curve records {type,
// point count, points}, points as 16.16 fixed values with y pointing up) and
// their conversion into the engine's contour lists, flattened or as cubic
// Bezier control points.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/geometry.h"

namespace platform {

inline constexpr std::uint16_t kOutlineLine = 1;
inline constexpr std::uint16_t kOutlineQSpline = 2;
inline constexpr std::uint16_t kOutlineCSpline = 3;  // only from cubic (CFF) fonts
inline constexpr std::uint32_t kOutlinePolygon = 24;

// Writes native records into a byte buffer.
class NativeOutlineWriter {
public:
    // x, y in 16.16 fixed point.
    void BeginContour(std::int32_t x, std::int32_t y);
    void AddCurve(std::uint16_t type, std::span<const std::int32_t> xy);  // pairs
    void EndContour();
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t contourStart_ = 0;
};

// Segments of a flattened piece: trunc(length of the control polygon / step), at least 2.
int FlattenSegments(float controlPolygonLength, float step);

// Appends one polygon per contour to out; the y axis is flipped to point
// down. False (with the polygons of the whole contours read so far) when a
// record claims more bytes than the buffer holds or an unknown type.
bool ConvertNativeOutline(std::span<const std::uint8_t> bytes, float step, bool bezier,
                          VQ::TmpPolyPolygon<float>& out);

}  // namespace platform
