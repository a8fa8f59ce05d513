/*
 * Builds the screen guides for the units that CollectAttributedUnits gathers, and the shapes drawn
 * while those units are dragged. Each guide kind reads its positions from its points or unit when
 * it is constructed, keeps them, and makes its own GStroke shape. IsSame compares the kind, the
 * referenced objects and the exact positions. Clone rebuilds point and line guides from their
 * references, and Bezier guides from their stored positions. BuildUnitGuides fills a guide list
 * with point markers and text-border curves, BuildDragOutlines fills a shape list from provisional
 * positions, and CollectUnitOutlines appends outline control points, optionally limited to a
 * rectangle.
 */
#include "engine/vector/fstroke_guide.h"

#include <memory>

#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"

namespace VQ::FStroke {

// ---- guides ----

GuidePt::GuidePt(Pt* p, std::uint8_t f) : point(p), flag(f) {
    // A null point leaves position at its default, but the marker is built either way, so every
    // GuidePt has a shape.
    if (point) position = point->GetPosition(0);
    shape = MakeHandleMarker(position, flag, -1);
}

bool GuidePt::IsSame(const Guide& other) const {
    // The kind check comes first so the static_cast below only sees a GuidePt. Point, flag and
    // both coordinates must match exactly, so a move of 0.0001 makes a different guide.
    if (other.Kind() != Kind()) return false;
    const auto& o = static_cast<const GuidePt&>(other);
    return o.point == point && o.flag == flag && o.position.x == position.x && o.position.y == position.y;
}

// Re-reads the point's current main position, so after the point moves the clone is no longer
// IsSame with this guide.
Guide* GuidePt::Clone() const { return new GuidePt(point, flag); }

GuideLine::GuideLine(Pt* a, Pt* b) : first(a), second(b) {
    // Each end reads its point's main position; a null point leaves that end at its default.
    if (first) start = first->GetPosition(0);
    if (second) end = second->GetPosition(0);
    shape = new GStrokeLine(start, end);
}

bool GuideLine::IsSame(const Guide& other) const {
    if (other.Kind() != Kind()) return false;
    const auto& o = static_cast<const GuideLine&>(other);
    return o.first == first && o.second == second && o.start == start && o.end == end;
}

// Like GuidePt::Clone, this re-reads both points rather than copying start and end.
Guide* GuideLine::Clone() const { return new GuideLine(first, second); }

GuideBez::GuideBez(Unit* u, int which) : unit(u) {
    // which picks the main (0) or provisional (1) position of points 0 to 3. A null unit or null
    // point leaves that entry at its default.
    for (int i = 0; i < 4; ++i)
        if (const Pt* p = unit ? unit->GetPoint(i) : nullptr) positions[i] = p->GetPosition(which);
    BuildShape();
}

GuideBez::GuideBez(Unit* u, const TmpPoint<float> (&at)[4]) : unit(u) {
    // The positions are taken as given, not read from the unit; Clone and the text-border curves
    // rely on this.
    for (int i = 0; i < 4; ++i) positions[i] = at[i];
    BuildShape();
}

void GuideBez::BuildShape() {
    // The polygon holds the four positions in order: start, two controls, end.
    TmpPolygon<float> points(4, 4);
    for (const TmpPoint<float>& p : positions) points.Add(p);
    shape = new GStrokeBezier(points, 0);
}

bool GuideBez::IsSame(const Guide& other) const {
    if (other.Kind() != Kind()) return false;
    const auto& o = static_cast<const GuideBez&>(other);
    // Only the unit pointer and the four stored positions are compared, never the unit's current
    // points.
    if (o.unit != unit) return false;
    for (int i = 0; i < 4; ++i)
        if (!(o.positions[i] == positions[i])) return false;
    return true;
}

// Copies the stored positions, so the clone still matches this guide after the unit's points move.
Guide* GuideBez::Clone() const { return new GuideBez(unit, positions); }

// ---- layer builders ----

namespace {

void AddReleased(Array<GStroke*>& list, Guide& guide) {
    // The unique_ptr owns the shape while Add runs, so the shape is deleted if Add throws. It is
    // released only once the list holds it. A guide with no shape adds nothing.
    std::unique_ptr<GStroke> shape(guide.ReleaseShape());
    if (!shape) return;
    list.Add(shape.get());
    shape.release();
}

void AddShape(Array<GStroke*>& list, GStroke* owned) {
    // Same ownership handoff for a newly allocated shape; afterwards the list, not the caller,
    // holds it.
    std::unique_ptr<GStroke> shape(owned);
    list.Add(shape.get());
    shape.release();
}

bool CarriesAlternateText(const Unit& unit) {
    const Attr* a = unit.GetAttribute(0);
    // True only when attribute 0 is an AttrString with non-empty alternate text; any other
    // attribute, or none, gives false.
    return a && a->Kind() == KindAttrString && !static_cast<const AttrString*>(a)->AlternateText().IsEmpty();
}

}  // namespace

void Basis::BuildUnitGuides(Array<Guide*>& guideList) {
    // Built anew at every ask: the selection lists may have been brought up
    // to date by another caller (an enable check) after units went, and a
    // list kept from before would still point at their points.
    RebuildSelectionLists();
    // Drops the guides from the previous call, so repeated calls replace the list's guides rather
    // than append to them.
    View::DeleteShapes(guideList);

    BaseList units(0, kArrayGrowStep);
    CollectAttributedUnits(units);
    BaseList marked(0, kArrayGrowStep);
    for (Base* b : units) {
        auto* unit = static_cast<Unit*>(b);
        // Entries of -1 are skipped. A Bezier unit marks its two ends, points 0 and 3; a mesh
        // marks points 0 to 3; any other kind is passed over.
        int picks[4] = {0, 3, -1, -1};
        if (unit->Kind() == KindUnitMesh) {
            picks[1] = 1;
            picks[2] = 2;
            picks[3] = 3;
        } else if (unit->Kind() != KindUnitBez) {
            continue;
        }
        for (int i : picks) {
            if (i < 0) continue;
            Pt* p = unit->GetPoint(i);
            // Find keeps a point shared by two units to one marker: two Beziers joined at (10, 0)
            // give three markers, not four.
            if (p && marked.Find(p) < 0) marked.Add(p);
        }
    }
    // Markers are created in first-seen order, all with flag 1.
    for (Base* p : marked) View::AddOwned<Guide>(guideList, new GuidePt(static_cast<Pt*>(p), 1));

    // Walks every object in the layer, not only the collected units, looking for mesh units that
    // carry alternate text.
    for (Base* b = First(); b; b = After(b)) {
        if (!b->IsUnit() || b->Kind() != KindUnitMesh) continue;
        auto* mesh = static_cast<UnitMesh*>(b);
        if (!CarriesAlternateText(*mesh)) continue;
        TmpPolygon<float> border(64, 64);
        mesh->GetBoundary(border, 0);
        // A cubic segment needs four points; with three or fewer there is nothing to draw.
        if (border.Count() <= 3) continue;
        // Consecutive segments share an end point. For example, 13 border points give segments
        // starting at 0, 3, 6 and 9: four curves.
        for (std::int32_t i = 0; i + 3 < border.Count(); i += 3) {
            const TmpPoint<float> segment[4] = {border[i], border[i + 1], border[i + 2], border[i + 3]};
            View::AddOwned<Guide>(guideList, new GuideBez(mesh, segment));
        }
    }
}

void Basis::BuildDragOutlines(Array<GStroke*>& shapes) {
    BaseList units(0, 1000);
    CollectAttributedUnits(units);
    for (Base* b : units) {
        auto* unit = static_cast<Unit*>(b);
        if (unit->Kind() == KindUnitBez) {
            // A Bezier is drawn at its provisional positions through a temporary GuideBez; its
            // shape is moved into shapes before the guide goes out of scope.
            GuideBez guide(unit, 1);
            AddReleased(shapes, guide);
        } else if (unit->Kind() == KindUnitMesh) {
            TmpPolygon<float> border(64, 64);
            // A mesh gives one Bezier shape over its whole provisional boundary; units of other
            // kinds add nothing.
            static_cast<UnitMesh*>(unit)->GetBoundary(border, 1);
            AddShape(shapes, new GStrokeBezier(border, 0));
        }
    }
}

void Basis::CollectUnitOutlines(TmpPolygon<float>& points, const TmpRect<float>* rect) {
    // Appends to points without clearing it first. With rect null every unit counts; otherwise
    // units whose bounds miss rect are skipped.
    for (Base* b = First(); b; b = After(b)) {
        if (!b->IsUnit()) continue;
        auto* unit = static_cast<Unit*>(b);
        if (rect && !unit->GetBounds().Intersects(*rect)) continue;
        if (unit->Kind() == KindUnitBez) {
            TmpPoint<float> control[4];
            // GetControlPoints also receives rect and can refuse; the four points are added only
            // when it returns true.
            if (static_cast<UnitBez*>(unit)->GetControlPoints(control, rect))
                for (const TmpPoint<float>& p : control) points.Add(p);
        } else if (unit->Kind() == KindUnitMesh) {
            TmpPolyPolygon<float> paths(8, 8);
            // Each path is cut into four-point groups stepping by 3, so shared ends are appended
            // twice. A 7-point path adds 8 points; trailing points that cannot fill a group are
            // dropped.
            unit->GetOutline(paths, 0, true);
            for (const TmpPolygon<float>& path : paths)
                for (std::int32_t i = 0; i + 3 < path.Count(); i += 3)
                    for (std::int32_t k = 0; k < 4; ++k) points.Add(path[i + k]);
        }
    }
}

}  // namespace VQ::FStroke
