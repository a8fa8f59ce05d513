#include "artfilters/filters/filter_motion_blur.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "artfilters/artfilters_texts.h"

const char* FilterMotionBlur::DisplayName() { return VQ::Texts::FilterNameMotionBlur; }

MotionSweep FilterMotionBlur::SweepFor(float degrees) {
    const int octant = std::clamp(static_cast<int>(degrees / 45.0f), 0, 7);
    const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    const float tangent = std::fabs(std::tan(radians));
    const float cotangent = tangent == 0.0f ? 0.0f : 1.0f / tangent;
    // Octants 0 and 7 sweep rows upward, 1 and 2 columns rightward, 3 and 4
    // rows downward, 5 and 6 columns leftward.
    static constexpr int kStep[8] = {-1, +1, -1, -1, +1, -1, +1, +1};
    const bool rows = octant == 0 || octant == 7 || octant == 3 || octant == 4;
    const bool highFirst = octant == 0 || octant == 7 || octant == 5 || octant == 6;
    return {rows, highFirst, kStep[octant], rows ? tangent : cotangent};
}

int FilterMotionBlur::K14For(std::int32_t strength) {
    const std::int32_t s = std::clamp(strength, kMotionBlurStrengthMin, kMotionBlurStrengthMax);
    const int length = s <= 50 ? 2 * s : (s <= 80 ? 3 * s : 5 * s);
    const float k = std::clamp(1.0f / static_cast<float>(length), 0.0001f, 0.9f);
    return static_cast<int>(k * 16384.0f);
}

namespace {

// One pixel of a line: its alpha and its samples (zeros where transparent).
struct MotionPixel {
    int alpha;
    int samples[VQ::ChannelValues::kMax];
};

// The previous line's smoothed values (alpha, then each channel's) with a
// guard at each end.
struct MotionLine {
    MotionLine(int n, int channelCount)
        : stride(static_cast<std::size_t>(n) + 2),
          channels(channelCount),
          buffer(stride * static_cast<std::size_t>(std::max(channelCount, 1))),
          alpha(stride) {}
    void Put(std::size_t i, const MotionPixel& px) {
        alpha[i] = px.alpha;
        for (int c = 0; c < channels; ++c) buffer[c * stride + i] = px.samples[c];
    }
    void Copy(std::size_t to, std::size_t from) {
        alpha[to] = alpha[from];
        for (int c = 0; c < channels; ++c) buffer[c * stride + to] = buffer[c * stride + from];
    }
    // Every entry one place against step; the place left free at the end
    // is the caller's to fill.
    void Shift(int step) {
        if (step < 0) {
            for (std::size_t i = stride - 1; i > 0; --i) Copy(i, i - 1);
        } else {
            for (std::size_t i = 0; i + 1 < stride; ++i) Copy(i, i + 1);
        }
    }
    std::size_t stride;
    int channels;
    std::vector<int> buffer;
    std::vector<int> alpha;
};

// One channel of a pixel: the source sample h of alpha c against the line's
// values g (its place) and f (the neighbour) at the line's alpha ia there,
// a14 the shear's fraction and k14 the strength (both of 16384). Answers
// the output and leaves the place's new smoothed value in g.
int MotionBlend(int c, int ia, int& g, int f, int h, int a14, int k14) {
    if (c == 0) h = g;
    if (c != 0 && !(c == 0xFFFF && ia == 0xFFFF)) {
        if (ia == 0) {
            f = g = h;
        } else if (ia < c) {
            const float x = static_cast<float>(ia) / static_cast<float>(c);
            f = h + static_cast<int>(x * static_cast<float>(f - h));
            g = h + static_cast<int>(x * static_cast<float>(g - h));
        } else {
            const float x = static_cast<float>(c) / static_cast<float>(ia);
            h = g + static_cast<int>(x * static_cast<float>(h - g));
        }
    }
    const int before = g;
    g = before + (((h - before) * k14) >> 14);
    const int l = before + ((a14 * (f - before)) >> 14);
    return std::clamp(l + (((h - l) * k14) >> 14), 0, 0xFFFF);
}

}  // namespace

bool FilterMotionBlur::ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) {
    const VQ::TmpRect<int> r = a.Normalized();
    const MotionSweep sweep = SweepFor(sweepAngle);
    const int lines = sweep.rows ? r.Height() : r.Width();
    const int n = sweep.rows ? r.Width() : r.Height();
    if (lines <= 0 || n <= 0) return true;
    const int channels = std::clamp<int>(channelCountValue, 0, VQ::ChannelValues::kMax);
    const auto pointAt = [&](int line, int p) {
        const int l = sweep.highFirst ? lines - 1 - line : line;
        return sweep.rows ? VQ::TmpPoint<int>(r.x1 + p, r.y1 + l)
                          : VQ::TmpPoint<int>(r.x1 + l, r.y1 + p);
    };
    VQ::ChannelValues values;
    const auto read = [&](VQ::TmpPoint<int> pt) {
        MotionPixel px{};
        px.alpha = WeightAt(pt, false);
        if (px.alpha != 0) {
            SamplePixel(pt, values, sourceCursor);
            for (int c = 0; c < channels && c < values.count; ++c) px.samples[c] = values.values[c];
        }
        return px;
    };
    MotionLine line0(n, channels);
    const std::size_t stride = line0.stride;

    ProgressBegin(engine, lines);
    // The first line is read and stays as it is.
    for (int p = 0; p < n; ++p) line0.Put(static_cast<std::size_t>(p) + 1, read(pointAt(0, p)));
    line0.Copy(0, 1);
    line0.Copy(stride - 1, stride - 2);

    const int step = sweep.step;
    float shear = sweep.slope;
    VQ::ChannelValues out;
    out.count = static_cast<std::uint8_t>(channels);
    for (int line = 1; line < lines; ++line, shear += sweep.slope) {
        if (static_cast<int>(shear) != static_cast<int>(shear - sweep.slope)) {
            line0.Shift(step);
            if (step < 0) line0.Put(0, read(pointAt(line, 0)));
            else line0.Put(stride - 1, read(pointAt(line, n - 1)));
        }
        const int a14 = static_cast<int>((shear - static_cast<float>(static_cast<int>(shear))) * 16384.0f);
        for (int k = 0; k < n; ++k) {
            const int p = step < 0 ? n - 1 - k : k;
            const std::size_t q = static_cast<std::size_t>(p) + 1;
            const std::size_t qn = q + step;
            const VQ::TmpPoint<int> pt = pointAt(line, p);
            const MotionPixel px = read(pt);
            const int c = px.alpha;
            const int e = line0.alpha[q];
            const int ia = e + (((line0.alpha[qn] - e) * a14) >> 14);
            if (c != 0 || ia != 0) {
                for (int ch = 0; ch < channels; ++ch) {
                    int* values = line0.buffer.data() + ch * stride;
                    out.values[ch] =
                        static_cast<std::uint16_t>(MotionBlend(c, ia, values[q], values[qn], px.samples[ch], a14, k14));
                }
                WritePixel(pt, out);
            }
            line0.alpha[q] = e + (((c - e) * k14) >> 14);
            WriteAlpha(pt, static_cast<std::uint16_t>(std::clamp(line0.alpha[q], 0, 0xFFFF)));
        }
        ProgressStep(engine, 1);
    }
    ProgressEnd(engine);
    return true;
}

void ClampMotionBlurRecord(std::int32_t* record) {
    record[1] = std::clamp(record[1], kMotionBlurStrengthMin, kMotionBlurStrengthMax);
    record[2] = std::clamp(record[2], 0, 359);
}

FilterMotionBlurWithData* MakeMotionBlurFilter(const std::int32_t* record) {
    if (!record || record[0] != kMotionBlurRecordId) return nullptr;
    auto* filter = new (std::nothrow) FilterMotionBlurWithData;
    if (!filter) return nullptr;
    int sweep = std::clamp(record[2], 0, 359) - 90;
    if (sweep < 0) sweep += 360;
    filter->sweepAngle = static_cast<float>(sweep);
    filter->k14 = FilterMotionBlur::K14For(record[1]);
    return filter;
}
