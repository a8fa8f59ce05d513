// SSE2 form of the block arithmetic loops; eight 16-bit samples (sixteen
// bytes) per step. The pair tests of the portable form become 32-bit lane
// compares, so both forms give the same samples.

#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_SSE2)

#include <emmintrin.h>

namespace VQ::BlockArithKernels::Sse2 {

namespace {

// Unaligned load and store, so p needs no 16-byte alignment.
inline __m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Each result bit comes from a where the mask bit is set, else from b.
inline __m128i Select128(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// t := mulhi(a, b); t + (t >> 15).
inline __m128i Mul16(__m128i a, __m128i b) {
    // Adding t's top bit keeps a full sample full: 65535 times 65535 gives t = 65534, then 65535.
    __m128i t = _mm_mulhi_epu16(a, b);
    return _mm_add_epi16(t, _mm_srli_epi16(t, 15));
}

}  // namespace

void MultiplyValuePacked16(std::uint16_t* p, std::uint16_t f, int n) {
    const __m128i half = _mm_set1_epi16(static_cast<short>(f >> 1));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // Halving both factors caps t at 16383; t << 2 rescales it and t >> 12 refills the two
        // freed low bits, so p = f = 65535 gives 65532 | 3 = 65535.
        __m128i t = _mm_mulhi_epu16(_mm_srli_epi16(Load128(p + i), 1), half);
        Store128(p + i, _mm_or_si128(_mm_slli_epi16(t, 2), _mm_srli_epi16(t, 12)));
    }
    // The remaining fewer than eight samples go through the portable loop.
    Portable::MultiplyValuePacked16(p + i, f, n - i);
}

void MultiplyValuePacked8(std::uint8_t* p, std::uint8_t c, int n) {
    // A c of 128 or more is raised by one, so 255 becomes 256 and leaves a byte as it is; 255 *
    // 256 = 65280 still fits a 16-bit lane.
    const __m128i k = _mm_set1_epi16(static_cast<short>(c + (c >> 7)));
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i v = Load128(p + i);
        __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), k), 8);
        __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), k), 8);
        Store128(p + i, _mm_packus_epi16(lo, hi));
    }
    Portable::MultiplyValuePacked8(p + i, c, n - i);
}

void MultiplyBlock16(std::uint16_t* s, const std::uint16_t* o, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i ov = Load128(o + i), sv = Load128(s + i);
        // 32-bit compares test adjacent samples as a pair, so each case holds only when both
        // samples match it. The oFull blend comes last and wins over the others. Full s pairs take
        // o as it is, because Mul16 of 100 and 65535 gives 99.
        const __m128i oFull = _mm_cmpeq_epi32(ov, ones);
        const __m128i zeroOut = _mm_or_si128(_mm_cmpeq_epi32(ov, zero), _mm_cmpeq_epi32(sv, zero));
        const __m128i sFull = _mm_cmpeq_epi32(sv, ones);
        __m128i r = Select128(sFull, ov, Mul16(ov, sv));
        r = _mm_andnot_si128(zeroOut, r);
        Store128(s + i, Select128(oFull, sv, r));
    }
    Portable::MultiplyBlock16(s + i, o + i, n - i);
}

void UnionBlock16(std::uint16_t* s, const std::uint16_t* o, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i ov = Load128(o + i), sv = Load128(s + i);
        // 65535 - x is the bitwise complement of a 16-bit sample.
        __m128i t = Mul16(_mm_xor_si128(ov, ones), _mm_xor_si128(sv, ones));
        __m128i r = _mm_xor_si128(t, ones);
        // The special cases are applied in turn, each later one overriding the earlier: zero s
        // takes o, then full o, then full s, and last zero o, which keeps s.
        r = Select128(_mm_cmpeq_epi32(sv, zero), ov, r);
        r = _mm_or_si128(r, _mm_cmpeq_epi32(ov, ones));
        r = Select128(_mm_cmpeq_epi32(sv, ones), sv, r);
        Store128(s + i, Select128(_mm_cmpeq_epi32(ov, zero), sv, r));
    }
    Portable::UnionBlock16(s + i, o + i, n - i);
}

}  // namespace VQ::BlockArithKernels::Sse2

#endif
