#pragma once
// Guide shapes of Bezier polylines (3n + 1 points, flag 1 when closed). The
// outline-shape code installs the maker; while none is installed, units
// hand out no Bezier guides.

#include "engine/core/geometry.h"
#include "engine/vector/gstroke.h"

namespace VQ {

// A new shape over a copy of the points, owned by the caller.
using BezierGuideMaker = GStroke* (*)(const TmpPolygon<float>& points, int which);

inline BezierGuideMaker& InstalledBezierGuideMaker() {
    static BezierGuideMaker maker = nullptr;
    return maker;
}

}  // namespace VQ
