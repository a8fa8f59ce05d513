#pragma once
// The compositor kernel's step for sixteen samples whose base coverage is
// full (an opaque base), shared by ComposeMasksAvx2_16 and the runs that
// blend and merge in one pass: the same operations, so the same samples.
// For code compiled for AVX2 that runs only where the processor has it.

#include <cstdint>

#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

#define VQ_FULL_BASE_AVX2 __attribute__((target("avx2")))

namespace VQ::ComposeFullBase {

// Under a full base coverage the kernel's quotient depends on the top's
// halved coverage h alone: q(h) = 2h + (h >= K), except for h in a window
// [lo, hi] where single precision rounds the other way (see
// sse_blend_kernels_avx2.cpp). On the top coverage m itself, h = m >> 1:
// 2h is m & ~1, h >= K is m >= 2K, and h in [lo, hi] is m - 2 lo below
// 2 (hi - lo + 1), each unsigned, so one signed comparison once moved by
// 32768.
struct Lanes {
    __m256i belowK, belowLo, aboveHi;        // K - 1, lo - 1, hi + 1, on h
    __m256i toWindow, windowEnd, belowTwoK;  // the same tests on m
    bool usable = false;                     // false: no such form, always divide
};

// The lanes for the rounding mode in force, found on first need (the
// control register read once).
void PrepareLanes(Lanes& f);

// The kernel's control register (flush to zero, exceptions masked, the
// caller's rounding) for the scope; the caller's after.
class ControlScope {
public:
    VQ_FULL_BASE_AVX2 ControlScope() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x9FBFu); }
    VQ_FULL_BASE_AVX2 ~ControlScope() { _mm_setcsr(saved_); }
    ControlScope(const ControlScope&) = delete;
    ControlScope& operator=(const ControlScope&) = delete;

private:
    unsigned saved_;
};

// Sixteen samples by the kernel's general steps (out, a, b, r, m1, m2 as
// the kernel takes them), for a group with an h in the window. Out of line.
void GeneralGroup(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b, const std::uint16_t* r,
                  const std::uint16_t* m1, const std::uint16_t* m2, const Lanes& f);

// P(x, y) of the kernel: the high half of x y, plus 1 where x + y saturates.
VQ_FULL_BASE_AVX2 inline __m256i Product(__m256i x, __m256i y) {
    const __m256i full = _mm256_cmpeq_epi16(_mm256_adds_epu16(x, y), _mm256_set1_epi32(-1));
    return _mm256_sub_epi16(_mm256_mulhi_epu16(x, y), full);
}

// The base a mixed with the blended r by q(h) for the top coverage m, into
// mixed; false (mixed not set) where a lane of m is in the window. A group
// of four whose tops are all empty takes the base, all full takes r (the
// mix would leave a low bit there); a group of four whose lanes each equal
// their own sign (0 or 65535) holds every group that does, and one test
// covers both rare cases.
VQ_FULL_BASE_AVX2 inline bool Step(__m256i a, __m256i r, __m256i m, const Lanes& f, __m256i& mixed) {
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i inWindow = _mm256_cmpgt_epi16(f.windowEnd, _mm256_add_epi16(m, f.toWindow));
    const __m256i edge = _mm256_cmpeq_epi64(m, _mm256_srai_epi16(m, 15));
    const __m256i atLeastK =
        _mm256_cmpgt_epi16(_mm256_xor_si256(m, _mm256_set1_epi16(static_cast<short>(0x8000))), f.belowTwoK);
    const __m256i q = _mm256_sub_epi16(_mm256_and_si256(m, _mm256_set1_epi16(static_cast<short>(0xFFFE))), atLeastK);
    mixed = _mm256_adds_epu16(Product(a, _mm256_xor_si256(q, ones)), Product(r, q));
    const __m256i rare = _mm256_or_si256(inWindow, edge);
    if (__builtin_expect(!_mm256_testz_si256(rare, rare), 0)) {
        if (!_mm256_testz_si256(inWindow, inWindow)) return false;
        mixed = _mm256_blendv_epi8(mixed, a, _mm256_cmpeq_epi64(m, _mm256_setzero_si256()));
        mixed = _mm256_blendv_epi8(mixed, r, _mm256_cmpeq_epi64(m, ones));
    }
    return true;
}

alignas(32) inline constexpr std::uint16_t kFullCoverage16[16] = {
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// out[0, n) (n a multiple of 16) under a full base coverage, with
// load(i, a, r) giving the base and blended samples of the group at i and
// m the top coverage; b is the top's colour, which the general steps read.
// Groups with a lane in the window are kept aside (their base and blended
// samples, as out may be the base array) and done by the general steps at
// the end of each stretch, under the kernel's control register, so the hot
// loop makes no call and keeps its constants in registers; the rest has no
// floating-point step and runs under any.
template <class Load>
VQ_FULL_BASE_AVX2 inline void Run(std::uint16_t* out, const std::uint16_t* b, const std::uint16_t* m, int n,
                                  const Lanes& f, Load load) {
    constexpr int kStretch = 64;
    alignas(32) std::uint16_t keptBase[kStretch][16], keptBlend[kStretch][16];
    int keptAt[kStretch];
    for (int start = 0; start < n; start += 16 * kStretch) {
        const int end = n - start < 16 * kStretch ? n : start + 16 * kStretch;
        int kept = 0;
        for (int i = start; i < end; i += 16) {
            __m256i a, r;
            load(i, a, r);
            __m256i mixed;
            if (__builtin_expect(Step(a, r, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + i)), f, mixed), 1)) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mixed);
                continue;
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(keptBase[kept]), a);
            _mm256_store_si256(reinterpret_cast<__m256i*>(keptBlend[kept]), r);
            keptAt[kept++] = i;
        }
        if (kept == 0) continue;
        ControlScope control;
        for (int k = 0; k < kept; ++k) {
            const int i = keptAt[k];
            GeneralGroup(out + i, keptBase[k], b + i, keptBlend[k], kFullCoverage16, m + i, f);
        }
    }
}

}  // namespace VQ::ComposeFullBase

#endif
