/*
 * Feeds the polygon rasterizer's coverage into an 8-bit plane. Each fill function wraps the plane
 * and the hard-edge flag in a context on its stack and hands the rasterizer a window covering the
 * plane. The rasterizer then calls PlaneFillPixel for single pixels and FillSpan for runs. Both
 * callbacks map the value through Effective, drop what lies outside the plane, and add into one
 * row through AddRun.
 */
#include "engine/layers/geometry/plane_polygon_fill.h"

#include <algorithm>

#include "engine/layers/compose/coverage_arithmetic.h"
#include "engine/layers/geometry/polygon_rasterizer.h"

namespace VQ {

namespace {

// The only state the callbacks share. It lives on the calling fill function's stack, so it is
// valid only during that call.
struct PlaneFillContext {
    CoveragePlane8* plane;
    std::uint8_t hardEdge;
};

// The value to add, or -1 for nothing.
int Effective(const PlaneFillContext& c, int v) {
    if (v < 1) return -1;
    // With hard edges, 191 becomes 255 and 63 is dropped. The cut is 127, about half of 255.
    if (c.hardEdge) return v < 127 ? -1 : 255;
    return std::min(v, 255);
}

// Adds v to samples [x0, x1) of row y; 255 fills. A uniform plane of 255
// stays as it is whatever is added, so it needs no samples.
void AddRun(CoveragePlane8& plane, int x0, int x1, int y, int v) {
    if (!plane.data && plane.uniform == 255) return;
    // Rows are found as y · width, so samples are one row-major block.
    std::uint8_t* row = plane.WritableData() + static_cast<std::size_t>(y) * plane.width;
    // Adding 255 is capped at 255 whatever the old value, so the run is simply filled.
    if (v == 255) {
        std::fill(row + x0, row + x1, std::uint8_t{255});
        return;
    }
    for (int x = x0; x < x1; ++x) row[x] = Coverage::Add8(row[x], static_cast<std::uint32_t>(v));
}

void PlaneFillPixel(void* context, int x, int y, int value) {
    const PlaneFillContext& c = *static_cast<PlaneFillContext*>(context);
    const int v = Effective(c, value);
    // A pixel outside the plane, or with no effective value, is ignored.
    if (v < 0 || x < 0 || y < 0 || x >= c.plane->width || y >= c.plane->height) return;
    AddRun(*c.plane, x, x + 1, y, v);
}

void FillSpan(void* context, int x0, int x1, int y, int value) {
    const PlaneFillContext& c = *static_cast<PlaneFillContext*>(context);
    const int v = Effective(c, value);
    if (v < 0 || y < 0 || y >= c.plane->height) return;
    // The run is dropped when it lies wholly left or right of the plane; min and max keep this
    // test right even if the ends come reversed.
    if (std::max(x0, x1) < 0 || std::min(x0, x1) >= c.plane->width) return;
    // The run is clipped to [0, width); x1 stays exclusive, so width itself still fills the last
    // column.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, c.plane->width);
    if (x0 < x1) AddRun(*c.plane, x0, x1, y, v);
}

}  // namespace

void FillPolygonIntoPlane8(CoveragePlane8& plane, const TmpPolygon<float>& polygon, int full, std::uint8_t nonZero,
                           const TmpPoint<float>* offset, std::uint8_t hardEdge) {
    PlaneFillContext context{&plane, hardEdge};
    // The window covers exactly the plane, so the rasterizer works only the plane's columns and
    // rows.
    const RasterWindow window{0, plane.width, 0, plane.height};
    RasterizePolygon(polygon, &PlaneFillPixel, &FillSpan, &context, full, nonZero, offset, &window);
}

void FillPolyPolygonIntoPlane8(CoveragePlane8& plane, const TmpPolyPolygon<float>& polygons, int full,
                               std::uint8_t nonZero, const TmpPoint<float>* offset, std::uint8_t hardEdge) {
    PlaneFillContext context{&plane, hardEdge};
    // Pixels outside the plane are dropped by the callbacks: never made.
    const RasterWindow window{0, plane.width, 0, plane.height};
    RasterizePolyPolygon(polygons, &PlaneFillPixel, &FillSpan, &context, full, nonZero, offset, &window);
}

}  // namespace VQ
