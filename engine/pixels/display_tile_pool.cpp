/*
 * Implements byte accounting and release for both tile entry kinds, plus sizing, teardown and
 * recency relinking for the pools that hold them, and the process-wide singletons. Each entry
 * charges only the blocks that hold storage. SetSize either recounts those charges when nothing
 * changed, or destroys and rebuilds a linked array. MoveToFront keeps the head as the most recent
 * entry. Once Teardown has run, every later SetSize returns at once.
 */
#include "engine/pixels/display_tile_pool.h"

#include <algorithm>
#include <limits>

namespace VQ {

namespace {

// Adds kBytes for each of the first n blocks that has storage, so empty blocks cost nothing.
template <class Block>
std::int32_t StoredBytes(const Block* blocks, int n) {
    std::int32_t bytes = 0;
    for (int i = 0; i < n; ++i)
        if (blocks[i].HasStorage()) bytes += Block::kBytes;
    return bytes;
}

// Nulls the owner's slot first so the owner sees a miss next time, then drops the back pointer.
template <class Entry>
void ClearOwner(Entry& e) {
    if (e.owner) *e.owner = nullptr;
    e.owner = nullptr;
}

// Multiplies in 64 bits so a large n clamps instead of overflowing: 100000 x 32768 = 3276800000,
// which becomes 2147483647.
std::int32_t SaturatedProduct(int n, std::int64_t factor) {
    const std::int64_t v = static_cast<std::int64_t>(n) * factor;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// ---- entries ----

std::int32_t ViewTileEntry::ChargedBytes() const {
    std::int32_t bytes = StoredBytes(blocks, kBlocks);
    for (const PixBlk1& m : masks)
        if (m.HasData()) bytes += PixBlk1::kBytes;
    return bytes;
}

void ViewTileEntry::Release() {
    for (PixBlk8& b : blocks) b = PixBlk8();
    for (PixBlk1& m : masks) m = PixBlk1();
    ClearOwner(*this);
}

std::int32_t DisplayTileEntry::ChargedBytes() const {
    return StoredBytes(blocks16, kBlocks) + StoredBytes(blocks8, kBlocks);
}

void DisplayTileEntry::Release() {
    for (PixBlk16& b : blocks16) b = PixBlk16();
    for (PixBlk8& b : blocks8) b = PixBlk8();
    ClearOwner(*this);
}

// ---- pools ----

template <class Entry>
void TileEntryPool<Entry>::SetSize(std::int32_t budget, std::int32_t count) {
    if (tornDown_) return;
    if (count == 1) count = 2;
    if (count == count_ && budget == budget_) {
        // Entries keep their blocks, so the charge must keep counting them:
        // a plain reset would let the count run below zero as they are freed.
        bytesCharged_ = 0;
        for (std::int32_t i = 0; i < EntryCount(); ++i) bytesCharged_ += entries_[i].ChargedBytes();
        return;
    }
    // Any change of size releases every entry, clearing each owner's slot, before the array is
    // freed.
    DestroyEntries();
    count_ = budget_ = 0;
    // With a budget or count below 1 no entries exist and head and tail stay null, yet count_ and
    // budget_ still record the request; the constructor's budget of 0 takes this path.
    if (count >= 1 && budget >= 1) {
        entries_.Allocate(count);
        for (std::int32_t i = 0; i < count; ++i) {
            entries_[i].newer = i > 0 ? &entries_[i - 1] : nullptr;
            entries_[i].older = i + 1 < count ? &entries_[i + 1] : nullptr;
        }
        head_ = &entries_[0];
        tail_ = &entries_[count - 1];
    }
    count_ = count;
    budget_ = budget;
}

template <class Entry>
void TileEntryPool<Entry>::DestroyEntries() {
    for (std::int32_t i = 0; i < EntryCount(); ++i) entries_[i].Release();
    entries_.Free();
    head_ = tail_ = nullptr;
    bytesCharged_ = 0;
}

template <class Entry>
void TileEntryPool<Entry>::Teardown() {
    if (tornDown_) return;
    tornDown_ = true;
    DestroyEntries();
}

template <class Entry>
void TileEntryPool<Entry>::MoveToFront(Entry* entry) {
    if (!entry || entry == head_) return;
    // When the tail moves, its newer neighbour becomes the tail; both neighbours are then bridged
    // before the entry goes in front of the old head.
    if (entry == tail_) tail_ = entry->newer;
    if (entry->newer) entry->newer->older = entry->older;
    if (entry->older) entry->older->newer = entry->newer;
    entry->newer = nullptr;
    entry->older = head_;
    if (head_) head_->newer = entry;
    head_ = entry;
    // Reached only when the list was empty.
    if (!tail_) tail_ = entry;
}

template class TileEntryPool<ViewTileEntry>;
template class TileEntryPool<DisplayTileEntry>;

ViewTilePool& ViewTilePool::Instance() {
    static ViewTilePool pool;
    return pool;
}

DisplayTilePool& DisplayTilePool::Instance() {
    static DisplayTilePool pool;
    return pool;
}

void SetDisplayTileCacheSize(int n) {
    // For example, n = 10 gives a budget of 327680 bytes and 20 entries.
    DisplayTilePool::Instance().SetSize(SaturatedProduct(n, 32768), SaturatedProduct(n, 2));
}

AlignedBuffer<PixBlk8>& SourceTileBuffer8() {
    static AlignedBuffer<PixBlk8> buffer;
    return buffer;
}

AlignedBuffer<PixBlk8>& AlphaTileBuffer8() {
    static AlignedBuffer<PixBlk8> buffer;
    return buffer;
}

}  // namespace VQ
