#pragma once
// The process-wide pools of cached display tiles, and the two shared arrays of
// 8-bit blocks that the reduced-tile renderer keeps between calls.
//
// A pool is a fixed array of entries linked into one recency list (head: most
// recent, tail: least recent) under a byte budget. Each entry holds blocks
// and a pointer to the one slot of its current owner that points back at it;
// when the entry is released that slot is set to null, so the owner simply
// misses next time. The pools start with room for 10,000 entries and a budget
// of 0, which builds none; the display pipeline sizes them later. Blocks are
// shared by reference count: storing or releasing one never copies samples.

#include <cstdint>

#include "engine/core/aligned_buffer.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {

// A rendered view tile: colour and coverage before the checkerboard, and the
// outline masks of floating layers and of the selection.
struct ViewTileEntry {
    static constexpr int kBlocks = 4;   // red, green, blue, alpha
    static constexpr int kMasks = 2;    // floating-layer outlines, selection outlines

    PixBlk8 blocks[kBlocks];
    PixBlk1 masks[kMasks];
    ViewTileEntry** owner = nullptr;
    ViewTileEntry* newer = nullptr;
    ViewTileEntry* older = nullptr;

    ViewTileEntry() = default;
    ViewTileEntry(const ViewTileEntry&) = delete;
    ViewTileEntry& operator=(const ViewTileEntry&) = delete;

    // 4096 bytes per 8-bit block with storage, 512 per mask with data.
    std::int32_t ChargedBytes() const;
    // Releases every block and mask and clears the owner's slot; the links stay.
    void Release();
};

// Partial composites of a group: the composite and up to four channel blocks,
// in 16 bits or in 8 bits.
struct DisplayTileEntry {
    static constexpr int kBlocks = 5;

    PixBlk16 blocks16[kBlocks];
    PixBlk8 blocks8[kBlocks];
    DisplayTileEntry** owner = nullptr;
    DisplayTileEntry* newer = nullptr;
    DisplayTileEntry* older = nullptr;

    DisplayTileEntry() = default;
    DisplayTileEntry(const DisplayTileEntry&) = delete;
    DisplayTileEntry& operator=(const DisplayTileEntry&) = delete;

    // 8192 bytes per 16-bit block with storage, 4096 per 8-bit one.
    std::int32_t ChargedBytes() const;
    void Release();
};

template <class Entry>
class TileEntryPool {
public:
    static constexpr std::int32_t kStartCount = 10000;

    TileEntryPool() { SetSize(0, kStartCount); }
    ~TileEntryPool() { Teardown(); }
    TileEntryPool(const TileEntryPool&) = delete;
    TileEntryPool& operator=(const TileEntryPool&) = delete;

    // A count of 1 counts as 2. The same budget and count keep the entries
    // and recount the bytes they hold; other values release every entry and
    // build count fresh ones linked in array order (entry 0 the head), or none
    // when the budget or the count is below 1.
    void SetSize(std::int32_t budget, std::int32_t count);
    // Releases every entry and frees the array, once; later sizing is ignored.
    void Teardown();

    // Unlinks the entry and makes it the head.
    void MoveToFront(Entry* entry);

    Entry* Head() const { return head_; }
    Entry* Tail() const { return tail_; }
    // Entries that exist (0 while the pool is unsized).
    std::int32_t EntryCount() const { return entries_.Count(); }
    Entry* At(std::int32_t i) { return &entries_[i]; }
    // The count and budget last asked for.
    std::int32_t Count() const { return count_; }
    std::int32_t Budget() const { return budget_; }
    std::int32_t BytesCharged() const { return bytesCharged_; }
    void Charge(std::int32_t bytes) { bytesCharged_ += bytes; }

private:
    void DestroyEntries();

    AlignedBuffer<Entry> entries_;
    Entry* head_ = nullptr;
    Entry* tail_ = nullptr;
    std::int32_t count_ = 0;
    std::int32_t budget_ = 0;
    std::int32_t bytesCharged_ = 0;
    bool tornDown_ = false;
};

extern template class TileEntryPool<ViewTileEntry>;
extern template class TileEntryPool<DisplayTileEntry>;

// Rendered view tiles of the display pipeline.
class ViewTilePool : public TileEntryPool<ViewTileEntry> {
public:
    static ViewTilePool& Instance();
};

// Cached partial composites of group layers.
class DisplayTilePool : public TileEntryPool<DisplayTileEntry> {
public:
    static DisplayTilePool& Instance();
};

// Sizes the display tile pool to n x 32768 bytes and n x 2 entries.
void SetDisplayTileCacheSize(int n);

// The reduced-tile renderer's source tiles and the layer renderer's alpha
// tiles; empty at start, released at exit.
AlignedBuffer<PixBlk8>& SourceTileBuffer8();
AlignedBuffer<PixBlk8>& AlphaTileBuffer8();

}  // namespace VQ
