/*
 * Implements the zoomed view's bookkeeping: notices in layer pixels are scaled by ScaleRect to
 * view pixels, then mapped to 64-pixel view tiles in the stale and repaint maps. In row or column
 * update mode, set marks are instead collected in changedTiles_ and flushed once later marks pass
 * the last row or column reached. RebuildMaps must follow any zoom or size change, since it
 * recreates every view map for the scaled picture and resets cursor and visible range. Outline
 * maps turn into repaint marks through FlushPending and RenderPending, and settings changes mark
 * the whole view.
 */
#include "engine/display/cache_view.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "engine/core/color_management.h"
#include "engine/core/err.h"

namespace VQ {

namespace {

constexpr int kViewTile = FBitmap::kTileSize;
constexpr std::size_t kChangedTilesStep = 1000;

// Truncation toward zero, saturated: marks far outside the picture must not
// overflow on the way to the tile maps.
int TruncSaturated(double v) {
    // The negated comparison also sends NaN to INT_MIN. Examples: 3.9 gives 3, -3.9 gives -3, 1e12
    // gives INT_MAX.
    if (!(v > INT_MIN)) return INT_MIN;
    if (v >= INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

TmpRect<int> LayerTilePixels(const TmpRect<int>& tiles) {
    // Layer tile t covers pixels t*64 through t*64+63. Both bounds are computed in 64 bits and
    // clamped, so tile 2 gives 128..191 and a huge index gives INT_MAX instead of overflowing.
    const auto lo = [](int t) { return static_cast<int>(std::clamp<long long>(1LL * t * kViewTile, INT_MIN, INT_MAX)); };
    const auto hi = [](int t) {
        return static_cast<int>(std::clamp<long long>(1LL * t * kViewTile + kViewTile - 1, INT_MIN, INT_MAX));
    };
    TmpRect<int> r(lo(tiles.x1), lo(tiles.y1), hi(tiles.x2), hi(tiles.y2));
    return r;
}

}  // namespace

CacheView::CacheView(FBitmap* layer, double scale, bool smooth, bool route16)
    : CacheViewBase(layer), FBFreeBlk(layer, scale, scale, smooth), scale_(scale), route16_(route16), update_(layer) {
    changedTiles_.reserve(kChangedTilesStep);
    RebuildMaps();
}

// ---- the view grid -------------------------------------------------------------

void CacheView::RebuildMaps() {
    Rebuild();
    Resize(TileColumnsOf(Layer()), TileRowsOf(Layer()));
    // Ceiling division into view tiles: a view 130 pixels wide gives 129/64 + 1 = 3 columns.
    const int columns = ScaledWidth() > 0 ? (ScaledWidth() - 1) / kViewTile + 1 : 0;
    const int rows = ScaledHeight() > 0 ? (ScaledHeight() - 1) / kViewTile + 1 : 0;
    stale_.Create(columns, rows);
    repaint_.Create(columns, rows);
    outlineStale_.Create(columns, rows);
    selectionOutline_.Create(columns, rows);
    // Create leaves bits set, so every view tile starts stale and due for repaint; only the two
    // outline maps are cleared.
    selectionOutline_.SetAllBits(false);
    floatingOutline_.Create(columns, rows);
    floatingOutline_.SetAllBits(false);
    cursor_ = {0, 0};
    // An empty grid still gives the rectangle 0..0, never a negative bound.
    visible_ = TmpRect<int>(0, 0, std::max(columns - 1, 0), std::max(rows - 1, 0));
}

void CacheView::SetScale(double scale) {
    scale_ = scale;
    SetScaleFactors(scale, scale);
}

void CacheView::SetVisibleTiles(const TmpRect<int>& tiles) {
    const int maxX = std::max(TileColumns() - 1, 0);
    const int maxY = std::max(TileRows() - 1, 0);
    visible_ = TmpRect<int>(std::clamp(tiles.x1, 0, maxX), std::clamp(tiles.y1, 0, maxY), std::clamp(tiles.x2, 0, maxX),
                            std::clamp(tiles.y2, 0, maxY));
    // Each axis is checked on its own; an axis outside the new range restarts at its first row or
    // column.
    if (cursor_.x < visible_.x1 || cursor_.x > visible_.x2) cursor_.x = visible_.x1;
    if (cursor_.y < visible_.y1 || cursor_.y > visible_.y2) cursor_.y = visible_.y1;
}

void CacheView::FlushChangedTiles() {
    for (const TmpPoint<int>& tile : changedTiles_) {
        stale_.SetTileBit(tile, true);
        repaint_.SetTileBit(tile, true);
    }
    changedTiles_.clear();
}

// ---- scaling marks ------------------------------------------------------------------

TmpRect<int> CacheView::ScaleRect(TmpRect<int> r, bool grow, FarCorner far) const {
    r.Normalize();
    long long x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
    // With smoothing, a mark grows by one layer pixel on each side before scaling.
    if (grow) {
        --x1;
        --y1;
        ++x2;
        ++y2;
    }
    const double s = scale_;
    // The near corner is nudged up and the far one down before truncation. With scale 0.5, pixels
    // 10..19 give 5.001 -> 5 and 9.999 -> 9 for stale marks, and 10.999 -> 10 for repaint marks.
    const double t = static_cast<double>(0.001f);
    const double extra = far == FarCorner::Repaint ? 1.0 : 0.0;
    return TmpRect<int>(TruncSaturated(x1 * s + t), TruncSaturated(y1 * s + t),
                        TruncSaturated((x2 + 1) * s + extra - t), TruncSaturated((y2 + 1) * s + extra - t));
}

void CacheView::MarkStale(const TmpRect<int>& view, bool v) {
    MarkPixelRectTiles(stale_, view, v);
    MarkPixelRectTiles(repaint_, view, v);
}

void CacheView::MarkRepaintScaled(const TmpRect<int>& view, bool v) {
    MarkPixelRectTiles(repaint_, view, v);
    SetBorderFlags(view);
}

void CacheView::SetBorderFlags(const TmpRect<int>& view) {
    const int w = ScaledWidth(), h = ScaledHeight();
    if (view.y1 < 0) borderTop = true;
    if (view.y2 >= h) borderBottom = true;
    // A mark wholly above or below the picture leaves the side margins alone.
    if (view.y2 < 0 || view.y1 >= h) return;
    if (view.x1 < 0) borderLeft = true;
    if (view.x2 >= w) borderRight = true;
}

void CacheView::SetPixelRect(const TmpRect<int>& r, bool v) {
    InvalidateWork();
    const TmpRect<int> view = ScaleRect(r, IsSmooth(), FarCorner::Stale);
    // Clearing marks, and every mark in immediate mode, go straight to the maps; only set marks in
    // row or column mode are deferred.
    if (!v || updateMode_ == UpdateImmediate) {
        MarkStale(view, v);
        return;
    }
    // FloorDiv sends negative view pixels to negative tiles, which the clip below then drops.
    const int tx1 = FloorDiv(view.x1, kViewTile), tx2 = FloorDiv(view.x2, kViewTile);
    const int ty1 = FloorDiv(view.y1, kViewTile), ty2 = FloorDiv(view.y2, kViewTile);
    // The first mark reaching a later row (column) flushes what was collected before it. Marks in
    // rows 0, 0, 1 flush the two row-0 marks when the row-1 mark arrives.
    if (updateMode_ == UpdateByRows && ty2 > rowMark_) {
        FlushChangedTiles();
        rowMark_ = ty2;
    } else if (updateMode_ == UpdateByColumns && tx2 > columnMark_) {
        FlushChangedTiles();
        columnMark_ = tx2;
    }
    // Tiles off the grid would be dropped when flushed; listing them could
    // only grow the list without bound.
    const int cx1 = std::max(tx1, 0), cy1 = std::max(ty1, 0);
    const int cx2 = std::min(tx2, TileColumns() - 1), cy2 = std::min(ty2, TileRows() - 1);
    try {
        for (int y = cy1; y <= cy2; ++y)
            for (int x = cx1; x <= cx2; ++x) {
                // Capacity grows in steps of 1000 entries; an allocation failure surfaces as
                // ErrNoMemory.
                if (changedTiles_.size() == changedTiles_.capacity())
                    changedTiles_.reserve(changedTiles_.capacity() + kChangedTilesStep);
                changedTiles_.push_back({x, y});
            }
    } catch (const std::bad_alloc&) {
        throw ErrNoMemory;
    }
}

void CacheView::SetAtPixel(TmpPoint<int> p, bool v) { SetPixelRect(TmpRect<int>(p.x, p.y, p.x, p.y), v); }

void CacheView::SetAll(bool v) {
    InvalidateWork();
    stale_.SetAllBits(v);
    MarkRepaintAll(v);
}

void CacheView::SetTileRect(const TmpRect<int>& tiles, bool v) {
    if (!tiles.IsValid()) return;
    // The tile rectangle becomes its full pixel span and then follows the same scaling path as
    // pixel marks.
    SetPixelRect(LayerTilePixels(tiles.Normalized()), v);
}

void CacheView::SetTile(TmpPoint<int> tile, bool v) { SetTileRect(TmpRect<int>(tile.x, tile.y, tile.x, tile.y), v); }

void CacheView::SetUpdateMode(int mode) {
    // Collected tiles are flushed and both marks reset before the switch, so tiles gathered under
    // the old mode reach the maps.
    if (mode == updateMode_) return;
    rowMark_ = kMarkReset;
    columnMark_ = kMarkReset;
    FlushChangedTiles();
    updateMode_ = mode;
}

void CacheView::MarkRepaintPixelRect(const TmpRect<int>& r, bool v) {
    MarkRepaintScaled(ScaleRect(r, IsSmooth(), FarCorner::Repaint), v);
}

void CacheView::MarkRepaintAtPixel(TmpPoint<int> p, bool v) {
    // Unlike MarkRepaintPixelRect, this sets no border flags.
    MarkPixelRectTiles(repaint_, ScaleRect(TmpRect<int>(p.x, p.y, p.x, p.y), IsSmooth(), FarCorner::Repaint), v);
}

void CacheView::MarkRepaintAll(bool v) {
    repaint_.SetAllBits(v);
    borderTop = borderLeft = borderRight = borderBottom = true;
}

void CacheView::MarkRepaintTileRect(const TmpRect<int>& tiles, bool v) {
    if (!tiles.IsValid()) return;
    MarkRepaintPixelRect(LayerTilePixels(tiles.Normalized()), v);
}

void CacheView::MarkRepaintTile(TmpPoint<int> tile, bool v) {
    MarkRepaintTileRect(TmpRect<int>(tile.x, tile.y, tile.x, tile.y), v);
}

void CacheView::MarkPendingPixelRect(const TmpRect<int>& r, bool v) {
    // Pending marks are never grown, even with smoothing.
    const TmpRect<int> view = ScaleRect(r, false, FarCorner::Repaint);
    MarkPixelRectTiles(outlineStale_, view, v);
    MarkPixelRectTiles(repaint_, view, v);
}

void CacheView::MarkPendingAll(bool v) {
    outlineStale_.SetAllBits(v);
    repaint_.SetAllBits(v);
}

// ---- outlines -------------------------------------------------------------------------

void CacheView::FlushPending() {
    // Every tile the view renders flushes the whole tree's pending marks, so
    // the outline maps are read a byte of eight tiles at a time; most hold
    // no outline at all.
    for (const TileFlagBits* map : {&selectionOutline_, &floatingOutline_}) {
        const std::uint8_t* bits = map->Bits();
        const int columns = map->Columns();
        if (!bits || columns <= 0) continue;
        for (int y = 0; y < map->Rows(); ++y) {
            const std::uint8_t* row = bits + std::ptrdiff_t(y) * map->BytesPerRow();
            for (int x0 = 0; x0 < columns; x0 += 8) {
                // Bits are read most significant first: column 9 is bit 0x40 of byte 1.
                if (row[x0 >> 3] == 0) continue;
                for (int x = x0; x < std::min(x0 + 8, columns); ++x)
                    if (row[x0 >> 3] & (0x80 >> (x & 7))) repaint_.SetTileBit({x, y}, true);
            }
        }
    }
}

void CacheView::MarkOutlineTiles(const TileFlagBits& source, TmpPoint<int> offset, bool outlineStaleToo) {
    for (int y = 0; y < source.Rows(); ++y)
        for (int x = 0; x < source.Columns(); ++x) {
            if (!source.TestTile({x, y})) continue;
            // Each set outline tile is moved by the offset in view pixels and divided down to the
            // tiles it overlaps. Tile 1 with offset 10 spans pixels 74..137, which are tiles 1 and
            // 2.
            TmpRect<int> moved(x * kViewTile + offset.x, y * kViewTile + offset.y, x * kViewTile + offset.x + kViewTile - 1,
                               y * kViewTile + offset.y + kViewTile - 1);
            moved.FloorDiv(kViewTile, kViewTile);
            repaint_.SetTileRectBits(moved, true);
            if (outlineStaleToo) outlineStale_.SetTileRectBits(moved, true);
        }
}

void CacheView::RenderPending(TmpPoint<int> offset) {
    // Only the selection outline also marks outlineStale_.
    MarkOutlineTiles(selectionOutline_, offset, true);
    MarkOutlineTiles(floatingOutline_, offset, false);
}

void CacheView::MarkViewPixelRect(const TmpRect<int>& r, bool v) {
    // Both maps take the rectangle in layer pixels, unscaled.
    update_.SetPixelRect(r, v);
    LayerRepaintMap().SetPixelRect(r, v);
}

void CacheView::FitToLayer() {
    // The base and the update map follow the layer first; the view maps are then rebuilt for the
    // new size.
    CacheViewBase::FitToLayer();
    update_.FitToLayer();
    RebuildMaps();
}

// ---- settings -------------------------------------------------------------------------

void CacheView::SetPreviewMode(int mode) {
    // -1 and the current mode change nothing. Any other mode marks the whole view, and a non-zero
    // mode first needs the colour tables.
    if (mode == -1 || mode == previewMode_) return;
    if (mode != 0) EnsureColorTables();
    previewMode_ = mode;
    SetAll(true);
}

void CacheView::SetGamutWarning(bool on) {
    if (on == gamutWarning_) return;
    if (on) EnsureColorTables();
    gamutWarning_ = on;
    SetAll(true);
}

void CacheView::SetReduction(bool on) {
    reduction_ = on;
    SetAll(true);
}

void CacheView::SetRoute16(bool on) {
    route16_ = on;
    SetAll(true);
}

}  // namespace VQ
