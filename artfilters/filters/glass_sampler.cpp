#include "artfilters/filters/glass_sampler.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include <sys/mman.h>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include "engine/core/avx2_region.h"
#endif

namespace glass_sampler {

namespace {

std::size_t RoundedToHugePages(std::size_t bytes) {
    if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// The large copy kept between runs, and the one lent out of it (its size
// may exceed what the run asked for).
struct KeptCopies {
    std::mutex lock;
    void* kept = nullptr;
    std::size_t keptBytes = 0;
    void* lent = nullptr;
    std::size_t lentBytes = 0;
};

KeptCopies& Kept() {
    static KeptCopies kept;
    return kept;
}

}  // namespace

void* AllocateSamples(std::size_t bytes) {
    if (bytes < kHugeFrom) return ::operator new(bytes);
    const std::size_t rounded = RoundedToHugePages(bytes);
    void* tooSmall = nullptr;
    {
        KeptCopies& k = Kept();
        const std::lock_guard<std::mutex> hold(k.lock);
        if (k.kept && k.keptBytes >= rounded && !k.lent) {
            k.lent = std::exchange(k.kept, nullptr);
            k.lentBytes = std::exchange(k.keptBytes, 0);
            return k.lent;
        }
        // A larger copy replaces the kept one once it is given back.
        if (k.kept && k.keptBytes < rounded) {
            tooSmall = std::exchange(k.kept, nullptr);
            k.keptBytes = 0;
        }
    }
    std::free(tooSmall);
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

void FreeSamples(void* p, std::size_t bytes) noexcept {
    if (bytes < kHugeFrom) {
        ::operator delete(p);
        return;
    }
    if (!p) return;
    std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* dropped = p;
    {
        KeptCopies& k = Kept();
        const std::lock_guard<std::mutex> hold(k.lock);
        if (p == k.lent) {
            size = k.lentBytes;
            k.lent = nullptr;
            k.lentBytes = 0;
        }
        // The larger of the two stays, up to kKeptCopyBytes.
        if (size <= kKeptCopyBytes && size > k.keptBytes) {
            dropped = std::exchange(k.kept, p);
            k.keptBytes = size;
        }
    }
    std::free(dropped);
}

std::size_t KeptCopyBytes() {
    KeptCopies& k = Kept();
    const std::lock_guard<std::mutex> hold(k.lock);
    return k.keptBytes;
}

void ShapeSource(Source& source, int planes, int x1, int y1, int x2, int y2, bool zeroed) {
    source.lanes = (std::clamp(planes, 1, kMaxPlanes) + 3) / 4 * 4;
    source.x1 = x1, source.y1 = y1, source.x2 = x2, source.y2 = y2;
    const std::size_t width = static_cast<std::size_t>(x2 - x1 + 1), height = static_cast<std::size_t>(y2 - y1 + 1);
    source.pitch = width * static_cast<std::size_t>(source.lanes);
    if (zeroed) {
        source.samples.assign(source.pitch * height, 0);
    } else {
        source.samples.clear();
        source.samples.resize(source.pitch * height);
    }
}

namespace {

std::uint16_t* RowAt(Source& source, int x, int y) {
    return source.samples.data() + static_cast<std::size_t>(y - source.y1) * source.pitch +
           static_cast<std::size_t>(x - source.x1) * static_cast<std::size_t>(source.lanes);
}

}  // namespace

void InterleaveRowPlain(Source& source, int planes, const std::uint16_t* const* rows, int x0, int width, int y) {
    const std::size_t lanes = static_cast<std::size_t>(source.lanes);
    std::uint16_t* to = RowAt(source, x0, y);
    for (int p = 0; p < planes; ++p)
        for (int x = 0; x < width; ++x) to[static_cast<std::size_t>(x) * lanes + p] = rows[p][x];
    for (int p = planes; p < source.lanes; ++p)
        for (int x = 0; x < width; ++x) to[static_cast<std::size_t>(x) * lanes + p] = 0;
}

void InterleaveRowSse2(Source& source, int planes, const std::uint16_t* const* rows, int x0, int width, int y) {
#if defined(__SSE2__) && defined(__x86_64__)
    if (planes == 4 && source.lanes == 4) {
        // Eight pixels at a time: (alpha, c0) and (c1, c2) pairs, then the
        // pairs side by side.
        std::uint16_t* to = RowAt(source, x0, y);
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
    InterleaveRowPlain(source, planes, rows, x0, width, y);
}

void InterleaveRow(Source& source, int planes, const std::uint16_t* const* rows, int x, int width, int y) {
    InterleaveRowSse2(source, planes, rows, x, width, y);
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

#if defined(__SSE2__) && defined(__x86_64__)
// The taps of the four-lane sampler, one array per field, with offsets of
// 32 bits (the copy holds fewer samples than that: the caller checks).
struct TapRun {
    alignas(32) std::int32_t at[kTapsAtATime], dx[kTapsAtATime], dy[kTapsAtATime];
    alignas(32) std::int32_t bx[kTapsAtATime], by[kTapsAtATime];
    alignas(32) std::int32_t top[kTapsAtATime], bottom[kTapsAtATime];
};

// FindTapsSse2 into a run, every field four points at a time, for a copy
// of four lanes. Where the area starts at 0 or more no point's weight
// passes 16384 (its fraction is never negative): bx and by are not kept.
template <bool kKeepFractions>
void FindTapRunSse2(const Source& source, const float* px, const float* py, int count, TapRun& run, int from = 0) {
    const Limits l(source);
    const __m128 firstX = _mm_set1_ps(l.firstX), endX = _mm_set1_ps(l.endX), lastX = _mm_set1_ps(l.lastX);
    const __m128 firstY = _mm_set1_ps(l.firstY), endY = _mm_set1_ps(l.endY), lastY = _mm_set1_ps(l.lastY);
    const __m128 whole = _mm_set1_ps(16384.0f);
    const __m128i x1 = _mm_set1_epi32(source.x1), y1 = _mm_set1_epi32(source.y1);
    // ix + 1 >= x2 is ix > x2 - 2 (the area's corners are far from the
    // integer range's ends).
    const __m128i xFar = _mm_set1_epi32(source.x2 - 2), yFar = _mm_set1_epi32(source.y2 - 2);
    const __m128i lanes = _mm_set1_epi32(4);
    const __m128i pitch = _mm_set1_epi32(static_cast<std::int32_t>(source.pitch));
    const __m128i low = _mm_set1_epi32(0xFFFF), full = _mm_set1_epi32(16384);
    const auto hold = [](__m128 v, __m128 first, __m128 end, __m128 last) {
        const __m128 in = _mm_cmpge_ps(v, first);
        v = _mm_or_ps(_mm_and_ps(in, v), _mm_andnot_ps(in, first));
        const __m128 past = _mm_cmpge_ps(v, end);
        return _mm_or_ps(_mm_and_ps(past, last), _mm_andnot_ps(past, v));
    };
    const auto store = [](std::int32_t* at, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(at), v); };
    int i = from;
    for (; i + 4 <= count; i += 4) {
        const __m128 x = hold(_mm_loadu_ps(px + i), firstX, endX, lastX);
        const __m128 y = hold(_mm_loadu_ps(py + i), firstY, endY, lastY);
        const __m128i ix = _mm_cvttps_epi32(x), iy = _mm_cvttps_epi32(y);
        const __m128i bx = _mm_cvttps_epi32(_mm_sub_ps(whole, _mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(ix)), whole)));
        const __m128i by = _mm_cvttps_epi32(_mm_sub_ps(whole, _mm_mul_ps(_mm_sub_ps(y, _mm_cvtepi32_ps(iy)), whole)));
        // The row's offset: 32 x 32 bits, the low halves of the products.
        const __m128i row = _mm_sub_epi32(iy, y1);
        const __m128i even = _mm_mul_epu32(row, pitch);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(row, 32), pitch);
        const __m128i rows = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                                _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
        store(run.at + i, _mm_add_epi32(rows, _mm_slli_epi32(_mm_sub_epi32(ix, x1), 2)));
        store(run.dx + i, _mm_andnot_si128(_mm_cmpgt_epi32(ix, xFar), lanes));
        store(run.dy + i, _mm_andnot_si128(_mm_cmpgt_epi32(iy, yFar), pitch));
        if (kKeepFractions) {
            store(run.bx + i, bx);
            store(run.by + i, by);
        }
        const __m128i w00 = _mm_srai_epi32(_mm_madd_epi16(bx, by), 14);
        const __m128i w10 = _mm_sub_epi32(by, w00), w01 = _mm_sub_epi32(bx, w00);
        const __m128i w11 = _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(full, bx), by), w00);
        store(run.top + i, _mm_or_si128(_mm_and_si128(w00, low), _mm_slli_epi32(w10, 16)));
        store(run.bottom + i, _mm_or_si128(_mm_and_si128(w01, low), _mm_slli_epi32(w11, 16)));
    }
    for (; i < count; ++i) {
        Tap t;
        FindTapsPlain(source, px + i, py + i, 1, &t);
        run.at[i] = static_cast<std::int32_t>(t.at);
        run.dx[i] = static_cast<std::int32_t>(t.dx);
        run.dy[i] = static_cast<std::int32_t>(t.dy);
        run.bx[i] = t.bx;
        run.by[i] = t.by;
        const std::int32_t w00 = (t.bx * t.by) >> 14;
        const auto pair = [](std::int32_t lo, std::int32_t hi) {
            return static_cast<std::int32_t>((static_cast<std::uint32_t>(hi) << 16) |
                                             (static_cast<std::uint32_t>(lo) & 0xFFFF));
        };
        run.top[i] = pair(w00, t.by - w00);
        run.bottom[i] = pair(t.bx - w00, 16384 - t.bx - t.by + w00);
    }
}
#endif

#if defined(__SSE2__) && defined(__x86_64__)
VQ_AVX2_REGION_BEGIN
// The same eight points at a time where the processor has AVX2; the rest
// of the run four at a time.
template <bool kKeepFractions>
void FindTapRunAvx2(const Source& source, const float* px, const float* py, int count, TapRun& run) {
    const Limits l(source);
    const __m256 firstX = _mm256_set1_ps(l.firstX), endX = _mm256_set1_ps(l.endX), lastX = _mm256_set1_ps(l.lastX);
    const __m256 firstY = _mm256_set1_ps(l.firstY), endY = _mm256_set1_ps(l.endY), lastY = _mm256_set1_ps(l.lastY);
    const __m256 whole = _mm256_set1_ps(16384.0f);
    const __m256i x1 = _mm256_set1_epi32(source.x1), y1 = _mm256_set1_epi32(source.y1);
    const __m256i xFar = _mm256_set1_epi32(source.x2 - 2), yFar = _mm256_set1_epi32(source.y2 - 2);
    const __m256i lanes = _mm256_set1_epi32(4);
    const __m256i pitch = _mm256_set1_epi32(static_cast<std::int32_t>(source.pitch));
    const __m256i low = _mm256_set1_epi32(0xFFFF), full = _mm256_set1_epi32(16384);
    const auto hold = [](__m256 v, __m256 first, __m256 end, __m256 last) {
        const __m256 in = _mm256_cmp_ps(v, first, _CMP_GE_OS);
        v = _mm256_or_ps(_mm256_and_ps(in, v), _mm256_andnot_ps(in, first));
        const __m256 past = _mm256_cmp_ps(v, end, _CMP_GE_OS);
        return _mm256_or_ps(_mm256_and_ps(past, last), _mm256_andnot_ps(past, v));
    };
    const auto store = [](std::int32_t* at, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(at), v); };
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 x = hold(_mm256_loadu_ps(px + i), firstX, endX, lastX);
        const __m256 y = hold(_mm256_loadu_ps(py + i), firstY, endY, lastY);
        const __m256i ix = _mm256_cvttps_epi32(x), iy = _mm256_cvttps_epi32(y);
        const __m256i bx =
            _mm256_cvttps_epi32(_mm256_sub_ps(whole, _mm256_mul_ps(_mm256_sub_ps(x, _mm256_cvtepi32_ps(ix)), whole)));
        const __m256i by =
            _mm256_cvttps_epi32(_mm256_sub_ps(whole, _mm256_mul_ps(_mm256_sub_ps(y, _mm256_cvtepi32_ps(iy)), whole)));
        const __m256i rows = _mm256_mullo_epi32(_mm256_sub_epi32(iy, y1), pitch);
        store(run.at + i, _mm256_add_epi32(rows, _mm256_slli_epi32(_mm256_sub_epi32(ix, x1), 2)));
        store(run.dx + i, _mm256_andnot_si256(_mm256_cmpgt_epi32(ix, xFar), lanes));
        store(run.dy + i, _mm256_andnot_si256(_mm256_cmpgt_epi32(iy, yFar), pitch));
        if (kKeepFractions) {
            store(run.bx + i, bx);
            store(run.by + i, by);
        }
        const __m256i w00 = _mm256_srai_epi32(_mm256_madd_epi16(bx, by), 14);
        const __m256i w10 = _mm256_sub_epi32(by, w00), w01 = _mm256_sub_epi32(bx, w00);
        const __m256i w11 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(full, bx), by), w00);
        store(run.top + i, _mm256_or_si256(_mm256_and_si256(w00, low), _mm256_slli_epi32(w10, 16)));
        store(run.bottom + i, _mm256_or_si256(_mm256_and_si256(w01, low), _mm256_slli_epi32(w11, 16)));
    }
    _mm256_zeroupper();
    FindTapRunSse2<kKeepFractions>(source, px, py, count, run, i);
}
VQ_AVX2_REGION_END

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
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
// each pixel's result is stored whole and the planes are taken apart a run
// of pixels at a time; the carried channels stay in a register.
template <int kChannels, bool kBeforeZero>
void SampleFourLanesSse2(const Source& source, const float* px, const float* py, int count,
                         std::uint16_t* const* out, std::size_t index, Carry& carry) {
    const std::uint16_t* samples = source.samples.data();
    bool sampled = carry.sampled;
    std::size_t leading = carry.leading;
    // The last sampled pixel, lane 0 its alpha.
    std::uint64_t held = 0;
    for (int c = 0; c < kChannels; ++c) held |= std::uint64_t{carry.values[c]} << (16 * (c + 1));
    __m128i last = _mm_cvtsi64_si128(static_cast<long long>(held));
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i back = _mm_set1_epi32(1 << 29), half = _mm_set1_epi32(32768);
    const __m128i noAlpha = _mm_set_epi32(0, 0, -1, static_cast<int>(0xFFFF0000u));
    TapRun run;
    const bool avx2 = HasAvx2();
    alignas(16) std::uint16_t pixels[kTapsAtATime * 4];
    for (int first = 0; first < count; first += kTapsAtATime) {
        const int n = std::min(kTapsAtATime, count - first);
        if (avx2) {
            FindTapRunAvx2<kBeforeZero>(source, px + first, py + first, n, run);
        } else {
            FindTapRunSse2<kBeforeZero>(source, px + first, py + first, n, run);
        }
        for (int j = 0; j < n; ++j) {
            if (j + kReadAhead < n) AskAhead(samples + run.at[j + kReadAhead], run.dy[j + kReadAhead]);
            const std::uint16_t* s = samples + run.at[j];
            const std::size_t dx = static_cast<std::uint32_t>(run.dx[j]), dy = static_cast<std::uint32_t>(run.dy[j]);
            const auto load = [s](std::size_t at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + at)); };
            const __m128i p00 = load(0), p10 = load(dx), p01 = load(dy), p11 = load(dy + dx);
            __m128i* const to = reinterpret_cast<__m128i*>(pixels + 4 * j);
            if ((_mm_cvtsi128_si32(_mm_or_si128(_mm_or_si128(p00, p10), _mm_or_si128(p01, p11))) & 0xFFFF) == 0) {
                _mm_storel_epi64(to, sampled ? _mm_and_si128(last, noAlpha) : _mm_setzero_si128());
                continue;
            }
            if (!sampled) {
                sampled = true;
                leading = index + static_cast<std::size_t>(first + j);
            }
            if (kBeforeZero && (run.bx[j] > 16384 || run.by[j] > 16384)) {
                const std::int32_t bx = run.bx[j], by = run.by[j];
                const std::int32_t w00 = (bx * by) >> 14;
                const Weights w{w00, by - w00, bx - w00, 16384 - bx - by + w00};
                last = _mm_cvtsi64_si128(static_cast<long long>(BlendPlain(s, dx, dy, 4, w).group[0]));
            } else {
                const __m128i top = _mm_set1_epi32(run.top[j]);
                const __m128i bottom = _mm_set1_epi32(run.bottom[j]);
                const __m128i upper = _mm_xor_si128(_mm_unpacklo_epi16(p00, p10), flip);
                const __m128i lower = _mm_xor_si128(_mm_unpacklo_epi16(p01, p11), flip);
                __m128i sum = _mm_add_epi32(_mm_madd_epi16(upper, top), _mm_madd_epi16(lower, bottom));
                sum = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(sum, back), 14), half);
                last = _mm_xor_si128(_mm_packs_epi32(sum, sum), flip);
            }
            _mm_storel_epi64(to, last);
        }
        // The pixels' lanes into the planes, eight pixels at a time.
        int j = 0;
        for (; j + 8 <= n; j += 8) {
            const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(pixels + 4 * j));
            const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(pixels + 4 * j + 8));
            const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(pixels + 4 * j + 16));
            const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(pixels + 4 * j + 24));
            // a: p0 p1, b: p2 p3, c: p4 p5, d: p6 p7 (four lanes each).
            const __m128i ab0 = _mm_unpacklo_epi16(a, b), ab1 = _mm_unpackhi_epi16(a, b);
            const __m128i cd0 = _mm_unpacklo_epi16(c, d), cd1 = _mm_unpackhi_epi16(c, d);
            // ab0: l0(p0 p2) l1(p0 p2) l2(p0 p2) l3(p0 p2); ab1 the same of p1 p3.
            const __m128i abLow = _mm_unpacklo_epi16(ab0, ab1), abHigh = _mm_unpackhi_epi16(ab0, ab1);
            const __m128i cdLow = _mm_unpacklo_epi16(cd0, cd1), cdHigh = _mm_unpackhi_epi16(cd0, cd1);
            // abLow: lane 0 of p0 p1 p2 p3, lane 1 of p0 p1 p2 p3; abHigh lanes 2 and 3.
            const std::size_t i = static_cast<std::size_t>(first + j);
            const auto store = [&](int plane, __m128i v) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out[plane] + i), v);
            };
            store(0, _mm_unpacklo_epi64(abLow, cdLow));
            if (kChannels >= 1) store(1, _mm_unpackhi_epi64(abLow, cdLow));
            if (kChannels >= 2) store(2, _mm_unpacklo_epi64(abHigh, cdHigh));
            if (kChannels >= 3) store(3, _mm_unpackhi_epi64(abHigh, cdHigh));
        }
        for (; j < n; ++j)
            for (int p = 0; p <= kChannels; ++p) out[p][first + j] = pixels[4 * j + p];
    }
    carry.sampled = sampled;
    carry.leading = leading;
    held = static_cast<std::uint64_t>(_mm_cvtsi128_si64(last));
    for (int c = 0; c < kChannels; ++c) carry.values[c] = static_cast<std::uint16_t>(held >> (16 * (c + 1)));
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
    // The four-lane form keeps offsets in 32 bits.
    const bool four = source.lanes == 4 && source.samples.size() <= std::size_t{0x7FFFFFFF};
    // An area starting left of or above 0 may have weights past 16384.
    const bool before = source.x1 < 0 || source.y1 < 0;
    switch (four ? planes + (before ? 4 : 0) : 0) {
    case 1: SampleFourLanesSse2<0, false>(source, px, py, count, out, index, carry); return;
    case 2: SampleFourLanesSse2<1, false>(source, px, py, count, out, index, carry); return;
    case 3: SampleFourLanesSse2<2, false>(source, px, py, count, out, index, carry); return;
    case 4: SampleFourLanesSse2<3, false>(source, px, py, count, out, index, carry); return;
    case 5: SampleFourLanesSse2<0, true>(source, px, py, count, out, index, carry); return;
    case 6: SampleFourLanesSse2<1, true>(source, px, py, count, out, index, carry); return;
    case 7: SampleFourLanesSse2<2, true>(source, px, py, count, out, index, carry); return;
    case 8: SampleFourLanesSse2<3, true>(source, px, py, count, out, index, carry); return;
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
