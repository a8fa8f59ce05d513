#pragma once
// Paints the colour planes of a vector fill with a real gradation layer:
// the paint value's colours become a one-pixel-high ramp and its shape kind
// (linear, circle, ellipse, square, rectangle, conical) runs from the start
// to the end point. Installed into the vector renderer at start-up.

#include "engine/core/geometry.h"
#include "engine/layers/compose/coverage_plane.h"

namespace VQ {

class PaintValue;

// False (planes untouched) for a value without colours, for a shape kind the
// gradation layer does not compute, or for an empty plane size.
bool PaintVectorGradation(const PaintValue& paint, int width, int height, TmpPoint<float> start,
                          TmpPoint<float> end, CoveragePlane8& red, CoveragePlane8& green, CoveragePlane8& blue);

// Makes PaintVectorGradation the vector renderer's gradation painter.
void InstallVectorGradationPainter();

}  // namespace VQ
