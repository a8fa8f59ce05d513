// AVX2 forms of the 16-bit run kernels: the SSE2 forms' lane operations on
// sixteen samples a step (blend_lanes_avx2.h), stored; and the hard-light
// blend-and-merge run over entries read by byte loads
// (blend_kernels_power_merge.h).

#include "engine/core/avx2_region.h"
#include "engine/blend/blend_kernels.h"
#include "engine/blend/blend_kernels_power_merge.h"
#include "engine/blend/blend_lanes_avx2.h"
#include "engine/blend/blend_plane.h"
#include "engine/blend/compose_full_base_avx2.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/pix_blk.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

#include <immintrin.h>

// Everything up to VQ_AVX2_REGION_END is compiled inside this region.
VQ_AVX2_REGION_BEGIN

namespace VQ::BlendRunAvx2Lanes {

// Only whole steps of sixteen are written: with n = 4096 that is 256 steps, but with n = 20 the
// last four samples stay untouched, so n must be a multiple of 16.
template <class F>
inline void Run16(std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n, F f) {
    for (int i = 0; i + 16 <= n; i += 16) Store(r + i, f(Load(b + i), Load(t + i)));
}

// Passes on what Reference16Lanes returns, which BlendRun16Avx2 reports as whether the type has a
// form.
bool Reference16RunAvx2(int type, bool c, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t,
                        int n) {
    return Reference16Lanes(type, c, [&](auto lanes) { Run16(r, b, t, n, lanes); });
}

bool Packed16RunAvx2(int type, bool c, bool sse, std::uint16_t* r, const std::uint16_t* b,
                     const std::uint16_t* t, int n) {
    return Packed16Lanes(type, c, sse, [&](auto lanes) { Run16(r, b, t, n, lanes); });
}

}  // namespace VQ::BlendRunAvx2Lanes

namespace VQ {

bool BlendRun16Avx2(int type, bool complement, bool mmx, bool sse, std::uint16_t* r, const std::uint16_t* b,
                    const std::uint16_t* t, int n) {
    // The same choice Kernel16 makes: with mmx, any type but 15 takes the packed lanes (sse then
    // selects the SSE product). Without mmx, and for type 15 always, the reference lanes are used.
    return (mmx && type != 15) ? BlendRunAvx2Lanes::Packed16RunAvx2(type, complement, sse, r, b, t, n)
                               : BlendRunAvx2Lanes::Reference16RunAvx2(type, complement, r, b, t, n);
}

namespace {

// The entries at a stretch's rows and columns ((b & 0xFF00) | (t >> 8), or
// its complement), worked out on vectors and read by byte loads.
template <bool kComplement>
void PowerEntriesAvx2(const std::uint8_t* table, const std::uint16_t* b, const std::uint16_t* t,
                      std::uint16_t* index, std::uint8_t* entries, int n) {
    using namespace BlendRunAvx2Lanes;
    // The high byte of b is the row and the high byte of t the column: b = 0x12AB and t = 0x34CD
    // give 0x1234. Not turns that into 0xEDCB, the row and column of ~b and ~t.
    for (int k = 0; k < n; k += 16) {
        V ix = _mm256_or_si256(_mm256_and_si256(Load(b + k), _mm256_set1_epi16(static_cast<short>(0xFF00))),
                               _mm256_srli_epi16(Load(t + k), 8));
        if constexpr (kComplement) ix = Not(ix);
        Store(index + k, ix);
    }
#pragma GCC unroll 16
    // A separate scalar pass after every index is stored, so the lookups are plain byte loads with
    // no dependence on the vector work.
    for (int k = 0; k < n; ++k) entries[k] = table[index[k]];
}

template <int kPlanes, bool kComplement>
void PowerMergeRunAvx2(std::uint16_t* const* out, const std::uint16_t* const* base, const std::uint16_t* const* top,
                       const std::uint16_t* m, const ComposeFullBase::Lanes& f) {
    // Stretches of 1024 samples. The one index buffer is reused by every plane, because each
    // plane's entries are filled before the next plane overwrites it.
    constexpr int kLength = 1024;
    const std::uint8_t* table = VQGlobal::GetBlendTable(kBlendTablePower);
    alignas(32) std::uint16_t index[kLength];
    alignas(32) std::uint8_t entries[kPlanes][kLength];
    for (int start = 0; start < PixBlk16::kSamples; start += kLength) {
        std::uint16_t* outs[kPlanes];
        const std::uint16_t* tops[kPlanes];
        for (int p = 0; p < kPlanes; ++p) {
            // Every plane's entries for the stretch are looked up before the merge, because
            // RunPlanes mixes all planes within one pass.
            PowerEntriesAvx2<kComplement>(table, base[p] + start, top[p] + start, index, entries[p], kLength);
            outs[p] = out[p] + start;
            tops[p] = top[p] + start;
        }
        auto load = [&](int p, int i, __m256i& a, __m256i& r) {
            a = BlendRunAvx2Lanes::Load(base[p] + start + i);
            const __m256i v = _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(entries[p] + i)));
            // v | (v << 8) is v × 257: 0xAB becomes 0xABAB and 255 becomes 65535. With the
            // complement, Not then completes ~T[~b][~t].
            r = _mm256_or_si256(v, _mm256_slli_epi16(v, 8));
            if constexpr (kComplement) r = BlendRunAvx2Lanes::Not(r);
        };
        // The output, top and coverage pointers are offset to this stretch, just as the load
        // callback offsets base.
        ComposeFullBase::RunPlanes<kPlanes>(outs, tops, m + start, kLength, f, load);
    }
}

template <bool kComplement>
void PowerMergeRunPlanesAvx2(std::uint16_t* const* out, const std::uint16_t* const* base,
                             const std::uint16_t* const* top, const std::uint16_t* coverage, int planes,
                             const ComposeFullBase::Lanes& f) {
    // Any count above three, not only four, runs the four-plane form.
    switch (planes) {
    case 1: PowerMergeRunAvx2<1, kComplement>(out, base, top, coverage, f); break;
    case 2: PowerMergeRunAvx2<2, kComplement>(out, base, top, coverage, f); break;
    case 3: PowerMergeRunAvx2<3, kComplement>(out, base, top, coverage, f); break;
    default: PowerMergeRunAvx2<4, kComplement>(out, base, top, coverage, f); break;
    }
}

}  // namespace

void PowerMergePlanesAvx2(bool complement, std::uint16_t* const* out, const std::uint16_t* const* base,
                          const std::uint16_t* const* top, const std::uint16_t* coverage, int planes,
                          const ComposeFullBase::Lanes& f) {
    // Counts of zero or less return before any vector work, so they also skip the zeroupper.
    if (planes <= 0) return;
    if (complement) PowerMergeRunPlanesAvx2<true>(out, base, top, coverage, planes, f);
    else PowerMergeRunPlanesAvx2<false>(out, base, top, coverage, planes, f);
    // Clears the upper halves of the vector registers before returning to code that may use SSE,
    // avoiding the transition penalty.
    _mm256_zeroupper();
}

}  // namespace VQ

VQ_AVX2_REGION_END

#else

namespace VQ {
// Without AVX2 support in the build, every call reports that no form exists.
bool BlendRun16Avx2(int, bool, bool, bool, std::uint16_t*, const std::uint16_t*, const std::uint16_t*, int) {
    return false;
}
}  // namespace VQ

#endif
