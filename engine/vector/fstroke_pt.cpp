/*
 * Implements a layer point with a main and a provisional position, whose role comes from the units
 * that reference it. IsHandle, AnchorsOf and HandlesOf look the point up in each referring unit.
 * In a Bezier unit, indices 0 and 3 are ends and 1 and 2 their handles. In a mesh unit, points
 * from index 4 on come in groups of an anchor followed by four handles. SetPosition keeps
 * provisional equal to main after a main move and marks referring units dirty; Storage snapshots
 * both positions for undo and redo.
 */
#include "engine/vector/fstroke_pt.h"

#include "engine/vector/fstroke_unit.h"

namespace VQ::FStroke {

namespace {

// Index of the point in the unit's points, or -1.
int IndexIn(const Unit* unit, const Pt* point) {
    // Returns the first index holding point.
    for (int i = 0; i < unit->PointCount(); ++i)
        if (unit->GetPoint(i) == point) return i;
    return -1;
}

// From index 4, each group of five starts with an anchor: 4, 9 and 14 are anchors, while 5 to 8
// and 10 to 13 are handles. Indices below 4, and -1, are neither.
bool IsMeshHandleIndex(int j) { return j >= 4 && (j - 4) % 5 != 0; }
bool IsMeshAnchorIndex(int j) { return j >= 4 && (j - 4) % 5 == 0; }

// Null referrers and referrers that are not units are skipped by their callers.
const Unit* AsPointUnit(const Base* b) { return b && b->IsUnit() ? static_cast<const Unit*>(b) : nullptr; }

}  // namespace

Pt::Pt(Basis* owner, TmpPoint<float> at) : Base(owner, nullptr), position(at), provisional(at) {}

Pt::Pt(ARCBase& archive, Basis* owner) : Base(archive, owner) {
    // Reads x then y, the order Write uses, starts provisional at the main position, and skips
    // whatever remains of the record.
    archive.ReadFloat(position.x);
    archive.ReadFloat(position.y);
    provisional = position;
    archive.SkipBlock();
}

void Pt::Write(ARCBase& archive) {
    archive.WriteFloat(position.x);
    archive.WriteFloat(position.y);
    // A trailing 0 follows the coordinates; the reading constructor skips past it.
    archive.WriteInt(0);
}

// Only the main position is copied, with no owner; the constructor also sets provisional to it.
Base* Pt::Clone() const { return new Pt(nullptr, position); }

bool Pt::IsHandle() const {
    if (!referrers) return false;
    // True if any referring unit uses this point as a handle, even when another unit uses it as an
    // anchor.
    for (const Base* b : *referrers) {
        const Unit* unit = AsPointUnit(b);
        if (!unit) continue;
        const int j = IndexIn(unit, this);
        if (unit->Kind() == KindUnitBez && (j == 1 || j == 2)) return true;
        if (unit->Kind() == KindUnitMesh && IsMeshHandleIndex(j)) return true;
    }
    return false;
}

void Pt::AnchorsOf(BaseList& list) const {
    if (!referrers) return;
    for (const Base* b : *referrers) {
        const Unit* unit = AsPointUnit(b);
        if (!unit) continue;
        const int j = IndexIn(unit, this);
        Pt* anchor = nullptr;
        if (unit->Kind() == KindUnitBez && j == 1) anchor = unit->GetPoint(0);
        if (unit->Kind() == KindUnitBez && j == 2) anchor = unit->GetPoint(3);
        // The group's anchor: for j = 7, (7 - 4) / 5 * 5 + 4 = 4.
        if (unit->Kind() == KindUnitMesh && IsMeshHandleIndex(j)) anchor = unit->GetPoint((j - 4) / 5 * 5 + 4);
        // Adds one entry per referring unit where the point is a handle; duplicates are not
        // removed.
        if (anchor) list.Add(anchor);
    }
}

void Pt::HandlesOf(BaseList& list) const {
    if (!referrers) return;
    for (const Base* b : *referrers) {
        const Unit* unit = AsPointUnit(b);
        if (!unit) continue;
        const int j = IndexIn(unit, this);
        if (unit->Kind() == KindUnitBez && (j == 0 || j == 3)) {
            if (Pt* h = unit->GetPoint(j == 0 ? 1 : 2)) list.Add(h);
        } else if (unit->Kind() == KindUnitMesh && IsMeshAnchorIndex(j)) {
            // Up to the four points after the anchor, cut short at the unit's end: anchor 9 in a
            // 12-point mesh gives only 10 and 11.
            for (int k = j + 1; k <= j + 4 && k < unit->PointCount(); ++k)
                if (Pt* h = unit->GetPoint(k)) list.Add(h);
        }
    }
}

void Pt::SetPosition(TmpPoint<float> p, int which) {
    // The provisional position changes on its own, and no unit is marked.
    if (which == 1) {
        if (p.x != provisional.x || p.y != provisional.y) provisional = p;
        return;
    }
    // An unchanged main position returns early, keeping provisional and marking nothing.
    if (p.x == position.x && p.y == position.y) return;
    // A unit's MarkDirty may change the list; work on a copy.
    BaseList units(0, kArrayGrowStep);
    if (referrers) units = *referrers;
    // Units are marked once before and once after the move, so each sees both the old and the new
    // position.
    for (Base* u : units) u->MarkDirty();
    position = p;
    // A main move also resets provisional.
    provisional = p;
    for (Base* u : units) u->MarkDirty();
}

void Pt::Storage::Flip() {
    const TmpPoint<float> nowMain = point->position;
    const TmpPoint<float> nowProvisional = point->provisional;
    // Main is set before provisional because setting main overwrites provisional. The snapshot
    // then takes the values that were current, so a second Flip restores them.
    point->SetPosition(main, 0);
    point->SetPosition(provisional, 1);
    main = nowMain;
    provisional = nowProvisional;
}

}  // namespace VQ::FStroke
