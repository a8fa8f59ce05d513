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
    bool showPaths = true;
    // The background of transparent pixels, 8 bits.
    PixBlk8Triple checkerboard;

private:
    CacheFBitmap repaint_;
    std::vector<std::unique_ptr<CacheViewLevel>> levels_;
};

}  // namespace VQ
