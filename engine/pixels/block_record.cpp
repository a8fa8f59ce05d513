// Archive records of 8-bit and 16-bit blocks and of the quarters of the flat
// tile-group form.
//
// Block record: uniform value (int16), dirty byte, depth byte, method byte,
// then by method: 0 uniform (three zero bytes), 1 raw samples after three
// unused bytes (read only), 2 one codec stream of the 64 x 64 block, 18
// (16-bit only) a whole 8-bit record of the high bytes of a block whose
// samples all have equal bytes.

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/block_codec.h"
#include "engine/pixels/block_record.h"
#include "engine/pixels/codec_encode_delta.h"
#include "engine/pixels/codec_kernels.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

constexpr std::uint8_t kRecordUniform = BlockRecordMethod::kUniform;
constexpr std::uint8_t kRecordRaw = BlockRecordMethod::kRaw;
constexpr std::uint8_t kRecordCoded = BlockRecordMethod::kCoded;
constexpr std::uint8_t kRecordHighBytes = BlockRecordMethod::kHighBytes;

constexpr std::uint8_t kZeros[3] = {0, 0, 0};

// Codec streams split only below version 3.
int MaxLevelFor(int version, int splitDepth) {
    return version < 3 ? std::max(splitDepth + 1, 0) : 0;
}

void WriteHeader(ARCBase& archive, std::uint16_t uniform, std::uint8_t dirty,
                 std::uint8_t depth) {
    archive.WriteShort(static_cast<std::int16_t>(uniform));
    archive.WriteByte(dirty);
    archive.WriteByte(depth);
}

// A block of samples keeps the value it had when last uniform; the record
// stores 0 there, as the quarter records do, so equal samples give equal bytes.
template <class Blk>
std::uint16_t HeaderUniform(const Blk& block) {
    return block.HasStorage() ? 0 : block.Uniform();
}

void WriteUniformBody(ARCBase& archive) {
    archive.WriteByte(kRecordUniform);
    archive.Write(kZeros, 3);
}


void ReadRaw(ARCBase& archive, std::uint8_t* dst, int n) {
    archive.Read(dst, n);
}

void ReadRaw(ARCBase& archive, std::uint16_t* dst, int n) {
    archive.Read(dst, 2 * n);
    if constexpr (std::endian::native == std::endian::big) {
        for (int i = 0; i < n; ++i) dst[i] = static_cast<std::uint16_t>((dst[i] >> 8) | (dst[i] << 8));
    }
}

void Decode(std::uint8_t* dst, int side, ARCBase& archive) { DecodeBlock8(side, side, dst, archive); }
void Decode(std::uint16_t* dst, int side, ARCBase& archive) {
    DecodeBlock16(side, side, dst, archive);
}

// Steps shared by both block readers once the header is read: methods 0, 1
// and 2. Returns false for any other method.
template <class Blk>
bool ReadBlockBody(Blk& block, ARCBase& archive, std::uint8_t method) {
    if (method == kRecordUniform) {
        archive.Skip(3);
        return true;
    }
    if (method != kRecordRaw && method != kRecordCoded) return false;
    block.Acquire();
    if (!block.HasStorage()) VQGlobal::Throw(ErrBlockStorage);
    block.MakeUnique();
    if (method == kRecordRaw) {
        archive.Skip(3);
        ReadRaw(archive, block.Data(), Blk::kSamples);
    } else {
        Decode(block.Data(), Blk::kSide, archive);
    }
    block.CollapseIfUniform();
    return true;
}

// ReadBlockBody's walk without storage: the same reads and refusals, a
// coded body checked, not rebuilt.
template <class Blk>
bool CheckBlockBody(ARCBase& archive, std::uint8_t method) {
    using Sample = typename Blk::Sample;
    if (method == kRecordUniform) {
        archive.Skip(3);
        return true;
    }
    if (method == kRecordRaw) {
        archive.Skip(3);
        archive.Skip(Blk::kBytes);
    } else if (method == kRecordCoded) {
        if constexpr (sizeof(Sample) == 1) ValidateBlock8(Blk::kSide, Blk::kSide, archive);
        else ValidateBlock16(Blk::kSide, Blk::kSide, archive);
    } else {
        return false;
    }
    return true;
}

template <class T>
std::unique_ptr<T[], EngineFree> ReadQuarter(ARCBase& archive, std::uint16_t& uniformOut) {
    std::int16_t uniform = 0;
    archive.ReadShort(uniform);
    uniformOut = static_cast<std::uint16_t>(uniform);
    archive.Skip(2);
    std::uint8_t method = 0;
    archive.ReadByte(method);
    if (method == kRecordUniform) {
        archive.Skip(3);
        return nullptr;
    }
    if (method != kRecordRaw && method != kRecordCoded) VQGlobal::Throw(ErrBadData);
    std::unique_ptr<T[], EngineFree> pixels(
        static_cast<T*>(VQGlobal::MallocNoThrow(kQuarterSamples * sizeof(T))));
    if (!pixels) VQGlobal::Throw(ErrBlockStorage);
    if (method == kRecordRaw) {
        archive.Skip(3);
        ReadRaw(archive, pixels.get(), kQuarterSamples);
    } else {
        Decode(pixels.get(), kQuarterSide, archive);
    }
    return pixels;
}

}  // namespace

BlockRecordHeader ReadBlockRecordHeader(ARCBase& archive) {
    std::int16_t uniform = 0;
    std::uint8_t dirty = 0, depth = 0, method = 0;
    archive.ReadShort(uniform);
    archive.ReadByte(dirty);
    archive.ReadByte(depth);
    archive.ReadByte(method);
    return {static_cast<std::uint16_t>(uniform), dirty, method};
}

void EngineFree::operator()(void* p) const { VQGlobal::Free(p); }

// ---- 8-bit blocks

void PixBlk8::Write(ARCBase& archive, int splitDepth) {
    // Collapsing first turns a block of equal samples into the short record.
    SetDirty(true);
    CollapseIfUniform();
    WriteHeader(archive, HeaderUniform(*this), dirty_, depth_);
    if (!HasStorage()) {
        WriteUniformBody(archive);
        return;
    }
    archive.WriteByte(kRecordCoded);
    std::uint8_t stream[MaxStreamBytes8(kSamples)];
    const int length =
        EncodeBlock8(kSide, kSide, Data(), 0, MaxLevelFor(archive.Version(), splitDepth), archive.Version(), stream);
    archive.Write(stream, length);
}

void PixBlk8::Read(ARCBase& archive) {
    Release();
    const BlockRecordHeader header = ReadBlockRecordHeader(archive);
    // An 8-bit handle holds its value as byte x 257.
    uniform_ = NormalizeUniform(header.uniform);
    dirty_ = header.dirty;
    if (header.method != kRecordUniform) dirty_ = 1;
    if (!ReadBlockBody(*this, archive, header.method)) VQGlobal::Throw(ErrBadData);
}

void CheckBlockRecord8(ARCBase& archive) {
    const BlockRecordHeader header = ReadBlockRecordHeader(archive);
    if (!CheckBlockBody<PixBlk8>(archive, header.method)) VQGlobal::Throw(ErrBadData);
}

// ---- 16-bit blocks

int MakeSamplesRecord16(std::uint8_t* out, const std::uint16_t* samples, int version, int splitDepth, int changes) {
    static_assert(kMaxSamplesRecord16 == 5 + MaxStreamBytes16(PixBlk16::kSamples));
    // A 16-bit block with samples, as its collapse test leaves it: uniform
    // value 0, not dirty.
    constexpr std::uint8_t kHead[5] = {0, 0, 0, 16, kRecordCoded};
    std::memcpy(out, kHead, sizeof kHead);
    const int maxLevel = MaxLevelFor(version, splitDepth);
    std::uint8_t* stream = out + sizeof kHead;
    const int length =
        changes > 0
            ? codec_encode::EncodeBlock16Counted(PixBlk16::kSide, PixBlk16::kSide, samples, 0, maxLevel, version,
                                                 changes, stream)
            : EncodeBlock16(PixBlk16::kSide, PixBlk16::kSide, samples, 0, maxLevel, version, stream);
    return static_cast<int>(sizeof kHead) + length;
}

void WriteSamplesRecord16(ARCBase& archive, const std::uint16_t* samples, int splitDepth, int changes) {
    // The head and the stream go out in one write.
    std::uint8_t record[kMaxSamplesRecord16];
    archive.Write(record, MakeSamplesRecord16(record, samples, archive.Version(), splitDepth, changes));
}

void PixBlk16::Write(ARCBase& archive, int splitDepth) {
    SetDirty(true);
    CollapseIfUniform();
    if (HasStorage() && !HasEqualBytes16(Data(), kSamples)) {
        WriteSamplesRecord16(archive, Data(), splitDepth, -1);
        return;
    }
    WriteHeader(archive, HeaderUniform(*this), dirty_, depth_);
    if (!HasStorage()) {
        WriteUniformBody(archive);
        return;
    }
    // Samples of the form v x 257 carry no more than their high bytes.
    archive.WriteByte(kRecordHighBytes);
    PixBlk8 high;
    high.FromPixBlk16(*this);
    high.Write(archive, splitDepth);
}

void PixBlk16::Read(ARCBase& archive) {
    Release();
    const BlockRecordHeader header = ReadBlockRecordHeader(archive);
    uniform_ = header.uniform;
    dirty_ = header.dirty;
    if (header.method == kRecordHighBytes) {
        PixBlk8 high;
        high.Read(archive);
        FromPixBlk8(high);
        CollapseIfUniform();
        return;
    }
    if (header.method != kRecordUniform) dirty_ = 1;
    if (!ReadBlockBody(*this, archive, header.method)) VQGlobal::Throw(ErrBadData);
}

void CheckBlockRecord16(ARCBase& archive) {
    const BlockRecordHeader header = ReadBlockRecordHeader(archive);
    if (header.method == kRecordHighBytes) {
        CheckBlockRecord8(archive);
        return;
    }
    if (!CheckBlockBody<PixBlk16>(archive, header.method)) VQGlobal::Throw(ErrBadData);
}

// ---- quarter records

void WriteQuarterRecord8(ARCBase& archive, const std::uint8_t* samples,
                         std::uint16_t uniformValue, int quadrantX, int quadrantY,
                         int splitDepth) {
    WriteHeader(archive, uniformValue, samples ? 1 : 0, 8);
    if (!samples) {
        WriteUniformBody(archive);
        return;
    }
    archive.WriteByte(kRecordCoded);
    std::uint8_t quarter[kQuarterSamples];
    ExtractQuadrant8(2 * kQuarterSide, 2 * kQuarterSide, quadrantX, quadrantY, samples, quarter);
    std::uint8_t stream[MaxStreamBytes8(kQuarterSamples)];
    const int length = EncodeBlock8(kQuarterSide, kQuarterSide, quarter, 0,
                                    std::max(splitDepth, 0), archive.Version(), stream);
    archive.Write(stream, length);
}

QuarterPixels8 ReadQuarterRecord8(ARCBase& archive, std::uint16_t& uniformOut) {
    return ReadQuarter<std::uint8_t>(archive, uniformOut);
}

QuarterPixels16 ReadQuarterRecord16(ARCBase& archive, std::uint16_t& uniformOut) {
    return ReadQuarter<std::uint16_t>(archive, uniformOut);
}

}  // namespace VQ
