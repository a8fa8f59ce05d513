#pragma once
// Point markers and handle lines of a layer's selection. The guide code
// installs the maker; while none is installed, the selection shows no point
// markers or handle lines (Bezier guides come through the units themselves).

#include "engine/vector/gstroke.h"

namespace VQ::FStroke {

class Pt;

class SelectionGuideMaker {
public:
    virtual ~SelectionGuideMaker() = default;
    // A marker at the point's main position; selected markers look filled.
    // New shapes are owned by the caller; null makes nothing.
    virtual GStroke* MakePointGuide(Pt* point, bool selected) = 0;
    // A line from the anchor's main position to its handle's.
    virtual GStroke* MakeHandleLine(Pt* anchor, Pt* handle) = 0;
};

inline SelectionGuideMaker*& InstalledSelectionGuideMaker() {
    static SelectionGuideMaker* maker = nullptr;
    return maker;
}

}  // namespace VQ::FStroke
