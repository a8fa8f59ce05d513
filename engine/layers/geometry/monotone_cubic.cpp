#include "engine/layers/geometry/monotone_cubic.h"

#include <algorithm>

namespace VQ {

double MonotoneCubic(double pm1, double p0, double p1, double p2, double t) {
    double c1 = 2.0 * p0 - pm1;
    double c2 = static_cast<float>(2.0 * p1 - p2);
    // Control points inside the segment's own range keep the curve monotone;
    // crossed control points meet in the middle for the same reason.
    const double lo = std::min(p0, p1);
    const double hi = std::max(p0, p1);
    c1 = std::clamp(c1, lo, hi);
    c2 = std::clamp(c2, lo, hi);
    if (p0 > p1 ? c1 < c2 : c1 > c2) c1 = c2 = (c1 + c2) / 2.0;
    return p0 + t * (3.0 * (c1 - p0) + t * (3.0 * (c2 - 2.0 * c1 + p0) + t * (p1 - p0 + 3.0 * c1 - 3.0 * c2)));
}

}  // namespace VQ
