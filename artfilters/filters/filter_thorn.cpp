/*
 * Draws thorns on a square grid centred on the area. Each cell, in the order ThornVisitOrder
 * gives, turns the mean colour and alpha of its selected pixels into a four-faced pyramid. Its
 * apex is pushed off the cell centre by a strength-scaled vector chosen by direction. DrawThorn
 * splits a cell into four shaded triangles, and FillFace scan-converts each with anti-aliased ends
 * through Read, Write and Blend. ProcessChips sets the members these helpers share before drawing,
 * and later cells paint over earlier ones.
 */
#include "artfilters/filters/filter_thorn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/filter_params.h"
#include "artfilters/filters/painterly_common.h"
#include "engine/core/msvc_runtime.h"
#include "engine/pixels/pix_blk.h"

namespace {

// Shades of the four faces: lit from the upper left.
constexpr int kThornTopShade = 13107;   // 0.2 x 65535
constexpr int kThornSideShade = 6553;   // 0.1 x 65535

// Shaded and blended values are cut to the 16-bit range instead of wrapping.
std::uint16_t ThornClamp(int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 65535)); }

}  // namespace

// The offsets align a cell with the area's centre and start the grid one cell before the edge. The
// count gains a cell when the offset is at least half a cell. Example: width 100 and size 30 give
// ox = (50 - 15) % 30 - 30 = -25 and nx = 129 / 30 + 1 = 5, covering -25..124.
ThornGrid ThornGridFor(int width, int height, int size) {
    ThornGrid g{};
    g.ox = ((width / 2 - size / 2) % size) - size;
    g.oy = ((height / 2 - size / 2) % size) - size;
    g.nx = (width + size - 1) / size + (2 * std::abs(g.ox) >= size ? 1 : 0);
    g.ny = (height + size - 1) / size + (2 * std::abs(g.oy) >= size ? 1 : 0);
    return g;
}

// Lists (column, row) pairs, and later pairs draw over earlier ones. Direction 0 runs from both
// ends toward the middle, so nx 5 gives columns 0, 1, 4, 3, 2. Direction 1 starts in the middle
// and goes outward, so nx 5 gives 1, 0, 2, 3, 4, 5 and its indices reach nx and ny. Any other
// direction makes four passes by row and column parity, also up to nx and ny.
std::vector<std::pair<int, int>> ThornVisitOrder(int nx, int ny, int direction) {
    std::vector<std::pair<int, int>> order;
    const auto row = [&](int j, const std::vector<int>& columns) {
        for (const int i : columns) order.emplace_back(i, j);
    };
    std::vector<int> columns, rows;
    if (direction == 0) {
        // Outer cells first, the centre last.
        for (int i = 0; i < nx / 2; ++i) columns.push_back(i);
        for (int i = nx - 1; i >= nx / 2; --i) columns.push_back(i);
        for (int j = 0; j < ny / 2; ++j) rows.push_back(j);
        for (int j = ny - 1; j >= ny / 2; --j) rows.push_back(j);
        for (const int j : rows) row(j, columns);
    } else if (direction == 1) {
        // The centre first, up to nx and ny inclusive.
        for (int i = nx / 2 - 1; i >= 0; --i) columns.push_back(i);
        for (int i = nx / 2; i <= nx; ++i) columns.push_back(i);
        for (int j = ny / 2; j >= 0; --j) rows.push_back(j);
        for (int j = ny / 2 + 1; j <= ny; ++j) rows.push_back(j);
        for (const int j : rows) row(j, columns);
    } else {
        // Four checkerboard passes.
        const int passes[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};  // row parity, column parity
        for (const auto& pass : passes)
            for (int j = pass[0]; j <= ny; j += 2)
                for (int i = pass[1]; i <= nx; i += 2) order.emplace_back(i, j);
    }
    return order;
}

FilterThorn::FilterThorn(int cellSize, int strengthValue, int directionValue)
    : size(cellSize), strength(strengthValue), direction(directionValue) {
    name = VQ::Texts::ThornFilterName;
}

void FilterThorn::GetBandMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                                 std::int32_t* rowStep, std::int32_t* flag) const {
    *top = *bottom = *left = *right = 2 * size;
    *rowStep = 1;
    *flag = 1;
}

// Channel -1 addresses the destination mask, and any other channel its destination cursor.
// Coordinates are area-relative and shifted by origin_. The cursors are the ones ProcessChips
// stored, so these calls hold only during ProcessChips.
std::uint16_t FilterThorn::Read(int x, int y, int channel) {
    VQ::ChipCursor& c = channel < 0 ? *destinationMask_ : destinations_[channel];
    c.MoveTo(origin_.x + x, origin_.y + y);
    return c.GetSample(channel, true);
}

void FilterThorn::Write(int x, int y, int channel, std::uint16_t value) {
    VQ::ChipCursor& c = channel < 0 ? *destinationMask_ : destinations_[channel];
    c.MoveTo(origin_.x + x, origin_.y + y);
    c.SetSample(value, channel, true);
}

// Mixes colour in by weight w: 0 keeps the old value and 1 replaces it. Only colour channels
// change, and pixels outside the area are ignored.
void FilterThorn::Blend(int x, int y, const std::uint16_t* colour, float w) {
    if (x < 0 || y < 0 || x >= W_ || y >= H_) return;
    for (int c = 0; c < channels_; ++c) {
        const float old = Read(x, y, c);
        Write(x, y, c, ThornClamp(static_cast<int>(old * (1.0f - w) + colour[c] * w)));
    }
}

// Fills a triangle row by row after sorting its vertices by y, and a flat triangle draws nothing.
// Each row spans from the long edge v0-v2 to edge v0-v1 or v1-v2. The left end pixel gets coverage
// 1 - t, the pixel at r + 1 gets the fraction f, and only the solid pixels between them also get
// alpha in the mask. Example: l 3.25 and r 7.5 blend pixel 3 at 0.75 and pixel 8 at 0.5, and write
// pixels 4..7 solid.
void FilterThorn::FillFace(const float (*points)[2], const std::uint16_t* colour, std::uint16_t alpha) {
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return points[a][1] < points[b][1]; });
    const float x0 = points[order[0]][0], y0 = points[order[0]][1];
    const float x1 = points[order[1]][0], y1 = points[order[1]][1];
    const float x2 = points[order[2]][0], y2 = points[order[2]][1];
    if (y0 == y2) return;
    const auto edge = [](float xa, float ya, float xb, float yb, float w) { return xa + (xb - xa) * ((w - ya) / (yb - ya)); };

    bool havePrevious = false;
    float previousLeft = 0;
    int previousRight = 0;
    const int first = std::max(static_cast<int>(std::floor(y0)), 0);
    const int last = std::min(static_cast<int>(std::floor(y2)), H_ - 1);
    for (int w = first; w <= last; ++w) {
        const float fw = static_cast<float>(w);
        const float a = edge(x0, y0, x2, y2, fw);
        // Rows up to one above the middle vertex use the upper edge, and a flat bottom (y1 == y2)
        // keeps it through y1.
        const bool upper = (fw <= y1 - 1) || (y1 == y2 && fw <= y1);
        const float b = upper ? edge(x0, y0, x1, y1, fw) : edge(x1, y1, x2, y2, fw);
        const float l = std::min(a, b), r = std::max(a, b);

        const int li = static_cast<int>(std::floor(l));
        const float t = l - static_cast<float>(li);
        int solid = li;
        if (t > 0) {
            Blend(li, w, colour, 1.0f - t);
            solid = li + 1;
        }
        const float r1 = r + 1.0f;
        const int ri = static_cast<int>(std::floor(r1));
        const float f = r1 - static_cast<float>(ri);
        if (f > 0) Blend(ri, w, colour, f);

        if (havePrevious) {
            // Steep edges: a ramp over the pixels the end jumped.
            const float moved = l - previousLeft;
            if (std::fabs(moved) >= 2) {
                const int n = static_cast<int>(std::fabs(moved));
                const int row = moved > 0 ? w : w - 1;
                const int end = moved > 0 ? li : static_cast<int>(std::floor(previousLeft));
                for (int k = 0; k < n; ++k)
                    Blend(end - n + k, row, colour, static_cast<float>(k + 1) / static_cast<float>(n + 1));
            }
            // The right end likewise ramps with falling weights over the pixels it jumped, on the
            // row whose right end is nearer.
            const int n = std::abs(ri - previousRight);
            if (n >= 2) {
                const int row = ri > previousRight ? w - 1 : w;
                const int start = std::min(ri, previousRight);
                for (int k = 0; k < n; ++k)
                    Blend(start + k, row, colour, static_cast<float>(n - k) / static_cast<float>(n + 1));
            }
        }
        for (int i = std::max(solid, 0); i < std::min(ri, W_); ++i) {
            for (int c = 0; c < channels_; ++c) Write(i, w, c, colour[c]);
            Write(i, w, -1, alpha);
        }
        havePrevious = true;
        previousLeft = l;
        previousRight = ri;
    }
}

// The apex is the cell centre moved by (dx, dy). Each triangle joins it to one cell side and is
// drawn only when the apex lies on the inner side of that edge. Top and left faces are lighter and
// bottom and right darker, drawn in that order.
void FilterThorn::DrawThorn(int x, int y, int dx, int dy, const std::uint16_t* colour, std::uint16_t alpha) {
    const int s = size;
    const float tx = static_cast<float>(x + dx + s / 2), ty = static_cast<float>(y + dy + s / 2);
    const float left = static_cast<float>(x), top = static_cast<float>(y);
    const float right = static_cast<float>(x + s), bottom = static_cast<float>(y + s - 1);
    std::uint16_t shaded[VQ::PixBlk16Planes::kMaxPlanes];
    const auto face = [&](float ax, float ay, float bx, float by, int shade) {
        for (int c = 0; c < channels_; ++c) shaded[c] = ThornClamp(colour[c] + shade);
        const float points[3][2] = {{tx, ty}, {ax, ay}, {bx, by}};
        FillFace(points, shaded, alpha);
    };
    if (ty > top) face(left, top, right, top, kThornTopShade);
    if (tx > left) face(left, top, left, bottom, kThornSideShade);
    if (ty < bottom) face(left, bottom, right, bottom, -kThornTopShade);
    if (tx < right) face(right, top, right, bottom, -kThornSideShade);
}

// Nothing is drawn when size is below 1. A cell's colour averages its selected pixels with
// non-zero source alpha, and its alpha averages all of its selected pixels. A cell with no
// selected pixels, or only transparent ones, draws no thorn but still counts a progress step. k is
// strength / 100.
bool FilterThorn::ProcessChips(VQ::Pinsel* engine, const VQ::TmpRect<int>& area, int, int, VQ::TmpPoint<int> origin,
                               VQ::ChipCursor mask, int channelCount, VQ::ChipCursor* sources,
                               VQ::ChipCursor sourceMask, VQ::ChipCursor* destinations,
                               VQ::ChipCursor destinationMask, int) {
    if (size < 1) return true;
    W_ = area.Width();
    H_ = area.Height();
    channels_ = std::clamp(channelCount, 0, VQ::PixBlk16Planes::kMaxPlanes);
    origin_ = origin;
    destinations_ = destinations;
    destinationMask_ = &destinationMask;
    const ThornGrid grid = ThornGridFor(W_, H_, size);
    PainterlyProgress progress(*this, engine, grid.nx * grid.ny);
    const float k = static_cast<float>(strength) * 0.01f;
    const float cW = static_cast<float>(W_) * 0.5f, cH = static_cast<float>(H_) * 0.5f;
    const int s = size;

    for (const auto& [i, j] : ThornVisitOrder(grid.nx, grid.ny, direction)) {
        const int x = grid.ox + i * s, y = grid.oy + j * s;
        // The cell's mean colour over its selected opaque pixels; its mean
        // alpha over its selected pixels.
        std::int64_t sums[VQ::PixBlk16Planes::kMaxPlanes] = {};
        std::int64_t alphaSum = 0, opaque = 0, selected = 0;
        for (int yy = std::max(y, 0); yy < std::min(y + s, H_); ++yy)
            for (int xx = std::max(x, 0); xx < std::min(x + s, W_); ++xx) {
                mask.MoveTo(origin.x + xx, origin.y + yy);
                if (mask.GetAlpha(true) == 0) continue;
                sourceMask.MoveTo(origin.x + xx, origin.y + yy);
                const std::uint16_t a = sourceMask.GetAlpha(true);
                alphaSum += a;
                ++selected;
                if (a == 0) continue;
                ++opaque;
                for (int c = 0; c < channels_; ++c) {
                    sources[c].MoveTo(origin.x + xx, origin.y + yy);
                    sums[c] += sources[c].GetSample(c, true);
                }
            }
        const std::uint16_t alpha = selected ? static_cast<std::uint16_t>(alphaSum / selected) : 0;
        if (alpha != 0) {
            std::uint16_t colour[VQ::PixBlk16Planes::kMaxPlanes] = {};
            for (int c = 0; c < channels_; ++c) colour[c] = opaque ? static_cast<std::uint16_t>(sums[c] / opaque) : 0;
            // Direction 0 pushes the apex away from the area centre: strength 50 with a cell
            // centre 40 right of it gives fx 20. Direction 1 pulls it toward the centre, measured
            // from the cell's corner. Direction 2 takes a whole-degree angle from VQ::MsRand with
            // length k x max(cW, cH).
            float fx = 0, fy = 0;
            if (direction == 0) {
                fx = k * static_cast<float>(x + s / 2 - static_cast<int>(cW));
                fy = k * static_cast<float>(y + s / 2 - static_cast<int>(cH));
            } else if (direction == 1) {
                fx = k * (cW - static_cast<float>(x));
                fy = k * (cH - static_cast<float>(y));
            } else {
                const float angle = static_cast<float>(VQ::MsRand() % 360) * 3.14159265f / 180.0f;
                const float length = k * std::max(cW, cH);
                fx = std::sin(angle) * length;
                fy = std::cos(angle) * length;
            }
            DrawThorn(x, y, VQ::TruncToInt(fx), VQ::TruncToInt(fy), colour, alpha);
        }
        progress.Step();
    }
    MarkTilesIn(area, true);
    return true;
}

void ClampThornRecord(std::int32_t* record) {
    record[1] = std::clamp(record[1], kThornSizeMin, kThornSizeMax);
    record[2] = std::clamp(record[2], 0, kThornStrengthMax);
    record[3] = std::clamp(record[3], 0, 2);
}

// Returns null for a missing record, another id or a failed allocation. Values read through
// ParamsOfRecord are clamped as ClampThornRecord clamps them.
FilterThornWithData* MakeThornFilter(const std::int32_t* record) {
    if (!record || record[0] != kThornRecordId) return nullptr;
    const auto p = ParamsOfRecord<FilterThornParams>(record);
    return new (std::nothrow) FilterThornWithData(std::clamp(p.size, kThornSizeMin, kThornSizeMax),
                                                  std::clamp(p.strength, 0, kThornStrengthMax),
                                                  std::clamp(p.direction, 0, 2));
}
