#pragma once
// The outline shapes (line, rectangle, oval) that tools hand to a layer's
// guide rows as drag feedback. The vector code installs the maker of its
// shapes; while none is installed, no feedback shapes are made.

#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {

class GuideStrokeMaker {
public:
    virtual ~GuideStrokeMaker() = default;
    // New shapes, owned by the caller.
    virtual FBitmap::Guide* MakeLine(TmpPoint<float> p0, TmpPoint<float> p1) = 0;
    virtual FBitmap::Guide* MakeRect(const TmpRect<float>& r) = 0;
    virtual FBitmap::Guide* MakeOval(const TmpRect<float>& r) = 0;
};

inline GuideStrokeMaker*& InstalledGuideStrokeMaker() {
    static GuideStrokeMaker* maker = nullptr;
    return maker;
}

}  // namespace VQ
