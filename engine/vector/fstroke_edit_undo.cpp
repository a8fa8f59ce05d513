#include "engine/vector/fstroke_edit_undo.h"

#include <memory>
#include <vector>

#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit.h"

namespace VQ::FStroke {
namespace {

// Unlinks the object from its layer's chain without touching its links to
// other objects.
void Detach(Base* object) {
    object->MarkDirty();
    object->Unlink(nullptr);
    object->owner = nullptr;
    object->inLayer = 0;
}

void Attach(Basis* layer, Chain* before, Base* object) {
    before->Link(before, object);
    object->owner = layer;
    object->inLayer = 1;
    object->MarkDirty();
}

// A removed object stops counting as a user of what it refers to: its
// points and pictures lose it as referrer, its attributes as holder.
void ReleaseUses(Base* object) {
    BaseList references(0, kArrayGrowStep);
    object->CollectReferences(references);
    for (Base* r : references) r->RemoveReferrer(object);
    if (object->IsUnit()) {
        auto* unit = static_cast<Unit*>(object);
        for (Attr* a : unit->attributes)
            if (a) a->RemoveHolder(unit);
    }
}

// Where the object stands in each list that ReleaseUses takes it out of,
// in the same order.
void NoteUses(Base* object, Array<std::int32_t>& places) {
    places.RemoveAll();
    BaseList references(0, kArrayGrowStep);
    object->CollectReferences(references);
    for (Base* r : references) places.Add(r->referrers ? r->referrers->Find(object) : -1);
    if (object->IsUnit()) {
        auto* unit = static_cast<Unit*>(object);
        for (Attr* a : unit->attributes)
            if (a) places.Add(a->holders ? a->holders->Find(unit) : -1);
    }
}

// Puts the object back into each list at its noted place (at the end
// without one).
void InsertUse(BaseList*& list, Base* object, const Array<std::int32_t>& places, std::int32_t& k) {
    const std::int32_t at = k < places.Count() ? places[k] : -1;
    ++k;
    if (!list) list = new BaseList(0, kArrayGrowStep);
    if (list->Find(object) >= 0) return;
    if (at < 0 || at >= list->Count())
        list->Add(object);
    else
        list->Insert(at, object);
}

void RestoreUses(Base* object, const Array<std::int32_t>& places) {
    BaseList references(0, kArrayGrowStep);
    object->CollectReferences(references);
    std::int32_t k = 0;
    for (Base* r : references) InsertUse(r->referrers, object, places, k);
    if (object->IsUnit()) {
        auto* unit = static_cast<Unit*>(object);
        for (Attr* a : unit->attributes)
            if (a) InsertUse(a->holders, unit, places, k);
    }
}

void NotifyHolders(Base* object, bool removed) {
    if (!object->holders) return;
    const BaseList holders(*object->holders);
    for (Base* h : holders) {
        if (removed)
            h->OnReferenceRemoved(object);
        else
            h->OnReferenceRestored(object);
    }
}

Base* PathUnit(Chain* link) { return link ? Base::FromChain(link) : nullptr; }

}  // namespace

// ---- UndoBaseInsDel ----

UndoBaseInsDel::UndoBaseInsDel(Basis* layer, Base* object, bool inLayer, bool owning)
    : pathPrevUnit(PathUnit(object->pathPrev)),
      pathNextUnit(PathUnit(object->pathNext)),
      layer(layer),
      object(object),
      successor(object->next),
      inLayer(inLayer ? 1 : 0),
      owning(owning ? 1 : 0) {
    NoteUses(object, usePlaces);
}

UndoBaseInsDel::~UndoBaseInsDel() {
    if (owning && !inLayer) delete object;
}

void UndoBaseInsDel::Flip() {
    if (inLayer)
        TakeOut();
    else
        PutBack();
}

void UndoBaseInsDel::TakeOut() {
    Detach(object);
    if (pathPrevUnit) pathPrevUnit->pathNext = nullptr;
    if (pathNextUnit) pathNextUnit->pathPrev = nullptr;
    NoteUses(object, usePlaces);
    ReleaseUses(object);
    NotifyHolders(object, true);
    inLayer = 0;
}

void UndoBaseInsDel::PutBack() {
    if (pathPrevUnit) pathPrevUnit->pathNext = object;
    if (pathNextUnit) pathNextUnit->pathPrev = object;
    // The old successor, when it is back in this layer, keeps the drawing order.
    Chain* before = layer;
    if (successor && successor != static_cast<Chain*>(layer)) {
        Base* s = Base::FromChain(successor);
        if (s->owner == layer && s->inLayer) before = successor;
    }
    Attach(layer, before, object);
    RestoreUses(object, usePlaces);
    NotifyHolders(object, false);
    inLayer = 1;
}

// ---- UndoSetAttr ----

UndoSetAttr::UndoSetAttr(Unit* unit, int slot, bool owning)
    : layer(unit->owner), unit(unit), saved(unit->GetAttribute(slot)), slot(slot), owning(owning ? 1 : 0) {
    // Only the last holder's record takes the attribute out; a shared one
    // stays in the layer for the other units.
    if (owning && saved && saved->HolderCount() <= 1 && saved->owner) {
        savedNext = saved->next;
        Detach(saved);
        savedTakenOut = 1;
    }
}

namespace {

// Where a taken-out attribute goes back: in front of its old successor
// while that is still in the layer, else at the newest end.
Chain* ReturnPlace(Basis* layer, Chain* next) {
    if (!next || next == static_cast<Chain*>(layer)) return layer;
    const Base* follower = static_cast<const Base*>(next);
    return follower->owner == layer && follower->inLayer ? next : layer;
}

}  // namespace

UndoSetAttr::~UndoSetAttr() {
    if (!owning || !savedTakenOut || !saved || saved->HolderCount() != 0 || saved->owner) return;
    delete RemoveObject(layer, saved, false, true);
    delete saved;
}

void UndoSetAttr::Flip() {
    Attr* current = unit->GetAttribute(slot);
    unit->SetAttr(saved, slot);
    bool currentTakenOut = false;
    Chain* currentNext = nullptr;
    if (owning) {
        if (saved && savedTakenOut && layer) Attach(layer, ReturnPlace(layer, savedNext), saved);
        if (current && current->HolderCount() == 0 && current->owner) {
            currentNext = current->next;
            Detach(current);
            currentTakenOut = true;
        }
    }
    saved = current;
    savedTakenOut = currentTakenOut ? 1 : 0;
    savedNext = currentNext;
}

// ---- UndoMove and UndoBasisCenter ----

void UndoMove::Flip() {
    vector.x = -vector.x;
    vector.y = -vector.y;
    if (!layer) return;
    layer->MoveActivePoints(vector.x, vector.y);
    layer->Invalidate(true);
}

void UndoBasisCenter::Flip() {
    const std::uint8_t valid = savedValid;
    const TmpPoint<float> centre = savedCentre;
    savedValid = layer->hasCentre;
    savedCentre = layer->centre;
    layer->hasCentre = valid;
    if (valid) layer->centre = centre;
}

// ---- layer edits ----

UndoBaseIns* InsertObject(Basis* layer, Base* object, bool wantUndo, bool owning) {
    std::unique_ptr<UndoBaseIns> record;
    layer->Insert(object);
    if (wantUndo) record = std::make_unique<UndoBaseIns>(layer, object, owning);
    return record.release();
}

void InsertBefore(Basis* layer, Base* anchor, Base* object) {
    Chain* before = anchor && anchor->owner == layer && anchor->inLayer ? static_cast<Chain*>(anchor) : layer;
    Attach(layer, before, object);
}

namespace {

// One object being removed, with what its removal still has to take along.
struct Removal {
    Base* object = nullptr;
    // What the object used, before its uses were released.
    BaseList references{0, kArrayGrowStep};
    Attr* first = nullptr;
    // The units drawn through the object, once its own uses are done.
    BaseList users{0, kArrayGrowStep};
    int stage = 0;
    std::int32_t next = 0;
};

void BeginRemoval(Basis* layer, Removal& r, bool owning, UndoAry& records) {
    Base* object = r.object;
    if (object->owner) {
        records.Add(new UndoBaseDel(layer, object, owning));
        Detach(object);
        if (object->pathPrev) object->pathPrev->pathNext = nullptr;
        if (object->pathNext) object->pathNext->pathPrev = nullptr;
    }
    object->CollectReferences(r.references);
    r.first = object->IsUnit() ? static_cast<Unit*>(object)->GetAttribute(0) : nullptr;
    ReleaseUses(object);
}

// The next object the removal takes along, or null when it has none left.
Base* NextTakenAlong(Removal& r) {
    if (r.stage == 0) {
        r.stage = 1;
        // The first attribute goes with its last holder only: units made by
        // duplication or transforms may share it.
        if (r.first && r.first->HolderCount() == 0 && r.first->owner) return r.first;
    }
    if (r.stage == 1) {
        while (r.next < r.references.Count()) {
            Base* used = r.references[r.next++];
            if (used->ReferrerCount() == 0 && used->owner) return used;
        }
        // The units drawn through a deleted point go with it.
        r.stage = 2;
        r.next = 0;
        if (r.object->referrers) r.users = *r.object->referrers;
    }
    if (r.next < r.users.Count()) return r.users[r.next++];
    return nullptr;
}

}  // namespace

UndoAry* RemoveObject(Basis* layer, Base* object, bool wantUndo, bool owning) {
    // Walked with a list of its own rather than the stack: what one removal
    // takes along is not bounded by anything the layer promises. The records
    // stay in the order the nested removals would give them.
    auto records = std::make_unique<UndoAry>();
    std::vector<std::unique_ptr<Removal>> open;
    const auto begin = [&](Base* b) {
        open.push_back(std::make_unique<Removal>());
        open.back()->object = b;
        BeginRemoval(layer, *open.back(), owning, *records);
    };
    begin(object);
    while (!open.empty()) {
        if (Base* along = NextTakenAlong(*open.back())) {
            begin(along);
            continue;
        }
        NotifyHolders(open.back()->object, true);
        open.pop_back();
    }
    if (wantUndo) return records.release();
    return nullptr;
}

namespace {

struct ModeRule {
    bool colour, text, picture, other, bareUnit, bez, mesh;
};

bool RuleFor(std::int32_t mode, ModeRule& rule) {
    switch (mode) {
    case 0: rule = {false, false, false, false, true, true, false}; return true;
    case 1: rule = {false, true, false, true, false, true, false}; return true;
    case 2: rule = {true, false, true, true, false, true, true}; return true;
    case 3: rule = {false, true, false, true, false, false, true}; return true;
    default: return false;
    }
}

bool KeepsAttribute(const ModeRule& rule, std::int32_t kind) {
    switch (kind) {
    case KindAttrColor: return rule.colour;
    case KindAttrString: return rule.text;
    case KindAttrBitmap: return rule.picture;
    default: return rule.other;
    }
}

bool KeepsUnitKind(const ModeRule& rule, std::int32_t kind) {
    if (kind == KindUnitBez) return rule.bez;
    if (kind == KindUnitMesh) return rule.mesh;
    return true;
}

void RemoveListed(Basis* layer, const BaseList& list) {
    // Removed with records first, destroyed together at the end, so no
    // object of the list is freed while the walk may still look at it.
    UndoAry removed;
    for (Base* b : list)
        if (b->owner == layer && b->inLayer) removed.Add(RemoveObject(layer, b, true, true));
}

}  // namespace

void RebuildUseLists(Basis* layer) {
    for (Base* b = layer->First(); b; b = layer->After(b)) {
        delete b->holders;
        b->holders = nullptr;
        delete b->referrers;
        b->referrers = nullptr;
    }
    const Array<std::int32_t> atTheEnd{0, 1};
    for (Base* b = layer->First(); b; b = layer->After(b)) {
        RestoreUses(b, atTheEnd);
        // A path link the other side does not return is dropped.
        if (b->pathNext && b->pathNext->pathPrev != b) b->pathNext = nullptr;
        if (b->pathPrev && b->pathPrev->pathNext != b) b->pathPrev = nullptr;
    }
}

void ConvertToMode(Basis* layer, std::int32_t mode) {
    // The layer may come from outside: its stored use lists decide what a
    // removal takes along, so they must match the references.
    if (mode == -1) return;
    RebuildUseLists(layer);
    // A mode without a rule takes nothing out; what no unit uses still goes.
    ModeRule rule{};
    if (RuleFor(mode, rule)) {
        BaseList doomed(0, 1000);
        for (Base* b = layer->First(); b; b = layer->After(b)) {
            if (!b->IsUnit()) continue;
            auto* unit = static_cast<Unit*>(b);
            bool keptAny = false;
            for (int slot = 0; slot < kUnitAttributeSlots; ++slot) {
                Attr* a = unit->GetAttribute(slot);
                if (!a) continue;
                if (KeepsAttribute(rule, a->Kind()))
                    keptAny = true;
                else
                    unit->SetAttr(nullptr, slot);
            }
            if ((!keptAny && !rule.bareUnit) || !KeepsUnitKind(rule, unit->Kind())) doomed.Add(unit);
        }
        RemoveListed(layer, doomed);
    }

    BaseList attributes(0, 1000);
    BaseList points(0, 10000);
    for (Base* b = layer->First(); b; b = layer->After(b)) {
        if (b->IsAttr()) attributes.Add(b);
        if (b->IsPt()) points.Add(b);
    }
    for (Base* b = layer->First(); b; b = layer->After(b)) {
        if (!b->IsUnit()) continue;
        auto* unit = static_cast<Unit*>(b);
        for (int slot = 0; slot < kUnitAttributeSlots; ++slot)
            if (Attr* a = unit->GetAttribute(slot)) attributes.RemoveAt(attributes.Find(a));
        for (int i = 0; i < unit->PointCount(); ++i)
            if (Base* p = unit->GetPoint(i)) points.RemoveAt(points.Find(p));
    }
    RemoveListed(layer, attributes);
    RemoveListed(layer, points);
}

}  // namespace VQ::FStroke
