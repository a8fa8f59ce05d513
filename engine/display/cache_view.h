#pragma once
// The cached, zoomed view of a layer tree. It never keeps a zoomed picture:
// it keeps bit maps over the 64 x 64 tiles of the zoomed picture saying
// which tiles must be rendered again, which copied to the device again and
// which carry selection outlines, plus the settings of rendering and
// drawing. Layers mark it through the FBitmap::Cache notices in layer
// pixels; it scales the marks to view pixels.

#include <cstdint>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/display/cache_view_base.h"
#include "engine/display/fb_free_blk.h"
#include "engine/layers/tiles/tile_bit_map.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {

class CacheView : public CacheViewBase, public FBFreeBlk {
public:
    // Update modes: marks reach the maps at once, or one finished tile row
    // (column) at a time.
    enum UpdateMode : int { UpdateImmediate = 0, UpdateByRows = 1, UpdateByColumns = 2 };
    static constexpr int kDefaultMargin = 200;
    static constexpr int kMarkReset = -99999;

    CacheView(FBitmap* layer, double scale, bool smooth, bool route16);
    ~CacheView() override = default;

    // ---- tile-map notices, in layer pixels of the shown layer ----------------
    void SetPixelRect(const TmpRect<int>& r, bool v) override;
    void SetAtPixel(TmpPoint<int> p, bool v) override;
    void SetAll(bool v) override;
    // Layer tiles, converted to their pixels.
    void SetTileRect(const TmpRect<int>& tiles, bool v) override;
    void SetTile(TmpPoint<int> tile, bool v) override;
    void SetUpdateMode(int mode) override;
    int GetUpdateMode() const override { return updateMode_; }
    void MarkRepaintPixelRect(const TmpRect<int>& r, bool v) override;
    void MarkRepaintAtPixel(TmpPoint<int> p, bool v) override;
    void MarkRepaintAll(bool v) override;
    void MarkRepaintTileRect(const TmpRect<int>& tiles, bool v) override;
    void MarkRepaintTile(TmpPoint<int> tile, bool v) override;
    void MarkPendingPixelRect(const TmpRect<int>& r, bool v) override;
    void MarkPendingAll(bool v) override;
    void FlushPending() override;
    void CompletePending() override { FlushPending(); }
    void RefreshOutlines() override { FlushPending(); }
    void MarkViewPixelRect(const TmpRect<int>& r, bool v) override;
    // Marks the tiles the outlines cover when moved by offset view pixels.
    void RenderPending(TmpPoint<int> offset) override;
    void FitToLayer() override;
    double GetScale() const override { return scale_; }

    // ---- the view grid ----------------------------------------------------------
    // Re-derives the scaler and creates the view-tile maps anew (everything
    // stale); after every zoom change.
    void RebuildMaps();
    // Writes the zoom into the view and its scaler; RebuildMaps follows.
    void SetScale(double scale);
    std::int32_t TileColumns() const { return stale_.Columns(); }
    std::int32_t TileRows() const { return stale_.Rows(); }
    TmpRect<int> GetVisibleTiles() const { return visible_; }
    // Clamped into the grid; the cursor moves into the range when outside.
    void SetVisibleTiles(const TmpRect<int>& tiles);
    TmpPoint<int> GetCursor() const { return cursor_; }
    void SetCursor(TmpPoint<int> tile) { cursor_ = tile; }
    // Marks the tiles collected while marks were deferred; empties the list.
    void FlushChangedTiles();
    const std::vector<TmpPoint<int>>& ChangedTiles() const { return changedTiles_; }

    // View-tile maps.
    TileFlagBits& StaleMap() { return stale_; }
    TileFlagBits& RepaintMap() { return repaint_; }
    TileFlagBits& OutlineStaleMap() { return outlineStale_; }
    TileFlagBits& SelectionOutlineMap() { return selectionOutline_; }
    TileFlagBits& FloatingOutlineMap() { return floatingOutline_; }
    CacheFBitmap& UpdateMap() { return update_; }

    // ---- rendering --------------------------------------------------------------
    // The 64 x 64 screen planes of view tile (tx, ty): composed (or taken
    // from the rendered-tile cache while it is not stale), converted for the
    // screen, laid over the checkerboard and overlaid. Chooses the 16-bit
    // route unless the route switch is off or the root composes in mode 2.
    void RenderTile(TmpPoint<int> tile, PixBlk8Triple& out);
    void RenderTile8(TmpPoint<int> tile, PixBlk8Triple& out);
    // Inverts the grid dots that fall into the tile at origin (view pixels).
    void GridDots(TmpPoint<int> origin, PixBlk8Triple& planes) const;
    // Tiles composed so far (not taken from the cache).
    int ComposedTiles() const { return composed_; }

    // ---- settings -------------------------------------------------------------
    void SetPreviewMode(int mode);
    int GetPreviewMode() const { return previewMode_; }
    void SetGamutWarning(bool on);
    bool GetGamutWarning() const { return gamutWarning_; }
    void SetReduction(bool on);
    bool GetReduction() const { return reduction_; }
    void SetRoute16(bool on);
    bool GetRoute16() const { return route16_; }

    // Repaint the margin above, left of, right of and below the picture.
    bool borderTop = false;
    bool borderLeft = false;
    bool borderRight = false;
    bool borderBottom = false;
    std::int32_t marginLeft = kDefaultMargin;
    std::int32_t marginRight = kDefaultMargin;
    std::int32_t marginTop = kDefaultMargin;
    std::int32_t marginBottom = kDefaultMargin;
    // Painted over out-of-gamut pixels while the gamut warning is on.
    PixBlk16Triple warningColor{0, 0xFFFF, 0};

private:
    enum class FarCorner { Stale, Repaint };

    void RenderTileRoute(TmpPoint<int> tile, PixBlk8Triple& out, bool route16);
    // Steps of composing one tile: colour and coverage at 8 bits, and the
    // outline of the floating layers.
    void ComposeTile(TmpPoint<int> origin, bool route16, PixBlk8Triple& colour, PixBlk8& alpha,
                     PixBlk1& floating);
    void ComposeColour16(TmpPoint<int> origin, PixBlk8Triple& colour, PixBlk8& alpha);
    void ComposeColour8(TmpPoint<int> origin, PixBlk8Triple& colour, PixBlk8& alpha);
    int CompositorFactor() const;
    float CompositorScale() const;
    bool UsesReducedEntries() const;

    // A layer rectangle in view pixels: the first corner rounded down, the
    // far one after the last pixel (one further for repaint marks).
    TmpRect<int> ScaleRect(TmpRect<int> r, bool grow, FarCorner far) const;
    void MarkStale(const TmpRect<int>& view, bool v);
    void MarkRepaintScaled(const TmpRect<int>& view, bool v);
    void SetBorderFlags(const TmpRect<int>& view);
    void MarkOutlineTiles(const TileFlagBits& source, TmpPoint<int> offset, bool outlineStaleToo);

    double scale_;
    TmpPoint<int> cursor_;
    TmpRect<int> visible_;
    bool route16_;
    bool reduction_ = true;
    std::int32_t previewMode_ = 0;
    bool gamutWarning_ = false;
    TileFlagBits stale_;
    TileFlagBits repaint_;
    TileFlagBits outlineStale_;
    TileFlagBits selectionOutline_;
    TileFlagBits floatingOutline_;
    CacheFBitmap update_;
    std::int32_t updateMode_ = UpdateImmediate;
    std::int32_t rowMark_ = kMarkReset;
    std::int32_t columnMark_ = kMarkReset;
    std::vector<TmpPoint<int>> changedTiles_;
    int composed_ = 0;
};

}  // namespace VQ
