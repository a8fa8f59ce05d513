// SSE2 form of the packed kernels; must match PackedForm bit for bit.
#include "engine/pixels/packed_kernel_forms.h"

#if defined(VQ_HAVE_PACKED_SSE2)

#include <emmintrin.h>

#include <cstdint>

#include "engine/pixels/packed_arithmetic.h"

namespace VQ::PackedFormSse2 {

using namespace PackedArithmetic;

namespace {

// SSE2 forms of the packed kernels, with the shared vector helpers in an unnamed namespace ahead
// of the public entry points. 16-bit samples are halved, multiplied by unsigned high multiplies
// against a weight of at most 16384, and the resulting 13- or 14-bit sum is spread back to 16 bits
// by bit replication. 8-bit samples are widened into 16-bit lanes, weighted by a 0..256 factor and
// packed back. Masked 16-bit kernels decide per group of four samples: an all-zero group keeps its
// samples, an all-65535 group takes the target, and any other group is lerped. Vectors whose mask
// is entirely empty or entirely full skip the arithmetic. The strided and scaling kernels handle
// their leftover samples first, in scalar code, and the packed loops then walk whole vectors.
inline __m128i Load8x16(const std::uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store8x16(std::uint16_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Load4x16(const std::uint16_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void Store4x16(std::uint16_t* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Splat16(std::uint32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }

// t holds 14 or 13 significant bits. Shifting it up and OR-ing its top bits into the low end
// spreads it over 16 bits: 16383 and 8191 both become 65535, and 0 stays 0.
inline __m128i Widen14V(__m128i t) { return _mm_or_si128(_mm_slli_epi16(t, 2), _mm_srli_epi16(t, 12)); }
inline __m128i Widen13V(__m128i t) { return _mm_or_si128(_mm_slli_epi16(t, 3), _mm_srli_epi16(t, 10)); }

// Maps a mask to 0..16384. m >> 2 is 0..16383, and lanes above 8191 compare as -1, so the
// subtraction adds one there: 65535 gives 16384 and 0 gives 0. The signed compare holds because m
// >> 2 never reaches 32768.
inline __m128i Q14V(__m128i m) {
    __m128i q = _mm_srli_epi16(m, 2);
    return _mm_sub_epi16(q, _mm_cmpgt_epi16(q, Splat16(8191)));
}

// sel must hold whole-lane masks: all-ones lanes take a, zero lanes take b.
inline __m128i Select(__m128i sel, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(sel, a), _mm_andnot_si128(sel, b));
}

// All-ones in every lane of a 64-bit half whose four lanes all equal the
// pattern (0 or 0xFFFF), else zeros: two 32-bit compares cover four lanes.
inline __m128i GroupOf4Equals(__m128i m, __m128i pattern) {
    __m128i e = _mm_cmpeq_epi32(m, pattern);
    // The shuffle swaps the two 32-bit halves within each 64-bit half, so a lane stays set only
    // when both pairs of samples in its group match.
    return _mm_and_si128(e, _mm_shuffle_epi32(e, _MM_SHUFFLE(2, 3, 0, 1)));
}

// Halving s and c keeps them below 32768. Since q and 16384 - q sum to 16384, the two high
// products together stay within 13 bits. For example, c = 65535 with q = 16384 gives 32767 * 16384
// >> 16 = 8191, which widens to 65535.
inline __m128i MaskedLerp16V(__m128i s, __m128i c, __m128i m) {
    __m128i q = Q14V(m);
    __m128i t = _mm_add_epi16(_mm_mulhi_epu16(_mm_srli_epi16(c, 1), q),
                              _mm_mulhi_epu16(_mm_srli_epi16(s, 1), _mm_sub_epi16(Splat16(16384), q)));
    return Widen13V(t);
}

// Up to 8 samples forming whole groups of 4 (the upper half is unused for 4).
inline __m128i MaskedGroups16V(__m128i s, __m128i c, __m128i m) {
    __m128i empty = GroupOf4Equals(m, _mm_setzero_si128());
    __m128i full = GroupOf4Equals(m, _mm_set1_epi16(-1));
    // A lane whose own mask is 0 but whose group is mixed still goes through the 13-bit lerp, so
    // an s of 1001 comes back as 1000.
    return Select(empty, s, Select(full, c, MaskedLerp16V(s, c, m)));
}

// Scalar step for leftover strided samples. A 0 mask leaves *d and 65535 stores v exactly; any
// other mask uses Lerp16 from PackedArithmetic.
inline void MaskedSample16(std::uint16_t* d, std::uint32_t v, std::uint32_t m) {
    if (m == 0) return;
    *d = m == 0xFFFF ? static_cast<std::uint16_t>(v) : Lerp16(*d, v, m);
}

// 16 bytes through the 8-bit masked lerp (c * M + s * (256 - M)) >> 8.
inline __m128i MaskedLerp8V(__m128i s, __m128i c, __m128i m) {
    // M runs 0..256 (127 stays 127, 128 gives 129, 255 gives 256), so mask 0 yields s and mask 255
    // yields c exactly. The products stay at or below 255 * 256 = 65280, which fits unsigned
    // lanes, and packus never saturates.
    const __m128i zero = _mm_setzero_si128();
    const __m128i k256 = Splat16(256);
    auto half = [&](__m128i s16, __m128i c16, __m128i m16) {
        __m128i M = _mm_add_epi16(m16, _mm_srli_epi16(m16, 7));
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(c16, M), _mm_mullo_epi16(s16, _mm_sub_epi16(k256, M)));
        return _mm_srli_epi16(t, 8);
    };
    __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(m, zero));
    __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(m, zero));
    return _mm_packus_epi16(lo, hi);
}

// 16 bytes through ((s * IW) >> 8) + ((c * W) >> 8); c is a run or a splat.
inline __m128i Lerp8V(__m128i s, __m128i c, __m128i w, __m128i iw) {
    // The callers build W and IW to sum to 256, and each product is floored on its own. s = c =
    // 255 therefore stays at or below 255.
    const __m128i zero = _mm_setzero_si128();
    auto half = [&](__m128i s16, __m128i c16) {
        return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s16, iw), 8),
                             _mm_srli_epi16(_mm_mullo_epi16(c16, w), 8));
    };
    return _mm_packus_epi16(half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(c, zero)),
                            half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(c, zero)));
}

inline __m128i Load16x8(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Load8x8(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void Store16x8(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline void Store8x8(std::uint8_t* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// Runs an 8-bit kernel over 8n bytes: whole vectors of 16, then one of 8.
template <class F>
inline void Bytes8n(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* m, int n, F f) {
    // A null s or m reads as zeros. Because count is a multiple of 8, the tail is exactly 8 bytes,
    // loaded and stored as 8, so nothing past 8n is touched.
    int count = 8 * n, i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i r = f(Load16x8(d + i), s ? Load16x8(s + i) : _mm_setzero_si128(),
                      m ? Load16x8(m + i) : _mm_setzero_si128());
        Store16x8(d + i, r);
    }
    if (i < count) {
        __m128i r = f(Load8x8(d + i), s ? Load8x8(s + i) : _mm_setzero_si128(),
                      m ? Load8x8(m + i) : _mm_setzero_si128());
        Store8x8(d + i, r);
    }
}

void StridedMasked16(std::uint16_t* dst, std::uint16_t v, const std::uint16_t* src,
                     const std::uint16_t* mask, int width, int height, int step, int dstRowStep,
                     int srcRowStep, int maskRowStep) {
    // Height below 1 skips the row loop. Each row starts from the row pointers, and the walked
    // copies d, s and m move by step.
    if (width < 1) return;
    const int groups = width / 4, rem = width % 4;
    // With step -1 each pointer names the rightmost sample of its group, so a group's load starts
    // 3 below it, or 7 below for a pair.
    const std::ptrdiff_t back = step > 0 ? 0 : -3;
    const __m128i vv = Splat16(v);
    for (int y = 0; y < height; ++y) {
        std::uint16_t* d = dst;
        const std::uint16_t* s = src;
        const std::uint16_t* m = mask;
        // Leftover samples go first in walk order, leaving whole groups of four. For example,
        // width 11 gives 3 scalar samples and 2 groups.
        for (int i = 0; i < rem; ++i) {
            MaskedSample16(d, s ? *s : v, *m);
            d += step;
            m += step;
            if (s) s += step;
        }
        // Two groups per step give the same result as one at a time unless a
        // source row overlaps the destination row by less than 8 samples.
        const std::ptrdiff_t gap =
            s ? (static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(s)) -
                 static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(d))) / 2
              : 0;
        // gap is s - d in samples. With gap -4 and step +1, group two's source is group one's
        // freshly written destination: one at a time reads the new values, while a pair would read
        // the old ones. gap 0 is exact because each lane reads only its own sample.
        const bool pairs = gap == 0 || gap >= 8 || gap <= -8;
        const std::ptrdiff_t pairBack = step > 0 ? 0 : -7;
        int g = 0;
        for (; pairs && g + 2 <= groups; g += 2) {
            __m128i mv = Load8x16(m + pairBack);
            // A pair is skipped only if all 8 mask lanes are zero. Otherwise MaskedGroups16V still
            // decides each group of four on its own.
            int empty = _mm_movemask_epi8(_mm_cmpeq_epi16(mv, _mm_setzero_si128()));
            if (empty != 0xFFFF) {
                __m128i sv = s ? Load8x16(s + pairBack) : vv;
                Store8x16(d + pairBack, MaskedGroups16V(Load8x16(d + pairBack), sv, mv));
            }
            d += 8 * step;
            m += 8 * step;
            if (s) s += 8 * step;
        }
        for (; g < groups; ++g) {
            __m128i mv = Load4x16(m + back);
            // The 64-bit load zeroes the upper four lanes, so only the low 8 movemask bits
            // describe this group.
            int empty = _mm_movemask_epi8(_mm_cmpeq_epi16(mv, _mm_setzero_si128())) & 0xFF;
            if (empty != 0xFF) {
                __m128i sv = s ? Load4x16(s + back) : vv;
                Store4x16(d + back, MaskedGroups16V(Load4x16(d + back), sv, mv));
            }
            d += 4 * step;
            m += 4 * step;
            if (s) s += 4 * step;
        }
        // Row steps move the row-start pointers, so pixelStep has no effect on how rows advance.
        dst += dstRowStep;
        mask += maskRowStep;
        if (src) src += srcRowStep;
    }
}

// rem samples by the scalar scaling, then the rest in packed lanes; k is used
// when mask is null.
void ScaleRun16(std::uint16_t* buf, const std::uint16_t* mask, std::uint16_t k, int n, int rem) {
    // The packed lane is Widen13(mulhi(f / 2, Q14(s))), at most 32767 * 16384 >> 16 = 8191. For k
    // = 65535 and s = 65535 that gives 8191, which widens to 65535. Leading rem samples use the
    // scalar Scale16.
    if (n < 1) return;
    int i = 0;
    for (; i < rem; ++i) buf[i] = Scale16(buf[i], mask ? mask[i] : k);
    const __m128i kv = _mm_srli_epi16(Splat16(k), 1);
    for (; i + 8 <= n; i += 8) {
        __m128i f = mask ? _mm_srli_epi16(Load8x16(mask + i), 1) : kv;
        Store8x16(buf + i, Widen13V(_mm_mulhi_epu16(f, Q14V(Load8x16(buf + i)))));
    }
    // When rem is n % 8, what remains is a multiple of 8, so this step never runs. It runs only
    // for strided rows, where rem is width % 4: width 14 gives 2 scalar, 8 packed and then 4
    // packed.
    if (i + 4 <= n) {
        __m128i f = mask ? _mm_srli_epi16(Load4x16(mask + i), 1) : kv;
        Store4x16(buf + i, Widen13V(_mm_mulhi_epu16(f, Q14V(Load4x16(buf + i)))));
    }
}

}  // namespace

void LerpToColor16(std::uint16_t* buf, std::uint16_t c, std::uint16_t w, int n) {
    // w 0 leaves the samples and 65535 stores c exactly. Any other weight computes the colour term
    // once in scalar form, and each sample adds its own term before the 14-bit sum is widened.
    if (n < 1 || w == 0) return;
    const int count = 8 * n;
    if (w == 0xFFFF) {
        for (int i = 0; i < count; i += 8) Store8x16(buf + i, Splat16(c));
        return;
    }
    const __m128i a = Splat16(MulHi(c >> 1, Half(w)));
    const __m128i iw = Splat16(Half(65535 - w));
    for (int i = 0; i < count; i += 8) {
        __m128i s = Load8x16(buf + i);
        Store8x16(buf + i, Widen14V(_mm_add_epi16(a, _mm_mulhi_epu16(_mm_srli_epi16(s, 1), iw))));
    }
}

void LerpToSource16(std::uint16_t* dst, const std::uint16_t* src, std::uint16_t w, int n) {
    // Same contract as LerpToColor16, but both terms come per sample, from dst and src.
    if (n < 1 || w == 0) return;
    const int count = 8 * n;
    if (w == 0xFFFF) {
        for (int i = 0; i < count; i += 8) Store8x16(dst + i, Load8x16(src + i));
        return;
    }
    const __m128i wv = Splat16(Half(w));
    const __m128i iw = Splat16(Half(65535 - w));
    for (int i = 0; i < count; i += 8) {
        __m128i s = _mm_srli_epi16(Load8x16(dst + i), 1);
        __m128i c = _mm_srli_epi16(Load8x16(src + i), 1);
        Store8x16(dst + i, Widen14V(_mm_add_epi16(_mm_mulhi_epu16(c, wv), _mm_mulhi_epu16(s, iw))));
    }
}

void LerpToColor8(std::uint8_t* buf, std::uint8_t c, std::uint8_t w, int n) {
    // W and IW always sum to 256, because exactly one of w and 255 - w is at least 128: w 100
    // gives 100 and 156, and w 200 gives 201 and 55. With no early return, w 0 gives (s * 256) >>
    // 8 = s and w 255 gives c.
    if (n < 1) return;
    const std::uint32_t iwv = 255u - w;
    const __m128i wv = Splat16(w + (w >> 7));
    const __m128i iw = Splat16(iwv + (iwv >> 7));
    const __m128i cv = _mm_set1_epi8(static_cast<char>(c));
    Bytes8n(buf, nullptr, nullptr, n, [&](__m128i s, __m128i, __m128i) { return Lerp8V(s, cv, wv, iw); });
}

void LerpToSource8(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t w, int n) {
    if (n < 1) return;
    const std::uint32_t iwv = 255u - w;
    const __m128i wv = Splat16(w + (w >> 7));
    const __m128i iw = Splat16(iwv + (iwv >> 7));
    Bytes8n(dst, src, nullptr, n, [&](__m128i s, __m128i c, __m128i) { return Lerp8V(s, c, wv, iw); });
}

void LerpToColorMasked16(std::uint16_t* buf, std::uint16_t c, const std::uint16_t* mask, int n) {
    const __m128i cv = Splat16(c);
    for (int i = 0; i < 8 * n; i += 8) {
        __m128i m = Load8x16(mask + i);
        int empty = _mm_movemask_epi8(_mm_cmpeq_epi16(m, _mm_setzero_si128()));
        // Skipping matches MaskedGroups16V, since every group of an all-zero vector keeps s. For n
        // below 1 the loop never runs.
        if (empty == 0xFFFF) continue;  // sparse masks cost a load and a test
        // Solid coverage (inside shapes and strokes) is the colour itself.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(m, _mm_set1_epi16(-1))) == 0xFFFF) {
            // Equals what MaskedGroups16V gives when every group is full.
            Store8x16(buf + i, cv);
            continue;
        }
        Store8x16(buf + i, MaskedGroups16V(Load8x16(buf + i), cv, m));
    }
}

void LerpToSourceMasked16(std::uint16_t* dst, const std::uint16_t* src,
                          const std::uint16_t* mask, int n) {
    for (int i = 0; i < 8 * n; i += 8) {
        __m128i m = Load8x16(mask + i);
        int empty = _mm_movemask_epi8(_mm_cmpeq_epi16(m, _mm_setzero_si128()));
        if (empty == 0xFFFF) continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(m, _mm_set1_epi16(-1))) == 0xFFFF) {
            // An all-full vector copies src exactly; an all-empty one leaves dst unread and
            // unwritten.
            Store8x16(dst + i, Load8x16(src + i));
            continue;
        }
        Store8x16(dst + i, MaskedGroups16V(Load8x16(dst + i), Load8x16(src + i), m));
    }
}

// The masked lerp of base toward target(i) into out, out of place: the
// vectors an in-place run would skip take base's samples.
template <class Target>
inline void MaskedLerp16From(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* mask, int n,
                             Target target) {
    // Every vector is stored, because the out of place form must carry base even where nothing
    // changes. base is loaded before the store, so out == base gives the in-place result.
    for (int i = 0; i < 8 * n; i += 8) {
        const __m128i m = Load8x16(mask + i);
        const __m128i b = Load8x16(base + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(m, _mm_setzero_si128())) == 0xFFFF) {
            Store8x16(out + i, b);
        } else if (_mm_movemask_epi8(_mm_cmpeq_epi16(m, _mm_set1_epi16(-1))) == 0xFFFF) {
            Store8x16(out + i, target(i));
        } else {
            Store8x16(out + i, MaskedGroups16V(b, target(i), m));
        }
    }
}

void LerpToColorMasked16From(std::uint16_t* out, const std::uint16_t* base, std::uint16_t c,
                             const std::uint16_t* mask, int n) {
    const __m128i cv = Splat16(c);
    MaskedLerp16From(out, base, mask, n, [&](int) { return cv; });
}

void LerpToSourceMasked16From(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* src,
                              const std::uint16_t* mask, int n) {
    MaskedLerp16From(out, base, mask, n, [&](int i) { return Load8x16(src + i); });
}

// The masked lerp over 8n bytes toward target(i) (16 bytes at i). Masks of
// shapes and text are empty or full in long runs: such a vector keeps the
// samples or takes the target, the bytes the lerp gives there.
template <class Target>
inline void MaskedLerp8n(std::uint8_t* d, const std::uint8_t* m, int n, Target target) {
    // The shortcuts store the same bytes the lerp would, since M 0 gives s and M 256 gives c.
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi8(-1);
    const int count = 8 * n;
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i mv = Load16x8(m + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(mv, zero)) == 0xFFFF) continue;
        const __m128i c = target(i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(mv, full)) == 0xFFFF) {
            Store16x8(d + i, c);
            continue;
        }
        Store16x8(d + i, MaskedLerp8V(Load16x8(d + i), c, mv));
    }
    // The 8-byte tail always runs the lerp. Its upper lanes see a zero mask and zero samples, and
    // only the low 8 bytes are stored.
    if (i < count) Store8x8(d + i, MaskedLerp8V(Load8x8(d + i), target(i), Load8x8(m + i)));
}

void LerpToColorMasked8(std::uint8_t* buf, std::uint8_t c, const std::uint8_t* mask, int n) {
    if (n < 1) return;
    const __m128i cv = _mm_set1_epi8(static_cast<char>(c));
    MaskedLerp8n(buf, mask, n, [&](int) { return cv; });
}

void LerpToSourceMasked8(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                         int n) {
    if (n < 1) return;
    const int count = 8 * n;
    // The last 8 bytes are read as 8, never past the source.
    MaskedLerp8n(dst, mask, n, [&](int i) { return i + 16 <= count ? Load16x8(src + i) : Load8x8(src + i); });
}

void FillMasked16Strided(std::uint16_t* dst, std::uint16_t v, const std::uint16_t* mask,
                         int width, int height, int pixelStep, int dstRowStep,
                         int maskRowStep) {
    // A null src makes every sample move toward v; the source row step of 0 is never used.
    StridedMasked16(dst, v, nullptr, mask, width, height, pixelStep, dstRowStep, 0, maskRowStep);
}

void CopyMasked16Strided(std::uint16_t* dst, const std::uint16_t* src,
                         const std::uint16_t* mask, int width, int height, int pixelStep,
                         int dstRowStep, int srcRowStep, int maskRowStep) {
    // v 0 is never read, since a non-null src supplies every target.
    StridedMasked16(dst, 0, src, mask, width, height, pixelStep, dstRowStep, srcRowStep,
                    maskRowStep);
}

void Scale16ByConstant(std::uint16_t* buf, std::uint16_t k, int n) {
    // rem is n % 8, so only the 8-lane loop runs after the scalar head. For example, n 21 gives 5
    // scalar samples and two vectors.
    ScaleRun16(buf, nullptr, k, n, n % 8);
}

void Scale16ByMask(std::uint16_t* buf, const std::uint16_t* mask, int n) {
    ScaleRun16(buf, mask, 0, n, n % 8);
}

void Scale16ByMaskStrided(std::uint16_t* buf, const std::uint16_t* mask, int width, int height,
                          int bufRowStep, int maskRowStep) {
    // Each row scales width % 4 leading samples in scalar form. Widths below 4 are scalar
    // throughout, and widths below 1 do nothing.
    for (int y = 0; y < height; ++y, buf += bufRowStep, mask += maskRowStep)
        ScaleRun16(buf, mask, 0, width, width % 4);
}

}  // namespace VQ::PackedFormSse2

#endif  // VQ_HAVE_PACKED_SSE2
