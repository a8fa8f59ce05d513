// Tile change maps of the compositor.

#include "engine/layers/tree/change_map.h"

#include <algorithm>

namespace VQ {

// Negative sizes count as 0, and the byte count is formed in size_t so that a large grid cannot
// overflow int. Every byte starts at 1, so a new map reports each tile as changed until it is
// cleared.
TileBitMap::TileBitMap(int columns, int rows)
    : columns_(std::max(columns, 0)), rows_(std::max(rows, 0)),
      bits_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 1) {}

void TileBitMap::SetAll(bool value) { std::fill(bits_.begin(), bits_.end(), value ? 1 : 0); }

void TileBitMap::SetTile(TmpPoint<int> tile, bool value) { SetTiles(tile, 1, 1, value); }

void TileBitMap::SetTiles(TmpPoint<int> origin, int w, int h, bool value) {
    const int x1 = std::max(origin.x, 0);
    const int y1 = std::max(origin.y, 0);
    // The end is computed in 64 bits so that origin + w cannot overflow, then clamped to the grid.
    // With 3 columns, origin.x -2 and w 4 give tiles 0 and 1. A w of 0 or less leaves x2 at or
    // below x1, so nothing is written.
    const int x2 = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{origin.x} + w, 0, columns_));
    const int y2 = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{origin.y} + h, 0, rows_));
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) bits_[static_cast<std::size_t>(y) * columns_ + x] = value ? 1 : 0;
}

void TileBitMap::SetAtPixel(TmpPoint<int> p, bool value) {
    // The pixel's tile comes from FloorDiv by the tile size. A tile outside the grid is dropped by
    // the clipping in SetTiles.
    SetTile(TmpPoint<int>(FloorDiv(p.x, FBitmap::kTileSize), FloorDiv(p.y, FBitmap::kTileSize)), value);
}

void TileBitMap::SetPixelRect(const TmpRect<int>& r, bool value) {
    if (!r.IsValid()) return;
    TmpRect<int> t = r.Normalized();
    // The rectangle's corners are inclusive, so after the division t holds the first and last
    // tile, and the width adds 1. With 64-pixel tiles, pixels 60..130 give tiles 0..2, a width of
    // 3.
    t.FloorDiv(FBitmap::kTileSize, FBitmap::kTileSize);
    SetTiles(TmpPoint<int>(t.x1, t.y1), t.x2 - t.x1 + 1, t.y2 - t.y1 + 1, value);
}

bool TileBitMap::TestTile(TmpPoint<int> tile) const {
    if (tile.x < 0 || tile.y < 0 || tile.x >= columns_ || tile.y >= rows_) return false;
    return bits_[static_cast<std::size_t>(tile.y) * columns_ + tile.x] != 0;
}

// Nothing is clipped here: each tile outside the grid reads false through TestTile, so the cost is
// always w times h. A w or h of 0 or less answers false.
bool TileBitMap::AnyInTiles(TmpPoint<int> origin, int w, int h) const {
    for (int y = origin.y; y < origin.y + h; ++y)
        for (int x = origin.x; x < origin.x + w; ++x)
            if (TestTile(TmpPoint<int>(x, y))) return true;
    return false;
}

bool TileBitMap::AnySet() const {
    return std::any_of(bits_.begin(), bits_.end(), [](std::uint8_t b) { return b != 0; });
}

FBitmap::CacheFBitmapForDepot::~CacheFBitmapForDepot() {
    for (Entry& e : entries_) delete e.map;
}

// A slot counts as free when its scale is 0 or it has no map; otherwise the slot with the lowest
// stamp loses. The chosen slot always gets a fresh map with every tile set, sized to the owner as
// it is now. The caller sets the slot's scale and stamp.
int FBitmap::CacheFBitmapForDepot::ReplaceLeastUsed() {
    int chosen = -1;
    for (int i = 0; i < kEntries && chosen < 0; ++i)
        if (entries_[i].scale == 0.0f || !entries_[i].map) chosen = i;
    if (chosen < 0) {
        chosen = 0;
        for (int i = 1; i < kEntries; ++i)
            if (entries_[i].stamp < entries_[chosen].stamp) chosen = i;
    }
    delete entries_[chosen].map;
    entries_[chosen].map = nullptr;
    // Rounding up covers a partial last tile: with 64-pixel tiles a width of 130 gives 3 columns.
    const int columns = (owner_->width + kTileSize - 1) / kTileSize;
    const int rows = (owner_->height + kTileSize - 1) / kTileSize;
    entries_[chosen].map = new TileBitMap(columns, rows);
    return chosen;
}

// Scales match only on exact float equality, so a factor that differs in its last bit takes
// another slot and may evict one in use.
int FBitmap::CacheFBitmapForDepot::IndexOf(float scale) {
    if (scale == 0.0f) return -1;
    for (int i = 0; i < kEntries; ++i)
        if (entries_[i].scale == scale && entries_[i].map) return i;
    const int i = ReplaceLeastUsed();
    entries_[i].stamp = static_cast<std::uint32_t>(counter_++);
    entries_[i].scale = scale;
    return i;
}

const TileBitMap* FBitmap::CacheFBitmapForDepot::Find(float scale) const {
    if (scale == 0.0f) return nullptr;
    for (const Entry& e : entries_)
        if (e.scale == scale && e.map) return e.map;
    return nullptr;
}

// IndexOf already stamps a new entry; stamping again here makes every Get, hit or miss, count as
// the latest use.
TileBitMap* FBitmap::CacheFBitmapForDepot::Get(float scale) {
    const int i = IndexOf(scale);
    if (i < 0) return nullptr;
    entries_[i].stamp = static_cast<std::uint32_t>(counter_++);
    return entries_[i].map;
}

template <class Op>
void FBitmap::CacheFBitmapForDepot::ForScale(float scale, Op op) {
    // Get returns null only for scale 0, which is excluded here. For a new factor it makes a map
    // with all tiles set and may evict the least used one.
    if (scale != 0.0f) {
        op(*Get(scale));
        return;
    }
    // Scale 0 touches each existing map and makes none.
    for (Entry& e : entries_)
        if (e.map) op(*e.map);
}

void FBitmap::CacheFBitmapForDepot::SetAll(float scale, bool value) {
    ForScale(scale, [&](TileBitMap& m) { m.SetAll(value); });
}
void FBitmap::CacheFBitmapForDepot::SetTile(float scale, TmpPoint<int> tile, bool value) {
    ForScale(scale, [&](TileBitMap& m) { m.SetTile(tile, value); });
}
void FBitmap::CacheFBitmapForDepot::SetTiles(float scale, TmpPoint<int> origin, int w, int h, bool value) {
    ForScale(scale, [&](TileBitMap& m) { m.SetTiles(origin, w, h, value); });
}
void FBitmap::CacheFBitmapForDepot::SetAtPixel(float scale, TmpPoint<int> p, bool value) {
    ForScale(scale, [&](TileBitMap& m) { m.SetAtPixel(p, value); });
}
void FBitmap::CacheFBitmapForDepot::SetPixelRect(float scale, const TmpRect<int>& r, bool value) {
    ForScale(scale, [&](TileBitMap& m) { m.SetPixelRect(r, value); });
}
bool FBitmap::CacheFBitmapForDepot::TestTile(float scale, TmpPoint<int> tile) {
    // Scale 0 gets no map and answers false. A new factor gets a map with all tiles set, so it
    // answers true.
    TileBitMap* m = Get(scale);
    return m && m->TestTile(tile);
}
bool FBitmap::CacheFBitmapForDepot::AnyInTiles(float scale, TmpPoint<int> origin, int w, int h) {
    TileBitMap* m = Get(scale);
    return m && m->AnyInTiles(origin, w, h);
}

}  // namespace VQ
