// The planar analysis sixteen samples a step with AVX2: interior residuals
// widened from sample pairs, escape counts as one compare per width into
// lane counters: 8-bit residuals as magnitudes in word lanes (a lane counts
// at most one residual in sixteen, so at most 256 for a 64 x 64 region),
// 16-bit ones as bit lengths in byte lanes.
// Compiled for AVX2 function by function and run only where the processor
// has it.

#include "engine/pixels/codec_encode_planar.h"

#include "engine/pixels/block_arith_kernels.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

namespace VQ::codec_encode {

namespace {

#define VQ_ENCODE_PLANAR_AVX2 __attribute__((target("avx2")))

// The edges as the portable form; the interior as a run of steps and a tail.
template <class T, class R, class Step>
VQ_ENCODE_PLANAR_AVX2 inline void PlanarResidualsWith(int w, int h, const T* s, R* r, Step step) {
    for (int x = 1; x < w; ++x) *r++ = static_cast<R>(s[x] - s[x - 1]);
    for (int y = 1; y < h; ++y) *r++ = static_cast<R>(s[y * w] - s[(y - 1) * w]);
    for (int y = 1; y < h; ++y, r += w - 1) {
        const T* row = s + y * w;
        const T* up = row - w;
        int x = 1;
        for (; x + 16 <= w; x += 16) step(row + x, up + x, r + x - 1);
        // A last step that ends with the row, over residuals already made
        // (the same values again), where the row has room for one.
        if (x < w && w >= 17) {
            x = w - 16;
            step(row + x, up + x, r + x - 1);
            x = w;
        }
        for (; x < w; ++x) r[x - 1] = static_cast<R>(row[x] - row[x - 1] - up[x] + up[x - 1]);
    }
}

VQ_ENCODE_PLANAR_AVX2 inline __m256i Widen8(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

VQ_ENCODE_PLANAR_AVX2 inline __m256i Widen16(const std::uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Sixteen interior residuals: (row[x] - row[x - 1]) - (up[x] - up[x - 1]).
struct InteriorStep8 {
    VQ_ENCODE_PLANAR_AVX2 void operator()(const std::uint8_t* row, const std::uint8_t* up, std::int16_t* out) const {
        const __m256i left = _mm256_sub_epi16(Widen8(row), Widen8(row - 1));
        const __m256i above = _mm256_sub_epi16(Widen8(up), Widen8(up - 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_sub_epi16(left, above));
    }
};

struct InteriorStep16 {
    VQ_ENCODE_PLANAR_AVX2 void operator()(const std::uint16_t* row, const std::uint16_t* up, std::int32_t* out) const {
        for (int half = 0; half < 16; half += 8) {
            const __m256i left = _mm256_sub_epi32(Widen16(row + half), Widen16(row + half - 1));
            const __m256i above = _mm256_sub_epi32(Widen16(up + half), Widen16(up + half - 1));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + half), _mm256_sub_epi32(left, above));
        }
    }
};

// Adds, per width b = 2..top, the lanes of a (magnitudes 0..32767) at or
// above 2^(b-1) to counts[b] (as negative counts).
template <int Top>
VQ_ENCODE_PLANAR_AVX2 inline void Tally(__m256i a, __m256i* counts) {
    for (int b = 2; b <= Top; ++b)
        counts[b] = _mm256_add_epi16(counts[b], _mm256_cmpgt_epi16(a, _mm256_set1_epi16(static_cast<short>((1 << (b - 1)) - 1))));
}

template <int Top>
VQ_ENCODE_PLANAR_AVX2 inline void Total(const __m256i* counts, int* escapes) {
    const __m256i ones = _mm256_set1_epi16(1);
    for (int b = 2; b <= Top; ++b) {
        const __m256i sums = _mm256_madd_epi16(counts[b], ones);
        __m128i q = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        q = _mm_add_epi32(q, _mm_shuffle_epi32(q, 0x4E));
        q = _mm_add_epi32(q, _mm_shuffle_epi32(q, 0xB1));
        escapes[b] -= _mm_cvtsi128_si32(q);
    }
}

// Byte shuffles that bring the 16-bit lanes of an 8-bit mask to the front,
// in order; the rest of the bytes zero.
struct PickShuffles {
    alignas(16) std::uint8_t bytes[256][16];
    constexpr PickShuffles() : bytes() {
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
constexpr PickShuffles kPickShuffles;

}  // namespace

VQ_ENCODE_PLANAR_AVX2 std::uint8_t* PickEscaped16Avx2(const std::uint16_t* run, const std::uint16_t* codes, int count,
                                                      std::uint16_t escape, std::uint8_t* out) {
    const __m128i e = _mm_set1_epi16(static_cast<short>(escape));
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m128i hit = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + k)), e);
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(hit, _mm_setzero_si128())));
        if (m == 0) continue;
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + k));
        const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kPickShuffles.bytes[m]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(samples, order));
        out += 2 * __builtin_popcount(m);
    }
    // Fewer than eight left: the last eight of the run again, less the
    // codes already taken.
    if (k < count && count >= 8) {
        const int rest = count - k;
        const std::uint16_t* at = run + count - 8;
        const __m128i hit = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + count - 8)), e);
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(hit, _mm_setzero_si128()))) &
                           (0xFFu << (8 - rest)) & 0xFFu;
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kPickShuffles.bytes[m]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(samples, order));
        return out + 2 * __builtin_popcount(m);
    }
    for (; k < count; ++k) {
        out[0] = static_cast<std::uint8_t>(run[k]);
        out[1] = static_cast<std::uint8_t>(run[k] >> 8);
        out += codes[k] == escape ? 2 : 0;
    }
    return out;
}

// Sixteen codes a step: made in 32-bit lanes (a residual off its width's
// range leaves the biased value outside [0, 2^b - 2] either way, so the
// unsigned minimum with the escape gives the code), narrowed, then joined in
// pairs and pairs of pairs within the lanes; each eight codes then fill b
// bytes, stored sixteen at a time while those stay within the packed codes.
VQ_ENCODE_PLANAR_AVX2 int PlanarCodesPacked16Avx2(const std::int32_t* r, int count, int b, std::uint16_t* codes,
                                                  std::uint8_t* out) {
    const int total = 2 * ((count * b + 15) / 16);
    const __m256i bias = _mm256_set1_epi32((1 << (b - 1)) - 1);
    const __m256i escape = _mm256_set1_epi32((1 << b) - 1);
    const __m128i pairShift = _mm_cvtsi32_si128(b);
    const __m128i quadShift = _mm_cvtsi32_si128(2 * b);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
    const int quad = 4 * b;
    int i = 0;
    for (; i + 16 <= count && (i / 8 + 1) * b + 16 <= total; i += 16) {
        const __m256i c0 = _mm256_min_epu32(
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + i)), bias), escape);
        const __m256i c1 = _mm256_min_epu32(
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + i + 8)), bias), escape);
        const __m256i c = _mm256_permute4x64_epi64(_mm256_packus_epi32(c0, c1), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + i), c);
        const __m256i pairs = _mm256_or_si256(_mm256_and_si256(c, low16), _mm256_sll_epi32(_mm256_srli_epi32(c, 16), pairShift));
        const __m256i quads =
            _mm256_or_si256(_mm256_and_si256(pairs, low32), _mm256_sll_epi64(_mm256_srli_epi64(pairs, 32), quadShift));
        alignas(32) std::uint64_t q[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(q), quads);
        for (int half = 0; half < 2; ++half) {
            const std::uint64_t words[2] = {q[2 * half] | q[2 * half + 1] << quad, q[2 * half + 1] >> (64 - quad)};
            std::memcpy(out + (i / 8 + half) * b, words, 16);
        }
    }
    std::uint8_t* o = out + i / 8 * b;
    std::uint64_t acc = 0;
    int fill = 0;
    const int half = 1 << (b - 1);
    for (; i < count; ++i) {
        const std::int32_t v = r[i];
        codes[i] = static_cast<std::uint16_t>(v > -half && v < half ? v + half - 1 : (1 << b) - 1);
        acc |= std::uint64_t{codes[i]} << fill;
        for (fill += b; fill >= 8; fill -= 8, acc >>= 8) *o++ = static_cast<std::uint8_t>(acc);
    }
    if (fill > 0) *o++ = static_cast<std::uint8_t>(acc);
    while (o < out + total) *o++ = 0;
    return total;
}

VQ_ENCODE_PLANAR_AVX2 void PlanarResiduals8Avx2(int w, int h, const std::uint8_t* samples, std::int16_t* r) {
    PlanarResidualsWith(w, h, samples, r, InteriorStep8{});
}

VQ_ENCODE_PLANAR_AVX2 void PlanarResiduals16Avx2(int w, int h, const std::uint16_t* samples, std::int32_t* r) {
    PlanarResidualsWith(w, h, samples, r, InteriorStep16{});
}

VQ_ENCODE_PLANAR_AVX2 void CountPlanarEscapes8Avx2(int count, const std::int16_t* r, int escapes[16]) {
    __m256i counts[8];
    for (auto& c : counts) c = _mm256_setzero_si256();
    int i = 0;
    for (; i + 16 <= count; i += 16)
        Tally<7>(_mm256_abs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + i))), counts);
    int at[8] = {};
    for (; i < count; ++i) {
        const int a = r[i] < 0 ? -r[i] : r[i];
        for (int b = 2; b <= 7; ++b) at[b] += a >= (1 << (b - 1));
    }
    for (int b = 2; b <= 7; ++b) escapes[b] = at[b];
    Total<7>(counts, escapes);
}

// The bit length of |r| (r within +-131070) of 32 residuals as bytes: the
// exponent of |r| as a float, 127 + floor(log2 |r|), less 126 (0 stays 0).
// A byte lane counts at most one residual in 32, so at most 128.
VQ_ENCODE_PLANAR_AVX2 void CountPlanarEscapes16Avx2(int count, const std::int32_t* r, int escapes[16]) {
    __m256i counts[16];
    for (auto& c : counts) c = _mm256_setzero_si256();
    auto exponents = [r](int i) __attribute__((target("avx2"))) {
        const __m256i a = _mm256_abs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + i)));
        return _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(a)), 23);
    };
    // Two passes of seven widths, the second over the lengths the first
    // kept: fourteen counters at once would not stay in registers.
    alignas(32) std::uint8_t kept[4096];
    const int steps = std::min(count, 4096) / 32;
    for (int k = 0; k < steps; ++k) {
        // Lane order does not matter to a count.
        const int i = 32 * k;
        const __m256i low = _mm256_packs_epi32(exponents(i), exponents(i + 8));
        const __m256i high = _mm256_packs_epi32(exponents(i + 16), exponents(i + 24));
        const __m256i lengths = _mm256_subs_epu8(_mm256_packus_epi16(low, high), _mm256_set1_epi8(126));
        _mm256_store_si256(reinterpret_cast<__m256i*>(kept + i), lengths);
        for (int b = 2; b <= 8; ++b)
            counts[b] = _mm256_sub_epi8(counts[b], _mm256_cmpgt_epi8(lengths, _mm256_set1_epi8(static_cast<char>(b - 1))));
    }
    for (int k = 0; k < steps; ++k) {
        const __m256i lengths = _mm256_load_si256(reinterpret_cast<const __m256i*>(kept + 32 * k));
        for (int b = 9; b <= 15; ++b)
            counts[b] = _mm256_sub_epi8(counts[b], _mm256_cmpgt_epi8(lengths, _mm256_set1_epi8(static_cast<char>(b - 1))));
    }
    int i = 32 * steps;
    // The rest by bit length, summed from the widest down.
    int lengths[17] = {};
    for (; i < count; ++i) {
        const auto a = static_cast<unsigned>(r[i] < 0 ? -r[i] : r[i]);
        ++lengths[std::min(static_cast<int>(std::bit_width(a)), 15)];
    }
    int at[16] = {};
    for (int b = 15, above = 0; b >= 2; --b) at[b] = above += lengths[b];
    const __m256i zero = _mm256_setzero_si256();
    for (int b = 2; b <= 15; ++b) {
        const __m256i sums = _mm256_sad_epu8(counts[b], zero);
        const __m128i q = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        escapes[b] = at[b] + static_cast<int>(_mm_cvtsi128_si64(q) + _mm_extract_epi64(q, 1));
    }
}

}  // namespace VQ::codec_encode

#endif
