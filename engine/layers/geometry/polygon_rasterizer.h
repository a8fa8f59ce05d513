#pragma once
// Anti-aliased scan conversion of filled polygons with exact area coverage.
//
// Every pixel gets the exact area of its unit square that lies inside the
// shape; the result goes to the caller row by row, top to bottom, through a
// callback for one pixel and one for a run of equal pixels. Nothing is drawn
// here: the caller decides what a coverage value does.

#include <cstdint>
#include <limits>

#include "engine/core/geometry.h"

namespace VQ {

// A float point in pixel units (x right, y down); pixel (i, j) is the square
// i <= x < i + 1, j <= y < j + 1.
using RasterPoint = TmpPoint<float>;

// One closed outline: count points, the closing edge back to the first point
// is implied.
struct RasterContour {
    const RasterPoint* points;
    int count;
};

// value is the coverage scaled to the caller's full value: full when the area
// is at least 1, else int(area * full). A span covers x0 <= x < x1 with
// x1 >= x0 + 2. A row may arrive in more than one part; consumers add or blend
// each part.
using RasterPixelFn = void (*)(void* context, int x, int y, int value);
using RasterSpanFn = void (*)(void* context, int x0, int x1, int y, int value);
using RasterPixelIntFn = void (*)(std::intptr_t context, int x, int y, int value);
using RasterSpanIntFn = void (*)(std::intptr_t context, int x0, int x1, int y, int value);

// The reported columns x0 .. x1 - 1 and rows y0 .. y1 - 1 (absolute, offset
// included): a caller that keeps only these lets the work follow them
// instead of the shape's width and height. What is reported inside is the
// same as without the window; nothing outside it is reported.
struct RasterWindow {
    int x0, x1;
    int y0 = std::numeric_limits<int>::min();
    int y1 = std::numeric_limits<int>::max();
};

// Fills all contours together as one shape. nonZero selects the non-zero
// winding rule, else even-odd. offset (may be null) moves the reported
// positions only. A single contour of fewer than 3 points reports nothing;
// in a list of several, contours without points are skipped. Shapes with a
// coordinate that is not finite or beyond +-2^30, or a box of 2^24 pixels or
// more, report nothing.
void RasterizeContours(const RasterContour* contours, int contourCount, RasterPixelFn pixel,
                       RasterSpanFn span, void* context, int full, std::uint8_t nonZero,
                       const RasterPoint* offset, const RasterWindow* window = nullptr);

// The small form for shapes of a few edges (quadrilateral faces): fixed work
// tables on the stack for up to 12 edges with all their ends and crossings;
// a shape of more edges takes the general form. Coverage always scaled to
// 65535.
void RasterizeContourInt(const RasterContour& contour, RasterPixelIntFn pixel, RasterSpanIntFn span,
                         std::intptr_t context, int full, std::uint8_t nonZero,
                         const RasterPoint* offset);

// Strips (the parts of a row between two band edges) the general form has
// worked on this thread so far: the measure of its row work.
std::uint64_t RasterStripsWorked();

// The engine's entry points over its polygon types. RasterizePolyPolygon
// fills all polygons as one shape and passes a list of exactly one polygon to
// RasterizePolygon; RasterizePolygonInt is the fixed-size form above.
void RasterizePolygon(const TmpPolygon<float>& polygon, RasterPixelFn pixel, RasterSpanFn span, void* context,
                      int full, std::uint8_t nonZero, const TmpPoint<float>* offset,
                      const RasterWindow* window = nullptr);
void RasterizePolyPolygon(const TmpPolyPolygon<float>& polygons, RasterPixelFn pixel, RasterSpanFn span,
                          void* context, int full, std::uint8_t nonZero, const TmpPoint<float>* offset,
                          const RasterWindow* window = nullptr);
void RasterizePolygonInt(const TmpPolygon<float>& polygon, RasterPixelIntFn pixel, RasterSpanIntFn span,
                         std::intptr_t context, int full, std::uint8_t nonZero, const TmpPoint<float>* offset);

}  // namespace VQ
