#include "artfilters/filters/filter_glass.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/chip_rows.h"
#include "engine/core/color_values.h"

bool GlassValueRange(int kind, int row, int* minimum, int* maximum) {
    int lo = 0, hi = 0;
    switch (row) {
    case 1:
        if (kind >= 5 && kind <= 7) lo = 1, hi = 100;
        else if (kind == 8) lo = 2, hi = 50;
        else lo = 10, hi = 400;
        break;
    case 2:
        if (kind == 2 || (kind >= 5 && kind <= 8)) lo = 1, hi = 100;
        else if (kind == 3) lo = -360, hi = 360;
        else if (kind == 4) lo = -180, hi = 180;
        else return false;
        break;
    case 3:
        if (kind != 3 && kind != 4) return false;
        lo = 1, hi = 10;
        break;
    case 4:
        if (kind != 4) return false;
        lo = 1, hi = 10;
        break;
    default:
        return false;
    }
    *minimum = lo;
    *maximum = hi;
    return true;
}

void ClampGlassRecord(std::int32_t* record) {
    if (record[1] < 0 || record[1] >= kGlassKinds) record[1] = 0;
    for (int row = 1; row <= 4; ++row) {
        int lo, hi;
        if (GlassValueRange(record[1], row, &lo, &hi)) record[1 + row] = std::clamp(record[1 + row], lo, hi);
    }
}

void SetGlassKindDefaults(std::int32_t* record, int kind) {
    // value1..value4 per kind; -1 leaves the value as it is.
    static constexpr std::int32_t kDefaults[kGlassKinds][4] = {
        {50, -1, -1, -1}, {50, -1, -1, -1}, {50, 30, -1, -1}, {50, 180, 3, -1}, {50, 90, 3, 4},
        {15, 15, -1, -1}, {30, 20, -1, -1}, {25, 25, -1, -1}, {20, 15, -1, -1},
    };
    if (kind < 0 || kind >= kGlassKinds) kind = 0;
    record[1] = kind;
    for (int i = 0; i < 4; ++i)
        if (kDefaults[kind][i] != -1) record[2 + i] = kDefaults[kind][i];
}

// ---- the filter -----------------------------------------------------------------

namespace {

constexpr double kGlassRadians = 0.01745329277777778;

double GlassSin(double degrees) { return std::sin(degrees * kGlassRadians); }
double GlassCos(double degrees) { return std::cos(degrees * kGlassRadians); }

// The triangle wave of the second wave glass; a is never negative.
double GlassTriangle(double a) {
    const double r = a - 360.0 * std::trunc(a * 0.0027777778);
    const int q = static_cast<int>(std::trunc(r * 0.011111111)) % 4;
    switch (q) {
    case 0: return r * 0.011111111;
    case 1: return (180.0 - r) * 0.011111111;
    case 2: return -(r - 180.0) * 0.011111111;
    default: return -(360.0 - r) * 0.011111111;
    }
}

}  // namespace

FilterGlass::FilterGlass() { name = VQ::Texts::FilterNameGlass; }

VQ::TmpPoint<float> FilterGlass::Displace(int xi, int yi, int w, int h) const {
    const float x = static_cast<float>(xi), y = static_cast<float>(yi);
    if (kind <= 4) {
        const int s = std::max(1, static_cast<int>(S));
        const float cx = static_cast<float>(s * (xi / s)) + static_cast<float>(s) / 2.0f;
        const float cy = static_cast<float>(s * (yi / s)) + static_cast<float>(s) / 2.0f;
        const float u = x - cx, v = y - cy;
        const float d = std::sqrt(u * u + v * v);
        const float half = static_cast<float>(s) / 2.0f;
        switch (kind) {
        case 0: {
            const int e = std::max(1, s / 10);
            const int a = xi % s, b = yi % s;
            if (a > e && b > e && s - a > e && s - b > e) return {x + u / 2, y + v / 2};
            const double E = e;
            double ey = 0, ex = 0;
            if (s - a <= e) ey = E * GlassSin(360.0 * (e + a - s) / E) * (e + b - s) / E;
            else if (a <= e) ey = E * GlassSin(360.0 * (e - a) / E) * (e - b) / E;
            if (s - b <= e) ex = E * GlassSin(360.0 * (e + b - s) / E) * (e + a - s) / E;
            else if (b <= e) ex = E * GlassSin(360.0 * (e - b) / E) * (e - a) / E;
            return {static_cast<float>(x + ex), static_cast<float>(y + ey)};
        }
        case 1:
            return {x + u, y + v};
        case 2: {
            if (d > half) return {x + u / 4, y + v / 4};
            const float k =
                d == 0 ? 0.0f : static_cast<float>(std::asin(std::min(1.0, double(d) / half)) / kGlassRadians / P);
            return {cx + k * u, cy + k * v};
        }
        case 3: {
            if (d > half) return {x + u / 4, y + v / 4};
            float theta = 0;
            if (u != 0 || cy - y != 0) {
                theta = static_cast<float>(std::atan2(double(u), double(cy - y)) / kGlassRadians);
                if (theta < 0) theta += 360;
            }
            const float phi = static_cast<float>(theta + P * (1.0 - double(d) / half));
            const float r = M * d;
            return {static_cast<float>(cx + r * GlassSin(phi)), static_cast<float>(cy - r * GlassCos(phi))};
        }
        default: {
            if (d > half) return {x + u / 4, y + v / 4};
            const double t = P * GlassSin(N * 180.0 * d / half) * GlassCos(90.0 * d / half) * 0.01745292611111111;
            const double c = std::cos(t), sn = std::sin(t);
            return {static_cast<float>(cx + M * u * c - M * v * sn), static_cast<float>(cy + M * v * c + M * u * sn)};
        }
        }
    }
    switch (kind) {
    case 5: {
        const double A = P, g = h / 2, half = w / 2;
        const double X = x, Y = y;
        const double t1 = A * GlassSin(F * std::sqrt((X - 1e6) * (X - 1e6) + (Y - 1e6) * (Y - 1e6)));
        const double yy = Y + t1 + A * GlassSin(F * std::sqrt((Y - 1e6) * (Y - 1e6) + half * half)) -
                          A * GlassSin(F * std::sqrt((Y + 1e6) * (Y + 1e6) + half * half));
        const double xx = X + t1 + A * GlassSin(F * std::sqrt((X - 1e6) * (X - 1e6) + g * g)) -
                          A * GlassSin(F * std::sqrt((X + 1e6) * (X + 1e6) + g * g));
        return {static_cast<float>(xx), static_cast<float>(yy)};
    }
    case 6: {
        const double f = F / 2.0;
        const double D = (P / 2.0) * (GlassTriangle(f * (x + y)) + GlassTriangle(f * (w - x + y)) +
                                      GlassTriangle(f * (h - y + x)) + GlassTriangle(f * (w + h - x - y)));
        return {static_cast<float>(x + D), static_cast<float>(y + D)};
    }
    case 7: {
        const float k = F / 15.0f;
        const float p = (x - static_cast<float>(w / 2)) / k, q = (y - static_cast<float>(h / 2)) / k;
        const double phi = double(p) * p + double(q) * q;
        return {static_cast<float>(x + (P / 2.0) * GlassCos(phi)), static_cast<float>(y + (P / 2.0) * GlassSin(phi))};
    }
    default: {
        const float p = x - static_cast<float>(w / 2), q = y - static_cast<float>(h / 2);
        double theta = 0;
        if (p != 0 || q != 0) {
            theta = std::atan2(double(p), double(q)) / kGlassRadians;
            if (theta < 0) theta += 360;
        }
        const double phi = F * theta;
        return {static_cast<float>(x + P * GlassCos(phi)), static_cast<float>(y + P * GlassSin(phi))};
    }
    }
}

namespace {

// Rows of the area per band of a split run.
constexpr int kGlassBandRows = 8;

}  // namespace

void FilterGlass::PrepareRun() {
    tableSide_ = 0;
    edge_.clear();
    edgeX_.clear();
    edgeY_.clear();
    if (kind != 0) return;
    const int s = std::max(1, static_cast<int>(S));
    const int e = std::max(1, s / 10);
    const double E = e;
    tableSide_ = s;
    const std::size_t n = static_cast<std::size_t>(s) * s;
    edge_.assign(n, 0);
    edgeX_.assign(n, 0);
    edgeY_.assign(n, 0);
    for (int b = 0; b < s; ++b)
        for (int a = 0; a < s; ++a) {
            if (a > e && b > e && s - a > e && s - b > e) continue;
            double ey = 0, ex = 0;
            if (s - a <= e) ey = E * GlassSin(360.0 * (e + a - s) / E) * (e + b - s) / E;
            else if (a <= e) ey = E * GlassSin(360.0 * (e - a) / E) * (e - b) / E;
            if (s - b <= e) ex = E * GlassSin(360.0 * (e + b - s) / E) * (e + a - s) / E;
            else if (b <= e) ex = E * GlassSin(360.0 * (e - b) / E) * (e - a) / E;
            const std::size_t i = static_cast<std::size_t>(b) * s + a;
            edge_[i] = 1;
            edgeX_[i] = ex;
            edgeY_[i] = ey;
        }
}

VQ::TmpPoint<float> FilterGlass::DisplaceTabled(int xi, int yi, int w, int h) const {
    if (tableSide_ == 0 || xi < 0 || yi < 0) return Displace(xi, yi, w, h);
    const int s = tableSide_;
    return DisplaceBlock(xi, yi, xi % s, yi % s);
}

VQ::TmpPoint<float> FilterGlass::DisplaceBlock(int xi, int yi, int a, int b) const {
    const int s = tableSide_;
    const float x = static_cast<float>(xi), y = static_cast<float>(yi);
    const std::size_t i = static_cast<std::size_t>(b) * s + a;
    if (edge_[i]) return {static_cast<float>(x + edgeX_[i]), static_cast<float>(y + edgeY_[i])};
    // The cell's centre: its corner (xi - a) and half a cell.
    const float cx = static_cast<float>(xi - a) + static_cast<float>(s) / 2.0f;
    const float cy = static_cast<float>(yi - b) + static_cast<float>(s) / 2.0f;
    return {x + (x - cx) / 2, y + (y - cy) / 2};
}

bool FilterGlass::ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) {
    const VQ::TmpRect<int> r = a.Normalized();
    const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
    ProgressBegin(engine, h);
    if (w < 1 || h < 1 || !area.IsValid()) {
        ProgressEnd(engine);
        return true;
    }
    PrepareRun();
    const int n = std::clamp<int>(std::min<int>(channelCountValue, VQ::ChannelValues::kMax), 0,
                                  VQ::ChannelValues::kMax);
    // The sampler reads the base's area (the one every write is held to);
    // the source of that area once, row after row: alpha, then the channels.
    const VQ::TmpRect<int> s = area.Normalized();
    const int sw = s.x2 - s.x1 + 1, sh = s.y2 - s.y1 + 1;
    const std::size_t plane = static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh);
    std::vector<std::uint16_t> source(plane * static_cast<std::size_t>(n + 1));
    for (int c = -1; c < n; ++c)
        chip_rows::ReadRows(sourceCursor, c, {s.x1, s.y1}, sw, 0, sh,
                            source.data() + plane * static_cast<std::size_t>(c + 1), sw);
    const float lastX = static_cast<float>(std::max(s.x1, s.x2 - 1));
    const float lastY = static_cast<float>(std::max(s.y1, s.y2 - 1));

    // A band's pixels: alpha, then the channels. A pixel whose four source
    // alphas are all 0 keeps the channels of the pixel sampled before it (in
    // row order, across bands): the band's first such pixels take them when
    // the bands are put together in order.
    struct Band {
        std::vector<std::uint16_t> planes;
        std::size_t leading = 0;  // pixels before the band's first sampled one
        bool sampled = false;
        std::uint16_t last[VQ::ChannelValues::kMax] = {};
    };
    const int bands = (h + kGlassBandRows - 1) / kGlassBandRows;
    std::vector<Band> made(static_cast<std::size_t>(bands));
    const auto work = [&](int b) {
        const int y0 = b * kGlassBandRows, y1 = std::min(h, y0 + kGlassBandRows);
        const std::size_t pixels = static_cast<std::size_t>(y1 - y0) * w;
        Band& band = made[static_cast<std::size_t>(b)];
        band.planes.assign(pixels * static_cast<std::size_t>(n + 1), 0);
        std::uint16_t* out = band.planes.data();
        std::uint16_t values[VQ::ChannelValues::kMax] = {};
        std::size_t i = 0;
        const bool blocks = tableSide_ != 0;
        // Locals the loop keeps in registers.
        const float left = static_cast<float>(r.x1), right = static_cast<float>(r.x2);
        const float top = static_cast<float>(r.y1), bottom = static_cast<float>(r.y2);
        const float firstX = static_cast<float>(s.x1), endX = static_cast<float>(s.x2);
        const float firstY = static_cast<float>(s.y1), endY = static_cast<float>(s.y2);
        const int sx1 = s.x1, sy1 = s.y1, sx2 = s.x2, sy2 = s.y2;
        const std::size_t pitch = static_cast<std::size_t>(sw);
        const std::uint16_t* alpha = source.data();
        const std::uint16_t* colour = source.data() + plane;
        for (int y = y0; y < y1; ++y) {
            const int inCellY = blocks ? y % tableSide_ : 0;
            for (int x = 0, inCellX = 0; x < w; ++x, ++i) {
                // The block kind walks its place in the cell instead of
                // dividing for every pixel.
                const VQ::TmpPoint<float> d = blocks ? DisplaceBlock(x, y, inCellX, inCellY) : Displace(x, y, w, h);
                if (blocks && ++inCellX == tableSide_) inCellX = 0;
                float px = std::clamp(left + d.x, left, right);
                float py = std::clamp(top + d.y, top, bottom);
                // The engine's 14-bit bilinear sample, on the copy.
                if (!(px >= firstX)) px = firstX;
                if (px >= endX) px = lastX;
                if (!(py >= firstY)) py = firstY;
                if (py >= endY) py = lastY;
                const int ix = static_cast<int>(px), iy = static_cast<int>(py);
                const std::size_t row0 = static_cast<std::size_t>(iy - sy1) * pitch;
                const std::size_t row1 = iy + 1 >= sy2 ? row0 : row0 + pitch;
                const std::size_t col0 = static_cast<std::size_t>(ix - sx1);
                const std::size_t col1 = ix + 1 >= sx2 ? col0 : col0 + 1;
                const std::size_t a00 = row0 + col0, a10 = row0 + col1, a01 = row1 + col0, a11 = row1 + col1;
                if ((alpha[a00] | alpha[a10] | alpha[a01] | alpha[a11]) == 0) {
                    out[i] = 0;
                    if (band.sampled)
                        for (int c = 0; c < n; ++c) out[pixels * (c + 1) + i] = values[c];
                    continue;
                }
                if (!band.sampled) {
                    band.sampled = true;
                    band.leading = i;
                }
                const auto bx = static_cast<std::int32_t>(16384.0f - (px - static_cast<float>(ix)) * 16384.0f);
                const auto by = static_cast<std::int32_t>(16384.0f - (py - static_cast<float>(iy)) * 16384.0f);
                const std::int32_t w00 = (bx * by) >> 14, w10 = by - w00, w01 = bx - w00, w11 = 16384 - bx - by + w00;
                const auto blend = [&](const std::uint16_t* v) {
                    return static_cast<std::uint16_t>((w00 * v[a00] + w10 * v[a10] + w01 * v[a01] + w11 * v[a11]) >> 14);
                };
                out[i] = blend(alpha);
                for (int c = 0; c < n; ++c) {
                    values[c] = blend(colour + plane * static_cast<std::size_t>(c));
                    out[pixels * (c + 1) + i] = values[c];
                }
            }
        }
        if (!band.sampled) band.leading = pixels;
        std::copy(values, values + n, band.last);
    };
    std::uint16_t carried[VQ::ChannelValues::kMax] = {};
    const auto done = [&](int b) {
        const int y0 = b * kGlassBandRows, y1 = std::min(h, y0 + kGlassBandRows);
        Band& band = made[static_cast<std::size_t>(b)];
        const std::size_t pixels = static_cast<std::size_t>(y1 - y0) * w;
        for (int c = 0; c < n; ++c)
            std::fill_n(band.planes.data() + pixels * (c + 1), band.leading, carried[c]);
        if (band.sampled) std::copy(band.last, band.last + n, carried);
        for (int c = -1; c < n; ++c)
            chip_rows::WriteRows(destinationCursor, c, {r.x1, r.y1}, w, y0, y1,
                                 band.planes.data() + pixels * static_cast<std::size_t>(c + 1), w);
        MarkTilesIn(VQ::TmpRect<int>(r.x1, r.y1 + y0, r.x2, r.y1 + y1 - 1), true);
        band = Band();
    };
    int told = 0;
    const auto tell = [&](int handedOver) {
        const int due = std::min(h, handedOver * kGlassBandRows);
        for (; told < due; ++told) ProgressStep(engine, 1);
    };
    // A stop throws out of a step, as it did out of the row-by-row loop.
    chip_rows::RunBands(bands, work, done, tell);
    ProgressEnd(engine);
    return true;
}

FilterGlassWithData* MakeGlassFilter(const std::int32_t* record) {
    if (!record || record[0] != kGlassRecordId) return nullptr;
    std::int32_t r[kGlassRecordFields];
    std::copy(record, record + kGlassRecordFields, r);
    ClampGlassRecord(r);
    auto* filter = new (std::nothrow) FilterGlassWithData;
    if (!filter) return nullptr;
    filter->kind = r[1];
    filter->S = static_cast<float>(r[2]);
    filter->F = static_cast<float>(r[1] == 7 ? 101 - r[2] : r[2]);
    filter->P = r[1] == 2 ? static_cast<float>(5 + static_cast<int>(std::trunc(0.85f * static_cast<float>(r[3]))))
                          : static_cast<float>(r[3]);
    filter->M = static_cast<float>(r[4]);
    filter->N = static_cast<float>(r[5]);
    return filter;
}
