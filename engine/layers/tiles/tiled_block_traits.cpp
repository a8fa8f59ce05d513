// Depth-specific pieces of the tiled layers: inversion, tile conversions and
// the quarter records of the flat group form.

#include "engine/layers/tiles/tiled_block_traits.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/err.h"

namespace VQ {

namespace {

// Blocks are 64 x 64 samples, 4096 in all. kQ is the side of one quarter block.
constexpr int kSide = 64;
constexpr int kQ = kQuarterSide;

// Complements every sample of a block. For a block without storage only the uniform value flips,
// for example 0x8000 to 0x7FFF. In both branches the dirty flag is read before the change and
// restored after, so inversion leaves it as it was.
template <class Blk>
void InvertSamples(Blk& b) {
    if (!b.HasStorage()) {
        const std::uint16_t dirty = b.IsDirty();
        b.SetUniform(static_cast<std::uint16_t>(b.Uniform() ^ 0xFFFF));
        b.SetDirty(dirty != 0);
        return;
    }
    const bool dirty = b.IsDirty();
    auto* p = b.UniqueData();
    // The complement is cast back to the sample type, so each sample flips within its own width.
    for (int i = 0; i < 4096; ++i) p[i] = static_cast<typename Blk::Sample>(~p[i]);
    b.SetDirty(dirty);
}

// A quarter's samples, or its value everywhere, copied into quadrant q.
template <class T, class Q>
void PlaceQuarter(T* dst, int q, const Q& quarter, T fill) {
    // Bit 0 of q selects the right half and bit 1 the lower half. With kQ = 32, q = 3 starts at
    // (32, 32).
    const int ox = (q & 1) * kQ, oy = (q >> 1) * kQ;
    for (int y = 0; y < kQ; ++y) {
        T* row = dst + (oy + y) * kSide + ox;
        // A null quarter carries no samples, so its whole quadrant takes the fill value.
        if (quarter) {
            std::memcpy(row, quarter.get() + y * kQ, kQ * sizeof(T));
        } else {
            for (int x = 0; x < kQ; ++x) row[x] = fill;
        }
    }
}

}  // namespace

void TiledBlockTraits<PixBlk16>::Invert(PixBlk16& b) { InvertSamples(b); }
void TiledBlockTraits<PixBlk8>::Invert(PixBlk8& b) { InvertSamples(b); }

// Narrows a 16-bit block to 8 bits by keeping each sample's high byte, so 0x1234 becomes 0x12. A
// block without storage passes its uniform value through SetUniform unchanged.
void TiledBlockTraits<PixBlk16>::ToTile8(const PixBlk16& b, PixBlk8& tile) {
    if (!b.HasStorage()) {
        tile.SetUniform(b.Uniform());
        return;
    }
    PixBlk8 out;
    std::uint8_t* d = out.WritableData(false);
    const std::uint16_t* s = b.Data();
    for (int i = 0; i < 4096; ++i) d[i] = static_cast<std::uint8_t>(s[i] >> 8);
    // The source's dirty flag is copied. The result is built aside and assigned only once it is
    // complete.
    out.SetDirty(b.IsDirty());
    tile = out;
}

void TiledBlockTraits<PixBlk8>::ToTile16(const PixBlk8& b, PixBlk16& tile) {
    if (!b.HasStorage()) {
        tile.SetUniform(b.Uniform());
        return;
    }
    PixBlk16 out;
    std::uint16_t* d = out.WritableData(false);
    const std::uint8_t* s = b.Data();
    // ToRaw widens each 8-bit sample to the 16-bit range.
    for (int i = 0; i < 4096; ++i) d[i] = ToRaw(s[i]);
    out.SetDirty(b.IsDirty());
    tile = out;
}

void TiledBlockTraits<PixBlk8>::FromTile16(PixBlk8& b, const PixBlk16& tile) {
    if (!tile.HasStorage()) {
        b.SetUniform(tile.Uniform());
        return;
    }
    PixBlk8 out;
    std::uint8_t* d = out.WritableData(false);
    const std::uint16_t* s = tile.Data();
    for (int i = 0; i < 4096; ++i) d[i] = FromRaw(s[i]);
    // The result is always marked dirty, whereas the two conversions above copy the source's flag.
    out.SetDirty(true);
    b = out;
}

// ----------------------------------------------------------------- quarters

void TiledBlockTraits<PixBlk8>::WriteQuarter(ARCBase& archive, const PixBlk8& b, int qx, int qy,
                                             int splitDepth) {
    // A block without storage writes a null sample pointer together with its uniform value.
    const std::uint8_t* samples = b.HasStorage() ? b.Data() : nullptr;
    WriteQuarterRecord8(archive, samples, samples ? 0 : b.Uniform(), qx, qy, splitDepth);
}

// The 16-bit twin of the 8-bit quarter record, so a 16-bit layer written in
// the flat form reads back at full depth.
void TiledBlockTraits<PixBlk16>::WriteQuarter(ARCBase& archive, const PixBlk16& b, int qx, int qy,
                                              int splitDepth) {
    const std::uint16_t* samples = b.HasStorage() ? b.Data() : nullptr;
    // The record is written in this order: the value (0 when samples follow), a byte saying
    // whether samples follow, and the depth byte 16. A quarter without samples ends with four zero
    // bytes.
    archive.WriteShort(static_cast<std::int16_t>(samples ? 0 : b.Uniform()));
    archive.WriteByte(samples ? 1 : 0);
    archive.WriteByte(16);
    if (!samples) {
        const std::uint8_t zeros[4] = {0, 0, 0, 0};
        archive.Write(zeros, 4);
        return;
    }
    // Quarters with samples continue with the byte 2 and then the encoded stream.
    archive.WriteByte(2);
    std::uint16_t quarter[kQuarterSamples];
    // Quarter row y is read from block row qy * kQ + y, starting at column qx * kQ.
    for (int y = 0; y < kQ; ++y)
        std::memcpy(quarter + y * kQ, samples + (qy * kQ + y) * kSide + qx * kQ, kQ * 2);
    // The stream buffer is sized by MaxStreamBytes16 for a whole quarter. EncodeBlock16 returns
    // the number of bytes to write.
    std::uint8_t stream[MaxStreamBytes16(kQuarterSamples)];
    const int n = EncodeBlock16(kQ, kQ, quarter, 0, splitDepth, archive.Version(), stream);
    archive.Write(stream, n);
}

void TiledBlockTraits<PixBlk1>::WriteQuarter(ARCBase& archive, const PixBlk1& b, int qx, int qy, int) {
    const std::uint8_t* bits = b.Data();
    // A 1-bit record carries the depth byte 1 and an int flag instead of the samples byte. The
    // flag is 1 when raw bits follow.
    archive.WriteShort(static_cast<std::int16_t>(bits ? 0 : Uniform(b)));
    archive.WriteByte(0);
    archive.WriteByte(1);
    archive.WriteInt(bits ? 1 : 0);
    if (!bits) return;
    std::uint8_t quarter[PixBlk1::kQuarterBytes];
    // A block row is 8 bytes (64 one-bit samples). Each quarter row takes 4 of them, starting at
    // byte qx * 4, so a quarter is 32 samples wide.
    for (int y = 0; y < kQ; ++y) std::memcpy(quarter + 4 * y, bits + (qy * kQ + y) * 8 + qx * 4, 4);
    archive.Write(quarter, PixBlk1::kQuarterBytes);
}

TiledBlockTraits<PixBlk8>::Quarter TiledBlockTraits<PixBlk8>::ReadQuarter(ARCBase& archive,
                                                                        std::uint16_t& value) {
    return ReadQuarterRecord8(archive, value);
}

TiledBlockTraits<PixBlk16>::Quarter TiledBlockTraits<PixBlk16>::ReadQuarter(ARCBase& archive,
                                                                          std::uint16_t& value) {
    return ReadQuarterRecord16(archive, value);
}

// Each of the four quadrants is filled from its quarter, or from its value converted by FromRaw.
// Together the quadrants write all 4096 samples, and the block is then marked dirty.
void TiledBlockTraits<PixBlk8>::FromQuarters(PixBlk8& b, const Quarter* quarters,
                                             const std::uint16_t values[4]) {
    std::uint8_t* d = b.WritableData(false);
    for (int q = 0; q < 4; ++q) PlaceQuarter(d, q, quarters[q], FromRaw(values[q]));
    b.SetDirty(true);
}

void TiledBlockTraits<PixBlk16>::FromQuarters(PixBlk16& b, const Quarter* quarters,
                                              const std::uint16_t values[4]) {
    std::uint16_t* d = b.WritableData(false);
    // The 16-bit form stores each quarter's value as read, without conversion.
    for (int q = 0; q < 4; ++q) PlaceQuarter(d, q, quarters[q], values[q]);
    b.SetDirty(true);
}

}  // namespace VQ
