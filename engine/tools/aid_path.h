#pragma once
// Edit actions that carry one vector edit action into the engine: started,
// they hand it to the engine's vector edit context, which applies it and
// records its undo, and they are done at once.

#include "engine/tools/pinsel.h"
#include "engine/vector/fstroke_drafter.h"

namespace VQ {

class AidPath : public Pinsel::Aid {
public:
    // Takes ownership of vectorAction (may be null).
    AidPath(Owner owner, FStroke::Aid* vectorAction) : Aid(owner), vectorAction(vectorAction) {}
    // An action that never started still owns its vector action.
    ~AidPath() override { delete vectorAction; }
    AidPath(const AidPath&) = delete;
    AidPath& operator=(const AidPath&) = delete;

    void Start(Pinsel* engine) override;

    FStroke::Aid* vectorAction = nullptr;
};

// One type per kind of vector action carried.
#define VQ_AID_PATH_WRAPPER(Name)        \
    class Name : public AidPath {        \
    public:                              \
        using AidPath::AidPath;          \
    };
VQ_AID_PATH_WRAPPER(AidPathNewString)
VQ_AID_PATH_WRAPPER(AidPathSetStringInfo)
VQ_AID_PATH_WRAPPER(AidPathNewBitmap)
VQ_AID_PATH_WRAPPER(AidPathSetBitmapFrame)
VQ_AID_PATH_WRAPPER(AidPathArrange)
VQ_AID_PATH_WRAPPER(AidPathModifyFit)
VQ_AID_PATH_WRAPPER(AidPathCrct)
VQ_AID_PATH_WRAPPER(AidPathCrctOff)
VQ_AID_PATH_WRAPPER(AidPathActiveUnitMeshPtn)
VQ_AID_PATH_WRAPPER(AidPathReplaceAttr)
VQ_AID_PATH_WRAPPER(AidPathLock)
VQ_AID_PATH_WRAPPER(AidPathUnlock)
VQ_AID_PATH_WRAPPER(AidPathUnitMeshSrcDir)
VQ_AID_PATH_WRAPPER(AidPathBringFrontBehind)
#undef VQ_AID_PATH_WRAPPER

}  // namespace VQ
