#pragma once
// The part of a cached view that does not depend on how the zoom samples:
// the stale map over the shown layer's own tiles (the map it is), a repaint
// map over the same tiles, the display switches, the checkerboard planes,
// and its place in the display registry, which it joins when built and
// leaves when destroyed.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/display/cache_fbitmap.h"
#include "engine/display/cache_view_level.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

class GStroke;
class PathViewTmp;
class StrokeViewTmp;
namespace FStroke {
class Basis;
}

// What the view hands mouse and key events to: the tool engine, adapted by
// the host. The view lends its grid, snap and first path view for the
// length of one event.
class ViewInputTarget {
public:
    virtual ~ViewInputTarget() = default;
    virtual void SetViewState(float gridX, float gridY, bool snap, PathViewTmp* pathView) = 0;
    virtual void ButtonDown(int first, TmpPoint<float> p, int pressure, bool eraser, int guideHit) = 0;
    virtual void ButtonUp(int first, TmpPoint<float> p, int pressure, bool eraser, int guideHit) = 0;
    virtual void Move(int first, TmpPoint<float> p, int pressure, bool eraser, int guideHit) = 0;
    virtual void KeyDown(int key, int repeat, int flags) = 0;
    virtual void KeyUp(int key, int repeat, int flags) = 0;
};

class CacheViewBase : public CacheFBitmap {
public:
    explicit CacheViewBase(FBitmap* layer);
    ~CacheViewBase() override;

    FBitmap* Layer() const { return Owner(); }
    CacheFBitmap& LayerRepaintMap() { return repaint_; }
    const CacheFBitmap& LayerRepaintMap() const { return repaint_; }

    void SetPixelRect(const TmpRect<int>& r, bool v) override;
    void SetAtPixel(TmpPoint<int> p, bool v) override;
    void SetAll(bool v) override;
    void SetTileRect(const TmpRect<int>& tiles, bool v) override;
    void SetTile(TmpPoint<int> tile, bool v) override;
    bool TestRepaint(TmpPoint<int> tile) const override { return repaint_.TestTile(tile); }
    void MarkRepaintPixelRect(const TmpRect<int>& r, bool v) override { repaint_.SetPixelRect(r, v); }
    void MarkRepaintAtPixel(TmpPoint<int> p, bool v) override { repaint_.SetAtPixel(p, v); }
    void MarkRepaintAll(bool v) override { repaint_.SetAll(v); }
    void MarkRepaintTileRect(const TmpRect<int>& tiles, bool v) override { repaint_.SetTileRect(tiles, v); }
    void MarkRepaintTile(TmpPoint<int> tile, bool v) override { repaint_.SetTile(tile, v); }
    void FitToLayer() override;
    // enlarge when reduce is 1, else 1 / reduce.
    double GetScale() const override;
    bool IsSelectionShown() const override { return showSelection; }
    // Repaints everything; what was rendered is discarded.
    virtual void Refresh();

    // ---- feedback shapes, drawn once over the view ----
    void AddOutline(FBitmap::Guide* guide) override;
    void AddOutlines(FBitmap::GuideRow* guides) override;
    // Appends a placed clone; answers the new count.
    int AddOutline(const GStroke& shape);
    Array<GStroke*>& GetOutlines() { return outlines_; }
    void ClearOutlines();
    // The layer's guide lists; null outside.
    FBitmap::GuideRow* GuideRowAt(int i) const;
    int GuideRowCount() const;
    // The id of the first fixed-size guide whose screen box, placed at its
    // anchor, holds the point (layer pixels); -1 when none.
    int HitTestGuides(TmpPoint<float> p) const;

    // ---- vector views ----
    void AddPathView(FBitmap::VectorModel* vectorLayer) override;
    void RemovePathView(FBitmap::VectorModel* vectorLayer) override;
    // Appended when index < 0.
    void InsertPathView(int index, FBitmap::VectorModel* vectorLayer);
    const std::vector<std::unique_ptr<PathViewTmp>>& PathViews() const { return pathViews_; }
    StrokeViewTmp* StrokeView() const { return strokeView_.get(); }
    FBitmap* StrokeLayer() const { return strokeLayer_; }
    // Overlays the strokes of the record's vector layer (null: none).
    void SetStrokeLayer(FBitmap* record);
    void SetShowPaths(bool on);
    void SetShowSelection(bool on);
    // Sets the scale of every path view and the stroke view.
    void SetViewScales(double scale);

    // ---- input adaptor ----
    void ButtonDown(ViewInputTarget& target, int first, TmpPoint<float> p, int pressure, bool eraser);
    void ButtonUp(ViewInputTarget& target, int first, TmpPoint<float> p, int pressure, bool eraser);
    void MouseMove(ViewInputTarget& target, int first, TmpPoint<float> p, int pressure, bool eraser);
    void KeyDown(ViewInputTarget& target, int key, int repeat, int flags);
    void KeyUp(ViewInputTarget& target, int key, int repeat, int flags);
    bool IsButtonHeld() const { return buttonHeld_; }
    TmpPoint<float> LastPoint() const { return lastPoint_; }

    // Rendered tiles, one level per zoom factor used since the last fit or
    // refresh. The level of factor 1 at exactly that scale, or null.
    CacheViewLevel* FindLevel(double scale);
    // FindLevel, creating and appending the level when there is none.
    CacheViewLevel& EnsureLevel(double scale);
    int LevelCount() const { return static_cast<int>(levels_.size()); }
    void DeleteLevels() { levels_.clear(); }
    // Display switches.
    bool showRed = true;
    bool showGreen = true;
    bool showBlue = true;
    std::int32_t reduce = 1;
    std::int32_t enlarge = 1;
    float gridX = 20.0f;
    float gridY = 20.0f;
    bool showGrid = false;
    bool snap = false;
    bool showSelection = true;
    bool showPaths = true;  // SetShowPaths repaints
    // The background of transparent pixels, 8 bits.
    PixBlk8Triple checkerboard;

private:
    void LendState(ViewInputTarget& target);
    void Remember(TmpPoint<float> p, int pressure, bool eraser);

    CacheFBitmap repaint_;
    Array<GStroke*> outlines_{0, 16};
    std::vector<std::unique_ptr<PathViewTmp>> pathViews_;
    std::unique_ptr<StrokeViewTmp> strokeView_;
    FBitmap* strokeLayer_ = nullptr;
    TmpPoint<float> lastPoint_{0.0f, 0.0f};
    std::uint16_t lastPressure_ = 0;
    bool lastEraser_ = false;
    bool buttonHeld_ = false;
    std::vector<std::unique_ptr<CacheViewLevel>> levels_;
};

}  // namespace VQ
