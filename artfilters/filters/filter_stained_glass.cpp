/*
 * Renders stained glass band by band. The first band, or any band that finds no seeds, lays one
 * random seed per grid cell. Each pixel of a band then finds its nearest and second-nearest seeds
 * among the 3 x 3 cells around it, EdgeFactor turns its distance to the border between them into a
 * factor, and PaneColour supplies the seed's colour, averaged once from the input and cached.
 * GetMargins must run before a run's first band, because it reseeds the generator from the clock
 * and clears the seeds. Every written pixel is made opaque.
 */
#include "artfilters/filters/filter_stained_glass.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <new>

#include "artfilters/artfilters_texts.h"
#include "engine/core/err.h"
#include "engine/core/msvc_runtime.h"
#include "engine/core/vq_global.h"

namespace {

// Current calendar time from std::time, cut to 32 bits; it is the default
// FilterStainedGlass::clock.
std::uint32_t StainedSecondsNow() { return static_cast<std::uint32_t>(std::time(nullptr)); }

struct StainedHsv {
    float h, s, v;
};

// h is in degrees 0..360 and s in percent of the largest channel. v is scaled so that a channel of
// 65535 gives 100 (65535 x 0.0015259022). A grey input (max == min) keeps h and s at 0.
StainedHsv StainedToHsv(const std::array<std::uint16_t, 3>& c) {
    const float r = c[0], g = c[1], b = c[2];
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    StainedHsv o{0, 0, mx * 0.0015259022f};
    if (mx != mn) {
        o.s = (mx - mn) * 100.0f / mx;
        if (r == mx) {
            o.h = 60.0f * (g - b) / (mx - mn);
            if (o.h < 0) o.h += 360.0f;
        } else if (g == mx) {
            o.h = 60.0f * (b - r) / (mx - mn) + 120.0f;
        } else {
            o.h = 60.0f * (r - g) / (mx - mn) + 240.0f;
        }
    }
    return o;
}

// h / 60 picks one of six sectors and a fully saturated colour, which is pulled toward white by e
// = 1 - s/100, scaled by v/100, rounded and clamped. Example: h 90, s 100, v 100 gives sector 1
// and rgb (0.5, 1, 0) x 65535, so the result is (32768, 65535, 0).
std::array<std::uint16_t, 3> StainedToRgb(const StainedHsv& c) {
    const float h = c.h * 0.016666668f;
    // The clamp keeps h = 360 in the last sector, where (6 - h) is then 0.
    const int sector = std::clamp(static_cast<int>(h), 0, 5);
    const float full = 65535.0f;
    float rgb[3];
    switch (sector) {
    case 0: rgb[0] = full, rgb[1] = h * full, rgb[2] = 0; break;
    case 1: rgb[0] = (2 - h) * full, rgb[1] = full, rgb[2] = 0; break;
    case 2: rgb[0] = 0, rgb[1] = full, rgb[2] = (h - 2) * full; break;
    case 3: rgb[0] = 0, rgb[1] = (4 - h) * full, rgb[2] = full; break;
    case 4: rgb[0] = (h - 4) * full, rgb[1] = 0, rgb[2] = full; break;
    default: rgb[0] = full, rgb[1] = 0, rgb[2] = (6 - h) * full; break;
    }
    const float e = 1.0f - c.s * 0.01f, f = c.v * 0.01f;
    std::array<std::uint16_t, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const float v = std::clamp(rgb[i], 0.0f, full);
        out[i] = static_cast<std::uint16_t>(std::clamp((v + (full - v) * e) * f + 0.5f, 0.0f, full));
    }
    return out;
}

}  // namespace

FilterStainedGlass::Clock FilterStainedGlass::clock = &StainedSecondsNow;

void ClampStainedRecord(std::int32_t* record) {
    record[1] = std::clamp(record[1], 4, 300);
    record[2] = std::clamp(record[2], 0, 100);
    record[3] = record[3] != 0 ? 1 : 0;
}

FilterStainedGlass::FilterStainedGlass() : FilterCommonBuff(VQ::Texts::FilterNameStainedGlass) {
    Configure(30, 25, 1);
}

// Clamps like ClampStainedRecord and derives the lead half-width w = size/4 x edge/100. Size 300
// with ratio 100 gives 75; size 10 with ratio 5 gives 0.125, which is raised to 0.6. Ratio 0
// forces 0.5, and EdgeFactor reads that case as the soft-blend mode.
void FilterStainedGlass::Configure(int s, int edge, int fluct) {
    size = s <= 4 ? 4 : s > 299 ? 300 : s;
    edgeRatio = edge < 1 ? 0 : edge > 99 ? 100 : edge;
    fluctuation = fluct != 0;
    w = static_cast<float>(size * 0.25 * edgeRatio * 0.01);
    if (w < 0.6f) w = 0.6f;
    if (edgeRatio == 0) w = 0.5f;
}

void FilterStainedGlass::GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left,
                                    std::int32_t* right, std::int32_t* rowStep, std::int32_t* kind) {
    // A pane colour reads up to 2 x size + 1 rows above the band: a seed two
    // cell rows up (through the grid's left edge) and its upper neighbour.
    *top = 2 * size + 1;
    *bottom = 2 * size;
    *left = *right = size;
    *rowStep = size;
    *kind = 1;
    // Reseeding here and dropping 13 values makes a run's seeds depend only on the clock value.
    // Clearing the seeds makes the next ProcessBand lay them afresh.
    VQ::MsSrand(clock());
    for (int i = 0; i < 13; ++i) VQ::MsRand();
    seeds.clear();
}

// Cells per side are W / size (at least 1), plus one more when size does not divide W: W 10 at
// size 4 gives 3 columns, W 30 at size 40 gives 2. Each seed takes a random offset 0..size-2 in
// its cell, y drawn before x, and is clamped to the last pixel row or column, so the second column
// at W 30 sits at x 29. far (W x H) is Nearest's starting distance.
void FilterStainedGlass::LaySeeds(int width, int height) {
    W = width;
    H = height;
    far = static_cast<float>(W) * static_cast<float>(H);
    cellsAcross = std::max(1, W / size) + (size * std::max(1, W / size) != W ? 1 : 0);
    cellsDown = std::max(1, H / size) + (size * std::max(1, H / size) != H ? 1 : 0);
    seeds.clear();
    try {
        seeds.reserve(static_cast<std::size_t>(cellsAcross) * cellsDown);
        for (int r = 0; r < cellsDown; ++r)
            for (int c = 0; c < cellsAcross; ++c) {
                const int y = r * size + VQ::MsRand() % (size - 1);
                const int x = c * size + VQ::MsRand() % (size - 1);
                seeds.push_back({std::min(x, W - 1), std::min(y, H - 1)});
            }
        panes_.assign(seeds.size(), {});
        paneKnown_.assign(seeds.size(), 0);
    } catch (const std::bad_alloc&) {
        VQ::VQGlobal::Throw(VQ::ErrNoMemory);
    }
}

namespace {

inline float StainedDistance(int x, int y, const FilterStainedGlass::Seed& s) {
    const int dx = x - s.x, dy = y - s.y;
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

}  // namespace

// k is the cell one up and one left of the pixel's cell. The loops visit the 3 x 3 block from
// bottom right to top left and skip indices outside the seed list. Only a strictly smaller
// distance displaces a seed, so on a tie the seed visited earlier wins. Example: at (10, 15),
// seeds (5, 15) and (15, 15) are both 5 away, and index 4 is visited first, so it is best.
void FilterStainedGlass::Nearest(int x, int y, int* best, int* second) const {
    const int count = static_cast<int>(seeds.size());
    const int k = cellsAcross * (y / size - 1) + x / size - 1;
    int b = std::max(k, 0), s = b;
    float bd = far, sd = far;
    for (int dr = 2; dr >= 0; --dr)
        for (int dc = 2; dc >= 0; --dc) {
            const int i = k + dr * cellsAcross + dc;
            if (i < 0 || i >= count) continue;
            const float d = StainedDistance(x, y, seeds[static_cast<std::size_t>(i)]);
            if (d < bd) {
                s = b;
                sd = bd;
                b = i;
                bd = d;
            } else if (d < sd) {
                s = i;
                sd = d;
            }
        }
    *best = b;
    *second = s;
}

// For every other seed q in the block, d is the pixel's distance from the perpendicular bisector
// of best p and q, and the smallest factor is kept. At ratio 0 the factor within 0.5 is 0.5 + d,
// so 0.5 on the border. With w < 1 it is d x w + 1 - w within 1 pixel, so 0.4 on the border at w
// 0.6 and never 0. Otherwise a pixel more than 1 inside the line returns -1 at once, and the last
// pixel ramps as 1 - (w - d), so w 75 with d 74 gives 0.
float FilterStainedGlass::EdgeFactor(int x, int y, int best, int second) const {
    if (best == second) return 1.0f;
    const int count = static_cast<int>(seeds.size());
    const int k = cellsAcross * (y / size - 1) + x / size - 1;
    const Seed& p = seeds[static_cast<std::size_t>(best)];
    float t = 1.0f;
    for (int dr = 2; dr >= 0; --dr)
        for (int dc = 2; dc >= 0; --dc) {
            const int i = k + dr * cellsAcross + dc;
            if (i < 0 || i >= count || i == best) continue;
            const Seed& q = seeds[static_cast<std::size_t>(i)];
            const float mx = (p.x + q.x) / 2.0f, my = (p.y + q.y) / 2.0f;
            float d;
            if (p.x == q.x) {
                d = std::fabs(my - static_cast<float>(y));
            } else if (p.y == q.y) {
                d = std::fabs(mx - static_cast<float>(x));
            } else {
                const float ux = static_cast<float>(q.x - p.x), uy = static_cast<float>(q.y - p.y);
                d = std::fabs((static_cast<float>(x) - mx) * ux + (static_cast<float>(y) - my) * uy) /
                    std::sqrt(ux * ux + uy * uy);
            }
            if (edgeRatio == 0) {
                if (d <= 0.5f) t = std::min(t, 1.0f - (0.5f - d));
            } else if (w < 1.0f) {
                if (d <= 1.0f) t = std::min(t, d * w + (1.0f - w));
            } else if (d <= w) {
                if (w - d > 1.0f) return -1.0f;
                t = std::min(t, 1.0f - (w - d));
            }
        }
    return t;
}

std::array<std::uint16_t, 3> FilterStainedGlass::PaneColour(int seed, int x, int y) {
    const Seed& s = seeds[static_cast<std::size_t>(seed)];
    if (!paneKnown_[static_cast<std::size_t>(seed)]) {
        const int left = s.x - 1 < 0 ? s.x : s.x - 1, right = s.x + 1 >= W ? s.x : s.x + 1;
        const int up = s.y - 1 < 0 ? s.y : s.y - 1, down = s.y + 1 >= H ? s.y : s.y + 1;
        const auto at = [&](int c, int px, int py) -> std::uint32_t {
            return input_[c][static_cast<std::ptrdiff_t>(py - bandTop_) * stride_ + px];
        };
        std::array<std::uint16_t, 3>& pane = panes_[static_cast<std::size_t>(seed)];
        for (int c = 0; c < 3; ++c)
            pane[c] = static_cast<std::uint16_t>(
                (at(c, s.x, s.y) + at(c, left, s.y) + at(c, right, s.y) + at(c, s.x, up) + at(c, s.x, down)) / 5);
        paneKnown_[static_cast<std::size_t>(seed)] = 1;
    }
    const std::array<std::uint16_t, 3>& pane = panes_[static_cast<std::size_t>(seed)];
    if (!fluctuation) return pane;
    StainedHsv hsv = StainedToHsv(pane);
    hsv.h += static_cast<float>(s.x - x) * 25.0f / static_cast<float>(size);
    hsv.h = std::fmod(hsv.h, 360.0f);
    if (hsv.h < 0) hsv.h += 360.0f;
    const float dy = static_cast<float>(s.y - y);
    if (hsv.s != 0) hsv.s = std::clamp(hsv.s + dy * 25.0f / static_cast<float>(size), 0.0f, 100.0f);
    else hsv.v = std::clamp(hsv.v - dy * 12.5f / static_cast<float>(size), 0.0f, 100.0f);
    return StainedToRgb(hsv);
}

// A band covers up to size rows from area row top. The input and stride are kept in members for
// PaneColour. A factor of 1 gives the pane colour. Ratio 0 mixes the best and second panes by t
// and 1 - t. A factor 0 <= t < 1 darkens the best pane by t, and -1 leaves black. Missing buffers
// or fewer than 3 channels return true without writing.
bool FilterStainedGlass::ProcessBand(VQ::Pinsel*, const VQ::TmpRect<int>* area, int stride, int width,
                                     const VQ::TmpPoint<int>* position, std::uint16_t*, int channelCount,
                                     std::uint16_t** input, std::uint16_t*, std::uint16_t** output,
                                     std::uint16_t* outputAlpha, std::uint8_t*) {
    if (!area || !position || !input || !output || !outputAlpha || channelCount < 3 || width < 1) return true;
    const VQ::TmpRect<int> a = area->Normalized();
    const int top = position->y - a.y1;
    // Seeds are laid on the band at row 0, or on any band after GetMargins cleared them, using the
    // normalised area's size.
    if (top == 0 || seeds.empty()) LaySeeds(a.x2 - a.x1 + 1, a.y2 - a.y1 + 1);
    input_ = input;
    stride_ = stride;
    bandTop_ = top;
    const int cols = std::min(width, W);
    for (int i = 0; i < size && top + i < H; ++i) {
        const int y = top + i;
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(i) * stride;
        for (int x = 0; x < cols; ++x) {
            int best, second;
            Nearest(x, y, &best, &second);
            const float t = EdgeFactor(x, y, best, second);
            std::array<std::uint16_t, 3> c{0, 0, 0};
            if (t == 1.0f) {
                c = PaneColour(best, x, y);
            } else if (edgeRatio == 0) {
                const std::array<std::uint16_t, 3> b = PaneColour(best, x, y), s = PaneColour(second, x, y);
                for (int k = 0; k < 3; ++k)
                    c[k] = static_cast<std::uint16_t>((1.0f - t) * static_cast<float>(s[k]) + t * static_cast<float>(b[k]));
            } else if (t >= 0) {
                const std::array<std::uint16_t, 3> b = PaneColour(best, x, y);
                for (int k = 0; k < 3; ++k) c[k] = static_cast<std::uint16_t>(t * static_cast<float>(b[k]));
            }
            for (int k = 0; k < 3; ++k) output[k][row + x] = c[k];
            outputAlpha[row + x] = 0xFFFF;
        }
    }
    return true;
}

// Returns null for a missing record, another filter's id or a failed allocation; the values then
// pass through Configure's clamping.
FilterStainedGlassWithData* MakeStainedGlassFilter(const std::int32_t* record) {
    if (!record || record[0] != kStainedRecordId) return nullptr;
    auto* filter = new (std::nothrow) FilterStainedGlassWithData;
    if (!filter) return nullptr;
    filter->Configure(record[1], record[2], record[3]);
    return filter;
}
