#pragma once
// The soft brush tip: a square 16-bit layer of opacities, full in the hard
// core and falling off with a Gaussian toward the rim, optionally flattened
// and turned.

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

// The pen form as the dab builder needs it: it owns the dab layer and
// rebuilds its tip masks from it. The tool engine's pen form supplies
// BuildTipMasks.
class DabPenForm {
public:
    DabPenForm() = default;
    DabPenForm(const DabPenForm&) = delete;
    DabPenForm& operator=(const DabPenForm&) = delete;
    virtual ~DabPenForm() { delete dab; }

    // Reads the whole dab into the pen's tip masks; soft is set when the dab
    // has a falloff.
    virtual void BuildTipMasks(bool soft) = 0;

    FBitmap* dab = nullptr;
    float dabRadius = 0.0f;
};

}  // namespace VQ

// The soft brush's pen form.
class CWFormPen : public VQ::DabPenForm {
public:
    // Replaces the dab with one built from the brush settings (see
    // VQ::MakeSoftDab), stores the radius and rebuilds the tip masks.
    void BuildDab(float radius, float hardness, float flatness, float angle);
};
