// The lists a vector layer derives from its selection, and the collections
// and searches the commands, the drafter and the views make over them.

#include <cmath>
#include <cstring>
#include <unordered_set>

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit.h"

namespace VQ::FStroke {

namespace {

// Membership beside a list: selections of whole layers run to thousands of
// objects, where searching the arrays would cost quadratic time.
class ListSet {
public:
    explicit ListSet(BaseList& list) : list_(list) {
        for (Base* b : list_) seen_.insert(b);
    }
    bool Has(const Base* b) const { return seen_.count(b) != 0; }
    // Appends unless already there; true when appended.
    bool Add(Base* b) {
        if (!b || !seen_.insert(b).second) return false;
        list_.Add(b);
        return true;
    }
    BaseList& List() { return list_; }

private:
    BaseList& list_;
    std::unordered_set<const Base*> seen_;
};

using ObjectSet = std::unordered_set<const Base*>;

Unit* AsUnit(Base* b) { return b && b->IsUnit() ? static_cast<Unit*>(b) : nullptr; }
Pt* AsPt(Base* b) { return b && b->IsPt() ? static_cast<Pt*>(b) : nullptr; }
Unit* PathPredecessor(const Unit* u) { return u->pathPrev ? AsUnit(Base::FromChain(u->pathPrev)) : nullptr; }
Unit* PathSuccessor(const Unit* u) { return u->pathNext ? AsUnit(Base::FromChain(u->pathNext)) : nullptr; }

// The unit's points that are not control handles, in the unit's own order.
void AnchorsOfUnit(Unit* unit, BaseList& out) {
    BaseList references(0, kArrayGrowStep);
    unit->CollectReferences(references);
    for (Base* b : references)
        if (b && b->IsPt() && !b->IsHandle()) out.Add(b);
}

// A unit counts as selected through its points when it has anchors and
// every one of them is selected.
bool AllAnchorsIn(Unit* unit, const ObjectSet& points) {
    BaseList anchors(0, kArrayGrowStep);
    AnchorsOfUnit(unit, anchors);
    if (anchors.IsEmpty()) return false;
    for (Base* a : anchors)
        if (!points.count(a)) return false;
    return true;
}

// The units of the paths the selection touches: a selected unit's own path,
// and the paths of every unit that uses a selected point.
template <class Visit>
void ForEachTouchedPathUnit(const BaseList& active, Visit visit) {
    // Each path is walked once, however many of its units are selected: a
    // unit already walked has had its whole path walked (paths are runs
    // and rings).
    ObjectSet walked;
    for (Base* b : active) {
        BaseList starts(0, kArrayGrowStep);
        if (Unit* u = AsUnit(b)) {
            starts.Add(u);
        } else if (b && b->IsPt() && b->referrers) {
            starts = *b->referrers;
        }
        for (Base* s : starts) {
            if (!AsUnit(s) || walked.count(s)) continue;
            Base* first = s->PathFirst();
            // Stops at a repeat as well as at the first unit: damaged links
            // must not keep the walk going.
            for (Base* w = first; w && walked.insert(w).second;
                 w = w->pathNext ? Base::FromChain(w->pathNext) : nullptr) {
                if (Unit* unit = AsUnit(w)) visit(unit);
            }
        }
    }
}

bool IsBez(const Unit* u) { return u->Kind() == KindUnitBez; }
bool IsMesh(const Unit* u) { return u->Kind() == KindUnitMesh; }

// Mesh points from 4 on come as an anchor and its four handles.
constexpr int kMeshFirstGroup = 4;
constexpr int kMeshGroup = 5;

void AddMeshHandlesOfAnchor(const Unit* mesh, int anchorIndex, ListSet& handles) {
    for (int k = anchorIndex + 1; k < anchorIndex + kMeshGroup && k < mesh->PointCount(); ++k)
        handles.Add(mesh->GetPoint(k));
}

// A segment end's handle stays hidden while the neighbour across that end
// is itself selected or selected at its far anchor.
bool NeighbourHides(const Unit* neighbour, int farAnchor, const ObjectSet& active) {
    if (!neighbour) return false;
    return active.count(neighbour) || active.count(neighbour->GetPoint(farAnchor));
}

void AddHandlesForPoint(Pt* point, Unit* unit, const ObjectSet& active, ListSet& handles) {
    if (IsBez(unit)) {
        if (unit->GetPoint(0) == point) {
            Unit* before = PathPredecessor(unit);
            if (!NeighbourHides(before, 0, active)) {
                handles.Add(unit->GetPoint(1));
                if (before) handles.Add(before->GetPoint(2));
            }
        }
        if (unit->GetPoint(3) == point) {
            Unit* after = PathSuccessor(unit);
            if (!NeighbourHides(after, 3, active)) {
                handles.Add(unit->GetPoint(2));
                if (after) handles.Add(after->GetPoint(1));
            }
        }
    } else if (IsMesh(unit)) {
        for (int j = kMeshFirstGroup; j < unit->PointCount(); j += kMeshGroup)
            if (active.count(unit->GetPoint(j))) AddMeshHandlesOfAnchor(unit, j, handles);
    }
}

void AddHandlesForUnit(Unit* unit, const ObjectSet& active, ListSet& handles) {
    if (IsBez(unit)) {
        if (!NeighbourHides(PathPredecessor(unit), 0, active)) handles.Add(unit->GetPoint(1));
        if (!NeighbourHides(PathSuccessor(unit), 3, active)) handles.Add(unit->GetPoint(2));
    } else if (IsMesh(unit)) {
        for (int j = kMeshFirstGroup; j < unit->PointCount(); j += kMeshGroup) AddMeshHandlesOfAnchor(unit, j, handles);
    }
}

// Units whose anchors are all among the selected points, in the order met.
template <class Visit>
void ForEachPointedUnit(const BaseList& points, const ObjectSet& pointSet, Visit visit) {
    for (Base* p : points) {
        if (!p->referrers) continue;
        const BaseList users(*p->referrers);
        for (Base* r : users)
            if (Unit* u = AsUnit(r); u && AllAnchorsIn(u, pointSet)) visit(u);
    }
}

bool Near(TmpPoint<float> a, TmpPoint<float> b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

bool InGrownBounds(Unit* unit, TmpPoint<float> at, float tolerance) {
    const TmpRect<float> r = unit->GetBounds().Normalized();
    if (!r.IsValid()) return false;
    return at.x >= r.x1 - tolerance && at.x <= r.x2 + tolerance && at.y >= r.y1 - tolerance &&
           at.y <= r.y2 + tolerance;
}

}  // namespace

bool Basis::RebuildSelectionLists() {
    if (!changed) return false;
    for (BaseList* l : {&activeUnits, &activePoints, &pointedUnits, &activeAnchors, &pathCompanions, &idleAnchors,
                        &shownHandles})
        l->RemoveAll();

    ObjectSet activeSet;
    for (Base* b : active) {
        activeSet.insert(b);
        if (AsUnit(b)) activeUnits.Add(b);
        if (AsPt(b)) activePoints.Add(b);
    }
    const ObjectSet pointSet(activePoints.begin(), activePoints.end());

    ListSet pointed(pointedUnits);
    ForEachPointedUnit(activePoints, pointSet, [&](Unit* u) { pointed.Add(u); });

    for (Base* u : activeUnits) AnchorsOfUnit(static_cast<Unit*>(u), activeAnchors);
    const ObjectSet anchorSet(activeAnchors.begin(), activeAnchors.end());
    const ObjectSet unitSet(activeUnits.begin(), activeUnits.end());

    ListSet companions(pathCompanions);
    ForEachTouchedPathUnit(active, [&](Unit* u) {
        if (!unitSet.count(u) && !pointed.Has(u)) companions.Add(u);
    });

    ListSet idle(idleAnchors);
    for (const BaseList* source : {&activeUnits, &pointedUnits, &pathCompanions}) {
        for (Base* u : *source) {
            BaseList anchors(0, kArrayGrowStep);
            AnchorsOfUnit(static_cast<Unit*>(u), anchors);
            for (Base* a : anchors)
                if (!pointSet.count(a) && !anchorSet.count(a)) idle.Add(a);
        }
    }

    ListSet handles(shownHandles);
    for (Base* p : activePoints) {
        if (!p->referrers) continue;
        const BaseList users(*p->referrers);
        for (Base* r : users)
            if (Unit* u = AsUnit(r)) AddHandlesForPoint(static_cast<Pt*>(p), u, activeSet, handles);
    }
    for (Base* u : activeUnits) AddHandlesForUnit(static_cast<Unit*>(u), activeSet, handles);

    changed = 0;
    return true;
}

void Basis::CollectAttributedUnits(BaseList& list) {
    ListSet out(list);
    ObjectSet selectedUnits;
    BaseList points(0, kArrayGrowStep);
    for (Base* b : active) {
        if (Unit* u = AsUnit(b)) {
            selectedUnits.insert(u);
            // A unit activated twice is still acted on once.
            out.Add(u);
        }
        if (AsPt(b)) points.Add(b);
    }
    const ObjectSet pointSet(points.begin(), points.end());
    ListSet pointed(pointedUnits);
    ForEachPointedUnit(points, pointSet, [&](Unit* u) {
        pointed.Add(u);
        out.Add(u);
    });
    ForEachTouchedPathUnit(active, [&](Unit* u) {
        if (!selectedUnits.count(u) && !pointed.Has(u)) out.Add(u);
    });
}

void Basis::CollectActivePoints(BaseList& list) {
    ListSet out(list);
    auto addWithHandles = [&](Pt* p) {
        BaseList handles(0, kArrayGrowStep);
        p->HandlesOf(handles);
        for (Base* h : handles) out.Add(h);
        out.Add(p);
    };
    for (Base* b : active) {
        if (!b) continue;
        if (Pt* p = AsPt(b)) addWithHandles(p);
        BaseList references(0, kArrayGrowStep);
        b->CollectReferences(references);
        for (Base* r : references)
            if (Pt* p = AsPt(r)) addWithHandles(p);
    }
}

bool Basis::MoveActivePoints(float dx, float dy) {
    BaseList points(0, kArrayGrowStep);
    CollectActivePoints(points);
    std::vector<Base*> users;
    CollectPointUsers(points, users);
    NotifyUnitAreas(users);
    const std::uint8_t notify = notifyObjects;
    notifyObjects = 0;
    try {
        for (Base* b : points) {
            Pt* p = static_cast<Pt*>(b);
            p->SetPosition({p->position.x + dx, p->position.y + dy}, 0);
        }
    } catch (...) {
        notifyObjects = notify;
        NotifyUnitAreas(users);
        throw;
    }
    notifyObjects = notify;
    NotifyUnitAreas(users);
    return !points.IsEmpty();
}

// The searches rebuild first: stale lists may still hold objects that left
// the layer since.
Pt* Basis::FindPointNear(TmpPoint<float> position, float tolerance) {
    RebuildSelectionLists();
    for (const BaseList* source : {&activePoints, &activeAnchors})
        for (Base* b : *source)
            if (Near(static_cast<Pt*>(b)->position, position, tolerance)) return static_cast<Pt*>(b);
    return nullptr;
}

Unit* Basis::HitUnit(TmpPoint<float> position, float tolerance) {
    RebuildSelectionLists();
    for (const BaseList* source : {&activeUnits, &pointedUnits}) {
        for (Base* b : *source) {
            Unit* u = static_cast<Unit*>(b);
            if (u->IsLocked()) continue;
            if (InGrownBounds(u, position, tolerance) && u->HitOutline(position, tolerance)) return u;
            if (u->PathFirst() == u && u->HitFill(position)) return u;
        }
    }
    return nullptr;
}

void Basis::FindUnits(BaseList& list, const char* wanted) {
    if (!wanted) {
        CollectAttributedUnits(list);
        return;
    }
    for (Base* b = First(); b; b = After(b))
        if (b->IsUnit() && b->name && std::strcmp(b->name, wanted) == 0) list.Add(b);
}

void Basis::CollectPathHeads(BaseList& list) {
    BaseList units(0, kArrayGrowStep);
    CollectAttributedUnits(units);
    for (Base* u : units) {
        if (u->PathFirst() != u) continue;
        bool pathListed = false;
        for (Base* listed : list)
            if (listed && listed->InSamePath(u)) pathListed = true;
        if (!pathListed) list.Add(u);
    }
}

void Basis::DuplicateSelection(BaseList& list, bool newPictures) {
    RebuildSelectionLists();
    BaseList units(activeUnits);
    for (Base* u : pointedUnits) units.Add(u);
    if (!units.IsEmpty()) DuplicateUnits(units, list, newPictures);
}

UndoAry* Basis::RefitUnits(bool wantUndo, int positionKind, Unit* exceptUnit, bool useGiven, float u, float v) {
    BaseList units(0, kArrayGrowStep);
    CollectAttributedUnits(units);
    const bool keep = wantUndo && positionKind == 0;
    UndoAry* records = keep ? new UndoAry : nullptr;
    try {
        for (Base* b : units) {
            if (b == exceptUnit) continue;
            Undo* record = static_cast<Unit*>(b)->FitToText(wantUndo, positionKind, useGiven, u, v);
            // Records of provisional positions undo nothing anyone asked for.
            if (keep)
                records->Add(record);
            else
                delete record;
        }
    } catch (...) {
        delete records;
        throw;
    }
    return records;
}

}  // namespace VQ::FStroke
