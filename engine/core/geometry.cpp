/*
 * Saturating float-to-int helpers and the mapping from a pixel rectangle to the range of 64-pixel
 * view tiles at a given scale.
 */
#include "engine/core/geometry.h"

#include <climits>
#include <cmath>

namespace VQ {

namespace {

// trunc(v) as an int, saturated so that far-off coordinates cannot overflow.
int SaturatedTrunc(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    // Bounds are checked in double, so values outside the int range saturate instead of
    // overflowing the cast.
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

int FloorToInt(float v) { return SaturatedTrunc(std::floor(static_cast<double>(v))); }

bool ViewTileRange(double scale, const TmpRect<int>& pixels, int columns, int rows, TmpRect<int>& tiles) {
    tiles = TmpRect<int>();
    if (!pixels.IsValid() || columns <= 0 || rows <= 0) return false;
    const TmpRect<int> r = pixels.Normalized();
    constexpr double kNudge = 0.000001;
    // Rounds up in 64-bit so that INT_MAX + 63 does not overflow.
    const auto farTile = [](int t) { return static_cast<int>((std::int64_t{t} + 63) / 64); };
    // Example: scale 0.5 and x from 130 to 200 give 65 / 64 = 1 and (100 + 63) / 64 = 2, tiles 1
    // to 2.
    TmpRect<int> wanted(SaturatedTrunc(scale * r.x1 + kNudge) / 64, SaturatedTrunc(scale * r.y1 + kNudge) / 64,
                        farTile(SaturatedTrunc(scale * r.x2 + kNudge)), farTile(SaturatedTrunc(scale * r.y2 + kNudge)));
    if (!wanted.Intersect(TmpRect<int>(0, 0, columns - 1, rows - 1))) return false;
    tiles = wanted;
    return true;
}

}  // namespace VQ
