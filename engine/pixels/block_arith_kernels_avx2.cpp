// AVX2 forms of the 16-bit merge and of the opaque-side lerp: sixteen samples
// a step, each function compiled for AVX2 on its own (the rest of the
// program keeps its baseline), and chosen only where the processor has it.
// The arithmetic is the SSE2 form's, which the portable form defines:
// Lerp16 is u + floor((v - u) x w' / 65536) with w' = w + (w >> 15), exact
// in 16-bit lanes. Groups that need a quotient (two partial, unequal
// coverages) are rare in real coverage and go to the SSE2 form.

#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

#include <immintrin.h>

#define VQ_AVX2 __attribute__((target("avx2")))

namespace VQ::BlockArithKernels::Avx2 {

namespace {

using W = __m256i;

VQ_AVX2 inline W Load(const void* p) { return _mm256_loadu_si256(static_cast<const W*>(p)); }
VQ_AVX2 inline void Store(void* p, W v) { _mm256_storeu_si256(static_cast<W*>(p), v); }

// For v >= u: u + mulhi(v - u, w'); for v < u the floor of the negative step
// is -(mulhi(u - v, w') + (1 when the low half is non-zero)). w = 65535
// makes w' 65536, which wraps to 0; those lanes take v.
VQ_AVX2 inline W Lerp16(W u, W v, W w) {
    const W zero = _mm256_setzero_si256();
    const W ones = _mm256_cmpeq_epi16(zero, zero);
    const W wp = _mm256_add_epi16(w, _mm256_srli_epi16(w, 15));
    const W up = _mm256_add_epi16(u, _mm256_mulhi_epu16(_mm256_sub_epi16(v, u), wp));
    const W fall = _mm256_sub_epi16(u, v);
    // u - mulhi - 1, plus one back where the low half is zero.
    const W lowZero = _mm256_cmpeq_epi16(_mm256_mullo_epi16(fall, wp), zero);
    const W down = _mm256_sub_epi16(_mm256_add_epi16(_mm256_sub_epi16(u, _mm256_mulhi_epu16(fall, wp)), ones),
                                    lowZero);
    const W rising = _mm256_cmpeq_epi16(_mm256_subs_epu16(u, v), zero);
    return _mm256_blendv_epi8(_mm256_blendv_epi8(down, up, rising), v, _mm256_cmpeq_epi16(w, ones));
}

}  // namespace

VQ_AVX2 void LerpRun16(std::uint16_t* out, const std::uint16_t* u, const std::uint16_t* v, const std::uint16_t* w,
                       int n) {
    int i = 0;
    for (; i + 16 <= n; i += 16) Store(out + i, Lerp16(Load(u + i), Load(v + i), Load(w + i)));
    Sse2::LerpRun16(out + i, u + i, v + i, w + i, n - i);
}

VQ_AVX2 void Merge16(std::uint16_t* out, const std::uint16_t* d, const std::uint16_t* s, const std::uint16_t* b,
                     const std::uint16_t* x, const std::uint16_t* y, int n) {
    const W zero = _mm256_setzero_si256();
    const W ones = _mm256_cmpeq_epi16(zero, zero);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const W xv = Load(x + i), yv = Load(y + i);
        const W lo = _mm256_min_epu16(xv, yv), hi = _mm256_max_epu16(xv, yv);
        const W same = _mm256_cmpeq_epi16(xv, yv);
        const W settled =
            _mm256_or_si256(same, _mm256_or_si256(_mm256_cmpeq_epi16(lo, zero), _mm256_cmpeq_epi16(hi, ones)));
        if (_mm256_movemask_epi8(settled) != -1) {
            // A quotient somewhere in the group.
            Sse2::Merge16(out + i, d + i, s + i, b + i, x + i, y + i, 16);
            continue;
        }
        // x < y: the source's colour moves toward b.
        const W below = _mm256_andnot_si256(same, _mm256_cmpeq_epi16(lo, xv));
        const W ratio = _mm256_or_si256(same, lo);  // full where equal, else the smaller coverage
        const W from = _mm256_blendv_epi8(Load(d + i), Load(s + i), below);
        Store(out + i, Lerp16(from, Load(b + i), ratio));
    }
    Sse2::Merge16(out + i, d + i, s + i, b + i, x + i, y + i, n - i);
}

}  // namespace VQ::BlockArithKernels::Avx2

#endif
