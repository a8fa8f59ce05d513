#include "artfilters/filters/filter_glass.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "artfilters/artfilters_texts.h"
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

bool FilterGlass::ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) {
    const VQ::TmpRect<int> r = a.Normalized();
    const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
    ProgressBegin(engine, h);
    VQ::ChannelValues values;
    values.count = std::min<int>(channelCountValue, VQ::ChannelValues::kMax);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const VQ::TmpPoint<float> d = Displace(x, y, w, h);
            const float sx = std::clamp(static_cast<float>(r.x1) + d.x, static_cast<float>(r.x1),
                                        static_cast<float>(r.x2));
            const float sy = std::clamp(static_cast<float>(r.y1) + d.y, static_cast<float>(r.y1),
                                        static_cast<float>(r.y2));
            const std::uint16_t alpha = SampleBilinear({sx, sy}, values);
            WritePixel({r.x1 + x, r.y1 + y}, values);
            WriteAlpha({r.x1 + x, r.y1 + y}, alpha);
        }
        ProgressStep(engine, 1);
    }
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
