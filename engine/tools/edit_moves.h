#pragma once
// The move actions: the floating layers or the selection mask dragged with
// the pointer or nudged by an arrow key. Each drag or key press records one
// undo group; floating-layer moves lift the selected pixels first when
// nothing floats yet.

#include <cstdint>

#include "engine/tools/edit_actions.h"

namespace VQ {

class AidMoveBase : public Pinsel::Aid {
public:
    using Aid::Aid;
    ~AidMoveBase() override;
    AidMoveBase(const AidMoveBase&) = delete;
    AidMoveBase& operator=(const AidMoveBase&) = delete;

    bool CanRun(Pinsel* engine) override;
    void Start(Pinsel* engine) override { DoMove(engine); }
    // Without a commit a lift made for this move is undone.
    void Finish(Pinsel* engine) override;
    const char* UndoName() override;
    virtual void DoMove(Pinsel*) {}

    // Lifts the selected pixels when nothing floats; the lift's group, or
    // null (nothing lifted, or layers floated already).
    static FBitmap::UndoAry* FloatSelectionForMove(Pinsel* engine);
    // One group for the owner: the lift and the move; done.
    void Commit(Owner owner, Pinsel* engine);

    TmpPoint<float> total;                // offset applied so far
    FBitmap::UndoAry* liftGroup = nullptr;  // owned until committed
};

class AidMoveDrag : public AidMoveBase {
public:
    AidMoveDrag(Owner owner, const TmpPoint<float>& press) : AidMoveBase(owner), lastPoint(press) {}
    bool OnButtonDown(Owner owner, Pinsel* engine, const Point& p, int, bool, int) override;
    bool OnButtonUp(Owner owner, Pinsel* engine, const Point& p, int, bool, int) override;
    bool OnMove(Owner owner, Pinsel* engine, const Point& p, int, bool, int) override;
    bool CanRun(Pinsel* engine) override;
    void DoMove(Pinsel*) override { dropKind = 0; }
    bool TakesInput() override { return true; }
    bool WantsPixelCentre() override { return false; }
    // A drop: the lift undone, or the layers moved back.
    void Cancel(Pinsel* engine);

    TmpRect<int> bounds;
    TmpPoint<float> lastPoint;
    std::int32_t dropKind = 0;
    TmpPoint<float> motion;
};

class AidMove : public AidMoveBase {
public:
    AidMove(Owner owner, const TmpPoint<float>& step) : AidMoveBase(owner), step(step) {}
    void DoMove(Pinsel* engine) override;
    TmpPoint<float> step;
};

class AidSelectionMoveDrag : public AidSelection {
public:
    AidSelectionMoveDrag(Owner owner, const TmpPoint<float>& press) : AidSelection(owner), lastPoint(press) {}
    ~AidSelectionMoveDrag() override;
    AidSelectionMoveDrag(const AidSelectionMoveDrag&) = delete;
    AidSelectionMoveDrag& operator=(const AidSelectionMoveDrag&) = delete;

    void Start(Pinsel*) override { applied = {0, 0}; }
    bool OnButtonUp(Owner owner, Pinsel* engine, const Point& p, int, bool, int) override;
    bool OnMove(Owner owner, Pinsel* engine, const Point& p, int, bool, int) override;
    bool TakesInput() override { return true; }
    const char* UndoName() override { return nullptr; }

    TmpPoint<float> lastPoint;
    FBitmap::UndoAry* captureGroup = nullptr;  // owned until committed
    TmpPoint<float> applied;
    TmpPoint<int> startOffset;
    FBitmap* mask = nullptr;
    FBitmapRoot* root = nullptr;
    TmpRect<int> content;
    TmpPoint<float> motion;
};

class AidSelectionMove : public AidSelection {
public:
    AidSelectionMove(Owner owner, const TmpPoint<int>& step) : AidSelection(owner), step(step) {}
    void Start(Pinsel* engine) override;
    const char* UndoName() override { return nullptr; }
    TmpPoint<int> step;
};

}  // namespace VQ
