// SSE2 twins of the packed whole-colour loops: eight 16-bit samples or
// sixteen bytes per step, lane for lane the portable arithmetic.

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include "engine/blend/whole_color_packed.h"

namespace VQ::WholeColorPacked {

namespace {

using V = __m128i;
// 4096 is a multiple of both 8 and 16, so every loop below ends exactly at the array end with no
// scalar tail.
constexpr int kSse2Samples = 4096;

// Unaligned load and store, so the arrays need no 16-byte alignment; the test passes arrays that
// start one sample into their storage.
inline V Load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
inline void Store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }

// 4t + (t >> 12) with t = (x / 2) k >> 16; both factors below 32768.
inline V LumaPart(V x, int k) {
    // Signed high multiply: with x / 2 and k both non-negative, it equals the portable (x / 2) * k
    // >> 16.
    const V t = _mm_mulhi_epi16(_mm_srli_epi16(x, 1), _mm_set1_epi16(static_cast<short>(k)));
    return _mm_add_epi16(_mm_slli_epi16(t, 2), _mm_srli_epi16(t, 12));
}

}  // namespace

// For white, each halved sample is 32767, giving parts 19657, 38666 and 7208 that sum to 65531,
// the value the test expects; the unsigned saturating adds cap any sum at 65535.
void Luma16(std::uint16_t* dest, const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b) {
    for (int i = 0; i < kSse2Samples; i += 8) {
        const V sum = _mm_adds_epu16(_mm_adds_epu16(LumaPart(Load(r + i), 9830), LumaPart(Load(g + i), 19333)),
                                     LumaPart(Load(b + i), 3605));
        Store(dest + i, sum);
    }
}

void CmykWeight16(std::uint16_t* dest, const std::uint16_t* c, const std::uint16_t* m, const std::uint16_t* y,
                  const std::uint16_t* k) {
    // XOR with all ones is 65535 - x, the complement the portable form takes.
    const V ones = _mm_set1_epi16(-1);
    for (int i = 0; i < kSse2Samples; i += 8) {
        const V light = _mm_adds_epu16(_mm_adds_epu16(LumaPart(_mm_xor_si128(Load(c + i), ones), 9830),
                                                      LumaPart(_mm_xor_si128(Load(m + i), ones), 19333)),
                                       LumaPart(_mm_xor_si128(Load(y + i), ones), 3605));
        const V half = _mm_srli_epi16(Load(k + i), 1);
        // Unsigned high multiply gives (k / 2)^2 >> 16 directly; q is at most 16382, so 4q + (q >>
        // 12) fits a lane.
        const V q = _mm_mulhi_epu16(half, half);
        // The unsigned saturating subtract floors at 0, as the portable max with 0 does.
        Store(dest + i, _mm_subs_epu16(light, _mm_add_epi16(_mm_slli_epi16(q, 2), _mm_srli_epi16(q, 12))));
    }
}

void CappedAdd16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
                 const std::uint16_t* tg, const std::uint16_t* tb) {
    for (int i = 0; i < kSse2Samples; i += 8) {
        const V br = Load(r + i), bg = Load(g + i), bb = Load(b + i);
        // Halved samples are below 32768, so the signed maximum and minimum serve.
        const V m = _mm_max_epi16(_mm_max_epi16(_mm_srli_epi16(br, 1), _mm_srli_epi16(bg, 1)), _mm_srli_epi16(bb, 1));
        auto add = [&](V base, const std::uint16_t* top) {
            const V capped = _mm_min_epi16(_mm_srli_epi16(Load(top + i), 1), m);
            // The doubled cap is at most 65534, and the unsigned saturating add stops at 65535, as
            // the portable min does.
            return _mm_adds_epu16(base, _mm_slli_epi16(capped, 1));
        };
        // The three base vectors and the cap were all loaded before any store, so storing r first
        // leaves this group's g and b inputs untouched.
        Store(r + i, add(br, tr));
        Store(g + i, add(bg, tg));
        Store(b + i, add(bb, tb));
    }
}

void RebuildHalf16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* y,
                   const std::uint16_t* cr, const std::uint16_t* cb, const std::uint16_t* cy) {
    const V zero = _mm_setzero_si128();
    const V greenMax = _mm_set1_epi16(16383);
    for (int i = 0; i < kSse2Samples; i += 8) {
        const V yv = Load(y + i), cyh = _mm_srli_epi16(Load(cy + i), 1);
        // Both halves are below 32768, so the 16-bit difference is exact as a signed value.
        const V crh = _mm_sub_epi16(_mm_srli_epi16(Load(cr + i), 1), cyh);
        const V cbh = _mm_sub_epi16(_mm_srli_epi16(Load(cb + i), 1), cyh);
        const V yh = _mm_srli_epi16(yv, 1);
        // Signed saturating add clamps at 32767 above and the max with zero clamps at 0 below, the
        // range the portable form clamps rh to before doubling.
        const V rh = _mm_max_epi16(_mm_adds_epi16(yh, crh), zero);
        const V bh = _mm_max_epi16(_mm_adds_epi16(yh, cbh), zero);
        // Signed high multiply keeps floor(crh * 16661 / 65536), as the portable arithmetic right
        // shift does; the saturating add plays the inner Saturate16.
        const V chroma = _mm_adds_epi16(_mm_mulhi_epi16(crh, _mm_set1_epi16(16661)),
                                        _mm_mulhi_epi16(cbh, _mm_set1_epi16(6109)));
        // Saturating subtract plays the outer Saturate16; the clamp to 0..16383 then bounds the
        // quarter-scale green.
        const V q = _mm_min_epi16(_mm_max_epi16(_mm_subs_epi16(_mm_srli_epi16(yv, 2), chroma), zero), greenMax);
        Store(r + i, _mm_slli_epi16(rh, 1));
        Store(b + i, _mm_slli_epi16(bh, 1));
        Store(g + i, _mm_add_epi16(_mm_slli_epi16(q, 2), _mm_srli_epi16(q, 12)));
    }
}

void Luma8(std::uint8_t* dest, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b) {
    const V zero = _mm_setzero_si128();
    // The weights sum to 256, so a grey keeps its value: 255 gives 255 * 256 >> 8 = 255.
    const V kr = _mm_set1_epi16(76), kg = _mm_set1_epi16(151), kb = _mm_set1_epi16(29);
    // The weighted sum stays below 65536, so unsigned 16-bit lanes hold it.
    auto half = [&](V rv, V gv, V bv) {
        const V s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(rv, kr), _mm_mullo_epi16(gv, kg)),
                                  _mm_mullo_epi16(bv, kb));
        return _mm_srli_epi16(s, 8);
    };
    for (int i = 0; i < kSse2Samples; i += 16) {
        const V rv = Load(r + i), gv = Load(g + i), bv = Load(b + i);
        // Bytes are widened to 16-bit lanes, eight from the low and eight from the high half of
        // each 16-byte step.
        const V lo = half(_mm_unpacklo_epi8(rv, zero), _mm_unpacklo_epi8(gv, zero), _mm_unpacklo_epi8(bv, zero));
        const V hi = half(_mm_unpackhi_epi8(rv, zero), _mm_unpackhi_epi8(gv, zero), _mm_unpackhi_epi8(bv, zero));
        // Each lane is at most 255 after the shift, so the saturating pack never clamps.
        Store(dest + i, _mm_packus_epi16(lo, hi));
    }
}

void CappedAdd8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                const std::uint8_t* tg, const std::uint8_t* tb) {
    for (int i = 0; i < kSse2Samples; i += 16) {
        const V br = Load(r + i), bg = Load(g + i), bb = Load(b + i);
        // Unsigned byte maximum of the base, taken before any store; adds_epu8 then caps each sum
        // at 255.
        const V m = _mm_max_epu8(_mm_max_epu8(br, bg), bb);
        Store(r + i, _mm_adds_epu8(br, _mm_min_epu8(Load(tr + i), m)));
        Store(g + i, _mm_adds_epu8(bg, _mm_min_epu8(Load(tg + i), m)));
        Store(b + i, _mm_adds_epu8(bb, _mm_min_epu8(Load(tb + i), m)));
    }
}

}  // namespace VQ::WholeColorPacked

#endif
