#pragma once
// The gradation drag: after a paint stroke whose source is a gradation, the
// user drags where each gradation (colour, then transparency) starts and
// ends; when none is left to place, the stroke's preview is composed into
// the label once more with the placed gradations and removed.
//
// The gradation layer lives above the tool engine; it is reached through
// GradationDragAccess, which InstallGradationDrag<Grad>() fills for the
// gradation layer class (the application calls it at start-up, after the
// gradation layer is installed).

#include <cstdint>
#include <functional>

#include "engine/tools/compositions.h"
#include "engine/tools/pinsel.h"

namespace VQ {

struct GradationDragAccess {
    std::function<bool(FBitmap*)> isGradation;
    std::function<bool(FBitmap*)> isPlaced;
    std::function<void(FBitmap*, bool)> setPlaced;
    // Placed by a drag (false: a shape-following gradation, placed at once).
    std::function<bool(FBitmap*)> needsDrag;
    std::function<void(FBitmap*, TmpPoint<float>, TmpPoint<float>)> setShape;
    // Appends the outline guides of a drag from p0 to p1.
    std::function<void(FBitmap*, FBitmap::GuideRow&, TmpPoint<float>, TmpPoint<float>)> makeGuide;
};

// Installs the access and adds the drag's maker to the paint composition's
// gradation hooks (keeping the hooks already there).
void InstallGradationDragAccess(const GradationDragAccess& access);
const GradationDragAccess& InstalledGradationDragAccess();

template <class Grad>
void InstallGradationDrag() {
    GradationDragAccess a;
    a.isGradation = [](FBitmap* l) { return dynamic_cast<Grad*>(l) != nullptr; };
    a.isPlaced = [](FBitmap* l) { return static_cast<Grad*>(l)->placed; };
    a.setPlaced = [](FBitmap* l, bool v) { static_cast<Grad*>(l)->placed = v; };
    a.needsDrag = [](FBitmap* l) { return static_cast<Grad*>(l)->kind != Grad::ShapeFollowing; };
    a.setShape = [](FBitmap* l, TmpPoint<float> p0, TmpPoint<float> p1) { static_cast<Grad*>(l)->SetShape(p0, p1); };
    a.makeGuide = [](FBitmap* l, FBitmap::GuideRow& row, TmpPoint<float> p0, TmpPoint<float> p1) {
        static_cast<Grad*>(l)->MakeGuide(row, p0, p1);
    };
    InstallGradationDragAccess(a);
}

class AidGrad : public Pinsel::Aid {
public:
    AidGrad(Owner owner, bool sharedComposition) : Aid(owner), sharedComposition(sharedComposition ? 1 : 0) {}

    bool OnButtonDown(Owner owner, Pinsel* engine, const Point& p, int, bool, int) override;
    bool OnButtonUp(Owner owner, Pinsel* engine, const Point& p, int, bool, int) override;
    bool OnRightButtonDown(Owner owner, Pinsel* engine, const Point& p, int, bool, int) override;
    bool OnMove(Owner owner, Pinsel* engine, const Point& p, int, bool, int) override;
    bool OnKeyDown(Owner owner, Pinsel* engine, int key, int repeat) override;
    bool OnKeyUp(Owner owner, Pinsel* engine, int key, int repeat) override;
    bool CanRun(Pinsel* engine) override { return FindGradLayer(engine) != nullptr; }
    void Start(Pinsel* engine) override;
    void Finish(Pinsel* engine) override;
    const char* UndoName() override;
    bool TakesInput() override { return true; }

    FBitmap* PreviewTarget(Pinsel* engine) const;
    Pinsel::ComposeBitmap* GetPaintComposition(Pinsel* engine) const;
    // The next gradation source waiting for its drag, or null.
    FBitmap* FindGradLayer(Pinsel* engine) const;
    void RemovePreview(Pinsel* engine);
    // Composes the preview into the label with the placed gradations; done.
    void ApplyGradation(Owner owner, Pinsel* engine);

    TmpPoint<int> start;
    TmpPoint<int> end;
    std::uint8_t sharedComposition;
    std::uint8_t constrained = 0;
    TmpPoint<float> lastPoint;
};

}  // namespace VQ
