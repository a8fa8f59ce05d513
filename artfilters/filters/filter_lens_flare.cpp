/*
 * Draws a lens flare onto a three-channel area in a single whole-area call. The pieces are a glow
 * and a halo around a centre point, ghost shapes along the line to a second point and along its
 * mirror through the centre, 120 random rays, and a ring. Geometry turns the stored percentages
 * into pixel sizes held in g_. Each shape sets the shared light_ and then calls Plot, which clips
 * to the area and passes the point to PlotLight. MakeLensFlareFilter copies and clamps a record
 * before handing its values to SetParams.
 */
#include "artfilters/filters/filter_lens_flare.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/filter_params.h"
#include "engine/core/msvc_runtime.h"

namespace {

constexpr float kPerCent = 0.01f;  // 0.0099999998 once widened

constexpr LightColor kRayColors[3] = {{{0x0900, 0x0900, 0x0C00}}, {{0xFFFF, 0xFC00, 0xF000}}, {{0x0C00, 0x0B00, 0x0900}}};
constexpr LightColor kGlowColors[3] = {{{0xE000, 0xE000, 0xFFFF}}, {{0xFFFF, 0xFFFF, 0xFFFF}}, {{0xFFFF, 0xF000, 0xE000}}};
constexpr LightColor kHaloColor{{0xFFFF, 0xDA00, 0xCA00}};
constexpr LightColor kRingColor{{0xFF00, 0x8000, 0x5500}};
constexpr LightColor kSphereColor{{0x3700, 0x6C00, 0xFF00}};
constexpr LightColor kHighlightColor{{0xBE00, 0xBE00, 0xBE00}};
constexpr LightColor kGhostColors[6] = {{{0x0000, 0xC800, 0x0000}}, {{0xC800, 0xC800, 0x0000}},
                                        {{0xC800, 0x0000, 0xC800}}, {{0x4000, 0x4000, 0xFFFF}},
                                        {{0x6400, 0x3200, 0x0000}}, {{0x0000, 0x0000, 0x0000}}};
constexpr LightColor kRainbow[8] = {{{0x9600, 0x0000, 0x0F00}}, {{0x9600, 0x0000, 0x0F00}},
                                    {{0xC300, 0x6900, 0x0000}}, {{0xC300, 0xE100, 0x0F00}},
                                    {{0x1E00, 0xE100, 0x0000}}, {{0x0000, 0x4B00, 0xE100}},
                                    {{0x1E00, 0x0000, 0x9600}}, {{0x1E00, 0x0000, 0x9600}}};

// kind 0 is a disc or polygon, 1 a sphere and 2 a rainbow ring. position is the per cent of the
// way from the centre. size is the per cent of 0.225 times the longer side. colorType indexes
// kGhostColors.
struct GhostRow {
    int kind, position, size, colorType;
};
constexpr GhostRow kGhostMain[13] = {{0, 20, 7, 0},  {0, 25, 12, 1}, {0, 29, 18, 2}, {0, 35, 8, 0},  {0, 40, 13, 3},
                                     {1, 44, 4, 3},  {0, 50, 7, 3},  {0, 53, 5, 0},  {0, 65, 21, 2}, {0, 75, 32, 1},
                                     {0, 80, 14, 0}, {0, 88, 12, 2}, {2, 99, 70, 1}};
constexpr GhostRow kGhostMirror[4] = {{0, 25, 20, 0}, {0, 40, 200, 4}, {0, 80, 16, 1}, {0, 99, 32, 2}};

// Squares are taken in double, so large offsets cannot overflow int.
double Distance(int dx, int dy) { return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy); }

}  // namespace

// The id comes first, then three integer fields, then five floats stored as their bit patterns.
const std::int32_t kLensFlareDefaults[kLensFlareRecordFields] = {
    kLensFlareRecordId,          1, 100, 0, std::bit_cast<std::int32_t>(20.0f), std::bit_cast<std::int32_t>(20.0f),
    std::bit_cast<std::int32_t>(80.0f), std::bit_cast<std::int32_t>(80.0f), std::bit_cast<std::int32_t>(30.0f)};

// Reinterprets the field's bits as a float; no numeric conversion takes place.
float LensFlareFloat(const std::int32_t* record, int field) { return std::bit_cast<float>(record[field]); }
void SetLensFlareFloat(std::int32_t* record, int field, float value) {
    record[field] = std::bit_cast<std::int32_t>(value);
}

const char* FilterLensFlare::DisplayName() { return VQ::Texts::FilterNameLensFlare; }

void FilterLensFlare::SetParams(int colorKind, float x1, float y1, float x2, float y2, float size, int brightness,
                                int shape) {
    colorKind_ = colorKind;
    x1_ = x1;
    y1_ = y1;
    x2_ = x2;
    y2_ = y2;
    // Only size, brightness and shape are bounded; positions may lie outside 0..100.
    size_ = std::clamp(size, 1.0f, 100.0f);
    brightness_ = std::clamp(brightness, 1, 100);
    shape_ = std::clamp(shape, 0, 2);
}

LensFlareGeometry FilterLensFlare::Geometry(int width, int height) const {
    LensFlareGeometry g;
    g.w = width;
    g.h = height;
    g.m = std::max(width, height);
    const double f = kPerCent;
    // Positions far outside the area stay within int.
    const auto at = [&](int side, float per) {
        // Example: width 400 and 20 per cent give 80. The clamp bounds huge positions before the
        // conversion to int.
        return static_cast<int>(std::clamp(side * static_cast<double>(per) * f, -1.0e8, 1.0e8));
    };
    g.cx = at(width, x1_);
    g.cy = at(height, y1_);
    g.p2x = at(width, x2_);
    g.p2y = at(height, y2_);
    g.r = static_cast<int>(g.m * static_cast<double>(size_) * f);
    // The single-precision constants, widened: R = 10 gives 27 and 6.
    g.rh = static_cast<int>(g.r * static_cast<double>(2.8f));
    g.rr = static_cast<int>(g.r - g.r * static_cast<double>(0.3f));
    // Brightness 100 gives 6*50/5+40 = 100; brightness 1 gives 6*1/5+40 = 41. q is the strength in
    // per cent that the shapes scale by.
    g.q = (6 * (50 - (100 - brightness_) / 2)) / 5 + 40;
    // One step for each glow row (2R+1), about 5.6R+1 for the halo rows (2Rh+1), and three more
    // for the ghosts, the rays and the ring.
    g.progressTotal = static_cast<int>(g.r * 5.6 + 1 + (2 * g.r + 1) + 3);
    return g;
}

std::vector<std::uint32_t> FilterLensFlare::GlowProfile(int brightness) {
    std::vector<std::uint32_t> t(257);
    // Brightness 100 gives 257*255 = 65535.
    const std::uint32_t m = static_cast<std::uint32_t>(std::clamp(brightness, 1, 100) + 157) * 255u;
    // Flat for the first 63 entries. A Gaussian with a spread of 63 then falls off over entries
    // 63..251, and entries 252..256 hold 255.
    for (int i = 0; i < 63; ++i) t[i] = m;
    for (int i = 0; i <= 188; ++i)
        t[63 + i] = static_cast<std::uint32_t>(m * std::exp(-static_cast<double>(i) * i / (2.0 * 63 * 63)) + 0.001);
    for (int i = 252; i <= 256; ++i) t[i] = 255;
    return t;
}

void FilterLensFlare::Plot(int x, int y, float t) {
    // x and y are relative to the area. Anything outside it is dropped, and the rest is shifted by
    // origin_.
    if (x < 0 || x >= g_.w || y < 0 || y >= g_.h) return;
    PlotLight(*this, {origin_.x + x, origin_.y + y}, light_, t);
}

// The glow about the centre, one progress step a row.
void FilterLensFlare::DrawGlow(VQ::Pinsel* engine, int kind) {
    const std::vector<std::uint32_t> profile = GlowProfile(brightness_);
    light_ = kGlowColors[kind];
    const int cx = g_.cx, cy = g_.cy, R = g_.r;
    for (int dy = -R; dy <= R; ++dy) {
        for (int dx = -R; dx <= R; ++dx) {
            const double d = Distance(dx, dy);
            if (d >= R) continue;
            const int i = static_cast<int>(d);
            // d stays below R, so k is at most 254 and k+1 stays inside the 257 entries.
            const int k = i * 255 / R;
            const double fr = d - i;
            const auto v = static_cast<std::uint32_t>(profile[k] * (1 - fr) + profile[k + 1] * fr);
            // Multiplying by about 1/65535 gives a strength of about 1 where the profile is at its
            // peak.
            Plot(cx + dx, cy + dy, static_cast<float>(v * static_cast<double>(1.5259022e-05f)));
        }
        ProgressStep(engine, 1);
    }
}

// The halo, fading out to its rim, one progress step a row.
void FilterLensFlare::DrawHalo(VQ::Pinsel* engine) {
    light_ = kHaloColor;
    const int cx = g_.cx, cy = g_.cy, Rh = g_.rh;
    for (int dy = -Rh; dy <= Rh; ++dy) {
        for (int dx = -Rh; dx <= Rh; ++dx) {
            const double d = Distance(dx, dy);
            if (d < Rh) Plot(cx + dx, cy + dy, static_cast<float>(1 - d / Rh));
        }
        ProgressStep(engine, 1);
    }
}

// The thin ring inside the glow's rim, one progress step.
void FilterLensFlare::DrawRing(VQ::Pinsel* engine) {
    const int cx = g_.cx, cy = g_.cy, rr = g_.rr;
    if (rr <= 0) return;
    light_ = kRingColor;
    for (int dy = -rr; dy <= rr; ++dy)
        for (int dx = -rr; dx <= rr; ++dx) {
            // h is the depth inside the rim in pixels, and l the same depth in per cent of rr.
            // Only depths below 8 per cent are drawn.
            const double h = rr - (Distance(dx, dy) + 0.5);
            if (h < 0) continue;
            const double l = h / (rr * 0.01);
            if (static_cast<int>(l) > 7) continue;
            double m = l * 0.25;
            // Rises 0.25 per per cent up to 1, then falls back near 8.1. Example: at l=3, m=0.75.
            if (m > 1) m = std::min(1.0, (static_cast<double>(8.1f) - l) * 0.25);
            Plot(cx + dx, cy + dy, static_cast<float>(g_.q * m * static_cast<double>(0.01f) * 0.5));
        }
    ProgressStep(engine, 1);
}

bool FilterLensFlare::ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) {
    // Any channel count but three makes the call fail, and nothing is drawn.
    if (channelCountValue != 3) return false;
    const VQ::TmpRect<int> r = a.Normalized();
    if (r.Width() <= 0 || r.Height() <= 0) return true;
    origin_ = {r.x1, r.y1};
    g_ = Geometry(r.Width(), r.Height());
    const int kind = std::clamp(colorKind_, 0, 2);
    ProgressBegin(engine, g_.progressTotal);

    DrawGlow(engine, kind);
    DrawHalo(engine);
    const int cx = g_.cx, cy = g_.cy;
    // Ghost elements on the line and on its mirror image.
    const auto ghosts = [&](const GhostRow* rows, int count, int px, int py) {
        for (int n = 0; n < count; ++n) {
            const GhostRow& row = rows[n];
            const int rad = static_cast<int>(g_.m * 0.225 * row.size * 0.01);
            // The products go through 64 bits because positions may reach 1e8. position 50 puts
            // the ghost halfway.
            const int ex = cx + static_cast<int>(static_cast<std::int64_t>(px - cx) * row.position / 100);
            const int ey = cy + static_cast<int>(static_cast<std::int64_t>(py - cy) * row.position / 100);
            // Sphere and RainbowRing replace this colour with their own.
            light_ = kGhostColors[std::clamp(row.colorType, 0, 5)];
            if (row.kind == 1)
                Sphere(ex, ey, rad);
            else if (row.kind == 2)
                RainbowRing(ex, ey, rad);
            else if (shape_ == 0)
                Disc(ex, ey, rad);
            else
                Polygon(ex, ey, rad, shape_ == 1 ? 5 : 6);
        }
    };
    // The second point reflected through the centre. Example: cx=100, p2x=160 gives mx=40.
    const int mx = 2 * cx - g_.p2x, my = 2 * cy - g_.p2y;
    ghosts(kGhostMain, 13, g_.p2x, g_.p2y);
    // Discs get their own four mirror rows; polygons reuse the first four main rows.
    if (shape_ == 0)
        ghosts(kGhostMirror, 4, mx, my);
    else
        ghosts(kGhostMain, 4, mx, my);
    ProgressStep(engine, 1);
    Rays();
    ProgressStep(engine, 1);
    DrawRing(engine);
    ProgressEnd(engine);
    return true;
}

// Light growing from nothing at the centre to full at the rim, with a
// two-pixel soft edge.
void FilterLensFlare::Disc(int ex, int ey, int rad) {
    // Strength grows linearly from the centre to the rim and is scaled by q. Within 2 pixels of
    // the rim it is cut to h/2.
    const double scale = static_cast<double>(0.006666667f) * static_cast<double>(0.72f);
    for (int dy = -rad; dy <= rad; ++dy)
        for (int dx = -rad; dx <= rad; ++dx) {
            const double d = Distance(dx, dy), h = rad - d;
            if (h <= 0) continue;
            const double e = h < 2 ? h * 0.5 : 1.0;
            Plot(ex + dx, ey + dy, static_cast<float>(e * (d / rad) * g_.q * scale));
        }
}

void FilterLensFlare::Polygon(int ex, int ey, int rad, int corners) {
    if (rad <= 0) return;
    int vx[6], vy[6];
    // Vertex 0 sits straight above the centre, and the rest follow clockwise on screen.
    for (int k = 0; k < corners; ++k) {
        const double a = (360.0 / corners) * k * std::numbers::pi / 180.0;
        vx[k] = ex + static_cast<int>(std::sin(a) * rad);
        vy[k] = ey - static_cast<int>(std::cos(a) * rad);
    }
    const double scale = static_cast<double>(0.006666667f) * static_cast<double>(0.72f);
    const auto strength = [&](int x, int y) {
        return static_cast<float>(Distance(x - ex, y - ey) / rad * g_.q * scale);
    };
    // Each band lies between two edges (vertex pairs); its rows are those of
    // the first edge.
    const auto band = [&](int a0, int a1, int b0, int b1) {
        const int ya = vy[a0], yb = vy[a1];
        // A flat edge has no rows to fill.
        if (ya == yb) return;
        for (int y = std::min(ya, yb); y < std::max(ya, yb); ++y) {
            if (y < 0 || y >= g_.h) continue;
            const float u = static_cast<float>(static_cast<double>(y - ya) / (yb - ya));
            const float xa = static_cast<float>(vx[a0] + (vx[a1] - vx[a0]) * static_cast<double>(u));
            const float xb = static_cast<float>(vx[b0] + (vx[b1] - vx[b0]) * static_cast<double>(u));
            float left = std::min(xa, xb);
            const float right = std::max(xa, xb);
            const float fl = left - std::trunc(left);
            // A fractional left end gets a partial pixel weighted by the uncovered share, and
            // filling then starts one pixel further right.
            if (fl != 0) {
                const int x = static_cast<int>(left);
                Plot(x, y, strength(x, y) * (1 - fl));
                left += 1;
            }
            const float fr = right - std::trunc(right);
            if (fr != 0) {
                const int x = static_cast<int>(right) + 1;
                Plot(x, y, strength(x, y) * fr);
            }
            for (int x = static_cast<int>(left); x <= static_cast<int>(right); ++x) Plot(x, y, strength(x, y));
        }
    };
    // The pentagon is filled in two bands and the hexagon in three, each between a left and a
    // right chain of edges.
    if (corners == 5) {
        band(0, 1, 0, 4);
        band(1, 2, 4, 3);
    } else {
        band(0, 1, 0, 5);
        band(1, 2, 5, 4);
        band(2, 3, 4, 3);
    }
}

void FilterLensFlare::Sphere(int ex, int ey, int rad) {
    // q*0.01 is in 0.41..1 and is applied twice to the body but once to the highlight.
    const double q = g_.q * static_cast<double>(0.01f);
    light_ = kSphereColor;
    for (int dy = -rad; dy <= rad; ++dy)
        for (int dx = -rad; dx <= rad; ++dx) {
            const double d = Distance(dx, dy), h = rad - d;
            if (h <= 0) continue;
            const double e = h < 2 ? h * 0.5 : 1.0;
            Plot(ex + dx, ey + dy, static_cast<float>(std::sin((1 - d / rad) * std::numbers::pi / 2) * q * e * q));
        }
    light_ = kHighlightColor;
    // A highlight of 13/25 of the radius, shifted up and left by a fifth of the radius.
    const int rs = 13 * rad / 25, hx = ex - rad / 5, hy = ey - rad / 5;
    for (int dy = -rs; dy <= rs; ++dy)
        for (int dx = -rs; dx <= rs; ++dx) {
            const double d = Distance(dx, dy);
            if (d < rs) Plot(hx + dx, hy + dy, static_cast<float>((1 - d / rs) * q));
        }
}

// The outer seven per cent of the radius, red at the rim and violet inside.
void FilterLensFlare::RainbowRing(int ex, int ey, int rad) {
    const double scale = static_cast<double>(0.007f) * static_cast<double>(0.6f);
    for (int dy = -rad; dy <= rad; ++dy)
        for (int dx = -rad; dx <= rad; ++dx) {
            const double h = rad - (Distance(dx, dy) + 0.5);
            if (h < 0) continue;
            // l is the depth inside the rim in per cent. Depths 0..6 pick adjacent kRainbow
            // entries, so a+1 never passes index 7.
            const double l = h / (rad * 0.01);
            const int a = static_cast<int>(l);
            if (a > 6) continue;
            const double f = l - a;
            for (int c = 0; c < 3; ++c)
                light_.c[c] = static_cast<std::uint16_t>(kRainbow[a].c[c] * (1 - f) + kRainbow[a + 1].c[c] * f);
            // Weight ramps up across the first per cent, stays at 1, and ramps down across the
            // last.
            const double w = a == 0 ? l : (a == 6 ? 1 - (l - 6) : 1.0);
            Plot(ex + dx, ey + dy, static_cast<float>(g_.q * w * scale));
        }
}

void FilterLensFlare::Rays() {
    light_ = kRayColors[std::clamp(colorKind_, 0, 2)];
    const float s = static_cast<float>(g_.q) * 0.00255f;
    // Half the longer side scaled by the brightness. Example: m=400 at brightness 100 gives f=200
    // and lengths from 333 to 732.
    const int f = static_cast<int>(static_cast<std::int64_t>(g_.m / 2) * brightness_ / 100);
    const float inv = 1.0f / 65535.0f;
    for (int ray = 0; ray < 120; ++ray) {
        // Without room for a random part (a small area, little light) the
        // ray takes the shortest length.
        int length = f > 0 ? (5 * f) / 3 + VQ::MsRand() % (2 * f) : 10;
        length = std::max(length, 10);
        // A random direction in tenths of a degree.
        const double theta = (VQ::MsRand() % 3600) * 0.1 * std::numbers::pi / 180.0;
        const int dx = static_cast<int>(length * std::sin(theta));
        const int dy = static_cast<int>(length * std::cos(theta));
        const int n = std::max(std::abs(dx), std::abs(dy));
        if (n == 0) continue;
        const bool alongX = std::abs(dx) > std::abs(dy);
        const int majorStep = (alongX ? dx : dy) < 0 ? -1 : 1;
        const int minorDelta = alongX ? dy : dx;
        // The minor coordinate is kept in 16.16 fixed point. Its fraction splits each step's
        // strength between two neighbouring pixels.
        const std::int64_t slope = static_cast<std::int64_t>(minorDelta) * 65536 / n;
        // Starts one step out, matching the major coordinate, which advances before its first
        // plot.
        std::int64_t y = static_cast<std::int64_t>(alongX ? g_.cy : g_.cx) * 65536 + slope;
        int major = alongX ? g_.cx : g_.cy;
        const int k = slope > 0 ? 1 : -1;
        for (int i = 0; i < n; ++i) {
            major += majorStep;
            const int m = static_cast<int>(y >> 16);
            const float g = static_cast<float>(y & 0xFFFF) * inv;
            // Fades from 1 at the centre to about 0.2 at the tip.
            const float fade = (static_cast<float>(n) - static_cast<float>(i) * 0.8f) / static_cast<float>(n);
            float p0 = (1 - g) * fade * s, p1 = g * fade * s;
            if (slope < 0) std::swap(p0, p1);
            if (alongX) {
                Plot(major, m, p0);
                Plot(major, m + k, p1);
            } else {
                Plot(m, major, p0);
                Plot(m + k, major, p1);
            }
            y += slope;
        }
    }
}

void ClampLensFlareRecord(std::int32_t* record) {
    record[kLfColorKind] = std::clamp(record[kLfColorKind], 0, 2);
    record[kLfBrightness] = std::clamp(record[kLfBrightness], 1, 100);
    record[kLfShape] = std::clamp(record[kLfShape], 0, 2);
    for (int field = kLfX1; field <= kLfSize; ++field) {
        const float v = LensFlareFloat(record, field);
        // Positions may lie outside the area, but not without bound.
        if (!std::isfinite(v) || std::fabs(v) > 1.0e6f) record[field] = kLensFlareDefaults[field];
    }
}

FilterLensFlareWithData* MakeLensFlareFilter(const std::int32_t* record) {
    // A missing record or a foreign id yields null, as does a failed allocation.
    if (!record || record[kLfId] != kLensFlareRecordId) return nullptr;
    auto* filter = new (std::nothrow) FilterLensFlareWithData;
    if (!filter) return nullptr;
    std::int32_t r[kLensFlareRecordFields];
    // The caller's record is copied, so the clamp leaves it unchanged.
    std::copy(record, record + kLensFlareRecordFields, r);
    ClampLensFlareRecord(r);
    const auto p = ParamsOfRecord<FilterLensFlareParams>(r);
    filter->SetParams(p.colorKind, p.x1, p.y1, p.x2, p.y2, p.size, p.brightness, p.shape);
    return filter;
}
