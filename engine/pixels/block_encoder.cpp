// Block encoder: prices every candidate method from one analysis of the
// region, builds only the cheapest, and weighs it against a real split into
// quadrants where a split is allowed.

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/pixels/block_codec.h"
#include "engine/pixels/block_codec_traits.h"
#include "engine/pixels/codec_kernels.h"

namespace VQ {

namespace {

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
int PackDeltas(int w, int h, const std::int32_t* d, std::uint8_t* out, int b, std::uint8_t) {
    return PackDeltas8(w, h, d, out, b);
}
int PackDeltas(int w, int h, const std::int32_t* d, std::uint8_t* out, int b, std::uint16_t) {
    return PackDeltas16(w, h, d, out, b);
}
void Extract(int w, int h, int qx, int qy, const std::uint8_t* s, std::uint8_t* out) {
    ExtractQuadrant8(w, h, qx, qy, s, out);
}
void Extract(int w, int h, int qx, int qy, const std::uint16_t* s, std::uint16_t* out) {
    ExtractQuadrant16(w, h, qx, qy, s, out);
}

template <class T>
int Encode(int w, int h, const T* s, int level, int maxLevel, int version, std::uint8_t* out);

// ---- delta family (archives below version 3)

// The n - 1 differences in delta order: along each row from its left
// neighbour, the first sample of a later row from the sample above.
template <class T>
void DeltaDifferences(int w, int h, const T* s, std::int32_t* d) {
    for (int x = 1; x < w; ++x) *d++ = s[x] - s[x - 1];
    for (int y = 1; y < h; ++y) {
        const T* row = s + y * w;
        *d++ = row[0] - row[-w];
        for (int x = 1; x < w; ++x) *d++ = row[x] - row[x - 1];
    }
}

// The smallest width b whose range [1 - 2^(b-1), 2^(b-1)] holds every
// difference, or 0 when none of the twin's widths does.
template <class T>
int DeltaWidth(int w, int h, const T* s) {
    int lo = 0, hi = 0;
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
    std::int32_t differences[kMaxCodecSamples];
    DeltaDifferences(w, h, s, differences);
    out[2] = static_cast<std::uint8_t>(b);
    Twin<T>::Store(out + 3, s[0]);
    const int packed = PackDeltas(w, h, differences, out + 3 + Twin<T>::kS, b, T{});
    return 3 + Twin<T>::kS + packed;
}

// ---- planar family (version 3 and above)

struct PlanarChoice {
    int width = 0;
    int payload = 0;  // width byte, first sample, codes and escapes
};

// Calls f(residual, sample) for the n - 1 samples after the first in planar
// order: rest of the top row from the left neighbour, rest of the left column
// from the sample above, the interior from left + up - up-left.
template <class T, class F>
inline void ForEachPlanarResidual(int w, int h, const T* s, F&& f) {
    for (int x = 1; x < w; ++x) f(s[x] - s[x - 1], s[x]);
    for (int y = 1; y < h; ++y) f(s[y * w] - s[(y - 1) * w], s[y * w]);
    for (int y = 1; y < h; ++y) {
        const T* row = s + y * w;
        const T* up = row - w;
        for (int x = 1; x < w; ++x) f(row[x] - (row[x - 1] + up[x] - up[x - 1]), row[x]);
    }
}

// Counts the residuals by bit length of |r| (capped at the widest width) and
// picks the width with the smallest payload; among equal sizes the wider wins.
template <class T>
PlanarChoice PlanarAnalyse(int w, int h, const T* s) {
    using Tw = Twin<T>;
    int classes[16] = {};
    ForEachPlanarResidual(w, h, s, [&](int r, T) {
        const unsigned magnitude = static_cast<unsigned>(r < 0 ? -r : r);
        ++classes[std::min(static_cast<int>(std::bit_width(magnitude)), Tw::kMaxWidth)];
    });
    const int n = w * h;
    int best = 2 * n * Tw::kS;
    PlanarChoice choice;
    int escapes = 0;  // residuals of class b or above
    for (int b = Tw::kMaxWidth; b >= 2; --b) {
        escapes += classes[b];
        const int size = Tw::kS * escapes + Tw::CodeBytes(n - 1, b);
        if (size < best) {
            best = size;
            choice.width = b;
        }
    }
    choice.payload = best + 1 + Tw::kS;
    return choice;
}

template <class T>
int PlanarEncode(int w, int h, const T* s, int b, std::uint8_t* out) {
    using Tw = Twin<T>;
    const int n = w * h;
    out[0] = static_cast<std::uint8_t>(b);
    Tw::Store(out + 1, s[0]);
    std::uint8_t* escapes = out + 1 + Tw::kS + Tw::CodeBytes(n - 1, b);
    CodeWriter codes(out + 1 + Tw::kS);
    const int half = 1 << (b - 1);
    const std::uint32_t escape = (1u << b) - 1;
    ForEachPlanarResidual(w, h, s, [&](int r, T sample) {
        if (r > -half && r < half) {
            codes.Put(static_cast<std::uint32_t>(r + half - 1), b);
        } else {
            codes.Put(escape, b);
            Tw::Store(escapes, sample);
            escapes += Tw::kS;
        }
    });
    if constexpr (Tw::kS == 1) codes.Finish8();
    else codes.Finish16();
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
        Extract(w, h, q & 1, q >> 1, s, quadrant);
        total += Encode(w / 2, h / 2, quadrant, level + 1, maxLevel, version, streams + total);
    }
    if (bestCost < total) return 0;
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
    if (version < 3) {
        deltaWidth = DeltaWidth(w, h, s);
        if (deltaWidth) cost[1] = Tw::CodeBytes(n - 1, deltaWidth) + 1;
    } else {
        planar = PlanarAnalyse(w, h, s);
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
            const int length = version < 3 ? MaskEncode(n, s, out + 4, nullptr)
                                           : MaskEncodeTwoLevel(n, s, out + 4, out[1]);
            out[2] = static_cast<std::uint8_t>(length);
            out[3] = static_cast<std::uint8_t>(length >> 8);
            return length + 4;
        }
        default: {
            const int length = PlanarEncode(w, h, s, planar.width, out + 6);
            for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
            return length + 6;
        }
    }
}

}  // namespace

int EncodeBlock8(int width, int height, const std::uint8_t* samples, int level, int maxLevel,
                 int version, std::uint8_t* out) {
    return Encode(width, height, samples, level, maxLevel, version, out);
}

int EncodeBlock16(int width, int height, const std::uint16_t* samples, int level, int maxLevel,
                  int version, std::uint8_t* out) {
    return Encode(width, height, samples, level, maxLevel, version, out);
}

}  // namespace VQ
