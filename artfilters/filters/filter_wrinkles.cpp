/*
 * Renders the wrinkles one band at a time. ProcessBand stores the band's buffers and sizes in
 * members, blanks the output alpha and hands two triangles covering the area to Subdivide.
 * Subdivide splits them into four, again and again, down to the depth from WrinklesDepth.
 * DrawTriangle then shades each final triangle and projects its corners, and FillTriangle scans it
 * row by row while FillPixel samples the source at the interpolated (u, v). The band members and
 * progress_ hold only for the length of one ProcessBand call.
 */
#include "artfilters/filters/filter_wrinkles.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/filter_params.h"
#include "artfilters/filters/painterly_common.h"
#include "engine/core/msvc_runtime.h"

namespace {

// Scales the sideways (x) and vertical (z) displacements; the out-of-sheet (y) one uses the full
// scaled edge length.
constexpr float kWrinklesRoughness = 0.55f;
constexpr float kWrinklesRandScale = 1.0f / 32767.0f;
// The eye's distance and the screen's: the flat sheet shows at 1000/1020.
constexpr float kWrinklesEye = 1020.0f, kWrinklesScreen = 1000.0f;
// The smallest denominator of the perspective.
constexpr float kWrinklesNearest = 1.0f;

struct WrinklesLight {
    float x, y, z;
};

// Makes (-0.8, 1, 0.5) unit length by dividing by sqrt(1.89), about 1.375, which gives roughly
// (-0.58, 0.73, 0.36).
WrinklesLight WrinklesLightVector() {
    const float length = std::sqrt(0.8f * 0.8f + 1.0f + 0.5f * 0.5f);
    return {-0.8f / length, 1.0f / length, 0.5f / length};
}

float WrinklesDistance(const WrinklesVertex& a, const WrinklesVertex& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

WrinklesVertex WrinklesMid(const WrinklesVertex& a, const WrinklesVertex& b) {
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, (a.u + b.u) * 0.5f, (a.v + b.v) * 0.5f};
}

}  // namespace

// Returns the first i at which smaller / 2^i drops under 3, or the level if none does. For 32 x 32
// at level 6 the quotients are 16, 8, 4 and 2, so the depth is 4.
int WrinklesDepth(int width, int height, int level) {
    const float smaller = static_cast<float>(std::min(width, height));
    for (int i = 1; i <= level; ++i)
        if (smaller / static_cast<float>(1 << i) < 3.0f) return i;
    return level;
}

// The normal is the cross product of (g - f) and (f - e), made unit length unless it is zero. For
// the flat starting sheet it is (0, 1, 0), so the shade is about 0.727 and the offset about -740.
// A shade of 0 gives -24576 and a shade of 1 gives 8192.
int WrinklesBrightness(const WrinklesVertex& e, const WrinklesVertex& f, const WrinklesVertex& g) {
    const float ax = g.x - f.x, ay = g.y - f.y, az = g.z - f.z;
    const float bx = f.x - e.x, by = f.y - e.y, bz = f.z - e.z;
    float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length != 0) {
        nx /= length;
        ny /= length;
        nz /= length;
    }
    const WrinklesLight light = WrinklesLightVector();
    float shade = nx * light.x + ny * light.y + nz * light.z;
    if (!(shade >= 0)) shade = 0;  // facing away, or not a number
    return VQ::TruncToInt((shade - 0.75f) * 32768.0f);
}

// On a 100 x 80 area the flat corner x = -50, z = 40 lies at depth 1020 and maps to sx =
// trunc(-49.02 + 50) = 0, sy = trunc(40 - 39.2) = 0. The opposite corner maps to (99, 79), so the
// unwrinkled sheet fits just inside the area.
void WrinklesProject(const WrinklesVertex& vertex, int width, int height, std::int32_t& sx, std::int32_t& sy) {
    float depth = vertex.y + kWrinklesEye;
    if (!(depth >= kWrinklesNearest)) depth = kWrinklesNearest;
    sx = VQ::TruncToInt(vertex.x * kWrinklesScreen / depth + static_cast<float>(width) * 0.5f);
    sy = VQ::TruncToInt(static_cast<float>(height) * 0.5f - vertex.z * kWrinklesScreen / depth);
}

// k is the displacement per unit of edge length: strength 30 gives 0.15, and 200 gives 1.0.
FilterWrinkles::FilterWrinkles(int levelValue, int strengthValue, bool smoothValue, int seed)
    : level(levelValue),
      strength(strengthValue),
      smooth(smoothValue),
      seedOffset(seed),
      k(static_cast<float>(strengthValue) * 0.005f) {
    name = VQ::Texts::WrinklesFilterName;
}

void FilterWrinkles::GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                                std::int32_t* rowStep, std::int32_t* mergeKind) {
    *top = *bottom = *left = *right = 1;
    *rowStep = 1;
    *mergeKind = 1;
}

// At depth_ the triangle is drawn, and progress steps once per granularity_ triangles. Above that
// depth each edge midpoint moves by amounts sized from that edge's length times k. The four
// children are the three corner triangles and the middle one, so one triangle yields 4^d at depth
// d.
void FilterWrinkles::Subdivide(const WrinklesVertex& e, const WrinklesVertex& f, const WrinklesVertex& g, int b) {
    if (b >= depth_) {
        DrawTriangle(e, f, g);
        if (++drawn_ % granularity_ == 0 && progress_) progress_->Step();
        return;
    }
    const float dEF = WrinklesDistance(e, f) * k, dFG = WrinklesDistance(f, g) * k, dGE = WrinklesDistance(g, e) * k;
    const int T = seedOffset;
    // Reseeding before each coordinate from the midpoint's current values plus T means the y seed
    // already includes the moved x. So a midpoint in the same slot moves the same way on every
    // run, and reordering these steps changes every picture.
    const auto seed = [T](const WrinklesVertex& p) {
        VQ::MsSrand(static_cast<std::uint32_t>(VQ::TruncToInt(p.z * p.z + p.v * 7.0f + p.y * 2.0f + p.u + p.x) + T));
    };
    const auto skipSix = [] {
        for (int i = 0; i < 6; ++i) VQ::MsRand();
    };
    // A displacement of size s: uniform in -s/2 .. s/2.
    const auto displacement = [](float s) {
        return static_cast<float>(VQ::MsRand()) * kWrinklesRandScale * s - s / 2.0f;
    };
    WrinklesVertex mEF = WrinklesMid(e, f), mFG = WrinklesMid(f, g), mGE = WrinklesMid(g, e);
    seed(mEF);
    mEF.x += displacement(kWrinklesRoughness * dEF);
    seed(mEF);
    mEF.y += displacement(dEF);
    seed(mEF);
    mEF.z += displacement(kWrinklesRoughness * dEF);

    seed(mFG);
    mFG.x += displacement(kWrinklesRoughness * dFG);
    seed(mFG);
    // Six draws are discarded after some reseeds: none for the first edge, before y and z for the
    // second, and before all three for the third.
    skipSix();
    mFG.y += displacement(dFG);
    seed(mFG);
    skipSix();
    mFG.z += displacement(kWrinklesRoughness * dFG);

    seed(mGE);
    skipSix();
    mGE.x += displacement(kWrinklesRoughness * dGE);
    seed(mGE);
    skipSix();
    mGE.y += displacement(dGE);
    seed(mGE);
    skipSix();
    mGE.z += displacement(kWrinklesRoughness * dGE);

    Subdivide(e, mEF, mGE, b + 1);
    Subdivide(f, mFG, mEF, b + 1);
    Subdivide(g, mGE, mFG, b + 1);
    Subdivide(mEF, mFG, mGE, b + 1);
}

void FilterWrinkles::DrawTriangle(const WrinklesVertex& e, const WrinklesVertex& f, const WrinklesVertex& g) {
    if (triangleProbe) triangleProbe(e, f, g);
    const int offset = WrinklesBrightness(e, f, g);
    float points[3][4];
    const WrinklesVertex* corners[3] = {&e, &f, &g};
    for (int i = 0; i < 3; ++i) {
        std::int32_t sx = 0, sy = 0;
        WrinklesProject(*corners[i], P_, Q_, sx, sy);
        points[i][0] = static_cast<float>(sx);
        points[i][1] = static_cast<float>(sy);
        points[i][2] = corners[i]->u;
        points[i][3] = corners[i]->v;
    }
    FillTriangle(points, offset);
}

// Corners are sorted by screen y, and a triangle with no height is skipped. Each row takes one end
// from the long edge p0-p2. The other end comes from p0-p1 while the row is at least one above y1,
// or through y1 when y1 equals y2, and from p1-p2 after that. The edge chosen always has a nonzero
// height, so neither divides by zero.
void FilterWrinkles::FillTriangle(const float (*points)[4], int offset) {
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return points[a][1] < points[b][1]; });
    const float* p0 = points[order[0]];
    const float* p1 = points[order[1]];
    const float* p2 = points[order[2]];
    const double y0 = p0[1], y1 = p1[1], y2 = p2[1];
    if (y0 == y2) return;
    struct End {
        double x, u, v;
    };
    const auto along = [](const float* a, const float* b, double w) {
        const double t = (w - a[1]) / (static_cast<double>(b[1]) - a[1]);
        return End{a[0] + (b[0] - static_cast<double>(a[0])) * t, a[2] + (b[2] - static_cast<double>(a[2])) * t,
                   a[3] + (b[3] - static_cast<double>(a[3])) * t};
    };
    const double first = std::max(y0, 0.0), last = std::min(y2, static_cast<double>(Q_ - 1));
    for (double w = first; w <= last; w += 1.0) {
        End ends[2];
        int found = 0;
        if ((w <= y1 - 1) || (y1 == y2 && w <= y1)) ends[found++] = along(p0, p1, w);
        ends[found++] = along(p0, p2, w);
        if (found < 2) ends[found++] = along(p1, p2, w);
        if (ends[0].x > ends[1].x) std::swap(ends[0], ends[1]);
        // Ends far outside are held just outside the area.
        const double left = std::trunc(std::clamp(ends[0].x, -2.0, P_ + 2.0));
        const double right = std::trunc(std::clamp(ends[1].x, -2.0, P_ + 2.0));
        // The length and s use the unclamped truncated ends, so a clipped span keeps its (u, v)
        // mapping. For ends 3.7 and 8.2 the length is 5, and pixels 3..7 take s = 0, 0.2 .. 0.8.
        // The right end is exclusive, and a length that is not positive draws nothing.
        const double length = std::trunc(ends[1].x) - std::trunc(ends[0].x);
        if (!(length > 0)) continue;
        const int row = static_cast<int>(w);
        for (int i = static_cast<int>(std::max(left, 0.0)); i < static_cast<int>(std::min(right, double(P_))); ++i) {
            const double s = (i - std::trunc(ends[0].x)) / length;
            FillPixel(i, row, static_cast<float>(ends[0].u + (ends[1].u - ends[0].u) * s),
                      static_cast<float>(ends[0].v + (ends[1].v - ends[0].v) * s), offset);
        }
    }
}

// The source point is clamped into the area and truncated to (i0, j0). Without smoothing, that
// pixel's channels get the offset added and are clamped to 0..65535, and its alpha is copied
// unchanged.
void FilterWrinkles::FillPixel(int i, int j, float u, float v, int offset) {
    const float cu = std::clamp(u, 0.0f, static_cast<float>(P_ - 1));
    const float cv = std::clamp(v, 0.0f, static_cast<float>(Q_ - 1));
    const int i0 = static_cast<int>(cu), j0 = static_cast<int>(cv);
    const std::ptrdiff_t to = static_cast<std::ptrdiff_t>(j) * stride_ + i;
    const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(j0) * stride_ + i0;
    if (!smooth) {
        for (int c = 0; c < channels_; ++c)
            output_[c][to] = static_cast<std::uint16_t>(std::clamp(input_[c][from] + offset, 0, 65535));
        outputAlpha_[to] = inputAlpha_[from];
        return;
    }
    // The alpha-weighted bilinear sample: transparent neighbours lend no
    // colour.
    const float fx = cu - static_cast<float>(i0), fy = cv - static_cast<float>(j0);
    const std::ptrdiff_t at[4] = {from, from + 1, from + stride_, from + stride_ + 1};
    const float weight[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    float alpha = 0, total = 0;
    float w[4];
    bool any = false;
    for (int n = 0; n < 4; ++n) {
        const float a = inputAlpha_[at[n]];
        any |= inputAlpha_[at[n]] != 0;
        alpha += weight[n] * a;
        // With bilinear weights 0.5 and 0.5 over an opaque and a transparent neighbour, alpha
        // becomes 32767 and the colour is the opaque neighbour's colour plus the offset.
        w[n] = weight[n] * a / 65535.0f;
        total += w[n];
    }
    if (!any) {
        outputAlpha_[to] = 0;
        return;
    }
    outputAlpha_[to] = static_cast<std::uint16_t>(std::min(alpha, 65535.0f));
    for (int c = 0; c < channels_; ++c) {
        float sum = 0;
        for (int n = 0; n < 4; ++n) sum += w[n] * input_[c][at[n]];
        // When every neighbour that has alpha carries zero bilinear weight, total is 0 and the
        // channels get the offset alone.
        const float value = total > 0 ? static_cast<float>(offset) + sum / total : static_cast<float>(offset);
        output_[c][to] = static_cast<std::uint16_t>(std::clamp(VQ::TruncToInt(value), 0, 65535));
    }
}

// Returns true without writing when a buffer is missing or the band is empty. The members are set
// before subdividing because every drawing step reads them.
bool FilterWrinkles::ProcessBand(VQ::Pinsel* engine, const VQ::TmpRect<int>* area, int stride, int width,
                                 const VQ::TmpPoint<int>* position, std::uint16_t*, int channelCount,
                                 std::uint16_t** input, std::uint16_t* inputAlpha, std::uint16_t** output,
                                 std::uint16_t* outputAlpha, std::uint8_t*) {
    if (!area || !input || !output || !inputAlpha || !outputAlpha || width < 1 || channelCount < 1) return true;
    P_ = width;
    Q_ = area->Height();
    stride_ = stride;
    channels_ = channelCount;
    input_ = input;
    inputAlpha_ = inputAlpha;
    output_ = output;
    outputAlpha_ = outputAlpha;
    depth_ = WrinklesDepth(P_, Q_, level);
    // Two roots, each quartered per level, give 2 * 4^d triangles: depth 6 gives 8192 triangles, a
    // granularity of 81 and 101 progress steps.
    const std::int64_t triangles = std::int64_t{2} << (2 * depth_);
    granularity_ = static_cast<int>(std::max<std::int64_t>(triangles / 100, 1));
    drawn_ = 0;
    PainterlyProgress progress(*this, engine, static_cast<int>(triangles / granularity_));
    progress_ = &progress;

    // Parts no triangle covers end up transparent.
    for (int j = 0; j < Q_; ++j) std::fill_n(outputAlpha_ + static_cast<std::ptrdiff_t>(j) * stride_, P_, 0);
    const float hp = static_cast<float>(P_) / 2.0f, hq = static_cast<float>(Q_) / 2.0f;
    const float lu = static_cast<float>(P_ - 1), lv = static_cast<float>(Q_ - 1);
    const WrinklesVertex topLeft{-hp, 0, hq, 0, 0}, bottomLeft{-hp, 0, -hq, 0, lv};
    const WrinklesVertex bottomRight{hp, 0, -hq, lu, lv}, topRight{hp, 0, hq, lu, 0};
    try {
        // The parity of T picks the diagonal: even splits from bottom-left to top-right, odd from
        // top-left to bottom-right.
        if (seedOffset % 2 == 0) {
            Subdivide(topLeft, bottomLeft, topRight, 0);
            Subdivide(topRight, bottomLeft, bottomRight, 0);
        } else {
            Subdivide(topLeft, bottomRight, topRight, 0);
            Subdivide(topLeft, bottomLeft, bottomRight, 0);
        }
    } catch (...) {
        // progress_ points at a local, so it is cleared both when an exception passes through and
        // after a normal finish.
        progress_ = nullptr;
        throw;
    }
    progress_ = nullptr;
    if (position) MarkDone({position->x - bandOrigin.x, position->y - bandOrigin.y,
                            position->x - bandOrigin.x + P_ - 1, position->y - bandOrigin.y + Q_ - 1});
    return true;
}

void ClampWrinklesRecord(std::int32_t* record) {
    record[1] = std::clamp(record[1], 1, kWrinklesStrengthMax);
    record[2] = std::clamp(record[2], 1, kWrinklesLevelMax);
    record[3] = std::clamp(record[3], 1, kWrinklesTypeMax);
    record[4] = record[4] != 0 ? 1 : 0;
}

// Clamps a copy, leaving the caller's record as it was. Type 1..100 becomes seed offset 0..99, and
// a failed allocation gives null.
FilterWrinklesWithData* MakeWrinklesFilter(const std::int32_t* record) {
    if (!record || record[0] != kWrinklesRecordId) return nullptr;
    std::int32_t r[kWrinklesRecordFields];
    std::copy(record, record + kWrinklesRecordFields, r);
    ClampWrinklesRecord(r);
    const auto p = ParamsOfRecord<FilterWrinklesParams>(r);
    return new (std::nothrow) FilterWrinklesWithData(p.level, p.strength, p.smooth != 0, p.type - 1);
}
