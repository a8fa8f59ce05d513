#pragma once
// The engine's lossless block codec and the quarter record of the flat
// tile-group form.
//
// A codec stream codes a w x h region of 8-bit or 16-bit samples. Its first
// byte says whether the region is split into four quadrants (then four
// streams follow, top-left, top-right, bottom-left, bottom-right) or is a
// leaf: a method byte and its body. Leaf methods:
//   0 raw, 1 delta (archives below version 3), 2 change mask, 3 planar
//   prediction and 4 two-level change mask (version 3 and above), 127 uniform.
// Multi-byte values are little-endian; packed codes least significant bit
// first, change masks most significant bit first.
//
// The block records themselves are PixBlk8::Write / Read and PixBlk16::Write /
// Read (pix_blk.h).

#include <cstdint>
#include <memory>

namespace VQ {

class ARCBase;

// Regions hold at most one block's samples.
inline constexpr int kMaxCodecSamples = 4096;

// Splits nest at most this many levels below the region a stream starts
// with: a block record split down to 8 x 8. The encoder never goes deeper and
// the decoder refuses deeper nesting.
inline constexpr int kMaxSplitLevels = 3;

// Room EncodeBlock8 / EncodeBlock16 need for a region of n samples; no stream
// is longer.
constexpr int MaxStreamBytes8(int n) { return n + 2; }
constexpr int MaxStreamBytes16(int n) { return 2 * n + 3; }

// Writes one codec stream of the width x height region (row by row, 1 <=
// width * height <= kMaxCodecSamples) into out and returns its length. level
// is the split level of this region (0 for the caller's region); a region may
// be split while level + 1 <= maxLevel (capped at kMaxSplitLevels). version
// is the archive version: below 3 the delta family, 3 and above the planar
// family.
int EncodeBlock8(int width, int height, const std::uint8_t* samples, int level, int maxLevel,
                 int version, std::uint8_t* out);
int EncodeBlock16(int width, int height, const std::uint16_t* samples, int level, int maxLevel,
                  int version, std::uint8_t* out);

// Reads one codec stream of a width x height region from the archive into
// destination (all width * height samples, row by row). Streams that no
// encoder writes (unknown methods, bad bit widths, lengths that do not match
// their contents or exceed the archive, splits of odd regions or nested
// deeper than kMaxSplitLevels) throw ErrBadData; nothing is read beyond a
// stated payload or written outside the region.
void DecodeBlock8(int width, int height, std::uint8_t* destination, ARCBase& archive);
void DecodeBlock16(int width, int height, std::uint16_t* destination, ARCBase& archive);

// Reads one codec stream as DecodeBlock8 / DecodeBlock16 do, leaving the
// archive where they would, and throws exactly where they would, but rebuilds
// no samples: a check of a stream whose samples are wanted only later.
void ValidateBlock8(int width, int height, ARCBase& archive);
void ValidateBlock16(int width, int height, ARCBase& archive);

// ----------------------------------------------------------- quarter records

// Sample arrays of one 32 x 32 quarter, freed with the engine allocator.
struct EngineFree {
    void operator()(void* p) const;
};
using QuarterPixels8 = std::unique_ptr<std::uint8_t[], EngineFree>;
using QuarterPixels16 = std::unique_ptr<std::uint16_t[], EngineFree>;

inline constexpr int kQuarterSide = 32;
inline constexpr int kQuarterSamples = kQuarterSide * kQuarterSide;

// Writes the quarter record of quadrant (quadrantX, quadrantY) (0 or 1 each)
// of a 64 x 64 8-bit sample array, or a uniform quarter when samples is null.
// The quarter's stream may split down to splitDepth levels.
void WriteQuarterRecord8(ARCBase& archive, const std::uint8_t* samples,
                         std::uint16_t uniformValue, int quadrantX, int quadrantY,
                         int splitDepth);

// Reads one quarter record: its value goes to uniformOut; the result holds
// the quarter's 32 x 32 samples, or is null for a uniform quarter. A buffer
// that cannot be obtained throws ErrBlockStorage.
QuarterPixels8 ReadQuarterRecord8(ARCBase& archive, std::uint16_t& uniformOut);
QuarterPixels16 ReadQuarterRecord16(ARCBase& archive, std::uint16_t& uniformOut);

}  // namespace VQ
