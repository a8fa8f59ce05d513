// The free transform: a layer mapped onto a convex quadrilateral. Every
// destination pixel solves the inverse of the bilinear patch for its (u, v)
// and samples the source there; pixels with no solution stay empty.
#include "engine/layers/geometry/free_transform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/aligned_buffer.h"
#include "engine/core/color_values.h"
#include "engine/core/fcolor.h"
#include "engine/core/msvc_runtime.h"
#include "engine/core/owned_ptr.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/progress_range.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// Number of rows in each band that Warp hands to WarpRows and reports to progress; Warp treats
// values below 1 as 1.
int FBitmap::warpBandRows = 64;

namespace {

// The mode value that selects nearest sampling; every other value selects the bilinear mix.
constexpr int kModeNearest = 1;
// A canvas side beyond this is no quadrilateral a user drew; per-pixel
// solving over it would not finish.
constexpr double kMaxCanvasSide = 65536.0;

// The z component of the 2D cross product a x b, positive when b turns counter-clockwise from a.
double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

}  // namespace

// Of the two roots, r1 (the one with +sqrt) is kept unless it lies outside [0, 1], or lies on 0 or
// 1 while r2 lies strictly inside. Example a = 1, b = -1.5, c = 0.5: disc = 0.25, s = 0.5, r1 = 1
// and r2 = 0.5, so r1 sits on the border and 0.5 is returned.
bool SolveUnitQuadratic(double a, double b, double c, double& root) {
    const double disc = b * b - 4.0 * a * c;
    // Written negated so that a NaN discriminant is rejected as well as a negative one.
    if (!(disc >= 0.0)) return false;
    double r = 0.0;
    if (a == 0.0) {
        if (b == 0.0) return false;
        // Kept in double: the unit quadrilateral must give back every pixel.
        r = -c / b;
    } else {
        const double s = std::sqrt(disc);
        const float r1 = static_cast<float>((s - b) / (2.0 * a));
        const float r2 = static_cast<float>((-b - s) / (2.0 * a));
        const bool r1Inside = r1 >= 0.0f && r1 <= 1.0f;
        // On the border the other root wins when it lies strictly inside.
        const bool r2Wins = !r1Inside || ((r1 == 0.0f || r1 == 1.0f) && r2 > 0.0f && r2 < 1.0f);
        r = r2Wins ? r2 : r1;
    }
    // This also rejects a linear root outside the range, and the case where both quadratic roots
    // lie outside, since r2 is then taken and fails here.
    if (!(r >= 0.0 && r <= 1.0)) return false;
    root = r;
    return true;
}

// With E1 = P1 - P0, E3 = P3 - P0 and d = P - P0, the patch reads d = u E1 + v E3 + u v G.
// Crossing both sides with E1 + v G cancels u and leaves av v^2 + (d x G + bv0) v + d x E1 = 0;
// crossing with E3 + u G gives the same form in u. For a parallelogram G is zero, so both
// equations are linear.
QuadPatchInverse::QuadPatchInverse(const Array<TmpPoint<float>>& quad) {
    const double x0 = quad[0].x, y0 = quad[0].y, x1 = quad[1].x, y1 = quad[1].y;
    const double x2 = quad[2].x, y2 = quad[2].y, x3 = quad[3].x, y3 = quad[3].y;
    p0x_ = x0;
    p0y_ = y0;
    gx_ = x0 - x1 + x2 - x3;
    gy_ = y0 - y1 + y2 - y3;
    e1x_ = x1 - x0;
    e1y_ = y1 - y0;
    e3x_ = x3 - x0;
    e3y_ = y3 - y0;
    av_ = Cross(-e3x_, -e3y_, gx_, gy_);     // (P0 - P3) x G
    au_ = Cross(-e1x_, -e1y_, gx_, gy_);     // (P0 - P1) x G
    bv0_ = Cross(-e3x_, -e3y_, e1x_, e1y_);  // (P0 - P3) x (P1 - P0)
    bu0_ = Cross(-e1x_, -e1y_, e3x_, e3y_);  // (P0 - P1) x (P3 - P0)
}

// Must be called for each row before Solve; otherwise the first row would use dy_ = 0.
void QuadPatchInverse::SetRow(int y) { dy_ = static_cast<double>(y) - p0y_; }

// v is solved first, and u only when v has a root; the two roots are chosen independently, each in
// [0, 1].
bool QuadPatchInverse::Solve(int x, double& u, double& v) const {
    const double dx = static_cast<double>(x) - p0x_;
    const double dg = Cross(dx, dy_, gx_, gy_);
    if (!SolveUnitQuadratic(av_, dg + bv0_, Cross(dx, dy_, e1x_, e1y_), v)) return false;
    return SolveUnitQuadratic(au_, dg + bu0_, Cross(dx, dy_, e3x_, e3y_), u);
}

std::uint16_t WeightedSum4F(const float w[4], const std::uint16_t s[4]) {
    // Double sums: products of single-precision weights and samples are exact.
    const double sum = double{w[0]} * s[0] + double{w[1]} * s[1] + double{w[2]} * s[2] + double{w[3]} * s[3];
    // Single-precision weights can stray a hair outside [0, 1].
    return static_cast<std::uint16_t>(std::clamp(sum, 0.0, 65535.0));
}

// The weights passed in are already scaled by the source mask, so total is the covered fraction
// and the result is a mask-weighted colour.
std::uint16_t WeightedAverage4F(const float w[4], const std::uint16_t s[4]) {
    const double total = double{w[0]} + w[1] + w[2] + w[3];
    if (total == 0.0) return 0;
    const double sum = double{w[0]} * s[0] + double{w[1]} * s[1] + double{w[2]} * s[2] + double{w[3]} * s[3];
    return static_cast<std::uint16_t>(std::clamp(sum / total, 0.0, 65535.0));
}

void WarpSampleNearest(FBitmap& source, FBitmap& dest, TmpPoint<int> p, double sx, double sy) {
    // sx and sy are never negative here, so adding 0.5 and truncating rounds to the nearest pixel:
    // 2.5 gives 3 and 2.49 gives 2.
    const TmpPoint<int> at(TruncToInt(sx + 0.5), TruncToInt(sy + 0.5));
    // Positions off the source leave the destination pixel untouched.
    if (at.x < 0 || at.y < 0 || at.x >= source.width || at.y >= source.height) return;
    ChannelValues values;
    source.GetPixel(at, values);
    dest.SetPixel(p, values, false);
    dest.SetMaskValue(p, source.GetMaskValue(at), true);
}

void WarpSampleBilinear(FBitmap& source, FBitmap& dest, TmpPoint<int> p, double sx, double sy,
                        std::uint16_t* scratch) {
    const int x0 = TruncToInt(sx), y0 = TruncToInt(sy);
    if (x0 + 1 < 0 || x0 >= source.width || y0 + 1 < 0 || y0 >= source.height) return;
    const float fx = static_cast<float>(sx - x0), fy = static_cast<float>(sy - y0);
    float w[4];
    // The other three weights are built from w[0] by subtraction, so the four sum to one up to
    // rounding: fx = 0.25 and fy = 0.5 give 0.375, 0.125, 0.375 and 0.125.
    w[0] = (1.0f - fx) * (1.0f - fy);
    w[1] = (1.0f - fy) - w[0];
    w[2] = (1.0f - fx) - w[0];
    w[3] = fy - (1.0f - fx) + w[0];
    std::uint16_t* maskSamples = scratch;
    source.GetMask2x2({x0, y0}, maskSamples);
    // When all four mask samples are zero, nothing is written and the pixel stays empty.
    if ((maskSamples[0] | maskSamples[1] | maskSamples[2] | maskSamples[3]) == 0) return;
    // The mask is written from the unscaled weights, before they are scaled by the mask below.
    dest.SetMaskValue(p, WeightedSum4F(w, maskSamples), false);
    constexpr float kUnit = 1.0f / 65535.0f;
    // Scaling each weight by its neighbour's mask, mapped to [0, 1], keeps transparent neighbours
    // from adding colour; WeightedAverage4F then divides by the scaled sum.
    for (int k = 0; k < 4; ++k) w[k] *= static_cast<float>(maskSamples[k]) * kUnit;
    // The first four scratch entries hold the mask samples; the rest hold four per channel.
    std::uint16_t* samples = scratch + 4;
    source.Get2x2({x0, y0}, samples);
    ChannelValues values;
    // Channels beyond ChannelValues::kMax are not sampled.
    const int channels = std::min(source.GetChannelCount(), static_cast<int>(ChannelValues::kMax));
    for (int c = 0; c < channels; ++c) values.Add(WeightedAverage4F(w, samples + 4 * c));
    dest.SetPixel(p, values, false);
}

// ---- the layer operations -------------------------------------------------------------

FBitmap* FBitmap::CreateWarpCanvas(const Array<TmpPoint<float>>& quad, bool withMask) {
    // The canvas is sized to the extent of the four corners, inclusive at both ends. WarpRows uses
    // quad coordinates directly as destination pixels, so only the extent is taken here, not the
    // corners' offset. Example: corners spanning x 0..99 and y 0..59 give 100 x 60.
    if (!HasPixelStore() || quad.Count() < 4) return nullptr;
    float left = quad[0].x, right = quad[0].x, top = quad[0].y, bottom = quad[0].y;
    for (int k = 0; k < 4; ++k) {
        // Non-finite corners are refused before they reach the size arithmetic.
        if (!std::isfinite(quad[k].x) || !std::isfinite(quad[k].y)) return nullptr;
        left = std::min(left, quad[k].x);
        right = std::max(right, quad[k].x);
        top = std::min(top, quad[k].y);
        bottom = std::max(bottom, quad[k].y);
    }
    const double w = std::fabs(double{right} - left) + 1.0;
    const double h = std::fabs(double{bottom} - top) + 1.0;
    // A corner at 1e9 passes the finiteness check but fails here.
    if (w >= kMaxCanvasSide || h >= kMaxCanvasSide) return nullptr;
    return CreateEmptyLike(TruncToInt(w), TruncToInt(h), 0, withMask);
}

void FBitmap::WarpRows(FBitmap* destination, const Array<TmpPoint<float>>& quad, int firstRow, int lastRow,
                       int mode) {
    // Rows are clipped to the destination; a band wholly above or below it does nothing.
    if (!destination || !HasPixelStore() || quad.Count() < 4) return;
    if (lastRow < 0 || firstRow >= destination->height) return;
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, destination->height - 1);
    // Indexed layers always sample nearest, so index values are never mixed.
    if (GetColorSpace().Mode() == ColorModeIndexed) mode = kModeNearest;
    AlignedBuffer<std::uint16_t> scratch;
    // Scratch holds 4 mask samples plus 4 per channel or plane (at least one); only bilinear
    // sampling uses it.
    if (mode != kModeNearest)
        scratch.Allocate(4 + 4 * std::max({GetChannelCount(), GetPlaneCount(), 1}));
    QuadPatchInverse inverse(quad);
    // u and v in [0, 1] map to source positions 0..width-1 and 0..height-1, so u = 1 lands on the
    // last column.
    const double spanX = width - 1, spanY = height - 1;
    for (int y = firstRow; y <= lastRow; ++y) {
        inverse.SetRow(y);
        for (int x = 0; x < destination->width; ++x) {
            double u = 0.0, v = 0.0;
            // Pixels with no (u, v) stay as the canvas was created.
            if (!inverse.Solve(x, u, v)) continue;
            const double sx = u * spanX, sy = v * spanY;
            if (mode == kModeNearest)
                WarpSampleNearest(*this, *destination, {x, y}, sx, sy);
            else
                WarpSampleBilinear(*this, *destination, {x, y}, sx, sy, scratch.Data());
        }
    }
    // The whole width of the band is invalidated, whether or not its pixels were written.
    destination->InvalidateRect(TmpRect<int>(0, firstRow, destination->width - 1, lastRow), true);
}

FBitmap* FBitmap::Warp(const Array<TmpPoint<float>>& quad, bool withMask, int mode, Progress* progress) {
    OwnPtr<FBitmap> result(CreateWarpCanvas(quad, withMask));
    if (!result) return nullptr;
    const int rows = result->height;
    const int band = std::max(warpBandRows, 1);
    ProgressRange range(progress, rows);
    for (int first = 0; first < rows; first += band) {
        WarpRows(result.Get(), quad, first, first + band - 1, mode);
        // Each band steps by the full band size, the last one included: 100 rows in 64-row bands
        // report two steps of 64.
        range.Step(band);
    }
    // The tree is optimized once after all bands, before the progress range ends.
    result->OptimizeTree();
    range.End();
    return result.Release();
}

}  // namespace VQ
