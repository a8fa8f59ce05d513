// The 16-bit planar analysis with AVX2, on residuals saturated to 16 bits:
// sixteen residuals a step, each step also counted for every width while
// still in registers (one pass, where a count by threshold would take one
// pass for each seven widths).
// Compiled for AVX2 function by function and run only where the processor
// has it.

#include "engine/pixels/codec_encode_planar.h"

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/block_codec.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace VQ::codec_encode {

namespace {

#define VQ_PLANAR_NARROW_AVX2 __attribute__((target("avx2")))

std::int16_t SaturatedResidual(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

VQ_PLANAR_NARROW_AVX2 inline __m256i NarrowLoad(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

VQ_PLANAR_NARROW_AVX2 inline void NarrowStore(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// The thermometer code of |r| for sixteen saturated residuals: bit k set
// where |r| >= 2^k (|-32768| is 0x8000 as an unsigned lane), each bit
// smeared down. Width b escapes exactly the residuals with bit b - 1.
VQ_PLANAR_NARROW_AVX2 inline __m256i Thermometer(__m256i residual) {
    __m256i v = _mm256_abs_epi16(residual);
    v = _mm256_or_si256(v, _mm256_srli_epi16(v, 1));
    v = _mm256_or_si256(v, _mm256_srli_epi16(v, 2));
    v = _mm256_or_si256(v, _mm256_srli_epi16(v, 4));
    return _mm256_or_si256(v, _mm256_srli_epi16(v, 8));
}

// Adds up thermometer codes bit position by bit position: sixteen vectors
// at a time through a carry-save adder tree (a handful of logic operations
// a vector), whose sixteens are kept in nibbles, position 4j + g in nibble
// j of group g, and taken out every fifteen folds, before a nibble fills.
class ThermometerCounts {
public:
    VQ_PLANAR_NARROW_AVX2 ThermometerCounts() {
        ones_ = twos_ = fours_ = eights_ = _mm256_setzero_si256();
        for (auto& n : sixteens_) n = _mm256_setzero_si256();
    }

    VQ_PLANAR_NARROW_AVX2 void Add(__m256i code) {
        pending_[pendingCount_++] = code;
        if (pendingCount_ == 16) Fold();
    }

    // escapes[b] += the codes with bit b - 1, for b = 2 to 15.
    VQ_PLANAR_NARROW_AVX2 void AddTo(int escapes[16]) {
        // Codes of zero fill the last fold (one at a time: not a memset,
        // whose start costs more than these few stores).
        while (pendingCount_ != 0) Add(_mm256_setzero_si256());
        TakeSixteens();
        // What is left below sixteen, weighed into nibbles of its own.
        const __m256i planes[4] = {ones_, twos_, fours_, eights_};
        for (int g = 0; g < 4; ++g) {
            __m256i rest = _mm256_setzero_si256();
            for (int p = 0; p < 4; ++p)
                rest = _mm256_add_epi16(rest, _mm256_sll_epi16(Group(planes[p], g), _mm_cvtsi32_si128(p)));
            AddNibbleSums(rest, g, 1);
        }
        for (int b = 2; b <= 15; ++b) escapes[b] += totals_[b - 1];
    }

private:
    // Bits g, g + 4, g + 8 and g + 12 of each lane, each at the foot of its
    // nibble.
    VQ_PLANAR_NARROW_AVX2 static __m256i Group(__m256i v, int g) {
        return _mm256_and_si256(_mm256_srl_epi16(v, _mm_cvtsi32_si128(g)), _mm256_set1_epi16(0x1111));
    }

    // totals_[4j + g] += weight * (nibble j summed over the lanes). Lane
    // sums of a byte stay in that byte: 16 lanes of at most 15.
    VQ_PLANAR_NARROW_AVX2 void AddNibbleSums(__m256i nibbles, int g, int weight) {
        const __m256i mask = _mm256_set1_epi16(0x0F0F);
        const __m256i even = _mm256_and_si256(nibbles, mask);                          // nibbles 0 and 2
        const __m256i odd = _mm256_and_si256(_mm256_srli_epi16(nibbles, 4), mask);  // nibbles 1 and 3
        // Eight lanes of each, side by side, then halved three times.
        __m128i q = _mm_add_epi16(_mm_unpacklo_epi64(_mm256_castsi256_si128(even), _mm256_castsi256_si128(odd)),
                                  _mm_unpackhi_epi64(_mm256_castsi256_si128(even), _mm256_castsi256_si128(odd)));
        q = _mm_add_epi16(q, _mm_unpacklo_epi64(_mm256_extracti128_si256(even, 1), _mm256_extracti128_si256(odd, 1)));
        q = _mm_add_epi16(q, _mm_unpackhi_epi64(_mm256_extracti128_si256(even, 1), _mm256_extracti128_si256(odd, 1)));
        // q: four lanes of even, then four of odd.
        q = _mm_add_epi16(q, _mm_shufflelo_epi16(_mm_shufflehi_epi16(q, 0x4E), 0x4E));
        q = _mm_add_epi16(q, _mm_shufflelo_epi16(_mm_shufflehi_epi16(q, 0xB1), 0xB1));
        const auto sums = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(q, q))) << 32 |
                          static_cast<std::uint32_t>(_mm_cvtsi128_si32(q));
        // Bytes: even lane's nibble 0 and 2, then odd's nibble 1 and 3.
        totals_[g] += weight * static_cast<int>(sums & 0xFF);
        totals_[8 + g] += weight * static_cast<int>(sums >> 8 & 0xFF);
        totals_[4 + g] += weight * static_cast<int>(sums >> 32 & 0xFF);
        totals_[12 + g] += weight * static_cast<int>(sums >> 40 & 0xFF);
    }

    VQ_PLANAR_NARROW_AVX2 void TakeSixteens() {
        for (int g = 0; g < 4; ++g) {
            AddNibbleSums(sixteens_[g], g, 16);
            sixteens_[g] = _mm256_setzero_si256();
        }
        folds_ = 0;
    }

    // high:low := a + b + c, bit by bit.
    VQ_PLANAR_NARROW_AVX2 static void CarrySave(__m256i& high, __m256i& low, __m256i a, __m256i b, __m256i c) {
        const __m256i u = _mm256_xor_si256(a, b);
        high = _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(u, c));
        low = _mm256_xor_si256(u, c);
    }

    VQ_PLANAR_NARROW_AVX2 void Fold() {
        const __m256i* v = pending_;
        __m256i twosA, twosB, foursA, foursB, eightsA, eightsB, sixteens;
        CarrySave(twosA, ones_, ones_, v[0], v[1]);
        CarrySave(twosB, ones_, ones_, v[2], v[3]);
        CarrySave(foursA, twos_, twos_, twosA, twosB);
        CarrySave(twosA, ones_, ones_, v[4], v[5]);
        CarrySave(twosB, ones_, ones_, v[6], v[7]);
        CarrySave(foursB, twos_, twos_, twosA, twosB);
        CarrySave(eightsA, fours_, fours_, foursA, foursB);
        CarrySave(twosA, ones_, ones_, v[8], v[9]);
        CarrySave(twosB, ones_, ones_, v[10], v[11]);
        CarrySave(foursA, twos_, twos_, twosA, twosB);
        CarrySave(twosA, ones_, ones_, v[12], v[13]);
        CarrySave(twosB, ones_, ones_, v[14], v[15]);
        CarrySave(foursB, twos_, twos_, twosA, twosB);
        CarrySave(eightsB, fours_, fours_, foursA, foursB);
        CarrySave(sixteens, eights_, eights_, eightsA, eightsB);
        for (int g = 0; g < 4; ++g) sixteens_[g] = _mm256_add_epi16(sixteens_[g], Group(sixteens, g));
        if (++folds_ == 15) TakeSixteens();
        pendingCount_ = 0;
    }

    __m256i pending_[16];
    int pendingCount_ = 0;
    __m256i ones_, twos_, fours_, eights_;
    __m256i sixteens_[4];
    int folds_ = 0;
    int totals_[16] = {};
};

// Steps of sixteen from x = 1 along a row of w >= 17 samples, and one last
// step ending with the row, which may go over values already made: its
// codes are counted through keep, which clears the lanes counted before.
template <class Step>
VQ_PLANAR_NARROW_AVX2 inline void NarrowRowSteps(int w, __m256i keep, Step step) {
    int x = 1;
    for (; x + 16 <= w; x += 16) step(x, _mm256_set1_epi16(-1));
    if (x < w) step(w - 16, keep);
}

// The lanes of the last step of a row that no earlier step made.
VQ_PLANAR_NARROW_AVX2 __m256i LastStepLanes(int w) {
    const int made = 1 + (w - 1) / 16 * 16;  // first x no full step reaches
    const int overlap = made - (w - 16);
    const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm256_cmpgt_epi16(lane, _mm256_set1_epi16(static_cast<short>(overlap - 1)));
}

// escapes[b] += the values among n with |v| >= 2^(b - 1), b = 2 to 15.
void ScalarEscapes(int n, const std::int16_t* v, int escapes[16]) {
    int classes[17] = {};
    for (int i = 0; i < n; ++i) {
        const int a = v[i] < 0 ? -v[i] : v[i];
        ++classes[std::bit_width(static_cast<unsigned>(a))];
    }
    int above = classes[16];
    for (int b = 15; b >= 2; --b) escapes[b] += above += classes[b];
}

// The differences a - b along a row, wrapped to 16 bits, and in *exact
// whether every lane's difference fits 16 bits (then the wrapped one is the
// difference): where a >= b as unsigned values the wrapped one must not be
// negative, elsewhere it must be.
VQ_PLANAR_NARROW_AVX2 inline __m256i AlongRow(__m256i a, __m256i b, bool* exact) {
    const __m256i along = _mm256_sub_epi16(a, b);
    const __m256i noLess = _mm256_cmpeq_epi16(_mm256_max_epu16(a, b), a);
    const auto signs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_xor_si256(noLess, along)));
    *exact = (signs & 0xAAAAAAAAu) == 0xAAAAAAAAu;
    return along;
}

// Adds the m >= 16 residuals at r to counts, sixteen a step.
VQ_PLANAR_NARROW_AVX2 void AddRun(int m, const std::int16_t* r, ThermometerCounts& counts) {
    int i = 0;
    for (; i + 16 <= m; i += 16) counts.Add(Thermometer(NarrowLoad(r + i)));
    // The last step ends with the run; its lanes counted before are cleared.
    if (i < m) {
        const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m256i fresh = _mm256_cmpgt_epi16(lane, _mm256_set1_epi16(static_cast<short>(i - (m - 16) - 1)));
        counts.Add(_mm256_and_si256(Thermometer(NarrowLoad(r + m - 16)), fresh));
    }
}

// escapes[b] += the escapes of the m residuals at r.
VQ_PLANAR_NARROW_AVX2 void CountRun(int m, const std::int16_t* r, int escapes[16]) {
    if (m < 16) return ScalarEscapes(m, r, escapes);
    ThermometerCounts counts;
    AddRun(m, r, counts);
    counts.AddTo(escapes);
}

// The residuals of a region into r, sixteen a step, each step's
// thermometer codes added to counts (but for the left column's).
VQ_PLANAR_NARROW_AVX2 void Residuals(int w, int h, const std::uint16_t* s, std::int16_t* r, ThermometerCounts& counts) {
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i keep = LastStepLanes(w);
    const auto take = [&](__m256i residual, __m256i lanes) __attribute__((target("avx2"))) {
        counts.Add(_mm256_and_si256(Thermometer(residual), lanes));
    };
    // The differences along the row above, a step each, and which of them
    // are exact (bit k for step k; kNarrowAvx2MaxWidth / 16 steps at most).
    __m256i above[kNarrowAvx2MaxWidth / 16];
    unsigned aboveExact = 0;
    bool allExact = true;
    // The top row: differences along it, saturated.
    int step = 0;
    NarrowRowSteps(w, keep, [&](int x, __m256i lanes) __attribute__((target("avx2"))) {
        const __m256i a = NarrowLoad(s + x), b = NarrowLoad(s + x - 1);
        const __m256i d = _mm256_subs_epi16(_mm256_xor_si256(a, flip), _mm256_xor_si256(b, flip));
        bool exact = false;
        above[step] = AlongRow(a, b, &exact);
        allExact = allExact && exact;
        aboveExact |= static_cast<unsigned>(exact) << step++;
        NarrowStore(r + x - 1, d);
        take(d, lanes);
    });
    std::int16_t* rAt = r + (w - 1);
    for (int y = 1; y < h; ++y) rAt[y - 1] = SaturatedResidual(s[y * w] - s[(y - 1) * w]);
    rAt += h - 1;
    // The interior, a + d - b - c (a the sample, b left of it, c above it,
    // d above left), saturated in 16-bit lanes: twice the difference of the
    // rounded-up halves of a + d and b + c, less the low bit of a + d, plus
    // that of b + c, whatever the differences along the rows.
    const auto halves = [&](__m256i a, __m256i b, __m256i c, __m256i d) __attribute__((target("avx2"))) {
        const __m256i half = _mm256_subs_epi16(_mm256_xor_si256(_mm256_avg_epu16(a, d), flip),
                                               _mm256_xor_si256(_mm256_avg_epu16(b, c), flip));
        const __m256i lows = _mm256_sub_epi16(_mm256_and_si256(_mm256_xor_si256(b, c), one),
                                              _mm256_and_si256(_mm256_xor_si256(a, d), one));
        return _mm256_adds_epi16(half, _mm256_adds_epi16(half, lows));
    };
    if (!allExact) {
        // Differences along the rows beyond 16 bits from the first row on:
        // noise, whose rows are not worth testing.
        for (int y = 1; y < h; ++y, rAt += w - 1) {
            const std::uint16_t* row = s + y * w;
            const std::uint16_t* up = row - w;
            NarrowRowSteps(w, keep, [&](int x, __m256i lanes) __attribute__((target("avx2"))) {
                const __m256i residual = halves(NarrowLoad(row + x), NarrowLoad(row + x - 1), NarrowLoad(up + x),
                                                NarrowLoad(up + x - 1));
                NarrowStore(rAt + x - 1, residual);
                take(residual, lanes);
            });
        }
        return;
    }
    // Where the differences along both rows are exact, the residual is the
    // one along this row less the one above, saturated: two operations.
    for (int y = 1; y < h; ++y, rAt += w - 1) {
        const std::uint16_t* row = s + y * w;
        const std::uint16_t* up = row - w;
        step = 0;
        unsigned rowExact = 0;
        NarrowRowSteps(w, keep, [&](int x, __m256i lanes) __attribute__((target("avx2"))) {
            const __m256i a = NarrowLoad(row + x), b = NarrowLoad(row + x - 1);
            bool exact = false;
            const __m256i along = AlongRow(a, b, &exact);
            const __m256i residual = exact && (aboveExact >> step & 1u)
                                         ? _mm256_subs_epi16(along, above[step])
                                         : halves(a, b, NarrowLoad(up + x), NarrowLoad(up + x - 1));
            above[step] = along;
            rowExact |= static_cast<unsigned>(exact) << step++;
            NarrowStore(rAt + x - 1, residual);
            take(residual, lanes);
        });
        aboveExact = rowExact;
    }
}

}  // namespace

VQ_PLANAR_NARROW_AVX2 void CountPlanarEscapes16NarrowAvx2(int count, const std::int16_t* r, int escapes[16]) {
    for (int b = 2; b <= 15; ++b) escapes[b] = 0;
    CountRun(count, r, escapes);
}

VQ_PLANAR_NARROW_AVX2 void PlanarAnalysis16NarrowAvx2(int w, int h, const std::uint16_t* s, std::int16_t* r,
                                                      int escapes[16]) {
    ThermometerCounts counts;
    Residuals(w, h, s, r, counts);
    for (int b = 2; b <= 15; ++b) escapes[b] = 0;
    if (h > 16)
        AddRun(h - 1, r + (w - 1), counts);
    else
        ScalarEscapes(h - 1, r + (w - 1), escapes);
    counts.AddTo(escapes);
}

}  // namespace VQ::codec_encode

#endif
