#pragma once
// Small helpers shared by the pen input's event handling and its stroke
// rendering.

#include <algorithm>
#include <cmath>

#include "engine/core/geometry.h"

namespace VQ::PenStrokeDetail {

// Spacing never falls below this, so a segment cannot make unbounded dabs.
inline constexpr float kMinSpacing = 0.5f;

inline float Distance(const TmpPoint<float>& d) { return std::sqrt(d.x * d.x + d.y * d.y); }

inline TmpPoint<float> Lerp(const TmpPoint<float>& a, const TmpPoint<float>& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

inline int ClampPressure(double p) { return static_cast<int>(std::clamp(p, 0.0, 65535.0)); }

// The rectangle ordered and clipped to 0..w-1, 0..h-1 (invalid when nothing is left).
inline TmpRect<int> Clipped(const TmpRect<int>& r, int w, int h) {
    TmpRect<int> c = r.Normalized();
    if (!c.IsValid()) return c;
    c.x1 = std::max(c.x1, 0);
    c.y1 = std::max(c.y1, 0);
    c.x2 = std::min(c.x2, w - 1);
    c.y2 = std::min(c.y2, h - 1);
    if (c.x1 > c.x2 || c.y1 > c.y2) c.SetValid(false);
    return c;
}

inline void Grow(TmpRect<int>& dirty, TmpPoint<int> origin, int w, int h) {
    dirty.Union(TmpRect<int>(origin.x, origin.y, origin.x + w - 1, origin.y + h - 1));
}

inline TmpPoint<int> Floor(const TmpPoint<float>& p) {
    return {static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y))};
}

}  // namespace VQ::PenStrokeDetail
