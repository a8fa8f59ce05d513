// The block encoder against the search it replaced: the present encoder
// scans each region once and plans every split level from that scan, and
// must write exactly the bytes of the earlier search, which priced every
// quadrant of every level afresh. That search is kept here, unchanged but
// for counting the ties it breaks, as the reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cassert>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/vq_global.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/block_codec.h"
#include "engine/pixels/block_codec_traits.h"
#include "engine/pixels/codec_encode_scan.h"
#include "engine/pixels/codec_kernels.h"

namespace codec_encode_search_test {

using namespace VQ;
using namespace VQ::block_codec;

// Ties the reference broke: between methods of equal cost, and splits whose
// quadrants exactly fill the cheapest leaf's cost (the split wins those).
struct Ties {
    long methods = 0;
    long splits = 0;
    long planar = 0;  // the planar stream as cheap as the best of the others
};
Ties gTies;

// ---------------------------------------------------------------- reference


using namespace block_codec;

// Cost of a candidate that is not offered.
constexpr int kNotOffered = 134217727;

// ---- the kernels of each twin under one name

bool Uniform(int n, const std::uint8_t* s) { return IsUniform8(n, s); }
bool Uniform(int n, const std::uint16_t* s) { return IsUniform16(2 * n, s); }
int MaskSize(int n, const std::uint8_t* s) { return MaskSize8(n, s); }
int MaskSize(int n, const std::uint16_t* s) { return MaskSize16(2 * n, s); }
int MaskEncode(int n, const std::uint8_t* s, std::uint8_t* out, int* maskSize) {
    return MaskEncode8(n, s, out, maskSize);
}
int MaskEncode(int n, const std::uint16_t* s, std::uint8_t* out, int* maskSize) {
    return MaskEncode16(2 * n, s, out, maskSize);
}
int PackCodes(const std::uint8_t* codes, int count, std::uint8_t* out, int b) {
    return PackCodes8(codes, count, out, b);
}
int PackCodes(const std::uint16_t* codes, int count, std::uint8_t* out, int b) {
    return PackCodes16(codes, count, out, b);
}
void ExtractPart(int w, int h, int qx, int qy, const std::uint8_t* s, std::uint8_t* out) {
    ExtractQuadrant8(w, h, qx, qy, s, out);
}
void ExtractPart(int w, int h, int qx, int qy, const std::uint16_t* s, std::uint16_t* out) {
    ExtractQuadrant16(w, h, qx, qy, s, out);
}

template <class T>
int Encode(int w, int h, const T* s, int level, int maxLevel, int version, std::uint8_t* out);

// ---- delta family (archives below version 3)

// The n - 1 delta codes (difference + bias) in delta order: along each row
// from its left neighbour, the first sample of a later row from the sample
// above. The width holds every difference, so the codes fit the sample type.
template <class T>
void DeltaCodes(int w, int h, const T* s, int bias, T* codes) {
    for (int x = 1; x < w; ++x) codes[x - 1] = static_cast<T>(s[x] - s[x - 1] + bias);
    codes += w - 1;
    for (int y = 1; y < h; ++y, codes += w) {
        const T* row = s + y * w;
        codes[0] = static_cast<T>(row[0] - row[-w] + bias);
        for (int x = 1; x < w; ++x) codes[x] = static_cast<T>(row[x] - row[x - 1] + bias);
    }
}

// The smallest width b whose range [1 - 2^(b-1), 2^(b-1)] holds every
// difference, or 0 when none of the twin's widths does.
#if defined(__SSE2__)
// Lowest and highest difference of the region in delta order, taken sixteen
// samples at a time as differences from the left neighbour; lanes at a row
// start add nothing (lo and hi start at 0) and are taken from the sample
// above afterwards. Rows of 16, 32 or 64 samples, or an even number of rows
// of 8. 16-bit differences
// saturate at the int16 range, beyond every width that the test accepts.
template <class T>
void DeltaRange(int w, int h, const T* s, int& lo, int& hi) {
    const int n = w * h;
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i zero = _mm_setzero_si128();
    __m128i vlo = zero, vhi = zero;
    // Lanes 0 and 8 start rows of 8; lane 0 of a run at a row start starts a
    // longer row.
    const __m128i lane0 = _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1);
    const __m128i all = _mm_set1_epi16(-1);
    for (int i = 0; i < n; i += 16) {
        __m128i d0, d1;
        if constexpr (sizeof(T) == 1) {
            const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i prev = i ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 1))
                                   : _mm_slli_si128(cur, 1);
            d0 = _mm_sub_epi16(_mm_unpacklo_epi8(cur, zero), _mm_unpacklo_epi8(prev, zero));
            d1 = _mm_sub_epi16(_mm_unpackhi_epi8(cur, zero), _mm_unpackhi_epi8(prev, zero));
        } else {
            const __m128i cur0 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), flip);
            const __m128i cur1 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8)), flip);
            const __m128i prev0 =
                i ? _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 1)), flip)
                  : _mm_slli_si128(cur0, 2);
            const __m128i prev1 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 7)), flip);
            d0 = _mm_subs_epi16(cur0, prev0);
            d1 = _mm_subs_epi16(cur1, prev1);
        }
        d0 = _mm_and_si128(d0, w == 8 || i % w == 0 ? lane0 : all);
        if (w == 8) d1 = _mm_and_si128(d1, lane0);
        vlo = _mm_min_epi16(vlo, _mm_min_epi16(d0, d1));
        vhi = _mm_max_epi16(vhi, _mm_max_epi16(d0, d1));
    }
    alignas(16) std::int16_t los[8], his[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(los), vlo);
    _mm_store_si128(reinterpret_cast<__m128i*>(his), vhi);
    lo = *std::min_element(los, los + 8);
    hi = *std::max_element(his, his + 8);
    for (int y = 1; y < h; ++y) {
        const int d = s[y * w] - s[(y - 1) * w];
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
}
#endif

template <class T>
int DeltaAnalyse(int w, int h, const T* s) {
    int lo = 0, hi = 0;
#if defined(__SSE2__)
    if ((w == 8 && h % 2 == 0) || w == 16 || w == 32 || w == 64) {
        DeltaRange(w, h, s, lo, hi);
        for (int b = 1; b <= Twin<T>::kMaxWidth; ++b) {
            const int half = 1 << (b - 1);
            if (lo >= 1 - half && hi <= half) return b;
        }
        return 0;
    }
#endif
    auto take = [&](int d) {
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    };
    for (int x = 1; x < w; ++x) take(s[x] - s[x - 1]);
    for (int y = 1; y < h; ++y) {
        const T* row = s + y * w;
        take(row[0] - row[-w]);
        for (int x = 1; x < w; ++x) take(row[x] - row[x - 1]);
    }
    for (int b = 1; b <= Twin<T>::kMaxWidth; ++b) {
        const int half = 1 << (b - 1);
        if (lo >= 1 - half && hi <= half) return b;
    }
    return 0;
}

template <class T>
int WriteDeltaLeaf(int w, int h, const T* s, int b, std::uint8_t* out) {
    T codes[kMaxCodecSamples];
    DeltaCodes(w, h, s, (1 << (b - 1)) - 1, codes);
    out[2] = static_cast<std::uint8_t>(b);
    Twin<T>::Store(out + 3, s[0]);
    const int packed = PackCodes(codes, w * h - 1, out + 3 + Twin<T>::kS, b);
    return 3 + Twin<T>::kS + packed;
}

// ---- planar family (version 3 and above)

// Residuals in planar order: the rest of the top row from the left
// neighbour, the rest of the left column from the sample above, the interior
// from left + up - up-left. 8-bit residuals fit 16 bits, 16-bit ones need 32.
template <class T>
using Residual = std::conditional_t<sizeof(T) == 1, std::int16_t, std::int32_t>;

template <class T>
void PlanarResiduals(int w, int h, const T* s, Residual<T>* r) {
    using R = Residual<T>;
    for (int x = 1; x < w; ++x) *r++ = static_cast<R>(s[x] - s[x - 1]);
    for (int y = 1; y < h; ++y) *r++ = static_cast<R>(s[y * w] - s[(y - 1) * w]);
    for (int y = 1; y < h; ++y, r += w - 1) {
        const T* row = s + y * w;
        const T* up = row - w;
        for (int x = 1; x < w; ++x) r[x - 1] = static_cast<R>(row[x] - row[x - 1] - up[x] + up[x - 1]);
    }
}

struct PlanarChoice {
    int width = 0;
    int payload = 0;  // width byte, first sample, codes and escapes
    int escapes = 0;
};

// escapes[b] := residuals that width b cannot code (|r| >= 2^(b-1)).
// 8-bit residuals are counted against each threshold, which vectorizes;
// 16-bit ones by bit length of |r| (capped at the widest width) in four
// interleaved histograms that keep increments of one class apart.
void CountEscapes(int count, const std::int16_t* r, int escapes[16]) {
    int at[8] = {};
    for (int i = 0; i < count; ++i) {
        const int a = r[i] < 0 ? -r[i] : r[i];
        for (int b = 2; b <= 7; ++b) at[b] += a >= (1 << (b - 1));
    }
    for (int b = 2; b <= 7; ++b) escapes[b] = at[b];
}

void CountEscapes(int count, const std::int32_t* r, int escapes[16]) {
    int classes[4][16] = {};
    auto classOf = [](std::int32_t v) {
        const unsigned magnitude = static_cast<unsigned>(v < 0 ? -v : v);
        return std::min(static_cast<int>(std::bit_width(magnitude)), 15);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int j = 0; j < 4; ++j) ++classes[j][classOf(r[i + j])];
    for (; i < count; ++i) ++classes[0][classOf(r[i])];
    int above = 0;
    for (int b = 15; b >= 1; --b) {
        above += classes[0][b] + classes[1][b] + classes[2][b] + classes[3][b];
        escapes[b] = above;
    }
}

// Picks the width with the smallest payload; among equal sizes the wider wins.
template <class T>
PlanarChoice PlanarAnalyse(int n, const Residual<T>* r) {
    using Tw = Twin<T>;
    int escapes[16] = {};
    CountEscapes(n - 1, r, escapes);
    int best = 2 * n * Tw::kS;
    PlanarChoice choice;
    for (int b = Tw::kMaxWidth; b >= 2; --b) {
        const int size = Tw::kS * escapes[b] + Tw::CodeBytes(n - 1, b);
        if (size < best) {
            best = size;
            choice.width = b;
            choice.escapes = escapes[b];
        }
    }
    choice.payload = best + 1 + Tw::kS;
    return choice;
}

// The planar codes of width b: a residual within [1 - 2^(b-1), 2^(b-1) - 1]
// becomes residual + 2^(b-1) - 1, any other the escape 2^b - 1.
template <class T>
void PlanarCodes(const Residual<T>* r, int count, int b, T* codes) {
    const int half = 1 << (b - 1);
    const T escape = static_cast<T>((1u << b) - 1);
    for (int i = 0; i < count; ++i) {
        const int v = r[i];
        codes[i] = v > -half && v < half ? static_cast<T>(v + half - 1) : escape;
    }
}

// The sample at planar-order index k (k = 0 is the second sample).
inline int PlanarPosition(int w, int h, int k) {
    if (k < w - 1) return k + 1;
    k -= w - 1;
    if (k < h - 1) return (k + 1) * w;
    k -= h - 1;
    return (k / (w - 1) + 1) * w + k % (w - 1) + 1;
}

template <class T>
int PlanarEncode(int w, int h, const T* s, const Residual<T>* r, const PlanarChoice& choice,
                 std::uint8_t* out) {
    using Tw = Twin<T>;
    const int n = w * h;
    const int b = choice.width;
    out[0] = static_cast<std::uint8_t>(b);
    Tw::Store(out + 1, s[0]);
    // Zeroed only for the optimiser, which cannot see that PlanarCodes
    // writes the n - 1 codes PackCodes reads.
    T codes[kMaxCodecSamples] = {};
    assert(n - 1 <= kMaxCodecSamples);
    PlanarCodes<T>(r, n - 1, b, codes);
    std::uint8_t* escapes = out + 1 + Tw::kS;
    escapes += PackCodes(codes, n - 1, escapes, b);
    if (choice.escapes > 0) {
        // Escaped samples in coding order; runs of 16 codes without one are
        // passed over whole.
        const T escape = static_cast<T>((1u << b) - 1);
        for (int k0 = 0; k0 < n - 1; k0 += 16) {
            const int end = std::min(k0 + 16, n - 1);
            unsigned any = 0;
            for (int k = k0; k < end; ++k) any |= codes[k] == escape;
            if (!any) continue;
            for (int k = k0; k < end; ++k) {
                if (codes[k] != escape) continue;
                Tw::Store(escapes, s[PlanarPosition(w, h, k)]);
                escapes += Tw::kS;
            }
        }
    }
    return static_cast<int>(escapes - out);
}

// ---- change masks

// Codes the change mask itself when that is no larger (version 3 and above):
// Q, the mask's own method-2 payload of Q bytes, then the values. Rewrites
// the plain payload in place and returns the payload size; method becomes 4
// when the two-level form is kept.
template <class T>
int MaskEncodeTwoLevel(int n, const T* s, std::uint8_t* payload, std::uint8_t& method) {
    int c = 0;
    const int plain = MaskEncode(n, s, payload, &c);
    std::uint8_t coded[MaskBytes(MaskBytes(kMaxCodecSamples)) + MaskBytes(kMaxCodecSamples)];
    const int q = MaskEncode8(c, payload, coded);
    const int twoLevel = q + (plain - c) + 2;
    if (plain < twoLevel) return plain;
    // 2 + q <= c here, so the values move towards the front.
    std::memmove(payload + 2 + q, payload + c, static_cast<std::size_t>(plain - c));
    std::memcpy(payload + 2, coded, static_cast<std::size_t>(q));
    payload[0] = static_cast<std::uint8_t>(q);
    payload[1] = static_cast<std::uint8_t>(q >> 8);
    method = kMethodTwoLevelMask;
    return twoLevel;
}

// ---- split

// Builds the four quadrant streams after a split byte; returns the stream's
// length, or 0 when the split is larger than bestCost.
template <class T>
int EncodeSplit(int w, int h, const T* s, int level, int maxLevel, int version, int bestCost,
                std::uint8_t* out) {
    constexpr int S = Twin<T>::kS;
    std::uint8_t streams[4 * (kMaxCodecSamples / 4 * S + 3)];
    T quadrant[kMaxCodecSamples / 4];
    int total = 0;
    for (int q = 0; q < 4; ++q) {
        ExtractPart(w, h, q & 1, q >> 1, s, quadrant);
        total += Encode(w / 2, h / 2, quadrant, level + 1, maxLevel, version, streams + total);
        // The quadrants still to come take at least a uniform stream each:
        // once that cannot fit, the leaf wins whatever they hold.
        if (bestCost < total + (3 - q) * (2 + S)) return 0;
    }
    if (total == bestCost) ++gTies.splits;
    out[0] = kSplit;
    std::memcpy(out + 1, streams, static_cast<std::size_t>(total));
    return total + 1;
}

template <class T>
int WriteRaw(int n, const T* s, std::uint8_t* out) {
    if constexpr (Twin<T>::kS == 1 || std::endian::native == std::endian::little) {
        std::memcpy(out, s, static_cast<std::size_t>(n) * sizeof(T));
    } else {
        for (int i = 0; i < n; ++i) Twin<T>::Store(out + 2 * i, s[i]);
    }
    return n * Twin<T>::kS;
}

template <class T>
int Encode(int w, int h, const T* s, int level, int maxLevel, int version, std::uint8_t* out) {
    using Tw = Twin<T>;
    const int n = w * h;
    if (Uniform(n, s)) {
        out[0] = kLeaf;
        out[1] = kMethodUniform;
        Tw::Store(out + 2, s[0]);
        return 2 + Tw::kS;
    }

    int cost[4] = {n * Tw::kS, kNotOffered, MaskSize(n, s) + 2, kNotOffered};
    int deltaWidth = 0;
    PlanarChoice planar;
    Residual<T> residuals[kMaxCodecSamples];
    if (version < 3) {
        deltaWidth = DeltaAnalyse(w, h, s);
        if (deltaWidth) cost[1] = Tw::CodeBytes(n - 1, deltaWidth) + 1;
    } else {
        PlanarResiduals(w, h, s, residuals);
        planar = PlanarAnalyse<T>(n, residuals);
        cost[3] = planar.payload + 4;
    }
    int best = 0;
    for (int m = 1; m < 4; ++m)
        if (cost[m] < cost[best]) best = m;
    for (int m = 0; m < 4; ++m)
        if (m != best && cost[m] == cost[best]) ++gTies.methods;
    if (best < 3 && cost[3] == cost[best]) ++gTies.planar;

    // The smallest split is four uniform streams.
    const bool mayWin = cost[best] >= 4 * (2 + Tw::kS);
    if (level + 1 <= std::min(maxLevel, kMaxSplitLevels) && w % 2 == 0 && h % 2 == 0 && mayWin) {
        if (int length = EncodeSplit(w, h, s, level, maxLevel, version, cost[best], out))
            return length;
    }

    out[0] = kLeaf;
    out[1] = static_cast<std::uint8_t>(best);
    switch (best) {
        case kMethodRaw:
            return 2 + WriteRaw(n, s, out + 2);
        case kMethodDelta:
            return WriteDeltaLeaf(w, h, s, deltaWidth, out);
        case kMethodMask: {
            const int length = version < 3 ? MaskEncode(n, s, out + 4, nullptr)
                                           : MaskEncodeTwoLevel(n, s, out + 4, out[1]);
            out[2] = static_cast<std::uint8_t>(length);
            out[3] = static_cast<std::uint8_t>(length >> 8);
            return length + 4;
        }
        default: {
            const int length = PlanarEncode(w, h, s, residuals, planar, out + 6);
            for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
            return length + 6;
        }
    }
}


// ---------------------------------------------------------------- fixtures

// Square tiles of every kind the encoder meets, samples up to maxValue.
// "cells" gives each 8 x 8 cell a kind of its own, so that splits win at
// some depths and lose at others; "pairs" (two neighbouring values) and
// "steps" (ramps whose slopes sit on the delta widths' bounds) make the
// method costs and split totals meet often.
std::vector<std::uint16_t> MakeTile(const std::string& kind, int side, int maxValue, std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto clampValue = [&](long v) { return static_cast<std::uint16_t>(std::clamp<long>(v, 0, maxValue)); };
    std::vector<std::uint16_t> t(static_cast<std::size_t>(side * side));
    auto at = [&](int x, int y) -> std::uint16_t& { return t[static_cast<std::size_t>(y * side + x)]; };
    if (kind == "noise") {
        for (auto& v : t) v = static_cast<std::uint16_t>(uniform(0, maxValue));
    } else if (kind == "pairs") {
        const int base = uniform(0, maxValue - 1);
        const int percent = uniform(1, 30);
        for (auto& v : t) v = static_cast<std::uint16_t>(base + (uniform(0, 99) < percent));
    } else if (kind == "flat") {
        const int base = uniform(0, maxValue);
        for (auto& v : t) v = static_cast<std::uint16_t>(base);
        for (int k = uniform(0, 4); k > 0; --k) {
            const int x0 = uniform(0, side - 1), y0 = uniform(0, side - 1);
            const int value = uniform(0, maxValue);
            for (int y = y0; y < std::min(side, y0 + uniform(1, 9)); ++y)
                for (int x = x0; x < std::min(side, x0 + uniform(1, 9)); ++x) at(x, y) = static_cast<std::uint16_t>(value);
        }
    } else if (kind == "steps") {
        const int b = uniform(1, maxValue > 255 ? 15 : 7);
        const int half = 1 << (b - 1);
        const int slopes[] = {half, half + 1, 1 - half, -half, 0, half - 1};
        const int sx = slopes[uniform(0, 5)], sy = slopes[uniform(0, 5)];
        const long start = sx < 0 || sy < 0 ? maxValue : 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) at(x, y) = clampValue(start + static_cast<long>(sx) * x + static_cast<long>(sy) * y);
    } else if (kind == "photo") {
        std::normal_distribution<double> grain(0.0, maxValue / 300.0);
        const double fx = uniform(5, 15), fy = uniform(5, 15);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                double v = maxValue * (0.45 + 0.2 * std::sin(x / fx) + 0.15 * std::cos(y / fy));
                if (x + y > side) v += maxValue * 0.15;
                at(x, y) = clampValue(std::lround(v + grain(rng)));
            }
    } else if (kind == "extremes") {
        // Differences that saturate: whole-range jumps in both directions.
        const int run = uniform(1, 3);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) at(x, y) = static_cast<std::uint16_t>((x / run + y) % 2 ? maxValue : 0);
    } else if (kind == "mark") {
        // One value with a mark of a sample or two: residuals zero nearly
        // everywhere, the mask method far below the planar one.
        const int base = uniform(0, maxValue);
        for (auto& v : t) v = static_cast<std::uint16_t>(base);
        for (int k = uniform(1, 3); k > 0; --k)
            t[static_cast<std::size_t>(uniform(0, side * side - 1))] = static_cast<std::uint16_t>(uniform(0, maxValue));
    } else if (kind == "rows") {
        // Every row the same steps of -1, 0 or +1: planar residuals within
        // the narrowest width, so its cost meets the mask method's.
        const int percent = uniform(5, 60);
        long v = uniform(side, maxValue - side);
        for (int x = 0; x < side; ++x) {
            if (uniform(0, 99) < percent) v += uniform(0, 1) ? 1 : -1;
            for (int y = 0; y < side; ++y) at(x, y) = clampValue(v);
        }
    } else {  // cells
        const int shared = uniform(0, maxValue);
        for (int cy = 0; cy < side; cy += 8) {
            for (int cx = 0; cx < side; cx += 8) {
                const int kindOfCell = uniform(0, 5);
                const int base = kindOfCell == 0 ? shared : uniform(0, maxValue);
                const int slope = uniform(-3, 3);
                for (int y = cy; y < std::min(side, cy + 8); ++y)
                    for (int x = cx; x < std::min(side, cx + 8); ++x) {
                        long v = base;
                        if (kindOfCell == 2) v += slope * (x - cx) + slope * (y - cy);
                        if (kindOfCell == 3) v += uniform(-2, 2);
                        if (kindOfCell == 4) v = uniform(0, maxValue);
                        if (kindOfCell == 5) v += (x + y) % 3 == 0;
                        at(x, y) = clampValue(v);
                    }
            }
        }
    }
    return t;
}

const char* const kKinds[] = {"noise", "pairs", "flat", "steps", "photo", "extremes", "cells", "mark", "rows"};

// Restores the processor flags a test changed.
class ScopedProcessorFlags {
public:
    explicit ScopedProcessorFlags(bool sse) : mmx_(VQGlobal::UseMMX()), sse_(VQGlobal::UseSSE()) {
        VQGlobal::SetProcessorFlags(sse, sse);
    }
    ~ScopedProcessorFlags() { VQGlobal::SetProcessorFlags(mmx_, sse_); }

private:
    bool mmx_, sse_;
};

struct Shape {
    int w, h, level, maxLevel;
};

// Every split depth from each side, plus regions the planned search leaves
// to the general one (oblong, odd, or splitting below a whole cell).
std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    for (int side : {8, 16, 32, 64})
        for (auto [level, maxLevel] : {std::pair{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 5}, {1, 3}, {2, 3}, {3, 3}, {2, 1}})
            shapes.push_back({side, side, level, maxLevel});
    shapes.push_back({64, 32, 0, 3});
    shapes.push_back({24, 40, 0, 2});
    shapes.push_back({7, 9, 0, 3});
    // Leaves of every width around the vector steps, unsplit as version 3
    // writes them.
    for (auto [w, h] : {std::pair{17, 33}, {63, 64}, {64, 63}, {33, 17}, {1, 64}, {64, 1}, {2, 1}, {31, 5}, {48, 40}})
        shapes.push_back({w, h, 0, 0});
    return shapes;
}

template <class T>
void ExpectSameStreams(const std::vector<std::uint16_t>& tile, int side, const char* kind, std::uint32_t seed) {
    std::vector<T> samples(tile.begin(), tile.end());
    std::vector<std::uint8_t> want(static_cast<std::size_t>(MaxStreamBytes16(kMaxCodecSamples)));
    std::vector<std::uint8_t> got(want.size());
    for (const Shape& shape : Shapes()) {
        if (shape.w > side || shape.h > side) continue;
        // A region of the tile's first samples, row by row.
        for (int version : {2, 3}) {
            const int wantLength =
                Encode(shape.w, shape.h, samples.data(), shape.level, shape.maxLevel, version, want.data());
            int gotLength = 0;
            if constexpr (sizeof(T) == 1)
                gotLength = EncodeBlock8(shape.w, shape.h, samples.data(), shape.level, shape.maxLevel, version, got.data());
            else
                gotLength = EncodeBlock16(shape.w, shape.h, samples.data(), shape.level, shape.maxLevel, version, got.data());
            ASSERT_EQ(gotLength, wantLength) << kind << " seed " << seed << " " << shape.w << "x" << shape.h
                                             << " level " << shape.level << "/" << shape.maxLevel << " v" << version;
            ASSERT_TRUE(std::equal(want.begin(), want.begin() + wantLength, got.begin()))
                << kind << " seed " << seed << " " << shape.w << "x" << shape.h << " level " << shape.level << "/"
                << shape.maxLevel << " v" << version;
        }
    }
}

TEST(CodecEncodeSearch, WritesTheBytesOfTheEarlierSearchWithEitherForm) {
    gTies = {};
    for (bool sse : {false, true}) {
        ScopedProcessorFlags flags(sse);
        for (const char* kind : kKinds) {
            for (std::uint32_t seed = 1; seed <= 6; ++seed) {
                const auto tile8 = MakeTile(kind, 64, 255, seed);
                ASSERT_NO_FATAL_FAILURE(ExpectSameStreams<std::uint8_t>(tile8, 64, kind, seed));
                const auto tile16 = MakeTile(kind, 64, 65535, seed);
                ASSERT_NO_FATAL_FAILURE(ExpectSameStreams<std::uint16_t>(tile16, 64, kind, seed));
            }
        }
    }
    // The fixtures reach both kinds of tie, so their breaking is compared too.
    EXPECT_GT(gTies.methods, 0);
    EXPECT_GT(gTies.splits, 0);
    EXPECT_GT(gTies.planar, 0);
}

// ---------------------------------------------------------------- the scan

TEST(CodecEncodeSearch, CountDifferentCountsOnlyTheFirstCount) {
    std::vector<std::uint8_t> a8(64, 7), b8(64, 7);
    std::vector<std::uint16_t> a16(64, 700), b16(64, 700);
    for (int i : {0, 5, 31, 32, 62, 63}) {
        b8[i] = 8;
        b16[i] = 701;
    }
    for (int count : {0, 1, 6, 7, 31, 32, 33, 63, 64}) {
        int want = 0;
        for (int i = 0; i < count; ++i) want += b8[i] != 7;
        EXPECT_EQ(codec_encode::CountDifferent(a8.data(), b8.data(), count), want) << count;
        EXPECT_EQ(codec_encode::CountDifferent(a16.data(), b16.data(), count), want) << count;
    }
}

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
template <class T>
void ExpectSameScan(const std::vector<std::uint16_t>& tile, int side, const std::string& what) {
    std::vector<T> samples(tile.begin(), tile.end());
    auto want = std::make_unique<codec_encode::CellScan<T>>();
    auto got = std::make_unique<codec_encode::CellScan<T>>();
    std::memset(got.get(), 0x5A, sizeof *got);
    if constexpr (sizeof(T) == 1) {
        codec_encode::ScanCells8(side, samples.data(), *want);
        codec_encode::ScanCells8Avx2(side, samples.data(), *got);
    } else {
        codec_encode::ScanCells16(side, samples.data(), *want);
        codec_encode::ScanCells16Avx2(side, samples.data(), *got);
    }
    const int cells = side / codec_encode::kCellSide;
    for (int r = 0; r < cells; ++r)
        for (int a = 0; a < cells; ++a) {
            using Scan = codec_encode::CellScan<T>;
            const auto fields = [&](const Scan& c) {
                std::vector<int> f = {Scan::Along(c.changes, r, a),      Scan::Along(c.low, r, a),
                                      Scan::Along(c.high, r, a),         Scan::Down(c.columnChanges, r, a),
                                      Scan::Down(c.columnLow, r, a),     Scan::Down(c.columnHigh, r, a)};
                if (a > 0) {
                    for (const auto* edge : {&c.edgeChanges, &c.edgeLow, &c.edgeHigh}) f.push_back(Scan::Along(*edge, r, a));
                }
                return f;
            };
            ASSERT_EQ(fields(*got), fields(*want)) << what << " cell " << a << "," << r;
        }
    const int columns = cells * side;
    EXPECT_TRUE(std::equal(want->firstColumns, want->firstColumns + columns, got->firstColumns)) << what;
    EXPECT_TRUE(std::equal(want->lastColumns, want->lastColumns + columns, got->lastColumns)) << what;
}

TEST(CodecEncodeSearch, VectorScanMatchesThePortableScan) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    for (int side : {32, 64})
        for (const char* kind : kKinds)
            for (std::uint32_t seed = 1; seed <= 4; ++seed) {
                const std::string what = std::string(kind) + " " + std::to_string(side) + " seed " + std::to_string(seed);
                ASSERT_NO_FATAL_FAILURE(ExpectSameScan<std::uint8_t>(MakeTile(kind, side, 255, seed), side, what));
                ASSERT_NO_FATAL_FAILURE(ExpectSameScan<std::uint16_t>(MakeTile(kind, side, 65535, seed), side, what));
            }
}
#endif

}  // namespace codec_encode_search_test
