// AVX2 form of the packed masked lerps; must match PackedForm bit for bit.
// The SSE2 form's lane arithmetic on twice the lanes. A 16-bit vector holds
// four groups of four samples, and each group still decides empty / full /
// lerp on its own (a 64-bit compare per group); the 8-bit lerp has no groups.
// What is left over after the whole vectors goes to the SSE2 form.

#include "engine/core/avx2_region.h"
#include "engine/pixels/packed_kernel_forms.h"

#if defined(VQ_HAVE_PACKED_AVX2)

#include <immintrin.h>

#include <cstdint>

VQ_AVX2_REGION_BEGIN

namespace VQ::PackedFormAvx2 {

namespace {

using V = __m256i;

inline V LoadV(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
inline void StoreV(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
inline V Splat16V(std::uint32_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
inline V AllOnesV() { return _mm256_set1_epi32(-1); }

inline bool All16Equal(V m, V pattern) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi16(m, pattern)) == -1;
}
inline bool All8Equal(V m, V pattern) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(m, pattern)) == -1;
}

// The 13-bit lerp on every lane: q = the mask in 14 bits (rounded up past
// 8191), then widen13(mulhi(c/2, q) + mulhi(s/2, 16384 - q)).
inline V MaskedLerp16Lanes(V s, V c, V m) {
    V q = _mm256_srli_epi16(m, 2);
    q = _mm256_sub_epi16(q, _mm256_cmpgt_epi16(q, Splat16V(8191)));
    const V t = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_srli_epi16(c, 1), q),
                                 _mm256_mulhi_epu16(_mm256_srli_epi16(s, 1), _mm256_sub_epi16(Splat16V(16384), q)));
    return _mm256_or_si256(_mm256_slli_epi16(t, 3), _mm256_srli_epi16(t, 10));
}

// Four groups of four: an empty group keeps s, a full one takes c.
inline V MaskedGroups16Lanes(V s, V c, V m) {
    const V empty = _mm256_cmpeq_epi64(m, _mm256_setzero_si256());
    const V full = _mm256_cmpeq_epi64(m, AllOnesV());
    return _mm256_blendv_epi8(_mm256_blendv_epi8(MaskedLerp16Lanes(s, c, m), c, full), s, empty);
}

// out := the masked lerp of base toward target(i), 16 samples a step; out
// may be base. Whole vectors of empty or full masks skip the arithmetic.
template <class Target>
inline int MaskedLerp16Run(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* mask, int n,
                           bool inPlace, Target target) {
    const int count = 8 * n;
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const V m = LoadV(mask + i);
        if (All16Equal(m, _mm256_setzero_si256())) {
            if (!inPlace) StoreV(out + i, LoadV(base + i));
            continue;
        }
        if (All16Equal(m, AllOnesV())) {
            StoreV(out + i, target(i));
            continue;
        }
        StoreV(out + i, MaskedGroups16Lanes(LoadV(base + i), target(i), m));
    }
    return i;
}

// 32 bytes through (c * M + s * (256 - M)) >> 8 with M = m + (m >> 7);
// unpacking and packing both work within 128-bit halves, so bytes keep
// their places.
inline V MaskedLerp8Lanes(V s, V c, V m) {
    const V zero = _mm256_setzero_si256();
    const V k256 = Splat16V(256);
    auto half = [&](V s16, V c16, V m16) {
        const V mm = _mm256_add_epi16(m16, _mm256_srli_epi16(m16, 7));
        const V t = _mm256_add_epi16(_mm256_mullo_epi16(c16, mm), _mm256_mullo_epi16(s16, _mm256_sub_epi16(k256, mm)));
        return _mm256_srli_epi16(t, 8);
    };
    const V lo = half(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(m, zero));
    const V hi = half(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(m, zero));
    return _mm256_packus_epi16(lo, hi);
}

template <class Target>
inline int MaskedLerp8Run(std::uint8_t* d, const std::uint8_t* m, int n, Target target) {
    const int count = 8 * n;
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const V mv = LoadV(m + i);
        if (All8Equal(mv, _mm256_setzero_si256())) continue;
        if (All8Equal(mv, AllOnesV())) {
            StoreV(d + i, target(i));
            continue;
        }
        StoreV(d + i, MaskedLerp8Lanes(LoadV(d + i), target(i), mv));
    }
    return i;
}

}  // namespace

void LerpToColorMasked16(std::uint16_t* buf, std::uint16_t c, const std::uint16_t* mask, int n) {
    if (n < 1) return;
    const V cv = Splat16V(c);
    const int i = MaskedLerp16Run(buf, buf, mask, n, true, [&](int) { return cv; });
    if (i < 8 * n) PackedFormSse2::LerpToColorMasked16(buf + i, c, mask + i, (8 * n - i) / 8);
}

void LerpToSourceMasked16(std::uint16_t* dst, const std::uint16_t* src, const std::uint16_t* mask, int n) {
    if (n < 1) return;
    const int i = MaskedLerp16Run(dst, dst, mask, n, true, [&](int k) { return LoadV(src + k); });
    if (i < 8 * n) PackedFormSse2::LerpToSourceMasked16(dst + i, src + i, mask + i, (8 * n - i) / 8);
}

void LerpToColorMasked16From(std::uint16_t* out, const std::uint16_t* base, std::uint16_t c,
                             const std::uint16_t* mask, int n) {
    if (n < 1) return;
    const V cv = Splat16V(c);
    const int i = MaskedLerp16Run(out, base, mask, n, out == base, [&](int) { return cv; });
    if (i < 8 * n) PackedFormSse2::LerpToColorMasked16From(out + i, base + i, c, mask + i, (8 * n - i) / 8);
}

void LerpToSourceMasked16From(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* src,
                              const std::uint16_t* mask, int n) {
    if (n < 1) return;
    const int i = MaskedLerp16Run(out, base, mask, n, out == base, [&](int k) { return LoadV(src + k); });
    if (i < 8 * n) PackedFormSse2::LerpToSourceMasked16From(out + i, base + i, src + i, mask + i, (8 * n - i) / 8);
}

void LerpToColorMasked8(std::uint8_t* buf, std::uint8_t c, const std::uint8_t* mask, int n) {
    if (n < 1) return;
    const V cv = _mm256_set1_epi8(static_cast<char>(c));
    const int i = MaskedLerp8Run(buf, mask, n, [&](int) { return cv; });
    if (i < 8 * n) PackedFormSse2::LerpToColorMasked8(buf + i, c, mask + i, (8 * n - i) / 8);
}

void LerpToSourceMasked8(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask, int n) {
    if (n < 1) return;
    const int i = MaskedLerp8Run(dst, mask, n, [&](int k) { return LoadV(src + k); });
    if (i < 8 * n) PackedFormSse2::LerpToSourceMasked8(dst + i, src + i, mask + i, (8 * n - i) / 8);
}

}  // namespace VQ::PackedFormAvx2

VQ_AVX2_REGION_END

#endif  // VQ_HAVE_PACKED_AVX2
