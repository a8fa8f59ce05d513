// The 16-bit planar analysis with AVX2, on residuals saturated to 16 bits:
// sixteen residuals a step (the interior from halved sums, exact in 16-bit
// lanes) and escape counts of 32 residuals a step in byte lanes for the
// widths that may be chosen. Compiled for AVX2 function by function and
// run only where the processor has it.

#include "engine/pixels/codec_encode_planar.h"

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/block_codec.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace VQ::codec_encode {

namespace {

#define VQ_PLANAR_NARROW_AVX2 __attribute__((target("avx2")))

std::int16_t SaturatedResidual(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Steps of sixteen from x = 1 along a row of w >= 17 samples, and one last
// step ending with the row, which may go over values already made.
template <class Step>
VQ_PLANAR_NARROW_AVX2 inline void NarrowRowSteps(int w, Step step) {
    int x = 1;
    for (; x + 16 <= w; x += 16) step(x);
    if (x < w) step(w - 16);
}

VQ_PLANAR_NARROW_AVX2 inline __m256i NarrowLoad(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

VQ_PLANAR_NARROW_AVX2 inline void NarrowStore(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// Adds to escapes[b], for the widths b from first to last (at most seven),
// the residuals of 32 * steps with |r| >= 2^(b-1): |r| >> (first - 1),
// saturated to a byte, holds those thresholds as 1 to 64. A byte lane counts
// at most one residual in 32.
VQ_PLANAR_NARROW_AVX2 void CountWindow(int steps, const std::int16_t* r, int first, int last, int escapes[16]) {
    alignas(32) static constexpr std::int8_t kLimits[7][32] = {
#define VQ_NARROW_LIMIT(v) \
    {v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v}
        VQ_NARROW_LIMIT(0), VQ_NARROW_LIMIT(1), VQ_NARROW_LIMIT(3), VQ_NARROW_LIMIT(7),
        VQ_NARROW_LIMIT(15), VQ_NARROW_LIMIT(31), VQ_NARROW_LIMIT(63)};
#undef VQ_NARROW_LIMIT
    const __m128i shift = _mm_cvtsi32_si128(first - 1);
    __m256i counts[7];
    for (auto& c : counts) c = _mm256_setzero_si256();
    for (int k = 0; k < steps; ++k) {
        const __m256i a0 = _mm256_abs_epi16(NarrowLoad(r + 32 * k));
        const __m256i a1 = _mm256_abs_epi16(NarrowLoad(r + 32 * k + 16));
        const __m256i v = _mm256_packs_epi16(_mm256_srl_epi16(a0, shift), _mm256_srl_epi16(a1, shift));
        for (int t = 0; t < 7; ++t)
            counts[t] = _mm256_sub_epi8(
                counts[t], _mm256_cmpgt_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLimits[t]))));
    }
    const __m256i zero = _mm256_setzero_si256();
    for (int t = 0; t < 7 && first + t <= last; ++t) {
        const __m256i sums = _mm256_sad_epu8(counts[t], zero);
        const __m128i q = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        escapes[first + t] += static_cast<int>(_mm_cvtsi128_si64(q) + _mm_extract_epi64(q, 1));
    }
}

// The escape counts of count saturated residuals whose largest |r| has
// top bits. Widths above top have none. The seven widths up to top are
// counted first; the narrower ones only where they may still be chosen: a
// width below them costs at least the narrowest codes plus the escapes of
// the lowest counted width, and loses ties to every wider one and to two
// bytes a sample.
VQ_PLANAR_NARROW_AVX2 void CountNarrow(int count, const std::int16_t* r, int top, int escapes[16]) {
    const int steps = count / 32;
    int classes[17] = {};
    for (int i = 32 * steps; i < count; ++i) {
        const int v = r[i];
        ++classes[std::bit_width(static_cast<unsigned>(v < 0 ? -v : v))];
    }
    int above = classes[16];
    for (int b = 15; b >= 2; --b) escapes[b] = above += classes[b];
    top = std::clamp(top, 2, 15);
    const int first = std::max(2, top - 6);
    CountWindow(steps, r, first, top, escapes);
    if (first == 2) return;
    const auto size = [count](int b, int e) { return 2 * e + 2 * ((count * b + 15) / 16); };
    // No width is taken at two bytes a sample or more.
    int best = std::min(size(15, escapes[15]), 4 * (count + 1));
    for (int b = first; b < 15; ++b) best = std::min(best, size(b, escapes[b]));
    if (size(2, escapes[first]) >= best) {
        // Every narrower width loses: their counts are left at the least
        // they can be, which still loses.
        for (int b = 2; b < first; ++b) escapes[b] = escapes[first];
        return;
    }
    CountWindow(steps, r, 2, first - 1, escapes);
}

}  // namespace

VQ_PLANAR_NARROW_AVX2 void PlanarAnalysis16NarrowAvx2(int w, int h, const std::uint16_t* s, std::int16_t* r,
                                                      int escapes[16]) {
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i one = _mm256_set1_epi16(1);
    // The largest |r|, as unsigned values.
    __m256i largest = _mm256_setzero_si256();
    // The top row: differences along it, saturated.
    NarrowRowSteps(w, [&](int x) __attribute__((target("avx2"))) {
        const __m256i d =
            _mm256_subs_epi16(_mm256_xor_si256(NarrowLoad(s + x), flip), _mm256_xor_si256(NarrowLoad(s + x - 1), flip));
        NarrowStore(r + x - 1, d);
        largest = _mm256_max_epu16(largest, _mm256_abs_epi16(d));
    });
    std::int16_t* rAt = r + (w - 1);
    int largestScalar = 0;
    for (int y = 1; y < h; ++y) {
        rAt[y - 1] = SaturatedResidual(s[y * w] - s[(y - 1) * w]);
        largestScalar = std::max(largestScalar, std::abs(static_cast<int>(rAt[y - 1])));
    }
    rAt += h - 1;
    // The interior: a + d - b - c (a the sample, b left of it, c above it,
    // d above left) as twice the difference of the rounded-up halves of
    // a + d and b + c, less the low bit of a + d, plus that of b + c:
    // saturated in 16-bit lanes whatever the differences along the rows.
    for (int y = 1; y < h; ++y, rAt += w - 1) {
        const std::uint16_t* row = s + y * w;
        const std::uint16_t* up = row - w;
        NarrowRowSteps(w, [&](int x) __attribute__((target("avx2"))) {
            const __m256i a = NarrowLoad(row + x), b = NarrowLoad(row + x - 1);
            const __m256i c = NarrowLoad(up + x), d = NarrowLoad(up + x - 1);
            const __m256i half = _mm256_subs_epi16(_mm256_xor_si256(_mm256_avg_epu16(a, d), flip),
                                                   _mm256_xor_si256(_mm256_avg_epu16(b, c), flip));
            const __m256i lows = _mm256_sub_epi16(_mm256_and_si256(_mm256_xor_si256(b, c), one),
                                                  _mm256_and_si256(_mm256_xor_si256(a, d), one));
            const __m256i residual = _mm256_adds_epi16(half, _mm256_adds_epi16(half, lows));
            NarrowStore(rAt + x - 1, residual);
            largest = _mm256_max_epu16(largest, _mm256_abs_epi16(residual));
        });
    }
    alignas(32) std::uint16_t lanes[16];
    NarrowStore(lanes, largest);
    for (const std::uint16_t lane : lanes) largestScalar = std::max(largestScalar, static_cast<int>(lane));
    CountNarrow(w * h - 1, r, std::bit_width(static_cast<unsigned>(largestScalar)), escapes);
}


}  // namespace VQ::codec_encode

#endif
