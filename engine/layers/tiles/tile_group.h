#pragma once
// Tile groups: 256 x 256 pixels of a tiled 1, 8 or 16-bit layer, held either
// as one value (no blocks at all) or as 4 x 4 block handles of 64 x 64
// pixels, any of which may be kept as its coded record instead of pixels.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/layers/tiles/block_packing.h"
#include "engine/layers/tiles/tiled_block_traits.h"

namespace VQ {

class ARCBase;

// Millisecond tick for use stamps; the host is asked again only every 256
// stamps, so stamping stays cheap.
class CacheClock {
public:
    static std::uint32_t Now();

private:
    // Filter threads touch groups at once: relaxed atomics, since a stamp
    // only orders groups roughly.
    static std::atomic<std::uint32_t> tick_;
    static std::atomic<std::uint8_t> counter_;
};

// Per-depth table of when each group was last used. Groups register on
// construction and leave on destruction; released entries are reused.
class GroupUseTable {
public:
    static GroupUseTable& ForDepth(int depth);

    std::int32_t Register();
    void Unregister(std::int32_t index);
    void Touch(std::int32_t index);
    std::uint32_t Stamp(std::int32_t index) const;
    std::int32_t LiveCount() const { return live_; }

private:
    std::uint32_t* stamps_ = nullptr;
    std::int32_t* freeList_ = nullptr;
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 0;
    std::int32_t freeCount_ = 0;
    std::int32_t live_ = 0;
};

// The record a block was read from, held beside the block's pixels until
// its group is next written to, with a hash of the pixels it decoded to.
struct ShadowRecord {
    std::uint8_t* data = nullptr;
    std::int32_t size = 0;
    std::uint64_t hash = 0;
};

// Bytes of read records all groups hold beside their pixels now, and the
// most they hold: an opened picture larger than that is encoded on saving.
std::size_t ShadowRecordBytes();
inline constexpr std::size_t kShadowBudgetBytes = std::size_t(64) << 20;

template <class Blk>
class TileGroup {
public:
    using Traits = TiledBlockTraits<Blk>;
    static constexpr int kBlocks = 16;
    static constexpr std::uint8_t kUniform = 1;
    static constexpr std::uint8_t kModified = 2;
    // Read from a record of version 3 or later and not written to since:
    // every block is kept, uniform or shadowed by the record it came from.
    static constexpr std::uint8_t kReadClean = 4;

    TileGroup();
    ~TileGroup();
    TileGroup(const TileGroup&) = delete;
    TileGroup& operator=(const TileGroup&) = delete;

    bool IsUniform() const { return (flags_ & kUniform) != 0; }
    bool IsModified() const { return (flags_ & kModified) != 0; }
    void SetModified(bool on) {
        if (on && (flags_ & kReadClean)) DropShadows();
        flags_ = on ? (flags_ | kModified) : (flags_ & ~kModified);
    }
    // Whether a write in this archive version may give the group's read
    // records back as they were, without the collapse and packing pass.
    bool ReadCleanFor(std::int32_t version) const {
        return (flags_ & kReadClean) && version >= 3 && version == readVersion_;
    }
    // Frees the read records held beside the pixels; the group is no longer read-clean.
    void DropShadows();
    std::uint8_t Flags() const { return flags_; }
    std::uint16_t Value() const { return static_cast<std::uint16_t>((word_ >> 4) & 0xFFFF); }
    // The low four bits of the depth, read back sign-extended (8 -> -8).
    int DepthTag() const {
        const int t = static_cast<int>(word_ & 15);
        return t >= 8 ? t - 16 : t;
    }
    // Block i of a mixed group (by * 4 + bx).
    Blk& Block(int i) { return blocks_[i]; }
    const Blk& Block(int i) const { return blocks_[i]; }
    bool HasKeptSlots() const { return packed_ != nullptr; }
    bool HasKept(int i) const { return packed_ && packed_[i].data; }
    const PackedBlock& Kept(int i) const { return packed_[i]; }
    std::int32_t UseIndex() const { return useIndex_; }
    // The value a block of this group takes from the group's value.
    std::uint16_t BlockValue() const { return Traits::NormalizeValue(Value()); }

    void Touch();
    void SetUniform(std::uint16_t value);
    // Complements the uniform value; flags stay as they are.
    void InvertValue() { SetValueField(static_cast<std::uint16_t>(Value() ^ 0xFFFF)); }
    void Expand();
    void GetBlock(int bx, int by, Blk& out);
    void SetBlock(int bx, int by, const Blk& block);
    bool CollapseIfUniform(int w, int h);

    // Packing: see block_packing.cpp.
    void AllocKeptSlots();
    bool DropKept(int i);
    void DropAllKept();
    // Frees slot i's bytes without decoding them.
    void FreeKept(int i);
    // Slot i takes a copy of the bytes and block i becomes the placeholder.
    void KeepCopy(int i, const std::uint8_t* bytes, std::int32_t size);
    // Exchanges slot i with other's slot i (bytes only, no copies).
    void SwapKept(int i, TileGroup& other);
    bool Compress(int i);
    bool CompressAll();

    // Serial form: see tiled_serial.cpp.
    void Write(ARCBase& archive, int splitDepth, bool quarterForm);
    void Read(ARCBase& archive);

    // The shadow of block i, when the block still holds what it decoded to.
    const ShadowRecord* ShadowOf(int i) const;

    // Memory held by the group's blocks and kept bytes.
    std::size_t DataSize() const;

private:
    void ReleaseContent();
    void MakeBlocks(std::uint16_t value);
    void ReadBlockEntries(ARCBase& archive);
    void ReadQuarters(ARCBase& archive);
    // hash: of the block's samples when known, else worked out here.
    void KeepShadow(int i, std::uint8_t* bytes, std::int32_t size, const std::uint64_t* hash = nullptr);
    void FreeShadow(int i);
    void SetValueField(std::uint16_t v) { word_ = (word_ & 15u) | (std::uint32_t{v} << 4); }
    void SetDepthBits(int low4) { word_ = (word_ & ~15u) | (static_cast<std::uint32_t>(low4) & 15u); }

    Blk* blocks_ = nullptr;
    std::uint8_t flags_ = kUniform;
    std::uint32_t word_ = 0;  // depth tag in bits 0..3, value in bits 4..19
    PackedBlock* packed_ = nullptr;
    ShadowRecord* shadow_ = nullptr;
    std::int32_t useIndex_ = -1;
    std::int32_t readVersion_ = 0;
};

using TileGroup16 = TileGroup<PixBlk16>;
using TileGroup8 = TileGroup<PixBlk8>;
using TileGroup1 = TileGroup<PixBlk1>;

}  // namespace VQ
