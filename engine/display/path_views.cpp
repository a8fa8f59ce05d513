/*
 * Draws vector outlines over a cache view. PathViewTmp gathers four-point Bezier segments from its
 * layer inside a rectangle and draws them scaled and offset. It also draws three stroke lists:
 * copies prepared for a rectangle, the shown strokes, and a pending list that is deleted once
 * drawn. StrokeViewTmp only repaints its owner when given a value, and it also passes each dirty
 * rectangle on to a bitmap layer so the covered pixels are invalidated. A single stroke view mode
 * for the whole program is kept behind a setter and a getter.
 */
#include "engine/display/path_views.h"

#include <algorithm>
#include <cmath>

#include "engine/display/cache_view_base.h"
#include "engine/display/dc_base.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_basis.h"

namespace VQ {

namespace {

// One value for the whole program, starting at 1, read and written only through the two functions
// below.
std::int32_t strokeViewMode = 1;

}  // namespace

// The edges are inclusive, so rectangles that only touch at an edge count as meeting, and an
// invalid rectangle never meets anything.
bool RectsMeet(const TmpRect<float>& a, const TmpRect<float>& b) {
    return a.IsValid() && b.IsValid() && a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

void SetStrokeViewMode(std::int32_t mode) { strokeViewMode = mode; }
std::int32_t GetStrokeViewMode() { return strokeViewMode; }

PathViewTmp::PathViewTmp(FStroke::Basis* observed, CacheViewBase* ownerView)
    : FStroke::View(observed, 1), owner(ownerView) {}

void PathViewTmp::CollectPaths(TmpPolygon<float>& out, const TmpRect<float>& rect) {
    // The output is cleared first, so it comes back empty when there is no layer.
    out.RemoveAll();
    if (!layer) return;
    // The segments whose four control points meet the rectangle, four
    // points each; whole segments only, up to the list's capacity.
    TmpPolygon<float> found(0, kArrayGrowStep);
    const TmpRect<float> r = rect.Normalized();
    layer->CollectUnitOutlines(found, &r);
    // The count is cut down to whole segments within kMaxPoints; for example, 10 found points keep
    // 8, which is two segments.
    const int n = std::min(found.Count(), kMaxPoints) / 4 * 4;
    out.Reserve(n);
    for (int i = 0; i < n; ++i) out.Add(found[i]);
}

void PathViewTmp::DrawPathPoints(DCBase& dc, TmpPoint<float> offset, const TmpPolygon<float>& points,
                                 std::uint32_t colour) const {
    // Fewer than four points cannot form a single segment.
    if (points.Count() < 4) return;
    TmpPolygon<float> placed(points.Count(), kArrayGrowStep);
    for (const TmpPoint<float>& p : points)
        placed.Add({static_cast<float>(p.x * scale + offset.x), static_cast<float>(p.y * scale + offset.y)});
    // Each point is scaled and then offset, and the segment count is the point count divided by
    // four.
    dc.DrawBezierSegments(&placed[0], colour, placed.Count() / 4);
}

void PathViewTmp::DrawPaths(DCBase& dc, TmpPoint<float> offset, std::uint32_t colour, const TmpRect<float>& rect) {
    TmpPolygon<float> points(kMaxPoints, kArrayGrowStep);
    CollectPaths(points, rect);
    DrawPathPoints(dc, offset, points, colour);
}

void PathViewTmp::Prepare(Array<GStroke*>& out, const TmpRect<float>& rect) {
    RefreshStrokes();
    // Strokes are refreshed before guide shapes are gathered, and they are gathered only while the
    // view is active.
    if (active) CollectGuideShapes(out, &rect);
}

void PathViewTmp::DrawList(DCBase& dc, TmpPoint<float> offset, const Array<GStroke*>& list,
                           std::uint32_t colour) const {
    if (list.Count() > 0) dc.DrawOutline(list, offset, scale, colour);
}

void PathViewTmp::DrawStrokes(DCBase& dc, TmpPoint<float> offset, std::uint32_t colour, const TmpRect<float>& rect) {
    Array<GStroke*> copies(0, kArrayGrowStep);
    // The copies belong to this call: they are deleted whether drawing returns or throws, and the
    // exception is then passed on.
    try {
        Prepare(copies, rect);
        DrawList(dc, offset, copies, colour);
    } catch (...) {
        DeleteShapes(copies);
        throw;
    }
    DeleteShapes(copies);
}

void PathViewTmp::DrawItems(DCBase& dc, TmpPoint<float> offset, std::uint32_t colour) const {
    DrawList(dc, offset, shown, colour);
}

void PathViewTmp::DrawPending(DCBase& dc, TmpPoint<float> offset, std::uint32_t colour) {
    // The pending shapes are drawn once and then deleted, so a later call draws nothing until the
    // list is filled again.
    DrawList(dc, offset, drawOnce, colour);
    DeleteShapes(drawOnce);
}

void PathViewTmp::CopyStrokes(Array<GStroke*>& out) const {
    // Shapes already in out are deleted first; each shown stroke is then cloned in place and owned
    // by out.
    DeleteShapes(out);
    out.Reserve(shown.Count());
    for (const GStroke* s : shown) AddOwned(out, s->ClonePlaced());
}

void PathViewTmp::SetOwnerValue(std::int32_t value) {
    // Only the low 8 bits are kept, so 300 becomes 44, and the owner then repaints everything.
    flag = static_cast<std::uint8_t>(value);
    if (owner) owner->MarkRepaintAll(true);
}

StrokeViewTmp::StrokeViewTmp(FStroke::Basis* observed, CacheViewBase* ownerView, FBitmap* shown, std::int32_t mode)
    : PathViewTmp(nullptr, ownerView), shownLayer(shown) {
    guideMode = mode;
    Register(observed);
}

void StrokeViewTmp::SetOwnerValue(std::int32_t) {
    // Unlike the base, the value is ignored and only a full repaint of the owner is requested.
    if (owner) owner->MarkRepaintAll(true);
}

void StrokeViewTmp::AddDirtyRect(const TmpRect<float>& rect) {
    PathViewTmp::AddDirtyRect(rect);
    if (!shownLayer || !rect.IsValid()) return;
    // The base records the rectangle first. The corners are then truncated toward zero for the
    // layer, so 10.7 becomes 10 and -0.5 becomes 0.
    const TmpRect<float> r = rect.Normalized();
    shownLayer->InvalidateRect(TmpRect<int>(static_cast<int>(r.x1), static_cast<int>(r.y1), static_cast<int>(r.x2),
                                            static_cast<int>(r.y2)),
                               true);
}

}  // namespace VQ
