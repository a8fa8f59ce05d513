// Blocks of a mixed group kept as their coded record instead of pixels:
// memory traded for a decode on the next access.

#include <atomic>
#include <cstring>
#include <utility>

#include "engine/core/archive.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tiles/decode_ahead.h"
#include "engine/layers/tiles/tile_group.h"

namespace VQ {

namespace {

std::atomic<std::size_t> gShadowBytes{0};

// A 64-bit hash of a block's samples in eight independent lanes: a lane's
// multiply chain waits for its own last step, so eight keep the multiplier
// busy where four left it idle half the time (a re-save of a just opened
// picture hashes every block). Order matters within a lane, so moved rows
// change the hash.
template <std::size_t kRawBytes>
std::uint64_t SampleBytesHash(const std::uint8_t* bytes) {
    constexpr int kLanes = 8;
    static_assert(kRawBytes % (8 * kLanes) == 0, "whole rounds of lanes");
    constexpr std::size_t kWords = kRawBytes / 8;
    std::uint64_t lane[kLanes];
    for (int k = 0; k < kLanes; ++k) lane[k] = 0x9E3779B97F4A7C15ull * std::uint64_t(2 * k + 1);
    for (std::size_t w = 0; w < kWords; w += kLanes) {
        for (int k = 0; k < kLanes; ++k) {
            std::uint64_t v;
            std::memcpy(&v, bytes + 8 * (w + k), 8);
            lane[k] = (lane[k] ^ v) * 0xFF51AFD7ED558CCDull;
            lane[k] ^= lane[k] >> 29;
        }
    }
    std::uint64_t h = lane[0];
    for (int k = 1; k < kLanes; ++k) h = (h ^ lane[k]) * 0xC4CEB9FE1A85EC53ull + (h >> 31);
    return h ^ (h >> 33);
}

template <class Blk>
std::uint64_t SampleHash(const Blk& b) {
    return SampleBytesHash<std::size_t(TiledBlockTraits<Blk>::kRawBytes)>(
        reinterpret_cast<const std::uint8_t*>(b.Data()));
}

}  // namespace

std::size_t ShadowRecordBytes() { return gShadowBytes.load(std::memory_order_relaxed); }

std::uint64_t HashBlockSamples(const void* samples, int depth) {
    const auto* bytes = static_cast<const std::uint8_t*>(samples);
    return depth == 8 ? SampleBytesHash<4096>(bytes) : SampleBytesHash<8192>(bytes);
}

template <class Blk>
void TileGroup<Blk>::KeepShadow(int i, std::uint8_t* bytes, std::int32_t size, const std::uint64_t* hash) {
    if (!shadow_) {
        ShadowRecord* slots = nullptr;
        try {
            slots = static_cast<ShadowRecord*>(VQGlobal::Alloc(sizeof(ShadowRecord) * kBlocks));
        } catch (...) {
            VQGlobal::Free(bytes);  // the bytes were handed over
            throw;
        }
        for (int k = 0; k < kBlocks; ++k) slots[k] = ShadowRecord{};
        shadow_ = slots;
    }
    FreeShadow(i);
    shadow_[i] = ShadowRecord{bytes, size, hash ? *hash : SampleHash(blocks_[i])};
    gShadowBytes.fetch_add(std::size_t(size), std::memory_order_relaxed);
}

template <class Blk>
void TileGroup<Blk>::FreeShadow(int i) {
    if (!shadow_ || !shadow_[i].data) return;
    gShadowBytes.fetch_sub(std::size_t(shadow_[i].size), std::memory_order_relaxed);
    VQGlobal::Free(shadow_[i].data);
    shadow_[i] = ShadowRecord{};
}

template <class Blk>
void TileGroup<Blk>::DropShadows() {
    flags_ &= ~kReadClean;
    if (!shadow_) return;
    for (int i = 0; i < kBlocks; ++i) FreeShadow(i);
    VQGlobal::Free(shadow_);
    shadow_ = nullptr;
}

template <class Blk>
const ShadowRecord* TileGroup<Blk>::ShadowOf(int i) const {
    if (!shadow_ || !shadow_[i].data || IsUniform() || HasKept(i) || !Traits::HasStorage(blocks_[i])) return nullptr;
    return SampleHash(blocks_[i]) == shadow_[i].hash ? &shadow_[i] : nullptr;
}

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
    if (slot.ahead) {
        // Decoded ahead on another thread: installed as it is, shadow hash included.
        Blk ready;
        std::uint64_t hash = 0;
        bool hashed = false;
        if (TakeDecodedAhead(slot, ready, hash, hashed)) {
            Traits::Assign(blocks_[i], ready);
            if ((flags_ & kReadClean) && Traits::HasStorage(blocks_[i])) {
                const PackedBlock bytes = slot;
                slot = PackedBlock{};  // handed over, also when keeping them fails
                KeepShadow(i, bytes.data, bytes.size, hashed ? &hash : nullptr);
                return true;
            }
            FreeKept(i);
            return true;
        }
    }
    // Decoded aside: bytes that do not decode stay kept and the placeholder stays.
    Blk decoded;
    MemArc archive(static_cast<const void*>(slot.data), slot.size);
    Traits::Read(decoded, archive);
    Traits::Assign(blocks_[i], decoded);
    if ((flags_ & kReadClean) && Traits::HasStorage(blocks_[i])) {
        // Read and not written to: the bytes stay as the block's shadow,
        // handed over, so that a failure to keep them frees them once.
        const PackedBlock bytes = slot;
        slot = PackedBlock{};
        KeepShadow(i, bytes.data, bytes.size);
        return true;
    }
    FreeKept(i);
    return true;
}

template <class Blk>
void TileGroup<Blk>::DropAllKept() {
    if (!packed_ || IsUniform()) return;
    // Damaged bytes throw and stay kept: a write that met them fails and
    // says so instead of storing the placeholder they were drawn as.
    for (int i = 0; i < kBlocks; ++i) DropKept(i);
}

template <class Blk>
void TileGroup<Blk>::FreeKept(int i) {
    if (!packed_) return;
    if (packed_[i].ahead) DropDecodeAhead(packed_[i]);
    VQGlobal::Free(packed_[i].data);
    packed_[i] = PackedBlock{};
}

template <class Blk>
void TileGroup<Blk>::KeepCopy(int i, const std::uint8_t* bytes, std::int32_t size) {
    AllocKeptSlots();
    auto* copy = static_cast<std::uint8_t*>(VQGlobal::Alloc(size_t(size)));
    std::memcpy(copy, bytes, size_t(size));
    FreeKept(i);
    FreeShadow(i);
    packed_[i] = PackedBlock{copy, size};
    // The pixels go only once the bytes are safely held.
    Traits::SetUniform(blocks_[i], 0);
}

template <class Blk>
void TileGroup<Blk>::SwapKept(int i, TileGroup& other) {
    AllocKeptSlots();
    other.AllocKeptSlots();
    std::swap(packed_[i], other.packed_[i]);
    RelinkDecodeAhead(packed_[i], other.packed_[i]);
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
    template bool TileGroup<B>::CompressAll();                                    \
    template void TileGroup<B>::KeepShadow(int, std::uint8_t*, std::int32_t, const std::uint64_t*); \
    template void TileGroup<B>::FreeShadow(int);                                  \
    template void TileGroup<B>::DropShadows();                                    \
    template const ShadowRecord* TileGroup<B>::ShadowOf(int) const;
VQ_TILE_GROUP_PACKING(PixBlk16)
VQ_TILE_GROUP_PACKING(PixBlk8)
VQ_TILE_GROUP_PACKING(PixBlk1)

}  // namespace VQ
