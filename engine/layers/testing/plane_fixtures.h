#pragma once
// Coverage planes filled from a formula, for the plane tests.

#include <cstdint>

#include "engine/layers/compose/coverage_plane.h"

namespace plane_fixtures {

// A plane with samples v(x, y).
template <class F>
VQ::CoveragePlane16 Plane16(int w, int h, F v) {
    VQ::CoveragePlane16 p(w, h);
    std::uint16_t* d = p.WritableData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d[y * w + x] = static_cast<std::uint16_t>(v(x, y));
    return p;
}

template <class F>
VQ::CoveragePlane8 Plane8(int w, int h, F v) {
    VQ::CoveragePlane8 p(w, h);
    std::uint8_t* d = p.WritableData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d[y * w + x] = static_cast<std::uint8_t>(v(x, y));
    return p;
}

}  // namespace plane_fixtures
