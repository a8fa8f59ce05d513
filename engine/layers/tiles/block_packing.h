#pragma once
// Blocks kept in memory as their coded record (a version-3 block record)
// instead of pixels, and the rule for keeping them.

#include <cstdint>

namespace VQ {

struct DecodeAheadJob;

// The coded record of one block held in place of its pixels, and the job
// decoding it ahead, if any (decode_ahead.h).
struct PackedBlock {
    std::uint8_t* data = nullptr;
    std::int32_t size = 0;
    DecodeAheadJob* ahead = nullptr;
};

// Largest block entry the group readers stage and the packing test encodes
// into; the longest record any block writer produces is shorter.
inline constexpr std::int32_t kMaxBlockEntryBytes = 8448;

// Whether a block record read from an archive is kept as bytes: only when it
// saves enough against the raw block size (the engine's keep-packed percent)
// and is not a uniform block in any of its coded forms.
bool KeepPackedOnRead(const std::uint8_t* record, std::int32_t length, std::int32_t rawBytes);

// The hash a block's shadow record keeps of the samples it decoded to, of
// 4096 samples of depth 8 or 16; safe on any thread.
std::uint64_t HashBlockSamples(const void* samples, int depth);

}  // namespace VQ
