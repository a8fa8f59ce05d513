/*
 * Implements the two rectangle helpers. Contains normalizes a copy of the rectangle so that
 * corners in either order work and edges count as inside. MultiplyBy widens each corner product to
 * 64 bits and clamps it back into the int range.
 */
#include "engine/filters/engine_values.h"

#include <algorithm>
#include <limits>

namespace VQ {

bool Contains(const TmpRect<int>& rect, TmpPoint<int> point) {
    if (!rect.IsValid()) return false;
    // The caller's rectangle is left as it is; only the normalized copy has its corners reordered.
    const TmpRect<int> r = rect.Normalized();
    return r.x1 <= point.x && point.x <= r.x2 && r.y1 <= point.y && point.y <= r.y2;
}

namespace {

int SaturatedProduct(int a, int b) {
    // Two ints cannot overflow a 64-bit product, so the clamp sees the true value. For example
    // INT_MAX * 64 clamps to INT_MAX.
    const std::int64_t p = std::int64_t{a} * b;
    return static_cast<int>(std::clamp<std::int64_t>(p, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
}

}  // namespace

TmpRect<int>& MultiplyBy(TmpRect<int>& rect, TmpPoint<int> factors) {
    rect.x1 = SaturatedProduct(rect.x1, factors.x);
    rect.x2 = SaturatedProduct(rect.x2, factors.x);
    rect.y1 = SaturatedProduct(rect.y1, factors.y);
    rect.y2 = SaturatedProduct(rect.y2, factors.y);
    return rect;
}

}  // namespace VQ
