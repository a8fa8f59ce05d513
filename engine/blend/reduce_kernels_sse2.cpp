// SSE2 forms of the factor-2 reduction kernels: 32 x 2 source bytes give 16
// output bytes per step. Bytes are widened to 16-bit lanes as even and odd
// halves, so each lane sums one horizontal pair; adding the two rows gives
// the four-sample cell sum.
#include "engine/blend/reduce_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VQ {

#if defined(__SSE2__)

namespace {

constexpr int kSse2Side = 64;

inline __m128i PairSums(__m128i v) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    return _mm_add_epi16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8));
}

inline __m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Eight cell sums from 16 bytes of two rows.
inline __m128i CellSums(const std::uint8_t* r0, const std::uint8_t* r1) {
    return _mm_add_epi16(PairSums(Load(r0)), PairSums(Load(r1)));
}

// floor(sum / count) per lane, 0 for count 0. floor(x / 3) = (x * 0xAAAB) >> 17
// holds for every x below 2^16, and sums stay below 1021.
inline __m128i DivideByCount(__m128i sum, __m128i count) {
    const __m128i third = _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<short>(0xAAAB))), 1);
    const __m128i by1 = _mm_and_si128(_mm_cmpeq_epi16(count, _mm_set1_epi16(1)), sum);
    const __m128i by2 = _mm_and_si128(_mm_cmpeq_epi16(count, _mm_set1_epi16(2)), _mm_srli_epi16(sum, 1));
    const __m128i by3 = _mm_and_si128(_mm_cmpeq_epi16(count, _mm_set1_epi16(3)), third);
    const __m128i by4 = _mm_and_si128(_mm_cmpeq_epi16(count, _mm_set1_epi16(4)), _mm_srli_epi16(sum, 2));
    return _mm_or_si128(_mm_or_si128(by1, by2), _mm_or_si128(by3, by4));
}

// Sums and counts of eight cells, samples with a 0 mask byte left out.
inline void MaskedCellSums(const std::uint8_t* s0, const std::uint8_t* s1, const std::uint8_t* m0,
                           const std::uint8_t* m1, __m128i& sum, __m128i& count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const __m128i empty0 = _mm_cmpeq_epi8(Load(m0), zero);
    const __m128i empty1 = _mm_cmpeq_epi8(Load(m1), zero);
    sum = _mm_add_epi16(PairSums(_mm_andnot_si128(empty0, Load(s0))), PairSums(_mm_andnot_si128(empty1, Load(s1))));
    count = _mm_add_epi16(PairSums(_mm_andnot_si128(empty0, one)), PairSums(_mm_andnot_si128(empty1, one)));
}

}  // namespace

void ReduceKernel2Mmx(std::uint8_t* dst, const std::uint8_t* src) {
    for (int y = 0; y < kSse2Side / 2; ++y) {
        const std::uint8_t* r0 = src + 2 * y * kSse2Side;
        const std::uint8_t* r1 = r0 + kSse2Side;
        for (int x = 0; x < kSse2Side; x += 32) {
            const __m128i a = _mm_srli_epi16(CellSums(r0 + x, r1 + x), 2);
            const __m128i b = _mm_srli_epi16(CellSums(r0 + x + 16, r1 + x + 16), 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y * kSse2Side + x / 2), _mm_packus_epi16(a, b));
        }
    }
}

void ReduceKernel2MaskedMmx(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask) {
    for (int y = 0; y < kSse2Side / 2; ++y) {
        const int row = 2 * y * kSse2Side;
        for (int x = 0; x < kSse2Side; x += 32) {
            __m128i sum, count;
            const int at = row + x;
            MaskedCellSums(src + at, src + at + kSse2Side, mask + at, mask + at + kSse2Side, sum, count);
            const __m128i a = DivideByCount(sum, count);
            MaskedCellSums(src + at + 16, src + at + 16 + kSse2Side, mask + at + 16, mask + at + 16 + kSse2Side, sum, count);
            const __m128i b = DivideByCount(sum, count);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y * kSse2Side + x / 2), _mm_packus_epi16(a, b));
        }
    }
}

#else

void ReduceKernel2Mmx(std::uint8_t* dst, const std::uint8_t* src) { ReduceKernel2(dst, src); }
void ReduceKernel2MaskedMmx(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask) {
    ReduceKernel2Masked(dst, src, mask);
}

#endif

}  // namespace VQ
