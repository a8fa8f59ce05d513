// The view's pointer, key, idle and timer entries: a running edit action
// that takes input gets the event first, else a press may start a drag of
// the selection or of floating layers, else the current command (and, for
// vector layers, the drafter) gets it.

#include <cmath>
#include <memory>

#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/aid_makers.h"
#include "engine/tools/drafter.h"
#include "engine/tools/pinsel.h"

namespace VQ {

namespace {

// A function-local static, created on first use. InstallAidMakers overwrites it by assignment, and
// every drag and nudge reads it at call time.
AidMakers& Makers() {
    static AidMakers makers;
    return makers;
}

using Point = TmpPoint<float>;

Point Snapped(const Point& p, bool centre) {
    Point out;
    SnapPoint(out, p, centre);
    return out;
}

// Flooring first (no centre) makes the casts exact for in-range values. For example, (2.9, 3.9)
// becomes (2, 3), the point the drag makers receive.
TmpPoint<int> WholePixel(const Point& p) {
    const Point s = Snapped(p, false);
    return TmpPoint<int>(static_cast<int>(s.x), static_cast<int>(s.y));
}

// Sets inAidCall around a call into an action; a nested call keeps it set.
class AidCall {
public:
    // The previous inAidCall is saved and restored in the destructor. Nested calls therefore keep
    // it at 1 until the outermost one returns, and it is restored even when the action throws Err,
    // because the destructor runs during unwinding.
    explicit AidCall(Pinsel& engine) : engine_(engine), saved_(engine.inAidCall) { engine.inAidCall = 1; }
    ~AidCall() { engine_.inAidCall = saved_; }
    AidCall(const AidCall&) = delete;
    AidCall& operator=(const AidCall&) = delete;

private:
    Pinsel& engine_;
    std::uint8_t saved_;
};

// Runs work; an engine error resets the engine. False after an error.
template <class Work>
bool Guarded(Pinsel& engine, Work&& work) {
    // Only Err is caught, and ResetAfterError then hands any open undo group over. Every public
    // entry wraps its work this way, so an engine error never leaves an entry by throwing.
    try {
        work();
        return true;
    } catch (Err) {
        engine.ResetAfterError();
        return false;
    }
}

// Caps Lock counts as on when the host state and capsLockInverted differ. For example, host off
// with capsLockInverted set reads as on.
bool CapsLock(const Pinsel& engine) { return VQGlobal::IsCapsLock() != (engine.capsLockInverted != 0); }

// A check that is not installed counts as a refusal.
bool Allowed(const std::function<bool(Pinsel*)>& check, Pinsel* engine) { return check && check(engine); }

// No action blocks input, drags are enabled and the command is idle.
bool NudgeConditions(Pinsel& engine) {
    // An action that blocks input, disabled drags or a busy command each rule out nudges and
    // drags.
    Pinsel::Aid* current = engine.CurrentAid();
    if (current && current->BlocksInput()) return false;
    if (engine.dragsDisabled) return false;
    return !engine.command || !engine.command->IsBusy();
}

bool DragConditions(Pinsel& engine) {
    // Drags also need a command whose AllowsSelectionDrag agrees; nudges do not.
    return NudgeConditions(engine) && engine.command && engine.command->AllowsSelectionDrag(&engine);
}

enum class Hit { None, Floating, Selected };

Hit HitAt(Pinsel& engine, TmpPoint<int> p) {
    FBitmapRoot* root = engine.GetDocumentRoot();
    if (!root) return Hit::None;
    // A floating child under the point wins over the selection. The drag code is then 3 rather
    // than 2.
    if (root->HitActiveChild(p)) return Hit::Floating;
    if (root->IsPointSelected(p)) return Hit::Selected;
    return Hit::None;
}

// A maker that is installed but fails to build its action only retires
// the current one.
template <class Maker, class Arg>
void RunMade(Pinsel& engine, const Maker& maker, Pinsel::Owner owner, Arg arg, int code) {
    if (!maker) return;
    engine.RunAid(maker(owner, arg), code);
}

// Press step of a drag; true when one was started.
bool StartDrag(Pinsel& engine, Pinsel::Owner owner, const Point& p) {
    // With Caps Lock on and inverting allowed, only selectionMoveDrag is tried, with code 1. A
    // miss returns false without trying moveDrag. With inverting refused, the press falls through
    // to moveDrag, with code 3 on a floating child and 2 on the selection.
    if (!DragConditions(engine)) return false;
    const AidMakers& makers = Makers();
    const TmpPoint<int> at = WholePixel(p);
    if (CapsLock(engine) && Allowed(makers.selectionInvertAllowed, &engine)) {
        if (HitAt(engine, at) == Hit::None || !makers.selectionMoveDrag) return false;
        RunMade(engine, makers.selectionMoveDrag, owner, at, 1);
        return true;
    }
    if (!Allowed(makers.moveDragAllowed, &engine)) return false;
    const Hit hit = HitAt(engine, at);
    if (hit == Hit::None || !makers.moveDrag) return false;
    RunMade(engine, makers.moveDrag, owner, at, hit == Hit::Floating ? 3 : 2);
    return true;
}

Point NudgeOffset(int key, std::uint8_t keyState, float step) {
    Point dir(0, 0);
    switch (key) {
        case Pinsel::kKeyLeft: dir = Point(-1, 0); break;
        case Pinsel::kKeyRight: dir = Point(1, 0); break;
        case Pinsel::kKeyUp: dir = Point(0, -1); break;
        case Pinsel::kKeyDown: dir = Point(0, 1); break;
        default: break;
    }
    // Shift multiplies the step by 10 and Ctrl by 5, so both together give 50. For example,
    // Shift+Ctrl with Up and step 1 gives (0, -50). A non-arrow key gives a zero offset.
    float distance = step;
    if (keyState & Pinsel::kShiftHeld) distance *= 10.0f;
    if (keyState & Pinsel::kCtrlHeld) distance *= 5.0f;
    return Point(dir.x * distance, dir.y * distance);
}

// Relies on the four arrow constants being contiguous from kKeyLeft to kKeyDown.
bool IsArrow(int key) { return key >= Pinsel::kKeyLeft && key <= Pinsel::kKeyDown; }

void Nudge(Pinsel& engine, Pinsel::Owner owner, int key) {
    if (!IsArrow(key) || !NudgeConditions(engine)) return;
    const AidMakers& makers = Makers();
    const Point offset = NudgeOffset(key, engine.keyState, engine.nudgeStep);
    // Path commands nudge the drafter's active vector points instead, and only when the target is
    // visible. editKind is set to 4 before the vector move runs.
    if (engine.IsPathCommand()) {
        if (!engine.target || !engine.target->visible || !engine.drafter || !engine.drafter->HasActivePoints()) return;
        if (!makers.vectorMove) return;
        engine.editKind = 4;
        engine.drafter->RunAid(makers.vectorMove(owner, offset));
        return;
    }
    // Selection moves take whole pixels: the float offset is truncated toward zero. Shift with
    // step 0.25 gives 2.5, which becomes 2; step 0.5 gives 0. If inverting is refused, Caps Lock
    // blocks the nudge entirely.
    if (CapsLock(engine)) {
        if (Allowed(makers.selectionInvertAllowed, &engine))
            RunMade(engine, makers.selectionMove, owner,
                    TmpPoint<int>(static_cast<int>(offset.x), static_cast<int>(offset.y)), 5);
        return;
    }
    if (Allowed(makers.moveDragAllowed, &engine)) RunMade(engine, makers.move, owner, offset, 6);
}

void SetModifier(std::uint8_t& state, int key, bool down) {
    // A key that is not a modifier leaves bit at 0, so the state is unchanged.
    std::uint8_t bit = 0;
    if (key == Pinsel::kKeyTab) bit = Pinsel::kTabHeld;
    if (key == Pinsel::kKeyShift) bit = Pinsel::kShiftHeld;
    if (key == Pinsel::kKeyCtrl) bit = Pinsel::kCtrlHeld;
    state = down ? static_cast<std::uint8_t>(state | bit) : static_cast<std::uint8_t>(state & ~bit);
}

// The pointer events of the five entries, as member pointers of the three
// receivers.
struct PointerRoute {
    // Both members are called through these pointers, so one dispatch path serves all five pointer
    // events.
    bool (Pinsel::Evt::*evt)(Pinsel::Owner, Pinsel*, const Point&, int, bool, int);
    void (FStroke::Drafter::*drafter)(FStroke::Drafter::Owner, const Point&);
};

constexpr PointerRoute kDownRoute{&Pinsel::Evt::OnButtonDown, &FStroke::Drafter::ButtonDown};
constexpr PointerRoute kMoveRoute{&Pinsel::Evt::OnMove, &FStroke::Drafter::Move};
constexpr PointerRoute kUpRoute{&Pinsel::Evt::OnButtonUp, &FStroke::Drafter::ButtonUp};
constexpr PointerRoute kRightDownRoute{&Pinsel::Evt::OnRightButtonDown, &FStroke::Drafter::RightButtonDown};
constexpr PointerRoute kRightUpRoute{&Pinsel::Evt::OnRightButtonUp, &FStroke::Drafter::RightButtonUp};

struct PointerEvent {
    Pinsel::Owner owner;
    Point p;
    int pressure;
    bool eraser;
    int guideHit;
};

// True when an input action exists (whether or not it got the event).
bool ToInputAid(Pinsel& engine, const PointerRoute& route, const PointerEvent& e) {
    Pinsel::Aid* aid = engine.InputAid();
    if (!aid) return false;
    // A nested dispatch made from inside an action call is swallowed but still reported as
    // handled. The running action is therefore never re-entered and the command does not get the
    // event either.
    if (engine.inAidCall) return true;
    // The point is snapped the way this action asks for. Its run code becomes editKind before the
    // call.
    const Point q = Snapped(e.p, aid->WantsPixelCentre());
    engine.editKind = aid->runCode;
    AidCall call(engine);
    (aid->*route.evt)(e.owner, &engine, q, e.pressure, e.eraser, e.guideHit);
    return true;
}

bool ToCommand(Pinsel& engine, const PointerRoute& route, const PointerEvent& e) {
    if (!engine.CanUseCommand()) return false;
    Pinsel::Cmd* cmd = engine.command;
    const Point q = Snapped(e.p, cmd->WantsPixelCentre());
    engine.editKind = cmd->kind;
    (cmd->*route.evt)(e.owner, &engine, q, e.pressure, e.eraser, e.guideHit);
    // The drafter gets the same snapped point after the command, and only on a visible target.
    // CanUseCommand has already made sure target is non-null.
    if (engine.target && engine.target->visible && engine.drafter) (engine.drafter->*route.drafter)(e.owner, q);
    return true;
}

}  // namespace

void SnapPoint(TmpPoint<float>& out, const TmpPoint<float>& point, bool centre) {
    // With centre, adding 0.5 before the floor rounds to the nearest pixel, with halves going up.
    // For example, -0.5 gives 0 with centre and -1 without; 0.49 gives 0 with centre.
    const float shift = centre ? 0.5f : 0.0f;
    out = TmpPoint<float>(std::floor(point.x + shift), std::floor(point.y + shift));
}

void InstallAidMakers(const AidMakers& makers) { Makers() = makers; }

const AidMakers& InstalledAidMakers() { return Makers(); }

// ---- edit actions --------------------------------------------------------------

Pinsel::Aid* Pinsel::InputAid() {
    for (;;) {
        Aid* current = CurrentAid();
        if (!current) return nullptr;
        // Inside an action call the action may still be running up the
        // stack: retiring it there would delete it under its own feet.
        const bool retire = !inAidCall && (current->IsDone() || !current->CanRun(this));
        // An action that takes no input stays current, but the result is null, so the command gets
        // the events.
        if (!retire) return current->TakesInput() && !current->IsDone() ? current : nullptr;
        // If the current action is still in place after RunAid, retiring failed (no root, or an
        // Err). Returning null then prevents an endless loop.
        RunAid(nullptr, 0);
        if (CurrentAid() == current) return nullptr;
    }
}

void Pinsel::RunAid(Aid* aid, int code) {
    // Ownership is taken at once, so the incoming action is deleted on every early return,
    // including when there is no document root.
    std::unique_ptr<Aid> incoming(aid);
    Guarded(*this, [&] {
        FBitmapRoot* root = GetDocumentRoot();
        if (!root) return;
        // An open group is handed over before the old action finishes, so records from the old
        // action and the new one never share a group.
        if (IsUndoGroupOpen()) HandOverOpenGroup();
        if (Aid* current = dynamic_cast<Aid*>(root->CurrentAid())) {
            root->PopAid();
            std::unique_ptr<Aid> old(current);
            // Finish runs inside AidCall. The unique_ptr deletes the old action even if Finish
            // throws.
            AidCall call(*this);
            old->Finish(this);
            if (root->CurrentAid()) cursorSlots[2] = 0;
        }
        if (guideLayer) guideLayer->ClearGuides(0, true);
        StartAid(incoming.release(), code);
    });
    // The busy state ends even when Guarded caught an error.
    EndBusyState();
}

void Pinsel::StartAid(Aid* aid, int code) {
    std::unique_ptr<Aid> incoming(aid);
    FBitmapRoot* root = GetDocumentRoot();
    if (!root) return;
    const bool hadCurrent = root->CurrentAid() != nullptr;
    if (incoming) {
        // The action is pushed before Start and owned by the root's stack from then on. An Err
        // thrown out of Start therefore leaves it current instead of deleting it.
        root->PushAid(incoming.get());
        Aid* started = incoming.release();
        started->runCode = code;
        // editKind follows only the first action on an empty stack; a subsidiary action leaves it
        // alone.
        if (!hadCurrent) editKind = code;
        AidCall call(*this);
        started->Start(this);
    }
    // Every done action on top is popped and finished, including ones beneath that an action
    // finished during its Start.
    while (Aid* current = dynamic_cast<Aid*>(root->CurrentAid())) {
        if (!current->IsDone()) break;
        root->PopAid();
        std::unique_ptr<Aid> finished(current);
        AidCall call(*this);
        finished->Finish(this);
    }
    // Cursor slot 2 is 1 exactly while some action remains on the stack.
    cursorSlots[2] = root->CurrentAid() ? 1 : 0;
}

// ---- target and command --------------------------------------------------------

void Pinsel::RedirectTarget(bool forced) {
    // savedTarget is cleared first, so a RestoreTarget after any early return leaves target alone.
    savedTarget = nullptr;
    // Unless forced, redirection applies only to a raster-paint command with no action running.
    if (!forced && (CurrentAid() || !command || !command->IsRasterPaint())) return;
    if (!target || target->GetChildCount() == 0) return;
    FBitmapRoot* root = GetDocumentRoot();
    if (!root) return;
    for (int i = 0; i < target->GetChildCount(); ++i) {
        FBitmap* child = target->GetChild(i);
        // The first visible child that is also an active child of the root takes over the target
        // for one event; hidden ones are skipped.
        if (child && child->visible && root->HasActiveChild(child)) {
            savedTarget = target;
            target = child;
            return;
        }
    }
}

void Pinsel::RestoreTarget() {
    if (savedTarget) target = savedTarget;
    savedTarget = nullptr;
}

bool Pinsel::CanUseCommand() const {
    if (!command || !target) return false;
    // A vector-model target accepts only a command that has a path command.
    return !target->vectorModel || command->HasPathCmd();
}

void Pinsel::ResetAfterError() {
    // The target must not keep recording into a group the host now owns.
    if (composition) composition->SetTargetFlag(this, nullptr);
    // Records made before the error survive as a closed group, owned by whoever opened it.
    HandOverOpenGroup();
    currentUndo = nullptr;
    pendingForm = nullptr;
    composition = nullptr;
}

// ---- pointer entries -------------------------------------------------------------

bool Pinsel::PressStartsDrag(const TmpPoint<float>& p) {
    // Makes the same decision as StartDrag but starts nothing.
    if (!DragConditions(*this)) return false;
    const AidMakers& makers = Makers();
    const TmpPoint<int> at = WholePixel(p);
    if (CapsLock(*this) && Allowed(makers.selectionInvertAllowed, this))
        return makers.selectionMoveDrag && HitAt(*this, at) != Hit::None;
    return Allowed(makers.moveDragAllowed, this) && makers.moveDrag && HitAt(*this, at) != Hit::None;
}

void Pinsel::ButtonDown(Owner owner, const TmpPoint<float>& p, int pressure, bool eraser, int guideHit) {
    const PointerEvent e{owner, p, pressure, eraser, guideHit};
    bool dragStarted = false;
    Guarded(*this, [&] {
        RedirectTarget(false);
        if (!target || !guideLayer) return;
        // The order is: an input action, then a drag, then the command.
        if (ToInputAid(*this, kDownRoute, e)) return;
        if (StartDrag(*this, owner, p)) {
            dragStarted = true;
            return;
        }
        ToCommand(*this, kDownRoute, e);
    });
    // RunAid closed the busy state of a drag already.
    if (!dragStarted) EndBusyState();
    // This runs even after an error, because Guarded caught it.
    RestoreTarget();
}

void Pinsel::Move(Owner owner, const TmpPoint<float>& p, int pressure, bool eraser, int guideHit) {
    const PointerEvent e{owner, p, pressure, eraser, guideHit};
    Guarded(*this, [&] {
        // Cursor slot 0 is reset on every move and set to 5 only while a press here would start a
        // move drag.
        cursorSlots[0] = 0;
        RedirectTarget(false);
        if (!target || !guideLayer) return;
        if (ToInputAid(*this, kMoveRoute, e)) return;
        if (DragConditions(*this) && Allowed(Makers().moveDragAllowed, this) &&
            HitAt(*this, WholePixel(p)) != Hit::None)
            cursorSlots[0] = 5;
        // Size info is posted only when no usable command took the move.
        if (!ToCommand(*this, kMoveRoute, e)) PostSizeInfo(Snapped(p, false));
    });
    EndBusyState();
    RestoreTarget();
}

namespace {

// Same order as ButtonDown, but these events never start a drag.
void PlainPointer(Pinsel& engine, const PointerRoute& route, const PointerEvent& e) {
    Guarded(engine, [&] {
        engine.RedirectTarget(false);
        if (!engine.target || !engine.guideLayer) return;
        if (ToInputAid(engine, route, e)) return;
        ToCommand(engine, route, e);
    });
    engine.EndBusyState();
    engine.RestoreTarget();
}

}  // namespace

void Pinsel::ButtonUp(Owner owner, const TmpPoint<float>& p, int pressure, bool eraser, int guideHit) {
    PlainPointer(*this, kUpRoute, PointerEvent{owner, p, pressure, eraser, guideHit});
}

void Pinsel::RightButtonDown(Owner owner, const TmpPoint<float>& p, int pressure, bool eraser, int guideHit) {
    PlainPointer(*this, kRightDownRoute, PointerEvent{owner, p, pressure, eraser, guideHit});
}

void Pinsel::RightButtonUp(Owner owner, const TmpPoint<float>& p, int pressure, bool eraser, int guideHit) {
    PlainPointer(*this, kRightUpRoute, PointerEvent{owner, p, pressure, eraser, guideHit});
}

// ---- key, idle and timer entries ---------------------------------------------------

namespace {

// The input action gets aidCall, else a usable command gets cmdCall and,
// on a visible target, the drafter gets drafterCall.
template <class AidFn, class CmdFn, class DrafterFn>
void ToReceivers(Pinsel& engine, AidFn aidCall, CmdFn cmdCall, DrafterFn drafterCall) {
    if (Pinsel::Aid* aid = engine.InputAid()) {
        // As in ToInputAid, a nested call is swallowed and the command gets nothing.
        if (engine.inAidCall) return;
        engine.editKind = aid->runCode;
        AidCall call(engine);
        aidCall(aid);
        return;
    }
    // Unlike the pointer entries, the key, idle and timer entries check the guide layer only here,
    // on the command path.
    if (!engine.CanUseCommand() || !engine.guideLayer) return;
    engine.editKind = engine.command->kind;
    cmdCall(engine.command);
    if (engine.target->visible && engine.drafter) drafterCall(engine.drafter);
}

}  // namespace

void Pinsel::KeyDown(Owner owner, int key, int repeat) {
    Guarded(*this, [&] {
        RedirectTarget(false);
        // The modifier bit changes before the nudge, so the arrow's distance reflects the current
        // state.
        SetModifier(keyState, key, true);
        // The nudge runs before the receivers, so the command still gets the arrow key after a
        // move action has started.
        Nudge(*this, owner, key);
        ToReceivers(
            *this, [&](Evt* aid) { aid->OnKeyDown(owner, this, key, repeat); },
            [&](Evt* cmd) { cmd->OnKeyDown(owner, this, key, repeat); },
            [&](FStroke::Drafter* d) { d->KeyDown(owner, key, repeat); });
    });
    EndBusyState();
    RestoreTarget();
}

void Pinsel::KeyUp(Owner owner, int key, int repeat) {
    Guarded(*this, [&] {
        RedirectTarget(false);
        SetModifier(keyState, key, false);
        ToReceivers(
            *this, [&](Evt* aid) { aid->OnKeyUp(owner, this, key, repeat); },
            [&](Evt* cmd) { cmd->OnKeyUp(owner, this, key, repeat); },
            [&](FStroke::Drafter* d) { d->KeyUp(owner, key); });
    });
    EndBusyState();
    RestoreTarget();
}

void Pinsel::Idle(Owner owner) {
    Guarded(*this, [&] {
        RedirectTarget(false);
        ToReceivers(
            *this, [&](Evt* aid) { aid->OnIdle(owner, this); }, [&](Evt* cmd) { cmd->OnIdle(owner, this); },
            [&](FStroke::Drafter* d) { d->Idle(owner); });
    });
    EndBusyState();
    RestoreTarget();
}

void Pinsel::Timer(Owner owner) {
    Guarded(*this, [&] {
        RedirectTarget(false);
        ToReceivers(
            *this, [&](Evt* aid) { aid->OnTimer(owner, this); }, [&](Evt* cmd) { cmd->OnTimer(owner, this); },
            [&](FStroke::Drafter* d) { d->Timer(owner); });
    });
    RestoreTarget();
}

// ---- delayed clipboard formats -------------------------------------------------------

bool Pinsel::RenderClipboardFormat(Owner owner, std::uint32_t format) {
    bool rendered = false;
    const bool ok = Guarded(*this, [&] {
        // Only the first clipboard layer is rendered. The drafter is asked for the format even
        // when nothing was copied.
        if (clipboardLayers.Count() > 0) {
            VQGlobal::RenderBitmapFormat(clipboardLayers[0], format);
            rendered = true;
        }
        if (drafter) drafter->RenderFormat(owner, format);
    });
    EndBusyState();
    // Returns true only when a layer was rendered and no Err was thrown.
    return ok && rendered;
}

bool Pinsel::RenderAllClipboardFormats(Owner, void* window) {
    bool rendered = false;
    const bool ok = Guarded(*this, [&] {
        if (clipboardLayers.Count() > 0) {
            // The drafter plays no part here.
            VQGlobal::CopyBitmap(clipboardLayers[0], window, false);
            rendered = true;
        }
    });
    EndBusyState();
    return ok && rendered;
}

}  // namespace VQ
