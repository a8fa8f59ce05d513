/*
 * Low-level kernels for a block codec over 8- and 16-bit samples. Change masks hold one bit per
 * sample, sample j of a byte at bit 7 - j, set where a sample differs from its predecessor.
 * Encoders write that mask followed by the marked samples' values. Decoders first check the
 * payload size against the mask's set bits, then expand the runs. Difference codes of b bits,
 * offset by the bias 2^(b-1) - 1, are packed into and unpacked from dense little-endian bit
 * streams. Running-sum kernels rebuild rows from those codes, optionally adding the row above's
 * step and replacing escape codes with literal samples. Quadrant copies, uniformity tests and a
 * popcount dispatch complete the set, and SSE2 paths are compiled in only when the target has
 * SSE2.
 */
#include "engine/pixels/codec_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/err.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace {

// Bytes needed for n one-bit flags, rounded up: n = 17 gives 3.
constexpr int CodecMaskBytes(int n) { return (n + 7) / 8; }

// Reads and writes are little-endian whatever the host order, so payload bytes mean the same thing
// on every platform.
inline std::uint16_t LoadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void StoreLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Selects whether Load64 and Store64 swap bytes. Their callers can then treat byte 0 of memory as
// the low eight bits of the word on any host.
constexpr bool kLittle = std::endian::native == std::endian::little;

// Popcount of every byte value, built from the count of i / 2 plus i's low bit: 6 takes table[3] +
// 0 = 2.
constexpr std::array<std::uint8_t, 256> kBitCounts = [] {
    std::array<std::uint8_t, 256> table{};
    for (int i = 1; i < 256; ++i) table[i] = static_cast<std::uint8_t>((i & 1) + table[i / 2]);
    return table;
}();

// Byte k with its bits in reverse order: turns a compare mask (sample j at
// bit j) into change-mask order (sample j at bit 7 - j).
constexpr std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        // Moves bit j to bit 7 - j, so 0x01 becomes 0x80 and 0x03 becomes 0xC0.
        for (int j = 0; j < 8; ++j) r |= ((i >> j) & 1) << (7 - j);
        table[i] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

// The returned value always has memory byte 0 in bits 0 to 7. Shifts in the packing code therefore
// walk the stream in byte order on either endianness.
inline std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (!kLittle) v = __builtin_bswap64(v);
    return v;
}

inline void Store64(std::uint8_t* p, std::uint64_t v) {
    if constexpr (!kLittle) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// Mask of the low `bits` bits (0 to 64).
constexpr std::uint64_t LowBits(int bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }

// The same `bits`-bit mask repeated in every lane of `lane` bits.
constexpr std::uint64_t LaneBits(int bits, int lane) {
    // One copy of the low-bits mask at the start of each lane: LaneBits(3, 16) is
    // 0x0007000700070007.
    std::uint64_t m = 0;
    for (int at = 0; at < 64; at += lane) m |= LowBits(bits) << at;
    return m;
}

// Eight codes of W bits (bits 0 to 8W - 1 of x) spread into the eight bytes
// of the result, code j in byte j, and the way back.
template <int W>
inline std::uint64_t SpreadCodes8(std::uint64_t x) {
    // Three halving steps: 8W bits split into halves of 4W at bits 0 and 32, each half into 2W at
    // 0 and 16, then W at 0 and 8. W is at most 7, so 4W = 28 fits a 32-bit lane and each step's
    // masks drop any bits above 8W. With W = 3, codes 4 to 7 land at bit 32 after the first step.
    x = (x & LowBits(4 * W)) | ((x >> (4 * W)) & LowBits(4 * W)) << 32;
    x = (x & LaneBits(2 * W, 32)) | ((x >> (2 * W)) & LaneBits(2 * W, 32)) << 16;
    return (x & LaneBits(W, 16)) | ((x >> W) & LaneBits(W, 16)) << 8;
}
template <int W>
inline std::uint64_t GatherCodes8(std::uint64_t x) {
    // Each step keeps only the low W (then 2W) bits of every lane before joining neighbours. Bits
    // above W in an input byte are discarded rather than spilling into the next code.
    x = (x & LaneBits(W, 16)) | ((x >> 8) & LaneBits(W, 16)) << W;
    x = (x & LaneBits(2 * W, 32)) | ((x >> 16) & LaneBits(2 * W, 32)) << (2 * W);
    return (x & LowBits(4 * W)) | (x >> 32) << (4 * W);
}
// Four codes of W bits into the four 16-bit lanes, and back.
template <int W>
inline std::uint64_t SpreadCodes16(std::uint64_t x) {
    // The same halving for four codes into 16-bit lanes. W up to 15 keeps 2W = 30 inside a 32-bit
    // lane.
    x = (x & LowBits(2 * W)) | ((x >> (2 * W)) & LowBits(2 * W)) << 32;
    return (x & LaneBits(W, 32)) | ((x >> W) & LaneBits(W, 32)) << 16;
}
template <int W>
inline std::uint64_t GatherCodes16(std::uint64_t x) {
    x = (x & LaneBits(W, 32)) | ((x >> 16) & LaneBits(W, 32)) << W;
    return (x & LowBits(2 * W)) | (x >> 32) << (2 * W);
}

// Whole eight-byte words go through the usual bit-parallel count: pairs, then nibbles, then bytes.
// Byte order does not change a count, so Load64's swap is harmless here.
int CountBitsTable(const std::uint8_t* p, int count) {
    int total = 0, i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t x = Load64(p + i);
        x = x - ((x >> 1) & 0x5555555555555555u);
        x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        // Multiplying by 0x0101010101010101 adds all eight byte counts into the top byte; the
        // largest total, 64, fits in it.
        total += static_cast<int>((x * 0x0101010101010101u) >> 56);
    }
    for (; i < count; ++i) total += kBitCounts[p[i]];
    return total;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Same loop shape as CountBitsTable, but each eight-byte word takes one hardware popcount; the
// tail still uses the byte table.
__attribute__((target("popcnt"))) int CountBitsPopcnt(const std::uint8_t* p, int count) {
    int total = 0, i = 0;
    for (; i + 8 <= count; i += 8) total += __builtin_popcountll(Load64(p + i));
    for (; i < count; ++i) total += kBitCounts[p[i]];
    return total;
}
// Evaluated once during static initialization; CountBits reads it on every call to pick the path.
const bool kHasPopcnt = __builtin_cpu_supports("popcnt");
#endif

// Calls sink(chunk, bits) for each whole run of 16 samples, bits holding a 1
// for every sample that differs from its predecessor (sample j of the chunk
// at bit j; sample 0 of the region always counts as a change). Returns the
// samples covered; the caller takes the rest one by one.
template <class Sink>
int ForEachChangeChunk([[maybe_unused]] int n, [[maybe_unused]] const std::uint8_t* s,
                       [[maybe_unused]] Sink sink) {
    // Each 16-byte chunk is compared with the same bytes shifted back by one sample. From the
    // second chunk on, s + i - 1 is inside the array.
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // For the first chunk the register itself is shifted, so lane 0 is compared against zero.
        // That is why bit 0 is forced for chunk 0 below: sample 0 counts as a change even when it
        // is zero.
        const __m128i prev = i ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 1))
                               : _mm_slli_si128(cur, 1);
        const unsigned bits =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(cur, prev))) & 0xFFFF;
        sink(i / 16, i ? bits : bits | 1);
    }
#endif
    return i;
}

template <class Sink>
int ForEachChangeChunk([[maybe_unused]] int n, [[maybe_unused]] const std::uint16_t* s,
                       [[maybe_unused]] Sink sink) {
    int i = 0;
#if defined(__SSE2__)
    // Sixteen 16-bit samples take two registers. prev1 at s + i + 7 is always in bounds, and prev0
    // needs the same first-chunk treatment as the 8-bit version.
    for (; i + 16 <= n; i += 16) {
        const __m128i cur0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i cur1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
        const __m128i prev0 = i ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 1))
                                : _mm_slli_si128(cur0, 2);
        const __m128i prev1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 7));
        // Saturating pack keeps compare results as 0 or -1 per byte and preserves lane order, so
        // one movemask yields the 16 sample bits.
        const __m128i equal =
            _mm_packs_epi16(_mm_cmpeq_epi16(cur0, prev0), _mm_cmpeq_epi16(cur1, prev1));
        const unsigned bits = ~static_cast<unsigned>(_mm_movemask_epi8(equal)) & 0xFFFF;
        sink(i / 16, i ? bits : bits | 1);
    }
#endif
    return i;
}

// Writes the change mask and returns its set bits.
template <class Sample>
int BuildChangeMask(int n, const Sample* s, std::uint8_t* mask) {
    // An empty region writes nothing. Each 16-bit chunk result is split into two mask bytes and
    // bit-reversed into mask order: chunk bits 0x0003 (samples 0 and 1 changed) become mask byte
    // 0xC0.
    if (n < 1) return 0;
    int count = 0;
    const int done = ForEachChangeChunk(n, s, [&](int chunk, unsigned bits) {
        mask[2 * chunk] = kReversed[bits & 0xFF];
        mask[2 * chunk + 1] = kReversed[bits >> 8];
        count += kBitCounts[bits & 0xFF] + kBitCounts[bits >> 8];
    });
    // done is a multiple of 16, so done / 8 is the first byte the chunks did not write. Those
    // bytes are cleared because the tail loop only ORs bits in; n = 20, done = 16 clears byte 2.
    // The clearing also leaves bits past n zero in the last byte.
    std::memset(mask + done / 8, 0, static_cast<std::size_t>(CodecMaskBytes(n) - done / 8));
    for (int i = done; i < n; ++i) {
        // i == 0 is reached only when no chunk ran, either n < 16 or no SSE2.
        if (i == 0 || s[i] != s[i - 1]) {
            mask[i / 8] |= kMaskBits[i % 8];
            ++count;
        }
    }
    return count;
}

// The values of a change mask: sample 0 and every sample that differs from
// its predecessor.
template <class Sample>
int CountChanges(int n, const Sample* s) {
    // Gives the same total as BuildChangeMask without writing a mask, for size estimates.
    if (n < 1) return 0;
    int count = 0;
    const int done = ForEachChangeChunk(n, s, [&](int, unsigned bits) {
        count += kBitCounts[bits & 0xFF] + kBitCounts[bits >> 8];
    });
    for (int i = done; i < n; ++i) count += i == 0 || s[i] != s[i - 1];
    return count;
}

template <class Sample, class Steps, class LoadValue>
const std::uint8_t* ExpandMaskRun(int n, const std::uint8_t* values, const std::uint8_t* mask,
                                  Sample* dst, const Steps& steps, LoadValue load) {
    // Whole mask bytes are handed to steps, indexed by the byte's bit pattern; each call fills
    // eight samples and returns the values pointer advanced past what it read. current starts at 0
    // for the scalar tail.
    if (n < 1) return values;
    Sample current = 0;
    const int whole = n / 8;
    for (int i = 0; i < whole; ++i) values = steps[mask[i]](dst + 8 * i, values, current);
    for (int i = 8 * whole; i < n; ++i) {
        // The tail reads a value only where its bit is set and repeats current otherwise. The
        // returned pointer sits just past the values consumed.
        if (mask[i / 8] & kMaskBits[i % 8]) {
            current = load(values);
            values += sizeof(Sample);
        }
        dst[i] = current;
    }
    return values;
}

// The values a method-2 payload needs, checked against its size; returns the
// mask's size.
int CheckMaskPayload(int n, const std::uint8_t* payload, std::size_t payloadSize,
                     std::size_t sampleSize) {
    // The mask is checked to fit before it is read to count its values. Then mask plus values are
    // checked: n = 20 with five set bits and 2-byte samples needs 3 + 10 = 13 bytes.
    const int maskSize = CodecMaskBytes(n);
    if (payloadSize < static_cast<std::size_t>(maskSize)) VQGlobal::Throw(ErrBadData);
    const std::size_t need = static_cast<std::size_t>(maskSize) +
                             static_cast<std::size_t>(CountMaskValues(n, payload)) * sampleSize;
    if (payloadSize < need) VQGlobal::Throw(ErrBadData);
    return maskSize;
}

// Expands the coded change mask of a method-4 payload into maskOut (c bytes)
// and returns the offset of the sample values.
std::size_t ExpandCodedMask(int c, const std::uint8_t* payload, std::size_t payloadSize,
                            std::uint8_t* maskOut) {
    // Layout: a 2-byte little-endian length q, q bytes holding the mask itself mask-coded as c
    // 8-bit samples, then the sample values. Testing q against payloadSize - 2 only after
    // payloadSize >= 2 keeps the subtraction from wrapping.
    if (payloadSize < 2) VQGlobal::Throw(ErrBadData);
    const std::size_t q = LoadLe16(payload);
    if (q > payloadSize - 2) VQGlobal::Throw(ErrBadData);
    MaskDecode8(c, payload + 2, q, maskOut);
    return 2 + q;
}

template <class Sample, class Decode>
void MaskDecodeTwoLevel(int n, const std::uint8_t* payload, std::size_t payloadSize,
                        Sample* dst, Decode decode) {
    // A 512-byte mask covers 4096 samples on the stack; larger regions use the heap. Once the mask
    // is expanded, the value count it implies is checked against the bytes left before any value
    // is read.
    if (n < 1) return;
    const int c = CodecMaskBytes(n);
    constexpr int kStackMask = 512;  // the mask of a whole 64 x 64 block
    std::uint8_t onStack[kStackMask];
    std::vector<std::uint8_t> onHeap;
    std::uint8_t* mask = onStack;
    if (c > kStackMask) {
        onHeap.resize(static_cast<std::size_t>(c));
        mask = onHeap.data();
    }
    const std::size_t valuesAt = ExpandCodedMask(c, payload, payloadSize, mask);
    const std::size_t valuesSize = payloadSize - valuesAt;
    if (static_cast<std::size_t>(CountMaskValues(n, mask)) * sizeof(Sample) > valuesSize)
        VQGlobal::Throw(ErrBadData);
    decode(n, payload + valuesAt, mask, dst);
}

template <class Sample, class StoreValue>
int MaskEncode(int n, const Sample* samples, std::uint8_t* out, int* maskSizeOut,
               StoreValue store) {
    // Output is the mask followed by the marked samples' values in sample order. The mask is
    // written into out first and read back a byte at a time. An empty region writes nothing and
    // reports a zero mask size.
    if (n < 1) {
        if (maskSizeOut) *maskSizeOut = 0;
        return 0;
    }
    const int maskSize = CodecMaskBytes(n);
    BuildChangeMask(n, samples, out);
    std::uint8_t* v = out + maskSize;
    for (int k = 0; k < maskSize; ++k) {
        unsigned bits = out[k];
        const Sample* s = samples + 8 * k;
        // A full byte writes all eight samples without scanning. Only a whole byte can be 0xFF,
        // because bits past n in the last byte are cleared.
        if (bits == 0xFF) {
            for (int j = 0; j < 8; ++j, v += sizeof(Sample)) store(v, s[j]);
            continue;
        }
        while (bits) {
            // Counting leading zeros of the byte finds the earliest marked sample, which is then
            // cleared: byte 0xA0 stores sample 0, then sample 2.
            const int j = std::countl_zero(static_cast<std::uint8_t>(bits));
            store(v, s[j]);
            v += sizeof(Sample);
            bits &= ~(0x80u >> j);
        }
    }
    if (maskSizeOut) *maskSizeOut = maskSize;
    return static_cast<int>(v - out);
}

// The w bits at bit position pos of a byte stream, reading only the bytes
// that hold them.
inline std::uint32_t ReadBits(const std::uint8_t* p, unsigned pos, unsigned w) {
    // Collects only the bytes from the first to the last touched, then shifts and masks. pos % 8 +
    // w must stay within 32 bits, and w must be below 32 for the mask.
    unsigned first = pos / 8, last = (pos + w - 1) / 8;
    std::uint32_t v = 0;
    for (unsigned i = first; i <= last; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * (i - first));
    return (v >> (pos % 8)) & ((1u << w) - 1);
}

// Loads `bytes` (at most 16) bytes little-endian.
__extension__ typedef unsigned __int128 Bits128;
template <int Bytes>
inline Bits128 LoadBits(const std::uint8_t* p) {
    // Reads exactly Bytes bytes, so a load near the end of a packed stream touches nothing beyond
    // the group.
    Bits128 v = 0;
    for (int i = 0; i < Bytes; ++i) v |= static_cast<Bits128>(p[i]) << (8 * i);
    return v;
}

template <class Sample>
bool IsUniform(int n, const Sample* s) {
    // Fewer than two samples are uniform by definition.
    if (n < 2) return true;
    const Sample first = s[0];
    int i = 0;
    // Blocks without an early exit let the compiler use vector compares.
    constexpr int kChunk = 64;
    for (; i + kChunk <= n; i += kChunk) {
        unsigned diff = 0;
        // XOR with the first sample is nonzero for any differing sample; ORing a whole chunk
        // before testing keeps the inner loop free of branches.
        for (int j = 0; j < kChunk; ++j) diff |= static_cast<unsigned>(s[i + j] ^ first);
        if (diff) return false;
    }
    for (; i < n; ++i)
        if (s[i] != first) return false;
    return true;
}

template <class Sample, int Side>
void MergeFixed(int quadrantX, int quadrantY, Sample* region, const Sample* quadrant) {
    // The quadrant is a dense Side/2 square copied row by row into a Side-wide region. Nonzero
    // quadrantX or quadrantY selects the right or bottom half: Side = 16 with (1, 1) starts at 8 *
    // 16 + 8 = 136.
    constexpr int kHalf = Side / 2;
    Sample* d = region + (quadrantY ? kHalf * Side : 0) + (quadrantX ? kHalf : 0);
    for (int y = 0; y < kHalf; ++y) std::memcpy(d + y * Side, quadrant + y * kHalf, kHalf * sizeof(Sample));
}

template <class Sample>
void MergeAny(int w, int h, int quadrantX, int quadrantY, Sample* region, const Sample* quadrant) {
    // Quadrants are w/2 by h/2, rounded down, and the right or bottom one starts at column hw or
    // row hh. With w = 5 the right quadrant covers columns 2 and 3.
    const int hw = w / 2, hh = h / 2;
    // A region narrower or shorter than two samples has no quadrant, so nothing is copied.
    if (hw < 1 || hh < 1) return;
    Sample* d = region + (quadrantY ? static_cast<std::ptrdiff_t>(hh) * w : 0) + (quadrantX ? hw : 0);
    for (int y = 0; y < hh; ++y)
        std::memcpy(d + static_cast<std::ptrdiff_t>(y) * w, quadrant + static_cast<std::ptrdiff_t>(y) * hw,
                    static_cast<std::size_t>(hw) * sizeof(Sample));
}

template <class Sample>
void Extract(int w, int h, int quadrantX, int quadrantY, const Sample* region, Sample* out) {
    // The reverse of MergeAny: the same offsets, copying from the region into a dense hw-wide
    // buffer.
    const int hw = w / 2, hh = h / 2;
    if (hw < 1 || hh < 1) return;
    const Sample* s = region + (quadrantY ? static_cast<std::ptrdiff_t>(hh) * w : 0) + (quadrantX ? hw : 0);
    for (int y = 0; y < hh; ++y)
        std::memcpy(out + static_cast<std::ptrdiff_t>(y) * hw, s + static_cast<std::ptrdiff_t>(y) * w,
                    static_cast<std::size_t>(hw) * sizeof(Sample));
}

}  // namespace

// ------------------------------------------------------------ change masks

const std::uint8_t* ExpandMaskRun8(int n, const std::uint8_t* values, const std::uint8_t* mask,
                                   std::uint8_t* dst) {
    // Each 8-bit value is one payload byte.
    return ExpandMaskRun(n, values, mask, dst, kExpandMask8Steps,
                         [](const std::uint8_t* p) { return *p; });
}

const std::uint8_t* ExpandMaskRun16(int byteCount, const std::uint8_t* values,
                                    const std::uint8_t* mask, std::uint16_t* dst) {
    // The sample count is byteCount / 2, so an odd trailing byte is ignored; each value is read
    // little-endian.
    return ExpandMaskRun(byteCount / 2, values, mask, dst, kExpandMask16Steps, LoadLe16);
}

int CountBits(const std::uint8_t* bytes, int count) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Hardware popcount when the CPU reported it at start-up, the table-and-shift count otherwise;
    // both give the same total.
    if (kHasPopcnt) return CountBitsPopcnt(bytes, count);
#endif
    return CountBitsTable(bytes, count);
}

int CountMaskValues(int n, const std::uint8_t* mask) {
    if (n < 1) return 0;
    // Whole bytes are counted directly. A partial last byte is shifted right by 8 - n % 8 to keep
    // only its top bits, which belong to the remaining samples: n = 20 keeps the top 4 bits of
    // mask[2].
    int count = CountBits(mask, n / 8);
    if (n % 8) count += kBitCounts[mask[n / 8] >> (8 - n % 8)];
    return count;
}

void MaskDecode8(int n, const std::uint8_t* payload, std::size_t payloadSize, std::uint8_t* dst) {
    if (n < 1) return;
    // The payload is the mask followed by the values. They are size-checked before expansion,
    // which may throw ErrBadData.
    int maskSize = CheckMaskPayload(n, payload, payloadSize, 1);
    ExpandMaskRun8(n, payload + maskSize, payload, dst);
}

void MaskDecode16(int byteCount, const std::uint8_t* payload, std::size_t payloadSize,
                  std::uint16_t* dst) {
    // As MaskDecode8, with two-byte values and the sample count taken from the byte count.
    const int n = byteCount / 2;
    if (n < 1) return;
    int maskSize = CheckMaskPayload(n, payload, payloadSize, 2);
    ExpandMaskRun16(byteCount, payload + maskSize, payload, dst);
}

void MaskDecodeTwoLevel8(int n, const std::uint8_t* payload, std::size_t payloadSize,
                         std::uint8_t* dst) {
    // Wraps the shared two-level decoder with the 8-bit run expansion.
    MaskDecodeTwoLevel(n, payload, payloadSize, dst,
                       [](int count, const std::uint8_t* values, const std::uint8_t* mask,
                          std::uint8_t* out) { ExpandMaskRun8(count, values, mask, out); });
}

void MaskDecodeTwoLevel16(int byteCount, const std::uint8_t* payload, std::size_t payloadSize,
                          std::uint16_t* dst) {
    // The decoder counts samples, while ExpandMaskRun16 takes bytes, hence 2 * count.
    MaskDecodeTwoLevel(byteCount / 2, payload, payloadSize, dst,
                       [](int count, const std::uint8_t* values, const std::uint8_t* mask,
                          std::uint16_t* out) { ExpandMaskRun16(2 * count, values, mask, out); });
}

int MaskEncode8(int n, const std::uint8_t* samples, std::uint8_t* out, int* maskSizeOut) {
    // Single-byte values are stored as they are.
    return MaskEncode(n, samples, out, maskSizeOut,
                      [](std::uint8_t* p, std::uint8_t v) { *p = v; });
}

int MaskEncode16(int byteCount, const std::uint16_t* samples, std::uint8_t* out,
                 int* maskSizeOut) {
    // Values are written little-endian; the byte count is halved to get samples.
    return MaskEncode(byteCount / 2, samples, out, maskSizeOut, StoreLe16);
}

int MaskSize8(int n, const std::uint8_t* samples) {
    // The exact size MaskEncode8 returns: mask bytes plus one byte per change. The 16-bit form
    // adds two bytes per change, so n = 10 with 3 changes gives 2 + 6 = 8.
    return n < 1 ? 0 : CodecMaskBytes(n) + CountChanges(n, samples);
}

int MaskSize16(int byteCount, const std::uint16_t* samples) {
    const int n = byteCount / 2;
    return n < 1 ? 0 : CodecMaskBytes(n) + 2 * CountChanges(n, samples);
}

// Writes the mask and returns the number of changes.
int BuildChangeMask8(int n, const std::uint8_t* samples, std::uint8_t* mask) {
    return BuildChangeMask(n, samples, mask);
}

int BuildChangeMask16(int n, const std::uint16_t* samples, std::uint8_t* mask) {
    return BuildChangeMask(n, samples, mask);
}

// ------------------------------------------------------------- bit packing

namespace {

// Eight codes of W bits fill exactly W bytes: whole groups go through one
// eight-byte load or store and a few shifts while the eight bytes stay
// within the packed codes, the rest byte by byte.
template <int W>
int PackCodes8Of(const std::uint8_t* codes, int count, std::uint8_t* out) {
    // total is the packed byte count, ceil(count * W / 8). A group's eight-byte store writes W
    // code bytes plus zeros that the next group's store overwrites. Stores stop once they would
    // pass total, and later groups are written W bytes at a time. W = 3, count = 20 gives total 8:
    // group 0 is stored whole, group 1 goes byte by byte, and the four leftover codes fill bytes 6
    // and 7.
    const int total = (count * W + 7) / 8;
    const int groups = count / 8;
    int g = 0;
    for (; g < groups && g * W + 8 <= total; ++g)
        Store64(out + g * W, GatherCodes8<W>(Load64(codes + 8 * g)));
    for (; g < groups; ++g) {
        const std::uint64_t x = GatherCodes8<W>(Load64(codes + 8 * g));
        for (int k = 0; k < W; ++k) out[g * W + k] = static_cast<std::uint8_t>(x >> (8 * k));
    }
    std::uint32_t acc = 0;
    int fill = 0;
    std::uint8_t* o = out + groups * W;
    for (int i = 8 * groups; i < count; ++i) {
        // Masking to W bits keeps a stray high bit in a code from corrupting its neighbour in the
        // accumulator.
        acc |= static_cast<std::uint32_t>(codes[i] & LowBits(W)) << fill;
        fill += W;
        if (fill >= 8) {
            *o++ = static_cast<std::uint8_t>(acc);
            acc >>= 8;
            fill -= 8;
        }
    }
    // The last partial byte is written with its unused high bits zero.
    if (fill > 0) *o++ = static_cast<std::uint8_t>(acc);
    return total;
}

// Pairs of codes into a 64-bit accumulator, written four bytes at a time.
template <int W>
int PackCodes16Of(const std::uint16_t* codes, int count, std::uint8_t* out) {
    // Two codes take at most 30 bits and are added while fill is below 32, so the accumulator
    // never exceeds 64 bits. It is flushed four bytes at a time.
    std::uint8_t* o = out;
    std::uint64_t acc = 0;
    int fill = 0;
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        acc |= ((codes[i] & LowBits(W)) | (codes[i + 1] & LowBits(W)) << W) << fill;
        fill += 2 * W;
        if (fill >= 32) {
            for (int k = 0; k < 4; ++k) o[k] = static_cast<std::uint8_t>(acc >> (8 * k));
            o += 4;
            acc >>= 32;
            fill -= 32;
        }
    }
    if (i < count) {
        acc |= (codes[i] & LowBits(W)) << fill;
        fill += W;
    }
    for (; fill > 0; fill -= 8, acc >>= 8) *o++ = static_cast<std::uint8_t>(acc);
    // The output is padded to whole 16-bit words, matching the word count UnpackBits16 and
    // GetBits16 expect. W = 5 with one code writes 5 bits as one byte and then a zero pad.
    if ((o - out) % 2) *o++ = 0;
    return static_cast<int>(o - out);
}

template <class Code, int... W>
int PackCodesOfWidth(int b, const Code* codes, int count, std::uint8_t* out,
                     std::integer_sequence<int, W...>) {
    // The fold expression instantiates the packer for every width 1 to N and calls the one where b
    // == W + 1. A b outside that range matches none and returns 0.
    int written = 0;
    if constexpr (sizeof(Code) == 1)
        ((b == W + 1 ? (written = PackCodes8Of<W + 1>(codes, count, out), 0) : 0), ...);
    else
        ((b == W + 1 ? (written = PackCodes16Of<W + 1>(codes, count, out), 0) : 0), ...);
    return written;
}

// Codes of n - 1 differences, from a scratch array of the region's size.
template <class Code, class Pack>
int PackDifferences(int w, int h, const std::int32_t* differences, int b, Pack pack) {
    // A w by h region has w * h - 1 differences; a 1 x 1 region packs zero codes. The stack buffer
    // of 4096 codes covers a 64 x 64 region.
    const int count = w * h - 1;
    if (count < 1) return pack(static_cast<const Code*>(nullptr), 0);
    Code onStack[4096];
    std::vector<Code> onHeap;
    Code* codes = onStack;
    if (count > 4096) {
        onHeap.resize(static_cast<std::size_t>(count));
        codes = onHeap.data();
    }
    // The bias shifts differences to unsigned codes: b = 4 gives bias 7, so -7 becomes code 0 and
    // 8 becomes 15.
    const std::int32_t bias = (1 << (b - 1)) - 1;
    for (int i = 0; i < count; ++i) codes[i] = static_cast<Code>(differences[i] + bias);
    return pack(static_cast<const Code*>(codes), count);
}

}  // namespace

// 8-bit codes support widths 1 to 7.
int PackCodes8(const std::uint8_t* codes, int count, std::uint8_t* out, int b) {
    return PackCodesOfWidth(b, codes, count, out, std::make_integer_sequence<int, 7>{});
}

int PackCodes16(const std::uint16_t* codes, int count, std::uint8_t* out, int b) {
    // 16-bit codes support widths 1 to 15.
    return PackCodesOfWidth(b, codes, count, out, std::make_integer_sequence<int, 15>{});
}

// Biases the differences to b-bit codes, then packs them with the 8-bit packer into out.
int PackDeltas8(int w, int h, const std::int32_t* differences, std::uint8_t* out, int b) {
    return PackDifferences<std::uint8_t>(w, h, differences, b,
                                         [&](const std::uint8_t* codes, int count) {
                                             return PackCodes8(codes, count, out, b);
                                         });
}

int PackDeltas16(int w, int h, const std::int32_t* differences, std::uint8_t* out, int b) {
    return PackDifferences<std::uint16_t>(w, h, differences, b,
                                          [&](const std::uint16_t* codes, int count) {
                                              return PackCodes16(codes, count, out, b);
                                          });
}

// Eight codes of W bits fill exactly W bytes, so whole groups take every
// code with constant shifts from one eight-byte load while it stays within
// the packed bytes, and from W single bytes near the end.
template <int W>
void UnpackBits8(std::uint8_t* codes, const std::uint8_t* packed, int count) {
    // The mirror of PackCodes8Of. Groups load eight bytes while the load stays within total, then
    // exactly W bytes through LoadBits, and the last count % 8 codes are read bit by bit. With W =
    // 3, count = 20 and total 8, group 1 uses the W-byte load and the four leftover codes start at
    // byte 6.
    static_assert(W >= 1 && W <= 7);
    const int groups = count / 8;
    const int total = (count * W + 7) / 8;
    int g = 0;
    for (; g < groups && g * W + 8 <= total; ++g)
        Store64(codes + 8 * g, SpreadCodes8<W>(Load64(packed + g * W)));
    for (; g < groups; ++g)
        Store64(codes + 8 * g, SpreadCodes8<W>(static_cast<std::uint64_t>(LoadBits<W>(packed + g * W))));
    codes += 8 * groups;
    packed += W * groups;
    for (int j = 0; j < count % 8; ++j) codes[j] = static_cast<std::uint8_t>(ReadBits(packed, j * W, W));
}

// Four codes of W bits span at most 4W + 4 <= 64 bits from a byte boundary:
// one eight-byte load while it stays within the packed words, then one code
// at a time.
template <int W>
void UnpackBits16(std::uint16_t* codes, const std::uint8_t* packedWords, int count) {
    static_assert(W >= 1 && W <= 15);
    // total counts bytes of whole 16-bit words, as PackCodes16Of pads them. j is a multiple of 4,
    // so bit is a multiple of 4 and bit % 8 is 0 or 4. The four codes then span at most 4 + 60 =
    // 64 bits of the load.
    const int total = 2 * ((count * W + 15) / 16);
    int j = 0;
    for (; j + 4 <= count; j += 4) {
        const int bit = j * W;
        // The first group whose eight-byte load would pass the packed words ends the fast loop;
        // the rest go code by code.
        if (bit / 8 + 8 > total) break;
        const std::uint64_t y = SpreadCodes16<W>(Load64(packedWords + bit / 8) >> (bit % 8));
        // On little-endian hosts the four 16-bit lanes already sit in memory order; big-endian
        // hosts write each lane on its own.
        if constexpr (kLittle) {
            std::memcpy(codes + j, &y, 8);
        } else {
            for (int k = 0; k < 4; ++k) codes[j + k] = static_cast<std::uint16_t>(y >> (16 * k));
        }
    }
    for (; j < count; ++j) {
        const int pos = j * W;
        // Each leftover code is read from the 16-bit word holding its first bit, spilling into the
        // next word if needed.
        codes[j] = static_cast<std::uint16_t>(GetBits16(packedWords + 2 * (pos / 16), pos % 16, W));
    }
}

// ----------------------------------------------------------- running sums

// Each run of 16 (8) outputs is one vector: the addends, their prefix sum by
// shifted adds, and the sample before the run added to every lane. The last
// run overlaps the one before it rather than falling back to single samples;
// it recomputes the same values.

namespace {

#if defined(__SSE2__)
// The vector operations of the running sums for each sample size.
struct Lanes8 {
    using T = std::uint8_t;
    // 16 byte lanes per register.
    static constexpr int kN = 16;
    static __m128i Set1(int v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi8(a, b); }
    static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi8(a, b); }
    static __m128i Equal(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
    static __m128i Greater(__m128i a, __m128i b) { return _mm_cmpgt_epi8(a, b); }
    // Lane indices 0 to 15, compared against an offset to pick lanes in the escaped running sums.
    static __m128i Lanes() { return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    // One bit per byte lane, lane j at bit j.
    static unsigned Bits(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
    // The last lane in every lane.
    static __m128i Last(__m128i v) {
        // Unpacking the high half pairs each byte with itself, so byte 15 fills word 7.
        // Broadcasting word 7 across the high words and then the high 64 bits across both halves
        // puts byte 15 in every lane.
        const __m128i pairs = _mm_unpackhi_epi8(v, v);
        return _mm_unpackhi_epi64(_mm_shufflehi_epi16(pairs, 0xFF), _mm_shufflehi_epi16(pairs, 0xFF));
    }
    static __m128i Prefix(__m128i d) {
        // Log-step inclusive scan: after shifts by 1, 2, 4 and 8 lanes, each lane holds the sum of
        // itself and all lanes before it, wrapping modulo 256. Sixteen lanes of 1 become 1, 2,
        // ..., 16.
        d = _mm_add_epi8(d, _mm_slli_si128(d, 1));
        d = _mm_add_epi8(d, _mm_slli_si128(d, 2));
        d = _mm_add_epi8(d, _mm_slli_si128(d, 4));
        return _mm_add_epi8(d, _mm_slli_si128(d, 8));
    }
};

struct Lanes16 {
    using T = std::uint16_t;
    // Eight 16-bit lanes per register.
    static constexpr int kN = 8;
    static __m128i Set1(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
    static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
    static __m128i Equal(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
    static __m128i Greater(__m128i a, __m128i b) { return _mm_cmpgt_epi16(a, b); }
    static __m128i Lanes() { return _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7); }
    static unsigned Bits(__m128i m) {
        // Compare results are 0 or -1, so packing to bytes with saturation keeps them and movemask
        // yields lane j at bit j in the low eight bits.
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(m, _mm_setzero_si128())));
    }
    static __m128i Last(__m128i v) {
        // Broadcasts word 7 across the high four words, then the high 64 bits across both halves.
        const __m128i high = _mm_shufflehi_epi16(v, 0xFF);
        return _mm_unpackhi_epi64(high, high);
    }
    static __m128i Prefix(__m128i d) {
        // The same log-step scan over eight 16-bit lanes, wrapping modulo 65536.
        d = _mm_add_epi16(d, _mm_slli_si128(d, 2));
        d = _mm_add_epi16(d, _mm_slli_si128(d, 4));
        return _mm_add_epi16(d, _mm_slli_si128(d, 8));
    }
};
#endif

// The planar running sum also adds the row above's step at each sample.
template <bool Planar, class T>
void AccumulateRowOf(T* row, const T* up, const T* codes, int count, int bias) {
#if defined(__SSE2__)
    using L = std::conditional_t<sizeof(T) == 1, Lanes8, Lanes16>;
    // row[0] must be set. The kernel fills row[1] to row[count] with row[x] = row[x - 1] + codes[x
    // - 1] - bias, plus up[x] - up[x - 1] in the planar form. Wrapping vector lanes match the
    // scalar loop's casts.
    constexpr int kN = L::kN;
    // Fewer than kN outputs cannot fill one register, so they go to the scalar loop.
    if (count >= kN) {
        const __m128i vbias = L::Set1(bias);
        // The sample before the run stays in a register: each run's prefix
        // sum does not wait for the one before, only the carry does.
        __m128i carry = L::Set1(row[0]);
        for (int x = 0;;) {
            // The final run is pulled back to end exactly at count. Its recomputed lanes give the
            // values already stored.
            const int at = std::min(x, count - kN);
            __m128i d = L::Sub(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + at)), vbias);
            if constexpr (Planar)
                d = L::Add(d, L::Sub(_mm_loadu_si128(reinterpret_cast<const __m128i*>(up + 1 + at)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + at))));
            const __m128i sums = L::Prefix(d);
            // The last run overlaps the one before: it starts from an earlier sample.
            if (at != x) carry = L::Set1(row[at]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 1 + at), L::Add(sums, carry));
            x = at + kN;
            if (x >= count) return;
            // The run's last prefix sum moves the carry to the sample just written, without
            // reading memory.
            carry = L::Add(carry, L::Last(sums));
        }
    }
#endif
    // Scalar path for short rows or builds without SSE2.
    if constexpr (Planar) {
        for (int x = 1; x <= count; ++x)
            row[x] = static_cast<T>(row[x - 1] + up[x] - up[x - 1] + codes[x - 1] - bias);
    } else {
        for (int x = 1; x <= count; ++x) row[x] = static_cast<T>(row[x - 1] + codes[x - 1] - bias);
    }
}

}  // namespace

void AccumulateRow8(std::uint8_t* row, const std::uint8_t* codes, int count, int bias) {
    // Plain running sum, with no row above.
    AccumulateRowOf<false, std::uint8_t>(row, nullptr, codes, count, bias);
}

void AccumulateRow16(std::uint16_t* row, const std::uint16_t* codes, int count, int bias) {
    AccumulateRowOf<false, std::uint16_t>(row, nullptr, codes, count, bias);
}

void AccumulatePlanarRow8(std::uint8_t* row, const std::uint8_t* up, const std::uint8_t* codes,
                          int w, int bias) {
    // A row of w samples has w - 1 codes after row[0], which the caller sets. up must hold w
    // samples.
    AccumulateRowOf<true>(row, up, codes, w - 1, bias);
}

void AccumulatePlanarRow16(std::uint16_t* row, const std::uint16_t* up,
                           const std::uint16_t* codes, int w, int bias) {
    AccumulateRowOf<true>(row, up, codes, w - 1, bias);
}

namespace {

template <class T>
void DeltaRebuildOf(int w, int h, T first, const T* codes, int bias, T* dst, int stride) {
    // Codes are stored row-major: w - 1 codes for row 0's steps, then w codes per later row. In a
    // later row, the first code steps column 0 from the sample above and the rest step along the
    // row. With w = 4, row 1 uses codes[3] for its first sample and codes[4] to codes[6] after it.
    // All rows together use w * h - 1 codes.
    dst[0] = first;
    AccumulateRowOf<false, T>(dst, nullptr, codes, w - 1, bias);
    for (int y = 1; y < h; ++y) {
        T* row = dst + static_cast<std::ptrdiff_t>(y) * stride;
        const T* c = codes + static_cast<std::ptrdiff_t>(y) * w - 1;
        // Column 0 is predicted from the row above, one stride back.
        row[0] = static_cast<T>(row[-stride] + c[0] - bias);
        AccumulateRowOf<false, T>(row, nullptr, c + 1, w - 1, bias);
    }
}

}  // namespace

void DeltaRebuild8(int w, int h, std::uint8_t first, const std::uint8_t* codes, int bias, std::uint8_t* dst,
                   int stride) {
    // 8-bit instantiation of the stride-aware rebuild.
    DeltaRebuildOf(w, h, first, codes, bias, dst, stride);
}

void DeltaRebuild16(int w, int h, std::uint16_t first, const std::uint16_t* codes, int bias,
                    std::uint16_t* dst, int stride) {
    DeltaRebuildOf(w, h, first, codes, bias, dst, stride);
}

std::uint32_t GetBits16(const std::uint8_t* words, int p, int w) {
    // The field is read from one 16-bit word, or from two when p + w passes 16. p stays within 0
    // to 15 and w is at most 16.
    std::uint32_t v = LoadLe16(words);
    if (p + w > 16) v |= static_cast<std::uint32_t>(LoadLe16(words + 2)) << 16;
    return (v >> p) & ((1u << w) - 1);
}

#define VQ_UNPACK_INSTANCE8(W) template void UnpackBits8<W>(std::uint8_t*, const std::uint8_t*, int);
#define VQ_UNPACK_INSTANCE16(W) \
    template void UnpackBits16<W>(std::uint16_t*, const std::uint8_t*, int);
// Explicit instantiations for every width the function tables below point at.
VQ_UNPACK_INSTANCE8(1) VQ_UNPACK_INSTANCE8(2) VQ_UNPACK_INSTANCE8(3) VQ_UNPACK_INSTANCE8(4)
VQ_UNPACK_INSTANCE8(5) VQ_UNPACK_INSTANCE8(6) VQ_UNPACK_INSTANCE8(7)
VQ_UNPACK_INSTANCE16(1) VQ_UNPACK_INSTANCE16(2) VQ_UNPACK_INSTANCE16(3) VQ_UNPACK_INSTANCE16(4)
VQ_UNPACK_INSTANCE16(5) VQ_UNPACK_INSTANCE16(6) VQ_UNPACK_INSTANCE16(7) VQ_UNPACK_INSTANCE16(8)
VQ_UNPACK_INSTANCE16(9) VQ_UNPACK_INSTANCE16(10) VQ_UNPACK_INSTANCE16(11)
VQ_UNPACK_INSTANCE16(12) VQ_UNPACK_INSTANCE16(13) VQ_UNPACK_INSTANCE16(14)
VQ_UNPACK_INSTANCE16(15)
#undef VQ_UNPACK_INSTANCE8
#undef VQ_UNPACK_INSTANCE16

const std::array<UnpackBits8Fn, 8> kUnpackBits8 = {
    nullptr,         &UnpackBits8<1>, &UnpackBits8<2>, &UnpackBits8<3>,
    &UnpackBits8<4>, &UnpackBits8<5>, &UnpackBits8<6>, &UnpackBits8<7>};
// Indexed by code width; index 0 has no unpacker and is null.
const std::array<UnpackBits16Fn, 16> kUnpackBits16 = {
    nullptr,           &UnpackBits16<1>,  &UnpackBits16<2>,  &UnpackBits16<3>,
    &UnpackBits16<4>,  &UnpackBits16<5>,  &UnpackBits16<6>,  &UnpackBits16<7>,
    &UnpackBits16<8>,  &UnpackBits16<9>,  &UnpackBits16<10>, &UnpackBits16<11>,
    &UnpackBits16<12>, &UnpackBits16<13>, &UnpackBits16<14>, &UnpackBits16<15>};

// ------------------------------------------------ running sums with escapes

namespace {

template <class T>
T LoadSample(const std::uint8_t* p) {
    // 16-bit literals are little-endian in the escape stream.
    if constexpr (sizeof(T) == 1) return *p;
    else return LoadLe16(p);
}

template <class T>
const std::uint8_t* AccumulateEscapedScalar(T* row, const T* up, const T* codes, int from,
                                            int count, int b, const std::uint8_t* escapes) {
    // The all-ones code 2^b - 1 marks an escape. The next literal from escapes replaces the
    // sample, and following samples continue from it.
    const int bias = (1 << (b - 1)) - 1;
    const T escape = static_cast<T>((1u << b) - 1);
    // Starts after from, so a caller can resume part way through a row.
    for (int x = from + 1; x <= count; ++x) {
        const T c = codes[x - 1];
        if (c == escape) {
            row[x] = LoadSample<T>(escapes);
            escapes += sizeof(T);
        } else {
            // A null up means no row-above step.
            row[x] = static_cast<T>(row[x - 1] + (up ? up[x] - up[x - 1] : 0) + c - bias);
        }
    }
    return escapes;
}

// Runs of kN outputs as in the plain running sums, escape lanes adding
// nothing; each escape then sets its sample and moves the samples after it
// in the run by the same amount. The last run overlaps the one before it:
// its lanes already written keep their values and consume no escape.
template <class T, bool Planar>
const std::uint8_t* AccumulateEscapedOf(T* row, const T* up, const T* codes, int count, int b,
                                        const std::uint8_t* escapes) {
#if defined(__SSE2__)
    using L = std::conditional_t<sizeof(T) == 1, Lanes8, Lanes16>;
    constexpr int kN = L::kN;
    if (count >= kN) {
        const __m128i bias = L::Set1((1 << (b - 1)) - 1);
        const __m128i escape = L::Set1((1 << b) - 1);
        // The step each lane adds: code minus bias, plus the row above's step in the planar form.
        auto addends = [&](int at, __m128i c) {
            __m128i d = L::Sub(c, bias);
            if constexpr (Planar)
                d = L::Add(d, L::Sub(_mm_loadu_si128(reinterpret_cast<const __m128i*>(up + 1 + at)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + at))));
            return d;
        };
        // Each escape sets its sample and moves the samples after it in the
        // run by the same amount.
        auto fixEscapes = [&](int at, unsigned bits) {
            // Escapes are applied in ascending lane order, each consuming the next literal. The
            // shift is the literal minus the value computed without it. Adding the shift to that
            // sample and all later ones in the run gives what the scalar sum would. Example: carry
            // 10, all steps 1, escape at lane 2 and literal 50: row[3] is computed as 12, the
            // shift is 38, and row[3], row[4] become 50, 51.
            for (unsigned m = bits; m; m &= m - 1) {
                const int pos = at + 1 + std::countr_zero(m);
                const T shift = static_cast<T>(LoadSample<T>(escapes) - row[pos]);
                escapes += sizeof(T);
                for (int k = pos; k <= at + kN; ++k) row[k] = static_cast<T>(row[k] + shift);
            }
        };
        // row[x], the sample before the run, kept in a register; read back
        // only where escapes moved it.
        __m128i carry = L::Set1(row[0]);
        int x = 0;
        for (; x + kN <= count; x += kN) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + x));
            const __m128i escaped = L::Equal(c, escape);
            // Escaped lanes add nothing to the prefix sum, so each escape's sample first equals
            // its predecessor; fixEscapes then moves it.
            const __m128i sums = L::Prefix(_mm_andnot_si128(escaped, addends(x, c)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 1 + x), L::Add(sums, carry));
            const unsigned escapedBits = L::Bits(escaped);
            if (escapedBits) {
                fixEscapes(x, escapedBits);
                // Fixed escapes make the register carry stale, so it is reloaded from the run's
                // last stored sample.
                carry = L::Set1(row[x + kN]);
            } else {
                carry = L::Add(carry, L::Last(sums));
            }
        }
        if (x < count) {
            // The last run overlaps the one before: the lanes already
            // written keep their values and consume no escape.
            const int at = count - kN;
            // count = 20 with 16-bit lanes ends the loop at x = 16, so at = 12 and off = 4. Lanes
            // 4 to 7, rows 17 to 20, are fresh.
            const int off = x - at;
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + at));
            // Fresh lanes are those at or beyond off. Steps of older lanes are zeroed, so the
            // fresh prefix sums start from carry, which holds row[x].
            const __m128i fresh = L::Greater(L::Lanes(), L::Set1(off - 1));
            const __m128i escaped = _mm_and_si128(L::Equal(c, escape), fresh);
            const __m128i sums = L::Prefix(_mm_andnot_si128(escaped, _mm_and_si128(addends(at, c), fresh)));
            // Older lanes are blended back from memory unchanged. Their escapes were consumed in
            // the earlier run and are excluded from this run's escaped bits.
            const __m128i d =
                _mm_or_si128(_mm_and_si128(fresh, L::Add(sums, carry)),
                             _mm_andnot_si128(fresh, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 1 + at))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 1 + at), d);
            fixEscapes(at, L::Bits(escaped));
        }
        // Points just past the last literal consumed, where the next row's escapes begin.
        return escapes;
    }
#endif
    // Rows shorter than one register, or builds without SSE2, take the scalar loop from the first
    // sample.
    return AccumulateEscapedScalar(row, up, codes, 0, count, b, escapes);
}

template <class T>
const std::uint8_t* AccumulateEscaped(T* row, const T* up, const T* codes, int count, int b,
                                      const std::uint8_t* escapes) {
    // A null up selects the non-planar instantiation, so the planar loads never touch a null
    // pointer.
    return up ? AccumulateEscapedOf<T, true>(row, up, codes, count, b, escapes)
              : AccumulateEscapedOf<T, false>(row, up, codes, count, b, escapes);
}

}  // namespace

const std::uint8_t* AccumulateEscapedRow8(std::uint8_t* row, const std::uint8_t* up,
                                          const std::uint8_t* codes, int count, int b,
                                          const std::uint8_t* escapes) {
    // 8-bit entry; literals are single bytes.
    return AccumulateEscaped(row, up, codes, count, b, escapes);
}

const std::uint8_t* AccumulateEscapedRow16(std::uint16_t* row, const std::uint16_t* up,
                                           const std::uint16_t* codes, int count, int b,
                                           const std::uint8_t* escapes) {
    // 16-bit entry; literals are two little-endian bytes.
    return AccumulateEscaped(row, up, codes, count, b, escapes);
}

// ------------------------------------------------------------------ quadrants

void ExtractQuadrant8(int w, int h, int quadrantX, int quadrantY, const std::uint8_t* region,
                      std::uint8_t* out) {
    // Quadrant sizes round down as in Extract.
    Extract(w, h, quadrantX, quadrantY, region, out);
}
void ExtractQuadrant16(int w, int h, int quadrantX, int quadrantY, const std::uint16_t* region,
                       std::uint16_t* out) {
    Extract(w, h, quadrantX, quadrantY, region, out);
}

template <int Side>
void MergeQuadrant8(int quadrantX, int quadrantY, std::uint8_t* region,
                    const std::uint8_t* quadrant) {
    // The square side is fixed at compile time, so row offsets are constants.
    MergeFixed<std::uint8_t, Side>(quadrantX, quadrantY, region, quadrant);
}
template <int Side>
void MergeQuadrant16(int quadrantX, int quadrantY, std::uint16_t* region,
                     const std::uint16_t* quadrant) {
    MergeFixed<std::uint16_t, Side>(quadrantX, quadrantY, region, quadrant);
}
// Instantiations for the square sides MergeBySide dispatches to.
template void MergeQuadrant8<8>(int, int, std::uint8_t*, const std::uint8_t*);
template void MergeQuadrant8<16>(int, int, std::uint8_t*, const std::uint8_t*);
template void MergeQuadrant8<32>(int, int, std::uint8_t*, const std::uint8_t*);
template void MergeQuadrant8<64>(int, int, std::uint8_t*, const std::uint8_t*);
template void MergeQuadrant16<8>(int, int, std::uint16_t*, const std::uint16_t*);
template void MergeQuadrant16<16>(int, int, std::uint16_t*, const std::uint16_t*);
template void MergeQuadrant16<32>(int, int, std::uint16_t*, const std::uint16_t*);
template void MergeQuadrant16<64>(int, int, std::uint16_t*, const std::uint16_t*);

void MergeQuadrant8Any(int w, int h, int quadrantX, int quadrantY, std::uint8_t* region,
                       const std::uint8_t* quadrant) {
    // Merge for any region size, with the rounding of MergeAny.
    MergeAny(w, h, quadrantX, quadrantY, region, quadrant);
}
void MergeQuadrant16Any(int w, int h, int quadrantX, int quadrantY, std::uint16_t* region,
                        const std::uint16_t* quadrant) {
    MergeAny(w, h, quadrantX, quadrantY, region, quadrant);
}

namespace {

// Square regions of the usual sides take the fixed-size merge.
template <class Sample>
void MergeBySide(int w, int h, int quadrantX, int quadrantY, Sample* region, const Sample* quadrant) {
    // Only square regions of side 8, 16, 32 or 64 take the fixed-size copy. Every other shape,
    // including squares of other sides, uses the general one with the same result.
    if (w == h) {
        switch (w) {
            case 64: return MergeFixed<Sample, 64>(quadrantX, quadrantY, region, quadrant);
            case 32: return MergeFixed<Sample, 32>(quadrantX, quadrantY, region, quadrant);
            case 16: return MergeFixed<Sample, 16>(quadrantX, quadrantY, region, quadrant);
            case 8: return MergeFixed<Sample, 8>(quadrantX, quadrantY, region, quadrant);
            default: break;
        }
    }
    MergeAny(w, h, quadrantX, quadrantY, region, quadrant);
}

}  // namespace

void MergeQuadrant8(int w, int h, int quadrantX, int quadrantY, std::uint8_t* region,
                    const std::uint8_t* quadrant) {
    MergeBySide(w, h, quadrantX, quadrantY, region, quadrant);
}

void MergeQuadrant16(int w, int h, int quadrantX, int quadrantY, std::uint16_t* region,
                     const std::uint16_t* quadrant) {
    MergeBySide(w, h, quadrantX, quadrantY, region, quadrant);
}

// ----------------------------------------------------------------- uniformity

bool IsUniform8(int n, const std::uint8_t* samples) { return IsUniform(n, samples); }

bool IsUniform16(int byteCount, const std::uint16_t* samples) {
    // A sample count of byteCount / 2 of 0 or 1 is uniform.
    return IsUniform(byteCount / 2, samples);
}

bool HasEqualBytes16(const std::uint16_t* samples, int n) {
    // True when every sample's high and low bytes are equal, such as 0x3434; an empty array gives
    // true. Chunks of 64 are tested without early exits, like IsUniform.
    constexpr int kChunk = 64;
    int i = 0;
    for (; i + kChunk <= n; i += kChunk) {
        unsigned diff = 0;
        for (int j = 0; j < kChunk; ++j) {
            unsigned v = samples[i + j];
            // The low byte XOR the high byte is zero only for equal bytes.
            diff |= (v ^ (v >> 8)) & 0xFF;
        }
        if (diff) return false;
    }
    for (; i < n; ++i)
        if ((samples[i] >> 8) != (samples[i] & 0xFF)) return false;
    return true;
}

}  // namespace VQ
