// The packed tap sums with SSE2: four taps of two quantities per register,
// a 16 x 16 multiply-add, and 64-bit accumulation. Gives exactly the sums of
// the portable packed form.

#include "engine/filters/filter_matrix2.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VQ {

#if defined(__SSE2__)

namespace {

// Loads four 16-bit samples into the low 64 bits and zeroes the upper half.
inline __m128i Load4(const std::uint16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// The four 32-bit lanes widened and added into two 64-bit accumulators:
// lanes 0-1 into low, 2-3 into high.
inline void AddWidened(__m128i lanes, __m128i& low, __m128i& high) {
    // Each 32-bit lane is paired with its sign (all ones when negative) to sign-extend it to 64
    // bits; pair sums are negative where coefficients are.
    const __m128i sign = _mm_srai_epi32(lanes, 31);
    low = _mm_add_epi64(low, _mm_unpacklo_epi32(lanes, sign));
    high = _mm_add_epi64(high, _mm_unpackhi_epi32(lanes, sign));
}

inline std::int64_t Total(__m128i v) {
    // The aligned buffer is needed because _mm_store_si128 requires 16-byte alignment.
    alignas(16) std::int64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return lanes[0] + lanes[1];
}

}  // namespace

bool AccumulatePackedSse2(const PreparedKernel& k, const std::uint16_t* mask, const std::uint16_t* alpha,
                          const std::uint16_t* const* channels, int channelCount, KernelSums& out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    __m128i w1 = zero, w2 = zero, a = zero, s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    // Clamped to the four channel accumulators.
    const int n = channelCount < 0 ? 0 : (channelCount > 4 ? 4 : channelCount);
    for (const PreparedKernel::PackedEntry& e : k.packed) {
        if (e.byteOffset == PreparedKernel::kPackedEnd) break;
        const std::ptrdiff_t base = e.byteOffset / 2;
        const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e.coefficient));
        // The four coefficients are repeated in both halves, so one madd serves two quantities.
        const __m128i c2 = _mm_unpacklo_epi64(c, c);
        // m is 0xFFFF on selected taps; ma keeps those that are also not transparent.
        const __m128i m = _mm_xor_si128(_mm_cmpeq_epi16(Load4(mask + base), zero), _mm_set1_epi16(-1));
        const __m128i al = Load4(alpha + base);
        const __m128i ma = _mm_andnot_si128(_mm_cmpeq_epi16(al, zero), m);
        // Weights: [c & m | c & ma] against ones.
        const __m128i weights = _mm_madd_epi16(_mm_unpacklo_epi64(_mm_and_si128(c, m), _mm_and_si128(c, ma)),
                                               ones);
        // madd with ones adds adjacent pairs. Lanes 0-1 hold W1 for taps 0-1 and 2-3, and lanes
        // 2-3 hold the same for W2; they go to w1 and w2.
        AddWidened(weights, w1, w2);
        // Alpha and the first channel, halved.
        const __m128i half0 = n > 0 ? _mm_and_si128(_mm_srli_epi16(Load4(channels[0] + base), 1), ma) : zero;
        // Alpha is halved and masked by selection, and the channel by visibility, as in the
        // portable form. Halved values are at most 32767, so madd's signed reading of them is
        // exact.
        const __m128i ax = _mm_madd_epi16(c2, _mm_unpacklo_epi64(_mm_and_si128(_mm_srli_epi16(al, 1), m), half0));
        AddWidened(ax, a, s0);
        if (n > 1) {
            const __m128i half1 = _mm_and_si128(_mm_srli_epi16(Load4(channels[1] + base), 1), ma);
            const __m128i half2 = n > 2 ? _mm_and_si128(_mm_srli_epi16(Load4(channels[2] + base), 1), ma) : zero;
            AddWidened(_mm_madd_epi16(c2, _mm_unpacklo_epi64(half1, half2)), s1, s2);
            if (n > 3) {
                const __m128i half3 = _mm_and_si128(_mm_srli_epi16(Load4(channels[3] + base), 1), ma);
                __m128i unused = zero;
                // Channel 3 is paired with zero, and its upper lanes go to an accumulator that is
                // discarded.
                AddWidened(_mm_madd_epi16(c2, _mm_unpacklo_epi64(half3, zero)), s3, unused);
            }
        }
    }
    KernelSums sums;
    sums.w1 = Total(w1);
    sums.w2 = Total(w2);
    // Only the sample sums are doubled back, matching the portable form.
    sums.a = 2 * Total(a);
    sums.s[0] = n > 0 ? 2 * Total(s0) : 0;
    sums.s[1] = n > 1 ? 2 * Total(s1) : 0;
    sums.s[2] = n > 2 ? 2 * Total(s2) : 0;
    sums.s[3] = n > 3 ? 2 * Total(s3) : 0;
    out += sums;
    return true;
}

#else

bool AccumulatePackedSse2(const PreparedKernel&, const std::uint16_t*, const std::uint16_t*,
                          const std::uint16_t* const*, int, KernelSums&) {
    // Returning false makes Sums run the portable packed code.
    return false;
}

#endif

}  // namespace VQ
