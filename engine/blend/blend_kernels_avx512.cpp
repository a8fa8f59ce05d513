// The hard-light blend-and-merge run with AVX-512 (see blend_kernels_power_merge.h).
// Each stretch of 1024 samples first looks up the power table's entries of
// every plane by plain byte loads (the rows and columns worked out on
// vectors), then merges thirty-two samples a step: the entries widened to
// 16-bit lanes and the full-base kernel's mix written on 512-bit lanes with
// mask registers. A step with a rare lane takes the AVX2 run's exceptions:
// the shortcuts of empty and full groups of four, and the general steps for
// a group of sixteen with a coverage in the quotient's window; so every
// sample is the one the AVX2 run gives.

#include "engine/blend/blend_kernels_power_merge.h"

#include <cstdint>

#include "engine/blend/blend_plane.h"
#include "engine/blend/compose_full_base_avx2.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/pix_blk.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

#include <immintrin.h>

#if defined(__clang__)
#define VQ_AVX512_REGION_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2,avx512f,avx512bw\"))), apply_to = function)")
#define VQ_AVX512_REGION_END _Pragma("clang attribute pop")
#else
#define VQ_AVX512_REGION_BEGIN                                                \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,avx512f,avx512bw\")") \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wpsabi\"")
#define VQ_AVX512_REGION_END _Pragma("GCC diagnostic pop") _Pragma("GCC pop_options")
#endif

VQ_AVX512_REGION_BEGIN

namespace VQ {

namespace {

using Z = __m512i;

static_assert(PixBlk16::kSamples % (32 * 64) == 0, "whole stretches of whole steps");

// The full-base lanes on 512 bits (every lane of each is the same value).
// Zero-masked forms here and below: GCC 12's plain broadcast, extract and
// cast start from an undefined vector it then warns about.
struct Lanes512 {
    Z toWindow, windowEnd, belowTwoK;
    explicit Lanes512(const ComposeFullBase::Lanes& f)
        : toWindow(_mm512_maskz_broadcast_i64x4(0xFF, f.toWindow)),
          windowEnd(_mm512_maskz_broadcast_i64x4(0xFF, f.windowEnd)),
          belowTwoK(_mm512_maskz_broadcast_i64x4(0xFF, f.belowTwoK)) {}
};

// TermsOf on 512 bits: q, its complement, and whether any lane is rare.
struct Terms512 {
    Z q, notQ;
    __mmask32 inWindow;
    bool rare;
};

inline Terms512 TermsOf512(Z m, const Lanes512& g) {
    Terms512 t;
    t.inWindow = _mm512_cmpgt_epi16_mask(g.windowEnd, _mm512_add_epi16(m, g.toWindow));
    const __mmask8 signs = _mm512_cmpeq_epi64_mask(m, _mm512_srai_epi16(m, 15));
    t.rare = (t.inWindow | signs) != 0;
    const __mmask32 atLeastK =
        _mm512_cmpgt_epi16_mask(_mm512_xor_si512(m, _mm512_set1_epi16(static_cast<short>(0x8000))), g.belowTwoK);
    const Z even = _mm512_and_si512(m, _mm512_set1_epi16(static_cast<short>(0xFFFE)));
    t.q = _mm512_mask_sub_epi16(even, atLeastK, even, _mm512_set1_epi16(-1));
    t.notQ = _mm512_ternarylogic_epi32(t.q, t.q, t.q, 0x55);
    return t;
}

// MixWith on 512 bits: the kernel's P(x, y) adds 1 where x + y saturates,
// which for y = ~q is x >= q and for y = q is x >= ~q.
inline Z MixWith512(Z a, Z r, const Terms512& t) {
    const Z one = _mm512_set1_epi16(1);
    const Z pa = _mm512_mulhi_epu16(a, t.notQ), pr = _mm512_mulhi_epu16(r, t.q);
    const Z ca = _mm512_mask_add_epi16(pa, _mm512_cmpge_epu16_mask(a, t.q), pa, one);
    const Z cr = _mm512_mask_add_epi16(pr, _mm512_cmpge_epu16_mask(r, t.notQ), pr, one);
    return _mm512_adds_epu16(ca, cr);
}

// The low (0) or high (1) sixteen lanes.
inline __m256i HalfOf(Z v, int half) {
    return half ? _mm512_maskz_extracti64x4_epi64(0xF, v, 1) : _mm512_maskz_extracti64x4_epi64(0xF, v, 0);
}

// The rows and columns of a stretch's lookups ((b & 0xFF00) | (t >> 8), or
// its complement), then the table's entries at them by plain loads: byte
// loads from general registers keep more lookups in flight than gathers do,
// and leave the vector ports to the merge.
template <bool kComplement>
inline void PowerEntries(const std::uint8_t* table, const std::uint16_t* b, const std::uint16_t* t,
                         std::uint16_t* index, std::uint8_t* entries, int n) {
    constexpr int kRowColumn = kComplement ? 0x15 : 0xEA;
    for (int k = 0; k < n; k += 32) {
        const Z ix = _mm512_ternarylogic_epi32(_mm512_loadu_si512(b + k), _mm512_set1_epi16(static_cast<short>(0xFF00)),
                                               _mm512_srli_epi16(_mm512_loadu_si512(t + k), 8), kRowColumn);
        _mm512_store_si512(index + k, ix);
    }
#pragma GCC unroll 16
    for (int k = 0; k < n; ++k) entries[k] = table[index[k]];
}

// Thirty-two entries widened to both bytes of their lanes (complemented back).
template <bool kComplement>
inline Z SpreadEntries(const std::uint8_t* entries) {
    const Z v = _mm512_cvtepu8_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(entries)));
    const Z v257 = _mm512_or_si512(v, _mm512_slli_epi16(v, 8));
    return kComplement ? _mm512_ternarylogic_epi32(v257, v257, v257, 0x55) : v257;
}

template <int kPlanes, bool kComplement>
void PowerMergeRun(std::uint16_t* const* out, const std::uint16_t* const* base, const std::uint16_t* const* top,
                   const std::uint16_t* m, const ComposeFullBase::Lanes& f) {
    constexpr int kStretch = 64;  // groups of sixteen, as the AVX2 run
    constexpr int n = PixBlk16::kSamples;
    const std::uint8_t* table = VQGlobal::GetBlendTable(kBlendTablePower);
    const Lanes512 g(f);
    alignas(64) std::uint16_t index[16 * kStretch];
    alignas(64) std::uint8_t entries[kPlanes][16 * kStretch];
    alignas(32) std::uint16_t keptBase[kPlanes][kStretch][16], keptBlend[kPlanes][kStretch][16];
    int keptAt[kStretch];
    for (int start = 0; start < n; start += 16 * kStretch) {
        const int end = start + 16 * kStretch;
        int kept = 0;
        for (int p = 0; p < kPlanes; ++p)
                PowerEntries<kComplement>(table, base[p] + start, top[p] + start, index, entries[p], 16 * kStretch);
        for (int i = start; i < end; i += 32) {
            const Z mv = _mm512_loadu_si512(m + i);
            const Terms512 terms = TermsOf512(mv, g);
            Z a[kPlanes], r[kPlanes];
            for (int p = 0; p < kPlanes; ++p) {
                a[p] = _mm512_loadu_si512(base[p] + i);
                r[p] = SpreadEntries<kComplement>(entries[p] + (i - start));
            }
            if (__builtin_expect(!terms.rare, 1)) {
                for (int p = 0; p < kPlanes; ++p) _mm512_storeu_si512(out[p] + i, MixWith512(a[p], r[p], terms));
                continue;
            }
            // Settle's group shortcuts on every group of four (they change
            // only the empty and full ones); a group of sixteen with a lane
            // in the window is not stored but kept for the general steps.
            const __mmask8 empty = _mm512_cmpeq_epi64_mask(mv, _mm512_setzero_si512());
            const __mmask8 full = _mm512_cmpeq_epi64_mask(mv, _mm512_set1_epi32(-1));
            const bool window0 = (terms.inWindow & 0xFFFFu) != 0, window1 = (terms.inWindow >> 16) != 0;
            const __mmask32 stored = (window0 ? 0u : 0xFFFFu) | (window1 ? 0u : 0xFFFF0000u);
            for (int p = 0; p < kPlanes; ++p) {
                Z x = MixWith512(a[p], r[p], terms);
                x = _mm512_mask_blend_epi64(empty, x, a[p]);
                x = _mm512_mask_blend_epi64(full, x, r[p]);
                _mm512_mask_storeu_epi16(out[p] + i, stored, x);
            }
            for (int half = 0; half < 2; ++half) {
                if (!(half ? window1 : window0)) continue;
                for (int p = 0; p < kPlanes; ++p) {
                    _mm256_store_si256(reinterpret_cast<__m256i*>(keptBase[p][kept]), HalfOf(a[p], half));
                    _mm256_store_si256(reinterpret_cast<__m256i*>(keptBlend[p][kept]), HalfOf(r[p], half));
                }
                keptAt[kept++] = i + 16 * half;
            }
        }
        if (kept == 0) continue;
        ComposeFullBase::ControlScope control;
        for (int k = 0; k < kept; ++k) {
            const int at = keptAt[k];
            for (int p = 0; p < kPlanes; ++p)
                ComposeFullBase::GeneralGroup(out[p] + at, keptBase[p][k], top[p] + at, keptBlend[p][k],
                                              ComposeFullBase::kFullCoverage16, m + at, f);
        }
    }
}

template <bool kComplement>
void PowerMergeRunPlanes(std::uint16_t* const* out, const std::uint16_t* const* base,
                         const std::uint16_t* const* top, const std::uint16_t* coverage, int planes,
                         const ComposeFullBase::Lanes& f) {
    switch (planes) {
    case 1: PowerMergeRun<1, kComplement>(out, base, top, coverage, f); break;
    case 2: PowerMergeRun<2, kComplement>(out, base, top, coverage, f); break;
    case 3: PowerMergeRun<3, kComplement>(out, base, top, coverage, f); break;
    default: PowerMergeRun<4, kComplement>(out, base, top, coverage, f); break;
    }
}

}  // namespace

void PowerMergePlanesAvx512(bool complement, std::uint16_t* const* out, const std::uint16_t* const* base,
                            const std::uint16_t* const* top, const std::uint16_t* coverage, int planes,
                            const ComposeFullBase::Lanes& f) {
    if (planes <= 0) return;
    if (complement) PowerMergeRunPlanes<true>(out, base, top, coverage, planes, f);
    else PowerMergeRunPlanes<false>(out, base, top, coverage, planes, f);
    _mm256_zeroupper();
}

}  // namespace VQ

VQ_AVX512_REGION_END

#endif
