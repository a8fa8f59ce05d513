#pragma once
// Vector edit actions: each runs one layer edit inside one undo group of the
// Drafter (one menu command, one undo step), and the enable tests that tell
// the menus when they apply.

#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/vector/fstroke_drafter.h"

namespace VQ::FStroke {

// Moves, scales, turns and flips the selection (or copies of it).
class AidModify : public Aid {
public:
    AidModify(Owner owner, bool duplicateFirst, float angle, float scaleX, float scaleY,
              const TmpPoint<float>* translation, float rotationU, float rotationV,
              const TmpPoint<float>* rotationPivot, float scaleU, float scaleV, const TmpPoint<float>* scalePivot,
              bool withAttributes);
    void Apply(Drafter* drafter) override;

    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float angle = 0.0f;
    TmpPoint<float> rotationPivot;
    TmpPoint<float> scalePivot;
    float rotationU = 0, rotationV = 0;
    float scaleU = 0, scaleV = 0;
    bool hasRotationPivot = false;
    bool hasScalePivot = false;
    TmpPoint<float> translation;
    bool hasTranslation = false;
    bool duplicateFirst = false;
    bool withAttributes = false;

protected:
    // The transform inside the open group.
    void TransformSelection(Drafter* drafter);
};

class AidModifyRev : public AidModify {
public:
    using AidModify::AidModify;
};
class AidModifyRot : public AidModify {
public:
    using AidModify::AidModify;
};
class AidModifyScale : public AidModify {
public:
    using AidModify::AidModify;
};

// Fits the outline bounds of the selected paths into a rectangle, each axis
// on its own.
class AidModifyFit : public AidModify {
public:
    AidModifyFit(Owner owner, const TmpRect<float>& target, bool duplicateFirst, bool withAttributes);
    void Apply(Drafter* drafter) override;

    TmpRect<float> target;
};

// Whether the selection may be turned, scaled or flipped: a keep-shape text
// mesh is never scaled, and one along a path is not turned or flipped either.
bool CanFitToLabel(Drafter* drafter, bool rotate, bool scale, bool flip);

}  // namespace VQ::FStroke
