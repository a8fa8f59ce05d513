#pragma once
// The simple input styles: one click (flood fill), a drag spanning a
// rectangle with constraints (rubber band or live), and a freehand lasso.
// Each drives the engine's pending form and composition.

#include <cstdint>

#include "engine/tools/area_forms.h"
#include "engine/tools/commands.h"

namespace VQ {

class Pinsel::UISingle : public Pinsel::UI {
public:
    bool OnButtonDown(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnMove(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnIdle(Owner, Pinsel*) override;
    bool AcceptsForm(FormBase* form) override { return dynamic_cast<FormBaseSingle*>(form) != nullptr; }
    bool WantsPixelCentre(FormBase*) override { return false; }
};

class Pinsel::UIDrag : public Pinsel::UI {
public:
    ~UIDrag() override { delete mask; }

    bool OnButtonDown(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnButtonUp(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnMove(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnKeyDown(Owner, Pinsel*, int key, int repeat) override;
    bool OnKeyUp(Owner, Pinsel*, int key, int repeat) override;
    bool OnIdle(Owner, Pinsel*) override;
    void* GetParamBlock(std::int32_t& size) override {
        size = 1;
        return &rubberBand;
    }
    bool AcceptsForm(FormBase* form) override { return dynamic_cast<FormBaseDrag*>(form) != nullptr; }
    bool WantsPixelCentre(FormBase* form) override;

    // The rectangle for a drag from start to current under the constraint
    // mode; fixed size moves start with the pointer.
    virtual void ComputeRect(TmpPoint<float>& start, const TmpPoint<float>& current, TmpPoint<float>& rectStart,
                             TmpPoint<float>& rectEnd);
    virtual void DrawFeedback(Pinsel* engine, const TmpPoint<float>& rs, const TmpPoint<float>& re);
    virtual void EraseFeedback(Pinsel* engine);
    // Builds the mask over the rectangle and applies it; answers the touched
    // rectangle (invalid when nothing was applied).
    virtual TmpRect<float> ApplyDrag(Owner owner, Pinsel* engine, const TmpPoint<float>& rs,
                                     const TmpPoint<float>& re);

    enum ConstraintMode : std::int32_t { Free = 0, Square = 1, FixedWidth = 2, FixedHeight = 3, FixedSize = 4 };

    TmpPoint<float> lastPointer;
    TmpPoint<float> start;
    TmpPoint<float> rectStart;
    TmpPoint<float> rectEnd;
    std::uint8_t constrained = 0;
    std::uint8_t fromCentre = 0;
    float fixedWidth = 100.0f;
    float fixedHeight = 100.0f;
    std::int32_t constraintMode = Free;
    FBitmap* mask = nullptr;  // the last application's, owned
    std::uint8_t shiftConstraint = 1;
    std::uint8_t postStatus = 1;
    std::uint8_t rubberBand = 1;  // the parameter block: 0 applies live

private:
    void PostDragStatus(Pinsel* engine, bool startChanged, bool endChanged);
    TmpPoint<float> Constrain(Pinsel* engine, TmpPoint<float> p);
    void ReleaseRubberBand(Owner owner, Pinsel* engine);
    void ReleaseLive(Owner owner, Pinsel* engine);
};

class Pinsel::UILasso : public Pinsel::UI {
public:
    bool OnButtonDown(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnButtonUp(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnMove(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnIdle(Owner, Pinsel*) override;
    bool AcceptsForm(FormBase* form) override { return dynamic_cast<FormBasePolygon*>(form) != nullptr; }

    TmpPoint<float> lastPoint;
    std::int32_t pointCounter = 0;

private:
    void AddPoint(Pinsel* engine, FormBasePolygon* form, const TmpPoint<float>& p);
};

}  // namespace VQ
