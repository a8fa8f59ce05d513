/*
 * Keeps one flag bit per tile in a byte array whose rows are padded to a multiple of 4 bytes, with
 * the leftmost tile of each byte in its top bit, and searches it for set tiles in reading order,
 * wrapping around inside a window. Create, ResizeKeep and CopyFrom each allocate the new array
 * before freeing the old one. SelectionMaskCache holds one such map for a mask layer: each change
 * first tells the mask's root document which pixels to redraw, then updates the bits.
 */
#include "engine/layers/tiles/tile_bit_map.h"

#include <algorithm>
#include <cstring>

namespace VQ {

TileFlagBits::~TileFlagBits() { delete[] bits_; }

// Negative counts clamp to zero; even a 0 x 0 map gets a one-byte array.
void TileFlagBits::Create(int columns, int rows) {
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    const int bytesPerRow = BytesPerRowFor(columns);
    std::uint8_t* fresh = new std::uint8_t[static_cast<std::size_t>(bytesPerRow) * rows + 1];
    delete[] bits_;
    bits_ = fresh;
    columns_ = columns;
    rows_ = rows;
    bytesPerRow_ = bytesPerRow;
    size_ = bytesPerRow * rows;
    SetAllBits(true);
}

void TileFlagBits::ResizeKeep(int columns, int rows) {
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    if (columns == columns_ && rows == rows_) return;
    const int bytesPerRow = BytesPerRowFor(columns);
    const int size = bytesPerRow * rows;
    std::uint8_t* fresh = new std::uint8_t[static_cast<std::size_t>(size) + 1];
    std::memset(fresh, 0xFF, static_cast<std::size_t>(size) + 1);
    // One row and one byte fewer than the common part are kept; the rest
    // stays set, which only asks for more work, never less.
    const int keepRows = std::min(rows_, rows) - 1;
    const int keepBytes = std::min(bytesPerRow_, bytesPerRow) - 1;
    // Growing 24 x 4 to 24 x 5 copies 3 rows of 3 bytes, so rows 3 and 4 come out set; with zero
    // columns on either side keepBytes is -1 and nothing is copied.
    for (int r = 0; r < keepRows && keepBytes > 0; ++r)
        std::memcpy(fresh + r * bytesPerRow, bits_ + r * bytesPerRow_, static_cast<std::size_t>(keepBytes));
    delete[] bits_;
    bits_ = fresh;
    columns_ = columns;
    rows_ = rows;
    bytesPerRow_ = bytesPerRow;
    size_ = size;
}

void TileFlagBits::CopyFrom(const TileFlagBits& other) {
    if (&other == this) return;
    std::uint8_t* fresh = new std::uint8_t[static_cast<std::size_t>(other.size_) + 1];
    if (other.size_ > 0) std::memcpy(fresh, other.bits_, static_cast<std::size_t>(other.size_));
    delete[] bits_;
    bits_ = fresh;
    columns_ = other.columns_;
    rows_ = other.rows_;
    bytesPerRow_ = other.bytesPerRow_;
    size_ = other.size_;
    flag_ = other.flag_;
}

void TileFlagBits::SetAllBits(bool flag) {
    if (bits_ && size_ > 0) std::memset(bits_, flag ? 0xFF : 0, static_cast<std::size_t>(size_));
}

void TileFlagBits::SetTileRectBits(TmpRect<int> tiles, bool flag) {
    if (!tiles.IsValid()) return;
    tiles.Normalize();
    // Tiles 14..30 by -5..0 on a 16 x 2 map become 14..15 in row 0; with no overlap no bit
    // changes.
    if (!tiles.Intersect(TmpRect<int>(0, 0, columns_ - 1, rows_ - 1))) return;
    for (int r = tiles.y1; r <= tiles.y2; ++r)
        for (int c = tiles.x1; c <= tiles.x2; ++c) SetTileBit({c, r}, flag);
}

void TileFlagBits::SetTileBit(TmpPoint<int> tile, bool flag) {
    if (!Inside(tile)) return;
    // Tile (9, 0) is byte 1, bit 0x40; tile (0, 1) on 4-byte rows is byte 4, bit 0x80.
    std::uint8_t& byte = bits_[tile.y * bytesPerRow_ + (tile.x >> 3)];
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (tile.x & 7));
    byte = flag ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

bool TileFlagBits::TestTile(TmpPoint<int> tile) const {
    if (!Inside(tile)) return false;
    return (bits_[tile.y * bytesPerRow_ + (tile.x >> 3)] & (0x80 >> (tile.x & 7))) != 0;
}

namespace {

// Moves a position into the window: left of it to the right edge of the
// previous row, above it to the bottom row, right of it to the left edge of
// the next row, below it to the top row.
void IntoWindow(TmpPoint<int>& p, const TmpRect<int>& w) {
    // x moves before y wraps, so a point left of the window's top row ends at its bottom-right
    // corner.
    if (p.x < w.x1) {
        p.x = w.x2;
        --p.y;
    }
    if (p.y < w.y1) p.y = w.y2;
    if (p.x > w.x2) {
        p.x = w.x1;
        ++p.y;
    }
    if (p.y > w.y2) p.y = w.y1;
}

}  // namespace

bool TileFlagBits::FindNextSet(TmpPoint<int>& pos, TmpPoint<int> end, const TmpRect<int>& window) const {
    // A window reaching outside the map would read past the bits.
    TmpRect<int> w = window.Normalized();
    if (!w.IsValid() || w.x1 < 0 || w.y1 < 0 || w.x2 >= columns_ || w.y2 >= rows_) return false;
    TmpPoint<int> p = pos;
    IntoWindow(p, w);
    IntoWindow(end, w);

    // When pos lies left of end in end's row, only that row is scanned, from pos to the right
    // edge. Otherwise rows follow downward and wrap to the top, and end's row stops before end.x,
    // so pos equal to end covers the window once.
    bool lastRow = p.y == end.y && p.x < end.x;
    int limit = w.x2;
    for (;;) {
        const std::uint8_t* row = bits_ + p.y * bytesPerRow_;
        int c = p.x;
        while (c <= limit) {
            const std::uint8_t byte = row[c >> 3];
            if (byte == 0) {
                // A zero byte jumps to the next byte boundary, e.g. c = 10 goes to 16.
                c = (c | 7) + 1;
                continue;
            }
            if (byte & (0x80 >> (c & 7))) {
                pos = {c, p.y};
                return true;
            }
            ++c;
        }
        if (lastRow) return false;
        p.y = p.y >= w.y2 ? w.y1 : p.y + 1;
        p.x = w.x1;
        if (p.y == end.y) {
            lastRow = true;
            limit = end.x - 1;
            // With end on the window's left edge, nothing of its row is left to scan.
            if (limit < w.x1) return false;
        }
    }
}

SelectionMaskCache::SelectionMaskCache(FBitmap* mask) : mask_(mask) {
    const int w = mask ? mask->width : 0;
    const int h = mask ? mask->height : 0;
    // Counts round up to whole tiles, so 200 x 100 pixels give 4 x 2; a null mask gives an empty
    // map.
    bits_.Create((w + FBitmap::kTileSize - 1) / FBitmap::kTileSize, (h + FBitmap::kTileSize - 1) / FBitmap::kTileSize);
}

FBitmap* SelectionMaskCache::Document() const { return mask_ ? mask_->GetRoot() : nullptr; }

void SelectionMaskCache::SetAll(bool flag) {
    // With no mask or no root document, only the bits change.
    if (FBitmap* doc = Document()) doc->MarkPendingAllDeep(true);
    bits_.SetAllBits(flag);
}

void SelectionMaskCache::SetTileRect(TmpRect<int> tiles, bool flag) {
    if (!tiles.IsValid()) return;
    if (FBitmap* doc = Document()) {
        // Only the rectangle's first tile is announced: the outline views
        // redraw whole outlines from there.
        const TmpRect<int> n = tiles.Normalized();
        // Tile to document pixels goes through the mask's offset: tile (2, 1) at offset (10, 0)
        // starts at 138, 64.
        const TmpPoint<int> at(n.x1 * FBitmap::kTileSize + mask_->offset.x,
                               n.y1 * FBitmap::kTileSize + mask_->offset.y);
        doc->InvalidateRectDeep(TmpRect<int>(at.x, at.y, at.x + FBitmap::kTileSize - 1, at.y + FBitmap::kTileSize - 1),
                                true);
    }
    bits_.SetTileRectBits(tiles, flag);
}

void SelectionMaskCache::SetTile(TmpPoint<int> tile, bool flag) {
    // The views are told even for a tile outside the map, whose bit SetTileBit then leaves alone.
    if (FBitmap* doc = Document())
        doc->MarkPendingPointDeep(TmpPoint<int>(tile.x * FBitmap::kTileSize + mask_->offset.x,
                                                tile.y * FBitmap::kTileSize + mask_->offset.y),
                                  true);
    bits_.SetTileBit(tile, flag);
}

void SelectionMaskCache::SetPixelRect(const TmpRect<int>& r, bool flag) {
    if (!r.IsValid()) return;
    TmpRect<int> tiles = r.Normalized();
    tiles.FloorDiv(FBitmap::kTileSize, FBitmap::kTileSize);
    SetTileRect(tiles, flag);
}

void SelectionMaskCache::SetAtPixel(TmpPoint<int> p, bool flag) {
    SetTile({FloorDiv(p.x, FBitmap::kTileSize), FloorDiv(p.y, FBitmap::kTileSize)}, flag);
}

void SelectionMaskCache::FitToLayer() {
    if (!mask_) return;
    // A null mask leaves the map as it is.
    bits_.ResizeKeep((mask_->width + FBitmap::kTileSize - 1) / FBitmap::kTileSize,
                     (mask_->height + FBitmap::kTileSize - 1) / FBitmap::kTileSize);
}

}  // namespace VQ
