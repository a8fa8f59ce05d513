// Unpacking of 16-bit codes sixteen at a time with AVX2: each half of the
// vector takes the W bytes of eight codes, a byte shuffle puts the three
// bytes holding each code into its 32-bit lane, and a shift per lane and a
// mask leave the code. Compiled for AVX2 function by function and run only
// where the processor has it.

#include "engine/pixels/codec_kernels.h"

#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

namespace VQ {

namespace {

#define VQ_UNPACK_AVX2 __attribute__((target("avx2")))

// Shuffle and shift of eight codes of W bits starting at bit Skip of a byte.
template <int W, int Skip = 0>
struct UnpackPlan {
    static_assert(Skip >= 0 && Skip < 8);
    alignas(32) std::int8_t shuffle[32];
    alignas(32) std::int32_t shift[8];
    constexpr UnpackPlan() : shuffle{}, shift{} {
        for (int half = 0; half < 2; ++half) {
            for (int i = 0; i < 4; ++i) {
                const int code = half * 4 + i;
                const int at = (Skip + code * W) / 8;
                for (int k = 0; k < 4; ++k)
                    shuffle[half * 16 + i * 4 + k] = static_cast<std::int8_t>(k < 3 ? at + k : -1);
                shift[code] = (Skip + code * W) % 8;
            }
        }
    }
};

}  // namespace

template <int W>
VQ_UNPACK_AVX2 void UnpackBits16Avx2(std::uint16_t* codes, const std::uint8_t* packedWords, int count) {
    static_assert(W >= 1 && W <= 15);
    static constexpr UnpackPlan<W> kPlan{};
    const int total = 2 * ((count * W + 15) / 16);
    // Lanes 0..3 read bytes of the first 16 loaded, lanes 4..7 (codes 4..7
    // of the eight) as well: the shuffle works within 128-bit halves, so
    // both halves get the same 16 bytes and pick their own codes.
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPlan.shuffle));
    const __m256i shift = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPlan.shift));
    const __m256i mask = _mm256_set1_epi32((1 << W) - 1);
    int j = 0;
    // Eight codes take W bytes; each step of sixteen reads 16 bytes at each of two places.
    for (; j + 16 <= count; j += 16) {
        const int at = j * W / 8;
        if (at + W + 16 > total) break;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packedWords + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packedWords + at + W));
        const __m256i lo = _mm256_and_si256(
            _mm256_srlv_epi32(_mm256_shuffle_epi8(_mm256_set_m128i(a, a), shuffle), shift), mask);
        const __m256i hi = _mm256_and_si256(
            _mm256_srlv_epi32(_mm256_shuffle_epi8(_mm256_set_m128i(b, b), shuffle), shift), mask);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + j), packed);
    }
    if (j < count) {
        // The rest from the portable form, which starts on a word boundary:
        // j is a multiple of 16, so bit j W is.
        kUnpackBits16[W](codes + j, packedWords + j * W / 8, count - j);
    }
}

// Lanes holding the escape, counted lane by lane, the last step's lanes
// from count on left out.
template <int LaneBytes>
VQ_UNPACK_AVX2 inline __m256i CountLanes(__m256i counts, __m256i step, __m256i escape, int left) {
    __m256i hits = LaneBytes == 1 ? _mm256_cmpeq_epi8(step, escape) : _mm256_cmpeq_epi16(step, escape);
    if (left < 32 / LaneBytes) {
        const __m256i lanes = LaneBytes == 1 ? _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31)
                                             : _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        hits = _mm256_and_si256(hits, LaneBytes == 1 ? _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(left)), lanes)
                                                     : _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(left)), lanes));
    }
    return LaneBytes == 1 ? _mm256_sub_epi8(counts, hits) : _mm256_sub_epi16(counts, hits);
}

// Whole steps to the end: the last one reads at most 2W + 16 bytes past the
// codes' words, within the padding. The two halves of a step take codes
// 0..7 and 8..15, each half's 32-bit lanes four codes apart, so that one
// pack puts the sixteen codes in order.
template <int W>
VQ_UNPACK_AVX2 int UnpackPaddedBits16Avx2(std::uint16_t* codes, const std::uint8_t* packedWords, int count) {
    static_assert(W >= 1 && W <= 15 && 2 * W + 16 <= kUnpackPadding);
    static constexpr UnpackPlan<W> kPlan{};
    const __m128i shuffleLow = _mm_load_si128(reinterpret_cast<const __m128i*>(kPlan.shuffle));
    const __m128i shuffleHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(kPlan.shuffle + 16));
    const __m128i shiftLow = _mm_load_si128(reinterpret_cast<const __m128i*>(kPlan.shift));
    const __m128i shiftHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(kPlan.shift + 4));
    const __m256i firstFour = _mm256_set_m128i(shuffleLow, shuffleLow), nextFour = _mm256_set_m128i(shuffleHigh, shuffleHigh);
    const __m256i firstShift = _mm256_set_m128i(shiftLow, shiftLow), nextShift = _mm256_set_m128i(shiftHigh, shiftHigh);
    const __m256i mask = _mm256_set1_epi32((1 << W) - 1);
    const __m256i escape = _mm256_set1_epi16((1 << W) - 1);
    __m256i counts = _mm256_setzero_si256();
    const auto unpack = [&](int j) VQ_UNPACK_AVX2 {
        const std::uint8_t* at = packedWords + j * W / 8;
        const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(at + W), reinterpret_cast<const __m128i*>(at));
        const __m256i first = _mm256_and_si256(_mm256_srlv_epi32(_mm256_shuffle_epi8(bytes, firstFour), firstShift), mask);
        const __m256i next = _mm256_and_si256(_mm256_srlv_epi32(_mm256_shuffle_epi8(bytes, nextFour), nextShift), mask);
        const __m256i step = _mm256_packus_epi32(first, next);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + j), step);
        return step;
    };
    // Whole steps of codes counted whole; the last step's lanes from count on left out.
    int j = 0;
    for (; count - j > 16; j += 16) counts = _mm256_sub_epi16(counts, _mm256_cmpeq_epi16(unpack(j), escape));
    if (j < count) counts = CountLanes<2>(counts, unpack(j), escape, count - j);
    // At most 256 steps: each lane's count fits its 16 bits.
    const __m256i pairs = _mm256_madd_epi16(counts, _mm256_set1_epi16(1));
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}

#define VQ_UNPACK_AVX2_INSTANCE(W) template void UnpackBits16Avx2<W>(std::uint16_t*, const std::uint8_t*, int);
VQ_UNPACK_AVX2_INSTANCE(1) VQ_UNPACK_AVX2_INSTANCE(2) VQ_UNPACK_AVX2_INSTANCE(3) VQ_UNPACK_AVX2_INSTANCE(4)
VQ_UNPACK_AVX2_INSTANCE(5) VQ_UNPACK_AVX2_INSTANCE(6) VQ_UNPACK_AVX2_INSTANCE(7) VQ_UNPACK_AVX2_INSTANCE(8)
VQ_UNPACK_AVX2_INSTANCE(9) VQ_UNPACK_AVX2_INSTANCE(10) VQ_UNPACK_AVX2_INSTANCE(11)
VQ_UNPACK_AVX2_INSTANCE(12) VQ_UNPACK_AVX2_INSTANCE(13) VQ_UNPACK_AVX2_INSTANCE(14)
VQ_UNPACK_AVX2_INSTANCE(15)
#undef VQ_UNPACK_AVX2_INSTANCE

// Eight codes from the 16 bytes at p, each in its 32-bit lane.
VQ_UNPACK_AVX2 inline __m256i SpreadGroup(__m256i shuffle, __m256i shift, __m256i mask, const std::uint8_t* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm256_and_si256(_mm256_srlv_epi32(_mm256_shuffle_epi8(_mm256_set_m128i(a, a), shuffle), shift), mask);
}

// Thirty-two codes of W <= 7 bits a step: four groups of eight, each group's
// W bytes spread into 32-bit lanes as above, then packed to bytes; the packs
// work within 128-bit halves, and the last permutation puts the groups of
// four codes back in order.
// Codes of 1 or 2 bits never cross a byte: each of the 4W bytes of 32 codes
// is copied into the lanes of its codes, and each bit of a code is a test
// of that lane's byte against the bit's mask.
template <int W>
VQ_UNPACK_AVX2 void UnpackSmallBits8Avx2(std::uint8_t* codes, const std::uint8_t* packed, int count) {
    static_assert(W == 1 || W == 2);
    constexpr int kPerByte = 8 / W;
    alignas(32) std::int8_t spread[32], bit0[32], bit1[32];
    for (int k = 0; k < 32; ++k) {
        // Both 128-bit halves hold the same 4W bytes, so the index is the byte's own.
        spread[k] = static_cast<std::int8_t>(k / kPerByte);
        bit0[k] = static_cast<std::int8_t>(1 << (W * (k % kPerByte)));
        bit1[k] = static_cast<std::int8_t>(W == 2 ? 2 << (W * (k % kPerByte)) : 0);
    }
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(spread));
    const __m256i mask0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(bit0));
    const __m256i mask1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(bit1));
    const __m256i one = _mm256_set1_epi8(1), two = _mm256_set1_epi8(2);
    const int total = (count * W + 7) / 8;
    int j = 0;
    for (; j + 32 <= count && j * W / 8 + 8 <= total; j += 32) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(packed + j * W / 8));
        const __m256i v = _mm256_shuffle_epi8(_mm256_set_m128i(bytes, bytes), shuffle);
        __m256i code = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(v, mask0), mask0), one);
        if constexpr (W == 2)
            code = _mm256_or_si256(code, _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(v, mask1), mask1), two));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + j), code);
    }
    if (j < count) kUnpackBits8[W](codes + j, packed + j * W / 8, count - j);
}

template <int W>
VQ_UNPACK_AVX2 void UnpackBits8Avx2(std::uint8_t* codes, const std::uint8_t* packed, int count) {
    static_assert(W >= 1 && W <= 7);
    if constexpr (W <= 2) {
        UnpackSmallBits8Avx2<W>(codes, packed, count);
        return;
    }
    static constexpr UnpackPlan<W> kPlan{};
    const int total = (count * W + 7) / 8;
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPlan.shuffle));
    const __m256i shift = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPlan.shift));
    const __m256i mask = _mm256_set1_epi32((1 << W) - 1);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int j = 0;
    for (; j + 32 <= count; j += 32) {
        const int at = j * W / 8;
        if (at + 3 * W + 16 > total) break;
        const __m256i g01 = _mm256_packus_epi32(SpreadGroup(shuffle, shift, mask, packed + at), SpreadGroup(shuffle, shift, mask, packed + at + W));
        const __m256i g23 = _mm256_packus_epi32(SpreadGroup(shuffle, shift, mask, packed + at + 2 * W), SpreadGroup(shuffle, shift, mask, packed + at + 3 * W));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(g01, g23), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + j), bytes);
    }
    // The rest from the portable form: j is a multiple of 32, so bit j W starts a byte.
    if (j < count) kUnpackBits8[W](codes + j, packed + j * W / 8, count - j);
}

// Whole steps to the end: the last one reads at most 4W + 16 bytes (8 for
// W <= 2) past the codes' bytes, within the padding.
template <int W>
VQ_UNPACK_AVX2 int UnpackPaddedBits8Avx2(std::uint8_t* codes, const std::uint8_t* packed, int count) {
    static_assert(W >= 1 && W <= 7 && 4 * W + 16 <= kUnpackPadding);
    if constexpr (W <= 2) {
        // UnpackSmallBits8Avx2 in whole steps, the padding making them whole.
        UnpackSmallBits8Avx2<W>(codes, packed, (count + 31) / 32 * 32);
        return CountEqual8Avx2(codes, count, (1 << W) - 1);
    }
    static constexpr UnpackPlan<W> kPlan{};
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPlan.shuffle));
    const __m256i shift = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPlan.shift));
    const __m256i mask = _mm256_set1_epi32((1 << W) - 1);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i escape = _mm256_set1_epi8((1 << W) - 1);
    __m256i counts = _mm256_setzero_si256();
    for (int j = 0; j < count; j += 32) {
        const std::uint8_t* p = packed + j * W / 8;
        const __m256i g01 = _mm256_packus_epi32(SpreadGroup(shuffle, shift, mask, p), SpreadGroup(shuffle, shift, mask, p + W));
        const __m256i g23 = _mm256_packus_epi32(SpreadGroup(shuffle, shift, mask, p + 2 * W), SpreadGroup(shuffle, shift, mask, p + 3 * W));
        const __m256i step = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(g01, g23), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + j), step);
        counts = CountLanes<1>(counts, step, escape, count - j);
    }
    // At most 128 steps: each lane's count fits its byte.
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    const __m128i sum = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<int>(_mm_cvtsi128_si64(sum) + _mm_extract_epi64(sum, 1));
}

// Codes equal to value, 32 bytes a step: compare, mask bits, population count.
VQ_UNPACK_AVX2 int CountEqual8Avx2(const std::uint8_t* codes, int count, std::uint8_t value) {
    const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
    int found = 0, i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + i));
        found += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, v))));
    }
    for (; i < count; ++i) found += codes[i] == value;
    return found;
}

VQ_UNPACK_AVX2 int CountEqual16Avx2(const std::uint16_t* codes, int count, std::uint16_t value) {
    const __m256i v = _mm256_set1_epi16(static_cast<short>(value));
    int found = 0, i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + i));
        // Two mask bits per matching sample.
        found += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(c, v))));
    }
    found /= 2;
    for (; i < count; ++i) found += codes[i] == value;
    return found;
}

namespace {

// The vector operations of the running sums, as the SSE form's Lanes8 and
// Lanes16, over both 128-bit halves.
struct Wide8 {
    using T = std::uint8_t;
    static constexpr int kN = 32;
    VQ_UNPACK_AVX2 static __m256i Set1(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    VQ_UNPACK_AVX2 static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi8(a, b); }
    VQ_UNPACK_AVX2 static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi8(a, b); }
    VQ_UNPACK_AVX2 static __m256i Equal(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }
    VQ_UNPACK_AVX2 static __m256i Greater(__m256i a, __m256i b) { return _mm256_cmpgt_epi8(a, b); }
    VQ_UNPACK_AVX2 static __m256i Lanes() {
        return _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                23, 24, 25, 26, 27, 28, 29, 30, 31);
    }
    VQ_UNPACK_AVX2 static unsigned Bits(__m256i m) { return static_cast<unsigned>(_mm256_movemask_epi8(m)); }
    // Each half's last lane in every lane of that half.
    VQ_UNPACK_AVX2 static __m256i HalfLast(__m256i v) { return _mm256_shuffle_epi8(v, _mm256_set1_epi8(15)); }
    VQ_UNPACK_AVX2 static __m256i InHalf(__m256i d) {
        d = _mm256_add_epi8(d, _mm256_slli_si256(d, 1));
        d = _mm256_add_epi8(d, _mm256_slli_si256(d, 2));
        d = _mm256_add_epi8(d, _mm256_slli_si256(d, 4));
        return _mm256_add_epi8(d, _mm256_slli_si256(d, 8));
    }
};

struct Wide16 {
    using T = std::uint16_t;
    static constexpr int kN = 16;
    VQ_UNPACK_AVX2 static __m256i Set1(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    VQ_UNPACK_AVX2 static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
    VQ_UNPACK_AVX2 static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
    VQ_UNPACK_AVX2 static __m256i Equal(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(a, b); }
    VQ_UNPACK_AVX2 static __m256i Greater(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(a, b); }
    VQ_UNPACK_AVX2 static __m256i Lanes() {
        return _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    VQ_UNPACK_AVX2 static unsigned Bits(__m256i m) {
        const unsigned x = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(m, _mm256_setzero_si256())));
        return (x & 0xFFu) | ((x >> 8) & 0xFF00u);
    }
    VQ_UNPACK_AVX2 static __m256i HalfLast(__m256i v) {
        const __m256i high = _mm256_shufflehi_epi16(v, 0xFF);
        return _mm256_unpackhi_epi64(high, high);
    }
    VQ_UNPACK_AVX2 static __m256i InHalf(__m256i d) {
        d = _mm256_add_epi16(d, _mm256_slli_si256(d, 2));
        d = _mm256_add_epi16(d, _mm256_slli_si256(d, 4));
        return _mm256_add_epi16(d, _mm256_slli_si256(d, 8));
    }
};

// Prefix sums over all lanes: each half's own, then the low half's total
// added to the high half.
template <class L>
VQ_UNPACK_AVX2 inline __m256i Prefix(__m256i d) {
    d = L::InHalf(d);
    return L::Add(d, _mm256_permute2x128_si256(L::HalfLast(d), L::HalfLast(d), 0x08));
}

// The last lane in every lane.
template <class L>
VQ_UNPACK_AVX2 inline __m256i Last(__m256i v) {
    const __m256i h = L::HalfLast(v);
    return _mm256_permute2x128_si256(h, h, 0x11);
}

// Each lane without flag takes the value of the nearest flagged lane before
// it (0 where there is none): doubling steps within each 128-bit half, then
// the low half's last lane carried into the high half's unflagged lanes.
template <class L>
VQ_UNPACK_AVX2 inline __m256i FillForward(__m256i v, __m256i flag) {
    constexpr int S = sizeof(typename L::T);
    v = _mm256_blendv_epi8(_mm256_slli_si256(v, S), v, flag);
    flag = _mm256_or_si256(flag, _mm256_slli_si256(flag, S));
    v = _mm256_blendv_epi8(_mm256_slli_si256(v, 2 * S), v, flag);
    flag = _mm256_or_si256(flag, _mm256_slli_si256(flag, 2 * S));
    v = _mm256_blendv_epi8(_mm256_slli_si256(v, 4 * S), v, flag);
    flag = _mm256_or_si256(flag, _mm256_slli_si256(flag, 4 * S));
    if constexpr (S == 1) {
        v = _mm256_blendv_epi8(_mm256_slli_si256(v, 8), v, flag);
        flag = _mm256_or_si256(flag, _mm256_slli_si256(flag, 8));
    }
    const __m256i lowLast = _mm256_permute2x128_si256(L::HalfLast(v), L::HalfLast(v), 0x08);
    return _mm256_blendv_epi8(lowLast, v, flag);
}

template <class T>
inline T LoadLeSample(const std::uint8_t* p) {
    if constexpr (sizeof(T) == 1) return *p;
    else return static_cast<T>(p[0] | (p[1] << 8));
}

template <class T>
VQ_UNPACK_AVX2 inline __m256i LoadWide(const T* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// code - bias, plus the row above's step where planar.
template <class L, bool Planar>
VQ_UNPACK_AVX2 inline __m256i Addends(const typename L::T* up, int at, __m256i c, __m256i bias) {
    __m256i d = L::Sub(c, bias);
    if constexpr (Planar) d = L::Add(d, L::Sub(LoadWide(up + 1 + at), LoadWide(up + at)));
    return d;
}

// The lanes from lane on.
template <class L>
VQ_UNPACK_AVX2 inline __m256i FromLane(int lane) {
    return L::Greater(L::Lanes(), L::Set1(lane - 1));
}

// An escape sets its lane and moves the lanes after it by the same step:
// after escapes e1 < e2 < ... the lanes from ek on are moved by
// value(ek) - v[ek] in all, v the sums before any escape, so each escape
// adds the change of that amount from its lane on, in registers. Advances
// escapes past the values used. Lane k's flag is bit Stride k of bits.
template <class L, int Stride = 1>
VQ_UNPACK_AVX2 inline __m256i FixEscapes(__m256i v, unsigned bits, const std::uint8_t*& escapes) {
    using T = typename L::T;
    constexpr int S = sizeof(T);
    // Bytes from byte k on set, read from kFromByte + 32 - k.
    alignas(64) static constexpr std::uint8_t kFromByte[64] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    alignas(32) T before[L::kN];
    _mm256_store_si256(reinterpret_cast<__m256i*>(before), v);
    T moved = 0;
    for (unsigned m = bits; m; m &= m - 1) {
        const int lane = __builtin_ctz(m) / Stride;
        const T total = static_cast<T>(LoadLeSample<T>(escapes) - before[lane]);
        escapes += sizeof(T);
        const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFromByte + 32 - S * lane));
        v = L::Add(v, _mm256_and_si256(from, L::Set1(static_cast<T>(total - moved))));
        moved = total;
    }
    return v;
}

// FixEscapes where lane k's flag is bit S k of bits, S the lane's bytes:
// the flag's bit is the lane's byte offset, which indexes both the stored
// lanes and the mask table without a division or widening.
template <class L>
VQ_UNPACK_AVX2 inline __m256i FixEscapesByByte(__m256i v, unsigned bits, const std::uint8_t*& escapes) {
    using T = typename L::T;
    alignas(64) static constexpr std::uint8_t kFromByte[64] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    alignas(32) std::uint8_t before[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(before), v);
    const std::uint8_t* from = kFromByte + 32;
    T moved = 0;
    do {
        const unsigned at = static_cast<unsigned>(__builtin_ctz(bits));
        T lane;
        __builtin_memcpy(&lane, before + at, sizeof(T));
        const T total = static_cast<T>(LoadLeSample<T>(escapes) - lane);
        escapes += sizeof(T);
        const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from - at));
        v = L::Add(v, _mm256_and_si256(mask, L::Set1(static_cast<T>(total - moved))));
        moved = total;
        bits &= bits - 1;
    } while (bits);
    return v;
}

// The same as FixEscapes without a loop over the escapes, for runs with
// many: the escape values are put in their lanes by rank (the count of
// escapes before the lane) with byte shuffles of the next 32 escape bytes,
// and each lane's move from the nearest escape at or before it is filled
// forward. The 32 bytes are read where they lie before end, else copied.
template <class L>
VQ_UNPACK_AVX2 inline __m256i FixManyEscapes(__m256i v, __m256i escaped, unsigned bits, const std::uint8_t*& escapes,
                                             const std::uint8_t* end) {
    using T = typename L::T;
    constexpr int S = sizeof(T);
    const int used = __builtin_popcount(bits) * S;
    __m256i stream;
    if (end - escapes >= 32) {
        stream = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(escapes));
    } else {
        alignas(32) std::uint8_t copy[32] = {};
        __builtin_memcpy(copy, escapes, static_cast<std::size_t>(used));
        stream = _mm256_load_si256(reinterpret_cast<const __m256i*>(copy));
    }
    escapes += used;
    const __m256i rank = L::Sub(Prefix<L>(_mm256_and_si256(escaped, L::Set1(1))), L::Set1(1));
    __m256i index;
    if constexpr (S == 1) {
        index = rank;
    } else {
        // Byte pair (2r, 2r + 1) of the 16-bit lane of rank r.
        const __m256i twice = _mm256_slli_epi16(rank, 1);
        index = _mm256_or_si256(twice, _mm256_slli_epi16(_mm256_add_epi16(twice, _mm256_set1_epi16(1)), 8));
    }
    index = _mm256_and_si256(index, _mm256_set1_epi8(31));
    const __m256i low = _mm256_permute2x128_si256(stream, stream, 0x00);
    const __m256i high = _mm256_permute2x128_si256(stream, stream, 0x11);
    const __m256i values = _mm256_blendv_epi8(_mm256_shuffle_epi8(low, index), _mm256_shuffle_epi8(high, index),
                                              _mm256_cmpgt_epi8(index, _mm256_set1_epi8(15)));
    const __m256i moves = _mm256_and_si256(escaped, L::Sub(values, v));
    return L::Add(v, FillForward<L>(moves, escaped));
}

// Past this many escapes in a run the loop-free form is the faster (measured
// on photo tiles, 8 and 16 bits).
constexpr int kManyEscapes = 8;

// One run of kN samples from x: row[x + 1 ..] from the sample carried in.
template <class L, bool Planar>
VQ_UNPACK_AVX2 inline void StepWide(typename L::T* row, const typename L::T* up, const typename L::T* codes, int x,
                                    __m256i bias, __m256i escape, __m256i& carry, const std::uint8_t*& escapes,
                                    const std::uint8_t* end) {
    const __m256i c = LoadWide(codes + x);
    const __m256i escaped = L::Equal(c, escape);
    const __m256i sums = Prefix<L>(_mm256_andnot_si256(escaped, Addends<L, Planar>(up, x, c, bias)));
    const unsigned escapedBits = L::Bits(escaped);
    if (escapedBits) {
        const __m256i v = __builtin_popcount(escapedBits) > kManyEscapes
                              ? FixManyEscapes<L>(L::Add(sums, carry), escaped, escapedBits, escapes, end)
                              : FixEscapes<L>(L::Add(sums, carry), escapedBits, escapes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 1 + x), v);
        carry = Last<L>(v);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 1 + x), L::Add(sums, carry));
        carry = L::Add(carry, Last<L>(sums));
    }
}

// The SSE form's steps (AccumulateEscapedOf in codec_kernels.cpp) with twice the
// lanes; an escape moves the samples after it by one vector add.
template <class L, bool Planar>
VQ_UNPACK_AVX2 inline const std::uint8_t* AccumulateEscapedWide(typename L::T* row, const typename L::T* up,
                                                          const typename L::T* codes, int count, int b,
                                                          const std::uint8_t* escapes,
                                                          const std::uint8_t* escapesEnd) {
    constexpr int kN = L::kN;
    const __m256i bias = L::Set1((1 << (b - 1)) - 1);
    const __m256i escape = L::Set1((1 << b) - 1);
    __m256i carry = L::Set1(row[0]);
    int x = 0;
    for (; x + kN <= count; x += kN) StepWide<L, Planar>(row, up, codes, x, bias, escape, carry, escapes, escapesEnd);
    if (x < count) {
        // The last run overlaps the one before and computes its lanes again
        // from the sample before it: the escapes of the lanes already written
        // are taken again, so the pointer goes back over them first.
        const int at = count - kN;
        const unsigned again = L::Bits(L::Equal(LoadWide(codes + at), escape)) & ((1u << (x - at)) - 1u);
        escapes -= __builtin_popcount(again) * int(sizeof(typename L::T));
        carry = L::Set1(row[at]);
        StepWide<L, Planar>(row, up, codes, at, bias, escape, carry, escapes, escapesEnd);
    }
    return escapes;
}

// One step of kN samples of a planar row: the row above, the prefix sum of
// the addends r and the carry; escapes set their lanes and move those after.
template <class L>
VQ_UNPACK_AVX2 inline void WholeStep(typename L::T* out, const typename L::T* up, __m256i r, __m256i escaped,
                                     __m256i& carry, const std::uint8_t*& escapes, const std::uint8_t* escapesEnd) {
    using T = typename L::T;
    const __m256i u = LoadWide(up);
    // The prefix sum's two halves: the low half's total carried into the
    // high half, and the sum of all lanes in every lane, which is the next
    // carry's move where the step has no escape.
    const __m256i inHalf = L::InHalf(r);
    const __m256i halfLast = L::HalfLast(inHalf);
    const __m256i lowTotal = _mm256_permute2x128_si256(halfLast, halfLast, 0x08);
    __m256i v = L::Add(u, L::Add(L::Add(inHalf, lowTotal), carry));
    // One flag bit a lane, at bit S x lane of the byte mask.
    constexpr unsigned kFirstBytes = sizeof(T) == 1 ? ~0u : 0x55555555u;
    const unsigned escapedBits = static_cast<unsigned>(_mm256_movemask_epi8(escaped)) & kFirstBytes;
    if (escapedBits) {
        v = __builtin_popcount(escapedBits) > kManyEscapes
                ? FixManyEscapes<L>(v, escaped, escapedBits, escapes, escapesEnd)
                : FixEscapesByByte<L>(v, escapedBits, escapes);
        carry = Last<L>(L::Sub(v, u));
    } else {
        const __m256i totals = L::Add(halfLast, lowTotal);
        carry = L::Add(carry, _mm256_permute2x128_si256(totals, totals, 0x11));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
}

// Rows 1 to h - 1 of a planar block whose width is a whole number of steps.
// The prediction is linear modulo the sample range: with D = row - up,
// D[x] = D[x - 1] + code - bias, so a row is the row above plus a running sum
// of its own codes, started from D[0] = row[0] - up[0]. The sums of different
// rows do not wait for each other; the row above enters one add per step, read
// back from the very lanes stored for it. An escape sets its sample, which
// moves D, and so the row, by the same amount up to the next escape.
template <class L>
VQ_UNPACK_AVX2 const std::uint8_t* AccumulateWholeStepRows(typename L::T* dst, int w, int h,
                                                           const typename L::T* codes, int b,
                                                           const std::uint8_t* escapes,
                                                           const std::uint8_t* escapesEnd) {
    using T = typename L::T;
    constexpr int kN = L::kN;
    const __m256i bias = L::Set1((1 << (b - 1)) - 1);
    const __m256i escape = L::Set1((1 << b) - 1);
    // Lane 0 of a row's first step is its left column sample, already in place.
    const __m256i notFirst = FromLane<L>(1);
    for (int y = 1; y < h; ++y) {
        T* row = dst + y * w;
        const T* up = row - w;
        // codes of the row's samples 1 .. w - 1; the step at x reads codes x - 1 ..
        const T* c = codes + (y - 1) * (w - 1) - 1;
        __m256i carry = L::Set1(static_cast<T>(row[0] - up[0]));
        {
            __m256i cv;
            if (y == 1) {
                // The lane before the first code is masked; nothing before the codes is read.
                alignas(32) T first[kN] = {};
                __builtin_memcpy(first + 1, codes, (kN - 1) * sizeof(T));
                cv = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
            } else {
                cv = LoadWide(c);
            }
            const __m256i escaped = _mm256_and_si256(L::Equal(cv, escape), notFirst);
            const __m256i r = _mm256_andnot_si256(escaped, _mm256_and_si256(L::Sub(cv, bias), notFirst));
            WholeStep<L>(row, up, r, escaped, carry, escapes, escapesEnd);
        }
        for (int x = kN; x < w; x += kN) {
            const __m256i cv = LoadWide(c + x);
            const __m256i escaped = L::Equal(cv, escape);
            const __m256i r = _mm256_andnot_si256(escaped, L::Sub(cv, bias));
            WholeStep<L>(row + x, up + x, r, escaped, carry, escapes, escapesEnd);
        }
    }
    return escapes;
}

// Rows 1 to h - 1 of a w-wide planar block in one call, so that the
// constants and the call are set up once a block instead of once a row.
template <class L>
VQ_UNPACK_AVX2 const std::uint8_t* AccumulateEscapedRowsWide(typename L::T* dst, int w, int h,
                                                              const typename L::T* codes, int b,
                                                              const std::uint8_t* escapes,
                                                              const std::uint8_t* escapesEnd) {
    if (w % L::kN == 0) return AccumulateWholeStepRows<L>(dst, w, h, codes, b, escapes, escapesEnd);
    for (int y = 1; y < h; ++y, codes += w - 1) {
        typename L::T* row = dst + y * w;
        escapes = AccumulateEscapedWide<L, true>(row, row - w, codes, w - 1, b, escapes, escapesEnd);
    }
    return escapes;
}

// ---- delta leaves

// The codes of the kN samples from s (codes s - 1 .. s + kN - 2) from the
// steps of codes s - kN and s, loaded where an unpacker stored them: a load
// across two of its stores would wait for both to reach the cache.
template <class L>
VQ_UNPACK_AVX2 inline __m256i CodesOfSamples(__m256i before, __m256i at) {
    constexpr int S = sizeof(typename L::T);
    return _mm256_alignr_epi8(at, _mm256_permute2x128_si256(before, at, 0x21), 16 - S);
}

// The codes of the samples, kN at a time in order, read where an unpacker
// stored them.
template <class L>
struct StoredCodes {
    const typename L::T* codes;
    __m256i before = _mm256_setzero_si256();
    VQ_UNPACK_AVX2 __m256i Next(int s) {
        const __m256i at = LoadWide(codes + s);
        const __m256i shifted = CodesOfSamples<L>(before, at);
        before = at;
        return shifted;
    }
    VQ_UNPACK_AVX2 __m256i Later(int s) { return Next(s); }
};

// The same unpacked from packed codes of W bits in registers, so that they
// never go through memory: a step of kN codes starts on a byte (kN W bits).
// The packed codes are followed by kUnpackPadding readable bytes.
template <class L, int W>
struct PackedCodes;

template <int W>
struct PackedCodes<Wide16, W> {
    // Codes s - 1 .. s + 14 for s > 0 start at bit (s - 1) W, Skip bits
    // into a byte for every step (s is a multiple of 16): unpacked there
    // straight away, with no shift across lanes after.
    static constexpr int kSkip = (8 - W % 8) % 8;
    const std::uint8_t* packed;
    __m256i firstFour, nextFour, firstShift, nextShift;
    __m256i skipFirstFour, skipNextFour, skipFirstShift, skipNextShift, mask;
    template <int Skip>
    VQ_UNPACK_AVX2 static void Plan(__m256i& first, __m256i& next, __m256i& firstShifts, __m256i& nextShifts) {
        static constexpr UnpackPlan<W, Skip> kPlan{};
        const __m128i shuffleLow = _mm_load_si128(reinterpret_cast<const __m128i*>(kPlan.shuffle));
        const __m128i shuffleHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(kPlan.shuffle + 16));
        const __m128i shiftLow = _mm_load_si128(reinterpret_cast<const __m128i*>(kPlan.shift));
        const __m128i shiftHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(kPlan.shift + 4));
        first = _mm256_set_m128i(shuffleLow, shuffleLow);
        next = _mm256_set_m128i(shuffleHigh, shuffleHigh);
        firstShifts = _mm256_set_m128i(shiftLow, shiftLow);
        nextShifts = _mm256_set_m128i(shiftHigh, shiftHigh);
    }
    VQ_UNPACK_AVX2 explicit PackedCodes(const std::uint8_t* bytes) : packed(bytes) {
        Plan<0>(firstFour, nextFour, firstShift, nextShift);
        Plan<kSkip>(skipFirstFour, skipNextFour, skipFirstShift, skipNextShift);
        mask = _mm256_set1_epi32((1 << W) - 1);
    }
    VQ_UNPACK_AVX2 __m256i Unpack(const std::uint8_t* at, __m256i first, __m256i next, __m256i firstShifts,
                                  __m256i nextShifts) const {
        const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(at + W), reinterpret_cast<const __m128i*>(at));
        const __m256i low = _mm256_and_si256(_mm256_srlv_epi32(_mm256_shuffle_epi8(bytes, first), firstShifts), mask);
        const __m256i high = _mm256_and_si256(_mm256_srlv_epi32(_mm256_shuffle_epi8(bytes, next), nextShifts), mask);
        return _mm256_packus_epi32(low, high);
    }
    VQ_UNPACK_AVX2 __m256i Next(int s) {
        if (s == 0) {
            // Sample 0 has no code: codes 0 .. 14 one lane up, nothing read before them.
            const __m256i step = Unpack(packed, firstFour, nextFour, firstShift, nextShift);
            return CodesOfSamples<Wide16>(_mm256_setzero_si256(), step);
        }
        return Later(s);
    }
    // Next for a step after the first (s > 0).
    VQ_UNPACK_AVX2 __m256i Later(int s) {
        return Unpack(packed + (s - 1) * W / 8, skipFirstFour, skipNextFour, skipFirstShift, skipNextShift);
    }
};

template <int W>
struct PackedCodes<Wide8, W> {
    static_assert(W >= 3);
    const std::uint8_t* packed;
    __m256i before = _mm256_setzero_si256();
    __m256i shuffle, shift, mask, order;
    VQ_UNPACK_AVX2 explicit PackedCodes(const std::uint8_t* bytes) : packed(bytes) {
        static constexpr UnpackPlan<W> kPlan{};
        shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPlan.shuffle));
        shift = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPlan.shift));
        mask = _mm256_set1_epi32((1 << W) - 1);
        order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    }
    VQ_UNPACK_AVX2 __m256i Next(int s) {
        const std::uint8_t* p = packed + s * W / 8;
        const __m256i g01 = _mm256_packus_epi32(SpreadGroup(shuffle, shift, mask, p), SpreadGroup(shuffle, shift, mask, p + W));
        const __m256i g23 = _mm256_packus_epi32(SpreadGroup(shuffle, shift, mask, p + 2 * W), SpreadGroup(shuffle, shift, mask, p + 3 * W));
        const __m256i step = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(g01, g23), order);
        const __m256i shifted = CodesOfSamples<Wide8>(before, step);
        before = step;
        return shifted;
    }
    VQ_UNPACK_AVX2 __m256i Later(int s) { return Next(s); }
};

template <class T>
VQ_UNPACK_AVX2 inline T LowLane(__m128i v) {
    return static_cast<T>(_mm_cvtsi128_si32(v));
}

// Rows of a whole number of steps: each row a running sum from its left
// column sample; the column itself is a running sum of the codes at the row
// starts, a scalar chain of one add a row.
template <class L, class Codes>
VQ_UNPACK_AVX2 void DeltaWholeRows(int w, int h, typename L::T first, Codes codes, int bias, typename L::T* dst,
                                   int stride) {
    using T = typename L::T;
    constexpr int kN = L::kN;
    const __m256i vbias = L::Set1(bias);
    const __m256i notFirst = FromLane<L>(1);
    T column = first;
    for (int y = 0; y < h; ++y) {
        T* row = dst + static_cast<std::ptrdiff_t>(y) * stride;
        __m256i carry = _mm256_setzero_si256();
        for (int x = 0; x < w; x += kN) {
            __m256i r = L::Sub(codes.Next(y * w + x), vbias);
            if (x == 0) {
                if (y > 0) column = static_cast<T>(column + LowLane<T>(_mm256_castsi256_si128(r)));
                carry = L::Set1(column);
                r = _mm256_and_si256(r, notFirst);
            }
            const __m256i sums = Prefix<L>(r);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), L::Add(sums, carry));
            if (x + kN < w) carry = L::Add(carry, Last<L>(sums));
        }
    }
}

// Four rows of 8 bytes a step (8-bit samples, w = 8), each a running sum
// within its 64-bit lane from its column sample, the column a scalar chain.
template <class L, class Codes>
VQ_UNPACK_AVX2 int DeltaEightByteRows(int h, typename L::T first, Codes& codes, int bias, typename L::T* dst,
                                      int stride) {
    using T = typename L::T;
    constexpr int W = 8, kRows = 4;
    const __m256i vbias = L::Set1(bias);
    const __m256i inRow = L::Greater(_mm256_and_si256(L::Lanes(), L::Set1(W - 1)), L::Set1(0));
    T column = first;
    int y = 0;
    for (; y + kRows <= h; y += kRows) {
        const __m256i r = L::Sub(codes.Next(y * W), vbias);
        // The codes at the row starts: the first lane of each row's lanes.
        const __m128i low = _mm256_castsi256_si128(r), high = _mm256_extracti128_si256(r, 1);
        const T moves[kRows] = {LowLane<T>(low), LowLane<T>(_mm_srli_si128(low, 8)), LowLane<T>(high),
                                LowLane<T>(_mm_srli_si128(high, 8))};
        T starts[kRows];
        for (int k = 0; k < kRows; ++k) {
            if (y + k > 0) column = static_cast<T>(column + moves[k]);
            starts[k] = column;
        }
        // Four rows of 8 bytes, a running sum within each 64-bit lane.
        __m256i v = L::Add(_mm256_and_si256(r, inRow), _mm256_setr_epi64x(starts[0], starts[1], starts[2], starts[3]));
        v = L::Add(v, _mm256_slli_epi64(v, 8));
        v = L::Add(v, _mm256_slli_epi64(v, 16));
        v = L::Add(v, _mm256_slli_epi64(v, 32));
        T* row = dst + static_cast<std::ptrdiff_t>(y) * stride;
        const __m128i vLow = _mm256_castsi256_si128(v), vHigh = _mm256_extracti128_si256(v, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row), vLow);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + stride), _mm_unpackhi_epi64(vLow, vLow));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 2 * stride), vHigh);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 3 * stride), _mm_unpackhi_epi64(vHigh, vHigh));
    }
    return y;
}

// Rows narrower than a step, kN / w of them to a step (w = 8 or 16 for 8-bit
// samples, 8 for 16-bit ones), each row's running sum within its own lanes:
// 128-bit halves for rows of 16 bytes, the column carried in a register;
// 64-bit lanes for rows of 8 bytes, the row starts taking their column
// samples from a scalar chain.
template <class L, int W, class Codes>
VQ_UNPACK_AVX2 int DeltaPackedRows(int h, typename L::T first, Codes codes, int bias, typename L::T* dst,
                                   int stride) {
    using T = typename L::T;
    constexpr int kN = L::kN;
    constexpr int kRows = kN / W;
    constexpr int kRowBytes = W * static_cast<int>(sizeof(T));
    static_assert(kRowBytes == 8 || kRowBytes == 16);
    if constexpr (kRowBytes == 16) {
        const __m256i vbias = L::Set1(bias);
        // Two rows a step, one a half; the column in a register: each row
        // starts from the column sample above it plus its own move (its
        // half's first lane), the second row also from the first's move.
        const __m256i firstLane = L::Equal(L::Lanes(), _mm256_setzero_si256());
        const __m256i halfFirst = sizeof(T) == 1 ? _mm256_setzero_si256() : _mm256_set1_epi16(0x0100);
        __m256i column = _mm256_setzero_si256();  // the sample above the step's first row
        T* row = dst;
        const auto step = [&](__m256i r) VQ_UNPACK_AVX2 {
            const __m256i moves = _mm256_shuffle_epi8(r, halfFirst);
            const __m256i v = L::Add(L::Add(L::InHalf(r), column), _mm256_permute2x128_si256(moves, moves, 0x08));
            column = L::Add(column, L::Add(moves, _mm256_permute2x128_si256(moves, moves, 0x01)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm256_castsi256_si128(v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + stride), _mm256_extracti128_si256(v, 1));
            row += static_cast<std::ptrdiff_t>(kRows) * stride;
        };
        if (h < kRows) return 0;
        // Sample 0 from 0.
        step(_mm256_blendv_epi8(L::Sub(codes.Next(0), vbias), L::Set1(first), firstLane));
        int y = kRows;
        for (; y + kRows <= h; y += kRows) step(L::Sub(codes.Later(y * W), vbias));
        return y;
    } else {
        return DeltaEightByteRows<L>(h, first, codes, bias, dst, stride);
    }
}

// Rows from y on one at a time, as the portable form.
template <class T>
void DeltaRowsFrom(int y, int w, int h, const T* codes, int bias, T* dst, int stride) {
    for (; y < h; ++y) {
        T* row = dst + static_cast<std::ptrdiff_t>(y) * stride;
        const T* c = codes + static_cast<std::ptrdiff_t>(y) * w - 1;
        row[0] = static_cast<T>(row[-stride] + c[0] - bias);
        if constexpr (sizeof(T) == 1) AccumulateRow8(row, c + 1, w - 1, bias);
        else AccumulateRow16(row, c + 1, w - 1, bias);
    }
}

}  // namespace

VQ_UNPACK_AVX2 void DeltaRebuild8Avx2(int w, int h, std::uint8_t first, const std::uint8_t* codes, int bias, std::uint8_t* dst,
                       int stride) {
    const StoredCodes<Wide8> stored{codes};
    if (w % Wide8::kN == 0) return DeltaWholeRows<Wide8>(w, h, first, stored, bias, dst, stride);
    if ((w == 8 && h >= 4) || (w == 16 && h >= 2)) {
        const int y = w == 8 ? DeltaPackedRows<Wide8, 8>(h, first, stored, bias, dst, stride)
                             : DeltaPackedRows<Wide8, 16>(h, first, stored, bias, dst, stride);
        return DeltaRowsFrom(y, w, h, codes, bias, dst, stride);
    }
    DeltaRebuild8(w, h, first, codes, bias, dst, stride);
}

VQ_UNPACK_AVX2 void DeltaRebuild16Avx2(int w, int h, std::uint16_t first, const std::uint16_t* codes, int bias,
                        std::uint16_t* dst, int stride) {
    const StoredCodes<Wide16> stored{codes};
    if (w % Wide16::kN == 0) return DeltaWholeRows<Wide16>(w, h, first, stored, bias, dst, stride);
    if (w == 8 && h >= 2) {
        const int y = DeltaPackedRows<Wide16, 8>(h, first, stored, bias, dst, stride);
        return DeltaRowsFrom(y, w, h, codes, bias, dst, stride);
    }
    DeltaRebuild16(w, h, first, codes, bias, dst, stride);
}

namespace {

// A delta leaf whose codes are unpacked into the sums (rows of whole steps,
// or packed rows with none left over); false for other shapes.
template <class L, int W>
VQ_UNPACK_AVX2 bool DeltaLeafPacked(int w, int h, typename L::T first, const std::uint8_t* packed,
                                    typename L::T* dst, int stride) {
    constexpr int kN = L::kN;
    constexpr int bias = (1 << (W - 1)) - 1;
    const PackedCodes<L, W> codes(packed);
    if (w % kN == 0) {
        DeltaWholeRows<L>(w, h, first, codes, bias, dst, stride);
        return true;
    }
    if (w == 8 && h % (kN / 8) == 0) {
        DeltaPackedRows<L, 8>(h, first, codes, bias, dst, stride);
        return true;
    }
    if constexpr (kN == 32) {
        if (w == 16 && h % 2 == 0) {
            DeltaPackedRows<L, 16>(h, first, codes, bias, dst, stride);
            return true;
        }
    }
    return false;
}

template <class L, int... W>
constexpr auto DeltaLeafTable(std::integer_sequence<int, W...>) {
    using Fn = bool (*)(int, int, typename L::T, const std::uint8_t*, typename L::T*, int);
    return std::array<Fn, sizeof...(W) + 1>{nullptr, &DeltaLeafPacked<L, W + 1>...};
}

}  // namespace

VQ_UNPACK_AVX2 bool DeltaLeafPacked8Avx2(int w, int h, std::uint8_t first, const std::uint8_t* packed, int b, std::uint8_t* dst,
                          int stride) {
    // Codes of one and two bits take the unpacker's own form.
    using Fn = bool (*)(int, int, std::uint8_t, const std::uint8_t*, std::uint8_t*, int);
    static constexpr std::array<Fn, 8> kTable = {nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 &DeltaLeafPacked<Wide8, 3>,
                                                 &DeltaLeafPacked<Wide8, 4>,
                                                 &DeltaLeafPacked<Wide8, 5>,
                                                 &DeltaLeafPacked<Wide8, 6>,
                                                 &DeltaLeafPacked<Wide8, 7>};
    return b >= 3 && kTable[static_cast<std::size_t>(b)](w, h, first, packed, dst, stride);
}

VQ_UNPACK_AVX2 bool DeltaLeafPacked16Avx2(int w, int h, std::uint16_t first, const std::uint8_t* packed, int b,
                           std::uint16_t* dst, int stride) {
    static constexpr auto kTable = DeltaLeafTable<Wide16>(std::make_integer_sequence<int, 15>{});
    return kTable[static_cast<std::size_t>(b)](w, h, first, packed, dst, stride);
}

const std::uint8_t* AccumulateEscapedRows8Avx2(std::uint8_t* dst, int w, int h, const std::uint8_t* codes, int b,
                                               const std::uint8_t* escapes, const std::uint8_t* escapesEnd) {
    if (w - 1 < Wide8::kN) {
        for (int y = 1; y < h; ++y, codes += w - 1)
            escapes = AccumulateEscapedRow8(dst + y * w, dst + (y - 1) * w, codes, w - 1, b, escapes);
        return escapes;
    }
    return AccumulateEscapedRowsWide<Wide8>(dst, w, h, codes, b, escapes, escapesEnd);
}

const std::uint8_t* AccumulateEscapedRows16Avx2(std::uint16_t* dst, int w, int h, const std::uint16_t* codes, int b,
                                                const std::uint8_t* escapes, const std::uint8_t* escapesEnd) {
    if (w - 1 < Wide16::kN) {
        for (int y = 1; y < h; ++y, codes += w - 1)
            escapes = AccumulateEscapedRow16(dst + y * w, dst + (y - 1) * w, codes, w - 1, b, escapes);
        return escapes;
    }
    return AccumulateEscapedRowsWide<Wide16>(dst, w, h, codes, b, escapes, escapesEnd);
}

const std::uint8_t* AccumulateEscapedRow8Avx2(std::uint8_t* row, const std::uint8_t* up,
                                              const std::uint8_t* codes, int count, int b,
                                              const std::uint8_t* escapes, const std::uint8_t* escapesEnd) {
    if (count < Wide8::kN) return AccumulateEscapedRow8(row, up, codes, count, b, escapes);
    return up ? AccumulateEscapedWide<Wide8, true>(row, up, codes, count, b, escapes, escapesEnd)
              : AccumulateEscapedWide<Wide8, false>(row, up, codes, count, b, escapes, escapesEnd);
}

const std::uint8_t* AccumulateEscapedRow16Avx2(std::uint16_t* row, const std::uint16_t* up,
                                               const std::uint16_t* codes, int count, int b,
                                               const std::uint8_t* escapes, const std::uint8_t* escapesEnd) {
    if (count < Wide16::kN) return AccumulateEscapedRow16(row, up, codes, count, b, escapes);
    return up ? AccumulateEscapedWide<Wide16, true>(row, up, codes, count, b, escapes, escapesEnd)
              : AccumulateEscapedWide<Wide16, false>(row, up, codes, count, b, escapes, escapesEnd);
}

const std::array<UnpackBits8Fn, 8> kUnpackBits8Avx2 = {
    nullptr, &UnpackBits8Avx2<1>, &UnpackBits8Avx2<2>, &UnpackBits8Avx2<3>,
    &UnpackBits8Avx2<4>, &UnpackBits8Avx2<5>, &UnpackBits8Avx2<6>, &UnpackBits8Avx2<7>};
const std::array<UnpackPaddedBits8Fn, 8> kUnpackPaddedBits8Avx2 = {
    nullptr, &UnpackPaddedBits8Avx2<1>, &UnpackPaddedBits8Avx2<2>, &UnpackPaddedBits8Avx2<3>,
    &UnpackPaddedBits8Avx2<4>, &UnpackPaddedBits8Avx2<5>, &UnpackPaddedBits8Avx2<6>, &UnpackPaddedBits8Avx2<7>};
const std::array<UnpackPaddedBits16Fn, 16> kUnpackPaddedBits16Avx2 = {
    nullptr,
    &UnpackPaddedBits16Avx2<1>,  &UnpackPaddedBits16Avx2<2>,  &UnpackPaddedBits16Avx2<3>,  &UnpackPaddedBits16Avx2<4>,
    &UnpackPaddedBits16Avx2<5>,  &UnpackPaddedBits16Avx2<6>,  &UnpackPaddedBits16Avx2<7>,  &UnpackPaddedBits16Avx2<8>,
    &UnpackPaddedBits16Avx2<9>,  &UnpackPaddedBits16Avx2<10>, &UnpackPaddedBits16Avx2<11>, &UnpackPaddedBits16Avx2<12>,
    &UnpackPaddedBits16Avx2<13>, &UnpackPaddedBits16Avx2<14>, &UnpackPaddedBits16Avx2<15>};
const std::array<UnpackBits16Fn, 16> kUnpackBits16Avx2 = {
    nullptr,               &UnpackBits16Avx2<1>,  &UnpackBits16Avx2<2>,  &UnpackBits16Avx2<3>,
    &UnpackBits16Avx2<4>,  &UnpackBits16Avx2<5>,  &UnpackBits16Avx2<6>,  &UnpackBits16Avx2<7>,
    &UnpackBits16Avx2<8>,  &UnpackBits16Avx2<9>,  &UnpackBits16Avx2<10>, &UnpackBits16Avx2<11>,
    &UnpackBits16Avx2<12>, &UnpackBits16Avx2<13>, &UnpackBits16Avx2<14>, &UnpackBits16Avx2<15>};

}  // namespace VQ

#else

namespace VQ {
int CountEqual8Avx2(const std::uint8_t* codes, int count, std::uint8_t value) {
    int found = 0;
    for (int i = 0; i < count; ++i) found += codes[i] == value;
    return found;
}
int CountEqual16Avx2(const std::uint16_t* codes, int count, std::uint16_t value) {
    int found = 0;
    for (int i = 0; i < count; ++i) found += codes[i] == value;
    return found;
}
const std::array<UnpackBits8Fn, 8> kUnpackBits8Avx2 = kUnpackBits8;
void DeltaRebuild8Avx2(int w, int h, std::uint8_t first, const std::uint8_t* codes, int bias, std::uint8_t* dst,
                       int stride) {
    DeltaRebuild8(w, h, first, codes, bias, dst, stride);
}
void DeltaRebuild16Avx2(int w, int h, std::uint16_t first, const std::uint16_t* codes, int bias,
                        std::uint16_t* dst, int stride) {
    DeltaRebuild16(w, h, first, codes, bias, dst, stride);
}
bool DeltaLeafPacked8Avx2(int, int, std::uint8_t, const std::uint8_t*, int, std::uint8_t*, int) { return false; }
bool DeltaLeafPacked16Avx2(int, int, std::uint16_t, const std::uint8_t*, int, std::uint16_t*, int) { return false; }
const std::array<UnpackBits16Fn, 16> kUnpackBits16Avx2 = kUnpackBits16;
namespace {
template <class T, int W>
int UnpackPaddedPortable(T* codes, const std::uint8_t* packed, int count) {
    if constexpr (sizeof(T) == 1) UnpackBits8<W>(codes, packed, count);
    else UnpackBits16<W>(codes, packed, count);
    int found = 0;
    for (int i = 0; i < count; ++i) found += codes[i] == (1 << W) - 1;
    return found;
}
template <class T, class Fn, int... W>
constexpr auto PortableTable(std::integer_sequence<int, W...>) {
    return std::array<Fn, sizeof...(W) + 1>{nullptr, &UnpackPaddedPortable<T, W + 1>...};
}
}  // namespace
const std::array<UnpackPaddedBits8Fn, 8> kUnpackPaddedBits8Avx2 =
    PortableTable<std::uint8_t, UnpackPaddedBits8Fn>(std::make_integer_sequence<int, 7>{});
const std::array<UnpackPaddedBits16Fn, 16> kUnpackPaddedBits16Avx2 =
    PortableTable<std::uint16_t, UnpackPaddedBits16Fn>(std::make_integer_sequence<int, 15>{});
const std::uint8_t* AccumulateEscapedRows8Avx2(std::uint8_t* dst, int w, int h, const std::uint8_t* codes, int b,
                                               const std::uint8_t* escapes, const std::uint8_t* /*escapesEnd*/) {
    for (int y = 1; y < h; ++y, codes += w - 1)
        escapes = AccumulateEscapedRow8(dst + y * w, dst + (y - 1) * w, codes, w - 1, b, escapes);
    return escapes;
}
const std::uint8_t* AccumulateEscapedRows16Avx2(std::uint16_t* dst, int w, int h, const std::uint16_t* codes, int b,
                                                const std::uint8_t* escapes, const std::uint8_t* /*escapesEnd*/) {
    for (int y = 1; y < h; ++y, codes += w - 1)
        escapes = AccumulateEscapedRow16(dst + y * w, dst + (y - 1) * w, codes, w - 1, b, escapes);
    return escapes;
}
const std::uint8_t* AccumulateEscapedRow8Avx2(std::uint8_t* row, const std::uint8_t* up,
                                              const std::uint8_t* codes, int count, int b,
                                              const std::uint8_t* escapes, const std::uint8_t* /*escapesEnd*/) {
    return AccumulateEscapedRow8(row, up, codes, count, b, escapes);
}
const std::uint8_t* AccumulateEscapedRow16Avx2(std::uint16_t* row, const std::uint16_t* up,
                                               const std::uint16_t* codes, int count, int b,
                                               const std::uint8_t* escapes, const std::uint8_t* /*escapesEnd*/) {
    return AccumulateEscapedRow16(row, up, codes, count, b, escapes);
}
}  // namespace VQ

#endif
