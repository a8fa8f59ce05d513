/*
 * Drives the gradation drag action AidGrad. InstallGradationDragAccess stores the gradation
 * callbacks in a function-local static and registers a hook that makes new AidGrad objects. Start
 * marks gradation sources that need no drag as placed and may apply at once. Otherwise a button
 * press starts a drag while a source of the paint composition is still waiting and a visible
 * preview exists. Moves show info and guides, with Shift constraining the line. Button up gives
 * the waiting source its shape and applies. ApplyGradation runs the composition on the preview
 * layer with the engine's target, pending form and composition swapped out, then restores them and
 * deletes the preview.
 */
#include "engine/tools/edit_grad.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/commands.h"
#include "engine/tools/edit_texts.h"
#include "engine/tools/input_styles.h"
#include "engine/tools/status_info.h"
#include "engine/vector/gstroke.h"

namespace VQ {

namespace {

// A function-local static, so it exists before the first install and is copied over as a whole by
// each install.
GradationDragAccess& Access() {
    static GradationDragAccess access;
    return access;
}

bool Waiting(FBitmap* source) {
    const GradationDragAccess& a = Access();
    // A gradation source not yet placed counts as waiting. A missing isGradation or isPlaced
    // callback means nothing waits.
    return source && a.isGradation && a.isPlaced && a.isGradation(source) && !a.isPlaced(source);
}

// Truncates toward zero: (-1.5, 2.7) becomes (-1, 2).
TmpPoint<int> GradWhole(const TmpPoint<float>& p) { return {static_cast<int>(p.x), static_cast<int>(p.y)}; }

TmpPoint<float> GradFloat(const TmpPoint<int>& p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

}  // namespace

void InstallGradationDragAccess(const GradationDragAccess& access) {
    Access() = access;
    // The installed hooks are read, changed and reinstalled, so hooks other than makeGradationDrag
    // are kept.
    GradationSourceHooks hooks = InstalledGradationSourceHooks();
    hooks.makeGradationDrag = [](Pinsel::Owner owner, bool shared) -> Pinsel::Aid* {
        return new AidGrad(owner, shared);
    };
    InstallGradationSourceHooks(hooks);
}

const GradationDragAccess& InstalledGradationDragAccess() { return Access(); }

const char* AidGrad::UndoName() { return Texts::AidNameGrad; }

FBitmap* AidGrad::PreviewTarget(Pinsel* engine) const {
    FBitmap* target = engine->target;
    if (!target) return nullptr;
    // The first visible child of the target that is among the floating layers is used; otherwise
    // the target itself.
    for (int i = 0; i < target->GetChildCount(); ++i) {
        FBitmap* child = target->GetChild(i);
        if (child && child->visible && child->FindInActiveChildren()) return child;
    }
    return target;
}

Pinsel::ComposeBitmap* AidGrad::GetPaintComposition(Pinsel* engine) const {
    // A non-shared action uses its command's composition, which the dynamic_cast may turn into
    // null.
    if (!sharedComposition && engine->command)
        return dynamic_cast<Pinsel::ComposeBitmap*>(engine->command->composition);
    return engine->paintComposition;
}

FBitmap* AidGrad::FindGradLayer(Pinsel* engine) const {
    FBitmap* t = PreviewTarget(engine);
    Pinsel::ComposeBitmap* c = GetPaintComposition(engine);
    // Without a visible preview layer nothing waits. The colour source is checked before the
    // second source.
    if (!t || !t->previewLayer || !t->previewLayer->visible || !c) return nullptr;
    if (Waiting(c->colourSource)) return c->colourSource;
    if (Waiting(c->secondSource)) return c->secondSource;
    return nullptr;
}

void AidGrad::RemovePreview(Pinsel* engine) {
    FBitmap* t = PreviewTarget(engine);
    if (!t || !t->previewLayer) return;
    FBitmap* preview = t->previewLayer;
    // The preview is detached from the target before it is deleted.
    t->SetPreviewLayer(nullptr);
    delete preview;
}

void AidGrad::Start(Pinsel* engine) {
    const GradationDragAccess& a = Access();
    bool marked = false;
    if (Pinsel::ComposeBitmap* c = GetPaintComposition(engine); c && a.isGradation && a.needsDrag && a.setPlaced) {
        for (FBitmap* source : {c->colourSource, c->secondSource}) {
            if (source && a.isGradation(source) && !a.needsDrag(source)) {
                a.setPlaced(source, true);  // shape-following: nothing to drag
                marked = true;
            }
        }
    }
    // Sources that follow a shape need no drag. When any were marked and none is still waiting,
    // the gradation is applied at once.
    if (marked && !FindGradLayer(engine)) ApplyGradation(owner, engine);
}

bool AidGrad::OnButtonDown(Owner, Pinsel* engine, const Point& point, int, bool, int) {
    Point p = point;
    engine->SnapToGrid(p.x, p.y);
    if (FindGradLayer(engine)) {
        start = end = GradWhole(p);
        auto* drag = engine->command ? dynamic_cast<Pinsel::UIDrag*>(engine->command->GetUI()) : nullptr;
        // With Ctrl held under a drag UI, the line starts at the drag's start point instead of the
        // click.
        if ((engine->keyState & Pinsel::kCtrlHeld) && drag) start = end = GradWhole(drag->start);
        engine->ResetInfo();
        engine->PostColorInfo(GradFloat(end));
        engine->PostPointInfo(GradFloat(start), 5);
        engine->PostPointInfo(GradFloat(end), 6);
        engine->PostInfo(new Pinsel::InfoDist(static_cast<float>(end.x - start.x), static_cast<float>(end.y - start.y)));
        engine->CaptureMouse(0, 0);
        active = 1;
    }
    constrained = 0;
    // lastPoint is reset even when no drag starts, so key presses replay from start.
    lastPoint = GradFloat(start);
    return true;
}

bool AidGrad::OnMove(Owner, Pinsel* engine, const Point& point, int, bool, int) {
    if (!CanRun(engine)) return true;
    lastPoint = point;
    Point p = point;
    engine->SnapToGrid(p.x, p.y);
    if (engine->keyState & Pinsel::kShiftHeld) {
        // Horizontal, vertical or a 45-degree diagonal of the shorter side.
        int dx = static_cast<int>(p.x - start.x), dy = static_cast<int>(p.y - start.y);
        const int ax = std::abs(dx), ay = std::abs(dy);
        const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
        // A 10x3 offset becomes horizontal because 3 is less than 5. A 10x7 offset becomes the
        // diagonal (7,7).
        if (ax < ay / 2)
            dx = 0;
        else if (ay < ax / 2)
            dy = 0;
        else if (ay < ax)
            dx = ay * sx;
        else
            dy = ax * sy;
        p = {static_cast<float>(start.x + dx), static_cast<float>(start.y + dy)};
        constrained = 1;
    } else {
        constrained = 0;
    }
    // An end point with the same whole coordinates redraws nothing.
    if (static_cast<int>(p.x) == end.x && static_cast<int>(p.y) == end.y) return true;
    FBitmap* grad = FindGradLayer(engine);
    if (active) {
        engine->ResetInfo();
        engine->PostColorInfo(p);
        engine->PostPointInfo(p, 6);
        engine->PostInfo(new Pinsel::InfoDist(p.x - start.x, p.y - start.y));
        engine->ClearLayerGuides(0);
        if (grad && engine->guideLayer && Access().makeGuide) {
            FBitmap::GuideRow row;
            Access().makeGuide(grad, row, GradFloat(start), p);
            engine->guideLayer->AddGuides(row, 0, true);
        }
    } else {
        engine->ClearLayerGuides(0);
        engine->PostSizeInfo(p);
    }
    end = GradWhole(p);
    // The label the pointer carries names the gradation waiting.
    Pinsel::ComposeBitmap* c = GetPaintComposition(engine);
    const bool second = grad && c && grad == c->secondSource;
    Array<GStroke*> shapes(0, 1);
    auto* label = new GStrokeString(second ? Texts::GradGuideAlpha : Texts::GradGuideColour, {0, 0});
    label->Place(p, -1);
    shapes.Add(label);
    engine->AddLayerGuides(shapes, 0);
    // The label strokes are deleted here after AddLayerGuides has been given them.
    for (GStroke* shape : shapes) delete shape;
    return true;
}

bool AidGrad::OnButtonUp(Owner owner, Pinsel* engine, const Point&, int, bool, int) {
    if (active && CanRun(engine)) {
        engine->ClearLayerGuides(0);
        engine->ReleaseMouse(0, 0);
        // A drag under 2 pixels on both axes places nothing.
        if (std::abs(end.x - start.x) >= 2 || std::abs(end.y - start.y) >= 2) {
            FBitmap* grad = FindGradLayer(engine);
            TmpPoint<int> s = start, e = end;
            FBitmap* t = PreviewTarget(engine);
            // For a floating preview target the ends are made relative to its offset.
            if (t && t->FindInActiveChildren()) {
                s = {s.x - t->offset.x, s.y - t->offset.y};
                e = {e.x - t->offset.x, e.y - t->offset.y};
            }
            if (grad && Access().setShape && Access().setPlaced) {
                Access().setShape(grad, GradFloat(s), GradFloat(e));
                Access().setPlaced(grad, true);
            }
            // The gradation is applied here only when CanRun fails after the placement.
            if (!CanRun(engine)) ApplyGradation(owner, engine);
        }
    }
    active = 0;
    engine->ResetInfo();
    return true;
}

bool AidGrad::OnRightButtonDown(Owner, Pinsel* engine, const Point&, int, bool, int) {
    // A right click outside a drag drops the preview and ends the action.
    if (!active) {
        RemovePreview(engine);
        done = 1;
    }
    return true;
}

bool AidGrad::OnKeyDown(Owner owner, Pinsel* engine, int, int) {
    // Any key replays the last pointer point when the line is unconstrained. A key up replays it
    // when the line is constrained. This way a modifier change redraws the line without moving the
    // pointer.
    if (!constrained) OnMove(owner, engine, lastPoint, 65535, false, -1);
    return true;
}

bool AidGrad::OnKeyUp(Owner owner, Pinsel* engine, int, int) {
    if (constrained) OnMove(owner, engine, lastPoint, 65535, false, -1);
    return true;
}

void AidGrad::Finish(Pinsel* engine) {
    engine->ClearLayerGuides(0);
    RemovePreview(engine);
}

void AidGrad::ApplyGradation(Owner owner, Pinsel* engine) {
    // done is set first, so the action ends even when there is no preview to apply.
    done = 1;
    FBitmap* t = PreviewTarget(engine);
    if (!t || !t->previewLayer) return;
    FBitmap* preview = t->previewLayer;
    Pinsel::ComposeBitmap* c = GetPaintComposition(engine);
    // The target, pending form and composition are swapped for the run and restored afterwards,
    // even after an Err.
    FBitmap* savedTarget = engine->target;
    Pinsel::FormBase* savedForm = engine->pendingForm;
    Pinsel::Compose* savedComposition = engine->composition;
    if (c) {
        engine->target = t;
        engine->pendingForm = nullptr;
        engine->composition = c;
        c->SetDirect(engine, preview);
        FBitmapRoot* root = engine->GetDocumentRoot();
        FBitmap* mask = root && root->GetPlaneCount() > 0 ? root->GetPlane(0) : nullptr;
        try {
            if (c->Begin(owner, engine)) {
                const bool visible = mask && mask->visible;
                // The selection mask is hidden during the apply so it does not limit the
                // gradation, and its visibility is restored afterwards.
                if (mask) mask->visible = false;
                const TmpPoint<int> previewOffset = preview->offset;
                TmpPoint<int> at;
                t->GetAbsoluteOffset(at, false, engine->guideLayer);
                // The preview is moved to the target's absolute offset for the apply, and its own
                // offset is put back after.
                preview->offset = at;
                try {
                    c->Apply(owner, engine, preview, nullptr);
                } catch (Err) {
                    // The composition keeps what it recorded; the action ends.
                }
                preview->SetOffset(previewOffset, true);
                if (mask) mask->visible = visible;
                c->End(owner, engine);
            }
        } catch (Err) {
        }
        engine->target = savedTarget;
        c->ResetDirect(engine);
        engine->pendingForm = savedForm;
        engine->composition = savedComposition;
    }
    // The preview is deleted on every path once the gradation has been applied or skipped.
    RemovePreview(engine);
}

}  // namespace VQ
