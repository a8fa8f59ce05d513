#include "artfilters/filters/glass_sampler.h"

#include <algorithm>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace glass_sampler {

void ShapeSource(Source& source, int planes, int x1, int y1, int x2, int y2) {
    source.lanes = (std::clamp(planes, 1, kMaxPlanes) + 3) / 4 * 4;
    source.x1 = x1, source.y1 = y1, source.x2 = x2, source.y2 = y2;
    const std::size_t width = static_cast<std::size_t>(x2 - x1 + 1), height = static_cast<std::size_t>(y2 - y1 + 1);
    source.pitch = width * static_cast<std::size_t>(source.lanes);
    source.samples.assign(source.pitch * height, 0);
}

void InterleaveRowPlain(Source& source, int planes, const std::uint16_t* const* rows, int width, int y) {
    const std::size_t lanes = static_cast<std::size_t>(source.lanes);
    std::uint16_t* to = source.samples.data() + static_cast<std::size_t>(y - source.y1) * source.pitch;
    for (int p = 0; p < planes; ++p)
        for (int x = 0; x < width; ++x) to[static_cast<std::size_t>(x) * lanes + p] = rows[p][x];
}

void InterleaveRowSse2(Source& source, int planes, const std::uint16_t* const* rows, int width, int y) {
#if defined(__SSE2__) && defined(__x86_64__)
    if (planes == 4 && source.lanes == 4) {
        // Eight pixels at a time: (alpha, c0) and (c1, c2) pairs, then the
        // pairs side by side.
        std::uint16_t* to = source.samples.data() + static_cast<std::size_t>(y - source.y1) * source.pitch;
        const auto load = [](const std::uint16_t* r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r)); };
        const auto store = [](std::uint16_t* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); };
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            const __m128i a = load(rows[0] + x), b = load(rows[1] + x), c = load(rows[2] + x), d = load(rows[3] + x);
            const __m128i abLow = _mm_unpacklo_epi16(a, b), abHigh = _mm_unpackhi_epi16(a, b);
            const __m128i cdLow = _mm_unpacklo_epi16(c, d), cdHigh = _mm_unpackhi_epi16(c, d);
            store(to + 4 * x, _mm_unpacklo_epi32(abLow, cdLow));
            store(to + 4 * x + 8, _mm_unpackhi_epi32(abLow, cdLow));
            store(to + 4 * x + 16, _mm_unpacklo_epi32(abHigh, cdHigh));
            store(to + 4 * x + 24, _mm_unpackhi_epi32(abHigh, cdHigh));
        }
        for (; x < width; ++x)
            for (int p = 0; p < 4; ++p) to[static_cast<std::size_t>(x) * 4 + p] = rows[p][x];
        return;
    }
#endif
    InterleaveRowPlain(source, planes, rows, width, y);
}

void InterleaveRow(Source& source, int planes, const std::uint16_t* const* rows, int width, int y) {
    InterleaveRowSse2(source, planes, rows, width, y);
}

namespace {

// The four weights of a point's taps (they add up to 16384, none negative).
struct Weights {
    std::int32_t w00, w10, w01, w11;
};

// A pixel's samples, four to a word (lane 0 in the low bits).
struct Blended {
    std::uint64_t group[2];
    std::uint16_t operator[](int p) const { return static_cast<std::uint16_t>(group[p >> 2] >> (16 * (p & 3))); }
};

// The bilinear sum of every lane of a pixel whose taps are s, s + dx,
// s + dy and s + dx + dy. Left of or above 0 a point's fraction is
// negative (the sampler truncates towards 0) and its weights leave 0 ..
// 16384: the sum then wraps at 32 bits, as the engine's sampler does.
Blended BlendPlain(const std::uint16_t* s, std::size_t dx, std::size_t dy, int lanes, const Weights& w) {
    const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    Blended b{};
    for (int p = 0; p < lanes; ++p) {
        const std::uint32_t sum = u(w.w00) * s[p] + u(w.w10) * s[dx + p] + u(w.w01) * s[dy + p] +
                                  u(w.w11) * s[dy + dx + p];
        const auto v = static_cast<std::uint16_t>(static_cast<std::int32_t>(sum) >> 14);
        b.group[p >> 2] |= std::uint64_t{v} << (16 * (p & 3));
    }
    return b;
}

#if defined(__SSE2__) && defined(__x86_64__)
// The same four lanes at a time: each tap pair (left, right) against its
// weight pair in one multiply-add. The samples are offset by 32768 to fit
// the signed multiply; the weights add up to 16384, so the sum gets back
// 32768 * 16384 exactly. Weights past 16384 (a point left of or above 0)
// take the plain sum.
Blended BlendSse2(const std::uint16_t* s, std::size_t dx, std::size_t dy, int lanes, const Weights& w) {
    if (w.w10 + w.w00 > 16384 || w.w01 + w.w00 > 16384) return BlendPlain(s, dx, dy, lanes, w);
    Blended b{};
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i top = _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(w.w10) << 16) |
                                                        static_cast<std::uint32_t>(w.w00)));
    const __m128i bottom = _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(w.w11) << 16) |
                                                           static_cast<std::uint32_t>(w.w01)));
    const __m128i back = _mm_set1_epi32(1 << 29);
    const __m128i half = _mm_set1_epi32(32768);
    for (int g = 0; g < lanes; g += 4) {
        const auto load = [&](std::size_t at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + at + g)); };
        const __m128i upper = _mm_xor_si128(_mm_unpacklo_epi16(load(0), load(dx)), flip);
        const __m128i lower = _mm_xor_si128(_mm_unpacklo_epi16(load(dy), load(dy + dx)), flip);
        __m128i sum = _mm_add_epi32(_mm_madd_epi16(upper, top), _mm_madd_epi16(lower, bottom));
        sum = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(sum, back), 14), half);
        b.group[g >> 2] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_xor_si128(_mm_packs_epi32(sum, sum), flip)));
    }
    return b;
}
#endif

using Blend = Blended (*)(const std::uint16_t*, std::size_t, std::size_t, int, const Weights&);

// Where a point reads: its first tap, the steps to the right and down (0
// on the last column and row, which read their own samples twice) and the
// weights of the right and lower taps.
struct Tap {
    std::size_t at, dx, dy;
    std::int32_t bx, by;
};

// Points at a time: the taps first (plain arithmetic), then the samples,
// each asking the memory for a point some way ahead.
constexpr int kTapsAtATime = 64;
constexpr int kReadAhead = 12;

// Where a point reads, from the point held to the area read and its whole
// and fractional parts (the fraction's weight of 16384 taken from 16384).
inline void SetTap(const Source& source, int ix, int iy, std::int32_t bx, std::int32_t by, Tap& t) {
    const std::size_t lanes = static_cast<std::size_t>(source.lanes);
    t.at = static_cast<std::size_t>(iy - source.y1) * source.pitch + static_cast<std::size_t>(ix - source.x1) * lanes;
    t.dx = ix + 1 >= source.x2 ? 0 : lanes;
    t.dy = iy + 1 >= source.y2 ? 0 : source.pitch;
    t.bx = bx;
    t.by = by;
}

struct Limits {
    float firstX, endX, lastX, firstY, endY, lastY;
    explicit Limits(const Source& s)
        : firstX(static_cast<float>(s.x1)),
          endX(static_cast<float>(s.x2)),
          lastX(static_cast<float>(std::max(s.x1, s.x2 - 1))),
          firstY(static_cast<float>(s.y1)),
          endY(static_cast<float>(s.y2)),
          lastY(static_cast<float>(std::max(s.y1, s.y2 - 1))) {}
};

void FindTapsPlain(const Source& source, const float* px, const float* py, int count, Tap* taps) {
    const Limits l(source);
    for (int i = 0; i < count; ++i) {
        float x = px[i], y = py[i];
        if (!(x >= l.firstX)) x = l.firstX;
        if (x >= l.endX) x = l.lastX;
        if (!(y >= l.firstY)) y = l.firstY;
        if (y >= l.endY) y = l.lastY;
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        SetTap(source, ix, iy, static_cast<std::int32_t>(16384.0f - (x - static_cast<float>(ix)) * 16384.0f),
               static_cast<std::int32_t>(16384.0f - (y - static_cast<float>(iy)) * 16384.0f), taps[i]);
    }
}

#if defined(__SSE2__) && defined(__x86_64__)
// The same four points at a time: the holds as masks (a NaN fails the
// first and takes the first place), the same products in single precision.
void FindTapsSse2(const Source& source, const float* px, const float* py, int count, Tap* taps) {
    const Limits l(source);
    const __m128 firstX = _mm_set1_ps(l.firstX), endX = _mm_set1_ps(l.endX), lastX = _mm_set1_ps(l.lastX);
    const __m128 firstY = _mm_set1_ps(l.firstY), endY = _mm_set1_ps(l.endY), lastY = _mm_set1_ps(l.lastY);
    const __m128 whole = _mm_set1_ps(16384.0f);
    const auto hold = [](__m128 v, __m128 first, __m128 end, __m128 last) {
        const __m128 in = _mm_cmpge_ps(v, first);
        v = _mm_or_ps(_mm_and_ps(in, v), _mm_andnot_ps(in, first));
        const __m128 past = _mm_cmpge_ps(v, end);
        return _mm_or_ps(_mm_and_ps(past, last), _mm_andnot_ps(past, v));
    };
    int i = 0;
    alignas(16) std::int32_t ix[4], iy[4], bx[4], by[4];
    for (; i + 4 <= count; i += 4) {
        const __m128 x = hold(_mm_loadu_ps(px + i), firstX, endX, lastX);
        const __m128 y = hold(_mm_loadu_ps(py + i), firstY, endY, lastY);
        const __m128i wx = _mm_cvttps_epi32(x), wy = _mm_cvttps_epi32(y);
        _mm_store_si128(reinterpret_cast<__m128i*>(ix), wx);
        _mm_store_si128(reinterpret_cast<__m128i*>(iy), wy);
        _mm_store_si128(reinterpret_cast<__m128i*>(bx),
                        _mm_cvttps_epi32(_mm_sub_ps(whole, _mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(wx)), whole))));
        _mm_store_si128(reinterpret_cast<__m128i*>(by),
                        _mm_cvttps_epi32(_mm_sub_ps(whole, _mm_mul_ps(_mm_sub_ps(y, _mm_cvtepi32_ps(wy)), whole))));
        for (int k = 0; k < 4; ++k) SetTap(source, ix[k], iy[k], bx[k], by[k], taps[i + k]);
    }
    FindTapsPlain(source, px + i, py + i, count - i, taps + i);
}
#endif

inline void AskAhead([[maybe_unused]] const std::uint16_t* s, [[maybe_unused]] std::size_t dy) {
#if defined(__SSE2__) && defined(__x86_64__)
    _mm_prefetch(reinterpret_cast<const char*>(s), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(s + dy), _MM_HINT_T0);
#endif
}

using FindTaps = void (*)(const Source&, const float*, const float*, int, Tap*);

template <Blend blend, FindTaps findTaps>
void SampleRowWith(const Source& source, int planes, const float* px, const float* py, int count,
                   std::uint16_t* const* out, std::size_t index, Carry& carry) {
    const int channels = planes - 1;
    const std::uint16_t* samples = source.samples.data();
    Tap taps[kTapsAtATime];
    for (int first = 0; first < count; first += kTapsAtATime) {
        const int n = std::min(kTapsAtATime, count - first);
        findTaps(source, px + first, py + first, n, taps);
        for (int j = 0; j < n; ++j) {
            if (j + kReadAhead < n) AskAhead(samples + taps[j + kReadAhead].at, taps[j + kReadAhead].dy);
            const int i = first + j;
            const Tap& t = taps[j];
            const std::uint16_t* s = samples + t.at;
            if ((s[0] | s[t.dx] | s[t.dy] | s[t.dy + t.dx]) == 0) {
                out[0][i] = 0;
                for (int c = 0; c < channels; ++c) out[c + 1][i] = carry.sampled ? carry.values[c] : 0;
                continue;
            }
            if (!carry.sampled) {
                carry.sampled = true;
                carry.leading = index + static_cast<std::size_t>(i);
            }
            const std::int32_t w00 = (t.bx * t.by) >> 14;
            const Blended result =
                blend(s, t.dx, t.dy, source.lanes, Weights{w00, t.by - w00, t.bx - w00, 16384 - t.bx - t.by + w00});
            out[0][i] = result[0];
            for (int c = 0; c < channels; ++c) out[c + 1][i] = carry.values[c] = result[c + 1];
        }
    }
}

#if defined(__SSE2__) && defined(__x86_64__)
// Pixels of four lanes at most (alpha and up to three channels), packed
// through: the four taps are loaded once for the alpha test and the blend,
// the outputs and the carried channels stay in registers.
template <int kChannels>
void SampleFourLanesSse2(const Source& source, const float* px, const float* py, int count,
                         std::uint16_t* const* out, std::size_t index, Carry& carry) {
    std::uint16_t* const alphaOut = out[0];
    std::uint16_t* channelOut[3] = {};
    for (int c = 0; c < kChannels; ++c) channelOut[c] = out[c + 1];
    const std::uint16_t* samples = source.samples.data();
    bool sampled = carry.sampled;
    std::size_t leading = carry.leading;
    std::uint64_t last = 0;  // the last sampled pixel, lane 0 its alpha
    for (int c = 0; c < kChannels; ++c) last |= std::uint64_t{carry.values[c]} << (16 * (c + 1));
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i back = _mm_set1_epi32(1 << 29), half = _mm_set1_epi32(32768);
    const auto put = [&](int i, std::uint64_t bits) {
        alphaOut[i] = static_cast<std::uint16_t>(bits);
        for (int c = 0; c < kChannels; ++c) channelOut[c][i] = static_cast<std::uint16_t>(bits >> (16 * (c + 1)));
    };
    Tap taps[kTapsAtATime];
    for (int first = 0; first < count; first += kTapsAtATime) {
        const int n = std::min(kTapsAtATime, count - first);
        FindTapsSse2(source, px + first, py + first, n, taps);
        for (int j = 0; j < n; ++j) {
            if (j + kReadAhead < n) AskAhead(samples + taps[j + kReadAhead].at, taps[j + kReadAhead].dy);
            const int i = first + j;
            const Tap& t = taps[j];
            const std::uint16_t* s = samples + t.at;
            const auto load = [s](std::size_t at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + at)); };
            const __m128i p00 = load(0), p10 = load(t.dx), p01 = load(t.dy), p11 = load(t.dy + t.dx);
            if ((_mm_cvtsi128_si32(_mm_or_si128(_mm_or_si128(p00, p10), _mm_or_si128(p01, p11))) & 0xFFFF) == 0) {
                put(i, sampled ? last & ~std::uint64_t{0xFFFF} : 0);
                continue;
            }
            if (!sampled) {
                sampled = true;
                leading = index + static_cast<std::size_t>(i);
            }
            const std::int32_t w00 = (t.bx * t.by) >> 14;
            const Weights w{w00, t.by - w00, t.bx - w00, 16384 - t.bx - t.by + w00};
            if (t.bx > 16384 || t.by > 16384) {
                last = BlendPlain(s, t.dx, t.dy, 4, w).group[0];
            } else {
                const __m128i top = _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(w.w10) << 16) |
                                                                    static_cast<std::uint32_t>(w.w00)));
                const __m128i bottom = _mm_set1_epi32(static_cast<int>(
                    (static_cast<std::uint32_t>(w.w11) << 16) | static_cast<std::uint32_t>(w.w01)));
                const __m128i upper = _mm_xor_si128(_mm_unpacklo_epi16(p00, p10), flip);
                const __m128i lower = _mm_xor_si128(_mm_unpacklo_epi16(p01, p11), flip);
                __m128i sum = _mm_add_epi32(_mm_madd_epi16(upper, top), _mm_madd_epi16(lower, bottom));
                sum = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(sum, back), 14), half);
                last = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_xor_si128(_mm_packs_epi32(sum, sum), flip)));
            }
            put(i, last);
        }
    }
    carry.sampled = sampled;
    carry.leading = leading;
    for (int c = 0; c < kChannels; ++c) carry.values[c] = static_cast<std::uint16_t>(last >> (16 * (c + 1)));
}
#endif

}  // namespace

void SampleRowPlain(const Source& source, int planes, const float* px, const float* py, int count,
                    std::uint16_t* const* out, std::size_t index, Carry& carry) {
    SampleRowWith<BlendPlain, FindTapsPlain>(source, planes, px, py, count, out, index, carry);
}

void SampleRowSse2(const Source& source, int planes, const float* px, const float* py, int count,
                   std::uint16_t* const* out, std::size_t index, Carry& carry) {
#if defined(__SSE2__) && defined(__x86_64__)
    switch (source.lanes == 4 ? planes : 0) {
    case 1: SampleFourLanesSse2<0>(source, px, py, count, out, index, carry); return;
    case 2: SampleFourLanesSse2<1>(source, px, py, count, out, index, carry); return;
    case 3: SampleFourLanesSse2<2>(source, px, py, count, out, index, carry); return;
    case 4: SampleFourLanesSse2<3>(source, px, py, count, out, index, carry); return;
    default: SampleRowWith<BlendSse2, FindTapsSse2>(source, planes, px, py, count, out, index, carry);
    }
#else
    SampleRowWith<BlendPlain, FindTapsPlain>(source, planes, px, py, count, out, index, carry);
#endif
}

void SampleRow(const Source& source, int planes, const float* px, const float* py, int count,
               std::uint16_t* const* out, std::size_t index, Carry& carry) {
    SampleRowSse2(source, planes, px, py, count, out, index, carry);
}

}  // namespace glass_sampler
