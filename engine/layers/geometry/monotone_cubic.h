#pragma once
// The monotone cubic segment shared by the rotation and the resize: a cubic
// Bezier from p0 to p1 whose inner control points come from the outer
// neighbours and are pulled into [p0, p1], so the curve never overshoots.

namespace VQ {

// The segment between p0 and p1 at t in [0, 1]; pm1 and p2 are the samples
// before p0 and after p1. The result stays within [min(p0, p1), max(p0, p1)].
double MonotoneCubic(double pm1, double p0, double p1, double p2, double t);

}  // namespace VQ
