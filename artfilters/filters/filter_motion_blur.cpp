/*
 * Blurs an area along a direction by sweeping it line by line. Each line's pixels blend into a
 * running smoothed copy of the previous line, and that copy shifts one place sideways whenever the
 * accumulated slope crosses a whole number. SweepFor turns the angle into a sweep over rows or
 * columns with its start, shift direction and slope; K14For turns the strength into the smoothing
 * weight, and MotionBlend holds the per-channel arithmetic. ProcessWhole sweeps pixel by pixel on
 * one thread, or hands the work to SweepSplit. SweepSplit reads the area into planes, sweeps
 * groups of lines in parallel pieces of the smoothed line, and writes each finished group back
 * while the next group runs.
 */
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

// Worked through: 30 degrees is octant 0, so rows from the last one upward, step -1 and slope tan
// 30, about 0.577. 100 degrees is octant 2, so columns from the left, step -1 and slope |cot 100|,
// about 0.176. Angles of 360 and above fall into octant 7 through the clamp.
MotionSweep FilterMotionBlur::SweepFor(float degrees) {
    const int octant = std::clamp(static_cast<int>(degrees / 45.0f), 0, 7);
    const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    const float tangent = std::fabs(std::tan(radians));
    // A zero tangent gives a cotangent of 0 rather than an infinity.
    const float cotangent = tangent == 0.0f ? 0.0f : 1.0f / tangent;
    // Octants 0 and 7 sweep rows upward, 1 and 2 columns rightward, 3 and 4
    // rows downward, 5 and 6 columns leftward.
    static constexpr int kStep[8] = {-1, +1, -1, -1, +1, -1, +1, +1};
    const bool rows = octant == 0 || octant == 7 || octant == 3 || octant == 4;
    const bool highFirst = octant == 0 || octant == 7 || octant == 5 || octant == 6;
    // Either way the slope is the sideways places per line: rows use |tan| and columns use |cot|.
    return {rows, highFirst, kStep[octant], rows ? tangent : cotangent};
}

int FilterMotionBlur::K14For(std::int32_t strength) {
    // The length grows by 2, 3 or 5 per step of strength. An in-range strength of 10 gives length
    // 20, k 0.05 and 819 sixteen-thousandths. The clamp of k keeps the result between 1 and 14745.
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
    // Places 1..n hold the line's positions, and 0 and n + 1 are guards. The buffer is planar, one
    // stride per channel, and keeps one stride even with no channels.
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
        // A negative step moves entries up and frees place 0; a positive step moves them down and
        // frees the last place.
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
[[gnu::always_inline]] inline int MotionBlend(int c, int ia, int& g, int f, int h, int a14, int k14) {
    // A transparent source takes the place's smoothed value, so it pulls nothing toward itself.
    if (c == 0) h = g;
    // Only when both alphas differ and neither is full are the values weighted by alpha. A line
    // with no alpha restarts the place and its neighbour from the source. A line with less alpha
    // than the source has its values pulled toward the source by ia / c; otherwise the source is
    // pulled toward the line by c / ia.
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
    // Worked for opaque pixels with k14 819, a14 8192, g 1000, f 2000 and h 5000: g becomes 1199.
    // The sheared line value l is 1500, and the output is 1500 + 174 = 1674.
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
    // An empty area does nothing and still counts as success.
    if (lines <= 0 || n <= 0) return true;
    const int channels = std::clamp<int>(channelCountValue, 0, VQ::ChannelValues::kMax);
    // Each piece needs at least kMotionMinPiece places; fewer than two pieces means one thread.
    const int pieces = std::min(VQ::ParallelThreads(), n / kMotionMinPiece);
    // The split holds the area twice in memory: past a size, the one-thread sweep.
    const bool fits = std::int64_t{lines} * n <= kMotionSplitMaxPixels;
    // The split also needs more than one line and a pool on both cursors.
    if (pieces > 1 && lines > 1 && fits && sourceCursor.pool && destinationCursor.pool)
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
        // Transparent pixels are not sampled and keep zero samples; channels beyond what the
        // sample reports also stay zero.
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
    // The guards repeat the end values, so the first and last places have a neighbour to read.
    line0.Copy(0, 1);
    line0.Copy(stride - 1, stride - 2);

    const int step = sweep.step;
    float shear = sweep.slope;
    VQ::ChannelValues out;
    out.count = static_cast<std::uint8_t>(channels);
    for (int line = 1; line < lines; ++line, shear += sweep.slope) {
        if (static_cast<int>(shear) != static_cast<int>(shear - sweep.slope)) {
            line0.Shift(step);
            // The freed end place takes this line's end pixel.
            if (step < 0) line0.Put(0, read(pointAt(line, 0)));
            else line0.Put(stride - 1, read(pointAt(line, n - 1)));
        }
        const int a14 = static_cast<int>((shear - static_cast<float>(static_cast<int>(shear))) * 16384.0f);
        for (int k = 0; k < n; ++k) {
            // A negative step runs from high to low places, so the neighbour q - 1 still holds the
            // previous line's values when q is blended; a positive step runs upward for the
            // neighbour q + 1.
            const int p = step < 0 ? n - 1 - k : k;
            const std::size_t q = static_cast<std::size_t>(p) + 1;
            const std::size_t qn = q + step;
            const VQ::TmpPoint<int> pt = pointAt(line, p);
            const MotionPixel px = read(pt);
            const int c = px.alpha;
            const int e = line0.alpha[q];
            // The line's alpha is read at the shear's fraction between the place and its
            // neighbour.
            const int ia = e + (((line0.alpha[qn] - e) * a14) >> 14);
            // Where both source and line are transparent, the colour is not written; the alpha
            // below always is.
            if (c != 0 || ia != 0) {
                for (int ch = 0; ch < channels; ++ch) {
                    int* values = line0.buffer.data() + ch * stride;
                    out.values[ch] =
                        static_cast<std::uint16_t>(MotionBlend(c, ia, values[q], values[qn], px.samples[ch], a14, k14));
                }
                WritePixel(pt, out);
            }
            // The alpha is smoothed by the same weight as the channel values.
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
    // Each plane holds W x H values. in has the alpha plane and then one per channel, and out has
    // the same layout. written marks the pixels whose colour was computed, the ones the one-thread
    // sweep passes to WritePixel.
    const std::size_t plane = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    const auto planeAt = [&](std::vector<std::uint16_t>& v, int k) { return v.data() + plane * static_cast<std::size_t>(k); };
    // The area line after line (a column sweep's columns as rows): alpha,
    // then each channel; the results beside.
    std::vector<std::uint16_t> in(plane * static_cast<std::size_t>(channels + 1));
    std::vector<std::uint16_t> out(in.size());
    std::vector<std::uint8_t> written(plane, 0);
    if (sweep.rows) {
        // Plane k reads channel k - 1, so plane 0 reads the -1 passed for alpha.
        for (int k = 0; k <= channels; ++k)
            chip_rows::ReadRows(sourceCursor, k - 1, origin, W, 0, H, planeAt(in, k), W);
    } else {
        // A column sweep reads rows and then transposes them, so each column is contiguous. Each
        // task owns 64 columns and walks them 64 rows at a time, so no two tasks write the same
        // values.
        std::vector<std::uint16_t> rows(plane);
        for (int k = 0; k <= channels; ++k) {
            chip_rows::ReadRows(sourceCursor, k - 1, origin, W, 0, H, rows.data(), W);
            std::uint16_t* to = planeAt(in, k);
            constexpr int kBlock = 64;
            VQ::ParallelPieces((W + kBlock - 1) / kBlock, [&](int block) {
                const int x1 = std::min(W, (block + 1) * kBlock);
                for (int y0 = 0; y0 < H; y0 += kBlock)
                    for (int x = block * kBlock; x < x1; ++x)
                        for (int y = y0; y < std::min(H, y0 + kBlock); ++y)
                            to[static_cast<std::size_t>(x) * H + y] = rows[static_cast<std::size_t>(y) * W + x];
            });
        }
    }
    // Where transparent, the samples count as zeros.
    for (std::size_t i = 0; i < plane; ++i)
        if (in[i] == 0)
            for (int c = 1; c <= channels; ++c) in[plane * static_cast<std::size_t>(c) + i] = 0;

    // A line's row (or column) in the area, and a position's place.
    const auto slotOf = [&](int line) { return sweep.highFirst ? lines - 1 - line : line; };
    // Each line is n contiguous values in either layout, so a place is slot times n plus p.
    const auto at = [&](int line, int p) {
        return static_cast<std::size_t>(slotOf(line)) * static_cast<std::size_t>(n) + static_cast<std::size_t>(p);
    };
    const auto read = [&](int line, int p) {
        MotionPixel px{};
        const std::size_t i = at(line, p);
        px.alpha = in[i];
        for (int c = 0; c < channels; ++c) px.samples[c] = in[plane * static_cast<std::size_t>(c + 1) + i];
        return px;
    };
    const auto writeLine = [&](int line) {
        const int slot = slotOf(line);
        // A row sweep writes the whole row slot with pitch n. A column sweep writes a
        // one-pixel-wide column at x1 + slot over all H rows with pitch 1, because the column is
        // contiguous in out.
        const VQ::TmpPoint<int> from = sweep.rows ? origin : VQ::TmpPoint<int>(r.x1 + slot, r.y1);
        const int width = sweep.rows ? W : 1;
        const int y0 = sweep.rows ? slot : 0, y1 = sweep.rows ? slot + 1 : H;
        const std::size_t first = static_cast<std::size_t>(slot) * static_cast<std::size_t>(n);
        const std::ptrdiff_t pitch = sweep.rows ? n : 1;
        chip_rows::WriteRows(destinationCursor, -1, from, width, y0, y1, planeAt(out, 0) + first, pitch);
        // Channel writes take the written mask, so only computed colours replace the destination,
        // while alpha is written for every pixel.
        for (int c = 0; c < channels; ++c)
            chip_rows::WriteRows(destinationCursor, c, from, width, y0, y1, planeAt(out, c + 1) + first, pitch,
                                 written.data() + first);
        for (int p = 0; p < n; ++p)
            MarkTileAt(sweep.rows ? VQ::TmpPoint<int>(r.x1 + p, r.y1 + slot) : VQ::TmpPoint<int>(r.x1 + slot, r.y1 + p),
                       true);
    };

    // Each line's shift and shear fraction, as the one-thread sweep counts them.
    std::vector<std::uint8_t> shifts(static_cast<std::size_t>(lines), 0);
    // Computed on one thread with the same float additions, so every piece sees the same shift and
    // fraction per line that ProcessWhole would.
    std::vector<int> fractions(static_cast<std::size_t>(lines), 0);
    {
        float shear = sweep.slope;
        for (int line = 1; line < lines; ++line, shear += sweep.slope) {
            shifts[line] = static_cast<int>(shear) != static_cast<int>(shear - sweep.slope) ? 1 : 0;
            fractions[line] = static_cast<int>((shear - static_cast<float>(static_cast<int>(shear))) * 16384.0f);
        }
    }

    ProgressBegin(engine, lines);
    MotionLine before(n, channels);
    const int stride = static_cast<int>(before.stride);
    for (int p = 0; p < n; ++p) before.Put(static_cast<std::size_t>(p) + 1, read(0, p));
    before.Copy(0, 1);
    before.Copy(before.stride - 1, before.stride - 2);
    // after starts as a copy; in each group every place is overwritten by the piece that owns it.
    MotionLine after = before;

    // Piece i owns the places [bound(i), bound(i + 1)) of the smoothed line.
    // Over a group of lines a place reads places at most two a line away
    // against the step: each piece sweeps a copy reaching that far beyond
    // its own places, and only its own go on.
    const int step = sweep.step;
    // Worked for n = 100 and 4 pieces: the bounds are 0, 26, 51, 76 and 102. The first and last
    // pieces also own the guards.
    const auto bound = [&](int i) {
        return i == 0 ? 0 : (i == pieces ? stride : 1 + static_cast<int>(std::int64_t{n} * i / pieces));
    };
    const auto sweepGroup = [&](int piece, int g0, int g1) {
        const int own0 = bound(piece), own1 = bound(piece + 1);
        const int reach = 2 * (g1 - g0);
        // The margin lies against the step, where the shifts and neighbours draw values from:
        // below own0 for a negative step and above own1 for a positive one.
        const int lo = step < 0 ? std::max(0, own0 - reach) : own0;
        const int hi = step < 0 ? own1 : std::min(stride, own1 + reach);
        const int len = hi - lo;
        // Each piece works on private copies; out and written are touched only at its own places,
        // so pieces never write the same memory.
        std::vector<int> alpha(before.alpha.begin() + lo, before.alpha.begin() + hi);
        std::vector<int> values(static_cast<std::size_t>(len) * static_cast<std::size_t>(channels));
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n(before.buffer.begin() + static_cast<std::ptrdiff_t>(ch) * stride + lo, len,
                        values.begin() + static_cast<std::ptrdiff_t>(ch) * len);
        const auto move = [&](int to, int from) {
            alpha[to] = alpha[from];
            for (int ch = 0; ch < channels; ++ch) values[ch * len + to] = values[ch * len + from];
        };
        const auto put = [&](int to, const MotionPixel& px) {
            alpha[to] = px.alpha;
            for (int ch = 0; ch < channels; ++ch) values[ch * len + to] = px.samples[ch];
        };
        // Places whose neighbour lies in the copy, in the sweep's order.
        const int first = step < 0 ? std::min(hi - 1, n) : std::max(lo, 1);
        const int last = step < 0 ? std::max(lo + 1, 1) : std::min(hi - 2, n);
        // Places at the copy's far edge lack a neighbour and go stale line by line; the reach
        // keeps that staleness from arriving at owned places before the group ends.
        for (int line = g0; line < g1; ++line) {
            if (shifts[line]) {
                if (step < 0) {
                    for (int j = len - 1; j > 0; --j) move(j, j - 1);
                    // The end place is refilled only in the piece whose copy holds that guard, as
                    // in the one-thread sweep.
                    if (lo == 0) put(0, read(line, 0));
                } else {
                    for (int j = 0; j + 1 < len; ++j) move(j, j + 1);
                    if (hi == stride) put(len - 1, read(line, n - 1));
                }
            }
            const int a14 = fractions[line];
            for (int q = first; step < 0 ? q >= last : q <= last; q += step) {
                const int j = q - lo, jn = j + step;
                // Place q stands for position q - 1 of the line.
                const std::size_t i = at(line, q - 1);
                const MotionPixel px = read(line, q - 1);
                // Places outside the piece's own are computed only to feed their neighbours.
                const bool own = q >= own0 && q < own1;
                const int c = px.alpha;
                const int e = alpha[j];
                const int ia = e + (((alpha[jn] - e) * a14) >> 14);
                if (c != 0 || ia != 0) {
                    for (int ch = 0; ch < channels; ++ch) {
                        const int v = MotionBlend(c, ia, values[ch * len + j], values[ch * len + jn], px.samples[ch],
                                                  a14, k14);
                        if (own) out[plane * static_cast<std::size_t>(ch + 1) + i] = static_cast<std::uint16_t>(v);
                    }
                    if (own) written[i] = 1;
                }
                alpha[j] = e + (((c - e) * k14) >> 14);
                if (own) out[i] = static_cast<std::uint16_t>(std::clamp(alpha[j], 0, 0xFFFF));
            }
        }
        // Only owned places go into after, so the next group starts from exact values everywhere.
        for (int q = own0; q < own1; ++q) {
            after.alpha[q] = alpha[q - lo];
            for (int ch = 0; ch < channels; ++ch) after.buffer[ch * stride + q] = values[ch * len + q - lo];
        }
    };
    // The caller writes back the group before while the pieces sweep, each
    // line followed by its progress step (a stop there keeps it).
    int done0 = 1, done1 = 1;
    // Runs on the calling thread beside the pieces and writes the previous group's lines from out.
    // The pieces are writing other lines at the time, and each written line gets its progress
    // step.
    const auto hand = [&] {
        for (int line = done0; line < done1; ++line) {
            writeLine(line);
            ProgressStep(engine, 1);
        }
    };
    for (int g0 = 1; g0 < lines; g0 += kMotionGroupLines) {
        const int g1 = std::min(lines, g0 + kMotionGroupLines);
        VQ::ParallelPiecesBeside(pieces, [&](int piece) { sweepGroup(piece, g0, g1); }, hand);
        // The next group reads this group's result.
        std::swap(before, after);
        // Sets up the next hand call to write this group; the first call writes nothing, because
        // done0 and done1 both start at 1.
        done0 = g0;
        done1 = g1;
    }
    // The last group is written once the loop ends.
    hand();
    ProgressEnd(engine);
    return true;
}

void ClampMotionBlurRecord(std::int32_t* record) {
    // Field 1, the strength, is held to its limits, and field 2, the angle, to 0..359.
    record[1] = std::clamp(record[1], kMotionBlurStrengthMin, kMotionBlurStrengthMax);
    record[2] = std::clamp(record[2], 0, 359);
}

FilterMotionBlurWithData* MakeMotionBlurFilter(const std::int32_t* record) {
    if (!record || record[0] != kMotionBlurRecordId) return nullptr;
    auto* filter = new (std::nothrow) FilterMotionBlurWithData;
    if (!filter) return nullptr;
    // The stored angle is turned back by 90 degrees: 0 becomes 270 (octant 6), 90 becomes 0, and
    // 45 becomes 315.
    int sweep = std::clamp(record[2], 0, 359) - 90;
    if (sweep < 0) sweep += 360;
    filter->sweepAngle = static_cast<float>(sweep);
    filter->k14 = FilterMotionBlur::K14For(record[1]);
    return filter;
}
