/*
 * Implements the tile bit map attached to a layer: every pixel-based notice divides its
 * coordinates by the tile size and goes to the matching tile operation on bits_. The grid is sized
 * from the owner's width and height, both when the map is made and when FitToLayer runs. Repaint
 * and pending marks land on the same bits as ordinary marks, so here they cannot be told apart.
 * Update modes and pending flushes do nothing.
 */
#include "engine/display/cache_fbitmap.h"

#include <algorithm>

namespace VQ {

namespace {

constexpr int kCachedLayerTile = FBitmap::kTileSize;

// Ceiling division: with 64-pixel tiles, 1 to 64 pixels give one tile, 65 give two, and 0 or a
// negative size gives none.
int TilesFor(int pixels) { return pixels > 0 ? (pixels - 1) / kCachedLayerTile + 1 : 0; }

}  // namespace

void MarkPixelRectTiles(TileFlagBits& bits, const TmpRect<int>& pixels, bool v) {
    if (!pixels.IsValid()) return;
    // Integer division truncates toward zero, so pixels -63..-1 land in tile 0 together with
    // 0..63.
    bits.SetTileRectBits(TmpRect<int>(pixels.x1 / kCachedLayerTile, pixels.y1 / kCachedLayerTile, pixels.x2 / kCachedLayerTile, pixels.y2 / kCachedLayerTile), v);
}

int CacheFBitmap::TileColumnsOf(const FBitmap* layer) { return layer ? TilesFor(layer->width) : 0; }
int CacheFBitmap::TileRowsOf(const FBitmap* layer) { return layer ? TilesFor(layer->height) : 0; }

CacheFBitmap::CacheFBitmap(FBitmap* owner) : owner_(owner) { bits_.Create(TileColumnsOf(owner), TileRowsOf(owner)); }

void CacheFBitmap::Resize(int columns, int rows) { bits_.Create(columns, rows); }

bool CacheFBitmap::AnyInTiles(TmpPoint<int> origin, int w, int h) const {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (TestTile({origin.x + x, origin.y + y})) return true;
    return false;
}

void CacheFBitmap::SetPixelRect(const TmpRect<int>& r, bool v) {
    if (!r.IsValid()) return;
    SetTileRect(TmpRect<int>(r.x1 / kCachedLayerTile, r.y1 / kCachedLayerTile, r.x2 / kCachedLayerTile, r.y2 / kCachedLayerTile), v);
}

void CacheFBitmap::SetAtPixel(TmpPoint<int> p, bool v) { SetTile({p.x / kCachedLayerTile, p.y / kCachedLayerTile}, v); }

void CacheFBitmap::SetTiles(TmpPoint<int> origin, int w, int h, bool v) {
    // Clipped first, so a huge block costs no more than the grid.
    const int x1 = std::max(origin.x, 0), y1 = std::max(origin.y, 0);
    // Summed in 64 bits so origin plus a very large w cannot overflow before the clamp to the
    // grid. A block wholly off the grid gives x2 <= x1 and the loop does nothing.
    const int x2 = std::min<long long>(static_cast<long long>(origin.x) + w, bits_.Columns());
    const int y2 = std::min<long long>(static_cast<long long>(origin.y) + h, bits_.Rows());
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) SetTile({x, y}, v);
}

bool CacheFBitmap::TestAtPixel(TmpPoint<int> p) const { return TestTile({p.x / kCachedLayerTile, p.y / kCachedLayerTile}); }

void CacheFBitmap::MarkRepaintPixelRect(const TmpRect<int>& r, bool v) {
    if (!r.IsValid()) return;
    MarkRepaintTileRect(TmpRect<int>(r.x1 / kCachedLayerTile, r.y1 / kCachedLayerTile, r.x2 / kCachedLayerTile, r.y2 / kCachedLayerTile), v);
}

void CacheFBitmap::MarkRepaintAtPixel(TmpPoint<int> p, bool v) { MarkRepaintTile({p.x / kCachedLayerTile, p.y / kCachedLayerTile}, v); }

bool CacheFBitmap::TestRepaintAtPixel(TmpPoint<int> p) const { return TestRepaint({p.x / kCachedLayerTile, p.y / kCachedLayerTile}); }

void CacheFBitmap::FitToLayer() {
    // Without an owner the grid keeps its current size and bits.
    if (owner_) bits_.ResizeKeep(TileColumnsOf(owner_), TileRowsOf(owner_));
}

// Counts the bit buffer's bytes plus the object itself.
std::size_t CacheFBitmap::GetDataSize() const { return static_cast<std::size_t>(bits_.Size()) + sizeof(*this); }

}  // namespace VQ
