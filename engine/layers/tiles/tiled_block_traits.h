#pragma once
// What the tiled layers need to know about each block handle type: its depth,
// how a 16-bit raw value is stored in it and read back, how samples are
// reached, and its archive records. Everything above this header is written
// once for all depths.

#include <cstdint>

#include "engine/pixels/block_codec.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {

class ARCBase;

template <class Blk>
struct TiledBlockTraits;

// Helpers shared by the 8 and 16-bit handles, whose samples are a plain
// 64 x 64 array in pooled storage.
template <class Blk>
struct PooledBlockTraits {
    using Sample = typename Blk::Sample;
    static constexpr int kSide = 64;

    static std::uint16_t Uniform(const Blk& b) { return b.Uniform(); }
    static bool HasStorage(const Blk& b) { return b.HasStorage(); }
    static void SetUniform(Blk& b, std::uint16_t raw) { b.SetUniform(raw); }
    static void SetDirty(Blk& b, bool on) { b.SetDirty(on); }
    static bool Collapse(Blk& b) { return b.CollapseIfUniform(); }
    static bool CollapseArea(Blk& b, int w, int h) { return b.CollapseIfUniformArea(w, h); }
    static void Assign(Blk& dst, const Blk& src) { dst = src; }
    static void Write(Blk& b, ARCBase& archive, int splitDepth) { b.Write(archive, splitDepth); }
    static void Read(Blk& b, ARCBase& archive) { b.Read(archive); }
    // Storage of this handle's own, filled with its uniform value when it had
    // none, and marked dirty: the block is ready for Set.
    static Sample* Writable(Blk& b) {
        Sample* p = b.WritableData(true);
        b.SetDirty(true);
        return p;
    }
};

template <>
struct TiledBlockTraits<PixBlk16> : PooledBlockTraits<PixBlk16> {
    static constexpr int kDepth = 16;
    static constexpr int kDepthTagBits = 0;
    static constexpr std::int32_t kRawBytes = 8192;

    static std::uint16_t NormalizeValue(std::uint16_t raw) { return raw; }
    static std::uint16_t ToRaw(Sample s) { return s; }
    static Sample FromRaw(std::uint16_t raw) { return raw; }
    static std::uint16_t Get(const PixBlk16& b, int x, int y) {
        return b.HasStorage() ? b.Data()[y * kSide + x] : b.Uniform();
    }
    static void Set(PixBlk16& b, int x, int y, std::uint16_t raw) { b.Data()[y * kSide + x] = raw; }
    // Methods a 16-bit block record may carry (record byte 4).
    static bool IsRecordMethod(std::uint8_t m) { return m <= 2 || m == 18; }
    static void Invert(PixBlk16& b);

    // Tiles travel as 16-bit handles: a 16-bit layer shares its storage.
    static void ToTile16(const PixBlk16& b, PixBlk16& tile) { tile = b; }
    static void FromTile16(PixBlk16& b, const PixBlk16& tile) { b = tile; }
    static void ToTile8(const PixBlk16& b, PixBlk8& tile);

    using Quarter = QuarterPixels16;
    static void WriteQuarter(ARCBase& archive, const PixBlk16& b, int qx, int qy, int splitDepth);
    static Quarter ReadQuarter(ARCBase& archive, std::uint16_t& value);
    static void FromQuarters(PixBlk16& b, const Quarter* quarters, const std::uint16_t values[4]);
};

template <>
struct TiledBlockTraits<PixBlk8> : PooledBlockTraits<PixBlk8> {
    static constexpr int kDepth = 8;
    static constexpr int kDepthTagBits = 8;
    static constexpr std::int32_t kRawBytes = 4096;

    static std::uint16_t NormalizeValue(std::uint16_t raw) {
        return static_cast<std::uint16_t>((raw >> 8) * 257);
    }
    static std::uint16_t ToRaw(Sample s) { return static_cast<std::uint16_t>(s * 257); }
    static Sample FromRaw(std::uint16_t raw) { return static_cast<Sample>(raw >> 8); }
    static std::uint16_t Get(const PixBlk8& b, int x, int y) {
        return b.HasStorage() ? ToRaw(b.Data()[y * kSide + x]) : b.Uniform();
    }
    static void Set(PixBlk8& b, int x, int y, std::uint16_t raw) { b.Data()[y * kSide + x] = FromRaw(raw); }
    static bool IsRecordMethod(std::uint8_t m) { return m <= 2; }
    static void Invert(PixBlk8& b);

    static void ToTile16(const PixBlk8& b, PixBlk16& tile);
    static void FromTile16(PixBlk8& b, const PixBlk16& tile);
    static void ToTile8(const PixBlk8& b, PixBlk8& tile) { tile = b; }

    using Quarter = QuarterPixels8;
    static void WriteQuarter(ARCBase& archive, const PixBlk8& b, int qx, int qy, int splitDepth);
    static Quarter ReadQuarter(ARCBase& archive, std::uint16_t& value);
    static void FromQuarters(PixBlk8& b, const Quarter* quarters, const std::uint16_t values[4]);
};

// One-bit blocks: private bits, deep copies; a raw value is stored as its bit 15.
template <>
struct TiledBlockTraits<PixBlk1> {
    static constexpr int kDepth = 1;
    static constexpr int kDepthTagBits = 1;
    static constexpr std::int32_t kRawBytes = 512;

    static std::uint16_t NormalizeValue(std::uint16_t raw) { return (raw & 0x8000) ? 0xFFFF : 0; }
    static std::uint16_t Uniform(const PixBlk1& b) { return b.Value() ? 0xFFFF : 0; }
    static bool HasStorage(const PixBlk1& b) { return b.HasData(); }
    static void SetUniform(PixBlk1& b, std::uint16_t raw) { b = PixBlk1(raw); }
    static void SetDirty(PixBlk1& b, bool on) { b.SetDirty(on); }
    static bool Collapse(PixBlk1& b) { return b.CollapseIfUniform(); }
    static bool CollapseArea(PixBlk1& b, int w, int h) { return b.CollapseIfUniformArea(w, h); }
    static void Assign(PixBlk1& dst, const PixBlk1& src) { dst = src; }
    static void Write(PixBlk1& b, ARCBase& archive, int) { b.Write(archive); }
    static void Read(PixBlk1& b, ARCBase& archive) { b.Read(archive); }
    static std::uint8_t* Writable(PixBlk1& b) {
        b.MakeWritable();
        b.SetDirty(true);
        return b.Data();
    }
    static std::uint16_t Get(const PixBlk1& b, int x, int y) {
        return b.HasData() ? (b.GetPixel(x, y) ? 0xFFFF : 0) : Uniform(b);
    }
    static void Set(PixBlk1& b, int x, int y, std::uint16_t raw) { b.SetPixel(x, y, (raw & 0x8000) != 0); }
    static bool IsRecordMethod(std::uint8_t m) { return m <= 2; }
    static void Invert(PixBlk1& b) { b.Invert(); }

    static void ToTile16(const PixBlk1& b, PixBlk16& tile) { tile.FromPixBlk1(b); }
    static void FromTile16(PixBlk1& b, const PixBlk16& tile) { b.FromThreshold(tile, 0x8000); }
    static void ToTile8(const PixBlk1& b, PixBlk8& tile) { tile.FromPixBlk1(b); }

    using Quarter = PixBlk1::QuarterBits;
    // The one-bit quarter record: value, two bytes, int32 flag, 128 bytes of bits.
    static void WriteQuarter(ARCBase& archive, const PixBlk1& b, int qx, int qy, int splitDepth);
    static Quarter ReadQuarter(ARCBase& archive, std::uint16_t& value) { return PixBlk1::ReadQuarter(archive, value); }
    static void FromQuarters(PixBlk1& b, const Quarter* quarters, const std::uint16_t values[4]) {
        const std::uint8_t* parts[4] = {quarters[0].get(), quarters[1].get(), quarters[2].get(), quarters[3].get()};
        b.FromQuarters(parts, values);
    }
};

}  // namespace VQ
