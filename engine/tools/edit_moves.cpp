/*
 * Implements the move actions: dragging or arrow-nudging the floating layers, and dragging or
 * nudging the selection mask. Floating-layer moves first lift the selection through
 * FloatSelectionForMove when nothing floats, keep that lift's undo group in liftGroup, shift the
 * layers with MoveActiveChildren, and on Commit file the lift and an UndoActiveChildMove as one
 * undo group. If an action ends without committing, Finish undoes the lift. Selection moves change
 * the mask's offset, redraw its content at the old and new places, and record an
 * UndoOffsetSelection holding the starting offset.
 */
#include "engine/tools/edit_moves.h"

#include <cmath>
#include <memory>

#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/aid_makers.h"
#include "engine/tools/edit_texts.h"
#include "engine/tools/status_info.h"

namespace VQ {

namespace {

// True only when a document root exists and has at least one active (floating) child.
bool AnyFloating(Pinsel* engine) {
    FBitmapRoot* root = engine->GetDocumentRoot();
    return root && root->ActiveChildren().Count() > 0;
}

// Truncates toward zero, so (2.7, -1.5) becomes (2, -1).
TmpPoint<int> Whole(const TmpPoint<float>& p) { return {static_cast<int>(p.x), static_cast<int>(p.y)}; }

// The content of a mask at its place in the root.
TmpRect<int> ContentOf(FBitmap* mask) {
    TmpRect<int> content;
    if (!mask) return content;
    // The bounds come back local to the mask; shifting them by the mask's offset puts them in root
    // coordinates.
    mask->FindContentBounds(content, 0);
    if (content.IsValid()) {
        content.Offset(mask->offset);
        content.Normalize();
    }
    return content;
}

// Redraws the content rectangle at both offsets of a moved mask.
void RedrawMoved(FBitmapRoot* root, TmpRect<int> content, TmpPoint<int> by) {
    if (!root || !content.IsValid()) return;
    // Content (30,30)-(39,39) moved by (10,5) invalidates the union (30,30)-(49,44), which covers
    // both the old place and the new one.
    TmpRect<int> moved = content;
    moved.Offset(by);
    content.Union(moved);
    root->InvalidateRectDeep(content, true);
}

}  // namespace

// ---- floating layers ---------------------------------------------------------------------

AidMoveBase::~AidMoveBase() { delete liftGroup; }

bool AidMoveBase::CanRun(Pinsel* engine) { return AnyFloating(engine); }

const char* AidMoveBase::UndoName() { return Texts::AidNameMove; }

// liftGroup is non-null here only when no Commit happened, so undoing it drops the lift. The group
// itself is deleted by the destructor.
void AidMoveBase::Finish(Pinsel* engine) {
    if (liftGroup) liftGroup->Undo(true);  // the group stays ours and goes with the action
    engine->ClearLayerGuides(0);
}

FBitmap::UndoAry* AidMoveBase::FloatSelectionForMove(Pinsel* engine) {
    // Layers that already float are moved as they are, and nothing new is lifted.
    if (AnyFloating(engine)) return nullptr;
    std::unique_ptr<FBitmap::UndoAry> group(engine->FloatSelection(true, false));
    // When the lift floated nothing, its partial group is undone and then freed by the unique_ptr.
    if (!AnyFloating(engine)) {
        if (group) group->Undo(true);
        return nullptr;
    }
    return group.release();
}

void AidMoveBase::Commit(Owner owner, Pinsel* engine) {
    FBitmapRoot* root = engine->GetDocumentRoot();
    // The lift and the move share one group, so a single undo reverts both. AddUndo takes
    // liftGroup, and nulling it keeps Finish and the destructor off it.
    engine->BeginUndoGroup(owner);
    engine->AddUndo(liftGroup);
    liftGroup = nullptr;
    if (root) engine->AddUndo(new FBitmap::UndoActiveChildMove(root, Whole(total)));
    engine->EndUndoGroup(true);
    done = 1;
}

bool AidMoveDrag::CanRun(Pinsel* engine) {
    // While a drag is active, only the presence of floating layers counts. Before that, an
    // installed moveDragAllowed check decides if one exists.
    return active ? AnyFloating(engine) : InstalledAidMakers().moveDragAllowed
                                              ? InstalledAidMakers().moveDragAllowed(engine)
                                              : AnyFloating(engine);
}

bool AidMoveDrag::OnButtonDown(Owner owner, Pinsel* engine, const Point& p, int pressure, bool eraser, int guide) {
    // A press is handled as a release: during a drag it ends the drag, otherwise it may deselect.
    return OnButtonUp(owner, engine, p, pressure, eraser, guide);
}

bool AidMoveDrag::OnMove(Owner owner, Pinsel* engine, const Point& p, int, bool, int) {
    if (done) return true;
    FBitmapRoot* root = engine->GetDocumentRoot();
    if (!root) return true;
    // The lift waits until the first pointer motion, so a click without motion never floats any
    // pixels.
    if (!active) {
        liftGroup = FloatSelectionForMove(engine);
        if (!AnyFloating(engine)) {
            engine->MessageEmptySelection();
            done = 1;
            return true;
        }
        active = 1;
        engine->CaptureMouse(0, 0);
        engine->ResetInfo();
        // The union of the visible active layers in absolute coordinates gives the snapping origin
        // and the reported size.
        bounds = TmpRect<int>();
        for (FBitmap* layer : root->ActiveChildren()) {
            if (!layer || !layer->visible) continue;
            TmpRect<int> r;
            layer->GetBounds(r);
            if (!r.IsValid()) continue;
            TmpPoint<int> at;
            layer->GetAbsoluteOffset(at, false, nullptr);
            r.Offset(at);
            bounds.Union(r);
        }
        engine->PostInfo(new Pinsel::InfoSize(static_cast<float>(bounds.Width()), static_cast<float>(bounds.Height())));
    }
    // motion adds up the pointer travel since the press, and lastPoint starts at the press point.
    // Snapping applies to the layers' top-left corner: with bounds.x1 = 10 and a snapped left of
    // 16, the wanted offset is 6.
    motion.x += p.x - lastPoint.x;
    motion.y += p.y - lastPoint.y;
    lastPoint = p;
    float left = bounds.x1 + motion.x, top = bounds.y1 + motion.y;
    engine->SnapToGrid(left, top);
    const TmpPoint<float> wanted{left - bounds.x1, top - bounds.y1};
    if (wanted == total) return true;
    // Only a single floating layer is tested as a drop; drop kinds 1 and 2 set cursor slot 2 to 9
    // and 10, and any other kind sets 0.
    if (root->ActiveChildren().Count() == 1) {
        const int kind = engine->DropTarget(owner, p);
        if (kind != dropKind) {
            dropKind = kind;
            engine->cursorSlots[2] = kind == 1 ? 9 : kind == 2 ? 10 : 0;
        }
    }
    // Only the truncated difference is applied: with total (3,0) and wanted (5,2), the layers move
    // by (2,2).
    root->MoveActiveChildren({static_cast<int>(wanted.x - total.x), static_cast<int>(wanted.y - total.y)}, true);
    total = wanted;
    engine->PostInfo(new Pinsel::InfoMove(total.x, total.y));
    return true;
}

void AidMoveDrag::Cancel(Pinsel* engine) {
    // Undoing this action's own lift removes what it floated. Otherwise the layers that already
    // floated are moved back by the truncated total.
    if (liftGroup) {
        liftGroup->Undo(true);
        delete liftGroup;
        liftGroup = nullptr;
    } else if (FBitmapRoot* root = engine->GetDocumentRoot()) {
        const TmpPoint<int> back = Whole(total);
        root->MoveActiveChildren({-back.x, -back.y}, true);
    }
    done = 1;
}

bool AidMoveDrag::OnButtonUp(Owner owner, Pinsel* engine, const Point& p, int, bool, int) {
    if (done) return true;
    if (active) {
        dropKind = engine->DropTarget(owner, p);
        // Kind 0 commits the move. For kind 2, a duplicate of the first floating layer is handed
        // to DropBitmap before the cancel returns the document's layers.
        if (dropKind == 0) {
            Commit(this->owner, engine);
        } else {
            FBitmapRoot* root = engine->GetDocumentRoot();
            if (dropKind == 2 && root && root->ActiveChildren().Count() > 0)
                if (FBitmap* copy = root->ActiveChildren()[0]->Duplicate(true)) engine->DropBitmap(owner, p, copy);
            Cancel(engine);
        }
        engine->cursorSlots[2] = 0;
        engine->ReleaseMouse(0, 0);
        active = 0;
    } else if (!AnyFloating(engine)) {
        // A click inside the selection without moving deselects.
        engine->DeleteSelection(this->owner, 0);
    }
    done = 1;
    return true;
}

void AidMove::DoMove(Pinsel* engine) {
    // A null lift leaves the commit to whatever already floats; with nothing floating, nothing is
    // recorded.
    liftGroup = FloatSelectionForMove(engine);
    if (FBitmapRoot* root = engine->GetDocumentRoot(); root && AnyFloating(engine)) {
        root->MoveActiveChildren(Whole(step), true);
        total = step;
        Commit(owner, engine);
    }
    done = 1;
}

// ---- the selection mask -------------------------------------------------------------------

AidSelectionMoveDrag::~AidSelectionMoveDrag() { delete captureGroup; }

bool AidSelectionMoveDrag::OnMove(Owner, Pinsel* engine, const Point& p, int, bool, int) {
    if (done) return true;
    // The first motion captures the selection undo and records the mask at maskIndex (when in
    // range), its start offset and its content in root coordinates.
    if (!active) {
        captureGroup = CaptureSelectionUndo(engine, false);
        engine->CaptureMouse(0, 0);
        engine->ResetInfo();
        active = 1;
        root = engine->GetDocumentRoot();
        mask = nullptr;
        if (root && maskIndex >= 0 && maskIndex < root->GetPlaneCount()) mask = root->GetPlane(maskIndex);
        if (mask) {
            startOffset = mask->offset;
            content = ContentOf(mask);
        }
    }
    // Without a mask or content nothing moves, but the release still files the capture group.
    if (!mask || !content.IsValid()) return true;
    motion.x += p.x - lastPoint.x;
    motion.y += p.y - lastPoint.y;
    lastPoint = p;
    float left = content.x1 + motion.x, top = content.y1 + motion.y;
    engine->SnapToGrid(left, top);
    const TmpPoint<float> wanted{left - content.x1, top - content.y1};
    if (wanted == applied) return true;
    const TmpPoint<int> before = mask->offset;
    mask->SetOffset({startOffset.x + static_cast<int>(wanted.x), startOffset.y + static_cast<int>(wanted.y)}, true);
    // shown is the content at the mask's previous offset, so the redraw covers where it was and
    // where it is now.
    TmpRect<int> shown = content;
    shown.Offset({before.x - startOffset.x, before.y - startOffset.y});
    RedrawMoved(root, shown, {mask->offset.x - before.x, mask->offset.y - before.y});
    applied = wanted;
    engine->PostInfo(new Pinsel::InfoMove(applied.x, applied.y));
    return true;
}

bool AidSelectionMoveDrag::OnButtonUp(Owner, Pinsel* engine, const Point&, int, bool, int) {
    // The offset record stores startOffset, so one undo returns the mask to where the drag began.
    // A drag that never saw motion records nothing.
    if (active) {
        engine->BeginUndoGroup(owner);
        engine->AddUndo(captureGroup);
        captureGroup = nullptr;
        if (mask) engine->AddUndo(new FBitmap::UndoOffsetSelection(mask, startOffset));
        engine->EndUndoGroup(true);
        engine->ReleaseMouse(0, 0);
        active = 0;
    }
    done = 1;
    return true;
}

void AidSelectionMove::Start(Pinsel* engine) {
    // Set first so that each early return still ends the action.
    done = 1;
    FBitmapRoot* root = engine->GetDocumentRoot();
    if (!root) return;
    FBitmap* mask = maskIndex >= 0 && maskIndex < root->GetPlaneCount() ? root->GetPlane(maskIndex) : nullptr;
    engine->BeginUndoGroup(owner);
    // If any step throws, the open group is closed before the exception goes on.
    try {
        engine->AddUndo(CaptureSelectionUndo(engine, false));
        if (mask) {
            // Created before SetOffset so that it holds the mask's old offset.
            engine->AddUndo(new FBitmap::UndoOffsetSelection(mask, mask->offset));
            const TmpRect<int> content = ContentOf(mask);
            mask->SetOffset(mask->offset + step, true);
            RedrawMoved(root, content, step);
            // Nothing left selected inside the label: rolled back and told.
            TmpRect<int> inside = ContentOf(mask);
            // When the moved content no longer meets the root's area, the group is taken back with
            // false, undone and freed, and a message is shown.
            if (inside.IsValid() && !inside.Intersect(TmpRect<int>(0, 0, root->width - 1, root->height - 1))) {
                std::unique_ptr<FBitmap::UndoAry> group(engine->EndUndoGroup(false));
                if (group) group->Undo(true);
                engine->ShowMessage(Texts::NoValidSelection);
                return;
            }
        }
    } catch (...) {
        engine->EndUndoGroup(true);
        throw;
    }
    // The group is ended only when CheckSelection returns true.
    if (CheckSelection(engine)) engine->EndUndoGroup(true);
}

// ---- installation --------------------------------------------------------------------------

void InstallEditActionMakers() {
    // The installed makers are copied, the move entries and the two checks are replaced, and the
    // set is reinstalled, so every other entry stays as it was. The drag makers turn the integer
    // press point into floats.
    AidMakers makers = InstalledAidMakers();
    makers.moveDragAllowed = EditChecks::MoveDragAllowed;
    makers.selectionInvertAllowed = EditChecks::SelectionInvertAllowed;
    makers.moveDrag = [](Pinsel::Owner owner, TmpPoint<int> at) -> Pinsel::Aid* {
        return new AidMoveDrag(owner, {static_cast<float>(at.x), static_cast<float>(at.y)});
    };
    makers.selectionMoveDrag = [](Pinsel::Owner owner, TmpPoint<int> at) -> Pinsel::Aid* {
        return new AidSelectionMoveDrag(owner, {static_cast<float>(at.x), static_cast<float>(at.y)});
    };
    makers.move = [](Pinsel::Owner owner, TmpPoint<float> step) -> Pinsel::Aid* { return new AidMove(owner, step); };
    makers.selectionMove = [](Pinsel::Owner owner, TmpPoint<int> step) -> Pinsel::Aid* {
        return new AidSelectionMove(owner, step);
    };
    InstallAidMakers(makers);
}

}  // namespace VQ
