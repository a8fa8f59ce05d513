#pragma once
// The vector views a cached view owns: a path view per vector layer of the
// shown tree (paths and guides of every layer) and the stroke view of the
// chosen layer. They draw into a drawing context at the view's scale s,
// each point mapped to x * s + offset.

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/vector/fstroke_view.h"

namespace VQ {

class CacheViewBase;
class DCBase;
class FBitmap;

// Guide mode the stroke views made from now on use (1 at start; the
// application sets 2, the active units' guides).
void SetStrokeViewMode(std::int32_t mode);
std::int32_t GetStrokeViewMode();

// Whether two valid rectangles touch or overlap (edges inclusive).
bool RectsMeet(const TmpRect<float>& a, const TmpRect<float>& b);

class PathViewTmp : public FStroke::View {
public:
    PathViewTmp(FStroke::Basis* observed, CacheViewBase* owner);

    // Control points of the units meeting rect (layer pixels), as four
    // points a segment; at most kMaxPoints.
    static constexpr int kMaxPoints = 10000;
    void CollectPaths(TmpPolygon<float>& out, const TmpRect<float>& rect);
    void DrawPathPoints(DCBase& dc, TmpPoint<float> offset, const TmpPolygon<float>& points,
                        std::uint32_t colour) const;
    void DrawPaths(DCBase& dc, TmpPoint<float> offset, std::uint32_t colour, const TmpRect<float>& rect);
    // Refreshes the guide copies, then the copies meeting rect.
    void Prepare(Array<GStroke*>& out, const TmpRect<float>& rect);
    void DrawList(DCBase& dc, TmpPoint<float> offset, const Array<GStroke*>& list, std::uint32_t colour) const;
    void DrawStrokes(DCBase& dc, TmpPoint<float> offset, std::uint32_t colour, const TmpRect<float>& rect);
    void DrawItems(DCBase& dc, TmpPoint<float> offset, std::uint32_t colour) const;
    // Draws the shapes waiting to be drawn once and drops them.
    void DrawPending(DCBase& dc, TmpPoint<float> offset, std::uint32_t colour);
    // Clones of the shown shapes, placed, replacing the list's items.
    void CopyStrokes(Array<GStroke*>& out) const;
    void SetOwnerValue(std::int32_t value) override;

    CacheViewBase* owner;
};

class StrokeViewTmp : public PathViewTmp {
public:
    // shownLayer is marked dirty where the guides change.
    StrokeViewTmp(FStroke::Basis* observed, CacheViewBase* owner, FBitmap* shownLayer, std::int32_t mode);
    void SetOwnerValue(std::int32_t value) override;
    void Refresh() override { DeleteShapes(guideCopies); }
    void AddDirtyRect(const TmpRect<float>& rect) override;

    FBitmap* shownLayer;
};

}  // namespace VQ
