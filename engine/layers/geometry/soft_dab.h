#pragma once
// The soft brush tip: a square 16-bit layer of opacities, full in the hard
// core and falling off with a Gaussian toward the rim, optionally flattened
// and turned. The tool engine's pen form (VQ::CWFormPen) takes it as its tip.

#include "engine/layers/tree/fbitmap.h"

namespace VQ {

class FBitmap16Bit;

// Opacity at distance d from the centre of a soft shape of radius R whose
// inner hardness percent H is solid: maximum inside the core, then
// exp(-4.5 x ((d - core) / (R - core))^2) scaled into 1 .. maximum, and 0
// beyond R (the rim is cut hard: 729 of 0xFFFF remain at d = R).
int BrushFalloff(double d, double R, int H, int maximum);

// Radii above this are built at this radius, which keeps a dab within 64 MiB
// of samples.
inline constexpr float kMaxDabRadius = 2048.0f;

// A new dab layer (owned by the caller, flags 1) for radius, hardness and
// flatness in percent (100 hard, 100 circular) and angle in degrees.
FBitmap16Bit* MakeSoftDab(float radius, float hardness, float flatness, float angle);

}  // namespace VQ
