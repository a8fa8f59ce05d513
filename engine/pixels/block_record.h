#pragma once
// The head of a block's archive record (see block_record.cpp for the whole
// form), for readers that look inside a kept record without reading it all.

#include <cstdint>

namespace VQ {

class ARCBase;

struct BlockRecordMethod {
    static constexpr std::uint8_t kUniform = 0;
    static constexpr std::uint8_t kRaw = 1;
    static constexpr std::uint8_t kCoded = 2;
    // 16-bit only: a whole 8-bit record of the samples' high bytes.
    static constexpr std::uint8_t kHighBytes = 18;
};

struct BlockRecordHeader {
    std::uint16_t uniform;
    std::uint8_t dirty;
    std::uint8_t method;
};

// The record PixBlk16::Write writes for a block whose samples are neither all
// equal nor all of the form v x 257. changes: the set bits of the samples'
// change mask (codec_encode::DeltaFacts), or -1 to have them counted.
void WriteSamplesRecord16(ARCBase& archive, const std::uint16_t* samples, int splitDepth, int changes);
// The same record made in out, which has room for kMaxSamplesRecord16 bytes,
// for an archive of that version; answers its length.
inline constexpr int kMaxSamplesRecord16 = 5 + 2 * 4096 + 3;
int MakeSamplesRecord16(std::uint8_t* out, const std::uint16_t* samples, int version, int splitDepth, int changes);

// Reads the uniform value, dirty byte, depth byte (not trusted: the
// reader's own type fixes the depth) and method byte.
BlockRecordHeader ReadBlockRecordHeader(ARCBase& archive);

// Refuse exactly what PixBlk8::Read and PixBlk16::Read refuse in a record
// and leave the archive where they would, but take no storage and walk a
// coded body without rebuilding its samples: a check of kept records.
void CheckBlockRecord8(ARCBase& archive);
void CheckBlockRecord16(ARCBase& archive);

}  // namespace VQ
