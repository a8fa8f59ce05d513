// Blocks of a mixed group kept as their coded record instead of pixels:
// memory traded for a decode on the next access.

#include <cstring>
#include <utility>

#include "engine/core/archive.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tiles/tile_group.h"

namespace VQ {

bool KeepPackedOnRead(const std::uint8_t* record, std::int32_t length, std::int32_t rawBytes) {
    if (length < 7) return false;
    if (std::int64_t{length} * 100 / rawBytes >= VQGlobal::compressionThreshold) return false;
    const std::uint8_t method = record[4];
    if (method == 0) return false;
    // A coded stream of one value: decoding costs nothing and frees the bytes.
    if (method == 2 && record[5] == 0 && record[6] == 0x7F) return false;
    return true;
}

template <class Blk>
void TileGroup<Blk>::AllocKeptSlots() {
    if (packed_) return;
    auto* slots = static_cast<PackedBlock*>(VQGlobal::Alloc(sizeof(PackedBlock) * kBlocks));
    for (int i = 0; i < kBlocks; ++i) slots[i] = PackedBlock{};
    packed_ = slots;
}

template <class Blk>
bool TileGroup<Blk>::DropKept(int i) {
    if (IsUniform() || !HasKept(i)) return false;
    PackedBlock& slot = packed_[i];
    // Decoded aside: bytes that do not decode stay kept and the placeholder stays.
    Blk decoded;
    MemArc archive(static_cast<const void*>(slot.data), slot.size);
    Traits::Read(decoded, archive);
    Traits::Assign(blocks_[i], decoded);
    FreeKept(i);
    return true;
}

template <class Blk>
void TileGroup<Blk>::DropAllKept() {
    if (!packed_ || IsUniform()) return;
    for (int i = 0; i < kBlocks; ++i) DropKept(i);
}

template <class Blk>
void TileGroup<Blk>::FreeKept(int i) {
    if (!packed_) return;
    VQGlobal::Free(packed_[i].data);
    packed_[i] = PackedBlock{};
}

template <class Blk>
void TileGroup<Blk>::KeepCopy(int i, const std::uint8_t* bytes, std::int32_t size) {
    AllocKeptSlots();
    auto* copy = static_cast<std::uint8_t*>(VQGlobal::Alloc(size_t(size)));
    std::memcpy(copy, bytes, size_t(size));
    FreeKept(i);
    packed_[i] = PackedBlock{copy, size};
    // The pixels go only once the bytes are safely held.
    Traits::SetUniform(blocks_[i], 0);
}

template <class Blk>
void TileGroup<Blk>::SwapKept(int i, TileGroup& other) {
    AllocKeptSlots();
    other.AllocKeptSlots();
    std::swap(packed_[i], other.packed_[i]);
}

template <class Blk>
bool TileGroup<Blk>::Compress(int i) {
    if (IsUniform() || HasKept(i)) return false;
    Blk& b = blocks_[i];
    Traits::SetDirty(b, true);
    Traits::Collapse(b);
    if (!Traits::HasStorage(b)) return false;
    StackArc<kMaxBlockEntryBytes> staging;
    staging.SetVersion(3);
    Traits::Write(b, staging, -1);
    const std::int32_t size = staging.GetPos();
    if (std::int64_t{size} * 100 / Traits::kRawBytes >= VQGlobal::compressionThreshold) return true;
    KeepCopy(i, staging.Data(), size);
    return true;
}

template <class Blk>
bool TileGroup<Blk>::CompressAll() {
    bool stored = false;
    for (int i = 0; i < kBlocks; ++i) {
        if (Compress(i)) stored = true;
    }
    return stored;
}

#define VQ_TILE_GROUP_PACKING(B)                                                  \
    template void TileGroup<B>::AllocKeptSlots();                                 \
    template bool TileGroup<B>::DropKept(int);                                    \
    template void TileGroup<B>::DropAllKept();                                    \
    template void TileGroup<B>::FreeKept(int);                                    \
    template void TileGroup<B>::KeepCopy(int, const std::uint8_t*, std::int32_t); \
    template void TileGroup<B>::SwapKept(int, TileGroup<B>&);                     \
    template bool TileGroup<B>::Compress(int);                                    \
    template bool TileGroup<B>::CompressAll();
VQ_TILE_GROUP_PACKING(PixBlk16)
VQ_TILE_GROUP_PACKING(PixBlk8)
VQ_TILE_GROUP_PACKING(PixBlk1)

}  // namespace VQ
