// The 8-bit planar analysis sixteen samples a step with AVX2: interior
// residuals widened from sample pairs, escape counts as one compare per width
// into word lanes of magnitudes (a lane counts at most one residual in
// sixteen, so at most 256 for a 64 x 64 region).
// Compiled for AVX2 function by function and run only where the processor
// has it.

#include "engine/pixels/codec_encode_planar.h"

#include "engine/pixels/block_arith_kernels.h"

#include <cstdint>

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

// Sixteen interior residuals: (row[x] - row[x - 1]) - (up[x] - up[x - 1]).
struct InteriorStep8 {
    VQ_ENCODE_PLANAR_AVX2 void operator()(const std::uint8_t* row, const std::uint8_t* up, std::int16_t* out) const {
        const __m256i left = _mm256_sub_epi16(Widen8(row), Widen8(row - 1));
        const __m256i above = _mm256_sub_epi16(Widen8(up), Widen8(up - 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_sub_epi16(left, above));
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

}  // namespace

VQ_ENCODE_PLANAR_AVX2 void PlanarResiduals8Avx2(int w, int h, const std::uint8_t* samples, std::int16_t* r) {
    PlanarResidualsWith(w, h, samples, r, InteriorStep8{});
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

}  // namespace VQ::codec_encode

#endif
