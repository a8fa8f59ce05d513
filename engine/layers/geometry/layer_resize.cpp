#include "engine/layers/geometry/layer_resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/aligned_buffer.h"
#include "engine/core/color_values.h"
#include "engine/core/fcolor.h"
#include "engine/core/owned_ptr.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/geometry/monotone_cubic.h"
#include "engine/layers/tree/progress_range.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/pix_blk.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>
#define VQ_RESIZE_AVX2 __attribute__((target("avx2")))
#endif

namespace VQ {

namespace {

ResizeTileScalerMaker gScalerMaker = nullptr;

// A coverage weight rounded up so that a full weight reaches a power of two.
inline std::int64_t Boost(std::int64_t x) { return x + (x >> 15); }

int ClampedChannels(FBitmap& layer) {
    return std::clamp(layer.GetChannelCount(), 1, static_cast<int>(PixBlk16Planes::kMaxPlanes));
}

}  // namespace

ResizeTileScalerMaker SetResizeTileScalerMaker(ResizeTileScalerMaker maker) {
    const ResizeTileScalerMaker old = gScalerMaker;
    gScalerMaker = maker;
    return old;
}

// ---- position tables ---------------------------------------------------------------

ResizePositions::ResizePositions(int n, int m, float scale) {
    n = std::max(n, 1);
    m = std::max(m, 1);
    entries_.resize(static_cast<std::size_t>(n) + 1);
    const double step = scale != 0.0f ? 1.0 / static_cast<double>(scale) : 0.0;
    for (int i = 0; i < n; ++i) {
        ResizePosition& e = entries_[static_cast<std::size_t>(i)];
        if (scale == 0.0f && n == m) {
            e = {i, 256};
            continue;
        }
        double position;
        if (scale != 0.0f)
            position = i * step;
        else if (n > m)
            position = static_cast<double>(std::int64_t{i} * (m - 1)) / (n - 1);
        else
            position = static_cast<double>(std::int64_t{i} * m) / n;
        // A scale that does not fit the counts must not point past the source.
        if (!(position >= 0.0)) position = 0.0;
        if (position >= m - 1) {
            e = {m - 1, 256};
            continue;
        }
        e.index = static_cast<int>(position);
        e.weight = 256 - static_cast<int>((position - e.index) * 256.0);
    }
    entries_.back() = {m - 1, 0};
}

int ResizePositions::MaxSpan() const {
    int span = 1;
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i)
        span = std::max(span, entries_[i + 1].index - entries_[i].index + 1);
    return span;
}

// ---- kernels -------------------------------------------------------------------------

ResizeSample AreaAverage(const ResizeTaps& taps, int channels, bool masked, int k, int w, int k2, int w2) {
    ResizeSample out;
    if (k2 <= k) {
        const std::uint16_t a = masked ? taps.A(k) : 0xFFFF;
        out.mask = a;
        for (int c = 0; c < channels; ++c) out.channel[c] = a ? taps.S(c, k) : 0;
        return out;
    }
    const std::int64_t last = 256 - w2;
    const std::int64_t divisor = w + std::int64_t{256} * (k2 - k - 1) + last;
    auto plain = [&](auto sample) -> std::uint16_t {
        std::int64_t sum = w * std::int64_t{sample(k)} + last * sample(k2);
        for (int j = k + 1; j < k2; ++j) sum += 256 * std::int64_t{sample(j)};
        return divisor ? static_cast<std::uint16_t>(sum / divisor) : 0;
    };
    if (!masked) {
        for (int c = 0; c < channels; ++c) out.channel[c] = plain([&](int j) { return taps.S(c, j); });
        return out;
    }
    out.mask = plain([&](int j) { return taps.A(j); });
    const std::int64_t first = Boost((std::int64_t{taps.A(k)} * w) >> 16);
    const std::int64_t end = Boost((std::int64_t{taps.A(k2)} * last) >> 16);
    std::int64_t weights = first + end;
    for (int j = k + 1; j < k2; ++j) weights += Boost(taps.A(j) >> 8);
    if (weights == 0) return out;
    for (int c = 0; c < channels; ++c) {
        std::int64_t sum = first * taps.S(c, k) + end * taps.S(c, k2);
        for (int j = k + 1; j < k2; ++j) sum += Boost(taps.A(j) >> 8) * taps.S(c, j);
        out.channel[c] = static_cast<std::uint16_t>(sum / weights);
    }
    return out;
}

ResizeSample ResizeLinear(const ResizeTaps& taps, int channels, bool masked, int k, int w) {
    ResizeSample out;
    auto lerp = [w](int s0, int s1) { return static_cast<std::uint16_t>(s1 + ((s0 - s1) * w) / 256); };
    const int a0 = masked ? taps.A(k) : 0xFFFF, a1 = masked ? taps.A(k + 1) : 0xFFFF;
    if (a0 == a1) {
        out.mask = static_cast<std::uint16_t>(a0);
        if (a0 != 0)
            for (int c = 0; c < channels; ++c) out.channel[c] = lerp(taps.S(c, k), taps.S(c, k + 1));
        return out;
    }
    out.mask = lerp(a0, a1);
    const std::int64_t c0 = Boost((std::int64_t{a0} * w) >> 16), c1 = Boost((std::int64_t{a1} * (256 - w)) >> 16);
    if (c0 + c1 == 0) return out;
    for (int c = 0; c < channels; ++c)
        out.channel[c] = static_cast<std::uint16_t>((c1 * taps.S(c, k + 1) + c0 * taps.S(c, k)) / (c0 + c1));
    return out;
}

namespace {

// Channels placed along the curve of their sum, so all channels of a pixel
// move by the same fraction and no hue shifts appear.
void CubicChannels(const ResizeTaps& taps, int channels, int k, double t, bool pinBefore, bool pinAfter,
                   ResizeSample& out) {
    double sums[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < channels; ++c) sums[r] += taps.S(c, k - 1 + r);
    if (pinBefore) sums[0] = sums[1];
    if (pinAfter) sums[3] = sums[2];
    if (sums[1] == sums[2]) {
        for (int c = 0; c < channels; ++c) out.channel[c] = taps.S(c, k);
        return;
    }
    const double f =
        std::clamp((MonotoneCubic(sums[0], sums[1], sums[2], sums[3], t) - sums[1]) / (sums[2] - sums[1]), 0.0, 1.0);
    for (int c = 0; c < channels; ++c) {
        const double s0 = taps.S(c, k), s1 = taps.S(c, k + 1);
        out.channel[c] = static_cast<std::uint16_t>(f * (s1 - s0) + s0);
    }
}

}  // namespace

ResizeSample ResizeCubic(const ResizeTaps& taps, int channels, bool masked, int k, int w) {
    ResizeSample out;
    const double t = (256 - w) / 256.0;
    if (!masked) {
        CubicChannels(taps, channels, k, t, false, false, out);
        return out;
    }
    const int a0 = taps.A(k), a1 = taps.A(k + 1);
    if (a0 == 0 && a1 == 0) return out;
    const double m = MonotoneCubic(taps.A(k - 1), a0, a1, taps.A(k + 2), t);
    out.mask = static_cast<std::uint16_t>(std::clamp(m, 0.0, 65535.0));
    if (a0 == 0) {
        for (int c = 0; c < channels; ++c) out.channel[c] = taps.S(c, k + 1);
    } else if (a1 == 0) {
        for (int c = 0; c < channels; ++c) out.channel[c] = taps.S(c, k);
    } else {
        CubicChannels(taps, channels, k, t, taps.A(k - 1) == 0, taps.A(k + 2) == 0, out);
    }
    return out;
}

namespace {

// One row of samples per channel plus the mask row, in one buffer.
class RowSet {
public:
    RowSet() = default;
    RowSet(int channels, int length) { Allocate(channels, length); }
    void Allocate(int channels, int length) {
        channels_ = channels;
        length_ = length;
        data_.Allocate((channels + 1) * length);
        Clear();
    }
    void Clear() { std::memset(data_.Data(), 0, data_.ByteSize()); }
    std::uint16_t* Channel(int c) { return data_.Data() + c * length_; }
    const std::uint16_t* Channel(int c) const { return data_.Data() + c * length_; }
    std::uint16_t* Mask() { return Channel(channels_); }
    const std::uint16_t* Mask() const { return Channel(channels_); }
    Array<std::uint16_t*> Rows() {
        Array<std::uint16_t*> rows;
        for (int c = 0; c < channels_; ++c) rows.Add(Channel(c));
        return rows;
    }
    Array<const std::uint16_t*> ConstRows() const {
        Array<const std::uint16_t*> rows;
        for (int c = 0; c < channels_; ++c) rows.Add(Channel(c));
        return rows;
    }

private:
    AlignedBuffer<std::uint16_t> data_;
    int channels_ = 0;
    int length_ = 0;
};

// Source taps of one row with its margin: index j lives at j + 1.
class RowTaps : public ResizeTaps {
public:
    explicit RowTaps(const RowSet& row) : row_(row) {}
    std::uint16_t S(int c, int j) const override { return row_.Channel(c)[j + 1]; }
    std::uint16_t A(int j) const override { return row_.Mask()[j + 1]; }

private:
    const RowSet& row_;
};

// Taps down one column of consecutive resampled rows, the first at index base.
class ColumnTaps : public ResizeTaps {
public:
    ColumnTaps(const RowSet* const* rows, int base) : rows_(rows), base_(base) {}
    void SetColumn(int x) { x_ = x; }
    std::uint16_t S(int c, int j) const override { return rows_[j - base_]->Channel(c)[x_]; }
    std::uint16_t A(int j) const override { return rows_[j - base_]->Mask()[x_]; }

private:
    const RowSet* const* rows_;
    int base_;
    int x_ = 0;
};

void Store(const ResizeSample& s, RowSet& out, int i, int channels, bool masked) {
    for (int c = 0; c < channels; ++c) out.Channel(c)[i] = s.channel[c];
    if (masked) out.Mask()[i] = s.mask;
}

// ---- row kernels ---------------------------------------------------------------------
// The arithmetic of ResizeLinear and AreaAverage, a whole row at a time over
// plain sample arrays, so that the common paths neither call through the taps
// nor build a sample per pixel. The unmasked lerp between two rows has no
// branch and vectorises.

inline std::uint16_t Lerp256(int s0, int s1, int w) { return static_cast<std::uint16_t>(s1 + ((s0 - s1) * w) / 256); }

// One channel's row across: d[i] lerps s[index[i]] and s[index[i] + 1].
void LerpAcrossPlain(const std::uint16_t* s, const int* index, const int* weight, int from, int n, std::uint16_t* d) {
    for (int i = from; i < n; ++i) d[i] = Lerp256(s[index[i]], s[index[i] + 1], weight[i]);
}

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
// Eight samples a step: each sample's pair (k, k + 1) read as one 32-bit
// word into a small array (plain loads: a gather measured no faster than the
// plain loop), then the lerps eight lanes at a time; the quotient by 256
// rounds toward zero as the plain form's does. Answers how many samples it made.
// The eight results from sample i on, stored at d + i; s0 and s1 are each
// result's two source samples.
VQ_RESIZE_AVX2 inline void LerpEightAcross(const std::uint16_t* s, const int* index, const int* weight, int i,
                                           std::uint16_t* d, __m256i& s0, __m256i& s1) {
    alignas(32) std::uint32_t pairs[8];
    for (int j = 0; j < 8; ++j) std::memcpy(&pairs[j], s + index[i + j], sizeof pairs[j]);
    const __m256i pair = _mm256_load_si256(reinterpret_cast<const __m256i*>(pairs));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + i));
    s0 = _mm256_and_si256(pair, _mm256_set1_epi32(0xFFFF));
    s1 = _mm256_srli_epi32(pair, 16);
    __m256i t = _mm256_mullo_epi32(_mm256_sub_epi32(s0, s1), w);
    t = _mm256_add_epi32(t, _mm256_and_si256(_mm256_srai_epi32(t, 31), _mm256_set1_epi32(255)));
    const __m256i v = _mm256_add_epi32(s1, _mm256_srai_epi32(t, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                     _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

VQ_RESIZE_AVX2 int LerpAcrossAvx2(const std::uint16_t* s, const int* index, const int* weight, int n,
                                  std::uint16_t* d) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s0, s1;
        LerpEightAcross(s, index, weight, i, d, s0, s1);
    }
    return i;
}
#endif

// Two rows combined by the weight w of the first, sample by sample; the same
// loop compiled for AVX2 runs three times as fast where the processor has it.
void LerpRowsPlain(const std::uint16_t* s0, const std::uint16_t* s1, int w, int n, std::uint16_t* d) {
    for (int x = 0; x < n; ++x) d[x] = Lerp256(s0[x], s1[x], w);
}
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
VQ_RESIZE_AVX2 void LerpRowsAvx2(const std::uint16_t* s0, const std::uint16_t* s1, int w, int n, std::uint16_t* d) {
    for (int x = 0; x < n; ++x) d[x] = Lerp256(s0[x], s1[x], w);
}
#endif

void LerpRows(const std::uint16_t* s0, const std::uint16_t* s1, int w, int n, std::uint16_t* d) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (BlockArithKernels::RunsAvx2()) {
        LerpRowsAvx2(s0, s1, w, n, d);
        return;
    }
#endif
    LerpRowsPlain(s0, s1, w, n, d);
}

// One channel's row across; s must hold index + 1 of the last sample.
void LerpAcross(const std::uint16_t* s, const int* index, const int* weight, int n, std::uint16_t* d) {
    int done = 0;
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (BlockArithKernels::RunsAvx2()) done = LerpAcrossAvx2(s, index, weight, n, d);
#endif
    LerpAcrossPlain(s, index, weight, done, n, d);
}

// The mask's row across (as LerpAcross) and, for each group of eight
// results, a bit per result whose two source masks differ: only those need
// the colour weighted by the masks. flags holds (n + 7) / 8.
void LerpMaskAcrossPlain(const std::uint16_t* a, const int* index, const int* weight, int from, int n,
                         std::uint16_t* d, std::uint8_t* flags) {
    for (int i = from; i < n; ++i) {
        const std::uint16_t a0 = a[index[i]], a1 = a[index[i] + 1];
        d[i] = Lerp256(a0, a1, weight[i]);
        if ((i & 7) == 0) flags[i >> 3] = 0;
        if (a0 != a1) flags[i >> 3] = static_cast<std::uint8_t>(flags[i >> 3] | (1u << (i & 7)));
    }
}

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
// Eight results a step, LerpAcrossAvx2's lerp, with a bit per result whose
// two source masks differ; answers how many it made.
VQ_RESIZE_AVX2 int LerpMaskAcrossAvx2(const std::uint16_t* a, const int* index, const int* weight, int n,
                                      std::uint16_t* d, std::uint8_t* flags) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s0, s1;
        LerpEightAcross(a, index, weight, i, d, s0, s1);
        const int same = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(s0, s1)));
        flags[i >> 3] = static_cast<std::uint8_t>(~same & 0xFF);
    }
    return i;
}
#endif

void LerpMaskAcross(const std::uint16_t* a, const int* index, const int* weight, int n, std::uint16_t* d,
                    std::uint8_t* flags) {
    int done = 0;
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (BlockArithKernels::RunsAvx2()) done = LerpMaskAcrossAvx2(a, index, weight, n, d, flags);
#endif
    LerpMaskAcrossPlain(a, index, weight, done, n, d, flags);
}

// Linear between s0 and s1 of each channel under masks a0 and a1 (both
// 0xFFFF when unmasked): ResizeLinear's colour weighting.
template <class Sample0, class Sample1, class Put>
inline std::uint16_t LinearMaskedPixel(int a0, int a1, int w, int channels, Sample0 s0, Sample1 s1, Put put) {
    if (a0 == a1) {
        for (int c = 0; c < channels; ++c) put(c, a0 != 0 ? Lerp256(s0(c), s1(c), w) : 0);
        return static_cast<std::uint16_t>(a0);
    }
    const std::int64_t c0 = Boost((std::int64_t{a0} * w) >> 16), c1 = Boost((std::int64_t{a1} * (256 - w)) >> 16);
    for (int c = 0; c < channels; ++c)
        put(c, c0 + c1 == 0 ? 0 : static_cast<std::uint16_t>((c1 * s1(c) + c0 * s0(c)) / (c0 + c1)));
    return Lerp256(a0, a1, w);
}

// AreaAverage's plain average of sample(k..k2) with end weights w and last.
template <class SampleFn>
inline std::uint16_t AreaPlain(SampleFn sample, int k, int w, int k2, std::int64_t last, std::int64_t divisor) {
    std::int64_t sum = w * std::int64_t{sample(k)} + last * sample(k2);
    for (int j = k + 1; j < k2; ++j) sum += 256 * std::int64_t{sample(j)};
    return divisor ? static_cast<std::uint16_t>(sum / divisor) : 0;
}

// One destination sample of AreaAverage over sources k..k2; S(c, j) and A(j)
// read the sources, put(c, v) stores a channel; answers the mask.
template <class S, class A, class Put>
inline std::uint16_t AreaPixel(int channels, bool masked, int k, int w, int k2, int w2, S s, A a, Put put) {
    if (k2 <= k) {
        const std::uint16_t alpha = masked ? a(k) : 0xFFFF;
        for (int c = 0; c < channels; ++c) put(c, alpha ? s(c, k) : 0);
        return alpha;
    }
    const std::int64_t last = 256 - w2;
    const std::int64_t divisor = w + std::int64_t{256} * (k2 - k - 1) + last;
    if (!masked) {
        for (int c = 0; c < channels; ++c) put(c, AreaPlain([&](int j) { return s(c, j); }, k, w, k2, last, divisor));
        return 0;
    }
    const std::uint16_t alpha = AreaPlain(a, k, w, k2, last, divisor);
    const std::int64_t first = Boost((std::int64_t{a(k)} * w) >> 16);
    const std::int64_t end = Boost((std::int64_t{a(k2)} * last) >> 16);
    std::int64_t weights = first + end;
    for (int j = k + 1; j < k2; ++j) weights += Boost(a(j) >> 8);
    for (int c = 0; c < channels; ++c) {
        if (weights == 0) {
            put(c, 0);
            continue;
        }
        std::int64_t sum = first * s(c, k) + end * s(c, k2);
        for (int j = k + 1; j < k2; ++j) sum += Boost(a(j) >> 8) * s(c, j);
        put(c, static_cast<std::uint16_t>(sum / weights));
    }
    return alpha;
}

// Drives the separable paths: reads source rows, resamples them across and
// combines them down into the result.
class SeparableResizer {
public:
    SeparableResizer(FBitmap& source, FBitmap& result, bool masked, bool cubic, float scaleX, float scaleY)
        : source_(source),
          result_(result),
          channels_(ClampedChannels(source)),
          masked_(masked),
          cubic_(cubic),
          across_(result.width, source.width, scaleX),
          down_(result.height, source.height, scaleY),
          sourceRow_(channels_, source.width + 3),
          sourceRows_(sourceRow_.Rows()),
          byBlocks_(WritesBlocks(result, masked)),
          writes8_(Writes8(result, masked)) {
        if (byBlocks_) {
            band_.resize(static_cast<std::size_t>(FBitmap::kTileSize));
            for (RowSet& r : band_) r.Allocate(channels_, result.width);
        } else {
            row_.Allocate(channels_, result.width);
            rowPointers_ = row_.ConstRows();
        }
        for (int i = 0; i < result.width; ++i) {
            acrossIndex_.push_back(across_[i].index);
            acrossWeight_.push_back(across_[i].weight);
        }
        acrossFlags_.resize(static_cast<std::size_t>(result.width + 7) / 8);
    }

    void ResizeGrowRows(ProgressRange& range) {
        RowSet ring[4];
        for (RowSet& r : ring) r.Allocate(channels_, result_.width);
        RowSet* order[4] = {&ring[0], &ring[1], &ring[2], &ring[3]};
        for (int r = 1; r <= 3; ++r) ReadResampled(r - 2, *order[r]);
        int lastRead = 1;
        for (int j = 0; j < result_.height; ++j) {
            RowSet& out = OutRow(j);
            const int k = down_[j].index, w = down_[j].weight;
            for (; lastRead < k + 2; ++lastRead) {
                std::rotate(order, order + 1, order + 4);
                ReadResampled(lastRead + 1, *order[3]);
            }
            if (cubic_) {
                ColumnTaps taps(order, k - 1);
                for (int x = 0; x < result_.width; ++x) {
                    taps.SetColumn(x);
                    Store(ResizeCubic(taps, channels_, masked_, k, w), out, x, channels_, masked_);
                }
            } else {
                LinearDown(*order[1], *order[2], w, out);
            }
            WriteRow(out, j);
            range.Step(1);
        }
    }

    void ResizeShrinkRows(ProgressRange& range) {
        const int span = down_.MaxSpan();
        std::vector<RowSet> window(static_cast<std::size_t>(span));
        for (RowSet& r : window) r.Allocate(channels_, result_.width);
        std::vector<const std::uint16_t*> columns(static_cast<std::size_t>(span) * (channels_ + 1));
        for (int j = 0; j < result_.height; ++j) {
            RowSet& out = OutRow(j);
            const int k = down_[j].index, w = down_[j].weight;
            const int k2 = std::max(k, down_[j + 1].index), w2 = down_[j + 1].weight;
            for (int r = k; r <= k2; ++r) ReadResampled(r, window[static_cast<std::size_t>(r - k)]);
            AreaDown(window, columns, k, w, k2, w2, out);
            WriteRow(out, j);
            range.Step(1);
        }
    }

private:
    // Source row y (clamped into the layer: the rows beyond repeat the edge)
    // resampled across into out.
    void ReadResampled(int y, RowSet& out) {
        const int width = source_.width;
        y = std::clamp(y, 0, source_.height - 1);
        source_.GetRow({-1, y}, width + 3, sourceRows_);
        for (int c = 0; c < channels_; ++c) {
            std::uint16_t* row = sourceRow_.Channel(c);
            row[0] = row[1];
            row[width + 1] = row[width + 2] = row[width];
        }
        if (masked_) source_.GetMaskRow({-1, y}, width + 3, sourceRow_.Mask());
        if (result_.width < width)
            AreaAcross(out);
        else if (cubic_)
            CubicAcross(out);
        else
            LinearAcross(out);
    }

    void CubicAcross(RowSet& out) {
        const RowTaps taps(sourceRow_);
        for (int i = 0; i < result_.width; ++i)
            Store(ResizeCubic(taps, channels_, masked_, across_[i].index, across_[i].weight), out, i, channels_,
                  masked_);
    }

    // Source index j of the row lies at j + 1 (the margin).
    void LinearAcross(RowSet& out) {
        const int n = result_.width;
        for (int c = 0; c < channels_; ++c)
            LerpAcross(sourceRow_.Channel(c) + 1, acrossIndex_.data(), acrossWeight_.data(), n, out.Channel(c));
        if (!masked_) return;
        // As LinearDown: the plain lerp stands wherever the two masks agree;
        // the flags mark the results where they do not. Colour under a clear
        // mask stays as lerped: every way down weighs it by that mask, so it
        // never reaches the result.
        const std::uint16_t* a = sourceRow_.Mask() + 1;
        LerpMaskAcross(a, acrossIndex_.data(), acrossWeight_.data(), n, out.Mask(), acrossFlags_.data());
        for (int g = 0; g * 8 < n; ++g) {
            for (unsigned bits = acrossFlags_[static_cast<std::size_t>(g)]; bits; bits &= bits - 1) {
                const int i = g * 8 + __builtin_ctz(bits);
                const int k = acrossIndex_[static_cast<std::size_t>(i)];
                LinearMaskedPixel(
                    a[k], a[k + 1], acrossWeight_[static_cast<std::size_t>(i)], channels_,
                    [&](int c) { return sourceRow_.Channel(c)[k + 1]; },
                    [&](int c) { return sourceRow_.Channel(c)[k + 2]; },
                    [&](int c, std::uint16_t v) { out.Channel(c)[i] = v; });
            }
        }
    }

    void AreaAcross(RowSet& out) {
        const std::uint16_t* a = sourceRow_.Mask() + 1;
        for (int i = 0; i < result_.width; ++i) {
            const int k = across_[i].index;
            const std::uint16_t alpha = AreaPixel(
                channels_, masked_, k, across_[i].weight, std::max(k, across_[i + 1].index), across_[i + 1].weight,
                [&](int c, int j) { return sourceRow_.Channel(c)[j + 1]; }, [&](int j) { return a[j]; },
                [&](int c, std::uint16_t v) { out.Channel(c)[i] = v; });
            if (masked_) out.Mask()[i] = alpha;
        }
    }

    // Rows k (r0) and k + 1 (r1) combined by the weight w of k.
    void LinearDown(const RowSet& r0, const RowSet& r1, int w, RowSet& out) {
        const int n = result_.width;
        for (int c = 0; c < channels_; ++c) LerpRows(r0.Channel(c), r1.Channel(c), w, n, out.Channel(c));
        if (!masked_) return;
        // Equal masks keep the plain lerp of the colour (clear ones give 0)
        // and the mask's lerp is right everywhere; only unequal masks are
        // worked out again one pixel at a time.
        const std::uint16_t* a0 = r0.Mask();
        const std::uint16_t* a1 = r1.Mask();
        LerpRows(a0, a1, w, n, out.Mask());
        for (int c = 0; c < channels_; ++c) {
            std::uint16_t* d = out.Channel(c);
            for (int x = 0; x < n; ++x) d[x] = (a0[x] | a1[x]) != 0 ? d[x] : 0;
        }
        // Runs of 16 whose masks all agree (most of a row) are passed over
        // with one vector test.
        constexpr int kRun = 16;
        for (int x0 = 0; x0 < n; x0 += kRun) {
            unsigned differs = 0;
            if (x0 + kRun <= n) {
                for (int i = 0; i < kRun; ++i) differs |= static_cast<unsigned>(a0[x0 + i] ^ a1[x0 + i]);
                if (differs == 0) continue;
            }
            for (int x = x0; x < std::min(x0 + kRun, n); ++x)
                if (a0[x] != a1[x])
                    LinearMaskedPixel(
                        a0[x], a1[x], w, channels_, [&](int c) { return r0.Channel(c)[x]; },
                        [&](int c) { return r1.Channel(c)[x]; },
                        [&](int c, std::uint16_t v) { out.Channel(c)[x] = v; });
        }
    }

    // Rows k..k2 (window[0] is row k) averaged down; columns holds each
    // window row's channel and mask pointers, span x (channels + 1).
    void AreaDown(const std::vector<RowSet>& window, std::vector<const std::uint16_t*>& columns, int k, int w,
                  int k2, int w2, RowSet& out) {
        const int planes = channels_ + 1;
        for (int r = 0; r <= k2 - k; ++r) {
            const RowSet& row = window[static_cast<std::size_t>(r)];
            for (int c = 0; c < channels_; ++c) columns[static_cast<std::size_t>(r * planes + c)] = row.Channel(c);
            columns[static_cast<std::size_t>(r * planes + channels_)] = row.Mask();
        }
        const std::uint16_t* const* at = columns.data();
        for (int x = 0; x < result_.width; ++x) {
            const std::uint16_t alpha = AreaPixel(
                channels_, masked_, k, w, k2, w2, [&](int c, int j) { return at[(j - k) * planes + c][x]; },
                [&](int j) { return at[(j - k) * planes + channels_][x]; },
                [&](int c, std::uint16_t v) { out.Channel(c)[x] = v; });
            if (masked_) out.Mask()[x] = alpha;
        }
    }

    // The row the kernels fill for result row y: a row of the band of 64
    // written as whole blocks, or the one row written as it is made.
    RowSet& OutRow(int y) {
        if (!byBlocks_) return row_;
        return band_[static_cast<std::size_t>(y & (FBitmap::kTileSize - 1))];
    }

    void WriteRow(const RowSet& out, int y) {
        if (byBlocks_) {
            if ((y & (FBitmap::kTileSize - 1)) == FBitmap::kTileSize - 1 || y == result_.height - 1)
                WriteBand(y & ~(FBitmap::kTileSize - 1), (y & (FBitmap::kTileSize - 1)) + 1);
            return;
        }
        result_.PutRow({0, y}, result_.width, rowPointers_, false);
        if (masked_) result_.PutMaskRow({0, y}, result_.width, out.Mask(), false);
    }

    // Whole blocks from the band's rows: each made full at once instead of
    // row by row (no fill of a fresh block first, no uniformity test per
    // row); a block of one value is stored as that value, as the row writes
    // leave it. Edge blocks keep what lies beyond the layer's last row or
    // column.
    void WriteBand(int top, int rows) {
        constexpr int kSide = FBitmap::kTileSize;
        for (int left = 0; left < result_.width; left += kSide) {
            const int across = std::min(kSide, result_.width - left);
            const bool whole = across == kSide && rows == kSide;
            if (whole && writes8_) {
                WriteWhole8(left, top);
                continue;
            }
            PixBlk16Planes planes;
            if (!whole) result_.GetTileChannels(planes, {left, top});
            PixBlk16Planes made;
            for (int c = 0; c < channels_; ++c) {
                PixBlk16 block = whole ? PixBlk16() : *planes.At(c);
                FillBlock(block, whole, rows, left, across, [&](int r) { return band_[r].Channel(c); });
                made.Add(block);
            }
            result_.PutTileChannels(made, {left, top}, false);
            if (!masked_) continue;
            PixBlk16 mask;
            if (!whole) result_.mask->GetTile(mask, {left, top});
            FillBlock(mask, whole, rows, left, across, [&](int r) { return band_[r].Mask(); });
            result_.mask->PutTile(mask, {left, top}, false);
        }
    }

    // A whole block of 8-bit planes (and mask) narrowed straight from the
    // band: the values and the one-value test those of the 16-bit block
    // PutTile would narrow.
    void WriteWhole8(int left, int top) {
        PixBlk8Planes made;
        for (int c = 0; c < channels_; ++c) made.Add(Block8([&](int r) { return band_[r].Channel(c); }, left));
        result_.PutTileChannels8(made, {left, top}, false);
        if (masked_) result_.mask->PutTile8(Block8([&](int r) { return band_[r].Mask(); }, left), {left, top}, false);
    }

    template <class RowOf>
    static PixBlk8 Block8(RowOf rowOf, int left) {
        constexpr int kSide = FBitmap::kTileSize;
        const std::uint16_t first = rowOf(0)[left];
        PixBlk8 block;
        std::uint8_t* d = block.WritableData(false);
        unsigned differs = 0;
        for (int r = 0; r < kSide; ++r) {
            const std::uint16_t* s = rowOf(r) + left;
            std::uint8_t* o = d + r * kSide;
            for (int i = 0; i < kSide; ++i) {
                o[i] = static_cast<std::uint8_t>(s[i] >> 8);
                differs |= static_cast<unsigned>(s[i] ^ first);
            }
        }
        if (differs == 0) return PixBlk8(first);
        block.SetDirty(true);
        return block;
    }

    template <class RowOf>
    static void FillBlock(PixBlk16& block, bool whole, int rows, int left, int across, RowOf rowOf) {
        std::uint16_t* d = block.WritableData(!whole);
        for (int r = 0; r < rows; ++r)
            std::memcpy(d + r * FBitmap::kTileSize, rowOf(r) + left, static_cast<std::size_t>(across) * 2);
        block.CollapseIfUniform();
    }

    // Blocks are written whole where the result's planes and mask are
    // 8 or 16-bit tiles on the layer's grid; other kinds take the rows.
    static bool WritesBlocks(FBitmap& result, bool masked) {
        if (result.GetKind() != LayerKindRGB) return false;
        const int bits = result.GetPixelBits(0);
        if (bits != 8 && bits != 16) return false;
        if (!masked) return true;
        const int maskBits = result.mask->GetPixelBits(0);
        return (maskBits == 8 || maskBits == 16) && result.mask->offset == TmpPoint<int>();
    }

    // Whole blocks go in as 8-bit blocks where every plane (and the mask)
    // keeps 8 bits.
    static bool Writes8(FBitmap& result, bool masked) {
        if (!WritesBlocks(result, masked)) return false;
        const int planes = result.GetPlaneCount();
        for (int i = 0; i < planes; ++i) {
            FBitmap* plane = result.GetPlane(i);
            if (!plane || plane->GetPixelBits(0) != 8 || !plane->IsNBit()) return false;
        }
        return !masked || (result.mask->GetPixelBits(0) == 8 && result.mask->IsNBit());
    }

    FBitmap& source_;
    FBitmap& result_;
    int channels_;
    bool masked_;
    bool cubic_;
    ResizePositions across_;
    ResizePositions down_;
    RowSet sourceRow_;
    Array<std::uint16_t*> sourceRows_;
    bool byBlocks_;
    bool writes8_;
    std::vector<RowSet> band_;
    RowSet row_;
    Array<const std::uint16_t*> rowPointers_;
    // across_ as two plain arrays, for the row kernels.
    std::vector<int> acrossIndex_;
    std::vector<int> acrossWeight_;
    // LerpMaskAcross's flags for one row.
    std::vector<std::uint8_t> acrossFlags_;
};

void ResizeNearest(FBitmap& source, FBitmap& result, bool masked, ProgressRange& range) {
    const int channels = ClampedChannels(source);
    RowSet in(channels, source.width);
    RowSet out(channels, result.width);
    for (int j = 0; j < result.height; ++j) {
        range.Step(1);
        const int y = static_cast<int>(std::int64_t{j} * source.height / result.height);
        source.GetRow({0, y}, source.width, in.Rows());
        if (masked) source.GetMaskRow({0, y}, source.width, in.Mask());
        for (int i = 0; i < result.width; ++i) {
            const int x = static_cast<int>(std::int64_t{i} * source.width / result.width);
            for (int c = 0; c < channels; ++c) out.Channel(c)[i] = in.Channel(c)[x];
            if (masked) out.Mask()[i] = in.Mask()[x];
        }
        result.PutRow({0, j}, result.width, out.ConstRows(), false);
        if (masked) result.PutMaskRow({0, j}, result.width, out.Mask(), false);
    }
}

void ResizeThroughScaler(ResizeTileScaler& scaler, FBitmap& result) {
    for (int y = 0; y < result.height; y += FBitmap::kTileSize) {
        for (int x = 0; x < result.width; x += FBitmap::kTileSize) {
            PixBlk16 red, green, blue, alpha;
            scaler.RenderTileRGB({x, y}, red, green, blue, alpha);
            PixBlk16Planes planes;
            planes.Add(red);
            planes.Add(green);
            planes.Add(blue);
            result.PutTileChannels(planes, {x, y}, true);
            if (result.mask) result.mask->PutTile(alpha, {x, y}, true);
        }
    }
}

// Size times scale, rounded up; -1 when it is not a usable size.
int ScaledSize(int size, float scale) {
    const float product = static_cast<float>(size) * scale;
    if (!(product > 0.0f) || product >= static_cast<float>(std::numeric_limits<int>::max())) return -1;
    const int whole = static_cast<int>(product);
    return static_cast<float>(whole) < product ? whole + 1 : whole;
}

}  // namespace

// ---- FBitmap operations -------------------------------------------------------------

FBitmap* FBitmap::Resize(int newWidth, int newHeight, bool withMask, int type, Progress* progress, float scaleX,
                         float scaleY) {
    if (!HasPixelStore()) return nullptr;
    if (scaleX != 0.0f) newWidth = ScaledSize(width, scaleX);
    if (scaleY != 0.0f) newHeight = ScaledSize(height, scaleY);
    if (newWidth <= 0 || newHeight <= 0 || width <= 0 || height <= 0) return nullptr;
    if (newWidth == width && newHeight == height) return Duplicate(true);
    OwnPtr<FBitmap> result(CreateEmptyLike(newWidth, newHeight, 0, withMask));
    if (!result) return nullptr;

    std::uint16_t alpha = 0;
    if (GetUniformAlpha(alpha)) {
        if (alpha == 0) return result.Release();
        ChannelValues value;
        if (GetUniformValue(value)) {
            result->Fill(value, false);
            if (result->mask) {
                ChannelValues a;
                a.SetSingle(alpha);
                result->mask->Fill(a, false);
            }
            return result.Release();
        }
    }
    bool masked = withMask && mask && result->mask;
    // A uniform mask stands for the whole layer only when it covers it.
    const bool maskCovers = mask && mask->offset == TmpPoint<int>() && mask->width >= width && mask->height >= height;
    if (masked && maskCovers) {
        ChannelValues maskValue;
        if (mask->GetUniformValue(maskValue)) {
            result->mask->Fill(maskValue, false);
            masked = false;
        }
    }

    const bool indexed = GetColorSpace().Mode() == ColorModeIndexed;
    if (type == ResizeTypeDisplayScaler && !indexed && GetKind() == LayerKindRGB && gScalerMaker) {
        OwnPtr<ResizeTileScaler> scaler(gScalerMaker(this, static_cast<double>(newWidth) / width,
                                                     static_cast<double>(newHeight) / height));
        if (scaler) {
            ResizeThroughScaler(*scaler, *result);
            return result.Release();
        }
    }
    ProgressRange range(progress, newHeight);
    if (type == ResizeTypeNearest || indexed) {
        ResizeNearest(*this, *result, masked, range);
        result->OptimizeTree();
    } else {
        SeparableResizer resizer(*this, *result, masked, type == ResizeTypeCubic, scaleX, scaleY);
        if (newHeight < height)
            resizer.ResizeShrinkRows(range);
        else
            resizer.ResizeGrowRows(range);
    }
    range.End();
    return result.Release();
}

FBitmap* FBitmap::CreateResizeCanvas(int w, int h, bool withMask) {
    if (!HasPixelStore()) return nullptr;
    return CreateEmptyLike(std::abs(w), std::abs(h), 0, withMask);
}

void FBitmap::ResizeRowsNearest(FBitmap* destination, int w, int h, int firstRow, int lastRow, bool withMask,
                                const TmpRect<int>* sourceRect) {
    if (!destination || !HasPixelStore() || w == 0 || h == 0) return;
    if (w == std::numeric_limits<int>::min() || h == std::numeric_limits<int>::min()) return;
    const int across = std::abs(w), down = std::abs(h);
    if (h < 0) {
        firstRow = -firstRow;
        lastRow = -lastRow;
    }
    if (lastRow < 0 || firstRow >= down) return;
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, down - 1);
    TmpRect<int> region(0, 0, width - 1, height - 1);
    if (sourceRect)
        region.Set(std::min(sourceRect->x1, sourceRect->x2), std::min(sourceRect->y1, sourceRect->y2),
                   std::max(sourceRect->x1, sourceRect->x2), std::max(sourceRect->y1, sourceRect->y2));
    const std::int64_t regionWidth = std::int64_t{region.x2} - region.x1 + 1;
    const std::int64_t regionHeight = std::int64_t{region.y2} - region.y1 + 1;
    if (regionWidth <= 0 || regionHeight <= 0 || regionWidth > std::numeric_limits<int>::max()) return;
    const bool masks = withMask && mask && destination->mask;
    const int channels = ClampedChannels(*this);
    RowSet in(channels, static_cast<int>(regionWidth));
    RowSet out(channels, across);
    for (int i = firstRow; i <= lastRow; ++i) {
        std::int64_t l = i * regionHeight / down;
        if (h < 0) l = regionHeight - l - 1;
        const int y = static_cast<int>(region.y1 + l);
        // Parts of the region outside the layer read as 0.
        in.Clear();
        GetRow({region.x1, y}, static_cast<int>(regionWidth), in.Rows());
        if (masks) GetMaskRow({region.x1, y}, static_cast<int>(regionWidth), in.Mask());
        for (int j = 0; j < across; ++j) {
            std::int64_t index = j * regionWidth / across;
            if (w < 0) index = regionWidth - index - 1;
            for (int c = 0; c < channels; ++c) out.Channel(c)[j] = in.Channel(c)[index];
            if (masks) out.Mask()[j] = in.Mask()[index];
        }
        destination->PutRow({0, i}, across, out.ConstRows(), false);
        if (masks) destination->PutMaskRow({0, i}, across, out.Mask(), false);
    }
    destination->InvalidateRect(TmpRect<int>(0, firstRow, across - 1, lastRow), true);
}

}  // namespace VQ
