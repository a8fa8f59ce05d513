// Block encoder: prices every candidate method from one analysis of the
// region, builds only the cheapest, and weighs it against a real split into
// quadrants where a split is allowed. Square regions of the delta family,
// which split down to 8 x 8, are instead planned from one scan of their 8 x 8
// cells (PlannedSearch), making the same choices without scanning each
// level again.

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/block_codec.h"
#include "engine/pixels/block_codec_traits.h"
#include "engine/pixels/codec_encode_delta.h"
#include "engine/pixels/codec_encode_mask.h"
#include "engine/pixels/codec_encode_planar.h"
#include "engine/pixels/codec_encode_scan.h"
#include "engine/pixels/codec_kernels.h"

namespace VQ {

namespace {

using namespace block_codec;

// Cost of a candidate that is not offered.
constexpr int kNotOffered = 134217727;

// ---- the kernels of each twin under one name

bool Uniform(int n, const std::uint8_t* s) { return IsUniform8(n, s); }
bool Uniform(int n, const std::uint16_t* s) { return IsUniform16(2 * n, s); }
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
int Encode(int w, int h, const T* s, int level, int maxLevel, int version, std::uint8_t* out,
           int knownChanges = -1);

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
int DeltaAnalyse8(int w, int h, const T* s) {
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

// Residuals in planar order (codec_encode_planar.h): 8-bit residuals fit 16
// bits; 16-bit ones are kept saturated to 16 bits, which codes the same.
using Residual = std::int16_t;

struct PlanarChoice {
    int width = 0;
    int payload = 0;  // width byte, first sample, codes and escapes
    int escapes = 0;
};

// Picks the width with the smallest payload; among equal sizes the wider wins.
template <class T>
PlanarChoice PlanarAnalyse8(int w, int h, const T* s, Residual* r) {
    using Tw = Twin<T>;
    const int n = w * h;
    int escapes[16] = {};
    codec_encode::PlanarAnalysis(w, h, s, r, escapes);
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

// The least a planar leaf of n samples can cost: the narrowest codes
// without an escape, or the payload no width undercuts.
template <class T>
constexpr int PlanarFloor(int n) {
    using Tw = Twin<T>;
    return std::min(2 * n * Tw::kS, Tw::CodeBytes(n - 1, 2)) + 1 + Tw::kS + 4;
}

// The planar codes of width b: a residual within [1 - 2^(b-1), 2^(b-1) - 1]
// becomes residual + 2^(b-1) - 1, any other the escape 2^b - 1.
// Not inlined: the compiler cannot tell that it fills the codes that are
// packed next, and warns where the packer is inlined too.
template <class T>
[[gnu::noinline]] void PlanarCodes(const Residual* r, int count, int b, T* codes) {
    const int half = 1 << (b - 1);
    const T escape = static_cast<T>((1u << b) - 1);
    for (int i = 0; i < count; ++i) {
        const int v = r[i];
        codes[i] = v > -half && v < half ? static_cast<T>(v + half - 1) : escape;
    }
}

// Stores the samples whose codes are escapes, in coding order: the rest of
// the top row, the rest of the left column, then the interior row by row,
// each walked with its own positions (no division per escape); runs of 16
// codes without an escape are passed over whole.
template <class T>
std::uint8_t* StoreEscapedSamples(int w, int h, const T* s, const T* codes, T escape, std::uint8_t* out) {
    const auto run = [&](const T* c, int count, auto positionOf) {
        for (int k0 = 0; k0 < count; k0 += 16) {
            const int end = std::min(k0 + 16, count);
            unsigned any = 0;
            for (int k = k0; k < end; ++k) any |= c[k] == escape;
            if (!any) continue;
            // Picked without a branch per code: escapes come as noise does.
            T picked[16];
            int m = 0;
            for (int k = k0; k < end; ++k) {
                picked[m] = s[positionOf(k)];
                m += c[k] == escape;
            }
            for (int i = 0; i < m; ++i, out += Twin<T>::kS) Twin<T>::Store(out, picked[i]);
        }
    };
    run(codes, w - 1, [](int k) { return k + 1; });
    run(codes + (w - 1), h - 1, [w](int k) { return (k + 1) * w; });
    const T* interior = codes + (w - 1) + (h - 1);
    for (int y = 1; y < h; ++y, interior += w - 1) {
        const int first = y * w + 1;
        run(interior, w - 1, [first](int k) { return first + k; });
    }
    return out;
}

template <class T>
int PlanarEncode8(int w, int h, const T* s, const Residual* r, const PlanarChoice& choice, std::uint8_t* out) {
    using Tw = Twin<T>;
    const int n = w * h;
    const int b = choice.width;
    out[0] = static_cast<std::uint8_t>(b);
    Tw::Store(out + 1, s[0]);
    std::uint8_t* escapes = out + 1 + Tw::kS;
    if constexpr (sizeof(T) == 2) {
        return 1 + Tw::kS + codec_encode::PlanarPayload(r, {w, h, s}, b, choice.escapes, escapes);
    } else {
        T codes[kMaxCodecSamples];
        PlanarCodes<T>(r, n - 1, b, codes);
        escapes += PackCodes(codes, n - 1, escapes, b);
        if (choice.escapes > 0)
            escapes = StoreEscapedSamples(w, h, s, codes, static_cast<T>((1u << b) - 1), escapes);
        return static_cast<int>(escapes - out);
    }
}

// ---- change masks

// Codes the change mask itself when that is no larger (version 3 and above):
// Q, the mask's own method-2 payload of Q bytes, then the values. Rewrites
// the plain payload in place and returns the payload size; method becomes 4
// when the two-level form is kept.
// The method-2 payload (what MaskEncode writes) from the region's change
// mask; maskSize receives the mask's bytes.
template <class T>
int WritePlainMask(int n, const T* s, const std::uint8_t* mask, std::uint8_t* payload, int* maskSize) {
    const int bytes = MaskBytes(n);
    std::memcpy(payload, mask, static_cast<std::size_t>(bytes));
    if (maskSize) *maskSize = bytes;
    return bytes + codec_encode::WriteMaskValues(n, s, mask, payload + bytes);
}

template <class T>
int MaskEncodeTwoLevel8(int n, const T* s, const std::uint8_t* mask, std::uint8_t* payload,
                       std::uint8_t& method) {
    int c = 0;
    const int plain = WritePlainMask(n, s, mask, payload, &c);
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

// knownChanges: the change mask's set bits when the caller counted them
// (then the mask is built only where the mask method is written), else -1.
template <class T>
int Encode(int w, int h, const T* s, int level, int maxLevel, int version, std::uint8_t* out,
           int knownChanges) {
    using Tw = Twin<T>;
    const int n = w * h;
    // The change mask answers the uniform test and prices the mask method.
    std::uint8_t mask[MaskBytes(kMaxCodecSamples)];
    const bool counted = knownChanges >= 0 && n > 0;
    const int changes = counted ? knownChanges : n > 0 ? codec_encode::ChangeMask(n, s, mask) : 0;
    if (n > 0 ? changes == 1 : Uniform(n, s)) {
        out[0] = kLeaf;
        out[1] = kMethodUniform;
        Tw::Store(out + 2, s[0]);
        return 2 + Tw::kS;
    }

    int cost[4] = {n * Tw::kS, kNotOffered, MaskBytes(n) + Tw::kS * changes + 2, kNotOffered};
    int deltaWidth = 0;
    PlanarChoice planar;
    Residual residuals[kMaxCodecSamples];
    if (version < 3) {
        deltaWidth = DeltaAnalyse8(w, h, s);
        if (deltaWidth) cost[1] = Tw::CodeBytes(n - 1, deltaWidth) + 1;
    } else if (std::min(cost[0], cost[2]) > PlanarFloor<T>(n)) {
        // Only when the planar stream may be the cheapest: ties go to the
        // lower method, and the cost of the best one is all a split weighs.
        planar = PlanarAnalyse8(w, h, s, residuals);
        cost[3] = planar.payload + 4;
    }
    int best = 0;
    for (int m = 1; m < 4; ++m)
        if (cost[m] < cost[best]) best = m;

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
            if (counted) codec_encode::ChangeMask(n, s, mask);
            const int length = version < 3 ? WritePlainMask(n, s, mask, out + 4, nullptr)
                                           : MaskEncodeTwoLevel8(n, s, mask, out + 4, out[1]);
            out[2] = static_cast<std::uint8_t>(length);
            out[3] = static_cast<std::uint8_t>(length >> 8);
            return length + 4;
        }
        default: {
            const int length = PlanarEncode8(w, h, s, residuals, planar, out + 6);
            for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
            return length + 6;
        }
    }
}

// ---- the delta family's split search over a square region, from one scan

// Side of the regions that the planned search takes: every square of 8 x 8
// up to a whole block whose smallest quadrant is still a whole cell.
bool PlannedSearchFits(int w, int h, int level, int maxLevel, int version) {
    if (version >= 3 || w != h || (w != 8 && w != 16 && w != 32 && w != 64)) return false;
    const int splits = std::max(0, std::min(maxLevel, kMaxSplitLevels) - level);
    return (w >> std::min(splits, 3)) >= codec_encode::kCellSide;
}

// What the search knows of one quadrant of a square region: its changes and
// differences along its rows (without its first column) and those down its
// first column.
struct RegionFigures {
    int changes;
    int low, high;
    int columnChanges;
    int columnLow, columnHigh;
};

// The stream Encode would write for a quadrant.
struct RegionChoice {
    int length;
    std::uint8_t choice;  // kMethodRaw, kMethodDelta, kMethodMask, kMethodUniform or kChoiceSplit
    std::uint8_t deltaWidth;
};

constexpr std::uint8_t kChoiceSplit = 255;

// Quadrants of every size down to one cell, by the cell at their top left:
// level k has 2^k cells a side. The figures of every quadrant are combined
// from its four children; choices are made from the top down, only for the
// quadrants that Encode would weigh.
template <class T, int Side>
class PlannedSearch {
public:
    PlannedSearch(const T* s, int level, int maxLevel) : s_(s) {
        codec_encode::ScanCells(side_, s, scan_);
        constexpr int cells = Side / codec_encode::kCellSide;
        const int splits = std::max(0, std::min(maxLevel, kMaxSplitLevels) - level);
        finest_ = top_ - std::min(splits, top_);
        for (int k = 1; k <= top_; ++k) {
            const int m = 1 << k;
            for (int r = 0; r < cells; r += m)
                for (int a = 0; a < cells; a += m) Combine(k, r, a);
        }
        Choose(top_, 0, 0);
    }

    int Write(std::uint8_t* out) const { return Write(top_, 0, 0, out); }

private:
    using Tw = Twin<T>;
    using Scan = codec_encode::CellScan<T>;

    static int Clamped(int d) {
        constexpr int kLow = sizeof(T) == 1 ? -128 : -32768;
        constexpr int kHigh = sizeof(T) == 1 ? 127 : 32767;
        return std::clamp(d, kLow, kHigh);
    }

    T At(int x, int y) const { return s_[y * side_ + x]; }

    RegionFigures Figures(int k, int r, int a) const {
        if (k > 0) return figures_[k][r][a];
        return {Scan::Along(scan_.changes, r, a),       Scan::Along(scan_.low, r, a),
                Scan::Along(scan_.high, r, a),          Scan::Down(scan_.columnChanges, r, a),
                Scan::Down(scan_.columnLow, r, a),      Scan::Down(scan_.columnHigh, r, a)};
    }

    bool Uniform(int k, int r, int a) const {
        if (k > 0) return figures_[k][r][a].changes == 0 && figures_[k][r][a].columnChanges == 0;
        return Scan::Along(scan_.changes, r, a) == 0 && Scan::Down(scan_.columnChanges, r, a) == 0;
    }

    // Four uniform quadrants of one value make a uniform region: the common
    // case of flat tiles, taken without combining figures.
    bool UniformAlike(int k, int r, int a) const {
        const int half = 1 << (k - 1);
        const int side = half * codec_encode::kCellSide;
        const int x0 = a * codec_encode::kCellSide, y0 = r * codec_encode::kCellSide;
        const T value = At(x0, y0);
        return Uniform(k - 1, r, a) && Uniform(k - 1, r, a + half) && Uniform(k - 1, r + half, a) &&
               Uniform(k - 1, r + half, a + half) && At(x0 + side, y0) == value && At(x0, y0 + side) == value &&
               At(x0 + side, y0 + side) == value;
    }

    [[gnu::noinline]] void Combine(int k, int r, int a) {
        if (UniformAlike(k, r, a)) {
            figures_[k][r][a] = {};
            return;
        }
        const int m = 1 << k, half = m / 2;
        const RegionFigures topLeft = Figures(k - 1, r, a);
        const RegionFigures topRight = Figures(k - 1, r, a + half);
        const RegionFigures bottomLeft = Figures(k - 1, r + half, a);
        const RegionFigures bottomRight = Figures(k - 1, r + half, a + half);
        RegionFigures& p = figures_[k][r][a];
        p.changes = topLeft.changes + topRight.changes + bottomLeft.changes + bottomRight.changes;
        p.low = std::min({topLeft.low, topRight.low, bottomLeft.low, bottomRight.low});
        p.high = std::max({topLeft.high, topRight.high, bottomLeft.high, bottomRight.high});
        // Across the seam between the left and right quadrants.
        for (int rr = r; rr < r + m; ++rr) {
            p.changes += Scan::Along(scan_.edgeChanges, rr, a + half);
            p.low = std::min(p.low, Scan::Along(scan_.edgeLow, rr, a + half));
            p.high = std::max(p.high, Scan::Along(scan_.edgeHigh, rr, a + half));
        }
        // Down the first column, across the seam between top and bottom.
        const int x0 = a * codec_encode::kCellSide, middle = (r + half) * codec_encode::kCellSide;
        const int d = Clamped(static_cast<int>(At(x0, middle)) - static_cast<int>(At(x0, middle - 1)));
        p.columnLow = std::min({topLeft.columnLow, bottomLeft.columnLow, d});
        p.columnHigh = std::max({topLeft.columnHigh, bottomLeft.columnHigh, d});
        p.columnChanges = topLeft.columnChanges + bottomLeft.columnChanges + (d != 0);
    }

    // Row ends in the region's own scan order that change: s[y][x0] against
    // s[y - 1][x0 + w - 1].
    int Wraps(int k, int r, int a) const {
        const int m = 1 << k;
        const int y0 = r * codec_encode::kCellSide;
        return codec_encode::CountDifferent(scan_.firstColumns + a * side_ + y0 + 1,
                                            scan_.lastColumns + (a + m - 1) * side_ + y0,
                                            m * codec_encode::kCellSide - 1);
    }

    // The smallest delta width whose range [1 - 2^(b-1), 2^(b-1)] holds
    // [lo, hi] (lo <= 0 <= hi), or 0 when none of the twin's widths does.
    static int DeltaWidth(int lo, int hi) {
        const int forHigh = hi > 1 ? std::bit_width(static_cast<unsigned>(hi - 1)) : 0;
        const int forLow = std::bit_width(static_cast<unsigned>(-lo));
        const int b = 1 + std::max(forHigh, forLow);
        return b <= Tw::kMaxWidth ? b : 0;
    }

    // Chooses as Encode does and returns the stream's length: the split's own
    // stream is its quadrants' streams after one byte, and it wins where
    // those fit within the cheapest leaf.
    int Choose(int k, int r, int a) {
        const RegionFigures f = Figures(k, r, a);
        RegionChoice& p = choices_[k][r][a];
        if (f.changes == 0 && f.columnChanges == 0) {
            p.choice = kMethodUniform;
            return p.length = 2 + Tw::kS;
        }
        const int m = 1 << k;
        const int w = m * codec_encode::kCellSide;
        const int n = w * w;
        int cost[3] = {n * Tw::kS, kNotOffered, kNotOffered};
        const int b = DeltaWidth(std::min(f.low, f.columnLow), std::max(f.high, f.columnHigh));
        p.deltaWidth = static_cast<std::uint8_t>(b);
        if (b) cost[1] = Tw::CodeBytes(n - 1, b) + 1;
        // The mask's values: the first sample and every change in scan order.
        // Where no row changes along itself, a row end is its row's start, so
        // the changes at row ends are those down the first column; elsewhere
        // they are counted only when the mask may still be the cheapest
        // (it loses ties to both other methods).
        if (f.changes == 0) {
            cost[2] = MaskBytes(n) + (f.columnChanges + 1) * Tw::kS + 2;
        } else if (MaskBytes(n) + (f.changes + 1) * Tw::kS + 2 < std::min(cost[0], cost[1])) {
            cost[2] = MaskBytes(n) + (f.changes + Wraps(k, r, a) + 1) * Tw::kS + 2;
        }
        int best = 0;
        for (int i = 1; i < 3; ++i)
            if (cost[i] < cost[best]) best = i;
        p.choice = static_cast<std::uint8_t>(best);
        p.length = best == kMethodRaw     ? 2 + n * Tw::kS
                   : best == kMethodDelta ? cost[1] + 2 + Tw::kS
                                          : cost[2] + 2;
        // The smallest split is four uniform streams; quadrants still to come
        // take at least that much each.
        constexpr int kLeast = 2 + Tw::kS;
        if (k > 0 && k > finest_ && cost[best] >= 4 * kLeast) {
            const int half = m / 2;
            const int quadrants[4][2] = {{r, a}, {r, a + half}, {r + half, a}, {r + half, a + half}};
            int split = 0;
            for (int q = 0; q < 4; ++q) {
                split += Choose(k - 1, quadrants[q][0], quadrants[q][1]);
                if (cost[best] < split + (3 - q) * kLeast) return p.length;
            }
            p.choice = kChoiceSplit;
            p.length = split + 1;
        }
        return p.length;
    }

    int Write(int k, int r, int a, std::uint8_t* out) const {
        const RegionChoice& p = choices_[k][r][a];
        const int m = 1 << k;
        const int w = m * codec_encode::kCellSide;
        const int x0 = a * codec_encode::kCellSide, y0 = r * codec_encode::kCellSide;
        if (k > 0 && p.choice == kChoiceSplit) {
            const int half = m / 2;
            out[0] = kSplit;
            int at = 1;
            at += Write(k - 1, r, a, out + at);
            at += Write(k - 1, r, a + half, out + at);
            at += Write(k - 1, r + half, a, out + at);
            at += Write(k - 1, r + half, a + half, out + at);
            return at;
        }
        out[0] = kLeaf;
        out[1] = p.choice;
        if (p.choice == kMethodUniform) {
            Tw::Store(out + 2, At(x0, y0));
            return 2 + Tw::kS;
        }
        return w == side_ ? WriteLeaf(p, w, s_, out) : WriteQuadrantLeaf(p, w, x0, y0, out);
    }

    // Kept apart so that the splits above a leaf do not carry its copy.
    [[gnu::noinline]] int WriteQuadrantLeaf(const RegionChoice& p, int w, int x0, int y0,
                                            std::uint8_t* out) const {
        T copy[kMaxCodecSamples];
        const T* from = s_ + y0 * side_ + x0;
        switch (w) {
            case 8: CopyRows<8>(from, copy); break;
            case 16: CopyRows<16>(from, copy); break;
            default: CopyRows<32>(from, copy); break;
        }
        return WriteLeaf(p, w, copy, out);
    }

    template <int W>
    void CopyRows(const T* from, T* to) const {
        for (int y = 0; y < W; ++y) std::memcpy(to + y * W, from + y * side_, W * sizeof(T));
    }

    // The leaf's stream after its method byte, from its samples in a row.
    static int WriteLeaf(const RegionChoice& p, int w, const T* s, std::uint8_t* out) {
        const int n = w * w;
        switch (p.choice) {
            case kMethodRaw:
                return 2 + WriteRaw(n, s, out + 2);
            case kMethodDelta:
                return WriteDeltaLeaf(w, w, s, p.deltaWidth, out);
            default: {
                const int length = MaskEncode(n, s, out + 4, nullptr);
                out[2] = static_cast<std::uint8_t>(length);
                out[3] = static_cast<std::uint8_t>(length >> 8);
                return length + 4;
            }
        }
    }

    static constexpr int side_ = Side;
    const T* s_;
    static constexpr int top_ = std::countr_zero(static_cast<unsigned>(Side / codec_encode::kCellSide));
    int finest_ = 0;
    codec_encode::CellScan<T> scan_;
    RegionFigures figures_[4][codec_encode::kMaxCellsPerSide][codec_encode::kMaxCellsPerSide];
    RegionChoice choices_[4][codec_encode::kMaxCellsPerSide][codec_encode::kMaxCellsPerSide];
};

template <class T>
int EncodeRegion(int w, int h, const T* s, int level, int maxLevel, int version, std::uint8_t* out,
                 int knownChanges = -1) {
    if (PlannedSearchFits(w, h, level, maxLevel, version))
        switch (w) {
            case 8: return PlannedSearch<T, 8>(s, level, maxLevel).Write(out);
            case 16: return PlannedSearch<T, 16>(s, level, maxLevel).Write(out);
            case 32: return PlannedSearch<T, 32>(s, level, maxLevel).Write(out);
            default: return PlannedSearch<T, 64>(s, level, maxLevel).Write(out);
        }
    return Encode(w, h, s, level, maxLevel, version, out, knownChanges);
}

}  // namespace

int EncodeBlock8(int width, int height, const std::uint8_t* samples, int level, int maxLevel,
                 int version, std::uint8_t* out) {
    return EncodeRegion(width, height, samples, level, maxLevel, version, out);
}

int EncodeBlock16(int width, int height, const std::uint16_t* samples, int level, int maxLevel,
                  int version, std::uint8_t* out) {
    return EncodeRegion(width, height, samples, level, maxLevel, version, out);
}

int codec_encode::EncodeBlock16Counted(int width, int height, const std::uint16_t* samples, int level,
                                       int maxLevel, int version, int changes, std::uint8_t* out) {
    return EncodeRegion(width, height, samples, level, maxLevel, version, out, changes);
}

}  // namespace VQ
