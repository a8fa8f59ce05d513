#pragma once
// Small routines under the block codec: change-mask expansion and coding,
// fixed-width bit packing and unpacking, quadrant copies and uniformity tests.
//
// Bit and byte orders are those of the codec stream: change masks are read
// most significant bit first (sample i is bit 7 - i % 8 of byte i / 8), packed
// codes least significant bit first. 16-bit values and code words inside a
// stream are little-endian byte pairs and may sit at any byte address, so the
// routines take them as bytes; 16-bit samples of a region are std::uint16_t.
//
// The routines keep no state. Those that read stream bytes straight from an
// archive (the *Decode* family) take the payload size, check every count
// against it first and throw VQ::ErrBadData when the payload is too short;
// the others trust their arguments.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace VQ {

// ------------------------------------------------------------ change masks

// One mask byte K over 8 samples: sample j takes the next value when bit
// 7 - j of K is set, else repeats the current one; the current value ends as
// the last sample written. Returns the value pointer advanced by popcount(K)
// values.
template <unsigned K>
inline const std::uint8_t* ExpandMask8(std::uint8_t* dst, const std::uint8_t* values,
                                       std::uint8_t& current) {
    static_assert(K < 256);
    std::uint8_t cur = current;
    [&]<int... J>(std::integer_sequence<int, J...>) {
        ((cur = ((K >> (7 - J)) & 1) ? *values++ : cur, dst[J] = cur), ...);
    }(std::make_integer_sequence<int, 8>{});
    current = cur;
    return values;
}

template <unsigned K>
inline const std::uint8_t* ExpandMask16(std::uint16_t* dst, const std::uint8_t* values,
                                        std::uint16_t& current) {
    static_assert(K < 256);
    std::uint16_t cur = current;
    auto next = [&values] {
        auto v = static_cast<std::uint16_t>(values[0] | (values[1] << 8));
        values += 2;
        return v;
    };
    [&]<int... J>(std::integer_sequence<int, J...>) {
        ((cur = ((K >> (7 - J)) & 1) ? next() : cur, dst[J] = cur), ...);
    }(std::make_integer_sequence<int, 8>{});
    current = cur;
    return values;
}

using ExpandMask8Step = const std::uint8_t* (*)(std::uint8_t*, const std::uint8_t*,
                                                std::uint8_t&);
using ExpandMask16Step = const std::uint8_t* (*)(std::uint16_t*, const std::uint8_t*,
                                                 std::uint16_t&);

// Entry k is ExpandMask8<k> (ExpandMask16<k>): one indirect call per mask byte.
inline constexpr std::array<ExpandMask8Step, 256> kExpandMask8Steps =
    []<std::size_t... K>(std::index_sequence<K...>) {
        return std::array<ExpandMask8Step, 256>{&ExpandMask8<K>...};
    }(std::make_index_sequence<256>{});
inline constexpr std::array<ExpandMask16Step, 256> kExpandMask16Steps =
    []<std::size_t... K>(std::index_sequence<K...>) {
        return std::array<ExpandMask16Step, 256>{&ExpandMask16<K>...};
    }(std::make_index_sequence<256>{});

// Mask bit of sample i: kMaskBits[i % 8] in byte i / 8.
inline constexpr std::uint8_t kMaskBits[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// Expands n samples (the current value starts at 0, so a clear first bit
// gives leading zeros). Returns the pointer after the last value used.
// Trusts its input: callers holding stream bytes use MaskDecode8.
const std::uint8_t* ExpandMaskRun8(int n, const std::uint8_t* values, const std::uint8_t* mask,
                                   std::uint8_t* dst);
// The same for byteCount / 2 samples of 16 bits (values 2 bytes each).
const std::uint8_t* ExpandMaskRun16(int byteCount, const std::uint8_t* values,
                                    const std::uint8_t* mask, std::uint16_t* dst);

// Number of set bits among the first n bits of mask: the values it consumes.
int CountMaskValues(int n, const std::uint8_t* mask);

// Method-2 payload of payloadSize bytes: mask of ceil(n / 8) bytes, then the
// values. Throws ErrBadData when the payload cannot hold them.
void MaskDecode8(int n, const std::uint8_t* payload, std::size_t payloadSize,
                 std::uint8_t* dst);
void MaskDecode16(int byteCount, const std::uint8_t* payload, std::size_t payloadSize,
                  std::uint16_t* dst);

// Method-4 payload: Q (uint16), Q bytes coding the ceil(n / 8) mask bytes as
// an 8-bit method-2 payload, then the values. Throws ErrBadData when Q or the
// values do not fit.
void MaskDecodeTwoLevel8(int n, const std::uint8_t* payload, std::size_t payloadSize,
                         std::uint8_t* dst);
void MaskDecodeTwoLevel16(int byteCount, const std::uint8_t* payload, std::size_t payloadSize,
                          std::uint16_t* dst);

// Writes the method-2 payload of n samples into out (room for ceil(n / 8) +
// n * S bytes) and returns its size ceil(n / 8) + V * S, V the number of
// values; maskSizeOut, when given, receives ceil(n / 8).
int MaskEncode8(int n, const std::uint8_t* samples, std::uint8_t* out,
                int* maskSizeOut = nullptr);
int MaskEncode16(int byteCount, const std::uint16_t* samples, std::uint8_t* out,
                 int* maskSizeOut = nullptr);

// The size MaskEncode8 / MaskEncode16 would return, without writing.
int MaskSize8(int n, const std::uint8_t* samples);
int MaskSize16(int byteCount, const std::uint16_t* samples);

// Set bits among count bytes, through the popcount instruction where the
// processor has one and a table otherwise.
int CountBits(const std::uint8_t* bytes, int count);

// Change mask of n samples as MaskEncode writes it (ceil(n / 8) bytes, bit of
// sample 0 set, a bit for every sample that differs from its predecessor);
// returns the number of set bits.
int BuildChangeMask8(int n, const std::uint8_t* samples, std::uint8_t* mask);
int BuildChangeMask16(int n, const std::uint16_t* samples, std::uint8_t* mask);

// ---------------------------------------------------------- running sums

// Rebuild along one row: row[x] = row[x - 1] + codes[x - 1] - bias for x = 1
// to count, modulo the sample range; row[0] is given.
void AccumulateRow8(std::uint8_t* row, const std::uint8_t* codes, int count, int bias);
void AccumulateRow16(std::uint16_t* row, const std::uint16_t* codes, int count, int bias);
// Planar rebuild of an interior row of width w without escapes: row[x] =
// row[x - 1] + up[x] - up[x - 1] + codes[x - 1] - bias for x = 1 to w - 1.
void AccumulatePlanarRow8(std::uint8_t* row, const std::uint8_t* up, const std::uint8_t* codes,
                          int w, int bias);
void AccumulatePlanarRow16(std::uint16_t* row, const std::uint16_t* up,
                           const std::uint16_t* codes, int w, int bias);

// Planar rebuild of count samples after row[0] (count = w - 1) with codes of
// b bits that may be escapes: an escape takes the next value of escapes (S
// bytes each, little-endian), any other code adds code - (2^(b-1) - 1) to the
// prediction: the left neighbour, plus up[x] - up[x - 1] when up is not null.
// Returns the escape pointer after the values used; the caller has checked
// that they are there.
const std::uint8_t* AccumulateEscapedRow8(std::uint8_t* row, const std::uint8_t* up,
                                          const std::uint8_t* codes, int count, int b,
                                          const std::uint8_t* escapes);
const std::uint8_t* AccumulateEscapedRow16(std::uint16_t* row, const std::uint16_t* up,
                                           const std::uint16_t* codes, int count, int b,
                                           const std::uint8_t* escapes);
// The same 32 (16) samples a step with AVX2, where the processor has it
// (BlockArithKernels::CpuHasAvx2); same samples, same escapes used. No byte
// at or after escapesEnd is read.
const std::uint8_t* AccumulateEscapedRow8Avx2(std::uint8_t* row, const std::uint8_t* up,
                                              const std::uint8_t* codes, int count, int b,
                                              const std::uint8_t* escapes, const std::uint8_t* escapesEnd);
const std::uint8_t* AccumulateEscapedRow16Avx2(std::uint16_t* row, const std::uint16_t* up,
                                               const std::uint16_t* codes, int count, int b,
                                               const std::uint8_t* escapes, const std::uint8_t* escapesEnd);
// Rows 1 to h - 1 of a planar block of width w (row 0 and the left column
// done), each as AccumulateEscapedRow*Avx2 with the row above; codes start at
// row 1's. Returns the escape pointer after the values used.
const std::uint8_t* AccumulateEscapedRows8Avx2(std::uint8_t* dst, int w, int h, const std::uint8_t* codes, int b,
                                               const std::uint8_t* escapes, const std::uint8_t* escapesEnd);
const std::uint8_t* AccumulateEscapedRows16Avx2(std::uint16_t* dst, int w, int h, const std::uint16_t* codes, int b,
                                                const std::uint8_t* escapes, const std::uint8_t* escapesEnd);

// Rebuild of a delta leaf of w x h samples, rows stride samples apart in dst:
// sample 0 is first; sample i of the raster order (i >= 1) adds
// codes[i - 1] - bias to its left neighbour, or at the start of a row to the
// sample above, modulo the sample range.
void DeltaRebuild8(int w, int h, std::uint8_t first, const std::uint8_t* codes, int bias, std::uint8_t* dst,
                   int stride);
void DeltaRebuild16(int w, int h, std::uint16_t first, const std::uint16_t* codes, int bias,
                    std::uint16_t* dst, int stride);
// The same with AVX2 where the processor has it (BlockArithKernels::CpuHasAvx2):
// rows whose width is a whole number of steps, and rows of 8 and 16 samples
// packed several to a step, each a running sum started from its left column
// sample, so that the rows do not wait for each other. Codes are read in
// steps of 32 bytes from codes, as an unpacker stores them, up to entry
// n - 1 (which is not a code): codes holds at least n entries.
void DeltaRebuild8Avx2(int w, int h, std::uint8_t first, const std::uint8_t* codes, int bias,
                       std::uint8_t* dst, int stride);
void DeltaRebuild16Avx2(int w, int h, std::uint16_t first, const std::uint16_t* codes, int bias,
                        std::uint16_t* dst, int stride);

// A whole delta leaf from its packed codes of b bits (followed by
// kUnpackPadding readable bytes), the codes unpacked step by step into the
// sums of DeltaRebuild*Avx2 without going through memory. Takes rows of a
// whole number of steps and packed rows with none left over (8-bit codes of
// 3 bits and more); returns false, having written nothing, for other leaves.
bool DeltaLeafPacked8Avx2(int w, int h, std::uint8_t first, const std::uint8_t* packed, int b, std::uint8_t* dst,
                          int stride);
bool DeltaLeafPacked16Avx2(int w, int h, std::uint16_t first, const std::uint8_t* packed, int b,
                           std::uint16_t* dst, int stride);

// ------------------------------------------------------------- bit packing

// Packs count codes of b bits (each below 2^b), least significant bit first,
// padded to a whole byte (PackCodes16: a whole little-endian word). Returns
// the bytes written.
int PackCodes8(const std::uint8_t* codes, int count, std::uint8_t* out, int b);
int PackCodes16(const std::uint16_t* codes, int count, std::uint8_t* out, int b);

// Appends codes of 1 to 16 bits, least significant bit first, to a byte
// buffer. Finish8 pads to a whole byte, Finish16 to a whole 16-bit word; both
// return the bytes written. Every written byte is fully defined.
class CodeWriter {
public:
    explicit CodeWriter(std::uint8_t* out) : start_(out), out_(out) {}

    void Put(std::uint32_t code, int bits) {
        acc_ |= static_cast<std::uint64_t>(code & ((1u << bits) - 1)) << fill_;
        fill_ += bits;
        while (fill_ >= 8) {
            *out_++ = static_cast<std::uint8_t>(acc_);
            acc_ >>= 8;
            fill_ -= 8;
        }
    }
    std::size_t Finish8() {
        if (fill_ > 0) *out_++ = static_cast<std::uint8_t>(acc_);
        acc_ = 0;
        fill_ = 0;
        return static_cast<std::size_t>(out_ - start_);
    }
    std::size_t Finish16() {
        if (Finish8() % 2) *out_++ = 0;
        return static_cast<std::size_t>(out_ - start_);
    }

private:
    std::uint8_t* start_;
    std::uint8_t* out_;
    std::uint64_t acc_ = 0;
    int fill_ = 0;
};

// Packs the n - 1 = w * h - 1 signed differences as difference + 2^(b-1) - 1
// in b bits each (b = 1..7 for PackDeltas8, 1..15 for PackDeltas16, which
// pads to whole little-endian words). Returns the bytes written:
// ceil((n - 1) * b / 8), or 2 * ceil((n - 1) * b / 16).
int PackDeltas8(int w, int h, const std::int32_t* differences, std::uint8_t* out, int b);
int PackDeltas16(int w, int h, const std::int32_t* differences, std::uint8_t* out, int b);

// Unpacks count codes of W bits (one byte per code), least significant bit
// first. Reads exactly ceil(count * W / 8) bytes.
template <int W>
void UnpackBits8(std::uint8_t* codes, const std::uint8_t* packed, int count);
// The same from little-endian 16-bit words; reads ceil(count * W / 16) words.
template <int W>
void UnpackBits16(std::uint16_t* codes, const std::uint8_t* packedWords, int count);

// The w bits (1..16) starting at bit p (0..15) of the first little-endian word
// at words; the next word is read only when p + w > 16.
std::uint32_t GetBits16(const std::uint8_t* words, int p, int w);

using UnpackBits8Fn = void (*)(std::uint8_t*, const std::uint8_t*, int);
using UnpackBits16Fn = void (*)(std::uint16_t*, const std::uint8_t*, int);
// Unpacker of width w at index w (1..7, 1..15); index 0 is null.
extern const std::array<UnpackBits8Fn, 8> kUnpackBits8;
extern const std::array<UnpackBits16Fn, 16> kUnpackBits16;
// The same sixteen codes a step with AVX2, for processors that have it
// (BlockArithKernels::CpuHasAvx2); same codes, same bytes read.
extern const std::array<UnpackBits16Fn, 16> kUnpackBits16Avx2;
// The number of the count codes that equal value, with AVX2 where the
// processor has it (BlockArithKernels::CpuHasAvx2).
int CountEqual8Avx2(const std::uint8_t* codes, int count, std::uint8_t value);
int CountEqual16Avx2(const std::uint16_t* codes, int count, std::uint16_t value);
// The 8-bit unpackers thirty-two codes a step with AVX2, likewise.
extern const std::array<UnpackBits8Fn, 8> kUnpackBits8Avx2;
// The same for packed codes followed by kUnpackPadding readable bytes: whole
// steps to the end, so up to kUnpackOverrun entries after the count are
// written too (their values are not codes). Returns the number of the count
// codes that are escapes (all W bits set).
inline constexpr int kUnpackPadding = 64;
inline constexpr int kUnpackOverrun = 32;
using UnpackPaddedBits8Fn = int (*)(std::uint8_t*, const std::uint8_t*, int);
using UnpackPaddedBits16Fn = int (*)(std::uint16_t*, const std::uint8_t*, int);
extern const std::array<UnpackPaddedBits8Fn, 8> kUnpackPaddedBits8Avx2;
extern const std::array<UnpackPaddedBits16Fn, 16> kUnpackPaddedBits16Avx2;

// ------------------------------------------------------------------ quadrants

// Copies the (w / 2) x (h / 2) quadrant (columns from w / 2 when quadrantX is
// 1, rows from h / 2 when quadrantY is 1) of a w-wide region into a
// contiguous array, and back.
void ExtractQuadrant8(int w, int h, int quadrantX, int quadrantY, const std::uint8_t* region,
                      std::uint8_t* out);
void ExtractQuadrant16(int w, int h, int quadrantX, int quadrantY, const std::uint16_t* region,
                       std::uint16_t* out);
void MergeQuadrant8(int w, int h, int quadrantX, int quadrantY, std::uint8_t* region,
                    const std::uint8_t* quadrant);
void MergeQuadrant16(int w, int h, int quadrantX, int quadrantY, std::uint16_t* region,
                     const std::uint16_t* quadrant);

// Merges for square regions of Side = 64, 32, 16 or 8, and for any size.
template <int Side>
void MergeQuadrant8(int quadrantX, int quadrantY, std::uint8_t* region,
                    const std::uint8_t* quadrant);
template <int Side>
void MergeQuadrant16(int quadrantX, int quadrantY, std::uint16_t* region,
                     const std::uint16_t* quadrant);
void MergeQuadrant8Any(int w, int h, int quadrantX, int quadrantY, std::uint8_t* region,
                       const std::uint8_t* quadrant);
void MergeQuadrant16Any(int w, int h, int quadrantX, int quadrantY, std::uint16_t* region,
                        const std::uint16_t* quadrant);

// ----------------------------------------------------------------- uniformity

// True when all n samples equal the first (also for n < 2).
bool IsUniform8(int n, const std::uint8_t* samples);
bool IsUniform16(int byteCount, const std::uint16_t* samples);
// True when every one of the n samples has equal low and high bytes (v * 257).
bool HasEqualBytes16(const std::uint16_t* samples, int n);

}  // namespace VQ
