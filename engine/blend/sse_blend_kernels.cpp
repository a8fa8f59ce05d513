// SSE forms of the compositor, product and whole-colour kernels.

#include "engine/blend/sse_blend_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace VQ {

#if defined(__x86_64__) || defined(__i386__)

namespace {

using V = __m128i;
using F = __m128;

inline V LoadV(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
// Reads only 64 bits (four samples) and zeroes the upper lanes; Store4 likewise writes just four
// samples, so the four-sample steps touch only their own group.
inline V Load4(const void* p) { return _mm_loadl_epi64(static_cast<const V*>(p)); }
inline void StoreV(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
inline void Store4(void* p, V v) { _mm_storel_epi64(static_cast<V*>(p), v); }
inline V OnesV() { return _mm_set1_epi32(-1); }
inline V NotV(V x) { return _mm_xor_si128(x, OnesV()); }
// Bitwise choice, so each mask lane must be all ones or all zeros, as the compare results passed
// in always are.
inline V SelectV(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }

// The high half of the 32-bit product, plus one where the saturating x + y reaches 65535. Example:
// x = 65535, y = 32768 gives (65535 × 32768) >> 16 = 32767; the sum saturates, so the result is
// 32768. Two full values give 65534 + 1 = 65535.
inline V Product(V x, V y) {
    // The compare yields -1 in each saturated lane, so the subtraction on the next line adds one
    // there.
    const V full = _mm_cmpeq_epi16(_mm_adds_epu16(x, y), OnesV());
    return _mm_sub_epi16(_mm_mulhi_epu16(x, y), full);
}

// Each plane is weighted by a high-half product and the terms are joined with saturating adds.
// Example: white (65535 in all three) gives 19659 + 38665 + 7209 = 65533.
inline V Luma(V r, V g, V b) {
    // 38666 is past the signed 16-bit range, hence the cast; the bit pattern is unchanged and the
    // unsigned multiply reads it back as 38666.
    const V rg = _mm_adds_epu16(_mm_mulhi_epu16(r, _mm_set1_epi16(19660)),
                                _mm_mulhi_epu16(g, _mm_set1_epi16(static_cast<short>(38666))));
    return _mm_adds_epu16(rg, _mm_mulhi_epu16(b, _mm_set1_epi16(7210)));
}

// The caller's control register comes back when the kernel ends.
class SseControlScope {
public:
    // The OR keeps every bit the caller already set; the destructor writes back the exact saved
    // word, so the change lasts only as long as the scope.
    SseControlScope() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x9FBFu); }
    ~SseControlScope() { _mm_setcsr(saved_); }
    // No copies, so the saved word is written back exactly once.
    SseControlScope(const SseControlScope&) = delete;
    SseControlScope& operator=(const SseControlScope&) = delete;

private:
    unsigned saved_;
};

// 32-bit values 0..65535 to 16-bit lanes.
inline V Pack32To16(V lo, V hi) {
    // packs_epi32 saturates signed values, so shifting 0..65535 down by 32768 first lets it keep
    // them exactly; the XOR flips the sign bit back, adding 32768. Example: 65535 becomes 32767,
    // packs as 0x7FFF, and the XOR gives 65535.
    const V bias32 = _mm_set1_epi32(32768);
    const V packed = _mm_packs_epi32(_mm_sub_epi32(lo, bias32), _mm_sub_epi32(hi, bias32));
    return _mm_xor_si128(packed, _mm_set1_epi16(-32768));
}

// Four quotients round(round(mn / mx) * 65535) from 32-bit lanes; mx is at least 1.
inline V Quotient4(V mn, V mx) {
    // The conversion back rounds by the control register's mode, which is why ComposeMasksSse16
    // holds SseControlScope. Example under rounding to nearest: mn = 1, mx = 2 gives 0.5 × 65535 =
    // 32767.5, rounded to the even 32768.
    const F ratio = _mm_div_ps(_mm_cvtepi32_ps(mn), _mm_cvtepi32_ps(mx));
    return _mm_cvtps_epi32(_mm_mul_ps(ratio, _mm_set1_ps(65535.0f)));
}

// Eight samples with no group shortcut. The halved coverages fit 15 bits, so
// the signed 16-bit min and max order them exactly, and max(h, 1) taken before
// the conversion equals the single-precision max with 1.0. Each lane mixes R
// with the colour of the larger coverage, so that colour is picked first and
// one product serves both directions.
inline V MixEight(V a, V b, V r, V m1, V m2) {
    const V zero = _mm_setzero_si128();
    const V h1 = _mm_srli_epi16(m1, 1), h2 = _mm_srli_epi16(m2, 1);
    const V mn = _mm_min_epi16(h1, h2);
    // When both halves are 0 the quotient becomes 0 / 1 = 0.
    const V mx = _mm_max_epi16(_mm_max_epi16(h1, h2), _mm_set1_epi16(1));
    // Zero-extends the low and high four lanes to 32 bits, divides each set and packs them back in
    // their original order. Example: h1 = 30000, h2 = 10000 gives q near a third of 65535, about
    // 21845.
    const V q = Pack32To16(Quotient4(_mm_unpacklo_epi16(mn, zero), _mm_unpacklo_epi16(mx, zero)),
                           Quotient4(_mm_unpackhi_epi16(mn, zero), _mm_unpackhi_epi16(mx, zero)));
    const V towardTop = _mm_cmpgt_epi16(h2, h1);
    const V other = SelectV(towardTop, b, a);
    // The chosen colour gets weight 65535 − q and R gets q: in the example the base, with the
    // larger coverage, keeps about two thirds and R about a third; equal coverages give q = 65535,
    // nearly pure R.
    return _mm_adds_epu16(Product(other, NotV(q)), Product(r, q));
}

// Eight samples: the group shortcuts (tested per group of four as two 32-bit
// halves) over the mix. Once a group's halves match, a 32-bit lane test speaks
// for the whole group.
inline V ComposeEight(V a, V b, V r, V m1, V m2) {
    const V zero = _mm_setzero_si128();
    // Shuffle 0xB1 swaps neighbouring 32-bit lanes, so a group's compare is all ones only when its
    // samples 0–1 equal its samples 2–3.
    const V m1Halves = _mm_cmpeq_epi32(m1, _mm_shuffle_epi32(m1, 0xB1));
    const V m2Halves = _mm_cmpeq_epi32(m2, _mm_shuffle_epi32(m2, 0xB1));
    const V m1Empty = _mm_cmpeq_epi32(m1, zero);
    // Most partial coverage fails the halves tests at once.
    if (_mm_movemask_epi8(_mm_and_si128(m1Halves, _mm_or_si128(m2Halves, m1Empty))) == 0)
        return MixEight(a, b, r, m1, m2);
    // A base coverage of 0 takes the top; it is tested before the others, so a group with both
    // coverages 0 takes the top.
    const V takeTop = _mm_and_si128(m1Halves, m1Empty);
    const V rest = _mm_andnot_si128(takeTop, _mm_and_si128(m1Halves, m2Halves));
    const V takeBase = _mm_and_si128(rest, _mm_cmpeq_epi32(m2, zero));
    const V takeBlend = _mm_andnot_si128(takeBase, _mm_and_si128(rest, _mm_cmpeq_epi32(m1, m2)));
    const V shortcut = _mm_or_si128(takeTop, _mm_or_si128(takeBase, takeBlend));
    const int hits = _mm_movemask_epi8(shortcut);
    // When every group takes a shortcut the division is skipped and the zero stands unused.
    const V general = hits == 0xFFFF ? zero : MixEight(a, b, r, m1, m2);
    // The three shortcuts exclude one another.
    const V picked = _mm_or_si128(_mm_and_si128(takeTop, b),
                                  _mm_or_si128(_mm_and_si128(takeBase, a), _mm_and_si128(takeBlend, r)));
    // Shortcut lanes take the picked sample, every other lane the mix.
    return _mm_or_si128(picked, _mm_andnot_si128(shortcut, general));
}

template <class Op>
void ProductRun(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* top, int bytes, Op op) {
    // Whole groups of eight only: bytes = 8192 gives n = 4096 and 512 steps; bytes = 20 gives n =
    // 8, and the last two samples stay unwritten.
    const int n = bytes / 16 * 8;
    for (int i = 0; i < n; i += 8) StoreV(out + i, op(LoadV(base + i), LoadV(top + i)));
}

// Four pixels of six planes widened to 32-bit lanes.
struct Pixels4 {
    V r, g, b;
};
// Four samples zero-extended to 32-bit lanes, so the differences below can go negative.
inline V Widen(const std::uint16_t* p) { return _mm_unpacklo_epi16(Load4(p), _mm_setzero_si128()); }
inline V LumaOf4(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b) {
    return _mm_unpacklo_epi16(Luma(Load4(r), Load4(g), Load4(b)), _mm_setzero_si128());
}

inline V ToSamples(F v) {
    // Clamping to 0..65535 first keeps Pack32To16's input range; both halves carry the same four
    // values and Store4 writes only the low ones.
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(65535.0f));
    const V i = _mm_cvtps_epi32(v);
    return Pack32To16(i, i);
}

// cr and cb are the red and blue differences from a luminance, which may be negative; red and blue
// add them back to y, and green subtracts weighted shares of both.
void Rebuild4(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, V y, V cr, V cb) {
    const F fy = _mm_cvtepi32_ps(y), fr = _mm_cvtepi32_ps(cr), fb = _mm_cvtepi32_ps(cb);
    const F red = _mm_add_ps(fy, fr);
    const F green = _mm_sub_ps(_mm_sub_ps(fy, _mm_mul_ps(fr, _mm_set1_ps(0.5084746479988098f))),
                               _mm_mul_ps(fb, _mm_set1_ps(0.18644069135189056f)));
    const F blue = _mm_add_ps(fy, fb);
    Store4(r, ToSamples(red));
    Store4(g, ToSamples(green));
    Store4(b, ToSamples(blue));
}

}  // namespace

void ComposeMasksSse16(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b,
                       const std::uint16_t* r, const std::uint16_t* m1, const std::uint16_t* m2,
                       int bytes) {
    SseControlScope control;
    // n is a multiple of four, so after the eight-sample loop at most one group of four remains.
    // Example: bytes = 24 gives n = 12: one eight-sample step, then samples 8..11 through
    // ComposeGroup.
    const int groups = bytes / 8;
    const int n = groups * 4;
    int i = 0;
    // Sixteen samples a round: both halves are read before either is stored,
    // so out may be the base array.
    for (; i + 16 <= n; i += 16) {
        const V lo = ComposeEight(LoadV(a + i), LoadV(b + i), LoadV(r + i), LoadV(m1 + i), LoadV(m2 + i));
        const V hi = ComposeEight(LoadV(a + i + 8), LoadV(b + i + 8), LoadV(r + i + 8), LoadV(m1 + i + 8),
                                  LoadV(m2 + i + 8));
        StoreV(out + i, lo);
        StoreV(out + i + 8, hi);
    }
    for (; i + 8 <= n; i += 8)
        StoreV(out + i, ComposeEight(LoadV(a + i), LoadV(b + i), LoadV(r + i), LoadV(m1 + i), LoadV(m2 + i)));
    if (i < n) SseBlendReference::ComposeGroup(out + i, a + i, b + i, r + i, m1 + i, m2 + i);
}

void LumaTileSse16(std::uint16_t* out, const std::uint16_t* red, const std::uint16_t* green,
                   const std::uint16_t* blue, int bytes) {
    // Whole groups of four; a last group of four uses the 64-bit load and store. No control scope
    // is taken because the luminance is integer only.
    const int n = bytes / 8 * 4;
    int i = 0;
    for (; i + 8 <= n; i += 8) StoreV(out + i, Luma(LoadV(red + i), LoadV(green + i), LoadV(blue + i)));
    if (i < n) Store4(out + i, Luma(Load4(red + i), Load4(green + i), Load4(blue + i)));
}

void MultiplyTileSse16(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* top, int bytes) {
    ProductRun(out, base, top, bytes, [](V b, V t) { return Product(b, t); });
}

void MultiplyInverseTileSse16(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* top,
                              int bytes) {
    ProductRun(out, base, top, bytes, [](V b, V t) { return Product(b, NotV(t)); });
}

void ScreenTileSse16(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* top, int bytes) {
    // NotV is 65535 − x per lane, so this is 65535 − P(65535 − t, 65535 − b).
    ProductRun(out, base, top, bytes, [](V b, V t) { return NotV(Product(NotV(t), NotV(b))); });
}

void CappedAddTileSse16(std::uint16_t* br, std::uint16_t* bg, std::uint16_t* bb, const std::uint16_t* tr,
                        const std::uint16_t* tg, const std::uint16_t* tb, int bytes) {
    const int n = bytes / 16 * 8;
    for (int i = 0; i < n; i += 8) {
        const V r = _mm_srli_epi16(LoadV(br + i), 1), g = _mm_srli_epi16(LoadV(bg + i), 1),
                b = _mm_srli_epi16(LoadV(bb + i), 1);
        // m is the largest halved base plane of each pixel; the top's halved plane is capped at m
        // before it is added.
        const V m = _mm_max_epi16(_mm_max_epi16(r, g), b);
        auto add = [&m](V half, const std::uint16_t* top) {
            // Halves keep s at most 65534, so the 16-bit add cannot wrap. Example: base R 100 with
            // G and B 0, top R 60000: halves 50 and 30000, capped at 50, s = 100, result 200.
            const V s = _mm_add_epi16(half, _mm_min_epi16(_mm_srli_epi16(LoadV(top), 1), m));
            const V d = _mm_adds_epu16(s, s);
            // Doubling drops the low bit; ORing in d >> 15 sets it again where d reaches 32768.
            // Example: s = 20000 doubles to 40000 and becomes 40001, while full inputs saturate at
            // 65535.
            return _mm_or_si128(d, _mm_srli_epi16(d, 15));
        };
        StoreV(br + i, add(r, tr + i));
        StoreV(bg + i, add(g, tg + i));
        StoreV(bb + i, add(b, tb + i));
    }
}

void MultiplyScreenTileSse16(std::uint16_t* br, std::uint16_t* bg, std::uint16_t* bb,
                             const std::uint16_t* tr, const std::uint16_t* tg, const std::uint16_t* tb,
                             int bytes) {
    const int n = bytes / 16 * 8;
    for (int i = 0; i < n; i += 8) {
        // The top's luminance l weights the mix: each plane gets the multiply result times 65535 −
        // l plus the screen result times l, added with saturation.
        const V l = Luma(LoadV(tr + i), LoadV(tg + i), LoadV(tb + i));
        const V lc = NotV(l);
        // mix reads its base plane before storing over it, and l comes from the top alone, so each
        // plane's step is independent.
        auto mix = [&](std::uint16_t* base, const std::uint16_t* top) {
            const V t = LoadV(top + i), b = LoadV(base + i);
            const V m = Product(t, b);
            const V s = NotV(Product(NotV(t), NotV(b)));
            StoreV(base + i, _mm_adds_epu16(Product(m, lc), Product(s, l)));
        };
        mix(br, tr);
        mix(bg, tg);
        mix(bb, tb);
    }
}

void ColorTileSse16(std::uint16_t* br, std::uint16_t* bg, std::uint16_t* bb, const std::uint16_t* tr,
                    const std::uint16_t* tg, const std::uint16_t* tb, int bytes) {
    // Needed for the float conversions in Rebuild4.
    SseControlScope control;
    const int n = bytes / 8 * 4;
    for (int i = 0; i < n; i += 4) {
        const V yt = LumaOf4(tr + i, tg + i, tb + i);
        const V yb = LumaOf4(br + i, bg + i, bb + i);
        // The base's luminance with the top's red and blue differences; the arguments, which read
        // the base, are evaluated before Rebuild4 stores.
        Rebuild4(br + i, bg + i, bb + i, yb, _mm_sub_epi32(Widen(tr + i), yt), _mm_sub_epi32(Widen(tb + i), yt));
    }
}

void LuminosityTileSse16(std::uint16_t* br, std::uint16_t* bg, std::uint16_t* bb,
                         const std::uint16_t* tr, const std::uint16_t* tg, const std::uint16_t* tb,
                         int bytes) {
    SseControlScope control;
    const int n = bytes / 8 * 4;
    for (int i = 0; i < n; i += 4) {
        const V yt = LumaOf4(tr + i, tg + i, tb + i);
        const V yb = LumaOf4(br + i, bg + i, bb + i);
        // The top's luminance with the base's differences; the base's samples are read here before
        // Rebuild4 overwrites them.
        Rebuild4(br + i, bg + i, bb + i, yt, _mm_sub_epi32(Widen(br + i), yb), _mm_sub_epi32(Widen(bb + i), yb));
    }
}

#else  // portable builds run the per-sample definitions

void ComposeMasksSse16(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b,
                       const std::uint16_t* r, const std::uint16_t* m1, const std::uint16_t* m2,
                       int bytes) {
    SseBlendReference::ComposeMasks(out, a, b, r, m1, m2, bytes);
}
void LumaTileSse16(std::uint16_t* out, const std::uint16_t* red, const std::uint16_t* green,
                   const std::uint16_t* blue, int bytes) {
    // The same counts as the SSE path: whole groups of four here, of eight for the products.
    for (int i = 0; i < bytes / 8 * 4; ++i) out[i] = SseBlendReference::Luma(red[i], green[i], blue[i]);
}
void MultiplyTileSse16(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* top, int bytes) {
    for (int i = 0; i < bytes / 16 * 8; ++i) out[i] = SseBlendReference::Product(base[i], top[i]);
}
void MultiplyInverseTileSse16(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* top,
                              int bytes) {
    for (int i = 0; i < bytes / 16 * 8; ++i) out[i] = SseBlendReference::Product(base[i], 65535u - top[i]);
}
void ScreenTileSse16(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* top, int bytes) {
    for (int i = 0; i < bytes / 16 * 8; ++i)
        out[i] = static_cast<std::uint16_t>(65535u - SseBlendReference::Product(65535u - top[i], 65535u - base[i]));
}
// groupBytes 16 means groups of eight samples and 8 means groups of four, matching the SSE loops'
// counts; the reference is called once per sample index.
#define VQ_WHOLE_COLOUR_LOOP(Name, Fn, groupBytes)                                                   \
    void Name(std::uint16_t* br, std::uint16_t* bg, std::uint16_t* bb, const std::uint16_t* tr,       \
              const std::uint16_t* tg, const std::uint16_t* tb, int bytes) {                           \
        std::uint16_t* base3[3] = {br, bg, bb};                                                       \
        const std::uint16_t* top3[3] = {tr, tg, tb};                                                  \
        for (int i = 0; i < bytes / groupBytes * (groupBytes / 2); ++i) SseBlendReference::Fn(base3, top3, i); \
    }
VQ_WHOLE_COLOUR_LOOP(CappedAddTileSse16, CappedAdd, 16)
VQ_WHOLE_COLOUR_LOOP(MultiplyScreenTileSse16, MultiplyScreen, 16)
VQ_WHOLE_COLOUR_LOOP(ColorTileSse16, Color, 8)
VQ_WHOLE_COLOUR_LOOP(LuminosityTileSse16, Luminosity, 8)
#undef VQ_WHOLE_COLOUR_LOOP

#endif

}  // namespace VQ
