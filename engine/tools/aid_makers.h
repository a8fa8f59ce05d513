#pragma once
// The move actions and the two enable checks that the dispatch starts and
// asks. They live with the edit-menu actions, which install them here at
// start-up; until then drags and nudges do nothing.

#include <functional>

#include "engine/core/geometry.h"
#include "engine/tools/pinsel.h"
#include "engine/vector/fstroke_drafter.h"

namespace VQ {

struct AidMakers {
    // Drag of the selection frame, started at a whole pixel.
    std::function<Pinsel::Aid*(Pinsel::Owner, TmpPoint<int>)> selectionMoveDrag;
    // Drag of the floating content, started at a whole pixel.
    std::function<Pinsel::Aid*(Pinsel::Owner, TmpPoint<int>)> moveDrag;
    // Arrow nudge of the selection frame by whole pixels.
    std::function<Pinsel::Aid*(Pinsel::Owner, TmpPoint<int>)> selectionMove;
    // Arrow nudge of the floating content.
    std::function<Pinsel::Aid*(Pinsel::Owner, TmpPoint<float>)> move;
    // Arrow nudge of the active vector objects.
    std::function<FStroke::Aid*(Pinsel::Owner, TmpPoint<float>)> vectorMove;
    std::function<bool(Pinsel*)> moveDragAllowed;
    std::function<bool(Pinsel*)> selectionInvertAllowed;
};

// Replaces the whole set; an empty set uninstalls.
void InstallAidMakers(const AidMakers& makers);
const AidMakers& InstalledAidMakers();

}  // namespace VQ
