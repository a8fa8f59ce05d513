// Partial composites of a group layer, kept per tile in the display pool.

#include "engine/display/display_tile_cache.h"

#include <algorithm>
#include <new>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace {

constexpr int kDisplayTile = FBitmap::kTileSize;

// Ceiling division of a pixel extent into display tiles, and 0 for a zero or negative extent. For
// example, with 64-pixel tiles, 130 pixels give 129 / 64 + 1 = 3 columns and 128 pixels give 2.
int DisplayTilesFor(int pixels) { return pixels > 0 ? (pixels - 1) / kDisplayTile + 1 : 0; }

// -1 is the group's own pixels; larger indices do not fit the 9-bit key.
bool IndexInRange(int i) { return i >= -1 && i <= 255; }

}  // namespace

// ---- pool operations --------------------------------------------------------

constexpr std::int32_t kBytes16 = 8192;
// These are the bytes charged to the pool for one block that has storage, with a 16-bit block
// costing twice an 8-bit one. StoreCharged charges nothing for a block without storage.
constexpr std::int32_t kBytes8 = 4096;

// The entry's bytes are read before Release, so the uncharge matches what the entry held.
void Recycle(DisplayTilePool& pool, DisplayTileEntry* entry) {
    pool.Charge(-entry->ChargedBytes());
    entry->Release();
    entry->owner = nullptr;
}

// The tail is the least recently used pool entry. Moving it to the front makes it the head, which
// MakeRoom spares while Store16 and Store8 charge its blocks. The owner is set after Recycle
// because Recycle clears it.
DisplayTileEntry* TakeLeastRecent(DisplayTilePool& pool, DisplayTileEntry** owner) {
    DisplayTileEntry* entry = pool.Tail();
    if (!entry) return nullptr;
    pool.MoveToFront(entry);
    Recycle(pool, entry);
    entry->owner = owner;
    return entry;
}

// Walks from the tail toward newer entries, recycling each one until the charged total plus n fits
// the budget or the head is reached, then charges n in every case. The sum is taken in 64 bits.
// Example: 16384 of a 16384 budget is charged and n is 8192; the tail, holding one 16-bit block,
// is recycled, 8192 + 8192 then fits, and the total ends at 16384.
void MakeRoom(DisplayTilePool& pool, std::int32_t n) {
    for (DisplayTileEntry* e = pool.Tail();
         e && e != pool.Head() && std::int64_t{pool.BytesCharged()} + n > pool.Budget(); e = e->newer)
        Recycle(pool, e);
    pool.Charge(n);
}

namespace {

// Charges only when the slot changes between holding storage and not. Empty to stored reserves
// bytes, possibly recycling older entries; stored to empty returns them. Stored to stored, or
// empty to empty, keeps the charge as it is. Example: replacing a stored 16-bit block with a
// uniform one charges -8192.
template <class Blk>
void StoreCharged(DisplayTilePool& pool, Blk& slot, const Blk& block, std::int32_t bytes) {
    const bool had = slot.HasStorage();
    const bool has = block.HasStorage();
    if (!had && has) MakeRoom(pool, bytes);
    else if (had && !has) MakeRoom(pool, -bytes);
    slot = block;
}

}  // namespace

// Ignores a null entry or a slot outside 0 to kBlocks - 1. The entry is moved to the front first,
// so MakeRoom, which spares the head, cannot recycle the entry being written.
void Store16(DisplayTilePool& pool, DisplayTileEntry* entry, int slot, const PixBlk16& block) {
    if (!entry || slot < 0 || slot >= DisplayTileEntry::kBlocks) return;
    pool.MoveToFront(entry);
    StoreCharged(pool, entry->blocks16[slot], block, kBytes16);
}

void Store8(DisplayTilePool& pool, DisplayTileEntry* entry, int slot, const PixBlk8& block) {
    if (!entry || slot < 0 || slot >= DisplayTileEntry::kBlocks) return;
    pool.MoveToFront(entry);
    StoreCharged(pool, entry->blocks8[slot], block, kBytes8);
}

// ---- pooled cache -----------------------------------------------------------

PooledTileDisplayCache::PooledTileDisplayCache(FBitmap* layer) {
    // A null or unbounded layer gets no grid. cells_ stays null, columns_ and rows_ stay 0, and
    // every CellAt call then returns null.
    if (!layer || layer->IsUnbounded()) return;
    const int columns = DisplayTilesFor(layer->width);
    const int rows = DisplayTilesFor(layer->height);
    if (columns <= 0 || rows <= 0) return;
    // An allocation failure becomes the engine's out-of-memory error. columns_ and rows_ are set
    // only after the allocation.
    try {
        cells_ = new Cell[static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)];
    } catch (const std::bad_alloc&) {
        VQGlobal::Throw(ErrNoMemory);
    }
    columns_ = columns;
    rows_ = rows;
}

// Clear detaches every entry first, so no pool entry keeps an owner pointer into the cells freed
// next.
PooledTileDisplayCache::~PooledTileDisplayCache() {
    Clear();
    delete[] cells_;
}

// Row-major lookup that returns null outside the grid or when there is no grid. Example: with 3
// columns, tile (1, 2) is cell 2 * 3 + 1 = 7.
PooledTileDisplayCache::Cell* PooledTileDisplayCache::CellAt(TmpPoint<int> tile) const {
    if (!cells_ || tile.x < 0 || tile.y < 0 || tile.x >= columns_ || tile.y >= rows_) return nullptr;
    return cells_ + static_cast<std::size_t>(tile.y) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(tile.x);
}

// Clears the pool entry's owner link and the key flags, so Find skips this entry. The blocks are
// not released here; their bytes stay charged until the pool recycles that entry.
void PooledTileDisplayCache::Detach(Entry& e) {
    if (e.pool) e.pool->owner = nullptr;
    e.pool = nullptr;
    e.flags = 0;
    e.channels = 0;
}

// order lists the four entry indices, most recent first; the entries before the found position
// shift back by one. Example: order {2, 0, 3, 1} with index 3 becomes {3, 2, 0, 1}. An index not
// in order leaves it unchanged.
void PooledTileDisplayCache::ToFront(Cell& cell, int index) {
    int at = 0;
    while (at < 4 && cell.order[at] != index) ++at;
    if (at == 4) return;
    for (; at > 0; --at) cell.order[at] = cell.order[at - 1];
    cell.order[0] = static_cast<std::uint8_t>(index);
}

// Scans entries by index, not by recency, and returns the first match. The flag bit must match, so
// 16-bit and 8-bit composites of one key are separate entries. The scale must match exactly.
PooledTileDisplayCache::Entry* PooledTileDisplayCache::Find(Cell& cell, std::uint8_t flag, int first, int last,
                                                            float scale, int* index) {
    for (int i = 0; i < 4; ++i) {
        Entry& e = cell.entries[i];
        if ((e.flags & flag) && e.first == first && e.last == last && e.scale == scale) {
            *index = i;
            return &e;
        }
    }
    return nullptr;
}

// Inserting does not look for an entry with the same key, so repeating a key can leave two
// matching entries, and Find returns the lower index. Detach runs before the key is written
// because it zeroes flags. The pool entry is null when the pool has none.
PooledTileDisplayCache::Entry& PooledTileDisplayCache::Victim(Cell& cell, std::uint8_t flag, int first, int last,
                                                               float scale) {
    const int index = cell.order[3];
    Entry& e = cell.entries[index];
    Detach(e);
    ToFront(cell, index);
    e.flags = flag;
    e.first = static_cast<std::int16_t>(first);
    e.last = static_cast<std::int16_t>(last);
    e.scale = scale;
    e.pool = TakeLeastRecent(DisplayTilePool::Instance(), &e.pool);
    return e;
}

// Slot 0 of the pool entry holds the composite and slots 1 to channels hold the channel planes. A
// hit refreshes both the pool's recency and the cell's order.
bool PooledTileDisplayCache::Lookup16(int first, int last, float scale, TmpPoint<int> tile,
                                      PixBlk16Planes& channelsOut, PixBlk16& compositeOut) {
    if (!IndexInRange(first) || !IndexInRange(last)) return false;
    Cell* cell = CellAt(tile);
    if (!cell) return false;
    int index = 0;
    Entry* e = Find(*cell, kHolds16, first, last, scale, &index);
    if (!e) return false;
    // The entry kept its key but has no pool entry; dropping its flag makes later Find calls skip
    // it.
    if (!e->pool) {
        e->flags &= static_cast<std::uint8_t>(~kHolds16);
        return false;
    }
    DisplayTilePool::Instance().MoveToFront(e->pool);
    compositeOut = e->pool->blocks16[0];
    channelsOut.Reset(0);
    for (int i = 0; i < e->channels; ++i) channelsOut.Add(e->pool->blocks16[i + 1]);
    ToFront(*cell, index);
    return true;
}

// Same as Lookup16, on 8-bit blocks and the kHolds8 flag.
bool PooledTileDisplayCache::Lookup8(int first, int last, float scale, TmpPoint<int> tile,
                                     PixBlk8Planes& channelsOut, PixBlk8& compositeOut) {
    if (!IndexInRange(first) || !IndexInRange(last)) return false;
    Cell* cell = CellAt(tile);
    if (!cell) return false;
    int index = 0;
    Entry* e = Find(*cell, kHolds8, first, last, scale, &index);
    if (!e) return false;
    if (!e->pool) {
        e->flags &= static_cast<std::uint8_t>(~kHolds8);
        return false;
    }
    DisplayTilePool::Instance().MoveToFront(e->pool);
    compositeOut = e->pool->blocks8[0];
    channelsOut.Reset(0);
    for (int i = 0; i < e->channels; ++i) channelsOut.Add(e->pool->blocks8[i + 1]);
    ToFront(*cell, index);
    return true;
}

void PooledTileDisplayCache::Insert16(int first, int last, float scale, TmpPoint<int> tile,
                                      const PixBlk16Planes& channels, const PixBlk16& composite) {
    // An index the key cannot hold would alias a smaller one; keep nothing.
    if (!IndexInRange(first) || !IndexInRange(last)) return;
    // The composite takes slot 0, so at most kMaxChannels channel planes fit in the slots after
    // it.
    if (channels.count < 0 || channels.count > kMaxChannels) return;
    Cell* cell = CellAt(tile);
    if (!cell) return;
    Entry& e = Victim(*cell, kHolds16, first, last, scale);
    // Without a pool entry nothing is stored, and the entry keeps a key with a null pool, which a
    // lookup treats as a miss.
    if (!e.pool) return;
    DisplayTilePool& pool = DisplayTilePool::Instance();
    Store16(pool, e.pool, 0, composite);
    for (int i = 0; i < channels.count; ++i) Store16(pool, e.pool, i + 1, channels.plane[i]);
    // Lookup reads this many channel slots.
    e.channels = static_cast<std::uint8_t>(channels.count);
}

// Same as Insert16, on 8-bit blocks and the kHolds8 flag.
void PooledTileDisplayCache::Insert8(int first, int last, float scale, TmpPoint<int> tile,
                                     const PixBlk8Planes& channels, const PixBlk8& composite) {
    if (!IndexInRange(first) || !IndexInRange(last)) return;
    if (channels.count < 0 || channels.count > kMaxChannels) return;
    Cell* cell = CellAt(tile);
    if (!cell) return;
    Entry& e = Victim(*cell, kHolds8, first, last, scale);
    if (!e.pool) return;
    DisplayTilePool& pool = DisplayTilePool::Instance();
    Store8(pool, e.pool, 0, composite);
    for (int i = 0; i < channels.count; ++i) Store8(pool, e.pool, i + 1, channels.plane[i]);
    e.channels = static_cast<std::uint8_t>(channels.count);
}

// Detaches each entry at exactly this scale whose child run first..last contains childIndex.
// Example: child 3 drops the run 2..5 but keeps 0..2 and 4..7.
void PooledTileDisplayCache::InvalidateChild(float scale, TmpPoint<int> tile, int childIndex) {
    Cell* cell = CellAt(tile);
    if (!cell) return;
    for (Entry& e : cell->entries)
        if (e.flags && e.scale == scale && e.first <= childIndex && childIndex <= e.last) Detach(e);
}

void PooledTileDisplayCache::InvalidateRect(float scale, TmpPoint<int> firstTile, int childIndex, int w, int h) {
    // Only the part inside the grid can hold anything.
    const int x1 = std::max(firstTile.x, 0);
    const int y1 = std::max(firstTile.y, 0);
    // The end is summed in 64 bits and clamped to the grid. Example: firstTile.x = 2, w = 4 and 3
    // columns give x from 2 to 3, which is one column.
    const int x2 = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{firstTile.x} + w, 0, columns_));
    const int y2 = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{firstTile.y} + h, 0, rows_));
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) InvalidateChild(scale, TmpPoint<int>(x, y), childIndex);
}

// The child index is ignored, and every entry of every tile and scale is dropped.
void PooledTileDisplayCache::InvalidateAll(int) { Clear(); }

// Only detaches entries; the pool entries keep their blocks and their charge until the pool
// recycles them.
void PooledTileDisplayCache::Clear() {
    if (!cells_) return;
    const std::size_t n = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    for (std::size_t i = 0; i < n; ++i)
        for (Entry& e : cells_[i].entries) Detach(e);
}

// Returns 0 for a tile outside the grid.
int PooledTileDisplayCache::HeldInTile(TmpPoint<int> tile) const {
    const Cell* cell = CellAt(tile);
    if (!cell) return 0;
    int n = 0;
    for (const Entry& e : cell->entries) n += (e.flags && e.pool) ? 1 : 0;
    return n;
}

// The caller owns the returned cache.
TileDisplayCache* NewPooledTileDisplayCache(FBitmap* layer) { return new PooledTileDisplayCache(layer); }

}  // namespace VQ
