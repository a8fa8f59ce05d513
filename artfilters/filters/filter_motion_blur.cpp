#include "artfilters/filters/filter_motion_blur.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/chip_rows.h"
#include "engine/core/parallel_pieces.h"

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
    const int pieces = std::min(VQ::ParallelThreads(), n / kMotionMinPiece);
    if (pieces > 1 && lines > 1 && sourceCursor.pool && destinationCursor.pool)
        return SweepSplit(engine, r, sweep, channels, pieces);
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

bool FilterMotionBlur::SweepSplit(VQ::Pinsel* engine, const VQ::TmpRect<int>& r, const MotionSweep& sweep,
                                  int channels, int pieces) {
    const int W = r.Width(), H = r.Height();
    const int lines = sweep.rows ? H : W;
    const int n = sweep.rows ? W : H;
    const VQ::TmpPoint<int> origin(r.x1, r.y1);
    const std::size_t plane = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    // Alpha, then each channel, line after line (a line's positions in a
    // row); the results go over the samples in place.
    std::vector<std::uint16_t> planes(plane * static_cast<std::size_t>(channels + 1));
    std::vector<std::uint8_t> written(plane, 0);
    {
        std::vector<std::uint16_t> columns(sweep.rows ? 0 : plane);
        for (int k = 0; k <= channels; ++k) {
            std::uint16_t* to = planes.data() + plane * static_cast<std::size_t>(k);
            if (sweep.rows) {
                chip_rows::ReadRows(sourceCursor, k - 1, origin, W, 0, H, to, W);
                continue;
            }
            chip_rows::ReadRows(sourceCursor, k - 1, origin, W, 0, H, columns.data(), W);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    to[static_cast<std::size_t>(x) * H + y] = columns[static_cast<std::size_t>(y) * W + x];
        }
    }
    // Where transparent, the samples count as zeros.
    for (std::size_t i = 0; i < plane; ++i)
        if (planes[i] == 0)
            for (int c = 1; c <= channels; ++c) planes[plane * static_cast<std::size_t>(c) + i] = 0;

    // A line's row in the planes.
    const auto slotOf = [&](int line) { return sweep.highFirst ? lines - 1 - line : line; };
    const auto at = [&](int line, int p) {
        return static_cast<std::size_t>(slotOf(line)) * static_cast<std::size_t>(n) + static_cast<std::size_t>(p);
    };
    const auto read = [&](int line, int p) {
        MotionPixel px{};
        const std::size_t i = at(line, p);
        px.alpha = planes[i];
        for (int c = 0; c < channels; ++c) px.samples[c] = planes[plane * static_cast<std::size_t>(c + 1) + i];
        return px;
    };
    const auto writeLine = [&](int line) {
        const int slot = slotOf(line);
        const std::size_t first = static_cast<std::size_t>(slot) * static_cast<std::size_t>(n);
        const VQ::TmpPoint<int> from = sweep.rows ? origin : VQ::TmpPoint<int>(r.x1 + slot, r.y1);
        const int width = sweep.rows ? W : 1;
        const int y0 = sweep.rows ? slot : 0;
        const std::ptrdiff_t pitch = sweep.rows ? W : 1;
        chip_rows::WriteRows(destinationCursor, -1, from, width, y0, y0 + (sweep.rows ? 1 : H), planes.data() + first,
                             pitch);
        for (int c = 0; c < channels; ++c)
            chip_rows::WriteRows(destinationCursor, c, from, width, y0, y0 + (sweep.rows ? 1 : H),
                                 planes.data() + plane * static_cast<std::size_t>(c + 1) + first, pitch,
                                 written.data() + first);
        for (int p = 0; p < n; ++p)
            MarkTileAt(sweep.rows ? VQ::TmpPoint<int>(r.x1 + p, r.y1 + slot) : VQ::TmpPoint<int>(r.x1 + slot, r.y1 + p),
                       true);
    };

    MotionLine line0(n, channels);
    const std::size_t stride = line0.stride;
    ProgressBegin(engine, lines);
    for (int p = 0; p < n; ++p) line0.Put(static_cast<std::size_t>(p) + 1, read(0, p));
    line0.Copy(0, 1);
    line0.Copy(stride - 1, stride - 2);

    const int step = sweep.step;
    // A piece's positions, and the one place of the line it reads that its
    // neighbour writes: kept from the previous line before the pieces run.
    const auto firstOf = [&](int piece) { return static_cast<int>(std::int64_t{n} * piece / pieces); };
    const auto edgeOf = [&](int piece) {
        return static_cast<std::size_t>(step < 0 ? firstOf(piece) : firstOf(piece + 1) + 1);
    };
    std::vector<int> edges(static_cast<std::size_t>(pieces) * static_cast<std::size_t>(channels + 1));
    const auto edge = [&](int piece) { return edges.data() + static_cast<std::size_t>(piece) * (channels + 1); };
    int line = 1;
    int a14 = 0;
    const auto work = [&](int piece) {
        const int p0 = firstOf(piece), p1 = firstOf(piece + 1);
        const int* kept = edge(piece);
        const int edgeAt = step < 0 ? p0 : p1 - 1;
        for (int k = p0; k < p1; ++k) {
            const int p = step < 0 ? p1 - 1 - (k - p0) : k;
            const std::size_t q = static_cast<std::size_t>(p) + 1;
            const std::size_t qn = q + step;
            const bool atEdge = p == edgeAt;
            const std::size_t i = at(line, p);
            const MotionPixel px = read(line, p);
            const int c = px.alpha;
            const int e = line0.alpha[q];
            const int fa = atEdge ? kept[0] : line0.alpha[qn];
            const int ia = e + (((fa - e) * a14) >> 14);
            if (c != 0 || ia != 0) {
                for (int ch = 0; ch < channels; ++ch) {
                    int* values = line0.buffer.data() + ch * stride;
                    const int f = atEdge ? kept[ch + 1] : values[qn];
                    planes[plane * static_cast<std::size_t>(ch + 1) + i] =
                        static_cast<std::uint16_t>(MotionBlend(c, ia, values[q], f, px.samples[ch], a14, k14));
                }
                written[i] = 1;
            }
            line0.alpha[q] = e + (((c - e) * k14) >> 14);
            planes[i] = static_cast<std::uint16_t>(std::clamp(line0.alpha[q], 0, 0xFFFF));
        }
    };
    // The caller writes back the line before while the pieces run, each
    // line followed by its progress step (a stop there keeps it).
    int pending = 0;
    const auto hand = [&] {
        if (pending < 1) return;
        writeLine(pending);
        ProgressStep(engine, 1);
    };
    float shear = sweep.slope;
    for (; line < lines; ++line, shear += sweep.slope) {
        if (static_cast<int>(shear) != static_cast<int>(shear - sweep.slope)) {
            line0.Shift(step);
            if (step < 0) line0.Put(0, read(line, 0));
            else line0.Put(stride - 1, read(line, n - 1));
        }
        a14 = static_cast<int>((shear - static_cast<float>(static_cast<int>(shear))) * 16384.0f);
        for (int piece = 0; piece < pieces; ++piece) {
            int* kept = edge(piece);
            const std::size_t from = edgeOf(piece);
            kept[0] = line0.alpha[from];
            for (int ch = 0; ch < channels; ++ch) kept[ch + 1] = line0.buffer[ch * stride + from];
        }
        VQ::ParallelPiecesBeside(pieces, work, hand);
        pending = line;
    }
    hand();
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
