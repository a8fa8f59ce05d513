// The compositor kernel sixteen samples a step with AVX2. Every lane does the
// SSE form's operations in the same order (the same single-precision
// quotients under the same control register), so the samples are the same;
// the pack and unpack steps work within 128-bit halves, which keeps each
// half's lanes where the SSE form has them. Each function is compiled for
// AVX2 on its own and runs only where the processor has it.

#include "engine/blend/sse_blend_kernels.h"

#include "engine/blend/compose_full_base_avx2.h"
#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

#include <atomic>
#include <vector>
#define VQ_AVX2 __attribute__((target("avx2")))
#endif

namespace VQ {

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

namespace {

using W = __m256i;
using WF = __m256;

VQ_AVX2 inline W LoadW(const void* p) { return _mm256_loadu_si256(static_cast<const W*>(p)); }
VQ_AVX2 inline void StoreW(void* p, W v) { _mm256_storeu_si256(static_cast<W*>(p), v); }
VQ_AVX2 inline W OnesW() { return _mm256_set1_epi32(-1); }
VQ_AVX2 inline W NotW(W x) { return _mm256_xor_si256(x, OnesW()); }
VQ_AVX2 inline W SelectW(W mask, W a, W b) { return _mm256_blendv_epi8(b, a, mask); }

VQ_AVX2 inline W ProductW(W x, W y) { return ComposeFullBase::Product(x, y); }

VQ_AVX2 inline W Pack32To16W(W lo, W hi) {
    const W bias32 = _mm256_set1_epi32(32768);
    const W packed = _mm256_packs_epi32(_mm256_sub_epi32(lo, bias32), _mm256_sub_epi32(hi, bias32));
    return _mm256_xor_si256(packed, _mm256_set1_epi16(-32768));
}

VQ_AVX2 inline W Quotient8(W mn, W mx) {
    const WF ratio = _mm256_div_ps(_mm256_cvtepi32_ps(mn), _mm256_cvtepi32_ps(mx));
    return _mm256_cvtps_epi32(_mm256_mul_ps(ratio, _mm256_set1_ps(65535.0f)));
}

VQ_AVX2 inline W MixSixteen(W a, W b, W r, W m1, W m2) {
    const W zero = _mm256_setzero_si256();
    const W h1 = _mm256_srli_epi16(m1, 1), h2 = _mm256_srli_epi16(m2, 1);
    const W mn = _mm256_min_epi16(h1, h2);
    const W mx = _mm256_max_epi16(_mm256_max_epi16(h1, h2), _mm256_set1_epi16(1));
    const W q = Pack32To16W(Quotient8(_mm256_unpacklo_epi16(mn, zero), _mm256_unpacklo_epi16(mx, zero)),
                            Quotient8(_mm256_unpackhi_epi16(mn, zero), _mm256_unpackhi_epi16(mx, zero)));
    const W towardTop = _mm256_cmpgt_epi16(h2, h1);
    const W other = SelectW(towardTop, b, a);
    return _mm256_adds_epu16(ProductW(other, NotW(q)), ProductW(r, q));
}

// Under a full base coverage the quotient depends on the top's halved
// coverage h alone: q(h) = round(round(h / 32767) x 65535), within a few
// thousandths of 2h + h / 32767. So q(h) = 2h + (h >= K) for one K, except
// where the single-precision steps round the other way: under rounding to
// nearest, 64 values of h in 16384..16479. For the control register's
// rounding mode every h is tried once with the kernel's own operations, and
// the K with the narrowest window [lo, hi] holding all exceptions is kept;
// groups with an h in the window divide as everywhere else.
struct FullBaseForm {
    int k = -1;  // -1: no such form, always divide
    int lo = -1, hi = -1;
};

VQ_AVX2 FullBaseForm FindFullBaseForm() {
    const __m128 scale = _mm_set_ss(65535.0f), divisor = _mm_set_ss(32767.0f);
    std::vector<std::uint8_t> offsets(32768);
    int firstOne = -1;
    for (int h = 0; h <= 32767; ++h) {
        const int offset =
            _mm_cvtss_si32(_mm_mul_ss(_mm_div_ss(_mm_cvtsi32_ss(_mm_setzero_ps(), h), divisor), scale)) - 2 * h;
        if (offset != 0 && offset != 1) return {};
        offsets[h] = static_cast<std::uint8_t>(offset);
        if (firstOne < 0 && offset == 1) firstOne = h;
    }
    FullBaseForm best;
    int bestSpan = 1 << 30;
    for (int k : {16384, firstOne, 1, 32767}) {
        if (k < 0) continue;
        int lo = -1, hi = -1;
        for (int h = 0; h <= 32767; ++h)
            if (offsets[h] != (h >= k ? 1 : 0)) {
                if (lo < 0) lo = h;
                hi = h;
            }
        const int span = lo < 0 ? 0 : hi - lo + 1;
        if (span < bestSpan) {
            bestSpan = span;
            best = FullBaseForm{k, lo, hi};
        }
    }
    return bestSpan <= 1024 ? best : FullBaseForm{};
}

// The form for the rounding mode in force, found on first need.
VQ_AVX2 FullBaseForm FullBaseFormNow() {
    static std::atomic<int> cached[4][3] = {{-2, 0, 0}, {-2, 0, 0}, {-2, 0, 0}, {-2, 0, 0}};
    const unsigned mode = (_mm_getcsr() >> 13) & 3u;
    if (cached[mode][0].load(std::memory_order_acquire) == -2) {
        // Under the kernel's register, as the kernel's own steps run.
        const FullBaseForm f = [] {
            ComposeFullBase::ControlScope control;
            return FindFullBaseForm();
        }();
        cached[mode][1].store(f.lo, std::memory_order_relaxed);
        cached[mode][2].store(f.hi, std::memory_order_relaxed);
        cached[mode][0].store(f.k, std::memory_order_release);
    }
    return FullBaseForm{cached[mode][0].load(std::memory_order_acquire), cached[mode][1].load(std::memory_order_relaxed),
                        cached[mode][2].load(std::memory_order_relaxed)};
}

using FullBaseLanes = ComposeFullBase::Lanes;

// Sixteen samples whose base coverage is full, when no h falls in the
// exception window: the base mixed with R by q(h2), without a division.
// With a full base the group shortcuts come down to two: a group of four
// with the top coverage all 0 takes the base, one with it all full takes R
// (the mix would leave a low bit there).
VQ_AVX2 inline bool FullBaseSixteen(W a, W r, W m1, W m2, const FullBaseLanes& f, W& out) {
    if (!f.usable || _mm256_movemask_epi8(_mm256_cmpeq_epi16(m1, OnesW())) != -1) return false;
    const W h2 = _mm256_srli_epi16(m2, 1);
    const W inWindow = _mm256_and_si256(_mm256_cmpgt_epi16(h2, f.belowLo), _mm256_cmpgt_epi16(f.aboveHi, h2));
    if (!_mm256_testz_si256(inWindow, inWindow)) return false;
    const W q = _mm256_sub_epi16(_mm256_slli_epi16(h2, 1), _mm256_cmpgt_epi16(h2, f.belowK));
    const W mixed = _mm256_adds_epu16(ProductW(a, NotW(q)), ProductW(r, q));
    const W takeBase = _mm256_cmpeq_epi64(m2, _mm256_setzero_si256());
    const W takeBlend = _mm256_cmpeq_epi64(m2, OnesW());
    const W either = _mm256_or_si256(takeBase, takeBlend);
    out = _mm256_testz_si256(either, either) ? mixed
                                             : _mm256_blendv_epi8(_mm256_blendv_epi8(mixed, a, takeBase), r, takeBlend);
    return true;
}

VQ_AVX2 inline W ComposeSixteen(W a, W b, W r, W m1, W m2) {
    const W zero = _mm256_setzero_si256();
    const W m1Halves = _mm256_cmpeq_epi32(m1, _mm256_shuffle_epi32(m1, 0xB1));
    const W m2Halves = _mm256_cmpeq_epi32(m2, _mm256_shuffle_epi32(m2, 0xB1));
    const W m1Empty = _mm256_cmpeq_epi32(m1, zero);
    if (_mm256_movemask_epi8(_mm256_and_si256(m1Halves, _mm256_or_si256(m2Halves, m1Empty))) == 0)
        return MixSixteen(a, b, r, m1, m2);
    const W takeTop = _mm256_and_si256(m1Halves, m1Empty);
    const W rest = _mm256_andnot_si256(takeTop, _mm256_and_si256(m1Halves, m2Halves));
    const W takeBase = _mm256_and_si256(rest, _mm256_cmpeq_epi32(m2, zero));
    const W takeBlend = _mm256_andnot_si256(takeBase, _mm256_and_si256(rest, _mm256_cmpeq_epi32(m1, m2)));
    const W shortcut = _mm256_or_si256(takeTop, _mm256_or_si256(takeBase, takeBlend));
    const W general = _mm256_movemask_epi8(shortcut) == -1 ? zero : MixSixteen(a, b, r, m1, m2);
    const W picked = _mm256_or_si256(_mm256_and_si256(takeTop, b),
                                     _mm256_or_si256(_mm256_and_si256(takeBase, a), _mm256_and_si256(takeBlend, r)));
    return _mm256_or_si256(picked, _mm256_andnot_si256(shortcut, general));
}

using Avx2ControlScope = ComposeFullBase::ControlScope;

// Whether every sample of m1 is full (n a multiple of 16).
// Four chains, checked every 64 samples, so a partial coverage stops it early.
VQ_AVX2 bool AllFull(const std::uint16_t* m1, int n) {
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        const W all = _mm256_and_si256(_mm256_and_si256(LoadW(m1 + i), LoadW(m1 + i + 16)),
                                       _mm256_and_si256(LoadW(m1 + i + 32), LoadW(m1 + i + 48)));
        if (!_mm256_testc_si256(all, OnesW())) return false;
    }
    for (; i + 16 <= n; i += 16)
        if (!_mm256_testc_si256(LoadW(m1 + i), OnesW())) return false;
    return true;
}

// The full-base loop's samples when the blend is stored.
struct StoredBlend {
    const std::uint16_t* a;
    const std::uint16_t* r;
    VQ_AVX2 void operator()(int i, W& av, W& rv) const {
        av = LoadW(a + i);
        rv = LoadW(r + i);
    }
};

}  // namespace

// Out of line so that the hot loops keep their registers.
__attribute__((noinline)) VQ_AVX2 void ComposeFullBase::GeneralGroup(std::uint16_t* out, const std::uint16_t* a,
                                                                     const std::uint16_t* b, const std::uint16_t* r,
                                                                     const std::uint16_t* m1, const std::uint16_t* m2,
                                                                     const Lanes& f) {
    const W av = LoadW(a), rv = LoadW(r), m1v = LoadW(m1), m2v = LoadW(m2);
    W result;
    if (!FullBaseSixteen(av, rv, m1v, m2v, f, result)) result = ComposeSixteen(av, LoadW(b), rv, m1v, m2v);
    StoreW(out, result);
}

// h > K - 1 is h >= K; no window when lo is -1 (h > -2 and h < 0 never hold
// together, and m - 0 is never below 0 unsigned).
VQ_AVX2 void ComposeFullBase::PrepareLanes(Lanes& f) {
    const FullBaseForm form = FullBaseFormNow();
    f.usable = form.k >= 0;
    f.belowK = _mm256_set1_epi16(static_cast<short>(form.k - 1));
    f.belowLo = _mm256_set1_epi16(static_cast<short>(form.lo - 1));
    f.aboveHi = _mm256_set1_epi16(static_cast<short>(form.lo < 0 ? 0 : form.hi + 1));
    const int span = form.lo < 0 ? 0 : 2 * (form.hi - form.lo + 1);
    f.toWindow = _mm256_set1_epi16(static_cast<short>(32768 - 2 * (form.lo < 0 ? 0 : form.lo)));
    f.windowEnd = _mm256_set1_epi16(static_cast<short>(span - 32768));
    f.belowTwoK = _mm256_set1_epi16(static_cast<short>(2 * form.k - 1 - 32768));
}

VQ_AVX2 void ComposeMasksAvx2_16(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b,
                                 const std::uint16_t* r, const std::uint16_t* m1, const std::uint16_t* m2,
                                 int bytes) {
    const int n = bytes / 8 * 4;
    const int whole = n / 16 * 16;
    int i = 0;
    FullBaseLanes f{};
    if (n >= 16) ComposeFullBase::PrepareLanes(f);
    if (f.usable && AllFull(m1, whole)) {
        // A full base coverage everywhere (an opaque base): the shared
        // full-base loop, which needs the kernel's control register only for
        // the groups it divides.
        ComposeFullBase::Run(out, b, m2, whole, f, StoredBlend{a, r});
        i = whole;
    } else {
        Avx2ControlScope control;
        // Each step reads its sixteen samples before storing, so out may be a.
        for (; i < whole; i += 16) {
            const W av = LoadW(a + i), rv = LoadW(r + i), m1v = LoadW(m1 + i), m2v = LoadW(m2 + i);
            W result;
            if (!FullBaseSixteen(av, rv, m1v, m2v, f, result))
                result = ComposeSixteen(av, LoadW(b + i), rv, m1v, m2v);
            StoreW(out + i, result);
        }
    }
    _mm256_zeroupper();
    if (i < n) ComposeMasksSse16(out + i, a + i, b + i, r + i, m1 + i, m2 + i, (n - i) * 2);
}

ComposeMasksKernel16 ComposeMasksFast16() {
    return BlockArithKernels::CpuHasAvx2() ? &ComposeMasksAvx2_16 : &ComposeMasksSse16;
}

#else

void ComposeMasksAvx2_16(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b, const std::uint16_t* r,
                         const std::uint16_t* m1, const std::uint16_t* m2, int bytes) {
    ComposeMasksSse16(out, a, b, r, m1, m2, bytes);
}

ComposeMasksKernel16 ComposeMasksFast16() { return &ComposeMasksSse16; }

#endif

}  // namespace VQ
