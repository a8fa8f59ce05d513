// SSE2 form of the block merge. The portable rule is one formula in disguise:
// result = lerp(larger coverage's colour, blended, ratio(smaller, larger)),
// where ratio(a, a) is full (giving the blended sample), ratio(0, b) is 0 and
// ratio(a, full) is a. So a group needs a quotient only where two partial,
// unequal coverages meet; everything else stays in vector lanes.
//
// The quotients themselves: divisors of 0x8000 and more take the reciprocal
// table entry (fetched lane by lane) as the portable ratio does; smaller
// divisors divide in double precision, which gives floor(a x 65535 / b)
// exactly: the numerator is below 2^31, and a quotient that is not an
// integer lies at least 1 / b >= 2^-15 from one, far beyond a double's
// rounding error, in any rounding mode. The 8-bit quotient floor(a x 255 / b)
// is exact in single precision for the same reason (gap 1/255, values below
// 256).

#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_SSE2)

#include <emmintrin.h>

namespace VQ::BlockArithKernels::Sse2 {

namespace {

using V = __m128i;

inline V Load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
inline void Store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
inline V Ones() { return _mm_set1_epi32(-1); }
inline V Select(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }

// u + floor((v - u) x w' / 65536) with w' = w + (w >> 15), exact in 16-bit
// lanes: for v >= u it is u + mulhi(v - u, w'); for v < u the floor of a
// negative step is -(mulhi(u - v, w') + (1 when the low half is non-zero)).
// w = 65535 makes w' 65536, which wraps to 0 here; those lanes take v.
inline V Lerp16(V u, V v, V w) {
    const V wp = _mm_add_epi16(w, _mm_srli_epi16(w, 15));
    const V up = _mm_add_epi16(u, _mm_mulhi_epu16(_mm_sub_epi16(v, u), wp));
    const V fall = _mm_sub_epi16(u, v);
    const V lowNonZero = _mm_xor_si128(_mm_cmpeq_epi16(_mm_mullo_epi16(fall, wp), _mm_setzero_si128()), Ones());
    const V down = _mm_add_epi16(_mm_sub_epi16(u, _mm_mulhi_epu16(fall, wp)), lowNonZero);
    const V rising = _mm_cmpeq_epi16(_mm_subs_epu16(u, v), _mm_setzero_si128());
    return Select(_mm_cmpeq_epi16(w, Ones()), v, Select(rising, up, down));
}

// The same at 8 bits on 16-bit lanes holding bytes: w' = w + (w >> 7) is at
// most 256 and |v - u| x w' + 255 fits 16 bits, so both directions are exact.
inline V Lerp8Lanes(V u, V v, V w) {
    const V wp = _mm_add_epi16(w, _mm_srli_epi16(w, 7));
    const V zero = _mm_setzero_si128();
    const V rising = _mm_cmpeq_epi16(_mm_subs_epu16(u, v), zero);
    const V up = _mm_add_epi16(u, _mm_srli_epi16(_mm_mullo_epi16(_mm_subs_epu16(v, u), wp), 8));
    const V fallStep =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_subs_epu16(u, v), wp), _mm_set1_epi16(255)), 8);
    return Select(rising, up, _mm_sub_epi16(u, fallStep));
}

// Eight 32-bit integers (0..65535) from two registers of four, as 16-bit lanes.
inline V Pack32To16(V lo, V hi) {
    const V bias32 = _mm_set1_epi32(32768);
    const V packed = _mm_packs_epi32(_mm_sub_epi32(lo, bias32), _mm_sub_epi32(hi, bias32));
    return _mm_xor_si128(packed, _mm_set1_epi16(-32768));
}

// floor(a x 65535 / b) for four 32-bit lanes; b = 0 lanes give garbage that
// the caller does not use.
inline V Divide4(V a, V b) {
    const __m128d scale = _mm_set1_pd(65535.0), one = _mm_set1_pd(1.0);
    auto two = [&](V a2, V b2) {
        const __m128d n = _mm_mul_pd(_mm_cvtepi32_pd(a2), scale);
        return _mm_cvttpd_epi32(_mm_div_pd(n, _mm_max_pd(_mm_cvtepi32_pd(b2), one)));
    };
    const V low = two(a, b);
    const V high = two(_mm_shuffle_epi32(a, 0xEE), _mm_shuffle_epi32(b, 0xEE));
    return _mm_unpacklo_epi64(low, high);
}

// ratio(lo, hi) for lanes with lo < hi.
inline V Ratio16Lanes(V lo, V hi) {
    const V zero = _mm_setzero_si128();
    // hi >= 0x8000: lo + mulhi(lo, R[hi - 0x8000]).
    const std::uint16_t* table = VQGlobal::reciprocalTable.data();
    const V index = _mm_and_si128(hi, _mm_set1_epi16(0x7FFF));
    V recip = zero;
    recip = _mm_insert_epi16(recip, table[_mm_extract_epi16(index, 0)], 0);
    recip = _mm_insert_epi16(recip, table[_mm_extract_epi16(index, 1)], 1);
    recip = _mm_insert_epi16(recip, table[_mm_extract_epi16(index, 2)], 2);
    recip = _mm_insert_epi16(recip, table[_mm_extract_epi16(index, 3)], 3);
    recip = _mm_insert_epi16(recip, table[_mm_extract_epi16(index, 4)], 4);
    recip = _mm_insert_epi16(recip, table[_mm_extract_epi16(index, 5)], 5);
    recip = _mm_insert_epi16(recip, table[_mm_extract_epi16(index, 6)], 6);
    recip = _mm_insert_epi16(recip, table[_mm_extract_epi16(index, 7)], 7);
    const V byTable = _mm_add_epi16(lo, _mm_mulhi_epu16(lo, recip));
    const V large = _mm_cmplt_epi16(hi, zero);  // top bit set
    if (_mm_movemask_epi8(large) == 0xFFFF) return byTable;
    const V byDivision = Pack32To16(Divide4(_mm_unpacklo_epi16(lo, zero), _mm_unpacklo_epi16(hi, zero)),
                                    Divide4(_mm_unpackhi_epi16(lo, zero), _mm_unpackhi_epi16(hi, zero)));
    return Select(large, byTable, byDivision);
}

// floor(a x 255 / b) for lanes with a < b, bytes in 16-bit lanes.
inline V Ratio8Lanes(V a, V b) {
    const V zero = _mm_setzero_si128();
    const __m128 scale = _mm_set1_ps(255.0f), one = _mm_set1_ps(1.0f);
    auto four = [&](V a4, V b4) {
        const __m128 n = _mm_mul_ps(_mm_cvtepi32_ps(a4), scale);
        return _mm_cvttps_epi32(_mm_div_ps(n, _mm_max_ps(_mm_cvtepi32_ps(b4), one)));
    };
    return _mm_packs_epi32(four(_mm_unpacklo_epi16(a, zero), _mm_unpacklo_epi16(b, zero)),
                           four(_mm_unpackhi_epi16(a, zero), _mm_unpackhi_epi16(b, zero)));
}

}  // namespace

void Merge16(std::uint16_t* out, const std::uint16_t* d, const std::uint16_t* s, const std::uint16_t* b,
             const std::uint16_t* x, const std::uint16_t* y, int n) {
    const V zero = _mm_setzero_si128();
    const V ones = Ones();
    const V bias = _mm_set1_epi16(-32768);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const V xv = Load(x + i), yv = Load(y + i);
        // Unsigned x < y through the sign-flipped signed compare.
        const V below = _mm_cmpgt_epi16(_mm_xor_si128(yv, bias), _mm_xor_si128(xv, bias));
        const V lo = Select(below, xv, yv), hi = Select(below, yv, xv);
        const V same = _mm_cmpeq_epi16(xv, yv);
        const V settled = _mm_or_si128(same, _mm_or_si128(_mm_cmpeq_epi16(lo, zero), _mm_cmpeq_epi16(hi, ones)));
        V ratio = _mm_or_si128(same, lo);  // full where equal, else the smaller coverage
        if (_mm_movemask_epi8(settled) != 0xFFFF) ratio = Select(settled, ratio, Ratio16Lanes(lo, hi));
        const V from = Select(below, Load(s + i), Load(d + i));
        Store(out + i, Lerp16(from, Load(b + i), ratio));
    }
    Portable::Merge16(out + i, d + i, s + i, b + i, x + i, y + i, n - i);
}

void LerpRun16(std::uint16_t* out, const std::uint16_t* u, const std::uint16_t* v, const std::uint16_t* w, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) Store(out + i, Lerp16(Load(u + i), Load(v + i), Load(w + i)));
    Portable::LerpRun16(out + i, u + i, v + i, w + i, n - i);
}

void Merge8(std::uint8_t* out, const std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* b,
            const std::uint8_t* x, const std::uint8_t* y, int n) {
    const V zero = _mm_setzero_si128();
    const V ones = Ones();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const V xv = Load(x + i), yv = Load(y + i);
        const V lo = _mm_min_epu8(xv, yv), hi = _mm_max_epu8(xv, yv);
        const V same = _mm_cmpeq_epi8(xv, yv);
        const V below = _mm_andnot_si128(same, _mm_cmpeq_epi8(lo, xv));
        const V settled = _mm_or_si128(same, _mm_or_si128(_mm_cmpeq_epi8(lo, zero), _mm_cmpeq_epi8(hi, ones)));
        V ratio = _mm_or_si128(same, lo);
        if (_mm_movemask_epi8(settled) != 0xFFFF) {
            const V quotient = _mm_packus_epi16(Ratio8Lanes(_mm_unpacklo_epi8(lo, zero), _mm_unpacklo_epi8(hi, zero)),
                                                Ratio8Lanes(_mm_unpackhi_epi8(lo, zero), _mm_unpackhi_epi8(hi, zero)));
            ratio = Select(settled, ratio, quotient);
        }
        const V from = Select(below, Load(s + i), Load(d + i));
        const V to = Load(b + i);
        const V resultLo = Lerp8Lanes(_mm_unpacklo_epi8(from, zero), _mm_unpacklo_epi8(to, zero),
                                      _mm_unpacklo_epi8(ratio, zero));
        const V resultHi = Lerp8Lanes(_mm_unpackhi_epi8(from, zero), _mm_unpackhi_epi8(to, zero),
                                      _mm_unpackhi_epi8(ratio, zero));
        Store(out + i, _mm_packus_epi16(resultLo, resultHi));
    }
    Portable::Merge8(out + i, d + i, s + i, b + i, x + i, y + i, n - i);
}

}  // namespace VQ::BlockArithKernels::Sse2

#endif
