/*
 * A cubic Bezier segment unit of four points held by place, registered as a referrer of each, and
 * chained to neighbouring segments through pathPrev and pathNext to form paths. Reading keeps
 * stored point ids until ResolveIds turns them into points; Write emits the unit part, the four
 * references and a length-prefixed layout block in the order the archive constructor reads them.
 * Hit and rectangle tests work on a flattened copy of the curve, and GetOutline walks the chain to
 * build the polyline renderers draw.
 */
#include "engine/vector/fstroke_unit_bez.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/bezier.h"
#include "engine/vector/bezier_guide_maker.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_set_pt.h"

namespace VQ::FStroke {

namespace {

constexpr float kFlattenTolerance = 1.0f;
constexpr int kFlattenDepth = 16;

UnitBez* AsSegment(Base* b) {
    return b && b->Kind() == KindUnitBez ? static_cast<UnitBez*>(b) : nullptr;
}

const AttrColor* ColorAttribute(const Unit& unit) {
    return dynamic_cast<const AttrColor*>(unit.GetAttribute(0));
}

bool InRect(const TmpPoint<float>& p, const TmpRect<float>& r) {
    return p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2;
}

}  // namespace

// Null places are allowed, as Clone uses; each non-null point learns of the segment so the link
// holds both ways.
UnitBez::UnitBez(Pt* p0, Pt* p1, Pt* p2, Pt* p3, Basis* owner) : Unit(owner), points{p0, p1, p2, p3} {
    for (Pt* p : points)
        if (p) p->AddReferrer(this);
}

// Each byte field but fitLayout keeps only bit 0; a length of zero or less ends the record after
// the two bytes, leaving the layout fields untouched.
UnitBez::UnitBez(ARCBase& archive, Basis* owner) : Unit(archive, owner) {
    pointsPending_ = true;
    for (std::int32_t& id : storedPoints_) id = ArcReadRef(archive);
    archive.ReadByte(reserved1);
    reserved1 &= 1;
    archive.ReadByte(reserved2);
    reserved2 &= 1;
    std::int32_t length = 0;
    archive.ReadInt(length);
    if (length <= 0) return;
    archive.ReadByte(arcLayout);
    arcLayout &= 1;
    archive.ReadByte(fitLayout);
    std::int32_t reserved = 0;
    archive.ReadInt(reserved);
    archive.SkipBlock();
}

Base* ReadUnitBez(ARCBase& archive, Basis* owner) { return new UnitBez(archive, owner); }

void UnitBez::CollectReferences(BaseList& list) {
    for (Pt* p : points)
        if (p) list.Add(p);
}

void UnitBez::Reverse() {
    std::swap(points[0], points[3]);
    std::swap(points[1], points[2]);
}

// The copy has no points, attributes or name: DuplicateUnits fills those in after cloning.
Base* UnitBez::Clone() const {
    auto* copy = new UnitBez(nullptr, nullptr, nullptr, nullptr, nullptr);
    copy->reserved1 = reserved1;
    copy->reserved2 = reserved2;
    copy->arcLayout = arcLayout;
    copy->fitLayout = fitLayout;
    copy->flags = flags;
    return copy;
}

void UnitBez::Write(ARCBase& archive) {
    Unit::Write(archive);
    for (const Pt* p : points) ArcWriteRef(archive, p);
    archive.WriteByte(reserved1);
    archive.WriteByte(reserved2);
    // Two flags, a reserved int and an empty extension, behind their length.
    BuffArc layout(kSubRecordBytes, kSubRecordBytes);
    layout.WriteByte(arcLayout);
    layout.WriteByte(fitLayout);
    layout.WriteInt(0);
    layout.WriteInt(0);
    archive.WriteInt(layout.Size());
    archive.Write(layout.Data(), layout.Size());
}

void UnitBez::ResolveIds(const IdTable& table) {
    Unit::ResolveIds(table);
    if (!pointsPending_) return;
    pointsPending_ = false;
    for (int i = 0; i < 4; ++i) {
        Base* b = table(storedPoints_[i]);
        // A stored id may name any kind; only points fill a place.
        points[i] = b && b->IsPt() ? static_cast<Pt*>(b) : nullptr;
        // A damaged point record may not list the segment; the link must hold both ways.
        if (points[i]) points[i]->AddReferrer(this);
        storedPoints_[i] = -1;
    }
}

std::int32_t UnitBez::StoredPointId(int index) const {
    return pointsPending_ && index >= 0 && index < 4 ? storedPoints_[index] : -1;
}

Pt* UnitBez::GetPoint(int index) const { return index >= 0 && index < 4 ? points[index] : nullptr; }

Undo* UnitBez::SetPoint(int index, Pt* point, bool wantUndo) {
    if (index < 0 || index >= 4) return nullptr;
    // The record captures the outgoing point before it is replaced; its Flip calls back here with
    // wantUndo false.
    Undo* record = wantUndo ? new UndoSetPt(this, index, points[index]) : nullptr;
    Pt* old = points[index];
    points[index] = point;
    // The segment stays a referrer while another place still holds the old point.
    if (old && std::find(std::begin(points), std::end(points), old) == std::end(points)) old->RemoveReferrer(this);
    if (point) point->AddReferrer(this);
    // Only this unit's bounds are flagged; UndoSetPt::Flip follows up with MarkDirty to notify the
    // layer and linked units.
    boundsDirty = 1;
    return record;
}

void UnitBez::Flatten(TmpPolygon<float>& out) const {
    TmpPoint<float> p[4];
    if (!GetControlPoints(p, nullptr)) return;
    TmpPolygon<float> path(4, 4);
    for (const TmpPoint<float>& q : p) path.Add(q);
    FlattenBezierPath(path, out, kFlattenTolerance, kFlattenDepth, false);
}

bool UnitBez::GetControlPoints(TmpPoint<float> (&out)[4], const TmpRect<float>* rect) const {
    if (!HasAllPoints()) return false;
    for (int i = 0; i < 4; ++i) out[i] = points[i]->GetPosition(0);
    if (!rect) return true;
    TmpRect<float> box;
    box.SetToPoint(out[0]);
    // The box of the four control points contains the whole curve, so a box that misses the rect
    // proves the curve misses it.
    for (const TmpPoint<float>& q : out) box.Union(TmpRect<float>(q.x, q.y, q.x, q.y));
    TmpRect<float> given = *rect;
    given.SetValid(true);
    return box.Intersects(given);
}

bool UnitBez::IsStraight(int which) const {
    if (!HasAllPoints()) return false;
    return points[1]->GetPosition(which) == points[0]->GetPosition(which) &&
           points[2]->GetPosition(which) == points[3]->GetPosition(which);
}

bool UnitBez::IntersectsRect(const TmpRect<float>& rect) {
    if (!rect.IsValid()) return false;
    // Only the vertices of the flattened curve are tested, against a copy of the rect normalized
    // so x1 <= x2 and y1 <= y2.
    const TmpRect<float> r = rect.Normalized();
    TmpPolygon<float> line;
    Flatten(line);
    return std::any_of(line.begin(), line.end(), [&](const TmpPoint<float>& v) { return InRect(v, r); });
}

bool UnitBez::HitOutline(TmpPoint<float> point, float tolerance) {
    float t = tolerance;
    // A drawn line widens the tolerance by its larger half-width: tolerance 2 with half-widths 3
    // and 5 gives 7, compared per axis with each flattened vertex.
    if (const AttrColor* colour = ColorAttribute(*this); colour && colour->line)
        t += std::max(colour->firstHalfWidth, colour->secondHalfWidth);
    TmpPolygon<float> line;
    Flatten(line);
    return std::any_of(line.begin(), line.end(), [&](const TmpPoint<float>& v) {
        return std::fabs(v.x - point.x) <= t && std::fabs(v.y - point.y) <= t;
    });
}

bool UnitBez::HitFill(TmpPoint<float> point) {
    const AttrColor* colour = ColorAttribute(*this);
    if (!colour || !colour->fill) return false;
    TmpPolyPolygon<float> paths(4, 4);
    GetOutline(paths, 0, true);
    for (const TmpPolygon<float>& path : paths) {
        TmpPolygon<float> flat(64, 64);
        FlattenBezierPath(path, flat, kFlattenTolerance, kFlattenDepth, true);
        if (flat.Contains(point)) return true;
    }
    return false;
}

Attr* UnitBez::GetOutline(TmpPolyPolygon<float>& paths, int which, bool wholePath) {
    // With wholePath the walk starts from the first segment of the chain, else it covers this
    // segment alone.
    Base* start = wholePath ? PathFirst() : this;
    TmpPolygon<float> path(64, 64);
    Attr* attribute = nullptr;
    auto* head = dynamic_cast<Unit*>(start);
    // The head contributes point 0 and each segment points 1 to 3, so n segments give 3n + 1
    // points; a missing point just shortens the polyline.
    if (head && head->GetPoint(0)) path.Add(head->GetPoint(0)->GetPosition(which));
    for (Base* b = start; b;) {
        if (auto* unit = dynamic_cast<Unit*>(b)) {
            for (int i = 1; i <= 3; ++i)
                if (Pt* p = unit->GetPoint(i)) path.Add(p->GetPosition(which));
            unit->drawnMark = 1;
            if (!attribute) attribute = unit->GetAttribute(0);
        }
        if (!wholePath || !b->pathNext) break;
        b = FromChain(b->pathNext);
        // Coming back to the start means the chain is a ring, so the path is marked closed.
        if (b == start) {
            path.flag = 1;
            break;
        }
    }
    paths.Add(path);
    return attribute;
}

void UnitBez::DrawGuide(Array<GStroke*>& shapes, int which) {
    BezierGuideMaker maker = InstalledBezierGuideMaker();
    // Nothing is drawn without an installed guide maker or with a missing point.
    if (!maker || !HasAllPoints()) return;
    TmpPolygon<float> path(4, 4);
    for (const Pt* p : points) path.Add(p->GetPosition(which));
    if (GStroke* shape = maker(path, which)) shapes.Add(shape);
}

void UnitBez::CollectAttributes(BaseList& list) const {
    auto addFrom = [&](const Base* b) {
        // The base version is called by name so each neighbour adds only its own slots instead of
        // walking the chain again.
        if (b->IsUnit()) static_cast<const Unit*>(b)->Unit::CollectAttributes(list);
    };
    addFrom(this);
    // Both walks stop on returning to this segment, so a ring ends; in a ring the backward walk
    // revisits units, but the base version adds no attribute twice.
    for (const Chain* c = pathNext; c && c != this; c = c->pathNext) addFrom(FromChain(const_cast<Chain*>(c)));
    for (const Chain* c = pathPrev; c && c != this; c = c->pathPrev) addFrom(FromChain(const_cast<Chain*>(c)));
}

void UnitBez::SwapState(Unit* other) {
    UnitBez* segment = AsSegment(other);
    if (!segment) return;
    std::swap(reserved1, segment->reserved1);
    std::swap(reserved2, segment->reserved2);
    std::swap(arcLayout, segment->arcLayout);
    std::swap(fitLayout, segment->fitLayout);
    MarkDirty();
}

}  // namespace VQ::FStroke
