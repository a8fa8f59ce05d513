/*
 * Turns rows of 16-bit RGB samples into a tinted monochrome. Each pixel's weighted luminance is
 * scaled by one tint per channel; with keepGrey, a pixel whose three samples are equal is copied
 * unchanged instead. A portable loop and an SSE2 loop that takes eight pixels at a time compute
 * the same values, and the SSE2 loop hands any remainder to the portable one. The From variants
 * read separate source rows, while the in-place variants pass the output rows as their sources.
 * __SSE2__ fixes at compile time which path MonoRowFrom and MonoRow take, and PointKernelsHaveSse2
 * reports that choice.
 */
#include "engine/filters/point_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VQ {

namespace {

// Brings the product of two 16-bit values back to 16 bits. t is (a * b) >> 16, and adding t's top
// bit lifts the full-scale case: 0xFFFF times 0xFFFF gives t = 0xFFFE, then 0xFFFF. The product
// 0xFFFE0001 still fits in 32 bits.
std::uint16_t MonoScale(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = (a * b) >> 16;
    return static_cast<std::uint16_t>(t + (t >> 15));
}

}  // namespace

void MonoRowFromPortable(int n, const std::uint16_t* sr, const std::uint16_t* sg, const std::uint16_t* sb,
                         std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR,
                         std::uint16_t tintG, std::uint16_t tintB, bool keepGrey) {
    for (int i = 0; i < n; ++i) {
        // All three samples are read before any output is written, so an in-place call, whose
        // output rows are its source rows, still sees the original values.
        const std::uint32_t red = sr[i], green = sg[i], blue = sb[i];
        if (keepGrey && red == green && green == blue) {
            r[i] = static_cast<std::uint16_t>(red);
            g[i] = static_cast<std::uint16_t>(green);
            b[i] = static_cast<std::uint16_t>(blue);
            continue;
        }
        // The weights 76, 151 and 29 sum to 256, so shifting by 8 gives a weighted mean in
        // 0..0xFFFF. A grey of 0x4000 gives f = 0x4000.
        const std::uint32_t f = (29 * blue + 151 * green + 76 * red) >> 8;
        // With a tint of 0xFFFF, that grey 0x4000 comes out as 0x3FFF. Copying equal samples under
        // keepGrey avoids this drift.
        r[i] = MonoScale(tintR, f);
        g[i] = MonoScale(tintG, f);
        b[i] = MonoScale(tintB, f);
    }
}

void MonoRowPortable(int n, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR,
                     std::uint16_t tintG, std::uint16_t tintB, bool keepGrey) {
    MonoRowFromPortable(n, r, g, b, r, g, b, tintR, tintG, tintB, keepGrey);
}

#if defined(__SSE2__)

namespace {

// The full 32-bit products of eight unsigned samples and a constant, added
// into the low and high halves.
inline void MonoMultiplyAdd(__m128i v, __m128i c, __m128i& low, __m128i& high) {
    // _mm_mullo_epi16 gives the low 16 bits and _mm_mulhi_epu16 the unsigned high 16 bits of each
    // product. Interleaving them rebuilds the eight 32-bit products, four in each half.
    const __m128i lo = _mm_mullo_epi16(v, c);
    const __m128i hi = _mm_mulhi_epu16(v, c);
    low = _mm_add_epi32(low, _mm_unpacklo_epi16(lo, hi));
    high = _mm_add_epi32(high, _mm_unpackhi_epi16(lo, hi));
}

// Eight values of 0..0xFFFF held in two sets of 32 bits, packed to 16 bits
// (SSE2 packs only with signed saturation: through a bias).
inline __m128i MonoPack(__m128i low, __m128i high) {
    // Subtracting 0x8000 moves 0..0xFFFF into the signed 16-bit range, so the saturating pack
    // leaves values intact. Adding 0x8000 back in 16 bits restores them.
    const __m128i bias = _mm_set1_epi32(0x8000);
    return _mm_add_epi16(_mm_packs_epi32(_mm_sub_epi32(low, bias), _mm_sub_epi32(high, bias)),
                         _mm_set1_epi16(static_cast<short>(0x8000)));
}

inline __m128i MonoScaleBy(__m128i tint, __m128i f) {
    // _mm_mulhi_epu16 yields (tint * f) >> 16, so this matches MonoScale lane for lane.
    const __m128i t = _mm_mulhi_epu16(tint, f);
    return _mm_add_epi16(t, _mm_srli_epi16(t, 15));
}

}  // namespace

void MonoRowFromSse2(int n, const std::uint16_t* sr, const std::uint16_t* sg, const std::uint16_t* sb,
                     std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR, std::uint16_t tintG,
                     std::uint16_t tintB, bool keepGrey) {
    const __m128i weightR = _mm_set1_epi16(76), weightG = _mm_set1_epi16(151), weightB = _mm_set1_epi16(29);
    const __m128i tr = _mm_set1_epi16(static_cast<short>(tintR));
    const __m128i tg = _mm_set1_epi16(static_cast<short>(tintG));
    const __m128i tb = _mm_set1_epi16(static_cast<short>(tintB));
    const __m128i keep = keepGrey ? _mm_set1_epi16(-1) : _mm_setzero_si128();
    int i = 0;
    // Only whole groups of eight go through this loop. When n is below 8 it does not run, and the
    // portable call handles the whole row.
    for (; i + 8 <= n; i += 8) {
        // All loads happen before the stores below, which keeps in-place rows correct here too.
        const __m128i red = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sr + i));
        const __m128i green = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sg + i));
        const __m128i blue = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sb + i));
        __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
        // Each sum is at most 256 * 0xFFFF, which fits in 32 bits. Shifting by 8 then gives the
        // same f as the portable loop.
        MonoMultiplyAdd(blue, weightB, low, high);
        MonoMultiplyAdd(green, weightG, low, high);
        MonoMultiplyAdd(red, weightR, low, high);
        const __m128i f = MonoPack(_mm_srli_epi32(low, 8), _mm_srli_epi32(high, 8));
        // Pixels kept as they are: keepGrey and three equal samples.
        const __m128i same =
            _mm_and_si128(keep, _mm_and_si128(_mm_cmpeq_epi16(red, green), _mm_cmpeq_epi16(green, blue)));
        // Bitwise select: lanes where same is all ones keep the source sample, and the other lanes
        // take the tinted value.
        const auto pick = [&](__m128i old, __m128i tinted) {
            return _mm_or_si128(_mm_and_si128(same, old), _mm_andnot_si128(same, tinted));
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), pick(red, MonoScaleBy(tr, f)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), pick(green, MonoScaleBy(tg, f)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), pick(blue, MonoScaleBy(tb, f)));
    }
    // Handles the remaining n - i pixels, always fewer than eight.
    MonoRowFromPortable(n - i, sr + i, sg + i, sb + i, r + i, g + i, b + i, tintR, tintG, tintB, keepGrey);
}

void MonoRowSse2(int n, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR,
                 std::uint16_t tintG, std::uint16_t tintB, bool keepGrey) {
    MonoRowFromSse2(n, r, g, b, r, g, b, tintR, tintG, tintB, keepGrey);
}

bool PointKernelsHaveSse2() { return true; }

void MonoRowFrom(int n, const std::uint16_t* sr, const std::uint16_t* sg, const std::uint16_t* sb, std::uint16_t* r,
                 std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR, std::uint16_t tintG, std::uint16_t tintB,
                 bool keepGrey) {
    MonoRowFromSse2(n, sr, sg, sb, r, g, b, tintR, tintG, tintB, keepGrey);
}

void MonoRow(int n, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR, std::uint16_t tintG,
             std::uint16_t tintB, bool keepGrey) {
    MonoRowSse2(n, r, g, b, tintR, tintG, tintB, keepGrey);
}

#else

// Without SSE2, the Sse2-named functions run the portable loops and PointKernelsHaveSse2 returns
// false.
void MonoRowFromSse2(int n, const std::uint16_t* sr, const std::uint16_t* sg, const std::uint16_t* sb,
                     std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR, std::uint16_t tintG,
                     std::uint16_t tintB, bool keepGrey) {
    MonoRowFromPortable(n, sr, sg, sb, r, g, b, tintR, tintG, tintB, keepGrey);
}

void MonoRowSse2(int n, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR,
                 std::uint16_t tintG, std::uint16_t tintB, bool keepGrey) {
    MonoRowPortable(n, r, g, b, tintR, tintG, tintB, keepGrey);
}

bool PointKernelsHaveSse2() { return false; }

void MonoRowFrom(int n, const std::uint16_t* sr, const std::uint16_t* sg, const std::uint16_t* sb, std::uint16_t* r,
                 std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR, std::uint16_t tintG, std::uint16_t tintB,
                 bool keepGrey) {
    MonoRowFromPortable(n, sr, sg, sb, r, g, b, tintR, tintG, tintB, keepGrey);
}

void MonoRow(int n, std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, std::uint16_t tintR, std::uint16_t tintG,
             std::uint16_t tintB, bool keepGrey) {
    MonoRowPortable(n, r, g, b, tintR, tintG, tintB, keepGrey);
}

#endif

}  // namespace VQ
