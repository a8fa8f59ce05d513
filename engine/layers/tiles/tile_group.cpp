// Tile groups: uniform or 16 blocks, expansion, block exchange, collapse,
// and the per-depth use stamps.

#include "engine/layers/tiles/tile_group.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/vq_global.h"

namespace VQ {

// ---------------------------------------------------------------- use stamps

std::atomic<std::uint32_t> CacheClock::tick_{0};
std::atomic<std::uint8_t> CacheClock::counter_{0};

// counter_ is 8-bit and wraps, so the call that finds it at 0 asks the host for a fresh tick. That
// happens on the first call ever and then once every 256 calls. Every call in between returns the
// same stored tick, so stamps only order groups roughly.
std::uint32_t CacheClock::Now() {
    if (counter_.fetch_add(1, std::memory_order_relaxed) == 0)
        tick_.store(VQGlobal::GetTickCount(), std::memory_order_relaxed);
    return tick_.load(std::memory_order_relaxed);
}

// Each depth has one function-local table. Any depth other than 1 or 8, such as 16 or 0, gets the
// 16-bit table.
GroupUseTable& GroupUseTable::ForDepth(int depth) {
    static GroupUseTable table1, table8, table16;
    return depth == 1 ? table1 : depth == 8 ? table8 : table16;
}

// Freed indices are reused last-freed-first; only when none are free is a new index appended at
// count_. Capacity grows 0 → 256 → 512 → …, and the stamp array and the free list always share one
// capacity, so the free list can hold every index ever handed out.
std::int32_t GroupUseTable::Register() {
    std::int32_t index;
    if (freeCount_ > 0) {
        index = freeList_[--freeCount_];
    } else {
        if (count_ == capacity_) {
            const std::int32_t grown = capacity_ ? capacity_ * 2 : 256;
            auto* stamps = static_cast<std::uint32_t*>(VQGlobal::Alloc(sizeof(std::uint32_t) * grown));
            // The new free list comes from the no-throw allocator and is checked. On failure the
            // new stamp array is freed and ErrNoMemory thrown before any field changes, so the
            // table keeps its old arrays.
            auto* freeList = static_cast<std::int32_t*>(VQGlobal::MallocNoThrow(sizeof(std::int32_t) * grown));
            if (!freeList) {
                VQGlobal::Free(stamps);
                throw ErrNoMemory;
            }
            // Only the count_ used stamps and the freeCount_ free entries are copied; the rest of
            // each new array is filled as indices are handed out.
            if (count_) std::memcpy(stamps, stamps_, sizeof(std::uint32_t) * count_);
            if (freeCount_) std::memcpy(freeList, freeList_, sizeof(std::int32_t) * freeCount_);
            VQGlobal::Free(stamps_);
            VQGlobal::Free(freeList_);
            stamps_ = stamps;
            freeList_ = freeList;
            capacity_ = grown;
        }
        index = count_++;
    }
    // A new or reused entry starts out stamped as used now.
    stamps_[index] = CacheClock::Now();
    ++live_;
    return index;
}

void GroupUseTable::Unregister(std::int32_t index) {
    // Out-of-range indices, including the -1 of a group that never registered, are ignored. count_
    // never shrinks: a released index goes on top of the free list for the next Register.
    if (index < 0 || index >= count_) return;
    // The free list has room for every entry ever made.
    freeList_[freeCount_++] = index;
    --live_;
}

void GroupUseTable::Touch(std::int32_t index) {
    if (index >= 0 && index < count_) stamps_[index] = CacheClock::Now();
}

std::uint32_t GroupUseTable::Stamp(std::int32_t index) const {
    // An index outside the table reads as stamp 0.
    return index >= 0 && index < count_ ? stamps_[index] : 0;
}

// ---------------------------------------------------------------- the group

template <class Blk>
TileGroup<Blk>::TileGroup() {
    // A new group is uniform with value 0 (the field defaults); only the depth tag is set here.
    // The table index is kept for Touch and Unregister.
    SetDepthBits(Traits::kDepthTagBits);
    useIndex_ = GroupUseTable::ForDepth(Traits::kDepth).Register();
}

template <class Blk>
TileGroup<Blk>::~TileGroup() {
    // Content is freed before the group leaves the use table.
    ReleaseContent();
    GroupUseTable::ForDepth(Traits::kDepth).Unregister(useIndex_);
}

template <class Blk>
void TileGroup<Blk>::Touch() {
    GroupUseTable::ForDepth(Traits::kDepth).Touch(useIndex_);
}

template <class Blk>
void TileGroup<Blk>::ReleaseContent() {
    if (blocks_) {
        // Blocks were built with placement new in raw memory, so each is destroyed by hand before
        // the memory is freed. Kept bytes are freed without decoding; flags are left for the
        // caller to set.
        for (int i = 0; i < kBlocks; ++i) blocks_[i].~Blk();
        VQGlobal::Free(blocks_);
        blocks_ = nullptr;
    }
    if (packed_) {
        for (int i = 0; i < kBlocks; ++i) FreeKept(i);
        VQGlobal::Free(packed_);
        packed_ = nullptr;
    }
    DropShadows();
}

template <class Blk>
void TileGroup<Blk>::MakeBlocks(std::uint16_t value) {
    // blocks_ is set only after all 16 blocks are built.
    auto* blocks = static_cast<Blk*>(VQGlobal::Alloc(sizeof(Blk) * kBlocks));
    for (int i = 0; i < kBlocks; ++i) new (blocks + i) Blk(value);
    blocks_ = blocks;
}

template <class Blk>
void TileGroup<Blk>::SetUniform(std::uint16_t value) {
    // Flags become exactly kUniform, which clears both modified and read-clean. SetValueField
    // keeps the depth tag in bits 0..3.
    ReleaseContent();
    flags_ = kUniform;
    SetValueField(value);
}

template <class Blk>
void TileGroup<Blk>::Expand() {
    // Each block gets the normalized value, e.g. an 8-bit group of 0x12FF expands to blocks of
    // 0x1212.
    if (!IsUniform()) return;
    MakeBlocks(BlockValue());
    flags_ = kModified;
}

template <class Blk>
void TileGroup<Blk>::GetBlock(int bx, int by, Blk& out) {
    if (IsUniform()) {
        // A uniform group hands out its value without expanding.
        Traits::SetUniform(out, BlockValue());
        return;
    }
    const int i = by * 4 + bx;
    // A kept block is decoded back into its pixels first, so reading a block unpacks it.
    DropKept(i);
    Traits::Assign(out, blocks_[i]);
}

template <class Blk>
void TileGroup<Blk>::SetBlock(int bx, int by, const Blk& block) {
    // A value-only block equal to the group's block value leaves a uniform group untouched: no
    // stamp, no expansion, not marked modified.
    if (IsUniform() && !Traits::HasStorage(block) && Traits::Uniform(block) == BlockValue()) return;
    Touch();
    Expand();
    const int i = by * 4 + bx;
    // The whole block is replaced, so its kept bytes are dropped unread.
    FreeKept(i);
    Traits::Assign(blocks_[i], block);
    // SetModified(true) also frees the read records of a read-clean group.
    SetModified(true);
}

template <class Blk>
bool TileGroup<Blk>::CollapseIfUniform(int w, int h) {
    if (IsUniform() || !IsModified()) return false;
    // Blocks are tested only over the part of the group inside the layer.
    const int cols = std::clamp((w + 63) / 64, 0, 4);
    const int rows = std::clamp((h + 63) / 64, 0, 4);
    for (int by = 0; by < rows; ++by) {
        const int bh = std::min(64, h - by * 64);
        for (int bx = 0; bx < cols; ++bx) {
            const int bw = std::min(64, w - bx * 64);
            Blk& b = blocks_[by * 4 + bx];
            // Edge blocks are collapsed only over their bw × bh pixels inside the layer.
            if (bw == 64 && bh == 64) Traits::Collapse(b);
            else Traits::CollapseArea(b, bw, bh);
        }
    }
    // Block 0 is inside the layer whenever any block is. Blocks outside the layer are ignored, and
    // a block with kept bytes never counts as uniform.
    bool same = rows > 0 && cols > 0;
    const std::uint16_t first = Traits::Uniform(blocks_[0]);
    for (int by = 0; same && by < rows; ++by) {
        for (int bx = 0; same && bx < cols; ++bx) {
            const int i = by * 4 + bx;
            same = !Traits::HasStorage(blocks_[i]) && !HasKept(i) && Traits::Uniform(blocks_[i]) == first;
        }
    }
    // The modified flag is cleared even when the group stays mixed.
    SetModified(false);
    if (same) SetUniform(first);
    return same;
}

template <class Blk>
std::size_t TileGroup<Blk>::DataSize() const {
    // Each block counts its handle, plus kRawBytes when it has storage. Kept and shadow slots
    // count their arrays plus the bytes they hold.
    std::size_t n = sizeof(*this);
    if (blocks_) {
        for (int i = 0; i < kBlocks; ++i)
            n += sizeof(Blk) + (Traits::HasStorage(blocks_[i]) ? std::size_t(Traits::kRawBytes) : 0);
    }
    if (packed_) {
        n += sizeof(PackedBlock) * kBlocks;
        for (int i = 0; i < kBlocks; ++i) n += std::size_t(packed_[i].size);
    }
    if (shadow_) {
        n += sizeof(ShadowRecord) * kBlocks;
        for (int i = 0; i < kBlocks; ++i) n += std::size_t(shadow_[i].size);
    }
    return n;
}

#define VQ_TILE_GROUP_CORE(B)                                        \
    template TileGroup<B>::TileGroup();                              \
    template TileGroup<B>::~TileGroup();                             \
    template void TileGroup<B>::Touch();                             \
    template void TileGroup<B>::ReleaseContent();                    \
    template void TileGroup<B>::MakeBlocks(std::uint16_t);           \
    template void TileGroup<B>::SetUniform(std::uint16_t);           \
    template void TileGroup<B>::Expand();                            \
    template void TileGroup<B>::GetBlock(int, int, B&);              \
    template void TileGroup<B>::SetBlock(int, int, const B&);        \
    template bool TileGroup<B>::CollapseIfUniform(int, int);         \
    template std::size_t TileGroup<B>::DataSize() const;
// The templates defined in this file are instantiated here for the three block types; another
// block type needs its own line.
VQ_TILE_GROUP_CORE(PixBlk16)
VQ_TILE_GROUP_CORE(PixBlk8)
VQ_TILE_GROUP_CORE(PixBlk1)

}  // namespace VQ
