// The vector edit context: event forwarding, the nested undo group, edit
// actions and the layer-level edits the menus and the tool engine call.

#include "engine/vector/fstroke_drafter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/vector/attribute_summary.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_view.h"

namespace VQ::FStroke {

// Drafter forwards tool-engine events to its current Cmd, but only while an editable layer is
// attached, and it keeps the modifier bits and the last pointer position for the commands. Edits
// open a nested undo level through UndoScope, add records with AddUndo, and the outermost close
// hands a non-empty UndoAry to PushUndo. RunAid owns at most one current Aid and ends the previous
// one before applying the next. The layer-level edits work on the layer's selection and record
// into the open group. Basis::FindUnitAt walks the chain from the newest unit to the oldest for
// the edit command's pick.
Drafter::~Drafter() {
    // The listener is cleared only while it still points at this drafter, so a layer attached to
    // another listener keeps it.
    if (layer && layer->listener == this) layer->listener = nullptr;
    delete aid;
    delete undoGroup;
    ClearCopyList();
}

// Every event forwarder and RunAid check this, so a drafter without a layer, or with a read-only
// one, ignores input.
bool Drafter::Editable() const { return layer && layer->editable; }

// ---- events ----

void Drafter::ButtonDown(Owner owner, const Point& p) {
    if (Editable() && command) command->ButtonDown(owner, this, p);
}
void Drafter::ButtonUp(Owner owner, const Point& p) {
    if (Editable() && command) command->ButtonUp(owner, this, p);
}
void Drafter::ButtonDblClk(Owner owner, const Point& p) {
    if (Editable() && command) command->ButtonDblClk(owner, this, p);
}
void Drafter::Move(Owner owner, const Point& p) {
    if (!Editable()) return;
    // Stored only while editable, so the key handlers replay the last position the command
    // actually saw.
    lastPoint = p;
    if (command) command->Move(owner, this, p);
}
void Drafter::RightButtonDown(Owner owner, const Point& p) {
    if (Editable() && command) command->RightButtonDown(owner, this, p);
}
void Drafter::RightButtonUp(Owner owner, const Point& p) {
    if (Editable() && command) command->RightButtonUp(owner, this, p);
}
void Drafter::RightButtonDblClk(Owner owner, const Point& p) {
    if (Editable() && command) command->RightButtonDblClk(owner, this, p);
}
void Drafter::Timer(Owner owner) {
    if (Editable() && command) command->Timer(owner, this);
}
void Drafter::Idle(Owner owner) {
    if (Editable() && command) command->Idle(owner, this);
}

void Drafter::KeyDown(Owner owner, int key, int value) {
    if (!Editable()) return;
    // The bit is set before the command's KeyDown and the replayed Move, so both see it: with
    // Shift down, keys goes from 0 to 1.
    if (key == kShiftKeyCode) keys |= KeyShift;
    if (key == kCtrlKeyCode) keys |= KeyCtrl;
    if (command) command->KeyDown(owner, this, key, value);
    Move(owner, lastPoint);
}

void Drafter::KeyUp(Owner owner, int key) {
    if (!Editable()) return;
    // The complement is an int (~0x1 is -2), so it is narrowed back to the 8-bit mask 0xFE before
    // the AND.
    if (key == kShiftKeyCode) keys &= static_cast<std::uint8_t>(~KeyShift);
    if (key == kCtrlKeyCode) keys &= static_cast<std::uint8_t>(~KeyCtrl);
    if (command) command->KeyUp(owner, this, key);
    Move(owner, lastPoint);
}

bool Drafter::HasActivePoints() {
    if (!layer) return false;
    // The selection lists are rebuilt first, so that the collected points match the current
    // selection.
    layer->RebuildSelectionLists();
    BaseList points(0, kArrayGrowStep);
    layer->CollectActivePoints(points);
    return !points.IsEmpty();
}

// ---- the undo group ----

std::int32_t Drafter::BeginUndo(Owner owner) {
    // A new group is made only at the outermost level; any group left over is discarded.
    if (undoDepth == 0) {
        delete undoGroup;
        undoGroup = new UndoAry;
    }
    // Each call overwrites the owner: BeginUndo(a) followed by a nested BeginUndo(b) files the
    // group under b.
    undoOwner = owner;
    return ++undoDepth;
}

void Drafter::EndUndo() {
    // An unmatched close keeps the depth at 0 rather than negative, and with no group it then
    // returns.
    if (undoDepth > 0) --undoDepth;
    if (undoDepth != 0 || !undoGroup) return;
    // The group is detached before it is handed on, so the drafter keeps no pointer to a group it
    // no longer owns, and a BeginUndo made from PushUndo starts a fresh one.
    UndoAry* group = undoGroup;
    undoGroup = nullptr;
    if (group->IsEmpty())
        delete group;
    else
        PushUndo(undoOwner, group);
}

// AddUndo takes ownership on every path: the record is either stored in the group or deleted.
void Drafter::AddUndo(Undo* record) {
    if (!record) return;
    // An empty array undoes nothing; kept, it would end a move's group and
    // stop the next move from joining it.
    if (auto* ary = dynamic_cast<UndoAry*>(record); ary && ary->IsEmpty()) {
        delete ary;
        return;
    }
    // Outside any group the record is deleted, so a caller that asks for undo without opening a
    // level loses the record.
    if (!undoGroup) {
        delete record;
        return;
    }
    undoGroup->Add(record);
}

Drafter::UndoScope::~UndoScope() {
    // A destructor is implicitly noexcept, so an exception escaping it would end the program, and
    // during unwinding it would do so in any case.
    try {
        drafter_.EndUndo();
    } catch (...) {
        // Filing the group failed while an error unwinds: the level is closed
        // all the same, and the first error is the one the caller sees.
    }
}

// ---- edit actions ----

void Drafter::RunAid(Aid* action) {
    // Ownership is taken first, so the action is deleted on every early return, including the one
    // for a non-editable layer.
    std::unique_ptr<Aid> incoming(action);
    if (!Editable()) return;
    if (command) command->AidStarting();
    if (aid) {
        // The old action is detached from aid before End runs, and unique_ptr deletes it even if
        // End throws.
        std::unique_ptr<Aid> old(aid);
        aid = nullptr;
        old->End(this);
    }
    if (!incoming) return;
    aid = incoming.release();
    // Apply may replace aid, for example through a nested RunAid; the action is finished here only
    // if it is still the current one and reports done, otherwise it stays in aid until the next
    // RunAid.
    Aid* running = aid;
    if (running->CanApply(this)) running->Apply(this);
    if (aid == running && running->IsDone()) {
        aid = nullptr;
        std::unique_ptr<Aid> finished(running);
        finished->End(this);
    }
}

// ---- selection and copies ----

void Drafter::SelectAll(Owner owner, bool wantUndo) {
    if (!layer) return;
    UndoScope scope(*this, owner);
    // DeactivateAll may return null or an empty array; AddUndo drops both.
    AddUndo(layer->DeactivateAll(wantUndo));
    BaseList selected(0, kArrayGrowStep);
    // The layer is the ring's head: walking prev from it visits units from the newest to the
    // oldest until the walk comes back to the layer.
    for (Chain* c = layer->prev; c != static_cast<Chain*>(layer); c = c->prev) {
        Base* b = Base::FromChain(c);
        // Points and locked units are skipped.
        if (!b->IsUnit() || static_cast<Unit*>(b)->IsLocked()) continue;
        // Each per-unit record is discarded; one UndoActiveAll for the whole list is added
        // instead, and none when nothing was selectable.
        delete layer->SetActive(b, false, true);
        selected.Add(b);
    }
    if (!selected.IsEmpty()) AddUndo(new UndoActiveAll(selected, layer, 1));
}

void Drafter::SelectOff(Owner owner, bool wantUndo) {
    if (!layer) return;
    UndoScope scope(*this, owner);
    AddUndo(layer->DeactivateAll(wantUndo));
}

void Drafter::DuplicateActive(Owner owner, bool wantUndo, float dx, float dy) {
    if (!layer) return;
    BaseList clones(0, kArrayGrowStep);
    // The copies are made before the group opens, so without a selection nothing is recorded.
    layer->DuplicateSelection(clones, false);
    if (clones.IsEmpty()) return;
    UndoScope scope(*this, owner);
    AddUndo(layer->DeactivateAll(wantUndo));
    // Only point copies are offset; with the (0, 0) that MoveActive passes, positions stay as they
    // are.
    for (Base* c : clones) {
        if (c->IsPt()) {
            auto* p = static_cast<Pt*>(c);
            const Point at = p->GetPosition(0);
            p->SetPosition({at.x + dx, at.y + dy}, 0);
        }
        AddUndo(InsertObject(layer, c, true, true));
    }
    // The copies are selected only after all of them are inserted, and after DeactivateAll, so
    // they end up as the whole selection.
    for (Base* c : clones) delete layer->SetActive(c, false, true);
    AddUndo(new UndoActiveAll(clones, layer, 1));
}

namespace {

// How far a refit may put a point from where a plain move left it and still
// count as float rounding.
constexpr float kRefitRounding = 1.0f / 64.0f;

// Compares each saved main position with the point's current one. With main (10, 5), a current
// (10.01, 5) is kept because 0.01 < 1/64 ≈ 0.0156, while (10.02, 5) is not. Null storages are
// skipped, and an empty list counts as kept.
bool RefitKeptPoints(const UndoPtModify& refit) {
    for (const Pt::Storage* s : refit.storages) {
        if (!s || !s->point) continue;
        const TmpPoint<float> now = s->point->position;
        if (std::fabs(now.x - s->main.x) > kRefitRounding || std::fabs(now.y - s->main.y) > kRefitRounding)
            return false;
    }
    return true;
}

// A text refitted after a plain move lands where the move put it, up to
// rounding: such a refit is taken back exactly and dropped, so that the
// move's group ends with its UndoMove and the next move joins that step.
void DropIdleRefits(UndoAry& refit) {
    // The loop runs backwards so that RemoveAt does not shift entries that have not been visited
    // yet.
    for (std::int32_t i = refit.Count() - 1; i >= 0; --i) {
        auto* points = dynamic_cast<UndoPtModify*>(refit[i]);
        if (!points || !RefitKeptPoints(*points)) continue;
        // Flip puts back the saved positions before the record is deleted, so the layer matches
        // the plain move exactly.
        points->Flip();
        delete points;
        refit.RemoveAt(i);
    }
}

}  // namespace

void Drafter::MoveActive(Owner owner, const Point& vector, bool duplicateFirst, bool wantUndo) {
    if (!layer) return;
    UndoScope scope(*this, owner);
    // The nested DuplicateActive joins this group and leaves the copies selected, so the move
    // below applies to them: the copying and the move make one undo step.
    if (duplicateFirst) DuplicateActive(owner, true, 0, 0);
    if (wantUndo) AddUndo(new UndoMove(layer, vector.x, vector.y));
    layer->MoveActivePoints(vector.x, vector.y);
    // The unique_ptr deletes the refit records when wantUndo is false; with undo, AddUndo drops
    // the array if nothing is left in it.
    std::unique_ptr<UndoAry> refit(layer->RefitUnits(wantUndo, 0, nullptr, false, 0.5f, 0.5f));
    if (refit) DropIdleRefits(*refit);
    if (wantUndo) AddUndo(refit.release());
    layer->Invalidate(true);
}

void Drafter::Restack(Unit* unit, bool toBack, bool wantUndo) {
    // Callers check the layer beforehand. A delete record followed by an insert record lets undo
    // put the unit back in its old place.
    if (wantUndo) AddUndo(new UndoBaseDel(layer, unit, false));
    unit->MarkDirty();
    unit->Unlink(nullptr);
    unit->owner = nullptr;
    unit->inLayer = 0;
    // On an empty layer the unit is appended with Insert.
    if (toBack && layer->First())
        InsertBefore(layer, layer->First(), unit);
    else
        layer->Insert(unit);
    if (wantUndo) AddUndo(new UndoBaseIns(layer, unit, false));
}

void Drafter::BringFrontBehind(Owner owner, bool toBack, bool keep, bool wantUndo) {
    if (!layer) return;
    BaseList units(0, 1000);
    layer->CollectAttributedUnits(units);
    UndoScope scope(*this, owner);
    // Returning inside the scope closes an empty group, which is dropped, so keep files no step.
    if (keep) return;
    if (!toBack) {
        // Each unit is appended at the newest end in collection order. With a, b, c and a
        // collection of c then a, the order becomes b, c, a.
        for (Base* b : units) Restack(static_cast<Unit*>(b), false, wantUndo);
    } else {
        // Going in reverse, each unit goes before the current first one. From b, c, a: a goes
        // first to give a, b, c, then c gives c, a, b.
        for (std::int32_t i = units.Count() - 1; i >= 0; --i) Restack(static_cast<Unit*>(units[i]), true, wantUndo);
    }
}

// ---- selected points ----

namespace {

// anchorsFlag false keeps handles only; true with allFlag keeps every point; true without it keeps
// anchors only.
bool KeepsPoint(const Base* p, bool anchorsFlag, bool allFlag) {
    if (!anchorsFlag) return p->IsHandle();
    return allFlag || !p->IsHandle();
}

}  // namespace

void Drafter::GetActivePointPositions(Array<Point>& out, bool anchorsFlag, bool allFlag) {
    // The output is cleared even when there is no layer.
    out.RemoveAll();
    if (!layer) return;
    BaseList points(1000, 16);
    layer->CollectActivePoints(points);
    for (Base* b : points)
        if (KeepsPoint(b, anchorsFlag, allFlag)) out.Add(static_cast<Pt*>(b)->GetPosition(0));
}

void Drafter::SetActivePointPositions(const Array<Point>& positions, bool wantUndo, bool anchorsFlag, bool allFlag) {
    if (!layer) return;
    BaseList points(1000, 16);
    layer->CollectActivePoints(points);
    // Positions pair by index with all collected points, not only the filtered ones, so an entry
    // is needed even for a point the filter skips.
    if (positions.Count() != points.Count()) return;
    if (wantUndo) {
        // The record goes into the group before it is filled, and it saves every collected point,
        // including those the filter leaves alone.
        auto* saved = new UndoPtModify;
        AddUndo(saved);
        for (Base* b : points) saved->Add(static_cast<Pt*>(b)->SaveState());
    }
    for (std::int32_t i = 0; i < points.Count(); ++i)
        if (KeepsPoint(points[i], anchorsFlag, allFlag)) static_cast<Pt*>(points[i])->SetPosition(positions[i], 0);
    if (wantUndo) AddUndo(new UndoGuideDirty(layer));
    layer->Invalidate(true);
}

// ---- texts ----

void Drafter::EditActiveTexts(Owner owner) {
    if (!layer) return;
    // The summary is owned here; null means there is nothing to edit.
    std::unique_ptr<AttributeSummary> summary(layer->GetActiveAttributes());
    if (!summary) return;
    BaseList units(0, 1000);
    layer->CollectAttributedUnits(units);
    PathTextEdit edit;
    edit.summary = summary.get();
    std::vector<Unit*> texts;
    for (Base* b : units) {
        auto* unit = static_cast<Unit*>(b);
        Attr* first = unit->GetAttribute(0);
        // Only units whose first attribute is a string count as texts; texts and edit.texts stay
        // parallel by index.
        if (!first || first->Kind() != KindAttrString) continue;
        String plain;
        static_cast<AttrString*>(first)->GetText(plain);
        edit.texts.emplace_back(plain.Data() ? plain.Data() : "");
        texts.push_back(unit);
    }
    // The dialog is not shown when there are no texts.
    const bool confirmed = !texts.empty() && EditPathText(edit);
    // The modifiers may have been released while the dialog was open.
    keys &= static_cast<std::uint8_t>(~(KeyShift | KeyCtrl));
    if (!confirmed) return;
    bool substituted = false;
    {
        UndoScope scope(*this, owner);
        // The dialog answers one text per unit; a shorter answer leaves the rest.
        const std::size_t n = std::min(texts.size(), edit.texts.size());
        for (std::size_t i = 0; i < n; ++i) {
            Unit* unit = texts[i];
            // The old name is recorded before it is cleared, so undo brings back a field's name.
            AddUndo(new UndoChgName(unit, unit->name));
            unit->SetName(nullptr);
            bool replaced = false;
            AddUndo(Unit::ApplyTextStyle(unit, *summary, edit.texts[i].c_str(), true, &replaced, true));
            substituted = substituted || replaced;
        }
        layer->Invalidate(true);
        AddUndo(new UndoGuideDirty(layer));
    }
    // The host is told only after the scope has closed and the group has been filed.
    if (substituted) NoteJapaneseFont(layer);
}

// ---- picking ----

float Drafter::PickToleranceX() const {
    // A missing view or a non-positive scale counts as 1. At scale 8 the result 4/8 = 0.5 is
    // raised to 1; at 0.5 it is 8.
    const double s = view && view->scale > 0 ? view->scale : 1.0;
    return std::max(static_cast<float>(4.0 / s), 1.0f);
}

float Drafter::PickToleranceY() const {
    // At scale 0.5 this gives 3/0.5 = 6; at scale 1 it gives 3.
    const double s = view && view->scale > 0 ? view->scale : 1.0;
    return std::max(static_cast<float>(3.0 / s), 1.0f);
}

Unit* Basis::FindUnitAt(TmpPoint<float> point, float tolerance) {
    for (Chain* c = prev; c != static_cast<Chain*>(this); c = c->prev) {
        Base* b = FromChain(c);
        if (!b->IsUnit()) continue;
        auto* unit = static_cast<Unit*>(b);
        if (unit->IsLocked()) continue;
        const TmpRect<float> bounds = unit->GetBounds();
        if (bounds.IsValid()) {
            // Normalizing orders the corners, so reversed bounds still test correctly; the outline
            // test runs only when the point lies within the bounds grown by the tolerance.
            const TmpRect<float> r = bounds.Normalized();
            const bool near = point.x >= r.x1 - tolerance && point.x <= r.x2 + tolerance &&
                              point.y >= r.y1 - tolerance && point.y <= r.y2 + tolerance;
            if (near && unit->HitOutline(point, tolerance)) return unit;
        }
        // The fill test runs even when the bounds are invalid, but only for a unit that heads its
        // own path.
        if (unit->PathFirst() == unit && unit->HitFill(point)) return unit;
    }
    return nullptr;
}

}  // namespace VQ::FStroke
