// The 16-bit planar analysis with AVX2, on residuals saturated to 16 bits:
// sixteen residuals a step (the interior from halved sums, exact in 16-bit
// lanes), each step also counted for every width while still in registers.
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
#include <cstdlib>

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
// where |r| >= 2^k. Width b escapes exactly the residuals with bit b - 1.
// Built a byte at a time from nibble tables (one shift, where smearing the
// bits down would take four); a high byte that is not zero first fills the
// low one, so the low byte's bits all stand.
VQ_PLANAR_NARROW_AVX2 inline __m256i Thermometer(__m256i residual) {
    const __m256i lowNibbles = _mm256_setr_epi8(0, 1, 3, 3, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15,  //
                                                0, 1, 3, 3, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15);
    const auto high = [](int v) { return static_cast<char>(v); };
    const __m256i highNibbles =
        _mm256_setr_epi8(0, high(0x1F), high(0x3F), high(0x3F), high(0x7F), high(0x7F), high(0x7F), high(0x7F),
                         high(0xFF), high(0xFF), high(0xFF), high(0xFF), high(0xFF), high(0xFF), high(0xFF),
                         high(0xFF),  //
                         0, high(0x1F), high(0x3F), high(0x3F), high(0x7F), high(0x7F), high(0x7F), high(0x7F),
                         high(0xFF), high(0xFF), high(0xFF), high(0xFF), high(0xFF), high(0xFF), high(0xFF),
                         high(0xFF));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // |-32768| is 0x8000 as an unsigned lane.
    const __m256i a = _mm256_abs_epi16(residual);
    const __m256i filled = _mm256_or_si256(a, _mm256_min_epu16(a, _mm256_set1_epi16(0xFF)));
    const __m256i lo = _mm256_and_si256(filled, nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(filled, 4), nibble);
    return _mm256_or_si256(_mm256_shuffle_epi8(lowNibbles, lo), _mm256_shuffle_epi8(highNibbles, hi));
}

// Adds up thermometer codes bit position by bit position: sixteen vectors
// at a time through a carry-save adder tree (a handful of logic operations
// a vector), whose sixteens go to a counter per position.
class ThermometerCounts {
public:
    VQ_PLANAR_NARROW_AVX2 ThermometerCounts() {
        for (auto& c : sixteens_) c = _mm256_setzero_si256();
        ones_ = twos_ = fours_ = eights_ = _mm256_setzero_si256();
    }

    VQ_PLANAR_NARROW_AVX2 void Add(__m256i code) {
        pending_[pendingCount_++] = code;
        if (pendingCount_ == 16) Fold();
    }

    // escapes[b] += the codes with bit b - 1, for b = 2 to 15.
    VQ_PLANAR_NARROW_AVX2 void AddTo(int escapes[16]) {
        if (pendingCount_ > 0) {
            while (pendingCount_ < 16) pending_[pendingCount_++] = _mm256_setzero_si256();
            Fold();
        }
        const __m256i planes[4] = {ones_, twos_, fours_, eights_};
        for (int b = 2; b <= 15; ++b) {
            // Lane counts of bit b - 1, from the sign bit of each lane's
            // high byte once shifted there.
            const __m128i shift = _mm_cvtsi32_si128(16 - b);
            int total = 0;
            for (int p = 0; p < 4; ++p) {
                const auto signs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_sll_epi16(planes[p], shift)));
                total += std::popcount(signs & 0xAAAAAAAAu) << p;
            }
            const __m256i sums = _mm256_madd_epi16(sixteens_[b - 2], _mm256_set1_epi16(1));
            __m128i q = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
            q = _mm_add_epi32(q, _mm_shuffle_epi32(q, 0x4E));
            q = _mm_add_epi32(q, _mm_shuffle_epi32(q, 0xB1));
            escapes[b] += total + 16 * _mm_cvtsi128_si32(q);
        }
    }

private:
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
        // A lane's counter gains at most one a fold: no shift needed to
        // take a bit as 0 or 1.
        const __m256i one = _mm256_set1_epi16(1);
        for (int b = 2; b <= 15; ++b) {
            const __m256i bit = _mm256_and_si256(sixteens, _mm256_set1_epi16(static_cast<short>(1 << (b - 1))));
            sixteens_[b - 2] = _mm256_add_epi16(sixteens_[b - 2], _mm256_min_epu16(bit, one));
        }
        pendingCount_ = 0;
    }

    __m256i pending_[16];
    int pendingCount_ = 0;
    __m256i ones_, twos_, fours_, eights_;
    __m256i sixteens_[14];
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

// escapes[b] := the values among n with bit length of |v| at least b, b = 2
// to 15 (with |v| beyond 15 bits in 15).
template <class Value>
void ScalarEscapes(int n, const Value* v, int escapes[16]) {
    int classes[17] = {};
    for (int i = 0; i < n; ++i) {
        const int a = v[i] < 0 ? -static_cast<int>(v[i]) : static_cast<int>(v[i]);
        ++classes[std::bit_width(static_cast<unsigned>(a))];
    }
    int above = classes[16];
    for (int b = 15; b >= 2; --b) escapes[b] += above += classes[b];
}

// The differences a - b along a row, wrapped to 16 bits, and in bit k of
// *exact whether each lane's difference fits 16 bits (then the wrapped one
// is the difference): where a >= b as unsigned values the wrapped one must
// be positive, elsewhere negative.
VQ_PLANAR_NARROW_AVX2 inline __m256i AlongRow(__m256i a, __m256i b, bool* exact) {
    const __m256i along = _mm256_sub_epi16(a, b);
    const __m256i noLess = _mm256_cmpeq_epi16(_mm256_max_epu16(a, b), a);
    const auto signs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_xor_si256(noLess, along)));
    *exact = (signs & 0xAAAAAAAAu) == 0xAAAAAAAAu;
    return along;
}

// escapes[b] += the escapes of the m residuals at r, sixteen a step.
VQ_PLANAR_NARROW_AVX2 void CountRun(int m, const std::int16_t* r, int escapes[16]) {
    if (m < 16) return ScalarEscapes(m, r, escapes);
    ThermometerCounts counts;
    int i = 0;
    for (; i + 16 <= m; i += 16) counts.Add(Thermometer(NarrowLoad(r + i)));
    // The last step ends with the run; its lanes counted before are cleared.
    if (i < m) {
        const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m256i fresh = _mm256_cmpgt_epi16(lane, _mm256_set1_epi16(static_cast<short>(i - (m - 16) - 1)));
        counts.Add(_mm256_and_si256(Thermometer(NarrowLoad(r + m - 16)), fresh));
    }
    counts.AddTo(escapes);
}

// Adds to escapes[b], for the widths b from first to last (at most seven),
// the residuals of 32 * steps with |r| >= 2^(b-1): |r| >> (first - 1),
// saturated to a byte, holds those thresholds as 1 to 64. A byte lane counts
// at most one residual in 32.
VQ_PLANAR_NARROW_AVX2 void CountWindow(int steps, const std::int16_t* r, int first, int last, int escapes[16]) {
    alignas(32) static constexpr std::int8_t kLimits[7][32] = {
#define VQ_NARROW_LIMIT(v) \
    {v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v}
        VQ_NARROW_LIMIT(0), VQ_NARROW_LIMIT(1), VQ_NARROW_LIMIT(3), VQ_NARROW_LIMIT(7),
        VQ_NARROW_LIMIT(15), VQ_NARROW_LIMIT(31), VQ_NARROW_LIMIT(63)};
#undef VQ_NARROW_LIMIT
    const __m128i shift = _mm_cvtsi32_si128(first - 1);
    __m256i counts[7];
    for (auto& c : counts) c = _mm256_setzero_si256();
    for (int k = 0; k < steps; ++k) {
        const __m256i a0 = _mm256_abs_epi16(NarrowLoad(r + 32 * k));
        const __m256i a1 = _mm256_abs_epi16(NarrowLoad(r + 32 * k + 16));
        const __m256i v = _mm256_packs_epi16(_mm256_srl_epi16(a0, shift), _mm256_srl_epi16(a1, shift));
        for (int t = 0; t < 7; ++t)
            counts[t] = _mm256_sub_epi8(
                counts[t], _mm256_cmpgt_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLimits[t]))));
    }
    const __m256i zero = _mm256_setzero_si256();
    for (int t = 0; t < 7 && first + t <= last; ++t) {
        const __m256i sums = _mm256_sad_epu8(counts[t], zero);
        const __m128i q = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        escapes[first + t] += static_cast<int>(_mm_cvtsi128_si64(q) + _mm_extract_epi64(q, 1));
    }
}

// The escape counts of count saturated residuals whose largest |r| has
// top bits. Widths above top have none. The seven widths up to top are
// counted first; the narrower ones only where they may still be chosen: a
// width below them costs at least the narrowest codes plus the escapes of
// the lowest counted width, and loses ties to every wider one and to two
// bytes a sample. Answers whether the narrower widths were counted too.
VQ_PLANAR_NARROW_AVX2 bool CountNarrow(int count, const std::int16_t* r, int top, int escapes[16]) {
    const int steps = count / 32;
    int classes[17] = {};
    for (int i = 32 * steps; i < count; ++i) {
        const int v = r[i];
        ++classes[std::bit_width(static_cast<unsigned>(v < 0 ? -v : v))];
    }
    int above = classes[16];
    for (int b = 15; b >= 2; --b) escapes[b] = above += classes[b];
    top = std::clamp(top, 2, 15);
    const int first = std::max(2, top - 6);
    CountWindow(steps, r, first, top, escapes);
    if (first == 2) return false;
    const auto size = [count](int b, int e) { return 2 * e + 2 * ((count * b + 15) / 16); };
    // No width is taken at two bytes a sample or more.
    int best = std::min(size(15, escapes[15]), 4 * (count + 1));
    for (int b = first; b < 15; ++b) best = std::min(best, size(b, escapes[b]));
    if (size(2, escapes[first]) >= best) {
        // Every narrower width loses: their counts are left at the least
        // they can be, which still loses.
        for (int b = 2; b < first; ++b) escapes[b] = escapes[first];
        return false;
    }
    CountWindow(steps, r, 2, first - 1, escapes);
    return true;
}

// The residuals of a region into r, sixteen a step: each step's thermometer
// codes go to counts where Counted, else each step's largest |r| (as an
// unsigned lane) to largest.
template <bool Counted>
VQ_PLANAR_NARROW_AVX2 void Residuals(int w, int h, const std::uint16_t* s, std::int16_t* r, ThermometerCounts& counts,
                                     __m256i& largest) {
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i keep = LastStepLanes(w);
    const auto take = [&](__m256i residual, __m256i lanes) __attribute__((target("avx2"))) {
        if constexpr (Counted)
            counts.Add(_mm256_and_si256(Thermometer(residual), lanes));
        else
            largest = _mm256_max_epu16(largest, _mm256_abs_epi16(residual));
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

// Which count the last region of this thread needed: all widths (the
// narrower window was counted too), or the window below its largest |r|
// only. Regions come in runs of one kind (the blocks of one picture), so
// the next one is counted the way the last one needed: counting as the
// residuals are made where every width is wanted, which costs more than one
// window and less than two. Either way the counts choose the same width.
thread_local bool tLastCountedAll = false;

}  // namespace

VQ_PLANAR_NARROW_AVX2 void CountPlanarEscapes16NarrowAvx2(int count, const std::int16_t* r, int escapes[16]) {
    for (int b = 2; b <= 15; ++b) escapes[b] = 0;
    CountRun(count, r, escapes);
}

VQ_PLANAR_NARROW_AVX2 void PlanarAnalysis16NarrowAvx2(int w, int h, const std::uint16_t* s, std::int16_t* r,
                                                      int escapes[16]) {
    ThermometerCounts counts;
    __m256i largest = _mm256_setzero_si256();
    if (tLastCountedAll) {
        Residuals<true>(w, h, s, r, counts, largest);
        for (int b = 2; b <= 15; ++b) escapes[b] = 0;
        counts.AddTo(escapes);
        CountRun(h - 1, r + (w - 1), escapes);
        // Still so while the narrowest window may be chosen.
        int top = 15;
        while (top > 2 && escapes[top] == 0) --top;
        const int first = std::max(2, top - 6);
        const int count = w * h - 1;
        const auto size = [count](int b, int e) { return 2 * e + 2 * ((count * b + 15) / 16); };
        int best = std::min(size(15, escapes[15]), 4 * (count + 1));
        for (int b = first; b < 15; ++b) best = std::min(best, size(b, escapes[b]));
        tLastCountedAll = first > 2 && size(2, escapes[first]) < best;
        return;
    }
    Residuals<false>(w, h, s, r, counts, largest);
    int largestScalar = 0;
    for (int y = 1; y < h; ++y) largestScalar = std::max(largestScalar, std::abs(static_cast<int>(r[w - 2 + y])));
    alignas(32) std::uint16_t lanes[16];
    NarrowStore(lanes, largest);
    for (const std::uint16_t lane : lanes) largestScalar = std::max(largestScalar, static_cast<int>(lane));
    tLastCountedAll = CountNarrow(w * h - 1, r, std::bit_width(static_cast<unsigned>(largestScalar)), escapes);
}

}  // namespace VQ::codec_encode

#endif
