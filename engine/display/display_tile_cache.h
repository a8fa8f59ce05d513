#pragma once
// The per-tile cache of partial composites of a group layer, with its blocks
// held in the engine-wide display tile pool under its byte budget. A cell entry owns at most one pool entry;
// the pool may take it back at any time, and the cell entry then misses.

#include <cstdint>

#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/display_tile_pool.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// The pool's own operations on the partial-composite entries, charged
// against its byte budget.
// Releases entries from the tail until n more bytes fit, then adds n; the
// head (the entry being filled) is spared.
void MakeRoom(DisplayTilePool& pool, std::int32_t n);
// Releases the entry's blocks (uncharging them) and detaches its owner.
void Recycle(DisplayTilePool& pool, DisplayTileEntry* entry);
// The least recent entry moved to the front, emptied and given to owner;
// null when the pool has no entries.
DisplayTileEntry* TakeLeastRecent(DisplayTilePool& pool, DisplayTileEntry** owner);
// Stores a block into a slot (0 the composite, 1-4 channels), charging it.
void Store16(DisplayTilePool& pool, DisplayTileEntry* entry, int slot, const PixBlk16& block);
void Store8(DisplayTilePool& pool, DisplayTileEntry* entry, int slot, const PixBlk8& block);

// A group layer's partial composites with their blocks held in the global
// pool. The key is a run of child indices (-1 is the layer's own pixels, up
// to 255) and an exact scale; each tile keeps four entries, most recent first.
class PooledTileDisplayCache : public TileDisplayCache {
public:
    static constexpr int kMaxChannels = 4;

    explicit PooledTileDisplayCache(FBitmap* layer);
    ~PooledTileDisplayCache() override;

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }

    bool Lookup16(int first, int last, float scale, TmpPoint<int> tile, PixBlk16Planes& channelsOut,
                  PixBlk16& compositeOut) override;
    bool KeepsDepth8() const override { return true; }
    bool Lookup8(int first, int last, float scale, TmpPoint<int> tile, PixBlk8Planes& channelsOut,
                 PixBlk8& compositeOut) override;
    void Insert16(int first, int last, float scale, TmpPoint<int> tile, const PixBlk16Planes& channels,
                  const PixBlk16& composite) override;
    void Insert8(int first, int last, float scale, TmpPoint<int> tile, const PixBlk8Planes& channels,
                 const PixBlk8& composite) override;
    void InvalidateChild(float scale, TmpPoint<int> tile, int childIndex) override;
    void InvalidateRect(float scale, TmpPoint<int> firstTile, int childIndex, int w, int h);
    void InvalidateAll(int childIndex) override;
    void Clear();

    // Entries of the tile's cell that hold a composite and still own a pool
    // entry.
    int HeldInTile(TmpPoint<int> tile) const;

private:
    struct Entry {
        DisplayTileEntry* pool = nullptr;
        std::uint8_t channels = 0;
        std::uint8_t flags = 0;
        std::int16_t first = 0;
        std::int16_t last = 0;
        float scale = 0.0f;
    };
    struct Cell {
        Entry entries[4];
        std::uint8_t order[4] = {0, 1, 2, 3};
    };
    static constexpr std::uint8_t kHolds16 = 1;
    static constexpr std::uint8_t kHolds8 = 2;

    Cell* CellAt(TmpPoint<int> tile) const;
    static void Detach(Entry& e);
    static void ToFront(Cell& cell, int index);
    Entry* Find(Cell& cell, std::uint8_t flag, int first, int last, float scale, int* index);
    // The cell's least recent entry, emptied and moved to the front, with a
    // pool entry when the pool has any.
    Entry& Victim(Cell& cell, std::uint8_t flag, int first, int last, float scale);

    std::int32_t columns_ = 0;
    std::int32_t rows_ = 0;
    Cell* cells_ = nullptr;
};

// Builds the pooled cache for a group layer; the layer tree creates its
// display caches through this.
TileDisplayCache* NewPooledTileDisplayCache(FBitmap* layer);

}  // namespace VQ
