// The 16-bit planar analysis with AVX2, on residuals saturated to 16 bits:
// sixteen residuals a step, each step also counted for every width while
// still in registers (one pass, where a count by threshold would take one
// pass for each seven widths). Rows of 64 samples, the blocks' own, have a
// form of their own without per-step bookkeeping.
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
// where |r| >= 2^k (|-32768| is 0x8000 as an unsigned lane). Width b
// escapes exactly the residuals with bit b - 1. Byte by byte through
// tables of nibbles (shifts are slow on some processors): the low byte all
// ones where the high one has a bit; a byte's code is its high nibble's
// (then all ones below) or its low nibble's.
VQ_PLANAR_NARROW_AVX2 inline __m256i Thermometer(__m256i residual) {
    const __m256i lowTable = _mm256_setr_epi8(0, 1, 3, 3, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15,  //
                                              0, 1, 3, 3, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15);
    const __m256i highTable =
        _mm256_setr_epi8(0, 0x1F, 0x3F, 0x3F, 0x7F, 0x7F, 0x7F, 0x7F, -1, -1, -1, -1, -1, -1, -1, -1,  //
                         0, 0x1F, 0x3F, 0x3F, 0x7F, 0x7F, 0x7F, 0x7F, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i v = _mm256_abs_epi16(residual);
    const __m256i x = _mm256_or_si256(v, _mm256_min_epu16(v, _mm256_set1_epi16(0x00FF)));
    // A byte of 0x80 or more looks up 0 in the low table; its high nibble's
    // entry is all ones then.
    const __m256i low = _mm256_shuffle_epi8(lowTable, x);
    const __m256i high =
        _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F)));
    return _mm256_or_si256(low, high);
}

// The carry-save adder's planes below sixteen.
struct WidePlanes {
    __m256i ones, twos, fours, eights;
};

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

    // The planes below sixteen, for a caller to add to in registers while
    // no code is pending, and put back.
    VQ_PLANAR_NARROW_AVX2 WidePlanes Planes() const { return {ones_, twos_, fours_, eights_}; }
    VQ_PLANAR_NARROW_AVX2 void SetPlanes(const WidePlanes& p) {
        ones_ = p.ones;
        twos_ = p.twos;
        fours_ = p.fours;
        eights_ = p.eights;
    }

    // Four codes at once (beside any pending): a row's carry-save tree, its
    // carry into fours taken up the planes.
    VQ_PLANAR_NARROW_AVX2 void AddFour(__m256i c0, __m256i c1, __m256i c2, __m256i c3) {
        __m256i twosA, twosB, fours;
        CarrySave(twosA, ones_, ones_, c0, c1);
        CarrySave(twosB, ones_, ones_, c2, c3);
        CarrySave(fours, twos_, twos_, twosA, twosB);
        const __m256i eights = _mm256_and_si256(fours_, fours);
        fours_ = _mm256_xor_si256(fours_, fours);
        const __m256i sixteens = _mm256_and_si256(eights_, eights);
        eights_ = _mm256_xor_si256(eights_, eights);
        AddSixteens(sixteens);
    }

    // The carries out of the eights plane, one fold's.
    VQ_PLANAR_NARROW_AVX2 void AddSixteens(__m256i sixteens) {
        for (int g = 0; g < 4; ++g) sixteens_[g] = _mm256_add_epi16(sixteens_[g], Group(sixteens, g));
        if (++folds_ == 15) TakeSixteens();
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
        AddSixteens(sixteens);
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

// The interior residual a + d - b - c (a the sample, b left of it, c above
// it, d above left), saturated in 16-bit lanes: twice the difference of the
// rounded-up halves of a + d and b + c, less the low bit of a + d, plus that
// of b + c, whatever the differences along the rows.
VQ_PLANAR_NARROW_AVX2 inline __m256i Interior(__m256i a, __m256i b, __m256i c, __m256i d) {
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i half = _mm256_subs_epi16(_mm256_xor_si256(_mm256_avg_epu16(a, d), flip),
                                           _mm256_xor_si256(_mm256_avg_epu16(b, c), flip));
    const __m256i lows =
        _mm256_sub_epi16(_mm256_and_si256(_mm256_xor_si256(b, c), one), _mm256_and_si256(_mm256_xor_si256(a, d), one));
    return _mm256_adds_epi16(half, _mm256_adds_epi16(half, lows));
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
    if (!allExact) {
        // Differences along the rows beyond 16 bits from the first row on:
        // noise, whose rows are not worth testing.
        for (int y = 1; y < h; ++y, rAt += w - 1) {
            const std::uint16_t* row = s + y * w;
            const std::uint16_t* up = row - w;
            NarrowRowSteps(w, keep, [&](int x, __m256i lanes) __attribute__((target("avx2"))) {
                const __m256i residual = Interior(NarrowLoad(row + x), NarrowLoad(row + x - 1), NarrowLoad(up + x),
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
                                         : Interior(a, b, NarrowLoad(up + x), NarrowLoad(up + x - 1));
            above[step] = along;
            rowExact |= static_cast<unsigned>(exact) << step++;
            NarrowStore(rAt + x - 1, residual);
            take(residual, lanes);
        });
        aboveExact = rowExact;
    }
}

// ---- Rows of 64 samples, the blocks' width
//
// Where every difference along the rows fits 16 bits the interior residual
// is the one along its row less the one above (saturated), and the top
// row's is the one along it. So each row is four steps from its own
// differences, the row above's kept in registers, and whether they fit is
// gathered in a vector (lanes' sign bits, by OR) and tested once for four
// rows; four rows that do not fit are made again through Interior (rare:
// noise, whose top row already sends the region to the general form). Their
// codes go through the carry-save adder as they are made, its planes in
// registers (and put back where four rows are made again); the left
// column's residuals are made beside them.

constexpr int kWide = 64;

// The step starts: the last one ends with the row, its first lane the one
// the step before made.
constexpr int WideStep(int k) { return k < 3 ? 1 + 16 * k : kWide - 16; }

// The differences a - b along a row, wrapped to 16 bits; inexact gathers a
// lane's sign bit where the difference does not fit 16 bits: then a and b
// differ in their top bits and the wrapped difference's top bit is a's
// (a signed subtraction's overflow, the flip of the top bits cancelling).
VQ_PLANAR_NARROW_AVX2 inline __m256i WideAlong(__m256i a, __m256i b, __m256i& inexact) {
    const __m256i along = _mm256_sub_epi16(a, b);
    inexact = _mm256_or_si256(inexact,
                              _mm256_andnot_si256(_mm256_xor_si256(a, along), _mm256_xor_si256(a, b)));
    return along;
}

VQ_PLANAR_NARROW_AVX2 inline bool WideExact(__m256i inexact) {
    return (static_cast<unsigned>(_mm256_movemask_epi8(inexact)) & 0xAAAAAAAAu) == 0;
}

// The code of step k's residual; the last step's first lane was counted by
// the step before.
template <int k>
VQ_PLANAR_NARROW_AVX2 inline __m256i WideCode(__m256i residual) {
    if constexpr (k < 3) {
        return Thermometer(residual);
    } else {
        const __m256i fresh = _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        return _mm256_and_si256(Thermometer(residual), fresh);
    }
}

// The previous row's differences along it, a step each.
struct WideAbove {
    __m256i s0, s1, s2, s3;
};

// high:low := a + b + c, bit by bit.
VQ_PLANAR_NARROW_AVX2 inline void WideCarrySave(__m256i& high, __m256i& low, __m256i a, __m256i b, __m256i c) {
    const __m256i u = _mm256_xor_si256(a, b);
    high = _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(u, c));
    low = _mm256_xor_si256(u, c);
}

// Step k of a row from the differences along it: right only where they and
// above's fit 16 bits.
template <int k>
VQ_PLANAR_NARROW_AVX2 inline __m256i WideStepAlong(const std::uint16_t* row, std::int16_t* out, __m256i& above,
                                                   __m256i& inexact) {
    constexpr int x = WideStep(k);
    const __m256i along = WideAlong(NarrowLoad(row + x), NarrowLoad(row + x - 1), inexact);
    const __m256i residual = _mm256_subs_epi16(along, above);
    above = along;
    NarrowStore(out + x - 1, residual);
    return WideCode<k>(residual);
}

// Step k of a row (not the top one) through the exact form; with kAlong,
// its differences along the row too, for the row after.
template <int k, bool kAlong>
VQ_PLANAR_NARROW_AVX2 inline __m256i WideStepInterior(const std::uint16_t* row, std::int16_t* out, __m256i& above,
                                                      __m256i& inexact) {
    constexpr int x = WideStep(k);
    const std::uint16_t* up = row - kWide;
    const __m256i a = NarrowLoad(row + x), b = NarrowLoad(row + x - 1);
    const __m256i residual = Interior(a, b, NarrowLoad(up + x), NarrowLoad(up + x - 1));
    if constexpr (kAlong) above = WideAlong(a, b, inexact);
    NarrowStore(out + x - 1, residual);
    return WideCode<k>(residual);
}

// How a row is made: from the differences along it, or through the exact
// form, with or without its differences along it for the row after.
enum class WideForm { kAlong, kExact, kExactAlong };

// A row's residuals into out and its four codes into the planes' ones and
// twos; answers the carry into fours.
template <WideForm kForm>
VQ_PLANAR_NARROW_AVX2 inline __m256i WideRow(const std::uint16_t* row, std::int16_t* out, WideAbove& above,
                                             __m256i& inexact, WidePlanes& p) {
    __m256i c0, c1, c2, c3;
    if constexpr (kForm == WideForm::kAlong) {
        c0 = WideStepAlong<0>(row, out, above.s0, inexact);
        c1 = WideStepAlong<1>(row, out, above.s1, inexact);
        c2 = WideStepAlong<2>(row, out, above.s2, inexact);
        c3 = WideStepAlong<3>(row, out, above.s3, inexact);
    } else {
        constexpr bool along = kForm == WideForm::kExactAlong;
        c0 = WideStepInterior<0, along>(row, out, above.s0, inexact);
        c1 = WideStepInterior<1, along>(row, out, above.s1, inexact);
        c2 = WideStepInterior<2, along>(row, out, above.s2, inexact);
        c3 = WideStepInterior<3, along>(row, out, above.s3, inexact);
    }
    __m256i twosA, twosB, fours;
    WideCarrySave(twosA, p.ones, p.ones, c0, c1);
    WideCarrySave(twosB, p.ones, p.ones, c2, c3);
    WideCarrySave(fours, p.twos, p.twos, twosA, twosB);
    return fours;
}

// The left column's residual of row y >= 1, made beside the vector work.
VQ_PLANAR_NARROW_AVX2 inline void WideLeft(const std::uint16_t* s, int y, std::int16_t* left) {
    left[y - 1] = SaturatedResidual(s[y * kWide] - s[(y - 1) * kWide]);
}

// Four rows from row y >= 1 (or from the top row, y = 0); answers the carry
// into sixteens. The exact form's inexact tells of its last row only, for
// the rows after.
template <bool kExactForm>
VQ_PLANAR_NARROW_AVX2 inline __m256i WideFourRows(const std::uint16_t* s, int y, std::int16_t* const out[4],
                                                  std::int16_t* left, WideAbove& above, __m256i& inexact,
                                                  WidePlanes& p) {
    constexpr WideForm form = kExactForm ? WideForm::kExact : WideForm::kAlong;
    constexpr WideForm last = kExactForm ? WideForm::kExactAlong : WideForm::kAlong;
    __m256i foursA, foursB, eightsA, eightsB, sixteens;
    if (y > 0) WideLeft(s, y, left);
    foursA = WideRow<form>(s + y * kWide, out[0], above, inexact, p);
    WideLeft(s, y + 1, left);
    foursB = WideRow<form>(s + (y + 1) * kWide, out[1], above, inexact, p);
    WideCarrySave(eightsA, p.fours, p.fours, foursA, foursB);
    WideLeft(s, y + 2, left);
    foursA = WideRow<form>(s + (y + 2) * kWide, out[2], above, inexact, p);
    WideLeft(s, y + 3, left);
    if constexpr (kExactForm) inexact = _mm256_setzero_si256();
    foursB = WideRow<last>(s + (y + 3) * kWide, out[3], above, inexact, p);
    WideCarrySave(eightsB, p.fours, p.fours, foursA, foursB);
    WideCarrySave(sixteens, p.eights, p.eights, eightsA, eightsB);
    return sixteens;
}

// Four rows through the exact form, apart from the rows from the
// differences along them, whose values it would otherwise push out of
// registers.
[[gnu::noinline]] VQ_PLANAR_NARROW_AVX2 __m256i WideFourRowsExact(const std::uint16_t* s, int y,
                                                                  std::int16_t* const out[4], std::int16_t* left,
                                                                  WideAbove& above, __m256i& inexact,
                                                                  WidePlanes& p) {
    return WideFourRows<true>(s, y, out, left, above, inexact, p);
}

// The residuals of a 64-wide region into r and their codes into counts (but
// for the left column's); false, with nothing counted, where the first four
// rows' differences do not fit 16 bits (noise).
VQ_PLANAR_NARROW_AVX2 bool WideResiduals(int h, const std::uint16_t* s, std::int16_t* r, ThermometerCounts& counts) {
    std::int16_t* left = r + (kWide - 1);
    std::int16_t* interior = left + (h - 1);
    const auto out = [&](int row) { return row == 0 ? r : interior + (row - 1) * (kWide - 1); };
    WideAbove above{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    // Whether the differences along the row above did not fit.
    __m256i inexact = _mm256_setzero_si256();
    // Noise shows in the top row already: left to the general form
    // before any work.
    {
        __m256i top = _mm256_setzero_si256();
        for (int k = 0; k < 4; ++k) {
            const int x = WideStep(k);
            WideAlong(NarrowLoad(s + x), NarrowLoad(s + x - 1), top);
        }
        if (!WideExact(top)) return false;
    }
    WidePlanes p = counts.Planes();
    // Whether the next four rows are tried from the differences along them.
    bool tryAlong = true;
    int y = 0;
    for (; y + 4 <= h; y += 4) {
        std::int16_t* const rows[4] = {out(y), out(y + 1), out(y + 2), out(y + 3)};
        if (tryAlong) {
            const WidePlanes before = p;
            const __m256i sixteens = WideFourRows<false>(s, y, rows, left, above, inexact, p);
            if (WideExact(inexact)) {
                counts.AddSixteens(sixteens);
                continue;
            }
            if (y == 0) return false;
            p = before;
        }
        // Through the exact form, and so on while the last row's
        // differences do not fit (a wrap across the rows: a delta's).
        counts.AddSixteens(WideFourRowsExact(s, y, rows, left, above, inexact, p));
        tryAlong = WideExact(inexact);
    }
    counts.SetPlanes(p);
    for (; y < h; ++y) {
        // One row at a time, its codes kept until it is known right.
        if (y > 0) WideLeft(s, y, left);
        __m256i codes[4];
        std::int16_t* const rowOut = out(y);
        const std::uint16_t* row = s + y * kWide;
        codes[0] = WideStepAlong<0>(row, rowOut, above.s0, inexact);
        codes[1] = WideStepAlong<1>(row, rowOut, above.s1, inexact);
        codes[2] = WideStepAlong<2>(row, rowOut, above.s2, inexact);
        codes[3] = WideStepAlong<3>(row, rowOut, above.s3, inexact);
        if (!WideExact(inexact)) {
            if (y == 0) return false;
            inexact = _mm256_setzero_si256();
            codes[0] = WideStepInterior<0, true>(row, rowOut, above.s0, inexact);
            codes[1] = WideStepInterior<1, true>(row, rowOut, above.s1, inexact);
            codes[2] = WideStepInterior<2, true>(row, rowOut, above.s2, inexact);
            codes[3] = WideStepInterior<3, true>(row, rowOut, above.s3, inexact);
        } else {
            inexact = _mm256_setzero_si256();
        }
        for (const __m256i& c : codes) counts.Add(c);
    }
    return true;
}

}  // namespace

VQ_PLANAR_NARROW_AVX2 void CountPlanarEscapes16NarrowAvx2(int count, const std::int16_t* r, int escapes[16]) {
    for (int b = 2; b <= 15; ++b) escapes[b] = 0;
    CountRun(count, r, escapes);
}

VQ_PLANAR_NARROW_AVX2 void PlanarAnalysis16NarrowAvx2(int w, int h, const std::uint16_t* s, std::int16_t* r,
                                                      int escapes[16]) {
    ThermometerCounts counts;
    const bool wide = w == kWide && WideResiduals(h, s, r, counts);
    if (!wide) Residuals(w, h, s, r, counts);
    for (int b = 2; b <= 15; ++b) escapes[b] = 0;
    const std::int16_t* left = r + (w - 1);
    if (wide && h > 48) {
        // The left column's 48 to 63 codes in four steps, the last one's
        // lanes counted before cleared: no fold of zeros after.
        const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m256i fresh = _mm256_cmpgt_epi16(lane, _mm256_set1_epi16(static_cast<short>(48 - (h - 17) - 1)));
        counts.AddFour(Thermometer(NarrowLoad(left)), Thermometer(NarrowLoad(left + 16)),
                       Thermometer(NarrowLoad(left + 32)),
                       _mm256_and_si256(Thermometer(NarrowLoad(left + (h - 17))), fresh));
    } else if (h > 16)
        AddRun(h - 1, left, counts);
    else
        ScalarEscapes(h - 1, left, escapes);
    counts.AddTo(escapes);
}

}  // namespace VQ::codec_encode

#endif
