#pragma once
// The compositor kernel's step for sixteen samples whose base coverage is
// full (an opaque base), shared by ComposeMasksAvx2_16 and the runs that
// blend and merge in one pass: the same operations, so the same samples.
// For code compiled for AVX2 that runs only where the processor has it.

#include <cstdint>

#include "engine/core/avx2_region.h"
#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

#define VQ_FULL_BASE_AVX2 __attribute__((target("avx2")))

// The lambdas below take the instruction set from the region, not the attribute.
VQ_AVX2_REGION_BEGIN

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

// What a top coverage m gives every plane it covers: q(h) and its
// complement, and in rare the lanes where the mix may not hold: those of a
// group of four whose tops are all empty (it takes the base) or all full
// (it takes r; the mix would leave a low bit there) - a group of four whose
// lanes each equal their own sign (0 or 65535) holds every such group - and
// those in the window (inWindow).
struct Terms {
    __m256i q, notQ, rare, inWindow;
};

VQ_FULL_BASE_AVX2 inline Terms TermsOf(__m256i m, const Lanes& f) {
    Terms t;
    t.inWindow = _mm256_cmpgt_epi16(f.windowEnd, _mm256_add_epi16(m, f.toWindow));
    t.rare = _mm256_or_si256(t.inWindow, _mm256_cmpeq_epi64(m, _mm256_srai_epi16(m, 15)));
    const __m256i atLeastK =
        _mm256_cmpgt_epi16(_mm256_xor_si256(m, _mm256_set1_epi16(static_cast<short>(0x8000))), f.belowTwoK);
    t.q = _mm256_sub_epi16(_mm256_and_si256(m, _mm256_set1_epi16(static_cast<short>(0xFFFE))), atLeastK);
    t.notQ = _mm256_xor_si256(t.q, _mm256_set1_epi32(-1));
    return t;
}

// The base a mixed with the blended r by q(h).
VQ_FULL_BASE_AVX2 inline __m256i MixWith(__m256i a, __m256i r, const Terms& t) {
    return _mm256_adds_epu16(Product(a, t.notQ), Product(r, t.q));
}

VQ_FULL_BASE_AVX2 inline __m256i Mix(__m256i a, __m256i r, __m256i m, const Lanes& f, __m256i& rare,
                                     __m256i& inWindow) {
    const Terms t = TermsOf(m, f);
    rare = t.rare;
    inWindow = t.inWindow;
    return MixWith(a, r, t);
}

// The group shortcuts applied to a mix with rare lanes; false where a lane
// is in the window (the group needs the general steps).
VQ_FULL_BASE_AVX2 inline bool Settle(__m256i a, __m256i r, __m256i m, __m256i inWindow, __m256i& mixed) {
    if (!_mm256_testz_si256(inWindow, inWindow)) return false;
    mixed = _mm256_blendv_epi8(mixed, a, _mm256_cmpeq_epi64(m, _mm256_setzero_si256()));
    mixed = _mm256_blendv_epi8(mixed, r, _mm256_cmpeq_epi64(m, _mm256_set1_epi32(-1)));
    return true;
}

alignas(32) inline constexpr std::uint16_t kFullCoverage16[16] = {
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// out[0, n) (n a multiple of 16) under a full base coverage, with
// load(i, a, r) giving the base and blended samples of the group at i and
// m the top coverage; b is the top's colour, which the general steps read.
// Two groups a step share one test for rare lanes. Groups with a lane in the
// window are kept aside (their base and blended samples, as out may be the
// base array) and done by the general steps at the end of each stretch,
// under the kernel's control register, so the hot loop makes no call and
// keeps its constants in registers; the rest has no floating-point step and
// runs under any.
template <class Load>
VQ_FULL_BASE_AVX2 inline void Run(std::uint16_t* out, const std::uint16_t* b, const std::uint16_t* m, int n,
                                  const Lanes& f, Load load) {
    constexpr int kStretch = 64;
    alignas(32) std::uint16_t keptBase[kStretch][16], keptBlend[kStretch][16];
    int keptAt[kStretch];
    int kept = 0;
    auto loadM = [m](int i) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + i)); };
    auto store = [out](int i, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v); };
    // One group whose mix has rare lanes.
    auto settle = [&](int i, __m256i a, __m256i r, __m256i mv, __m256i rare, __m256i inWindow, __m256i mixed) {
        if (_mm256_testz_si256(rare, rare) || Settle(a, r, mv, inWindow, mixed)) {
            store(i, mixed);
            return;
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(keptBase[kept]), a);
        _mm256_store_si256(reinterpret_cast<__m256i*>(keptBlend[kept]), r);
        keptAt[kept++] = i;
    };
    for (int start = 0; start < n; start += 16 * kStretch) {
        const int end = n - start < 16 * kStretch ? n : start + 16 * kStretch;
        kept = 0;
        int i = start;
        for (; i + 32 <= end; i += 32) {
            __m256i a0, r0, a1, r1, rare0, rare1, window0, window1;
            load(i, a0, r0);
            load(i + 16, a1, r1);
            const __m256i m0 = loadM(i), m1 = loadM(i + 16);
            const __m256i x0 = Mix(a0, r0, m0, f, rare0, window0), x1 = Mix(a1, r1, m1, f, rare1, window1);
            const __m256i rare = _mm256_or_si256(rare0, rare1);
            if (__builtin_expect(_mm256_testz_si256(rare, rare), 1)) {
                store(i, x0);
                store(i + 16, x1);
                continue;
            }
            settle(i, a0, r0, m0, rare0, window0, x0);
            settle(i + 16, a1, r1, m1, rare1, window1, x1);
        }
        if (i < end) {
            __m256i a, r, rare, window;
            load(i, a, r);
            const __m256i mv = loadM(i);
            const __m256i mixed = Mix(a, r, mv, f, rare, window);
            settle(i, a, r, mv, rare, window, mixed);
        }
        if (kept == 0) continue;
        ControlScope control;
        for (int k = 0; k < kept; ++k) {
            const int at = keptAt[k];
            GeneralGroup(out + at, keptBase[k], b + at, keptBlend[k], kFullCoverage16, m + at, f);
        }
    }
}

// Run for planes planes (1 to 4) under one top coverage, as the planes of a
// tile: m's terms once a group, then each plane's mix; load(p, i, a, r)
// gives plane p's base and blended samples, top[p] its top's colour.
template <int kPlanes, class Load>
VQ_FULL_BASE_AVX2 inline void RunPlanes(std::uint16_t* const* out, const std::uint16_t* const* top,
                                        const std::uint16_t* m, int n, const Lanes& f, Load load) {
    constexpr int kStretch = 64;
    alignas(32) std::uint16_t keptBase[kPlanes][kStretch][16], keptBlend[kPlanes][kStretch][16];
    int keptAt[kStretch];
    for (int start = 0; start < n; start += 16 * kStretch) {
        const int end = n - start < 16 * kStretch ? n : start + 16 * kStretch;
        int kept = 0;
        for (int i = start; i < end; i += 16) {
            const __m256i mv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + i));
            const Terms terms = TermsOf(mv, f);
            __m256i a[kPlanes], r[kPlanes], x[kPlanes];
            for (int p = 0; p < kPlanes; ++p) {
                load(p, i, a[p], r[p]);
                x[p] = MixWith(a[p], r[p], terms);
            }
            if (__builtin_expect(_mm256_testz_si256(terms.rare, terms.rare), 1)) {
                for (int p = 0; p < kPlanes; ++p) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[p] + i), x[p]);
                continue;
            }
            if (_mm256_testz_si256(terms.inWindow, terms.inWindow)) {
                for (int p = 0; p < kPlanes; ++p) {
                    Settle(a[p], r[p], mv, terms.inWindow, x[p]);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[p] + i), x[p]);
                }
                continue;
            }
            for (int p = 0; p < kPlanes; ++p) {
                _mm256_store_si256(reinterpret_cast<__m256i*>(keptBase[p][kept]), a[p]);
                _mm256_store_si256(reinterpret_cast<__m256i*>(keptBlend[p][kept]), r[p]);
            }
            keptAt[kept++] = i;
        }
        if (kept == 0) continue;
        ControlScope control;
        for (int k = 0; k < kept; ++k) {
            const int at = keptAt[k];
            for (int p = 0; p < kPlanes; ++p)
                GeneralGroup(out[p] + at, keptBase[p][k], top[p] + at, keptBlend[p][k], kFullCoverage16, m + at, f);
        }
    }
}

}  // namespace VQ::ComposeFullBase

VQ_AVX2_REGION_END

#endif
