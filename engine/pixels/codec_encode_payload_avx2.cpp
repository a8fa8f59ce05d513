// The 16-bit planar payload with AVX2: one pass over the residuals packs
// their codes 32 a step and finds the escapes among them; few escapes have
// their samples picked there and then, many are marked in a map and picked
// afterwards eight at a time along the rows of the region. Compiled for
// AVX2 function by function and run only where the processor has it.

#include "engine/pixels/codec_encode_planar.h"

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/block_codec.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace VQ::codec_encode {

namespace {

#define VQ_PLANAR_PAYLOAD_AVX2 __attribute__((target("avx2")))

// Byte shuffles that bring the 16-bit lanes of an 8-bit mask to the front,
// in order; the rest of the bytes zero.
struct NarrowPickOrder {
    alignas(16) std::uint8_t bytes[256][16];
    constexpr NarrowPickOrder() : bytes() {
        for (int m = 0; m < 256; ++m) {
            int j = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (m & (1 << lane)) {
                    bytes[m][2 * j] = static_cast<std::uint8_t>(2 * lane);
                    bytes[m][2 * j + 1] = static_cast<std::uint8_t>(2 * lane + 1);
                    ++j;
                }
            for (int k = 2 * j; k < 16; ++k) bytes[m][k] = 0x80;
        }
    }
};
constexpr NarrowPickOrder kNarrowPickOrder;

VQ_PLANAR_PAYLOAD_AVX2 inline __m128i PayloadLoad128(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

VQ_PLANAR_PAYLOAD_AVX2 inline __m256i PayloadLoad256(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

VQ_PLANAR_PAYLOAD_AVX2 inline void PayloadStore128(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// Escapes in more than one code in kDenseEscapes are picked eight codes at
// a time without a branch; fewer one by one, which costs a mispredicted
// branch or so each and pays below about one code in sixteen.
constexpr int kDenseEscapes = 16;

// Byte shuffles, the same in both lanes, that take from each group of
// kGroup bytes its first kTake, in order, the rest zero.
template <int kGroup, int kTake>
alignas(32) constexpr auto kGatherBytes = [] {
    std::array<std::int8_t, 32> order{};
    for (int lane = 0; lane < 2; ++lane)
        for (int k = 0; k < 16; ++k)
            order[16 * lane + k] = k < 16 / kGroup * kTake ? static_cast<std::int8_t>(kGroup * (k / kTake) + k % kTake)
                                                           : std::int8_t{-128};
    return order;
}();

template <int kGroup, int kTake>
VQ_PLANAR_PAYLOAD_AVX2 inline __m256i GatherBytes(__m256i v) {
    return _mm256_shuffle_epi8(v, PayloadLoad256(kGatherBytes<kGroup, kTake>.data()));
}

// The codes of width B (7 at most) of 32 residuals, packed into 4B bytes
// at o (32 bytes written from o on; the next step overwrites the rest).
// Answers where the escapes are, bit k for code k.
//
// The codes fit bytes, in coding order: sixteen a lane. Pairs, then fours
// come from multiplies that shift as they add; eight codes are B bytes.
template <int B>
VQ_PLANAR_PAYLOAD_AVX2 inline unsigned ByteCodes32(const std::int16_t* r, std::uint8_t* o) {
    static_assert(B >= 2 && B <= 7);
    // Lane 0 the residuals 0-15, lane 1 the residuals 16-31, saturated to
    // bytes: every width codes -128 and 127 as escapes. A residual off the
    // width's range leaves the biased byte outside [0, 2^B - 2] either way:
    // the unsigned minimum gives the code.
    const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(PayloadLoad128(r)), PayloadLoad128(r + 16), 1);
    const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(PayloadLoad128(r + 8)), PayloadLoad128(r + 24), 1);
    const __m256i escape = _mm256_set1_epi8(static_cast<char>((1 << B) - 1));
    const __m256i codes = _mm256_min_epu8(
        _mm256_add_epi8(_mm256_packs_epi16(a, b), _mm256_set1_epi8(static_cast<char>((1 << (B - 1)) - 1))), escape);
    const auto hits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(codes, escape)));
    // The codes are at most 127: the signed operand.
    const __m256i pairs = _mm256_maddubs_epi16(_mm256_set1_epi16(static_cast<short>(1 | (1 << (B + 8)))), codes);
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(1 | (1 << (2 * B + 16))));
    __m256i packed;
    if constexpr (B % 2 == 0) {
        // Four codes are B / 2 whole bytes.
        packed = GatherBytes<4, B / 2>(fours);
    } else {
        // Eight codes in each 64 bits, B whole bytes.
        __m256i eights;
        if constexpr (B <= 4) {
            // The first four are too narrow to reach the low bits again.
            eights = _mm256_or_si256(fours, _mm256_srli_epi64(fours, 32 - 4 * B));
        } else {
            eights = _mm256_or_si256(_mm256_and_si256(fours, _mm256_set1_epi64x(0xFFFFFFFF)),
                                     _mm256_slli_epi64(_mm256_srli_epi64(fours, 32), 4 * B));
        }
        packed = GatherBytes<8, B>(eights);
    }
    PayloadStore128(o, _mm256_castsi256_si128(packed));
    PayloadStore128(o + 2 * B, _mm256_extracti128_si256(packed, 1));
    return hits;
}

// Whether pairs of codes of width b, moved up to their place within their
// bytes, still fit 32 bits.
constexpr bool PairsFitPlaced(int b) {
    for (int j = 0; j < 4; ++j)
        if (2 * b + 2 * b * j % 8 > 32) return false;
    return true;
}

// For codes of width B packed in pairs, one to a 32-bit lane:
// each lane's left shift that puts its pair where it lies in its bytes (the
// pairs start at bits 0, 2B, 4B and 6B of the eight codes of each 128-bit
// lane), and the shuffles that move the even and the odd pairs' bytes there.
template <int B>
struct PairPlaces {
    std::array<std::int32_t, 8> shift{};
    std::array<std::int8_t, 32> even{};
    std::array<std::int8_t, 32> odd{};
    constexpr PairPlaces() {
        for (int lane = 0; lane < 2; ++lane) {
            for (int k = 0; k < 16; ++k) even[16 * lane + k] = odd[16 * lane + k] = -128;
            for (int j = 0; j < 4; ++j) {
                const int bit = 2 * B * j, first = bit / 8, length = (2 * B + bit % 8 + 7) / 8;
                shift[4 * lane + j] = bit % 8;
                for (int k = 0; k < length; ++k)
                    (j % 2 ? odd : even)[16 * lane + first + k] = static_cast<std::int8_t>(4 * j + k);
            }
        }
    }
};

template <int B>
constexpr PairPlaces<B> kPairPlaces;

// Sixteen codes of width B (9 to 15), eight a lane, packed into 2B bytes at
// o (stores reach 16 bytes past the B bytes from o + B). Pairs from a
// multiply that shifts as it adds, then their bytes gathered; the widest
// pairs do not fit their lanes once placed: their fours are joined, and
// the second four of each eight moved up by 4B bits across the two words
// of each lane.
template <int B>
VQ_PLANAR_PAYLOAD_AVX2 inline void PackWords(__m256i c, std::uint8_t* o) {
    const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
    __m256i pairs;
    if constexpr (B <= 14) {
        pairs = _mm256_madd_epi16(c, _mm256_set1_epi32(1 | (1 << (B + 16))));
    } else {
        pairs = _mm256_or_si256(_mm256_and_si256(c, _mm256_set1_epi32(0xFFFF)),
                                _mm256_slli_epi32(_mm256_srli_epi32(c, 16), B));
    }
    __m256i packed;
    if constexpr (B == 12) {
        packed = GatherBytes<4, 3>(pairs);
    } else if constexpr (PairsFitPlaced(B)) {
        // Each pair shifted to its place within its bytes, then the bytes of
        // the even and of the odd pairs gathered apart (neighbours share a
        // byte) and joined.
        const __m256i placed = _mm256_sllv_epi32(pairs, PayloadLoad256(kPairPlaces<B>.shift.data()));
        packed = _mm256_or_si256(_mm256_shuffle_epi8(placed, PayloadLoad256(kPairPlaces<B>.even.data())),
                                 _mm256_shuffle_epi8(placed, PayloadLoad256(kPairPlaces<B>.odd.data())));
    } else {
        const __m256i quads =
            _mm256_or_si256(_mm256_and_si256(pairs, low32), _mm256_slli_epi64(_mm256_srli_epi64(pairs, 32), 2 * B));
        constexpr int kQuad = 4 * B;
        packed = _mm256_or_si256(
            _mm256_and_si256(quads, _mm256_setr_epi64x(-1, 0, -1, 0)),
            _mm256_unpackhi_epi64(_mm256_slli_epi64(quads, kQuad), _mm256_srli_epi64(quads, 64 - kQuad)));
    }
    PayloadStore128(o, _mm256_castsi256_si128(packed));
    PayloadStore128(o + B, _mm256_extracti128_si256(packed, 1));
}

// The same as ByteCodes32 for widths of 8 and more, the codes in 16-bit
// lanes; 8-bit codes are bytes already.
template <int B>
VQ_PLANAR_PAYLOAD_AVX2 inline unsigned WordCodes32(const std::int16_t* r, std::uint8_t* o) {
    const __m256i bias = _mm256_set1_epi16(static_cast<short>((1 << (B - 1)) - 1));
    const __m256i escape = _mm256_set1_epi16(static_cast<short>((1 << B) - 1));
    const __m256i c0 = _mm256_min_epu16(_mm256_add_epi16(PayloadLoad256(r), bias), escape);
    const __m256i c1 = _mm256_min_epu16(_mm256_add_epi16(PayloadLoad256(r + 16), bias), escape);
    if constexpr (B == 8) {
        const __m256i codes = _mm256_permute4x64_epi64(_mm256_packus_epi16(c0, c1), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), codes);
        return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(codes, _mm256_set1_epi8(-1))));
    } else {
        PackWords<B>(c0, o);
        PackWords<B>(c1, o + 2 * B);
        const __m256i hits = _mm256_packs_epi16(_mm256_cmpeq_epi16(c0, escape), _mm256_cmpeq_epi16(c1, escape));
        return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(hits, 0xD8)));
    }
}

template <int B>
VQ_PLANAR_PAYLOAD_AVX2 inline unsigned Codes32(const std::int16_t* r, std::uint8_t* o) {
    if constexpr (B <= 7) {
        return ByteCodes32<B>(r, o);
    } else {
        return WordCodes32<B>(r, o);
    }
}

// The bytes a step of 32 codes may store from its own 4B on.
template <int B>
constexpr int kCodesReach = B <= 7 ? 2 * B + 16 : 3 * B + 16;

// The hits of the codes from c on, from bit 0 (57 of them valid).
inline std::uint64_t HitsFrom(const std::uint8_t* hits, unsigned c) {
    std::uint64_t bits;
    std::memcpy(&bits, hits + c / 8, 8);
    return bits >> (c % 8);
}

inline std::uint8_t* StoreSample(std::uint8_t* at, std::uint16_t sample) {
    at[0] = static_cast<std::uint8_t>(sample);
    at[1] = static_cast<std::uint8_t>(sample >> 8);
    return at;
}

// The eight samples from from whose bits are set in m16 >> 4 (the offset
// of their shuffle, with as many bits set), stored at at as sixteen bytes;
// answers where the next go.
VQ_PLANAR_PAYLOAD_AVX2 inline std::uint8_t* PickEight(std::uint8_t* at, const std::uint16_t* from, std::uint64_t m16) {
    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(&kNarrowPickOrder.bytes[0][0] + m16));
    PayloadStore128(at, _mm_shuffle_epi8(PayloadLoad128(from), order));
    return at + 2 * static_cast<std::uint64_t>(_mm_popcnt_u64(m16));
}

// The count codes from c0 whose samples lie one after another from from,
// eight at a time, 56 codes' hits read at once; the rest of the row with
// the samples after it, or one by one at the region's end (last). Stores
// reach sixteen bytes past the last escape.
VQ_PLANAR_PAYLOAD_AVX2 inline std::uint8_t* PickRow(std::uint8_t* at, const std::uint8_t* hits, unsigned c0,
                                                    const std::uint16_t* from, int count, const std::uint16_t* last) {
    int k = 0;
    for (; k + 56 <= count; k += 56) {
        const std::uint64_t bits = HitsFrom(hits, c0 + static_cast<unsigned>(k)) << 4;
        for (int j = 0; j < 7; ++j) at = PickEight(at, from + k + 8 * j, (bits >> (8 * j)) & 0xFF0u);
    }
    std::uint64_t bits = HitsFrom(hits, c0 + static_cast<unsigned>(k));
    for (; k + 8 <= count; k += 8, bits >>= 8) at = PickEight(at, from + k, (bits & 0xFFu) << 4);
    if (k < count) {
        if (from + k + 8 <= last) {
            at = PickEight(at, from + k, (bits & ((1u << (count - k)) - 1)) << 4);
        } else {
            for (; k < count; ++k, bits >>= 1) at = StoreSample(at, from[k]) + 2 * (bits & 1u);
        }
    }
    return at;
}

// The same one by one, up to end.
VQ_PLANAR_PAYLOAD_AVX2 std::uint8_t* PickRowToEnd(std::uint8_t* at, std::uint8_t* end, const std::uint8_t* hits,
                                                 unsigned c0, const std::uint16_t* from, int count) {
    for (int k = 0; k < count && at < end; k += 56) {
        std::uint64_t bits = HitsFrom(hits, c0 + static_cast<unsigned>(k)) &
                             ((std::uint64_t{1} << std::min(56, count - k)) - 1);
        for (; bits && at < end; bits &= bits - 1) at = StoreSample(at, from[k + std::countr_zero(bits)]) + 2;
    }
    return at;
}

// The samples of the escapes marked in hits (bit k for code k, and room to
// read eight bytes past the last code's), escapes of them from at on, in
// coding order; answers the end. Each row of the region where its samples
// lie, the left column one by one.
VQ_PLANAR_PAYLOAD_AVX2 std::uint8_t* PickDense(const PlanarRegion& region, const std::uint8_t* hits, int escapes,
                                              std::uint8_t* at) {
    const int w = region.w, h = region.h;
    const std::uint16_t* s = region.samples;
    const std::uint16_t* const last = s + w * h;
    std::uint8_t* const end = at + 2 * escapes;
    // Room for a row's picks: as many escapes as it has codes, or as it
    // has, and sixteen bytes.
    const auto roomy = [hits, end](const std::uint8_t* to, unsigned c0, int count) {
        if (to + 2 * count + 16 <= end) return true;
        int found = 0;
        for (int k = 0; k < count; k += 56)
            found += std::popcount(HitsFrom(hits, c0 + static_cast<unsigned>(k)) &
                                   ((std::uint64_t{1} << std::min(56, count - k)) - 1));
        return to + 2 * found + 16 <= end;
    };
    const auto row = [&](std::uint8_t* to, unsigned c0, const std::uint16_t* from, int count)
                         __attribute__((target("avx2"))) {
        return count >= 8 && roomy(to, c0, count) ? PickRow(to, hits, c0, from, count, last)
                                                  : PickRowToEnd(to, end, hits, c0, from, count);
    };
    at = row(at, 0, s + 1, w - 1);
    // The left column.
    for (int y = 1; y < h && at < end; y += 57) {
        std::uint64_t bits = HitsFrom(hits, static_cast<unsigned>(w - 2 + y));
        const std::uint16_t* from = s + y * w;
        const int n = std::min(57, h - y);
        if (at + 2 * n <= end) {
            for (int k = 0; k < n; ++k, from += w, bits >>= 1) at = StoreSample(at, *from) + 2 * (bits & 1u);
        } else {
            for (int k = 0; k < n && at < end; ++k, from += w, bits >>= 1)
                at = StoreSample(at, *from) + 2 * (bits & 1u);
        }
    }
    auto c = static_cast<unsigned>((w - 1) + (h - 1));
    for (int y = 1; y < h && at < end; ++y, c += static_cast<unsigned>(w - 1)) at = row(at, c, s + y * w + 1, w - 1);
    return at;
}

// The codes of one width, packed, and the escaped samples after them:
// Dense, from a map of where the escapes are afterwards; else one by one
// as the codes find them.
template <int B, bool Dense>
VQ_PLANAR_PAYLOAD_AVX2 int PayloadOf(const std::int16_t* r, const PlanarRegion& region, int escapes,
                                    std::uint8_t* out) {
    const int count = region.w * region.h - 1;
    const int total = 2 * ((count * B + 15) / 16);
    std::uint8_t* at = out + total;
    std::uint8_t* const end = at + 2 * escapes;
    const SamplesInOrder sampleOf(region);
    // Where the escapes are, 32 codes a word, and two words to read past
    // them.
    alignas(32) std::uint32_t hits[kMaxCodecSamples / 32 + 3];
    // The escapes among the 32 codes from i.
    const auto pick = [&](unsigned found, int i) {
        if constexpr (Dense) {
            hits[i / 32] = found;
        } else {
            for (; found && at < end; found &= found - 1) {
                const std::uint16_t sample = sampleOf(i + std::countr_zero(found));
                at[0] = static_cast<std::uint8_t>(sample);
                at[1] = static_cast<std::uint8_t>(sample >> 8);
                at += 2;
            }
        }
    };
    int i = 0;
    for (; i + 32 <= count && i / 8 * B + kCodesReach<B> <= total; i += 32) pick(Codes32<B>(r + i, out + i / 8 * B), i);
    if (i < count) {
        // The last codes through a stage: residuals padded with those of
        // code 0, the codes copied up to the end of the last word. Fewer
        // than 24 + 128 / B remain.
        constexpr int kRest = 96;
        alignas(32) std::int16_t rest[kRest];
        alignas(32) std::uint8_t staged[kRest / 8 * B + kCodesReach<B>];
        const int left = count - i;
        std::copy(r + i, r + count, rest);
        std::fill(rest + left, rest + kRest, static_cast<std::int16_t>(1 - (1 << (B - 1))));
        for (int k = 0; k < left; k += 32) pick(Codes32<B>(rest + k, staged + k / 8 * B), i + k);
        std::memcpy(out + i / 8 * B, staged, static_cast<std::size_t>(total - i / 8 * B));
    }
    if constexpr (Dense) {
        hits[(count + 31) / 32] = hits[(count + 31) / 32 + 1] = 0;
        at = PickDense(region, reinterpret_cast<const std::uint8_t*>(hits), escapes, at);
    }
    return static_cast<int>(at - out);
}

template <int B>
VQ_PLANAR_PAYLOAD_AVX2 int PayloadOfWidth(const std::int16_t* r, const PlanarRegion& region, int escapes,
                                         std::uint8_t* out) {
    if (escapes > (region.w * region.h - 1) / kDenseEscapes) return PayloadOf<B, true>(r, region, escapes, out);
    return PayloadOf<B, false>(r, region, escapes, out);
}

template <int... W>
VQ_PLANAR_PAYLOAD_AVX2 int PayloadOfAnyWidth(int b, const std::int16_t* r, const PlanarRegion& region, int escapes,
                                            std::uint8_t* out, std::integer_sequence<int, W...>) {
    int written = 0;
    ((b == W + 2 ? (written = PayloadOfWidth<W + 2>(r, region, escapes, out), 0) : 0), ...);
    return written;
}

}  // namespace

VQ_PLANAR_PAYLOAD_AVX2 int PlanarPayload16NarrowAvx2(const std::int16_t* r, const PlanarRegion& region, int b,
                                                    int escapes, std::uint8_t* out) {
    return PayloadOfAnyWidth(b, r, region, escapes, out, std::make_integer_sequence<int, 14>{});
}

}  // namespace VQ::codec_encode

#endif
