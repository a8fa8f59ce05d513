/*
 * Mouse handling of the vector edit tool: a press on the selection picks a mode (turn round the
 * points' middle with Ctrl, drag a lone segment's end, resize about a far corner, or move), a
 * press elsewhere selects a unit and moves it, and with no mode the drag draws a selection band.
 * While dragging, every method computes from each point's main position and writes only a
 * provisional one (SetPosition with 1), so the shapes never drift; ButtonUp saves the points'
 * states in an undo record and commits the provisional positions. One undo group opens in
 * ButtonDown and closes in ButtonUp or Cancel, with GroupGuard closing it when an exception leaves
 * a handler. A creation command, when given, gets every event while it is busy and the press when
 * no mode was chosen.
 */
#include "engine/vector/edit_command.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/bezier.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/vector_commands.h"

namespace VQ::FStroke {
namespace {

using FPoint = TmpPoint<float>;

// Float constants shared by the angle code of the drags.
constexpr float kEditPi = 3.14159265f;
constexpr float kEditTwoPi = 6.2831853f;

// Angle of a direction in [0, 2π): for (0, -1) atan2 gives -π/2, which becomes 3π/2.
float AngleOf(FPoint d) {
    float a = std::atan2(d.y, d.x);
    if (a < 0) a += kEditTwoPi;
    return a;
}

float SignOf(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

// Toward zero, saturated, for pointer arithmetic.
float TruncToward0(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647.0f;
    if (v <= -2147483648.0) return -2147483648.0f;
    return static_cast<float>(static_cast<std::int32_t>(v));
}

// A fresh list of the layer's active points; each drag gathers it anew.
BaseList ActivePoints(Basis& layer) {
    BaseList points(0, kArrayGrowStep);
    layer.CollectActivePoints(points);
    return points;
}

}  // namespace

// Without a parameter block the defaults of param stand.
CmdEdit2::CmdEdit2(const CmdEdit2Param* p, Cmd* creationCommand) : creation(creationCommand) {
    if (p) param = *p;
}

// Any attributed text that keeps its shape blocks picking a point, unless Ctrl is held and the
// text is not along a path; otherwise the nearest point within the X tolerance is returned, or
// null.
Pt* CmdEdit2::PickPoint(Drafter* drafter, Point p) const {
    Basis& layer = *drafter->layer;
    BaseList units(0, kArrayGrowStep);
    layer.CollectAttributedUnits(units);
    const bool ctrl = (drafter->keys & Drafter::KeyCtrl) != 0;
    for (Base* b : units) {
        if (b->Kind() != KindUnitMesh) continue;
        const auto* mesh = static_cast<const UnitMesh*>(b);
        // The points of a text that keeps its shape are not dragged one by one.
        if (mesh->GetCrct() && (mesh->pathMode != 0 || !ctrl)) return nullptr;
    }
    return layer.FindPointNear(p, drafter->PickToleranceX());
}

namespace {

// The selected unit under the press, unless an unselected unit is drawn over
// it there: a press belongs to what the screen shows on top. FindUnitAt walks
// from the newest (last drawn) object, so a hit outside the selection there
// lies above every selected unit it covers.
Unit* HitUncoveredSelection(Basis& layer, FPoint p, float tolerance) {
    // The hit among the selection comes first; a different unit found on top only cancels it when
    // that top unit is itself outside the selection.
    Unit* hit = layer.HitUnit(p, tolerance);
    if (!hit) return nullptr;
    Unit* top = layer.FindUnitAt(p, tolerance);
    if (!top || top == hit) return hit;
    BaseList selected(0, kArrayGrowStep);
    layer.CollectAttributedUnits(selected);
    return selected.Find(top) >= 0 ? hit : nullptr;
}

}  // namespace

// A point under the cursor gives the rotate cursor with Ctrl, the segment-end cursor for a lone
// Bezier unit, else the point-move cursor; an uncovered selected unit, or any unit when there is
// no creation command, gives the move cursor.
void CmdEdit2::Hover(Drafter* drafter, Point p) {
    Basis& layer = *drafter->layer;
    const float tu = drafter->PickToleranceY();
    int cursor = CursorPlain;
    if (PickPoint(drafter, p)) {
        BaseList units(0, kArrayGrowStep);
        layer.CollectAttributedUnits(units);
        if (drafter->keys & Drafter::KeyCtrl)
            cursor = CursorRotate;
        else if (units.Count() == 1 && units[0]->Kind() == KindUnitBez)
            cursor = CursorSegmentEnd;
        else
            cursor = CursorMovePoint;
    } else if (HitUncoveredSelection(layer, p, tu) || (!creation && layer.FindUnitAt(p, tu))) {
        cursor = CursorMove;
    }
    drafter->SetCursorKind(cursor);
    drafter->PostPointInfo(p, 4);
}

// The outline shapes are built here, sent to every view and deleted after, so nothing stays of
// them between calls.
void CmdEdit2::ShowOutlines(Drafter* drafter) const {
    Array<GStroke*> shapes(0, kArrayGrowStep);
    drafter->layer->BuildDragOutlines(shapes);
    for (GStroke* s : shapes) drafter->layer->NotifyViewsWith(s);
    for (GStroke* s : shapes) delete s;
}

// Closes the gesture's group when an engine error leaves the event, so
// that later edits are not swallowed by a group that is never pushed.
class CmdEdit2::GroupGuard {
public:
    // Put on the stack right after the group opens; Keep is called at the end of the normal path.
    GroupGuard(CmdEdit2& cmd, Drafter* drafter) : cmd_(cmd), drafter_(drafter) {}
    ~GroupGuard() {
        // A group already closed by ButtonUp is not closed twice.
        if (keep_ || !cmd_.groupOpen_) return;
        cmd_.groupOpen_ = false;
        // busy is cleared so that the next Move is taken as hovering, not as part of the broken
        // drag.
        cmd_.busy = 0;
        try {
            drafter_->EndUndo();
        } catch (...) {
            // The first error is the one the caller sees.
        }
    }
    void Keep() { keep_ = true; }

private:
    CmdEdit2& cmd_;
    Drafter* drafter_;
    bool keep_ = false;
};

// Also clears every mode flag, and passes the cancel on to the creation command.
void CmdEdit2::Cancel(Drafter* drafter) {
    if (groupOpen_ && drafter) drafter->EndUndo();
    groupOpen_ = false;
    busy = pointDrag = segmentEnd = rotate = moveUnits = 0;
    if (creation) creation->Cancel(drafter);
}

// Ctrl on a point turns the selection round the middle of its points.
void CmdEdit2::StartRotate(Basis& layer, Pt* point) {
    // The turn centre is the mean of the active points: (0,0), (10,0), (10,10) and (0,10) give
    // (5,5). startAngle is measured to pressPoint, which the caller has already set to the grabbed
    // point's position.
    const BaseList points = ActivePoints(layer);
    if (points.IsEmpty()) return;
    double sx = 0, sy = 0;
    for (Base* b : points) {
        sx += static_cast<Pt*>(b)->position.x;
        sy += static_cast<Pt*>(b)->position.y;
    }
    fixedPoint = {static_cast<float>(sx / points.Count()), static_cast<float>(sy / points.Count())};
    rotate = 1;
    startAngle = AngleOf(pressPoint - fixedPoint);
    rotation = 0;
    grabbed = point;
}

// A lone segment drags the end nearer the point with its handle; the other
// end stays.
void CmdEdit2::StartSegmentEnd(UnitBez& segment, Pt* point) {
    // points[0] and points[1] are the start and its handle, points[3] and points[2] the end and
    // its handle; the handle moves with its end, and the far end is the fixed point for Shift
    // constraints. A missing far end leaves fixedPoint as it was; a missing grabbed end cancels
    // the mode.
    pointDrag = segmentEnd = 1;
    if (point == segment.points[0] || point == segment.points[1]) {
        grabbed = segment.points[0];
        partner = segment.points[1];
        if (segment.points[3]) fixedPoint = segment.points[3]->position;
    } else {
        grabbed = segment.points[3];
        partner = segment.points[2];
        if (segment.points[0]) fixedPoint = segment.points[0]->position;
    }
    if (!grabbed) pointDrag = segmentEnd = 0;
}

// Otherwise the selection is resized about the corner of its shapes' box
// farthest from the point.
void CmdEdit2::StartResize(Basis& layer, Pt* point) {
    // The box is the union of the bounds of every shape; with box (0,0)-(10,10) and the point at
    // (2,1), the farthest corner (10,10) becomes fixed.
    grabbed = point;
    TmpPolyPolygon<float> shapes(8, 8);
    layer.CollectUnitShapes(shapes, false);
    TmpRect<float> box;
    for (const TmpPolygon<float>& s : shapes) {
        TmpRect<float> r;
        s.GetBounds(r);
        if (r.IsValid()) box.Union(r.Normalized());
    }
    if (!box.IsValid()) return;
    box = box.Normalized();
    const FPoint corners[4] = {{box.x1, box.y1}, {box.x2, box.y1}, {box.x2, box.y2}, {box.x1, box.y2}};
    float best = -1;
    for (const FPoint& c : corners) {
        const FPoint d = c - point->position;
        const float dist = d.x * d.x + d.y * d.y;
        if (dist > best) {
            best = dist;
            fixedPoint = c;
        }
    }
    // When the fixed corner equals the press point there is no distance to scale by, so no resize
    // starts.
    pointDrag = !(fixedPoint.x == pressPoint.x && fixedPoint.y == pressPoint.y);
}

// A press on a selected point starts a turn, a segment end or a resize; off
// the points, on an uncovered selected unit, a move.
void CmdEdit2::PressOnSelection(Drafter* drafter, Point p, float tolerance) {
    // Without a point under the press, only an uncovered selected unit starts a move; anything
    // else leaves no mode.
    Basis& layer = *drafter->layer;
    Pt* point = PickPoint(drafter, p);
    if (!point) {
        pressedUnit = HitUncoveredSelection(layer, p, tolerance);
        if (pressedUnit) moveUnits = 1;
        return;
    }
    // pressPoint becomes the point itself, and grabOffset lets Move add the cursor's offset back,
    // so the drag tracks the point and not the cursor.
    pressPoint = lastPoint = point->position;
    grabOffset = point->position - p;
    BaseList units(0, kArrayGrowStep);
    layer.CollectAttributedUnits(units);
    if (drafter->keys & Drafter::KeyCtrl) StartRotate(layer, point);
    else if (units.Count() == 1 && units[0]->Kind() == KindUnitBez) StartSegmentEnd(*static_cast<UnitBez*>(units[0]), point);
    else StartResize(layer, point);
}

// A press on an unselected unit selects it alone and moves it.
void CmdEdit2::SelectUnitAt(Drafter* drafter, Point p, float tolerance) {
    // The old selection is dropped and the unit's whole paths are activated, both into the open
    // group; selectionChanged makes the release mark the guides dirty even without a move.
    Basis& layer = *drafter->layer;
    Unit* unit = layer.FindUnitAt(p, tolerance);
    if (!unit) return;
    drafter->AddUndo(layer.DeactivateAll(true));
    BaseList paths(0, kArrayGrowStep);
    unit->CollectPaths(paths, false);
    drafter->AddUndo(layer.ToggleActive(paths, true, true));
    moveUnits = 1;
    pressedUnit = unit;
    layer.RebuildSelectionLists();
    selectionChanged = 1;
}

// Each press resets every mode and the state of the last gesture before choosing a new one.
void CmdEdit2::ButtonDown(Owner owner, Drafter* drafter, const Point& p) {
    Basis& layer = *drafter->layer;
    layer.NotifyViews();
    pressPoint = lastPoint = p;
    busy = 1;
    pointDrag = segmentEnd = rotate = moveUnits = selectionChanged = 0;
    grabbed = partner = nullptr;
    pressedUnit = nullptr;
    grabOffset = {0, 0};
    fitU = fitV = 0.5f;
    drafter->ResetInfo();
    const bool shift = (drafter->keys & Drafter::KeyShift) != 0;
    const float tu = drafter->PickToleranceY();

    layer.RebuildSelectionLists();
    // The selection is only pressed on without Shift, with something active, and while the
    // creation command is not busy.
    if (!(creation && creation->IsBusy()) && !shift && !layer.ActiveObjects().IsEmpty())
        PressOnSelection(drafter, p, tu);
    // With no mode, the creation command takes the press and no undo group is opened.
    if (!AnyMode() && creation) {
        creation->ButtonDown(owner, drafter, p);
        busy = 0;
        return;
    }
    // The group is open before SelectUnitAt, so the selection change undoes together with the move
    // that follows.
    drafter->BeginUndo(owner);
    groupOpen_ = true;
    GroupGuard guard(*this, drafter);
    // Shift keeps the press for a selection band that adds to the selection.
    if (!shift && !AnyMode()) SelectUnitAt(drafter, p, tu);
    if (moveUnits) {
        PrepareMove(drafter);
        ShowOutlines(drafter);
        if (param.concentric) ShowConcentricGuides(drafter);
        drafter->SetCursorKind(CursorMove);
        // Code 7 is the move offset, also posted by the band and by DragMove; it starts at zero.
        drafter->PostValue(7, 0, 0);
    }
    drafter->CaptureMouse(owner);
    guard.Keep();
}

namespace {

// The point at half the length of a unit's whole path outline, flattened.
bool HalfwayAlong(Unit& unit, FPoint& out) {
    // Example: the flattened path (0,0), (10,0), (10,10) is 20 long, so 10 remains; the first
    // segment is exactly 10, t is 1, and the point is (10,0). A single point gives that point; if
    // no segment reaches half, the last point is kept and the result is still true.
    TmpPolyPolygon<float> paths(8, 8);
    unit.GetOutline(paths, 0, true);
    TmpPolygon<float> flat(100, 100);
    for (const TmpPolygon<float>& path : paths) FlattenBezierPath(path, flat, 1.0f, 16, true);
    if (flat.Count() == 0) return false;
    double total = 0;
    for (std::int32_t i = 1; i < flat.Count(); ++i) {
        const FPoint d = flat[i] - flat[i - 1];
        total += std::sqrt(double{d.x} * d.x + double{d.y} * d.y);
    }
    double left = total / 2;
    out = flat[0];
    for (std::int32_t i = 1; i < flat.Count(); ++i) {
        const FPoint d = flat[i] - flat[i - 1];
        const double len = std::sqrt(double{d.x} * d.x + double{d.y} * d.y);
        if (len >= left && len > 0) {
            const float t = static_cast<float>(left / len);
            out = {flat[i - 1].x + d.x * t, flat[i - 1].y + d.y * t};
            return true;
        }
        left -= len;
        out = flat[i];
    }
    return true;
}

// Turns p about a centre, with the same formula DragRotate uses.
FPoint Rotated(FPoint p, FPoint about, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const FPoint d = p - about;
    return {about.x + d.x * c - d.y * s, about.y + d.y * c + d.x * s};
}

float PointDistance(FPoint a, FPoint b) {
    const FPoint d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

}  // namespace

// The edited units are the active units followed by the point-selected ones, each once. Every
// point goes to the first unit listing it, so a shared point moves once. A unit's reference is the
// halfway point of its path for a path's first Bezier unit (else its first point), the mesh's
// reference point for a text, and otherwise the mean of its own points.
void CmdEdit2::PrepareMove(Drafter* drafter) {
    Basis& layer = *drafter->layer;
    layer.RebuildSelectionLists();
    editedUnits.clear();
    unitPoints.clear();
    unitReferences.clear();
    fitU = fitV = 0.5f;
    for (const BaseList* list : {&layer.ActiveUnits(), &layer.ActivePointUnits()})
        for (Base* b : *list)
            if (std::find(editedUnits.begin(), editedUnits.end(), b) == editedUnits.end())
                editedUnits.push_back(static_cast<Unit*>(b));
    std::vector<Pt*> listed;
    referencePoint = pressPoint;
    for (Unit* unit : editedUnits) {
        bool found = false;
        FPoint ref{0, 0};
        if (unit->Kind() == KindUnitBez && !unit->pathPrev) {
            if (Pt* first = unit->GetPoint(0)) {
                ref = first->position;
                found = true;
            }
            FPoint half;
            if (HalfwayAlong(*unit, half)) ref = half, found = true;
        } else if (unit->Kind() == KindUnitMesh) {
            auto* mesh = static_cast<UnitMesh*>(unit);
            // For a pressed kept-shape text along a path, with a layer centre, fitU is the press
            // angle's share of the arc from the first to the last anchor column, and fitV its
            // share of the radius between the top and bottom anchor rows: t0 0, t1 π/2 and tp π/4
            // give fitU 0.5.
            if (unit == pressedUnit && !param.concentric && mesh->GetCrct() && mesh->pathMode && layer.hasCentre) {
                // Where the press lies along the text's arc, kept during the move.
                const FPoint c = layer.centre;
                Pt* a = mesh->NodePoint(0, 0, UnitMesh::Anchor);
                Pt* z = mesh->NodePoint(0, mesh->columns, UnitMesh::Anchor);
                Pt* low = mesh->NodePoint(mesh->rows, 0, UnitMesh::Anchor);
                if (a && z && low) {
                    float t0 = AngleOf(a->position - c), t1 = AngleOf(z->position - c), tp = AngleOf(pressPoint - c);
                    // Angles are unwrapped past the first anchor, so an arc across angle 0 works:
                    // t0 350° and t1 10° become 350° and 370°.
                    if (t1 < t0) t1 += kEditTwoPi;
                    if (tp < t0) tp += kEditTwoPi;
                    if (t1 > t0) fitU = std::clamp((tp - t0) / (t1 - t0), 0.0f, 1.0f);
                    const float d = PointDistance(pressPoint, c), df = PointDistance(a->position, c),
                                dl = PointDistance(low->position, c);
                    if (dl < df) fitV = std::clamp(1 - (d - dl) / (df - dl), 0.0f, 1.0f);
                }
                unit->GetReferencePoint(ref, 0, false, fitU, fitV);
            } else {
                unit->GetReferencePoint(ref, 0, false, 0.5f, 0.5f);
            }
            found = true;
        }
        std::vector<Pt*> fresh;
        for (int i = 0; i < unit->PointCount(); ++i) {
            Pt* p = unit->GetPoint(i);
            if (!p || std::find(listed.begin(), listed.end(), p) != listed.end()) continue;
            listed.push_back(p);
            fresh.push_back(p);
        }
        if (!found && !fresh.empty()) {
            double sx = 0, sy = 0;
            for (Pt* p : fresh) sx += p->position.x, sy += p->position.y;
            ref = {static_cast<float>(sx / fresh.size()), static_cast<float>(sy / fresh.size())};
        }
        unitPoints.push_back(std::move(fresh));
        unitReferences.push_back(ref);
        if (unit == pressedUnit) referencePoint = ref;
    }
    // Every provisional position starts equal to the main one, so the drag starts with no offset.
    for (Base* b : ActivePoints(layer)) {
        auto* pt = static_cast<Pt*>(b);
        pt->SetPosition(pt->position, 1);
    }
}

// A circle round the parameter centre through the reference point, and a ray from the centre
// through it, 1.2 times the centre's distance from the origin long; with a zero radius the ray
// points along +y.
void CmdEdit2::ShowConcentricGuides(Drafter* drafter) const {
    const FPoint c{param.centreX, param.centreY};
    const float r = PointDistance(referencePoint, c);
    GStrokeOval circle(TmpRect<float>(c.x - r, c.y - r, c.x + r, c.y + r), 0);
    FPoint dir{0, 1};
    if (r > 0) dir = {(referencePoint.x - c.x) / r, (referencePoint.y - c.y) / r};
    const float reach = 1.2f * std::sqrt(c.x * c.x + c.y * c.y);
    GStrokeLine ray(c, {c.x + dir.x * reach, c.y + dir.y * reach});
    drafter->layer->NotifyViewsWith(&circle);
    drafter->layer->NotifyViewsWith(&ray);
}

// Concentric move: a drag counts as radial when the new point lies on the reference's side of the
// centre and strays from that ray by no more than its change of distance (rd 10, new distance 13,
// off 2 is radial), else as a turn.
void CmdEdit2::DragConcentric(Drafter* drafter, Point p) {
    Basis& layer = *drafter->layer;
    const FPoint c{param.centreX, param.centreY};
    const FPoint r = referencePoint;
    const FPoint n = r + (p - pressPoint);
    const float rd = PointDistance(r, c);
    const float nd = PointDistance(n, c);
    bool radial = true;
    if (rd > 0) {
        const FPoint u{(r.x - c.x) / rd, (r.y - c.y) / rd};
        const FPoint w = n - c;
        const float foot = w.x * u.x + w.y * u.y;
        const float off = std::fabs(w.x * u.y - w.y * u.x);
        radial = foot >= 0 && off <= std::fabs(nd - rd);
    }
    // Every point starts from its main position: no drift over a drag.
    for (const auto& pts : unitPoints)
        for (Pt* pt : pts) pt->SetPosition(pt->position, 1);
    if (radial) {
        float dist = nd;
        // With step 5, a distance of 12 gives trunc(14.5 / 5) = 2, so 10; 13 gives 15.
        if (param.radiusStep > 0) dist = TruncToward0((dist + param.radiusStep / 2) / param.radiusStep) * param.radiusStep;
        const float change = dist - rd;
        for (std::size_t i = 0; i < editedUnits.size(); ++i) {
            const FPoint ref = unitReferences[i];
            const float len = PointDistance(ref, c);
            const FPoint dir = len > 0 ? FPoint{(ref.x - c.x) / len, (ref.y - c.y) / len} : FPoint{0, 1};
            // Every unit moves by the same change along its own ray from the centre, so the units
            // stay on concentric circles.
            for (Pt* pt : unitPoints[i]) pt->SetPosition(pt->position + FPoint{dir.x * change, dir.y * change}, 1);
        }
    } else {
        float t = AngleOf(n - c);
        const float step = param.angleStep * kEditPi / 180;
        if (step > 0) t = TruncToward0((t + step / 2) / step) * step;
        const float angle = t - AngleOf(r - c);
        // turnConcentric turns the shapes themselves about the centre; otherwise each unit only
        // shifts by how far its reference moves on the circle, keeping its orientation.
        if (param.turnConcentric) {
            for (Base* b : ActivePoints(layer)) {
                auto* pt = static_cast<Pt*>(b);
                pt->SetPosition(Rotated(pt->position, c, angle), 1);
            }
        } else {
            for (std::size_t i = 0; i < editedUnits.size(); ++i) {
                const FPoint shift = Rotated(unitReferences[i], c, angle) - unitReferences[i];
                for (Pt* pt : unitPoints[i]) pt->SetPosition(pt->position + shift, 1);
            }
        }
    }
    // The refit's undo record is deleted: during the drag only provisional positions change.
    delete layer.RefitUnits(false, 1, nullptr, true, 0.5f, 0.5f);
    layer.NotifyViews();
    ShowConcentricGuides(drafter);
    ShowOutlines(drafter);
    lastPoint = p;
}

// Shift holds the end horizontal, vertical or at 45° from the fixed end: dx 10, dy 3 has 3 <
// trunc(5), so dy becomes 0; dx 10, dy 7 makes dx 7.
void CmdEdit2::DragSegmentEnd(Drafter* drafter, Point t) {
    t = SnapToGrid(*drafter, t);
    if (drafter->keys & Drafter::KeyShift) {
        float dx = TruncToward0(static_cast<double>(t.x) - fixedPoint.x);
        float dy = TruncToward0(static_cast<double>(t.y) - fixedPoint.y);
        const float ax = std::fabs(dx), ay = std::fabs(dy);
        if (ax < TruncToward0(ay / 2))
            dx = 0;
        else if (ay < TruncToward0(ax / 2))
            dy = 0;
        else if (ax > ay)
            dx = ay * SignOf(dx);
        else
            dy = ax * SignOf(dy);
        t = {TruncToward0(static_cast<double>(dx) + fixedPoint.x), TruncToward0(static_cast<double>(dy) + fixedPoint.y)};
    }
    // The handle moves by the same offset as its end, keeping the tangent's direction and length.
    const FPoint shift = t - grabbed->position;
    grabbed->SetPosition(t, 1);
    if (partner) partner->SetPosition(partner->position + shift, 1);
    drafter->layer->NotifyViews();
    ShowOutlines(drafter);
    lastPoint = t;
}

// Shift keeps the proportions with the smaller ratio: fixed (0,0), press (10,5) and cursor (20,4)
// give ratios 2 and 0.8, so the cursor x becomes 8 and both scales 0.8.
void CmdEdit2::DragResize(Drafter* drafter, Point t) {
    t = SnapToGrid(*drafter, t);
    const FPoint f = fixedPoint;
    const FPoint s = pressPoint;
    if (drafter->keys & Drafter::KeyShift) {
        const float wx = std::fabs(s.x - f.x), wy = std::fabs(s.y - f.y);
        const float rx = wx != 0 ? std::fabs(t.x - f.x) / wx : 0;
        const float ry = wy != 0 ? std::fabs(t.y - f.y) / wy : 0;
        if (ry <= rx)
            t.x = f.x + SignOf(t.x - f.x) * ry * wx;
        else
            t.y = f.y + SignOf(t.y - f.y) * rx * wy;
    }
    // A cursor on the fixed corner's line would scale an axis to zero and collapse the points, so
    // it is nudged aside.
    if (t.x == f.x) t.x += 0.01f;
    if (t.y == f.y) t.y += 0.01f;
    // An axis where the press equals the fixed corner keeps scale 1, avoiding a division by zero.
    const float sx = s.x != f.x ? (t.x - f.x) / (s.x - f.x) : 1.0f;
    const float sy = s.y != f.y ? (t.y - f.y) / (s.y - f.y) : 1.0f;
    for (Base* b : ActivePoints(*drafter->layer)) {
        auto* pt = static_cast<Pt*>(b);
        pt->SetPosition({f.x + (pt->position.x - f.x) * sx, f.y + (pt->position.y - f.y) * sy}, 1);
    }
    drafter->PostValue(11, sx, sy);
    drafter->layer->NotifyViews();
    ShowOutlines(drafter);
    lastPoint = t;
}

// The angle is kept within [0, 2π]; Shift snaps it to 45° steps: 0.5 rad gives trunc(0.893 /
// 0.785) = 1, so π/4. Points are rewritten only when the angle changes.
void CmdEdit2::DragRotate(Drafter* drafter, Point t) {
    float a = AngleOf(t - fixedPoint) - startAngle;
    if (a < 0) a += kEditTwoPi;
    if (a > kEditTwoPi) a -= kEditTwoPi;
    if (drafter->keys & Drafter::KeyShift) a = TruncToward0((a + kEditPi / 8) / (kEditPi / 4)) * (kEditPi / 4);
    if (a != rotation) {
        rotation = a;
        const float c = std::cos(a), s = std::sin(a);
        for (Base* b : ActivePoints(*drafter->layer)) {
            auto* pt = static_cast<Pt*>(b);
            const FPoint d = pt->position - fixedPoint;
            pt->SetPosition({fixedPoint.x + d.x * c - d.y * s, fixedPoint.y + d.y * c + d.x * s}, 1);
        }
        // Code 12 gets the angle in degrees, with its sign reversed.
        drafter->PostValue(12, a * -180.0f / kEditPi, 0);
        drafter->layer->NotifyViews();
        ShowOutlines(drafter);
    }
    lastPoint = t;
}

// The box is taken from the provisional positions of the non-handle points, and its top-left
// corner is snapped after the proposed motion, so the selection's corner lands on the grid rather
// than the cursor.
void CmdEdit2::DragMove(Drafter* drafter, Point p) {
    Basis& layer = *drafter->layer;
    const BaseList points = ActivePoints(layer);
    TmpRect<float> box;
    for (Base* b : points) {
        if (b->IsHandle()) continue;
        TmpRect<float> at;
        at.SetToPoint(static_cast<Pt*>(b)->provisional);
        box.Union(at);
    }
    FPoint t = p;
    if (box.IsValid()) {
        box = box.Normalized();
        const FPoint corner{box.x1, box.y1};
        const FPoint snapped = SnapToGrid(*drafter, corner + (p - lastPoint));
        t = lastPoint + (snapped - corner);
    }
    // Shift keeps only the larger axis of the total offset from the press.
    if (drafter->keys & Drafter::KeyShift) {
        float dx = TruncToward0(static_cast<double>(t.x) - pressPoint.x);
        float dy = TruncToward0(static_cast<double>(t.y) - pressPoint.y);
        if (std::fabs(dy) < std::fabs(dx))
            dy = 0;
        else
            dx = 0;
        t = {TruncToward0(static_cast<double>(pressPoint.x) + dx), TruncToward0(static_cast<double>(pressPoint.y) + dy)};
    }
    if (t.x == lastPoint.x && t.y == lastPoint.y) return;
    layer.NotifyViews();
    // The offset from the press is added to each main position, so repeated moves never add up.
    const FPoint by = t - pressPoint;
    for (Base* b : points) {
        auto* pt = static_cast<Pt*>(b);
        pt->SetPosition(pt->position + by, 1);
    }
    delete layer.RefitUnits(false, 1, pressedUnit, true, 0.5f, 0.5f);
    // The pressed unit is fitted again with the fitU and fitV found in PrepareMove, keeping the
    // press at the same place along its text.
    if (pressedUnit) delete pressedUnit->FitToText(false, 1, true, fitU, fitV);
    ShowOutlines(drafter);
    if (!points.IsEmpty()) {
        const auto* first = static_cast<Pt*>(points[0]);
        drafter->PostValue(7, first->provisional.x - first->position.x, first->provisional.y - first->position.y);
    }
    lastPoint = t;
}

// The creation command, while busy, takes every move; without a gesture a move only updates the
// hover cursor.
void CmdEdit2::Move(Owner owner, Drafter* drafter, const Point& p) {
    if (creation && creation->IsBusy()) {
        creation->Move(owner, drafter, p);
        return;
    }
    if (!busy) {
        Hover(drafter, p);
        return;
    }
    const bool pointMode = pointDrag || rotate;
    // Point modes follow the grabbed point through grabOffset; the move modes use the raw cursor
    // against pressPoint.
    const FPoint t = pointMode ? p + grabOffset : p;
    if (t.x == lastPoint.x && t.y == lastPoint.y) return;
    // No mode: a selection band from the press to the cursor is drawn and reported.
    if (!AnyMode()) {
        lastPoint = t;
        Basis& layer = *drafter->layer;
        layer.NotifyViews();
        GStrokeRect band(TmpRect<float>(pressPoint.x, pressPoint.y, lastPoint.x, lastPoint.y), 0);
        layer.NotifyViewsWith(&band);
        drafter->PostPointInfo(pressPoint, 5);
        drafter->PostPointInfo(lastPoint, 6);
        drafter->PostValue(7, lastPoint.x - pressPoint.x, lastPoint.y - pressPoint.y);
    } else if (pointDrag && segmentEnd) {
        DragSegmentEnd(drafter, t);
    } else if (pointDrag) {
        DragResize(drafter, t);
    } else if (rotate) {
        DragRotate(drafter, t);
    } else if (param.concentric) {
        DragConcentric(drafter, p);
    } else {
        DragMove(drafter, p);
    }
}

// Without Shift the old selection is dropped first, into the open group. A drag beyond the
// tolerance on either axis picks the non-handle points inside the band whose units are all
// unlocked, or failing that every unlocked unit lying wholly inside and touching it; a click picks
// the unit at the press. The whole paths of what was found are activated.
void CmdEdit2::SelectAtRelease(Drafter* drafter) {
    Basis& layer = *drafter->layer;
    const float tu = drafter->PickToleranceY();
    if (!(drafter->keys & Drafter::KeyShift)) drafter->AddUndo(layer.DeactivateAll(true));
    BaseList found(0, kArrayGrowStep);
    if (std::fabs(pressPoint.x - lastPoint.x) > tu || std::fabs(pressPoint.y - lastPoint.y) > tu) {
        const TmpRect<float> rect = TmpRect<float>(pressPoint.x, pressPoint.y, lastPoint.x, lastPoint.y).Normalized();
        auto inside = [&](FPoint q) { return q.x >= rect.x1 && q.x <= rect.x2 && q.y >= rect.y1 && q.y <= rect.y2; };
        for (Base* b = layer.First(); b; b = layer.After(b)) {
            if (!b->IsPt() || b->IsHandle() || !inside(static_cast<Pt*>(b)->position)) continue;
            bool unlocked = true;
            if (b->referrers)
                for (Base* u : *b->referrers)
                    if (u->IsUnit() && static_cast<Unit*>(u)->IsLocked()) unlocked = false;
            if (unlocked) found.Add(b);
        }
        if (found.IsEmpty())
            for (Base* b = layer.First(); b; b = layer.After(b)) {
                if (!b->IsUnit()) continue;
                auto* u = static_cast<Unit*>(b);
                const TmpRect<float> bounds = u->GetBounds();
                if (u->IsLocked() || !bounds.IsValid()) continue;
                const TmpRect<float> nb = bounds.Normalized();
                if (inside({nb.x1, nb.y1}) && inside({nb.x2, nb.y2}) && u->IntersectsRect(rect)) found.Add(u);
            }
    } else if (Unit* unit = layer.FindUnitAt(pressPoint, tu)) {
        found.Add(unit);
    }
    BaseList paths(0, kArrayGrowStep);
    for (Base* b : found) b->CollectPaths(paths, true);
    if (!paths.IsEmpty()) drafter->AddUndo(layer.ToggleActive(paths, true, true));
}

// The creation command, while busy, takes the release, and the group and mouse capture are then
// left alone.
void CmdEdit2::ButtonUp(Owner owner, Drafter* drafter, const Point& p) {
    if (creation && creation->IsBusy()) {
        creation->ButtonUp(owner, drafter, p);
        return;
    }
    drafter->ResetInfo();
    if (busy) {
        GroupGuard guard(*this, drafter);
        Basis& layer = *drafter->layer;
        layer.NotifyViews();
        if (!AnyMode()) {
            SelectAtRelease(drafter);
        } else {
            // A drag that returned to its start counts as no move and commits nothing.
            const bool moved = !(pressPoint.x == lastPoint.x && pressPoint.y == lastPoint.y);
            if (moved) {
                const BaseList points = ActivePoints(layer);
                // The undo record is added before any position changes and then filled with each
                // point's saved state, so it holds the positions from before the move.
                auto* saved = new UndoPtModify;
                drafter->AddUndo(saved);
                for (Base* b : points) saved->Add(static_cast<Pt*>(b)->SaveState());
                for (Base* b : points) {
                    auto* pt = static_cast<Pt*>(b);
                    pt->SetPosition(pt->provisional, 0);
                }
                // The units are refitted to the committed points, and that refit is recorded in
                // the same group.
                drafter->AddUndo(layer.RefitUnits(true, 0, nullptr, false, 0, 0));
            }
            if (moved || selectionChanged) {
                drafter->AddUndo(new UndoGuideDirty(&layer));
                layer.Invalidate(true);
            }
        }
        // The group closes here, so the guard, seeing it closed, does nothing.
        if (groupOpen_) {
            groupOpen_ = false;
            drafter->EndUndo();
        }
    }
    drafter->ReleaseMouse(owner);
    busy = 0;
    drafter->SetCursorKind(CursorPlain);
}

// Right buttons do nothing for the edit tool itself; they reach the creation command only while it
// is busy.
void CmdEdit2::RightButtonDown(Owner owner, Drafter* drafter, const Point& p) {
    if (creation && creation->IsBusy()) creation->RightButtonDown(owner, drafter, p);
}

void CmdEdit2::RightButtonUp(Owner owner, Drafter* drafter, const Point& p) {
    if (creation && creation->IsBusy()) creation->RightButtonUp(owner, drafter, p);
}

}  // namespace VQ::FStroke
