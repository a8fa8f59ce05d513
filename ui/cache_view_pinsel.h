#pragma once
// The tool engine of a dialog preview, and the adaptor through which a
// view hands its events to a tool engine.

#include "engine/display/cache_view_base.h"
#include "engine/display/path_views.h"
#include "engine/tools/drafter.h"
#include "engine/tools/pinsel.h"

namespace VQ {

class CCacheViewPinsel : public Pinsel {
public:
    using Pinsel::Pinsel;
    ~CCacheViewPinsel() override = default;
    // A preview redraws on its own timer; nothing is drawn at once.
    void RedrawRect(Owner, Pinsel*, Compose*, const TmpRect<float>&) override {}
};

// Writes the view's grid and snap into the tool engine, and the grid, snap
// and path view into its vector edit context (whose snapping and pick
// tolerances read them), for one event, and calls the engine's entries.
// The tool engine has no field for the path view; the adaptor keeps the
// lent one for the engine's host to read.
class PinselInput : public ViewInputTarget {
public:
    PinselInput(Pinsel& engine, Pinsel::Owner owner) : engine_(engine), owner_(owner) {}

    void SetViewState(float gridX, float gridY, bool snap, PathViewTmp* pathView) override {
        engine_.gridX = gridX;
        engine_.gridY = gridY;
        engine_.snapToGrid = snap ? 1 : 0;
        pathView_ = pathView;
        if (FStroke::Drafter* drafter = engine_.drafter) {
            drafter->gridX = gridX;
            drafter->gridY = gridY;
            drafter->snap = snap ? 1 : 0;
            drafter->view = pathView;
        }
    }
    void ButtonDown(int, TmpPoint<float> p, int pressure, bool eraser, int hit) override {
        engine_.ButtonDown(owner_, p, pressure, eraser, hit);
    }
    void ButtonUp(int, TmpPoint<float> p, int pressure, bool eraser, int hit) override {
        engine_.ButtonUp(owner_, p, pressure, eraser, hit);
    }
    void Move(int, TmpPoint<float> p, int pressure, bool eraser, int hit) override {
        engine_.Move(owner_, p, pressure, eraser, hit);
    }
    void KeyDown(int key, int repeat, int) override { engine_.KeyDown(owner_, key, repeat); }
    void KeyUp(int key, int repeat, int) override { engine_.KeyUp(owner_, key, repeat); }
    PathViewTmp* CurrentPathView() const { return pathView_; }

private:
    Pinsel& engine_;
    Pinsel::Owner owner_;
    PathViewTmp* pathView_ = nullptr;
};

}  // namespace VQ
