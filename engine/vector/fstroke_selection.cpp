// Changing the selection of a vector layer, with the records that undo it.

#include <memory>

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_undo_records.h"

namespace VQ::FStroke {

namespace {

// Removes from active whatever of candidates it holds, recording each.
void RemoveListed(Basis& layer, const BaseList& candidates, UndoAry& records) {
    for (Base* b : candidates) {
        // A candidate is removed only when ActiveList::Holds accepts it and it is found in active;
        // each removal gets its own UndoActiveDel.
        if (!ActiveList::Holds(b)) continue;
        const std::int32_t at = layer.active.Find(b);
        if (at < 0) continue;
        layer.active.RemoveAt(at);
        records.Add(new UndoActiveDel(b, &layer));
    }
}

}  // namespace

UndoAry* Basis::SetActive(Base* object, bool wantUndo, bool exclusive) {
    // The listener told by Invalidate may throw: the records go with it.
    auto records = std::make_unique<UndoAry>();
    if (!exclusive) {
        // Without exclusive, the object is appended and recorded as is.
        active.Add(object);
        records->Add(new UndoActive(object, this));
    } else {
        // With exclusive, the units referring to object leave the selection first, then the
        // objects it references. object itself is added only if it is not already held.
        if (object->referrers) {
            const BaseList units(*object->referrers);
            RemoveListed(*this, units, *records);
        }
        BaseList references(0, kArrayGrowStep);
        object->CollectReferences(references);
        RemoveListed(*this, references, *records);
        if (!ActiveList::Holds(object)) {
            active.Add(object);
            records->Add(new UndoActive(object, this));
        }
    }
    // Invalidate runs in both branches. When no undo is wanted, the unique_ptr deletes the records
    // here.
    Invalidate(true);
    return wantUndo ? records.release() : nullptr;
}

Undo* Basis::Deactivate(Base* object, bool wantUndo) {
    // An object that is not held gives nullptr and skips Invalidate.
    const std::int32_t at = ActiveList::Holds(object) ? active.Find(object) : -1;
    if (at < 0) return nullptr;
    active.RemoveAt(at);
    Invalidate(true);
    return wantUndo ? new UndoActiveDel(object, this) : nullptr;
}

Undo* Basis::DeactivateAll(bool wantUndo) {
    // An empty selection returns nullptr without calling Invalidate.
    if (active.IsEmpty()) return nullptr;
    // The record is built before RemoveAll so it captures the current selection.
    auto record = std::make_unique<UndoActiveDelAll>(active, this);
    active.RemoveAll();
    Invalidate(true);
    return wantUndo ? record.release() : nullptr;
}

UndoAry* Basis::ToggleActive(const BaseList& list, bool wantUndo, bool exclusive) {
    if (list.IsEmpty()) return nullptr;
    auto* records = new UndoAry;
    try {
        // Each non-null entry is toggled: held ones are deactivated, the others activated with
        // exclusive passed on. If any call throws, the collected records are deleted and the
        // exception is rethrown.
        for (Base* b : list) {
            if (!b) continue;
            if (ActiveList::Holds(b))
                records->Add(Deactivate(b, true));
            else
                records->Add(SetActive(b, true, exclusive));
        }
    } catch (...) {
        delete records;
        throw;
    }
    std::unique_ptr<UndoAry> held(records);
    // The listener is told once for the whole list.
    NotifyListener();
    return wantUndo ? held.release() : nullptr;
}

UndoAry* Basis::ActivateList(const BaseList& list, bool wantUndo) {
    if (list.IsEmpty()) return nullptr;
    // The per-object records are discarded. Undo is a single UndoActiveAll over the whole list,
    // built after the listener is told.
    for (Base* b : list)
        if (b) delete SetActive(b, false, false);
    NotifyListener();
    if (!wantUndo) return nullptr;
    auto* records = new UndoAry;
    try {
        records->Add(new UndoActiveAll(list, this));
    } catch (...) {
        delete records;
        throw;
    }
    return records;
}

}  // namespace VQ::FStroke
