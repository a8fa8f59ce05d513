// Placement and flags of the selected units as whole objects: aligning and
// distributing paths, locking and unlocking.

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_mesh.h"

namespace VQ::FStroke {
namespace {

// One entry per selected path. head is the path's first unit, and rect is the union of the path's
// outline bounds; rect stays invalid when no polygon of the outline had valid bounds.
struct PathEntry {
    Unit* head;
    TmpRect<float> rect;  // normalised when valid
};

float CentreX(const TmpRect<float>& r) { return (r.x1 + r.x2) / 2; }
float CentreY(const TmpRect<float>& r) { return (r.y1 + r.y2) / 2; }

// Takes the outline of the head and unions the normalised bounds of each polygon, skipping
// polygons whose bounds are invalid; if none were valid, the default rect comes back unchanged.
TmpRect<float> PathRect(Unit* head) {
    TmpPolyPolygon<float> outline(8, 8);
    head->GetOutline(outline, 0, true);
    TmpRect<float> r;
    for (const TmpPolygon<float>& polygon : outline) {
        TmpRect<float> b;
        polygon.GetBounds(b);
        if (b.IsValid()) r.Union(b.Normalized());
    }
    return r.IsValid() ? r.Normalized() : r;
}

// Moves every point of the entry's path once, recording them first.
void MovePath(Unit* head, float dx, float dy, UndoAry* records) {
    // AddPathTo gathers every unit of the path the head starts, so the whole path moves as one
    // object.
    BaseList units(0, kArrayGrowStep);
    head->AddPathTo(units, false);
    BaseList points(0, kArrayGrowStep);
    for (Base* b : units) {
        auto* u = static_cast<Unit*>(b);
        // The Find check keeps each point once, so a point held by two units of the path is
        // shifted by dx, dy only once and saved only once.
        for (int i = 0; i < u->PointCount(); ++i)
            if (Pt* p = u->GetPoint(i); p && points.Find(p) < 0) points.Add(p);
    }
    // records is null when no undo is wanted; otherwise every point's state is saved before any
    // point moves, so the record holds the old positions.
    if (records) {
        auto* modify = new UndoPtModify;
        records->Add(modify);
        for (Base* b : points) modify->Add(static_cast<Pt*>(b)->SaveState());
    }
    for (Base* b : points) {
        auto* p = static_cast<Pt*>(b);
        p->SetPosition({p->position.x + dx, p->position.y + dy}, 0);
    }
}

// The selection's paths, one entry a path, with the union of their bounds.
std::vector<PathEntry> SelectedPaths(const BaseList& units, TmpRect<float>& selection) {
    std::vector<PathEntry> entries;
    for (Base* b : units) {
        auto* u = static_cast<Unit*>(b);
        // Only units that are the first of their path open an entry; other selected units of a
        // path are left to that path's head.
        if (u->PathFirst() != u) continue;
        bool represented = false;
        // The same path is never entered twice, even if its head appears more than once in the
        // list.
        for (const PathEntry& e : entries) represented = represented || e.head->InSamePath(u);
        if (represented) continue;
        const TmpRect<float> r = PathRect(u);
        entries.push_back({u, r});
        // An entry with invalid bounds is still kept, so it counts in n, but it does not widen the
        // selection rectangle.
        if (r.IsValid()) selection.Union(r);
    }
    return entries;
}

// How far each path moves for an arrangement: 1 to 6 align to the
// reference's edges and centres, 7 and 8 spread evenly down or across, 9
// and 10 spread the centres, 11 centres the whole selection.
struct Arrangement {
    int kind;
    TmpRect<float> ref;  // normalised
    TmpRect<float> selection;
    // Number of entries, including those with invalid bounds; it sets the divisor of the gap and
    // of the centre spread.
    int n = 0;
    // Centre of the reference rectangle, used by kinds 5, 6, 11 and by the one-path spreads.
    float cx = 0, cy = 0;
    // run is the next leading edge for kinds 7 and 8 and grows as Shift is called; gap is the
    // equal space between paths; first and last are the end centres for kinds 9 and 10.
    float run = 0, gap = 0, first = 0, last = 0;

    // Sorts the entries for the spreads and sets out their steps.
    void Plan(std::vector<PathEntry>& entries) {
        n = static_cast<int>(entries.size());
        cx = CentreX(ref);
        cy = CentreY(ref);
        // Spreads must visit the paths in position order, so the entries are sorted by centre;
        // std::sort does not keep the order of paths whose centres are equal.
        if (kind == 7 || kind == 9)
            std::sort(entries.begin(), entries.end(),
                      [](const PathEntry& a, const PathEntry& b) { return CentreY(a.rect) < CentreY(b.rect); });
        if (kind == 8 || kind == 10)
            std::sort(entries.begin(), entries.end(),
                      [](const PathEntry& a, const PathEntry& b) { return CentreX(a.rect) < CentreX(b.rect); });
        // The free space is the reference span minus the summed path sizes. For a 100-high
        // reference and two 10-high paths, the gap is (100 - 20) / 1 = 80. A single path is
        // centred instead: with one 10-high path, run is 0 + (100 - 10) / 2 = 45.
        if (kind == 7 || kind == 8) {
            const bool vertical = kind == 7;
            float sum = 0;
            for (const PathEntry& e : entries)
                if (e.rect.IsValid()) sum += vertical ? e.rect.y2 - e.rect.y1 : e.rect.x2 - e.rect.x1;
            const float span = vertical ? ref.y2 - ref.y1 : ref.x2 - ref.x1;
            const float start = vertical ? ref.y1 : ref.x1;
            if (n == 1) {
                run = start + (span - sum) / 2;
            } else {
                run = start;
                gap = (span - sum) / static_cast<float>(n - 1);
            }
        }
        // The outermost centres stay fixed and the rest are spaced between them. entries is never
        // empty here, because ArrangeUnits returns early when it is.
        if (kind == 9 || kind == 10) {
            auto centre = [this](const PathEntry& e) { return kind == 9 ? CentreY(e.rect) : CentreX(e.rect); };
            first = centre(entries.front());
            last = centre(entries.back());
        }
    }

    // The move of the j-th entry, whose bounds are r.
    void Shift(int j, const TmpRect<float>& r, float& dx, float& dy) {
        // Only the axis the kind concerns is written, so the caller must zero dx and dy first. An
        // unknown kind leaves both at zero, and nothing moves.
        switch (kind) {
        case 1: dy = ref.y1 - r.y1; break;
        case 2: dy = ref.y2 - r.y2; break;
        case 3: dx = ref.x1 - r.x1; break;
        case 4: dx = ref.x2 - r.x2; break;
        case 5: dy = cy - CentreY(r); break;
        case 6: dx = cx - CentreX(r); break;
        // Each call advances run past this path and one gap, so Shift must be called once per
        // entry, in sorted order. With paths at y 20..30 and 40..50 in a 0..100 reference, the
        // first moves to 0 and run becomes 0 + 10 + 80 = 90, so the second moves to 90.
        case 7:
            dy = run - r.y1;
            run += (r.y2 - r.y1) + gap;
            break;
        case 8:
            dx = run - r.x1;
            run += (r.x2 - r.x1) + gap;
            break;
        case 9:
        case 10: {
            // The j-th of n centres goes to first + (last - first) * j / (n - 1). With centres 0,
            // 10 and 40, the middle one moves to 20, and the ends do not move.
            const float target = n == 1 ? (kind == 9 ? cy : cx)
                                        : first + (last - first) * static_cast<float>(j) / static_cast<float>(n - 1);
            if (kind == 9)
                dy = target - CentreY(r);
            else
                dx = target - CentreX(r);
            break;
        }
        // Every path gets the same move, which carries the centre of the selection onto the centre
        // of the reference. For a selection 0..55 by 20..50 and a reference 0..100 square, the
        // move is (22.5, 15).
        case 11:
            if (selection.IsValid()) {
                const TmpRect<float> s = selection.Normalized();
                dx = cx - CentreX(s);
                dy = cy - CentreY(s);
            }
            break;
        default: break;
        }
    }
};

}  // namespace

// Moves the selected paths by the chosen arrangement and returns the undo list, which the caller
// owns. It returns null when no path is selected, when the reference is invalid, when nothing
// moves, or when wantUndo is false. Without a reference, the selection's own bounds serve, so kind
// 11 then never moves anything.
UndoAry* Basis::ArrangeUnits(int arrangement, const TmpRect<float>* reference, bool wantUndo) {
    BaseList units(0, kArrayGrowStep);
    CollectAttributedUnits(units);
    TmpRect<float> selection;
    std::vector<PathEntry> entries = SelectedPaths(units, selection);
    if (entries.empty()) return nullptr;
    TmpRect<float> ref = reference ? *reference : selection;
    if (!ref.IsValid()) return nullptr;
    Arrangement plan{arrangement, ref.Normalized(), selection};
    plan.Plan(entries);

    auto records = std::make_unique<UndoAry>();
    bool moved = false;
    for (int j = 0; j < plan.n; ++j) {
        const PathEntry& e = entries[static_cast<std::size_t>(j)];
        // Paths without valid bounds are skipped before Shift, so they do not advance run for
        // kinds 7 and 8.
        if (!e.rect.IsValid()) continue;
        float dx = 0, dy = 0;
        plan.Shift(j, e.rect, dx, dy);
        // Paths that are already in place add no record; aligning three paths where one is already
        // aligned yields two point records and the guide record.
        if (dx == 0 && dy == 0) continue;
        MovePath(e.head, dx, dy, wantUndo ? records.get() : nullptr);
        moved = true;
    }
    if (!moved) return nullptr;
    Invalidate(true);
    // The guide record is added even when wantUndo is false; in that case the list is freed on
    // return.
    records->Add(new UndoGuideDirty(this));
    return wantUndo ? records.release() : nullptr;
}

// Locking flags the selected units and then deselects everything; it returns null when nothing is
// selected. Unlocking walks every unit of the layer, not just the selection, clears the flag on
// each locked one, and selects exactly those; it returns null when no unit was locked.
UndoAry* Basis::SetUnitsLocked(bool lock, bool wantUndo) {
    auto records = std::make_unique<UndoAry>();
    if (lock) {
        BaseList units(0, kArrayGrowStep);
        CollectAttributedUnits(units);
        if (units.IsEmpty()) return nullptr;
        for (Base* b : units) {
            auto* u = static_cast<Unit*>(b);
            if (wantUndo) records->Add(new UndoUnitFlg(u, u->flags));
            u->flags |= Unit::FlagLocked;
        }
        records->Add(DeactivateAll(wantUndo));
        Invalidate(true);
        records->Add(new UndoGuideDirty(this));
    } else {
        BaseList unlocked(0, kArrayGrowStep);
        for (Base* b = First(); b; b = After(b)) {
            if (!b->IsUnit()) continue;
            auto* u = static_cast<Unit*>(b);
            if (!u->IsLocked()) continue;
            // Everything is deselected once, just before the first unit is unlocked, so a layer
            // with nothing locked keeps its selection.
            if (unlocked.IsEmpty()) records->Add(DeactivateAll(wantUndo));
            if (wantUndo) records->Add(new UndoUnitFlg(u, u->flags));
            u->flags &= ~Unit::FlagLocked;
            unlocked.Add(u);
        }
        if (unlocked.IsEmpty()) return nullptr;
        records->Add(ActivateList(unlocked, wantUndo));
    }
    return wantUndo ? records.release() : nullptr;
}

}  // namespace VQ::FStroke

namespace VQ::FStroke {

// Toggles Crct on the selected units that differ from value. Each such unit is cloned into an undo
// record before the change and refitted after it. When wantUndo is true, a list comes back even if
// no unit changed.
UndoAry* Basis::SetUnitsCrct(bool value, bool wantUndo) {
    BaseList units(0, kArrayGrowStep);
    CollectAttributedUnits(units);
    if (units.IsEmpty()) return nullptr;
    auto records = std::make_unique<UndoAry>();
    bool changed = false;
    for (Base* b : units) {
        auto* u = static_cast<Unit*>(b);
        if (u->GetCrct() == value) continue;
        if (wantUndo) records->Add(new UndoUnitEmptyMember(u, static_cast<Unit*>(u->Clone())));
        u->SetCrct(value);
        records->Add(u->FitToText(wantUndo, 0, false, 0, 0));
        changed = true;
    }
    if (changed) {
        Invalidate(true);
        if (wantUndo) records->Add(new UndoGuideDirty(this));
    }
    return wantUndo ? records.release() : nullptr;
}

// Changes the source direction of the selected meshes, optionally only those whose first attribute
// is text. The Invalidate call and the guide record happen even when no mesh changes, so repeating
// the current direction returns a list holding only the guide record.
UndoAry* Basis::SetMeshSourceDirection(int direction, bool textsOnly, bool wantUndo) {
    BaseList units(0, kArrayGrowStep);
    CollectAttributedUnits(units);
    if (units.IsEmpty()) return nullptr;
    auto records = std::make_unique<UndoAry>();
    for (Base* b : units) {
        if (b->Kind() != KindUnitMesh) continue;
        auto* mesh = static_cast<UnitMesh*>(b);
        const int old = mesh->sourceDirection;
        if (old == direction) continue;
        const Attr* first = mesh->GetAttribute(0);
        const bool isText = first && first->Kind() == KindAttrString;
        if (textsOnly && !isText) continue;
        bool collapsed = false;
        // A quarter-turn change, that is an odd difference such as 0 to 3 but not 0 to 2, on a
        // Crct mesh collapses all its points onto its reference point. Their old states are saved
        // first, and FitToText rebuilds them once the new direction is set.
        if (mesh->GetCrct() && ((direction ^ old) & 1) != 0) {
            TmpPoint<float> q;
            mesh->GetReferencePoint(q, 0, true, 0, 0);
            BaseList points(0, kArrayGrowStep);
            for (int i = 0; i < mesh->PointCount(); ++i)
                if (Pt* p = mesh->GetPoint(i); p && points.Find(p) < 0) points.Add(p);
            auto* modify = new UndoPtModify;
            records->Add(modify);
            for (Base* p : points) modify->Add(static_cast<Pt*>(p)->SaveState());
            for (Base* p : points) static_cast<Pt*>(p)->SetPosition(q, 0);
            collapsed = true;
        }
        if (wantUndo) records->Add(new UndoUnitEmptyMember(mesh, static_cast<Unit*>(mesh->Clone())));
        if (isText && mesh->GetCrct()) {
            const float u = mesh->alignU, v = mesh->alignV;
            // Counts the quarter turns from old to new, with + 4 keeping the value non-negative
            // for directions 0 to 3. Going from 1 to 0 gives 3, so (u, v) becomes (v, 1 - u).
            switch ((direction - old + 4) % 4) {
            case 1: mesh->alignU = 1 - v, mesh->alignV = u; break;
            case 2: mesh->alignU = 1 - u, mesh->alignV = 1 - v; break;
            case 3: mesh->alignU = v, mesh->alignV = 1 - u; break;
            default: break;
            }
        }
        mesh->sourceDirection = static_cast<std::uint8_t>(direction & 3);
        if (collapsed) records->Add(mesh->FitToText(wantUndo, 0, false, 0, 0));
    }
    Invalidate(true);
    if (wantUndo) records->Add(new UndoGuideDirty(this));
    return wantUndo ? records.release() : nullptr;
}

// Applies the pattern to each selected mesh, except Crct meshes with a nonzero pathMode, and then
// refits each one. It returns null only when nothing is selected; selected units with no mesh give
// an empty list when wantUndo is true.
UndoAry* Basis::ChangeMeshPattern(std::int32_t columns, std::int32_t rows, const TmpPoint<float>* positions,
                                  bool useTextTurn, bool absolute, bool includeFrame, bool withHandles,
                                  bool wantUndo) {
    BaseList units(0, kArrayGrowStep);
    CollectAttributedUnits(units);
    if (units.IsEmpty()) return nullptr;
    auto records = std::make_unique<UndoAry>();
    bool changed = false;
    for (Base* b : units) {
        if (b->Kind() != KindUnitMesh) continue;
        auto* mesh = static_cast<UnitMesh*>(b);
        if (mesh->GetCrct() && mesh->pathMode != 0) continue;
        records->Add(mesh->ApplyPattern(columns, rows, positions, useTextTurn, absolute, includeFrame, withHandles,
                                        wantUndo));
        records->Add(mesh->FitToText(true, 0, false, 0, 0));
        changed = true;
    }
    if (changed) {
        Invalidate(true);
        records->Add(new UndoGuideDirty(this));
    }
    return wantUndo ? records.release() : nullptr;
}

}  // namespace VQ::FStroke
