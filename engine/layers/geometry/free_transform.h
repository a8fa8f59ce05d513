#pragma once
// Mapping a layer onto a quadrilateral through the inverse of its bilinear
// patch, pixel by pixel. FBitmap::Warp, CreateWarpCanvas and WarpRows (in
// fbitmap.h) drive these pieces.

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/geometry.h"

namespace VQ {

class FBitmap;

// The root in [0, 1] of a v^2 + b v + c = 0 (the roots of a true quadratic
// rounded to single precision). False when there is none (negative
// discriminant, no equation, or the chosen root outside [0, 1]).
bool SolveUnitQuadratic(double a, double b, double c, double& root);

// The inverse of the bilinear patch B(u, v) = P0 + u (P1 - P0) + v (P3 - P0)
// + u v (P0 - P1 + P2 - P3). The terms that depend only on the corners are
// computed once, those of a row once per row.
class QuadPatchInverse {
public:
    // quad holds at least four corners.
    explicit QuadPatchInverse(const Array<TmpPoint<float>>& quad);
    void SetRow(int y);
    // (u, v) of the pixel at x on the current row; false when it has none.
    bool Solve(int x, double& u, double& v) const;

private:
    double p0x_, p0y_;
    double gx_, gy_;              // P0 - P1 + P2 - P3
    double e1x_, e1y_;            // P1 - P0
    double e3x_, e3y_;            // P3 - P0
    double av_, au_;              // the quadratic terms of v and u
    double bv0_, bu0_;            // the corner parts of the linear terms
    double dy_ = 0.0;             // the row's y - P0.y
};

// Weighted sum of four samples with single-precision weights, truncated.
std::uint16_t WeightedSum4F(const float w[4], const std::uint16_t s[4]);
// sum of w s / sum of w, truncated; 0 when the weights sum to 0.
std::uint16_t WeightedAverage4F(const float w[4], const std::uint16_t s[4]);

// Writes the destination pixel at p from the source position (sx, sy):
// nearest source pixel, or the alpha-weighted 2 x 2 bilinear mix. scratch
// holds 4 + 4 x max(channels, planes) samples for the bilinear one.
void WarpSampleNearest(FBitmap& source, FBitmap& dest, TmpPoint<int> p, double sx, double sy);
void WarpSampleBilinear(FBitmap& source, FBitmap& dest, TmpPoint<int> p, double sx, double sy,
                        std::uint16_t* scratch);

}  // namespace VQ
