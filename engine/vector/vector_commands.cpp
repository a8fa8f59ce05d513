/*
 * Implements the drawing tools for rectangles, ovals, polygons and stars, lines and text on a
 * vector layer. A drag runs ButtonDown, which snaps and captures the mouse, Move, which previews
 * an outline through NotifyViewsWith, and ButtonUp, which deselects everything and builds the
 * figure, grouping both records in one undo scope. FigureBuilder inserts points and Bezier units
 * with their records and selects the new units. Shapes are given as point triples, an incoming
 * handle, an anchor and an outgoing handle, which Ring and MakeOutline join into closed paths.
 */
#include "engine/vector/vector_commands.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/vector/attribute_summary.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/gstroke.h"

namespace VQ::FStroke {
namespace {

using FPoint = TmpPoint<float>;

constexpr float kCircleK = 0.5522847f;
constexpr float kFullTurn = 6.2831855f;
// Status value kinds.
constexpr int kInfoPoint = 4;
constexpr int kInfoStart = 5;
constexpr int kInfoEnd = 6;
constexpr int kInfoDistance = 7;

// Toward zero into 32 bits; NaN and values beyond the range saturate.
std::int32_t TruncSaturated(double v) {
    // The range checks run in double so the cast only sees values inside int32, where it is
    // defined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

int Sign(float v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The undo array of one figure: points and segments enter the layer with
// their records.
class FigureBuilder {
public:
    FigureBuilder(Basis* layer, BaseList& out) : layer_(layer), out_(out), records_(std::make_unique<UndoAry>()) {}

    Pt* Point(FPoint at) {
        auto* p = new Pt(layer_, at);
        p->provisional = at;
        records_->Add(InsertObject(layer_, p, true, true));
        return p;
    }
    // Segments by the triple rule over the points, linked into a ring.
    void Ring(const std::vector<Pt*>& pts) {
        const std::size_t count = pts.size();
        const std::size_t n = count / 3;
        if (n == 0) return;
        auto at = [&](std::size_t i) { return pts[i % count]; };
        std::vector<UnitBez*> segments;
        for (std::size_t k = 0; k < n; ++k) {
            // Segment k uses anchor 3k+1, handles 3k+2 and 3k+3 and anchor 3k+4, wrapping at the
            // end; with 12 points segment 3 takes points 10, 11, 0 and 1.
            auto* u = new UnitBez(at(3 * k + 1), at(3 * k + 2), at(3 * k + 3), at(3 * k + 4), layer_);
            if (!segments.empty()) segments.back()->InsertInPathAfter(u);
            segments.push_back(u);
        }
        // InsertInPathAfter chains the segments in order; these two lines close the chain into a
        // ring.
        segments.back()->pathNext = segments.front();
        segments.front()->pathPrev = segments.back();
        for (UnitBez* u : segments) Add(u);
    }
    void Add(UnitBez* u) {
        records_->Add(InsertObject(layer_, u, true, true));
        out_.Add(u);
    }
    UndoAry* Finish() {
        // Selects every unit in the caller's list with a record, so DeactivateAll must come before
        // this; the caller owns the returned array.
        for (Base* u : out_) records_->Add(layer_->SetActive(u, true, true));
        return records_.release();
    }

private:
    Basis* layer_;
    BaseList& out_;
    std::unique_ptr<UndoAry> records_;
};

// The rounded rectangle's point triples (corners tripled without radii).
std::vector<FPoint> RectanglePoints(FPoint start, FPoint end, float radiusX, float radiusY) {
    const float w = std::fabs(end.x - start.x);
    const float h = std::fabs(end.y - start.y);
    // Radii are clamped to half the box, so a 10 by 4 box with radius 5 gets rx 5, ry 2; a zero or
    // negative radius, or a flat box, gives sharp corners.
    const float rx = std::min(radiusX, w / 2);
    const float ry = std::min(radiusY, h / 2);
    std::vector<FPoint> out;
    if (rx > 0 && ry > 0) {
        const float left = std::min(start.x, end.x), right = std::max(start.x, end.x);
        const float top = std::min(start.y, end.y), bottom = std::max(start.y, end.y);
        // Each corner pushes six points: the anchor on the vertical edge twice, its handle toward
        // the corner, the other anchor's handle, then that anchor twice; backward corners reverse
        // this so the ring runs left top, right top, right bottom, left bottom.
        auto corner = [&](FPoint q, float a, float b, bool forward) {
            const FPoint o[4] = {{0, b}, {0, b - b * kCircleK}, {a - a * kCircleK, 0}, {a, 0}};
            const int order[6] = {0, 0, 1, 2, 3, 3};
            for (int i = 0; i < 6; ++i) {
                const FPoint d = o[forward ? order[i] : order[5 - i]];
                out.push_back({q.x + d.x, q.y + d.y});
            }
        };
        corner({left, top}, rx, ry, true);
        corner({right, top}, -rx, ry, false);
        corner({right, bottom}, -rx, -ry, true);
        corner({left, bottom}, rx, -ry, false);
    } else {
        // Sharp corners: each corner tripled, so every segment has its handles on its ends and
        // draws straight.
        for (FPoint c : {start, FPoint{end.x, start.y}, end, FPoint{start.x, end.y}})
            for (int i = 0; i < 3; ++i) out.push_back(c);
    }
    return out;
}

}  // namespace

FPoint SnapToGrid(const Drafter& drafter, FPoint p) {
    const float gx = drafter.gridX;
    const float gy = drafter.gridY;
    // Snapping needs both steps above 0.0001; the negated compares also turn it off for NaN.
    if (!drafter.snap || !(gx > 0.0001f) || !(gy > 0.0001f)) return p;
    // Adds half a step, then truncates: with step 10, x 14 gives 1.9, so 10, and x 15 gives 20.
    return {gx * static_cast<float>(TruncSaturated((p.x + gx * 0.5f) / gx)),
            gy * static_cast<float>(TruncSaturated((p.y + gy * 0.5f) / gy))};
}

// ---- the rectangle family ----

void CmdRect::AdjustForSizeMode(Point anchor, Point p, Point& s, Point& e) const {
    s = anchor;
    e = p;
    // Mode 1 keeps the smaller extent on both axes with the drag's signs: anchor (0,0), pointer
    // (10,-4) gives end (4,-4). Modes 2 and 3 fix one side to width or height, mode 4 places a box
    // of both at the pointer.
    switch (sizeMode) {
    case 1: {
        const FPoint d = p - anchor;
        if (std::fabs(d.y) <= std::fabs(d.x))
            e = {anchor.x + std::fabs(d.y) * static_cast<float>(Sign(d.x)), anchor.y + d.y};
        else
            e = {anchor.x + d.x, anchor.y + static_cast<float>(Sign(d.y)) * std::fabs(d.x)};
        break;
    }
    case 2: e.x = anchor.x + width; break;
    case 3: e.y = anchor.y + height; break;
    case 4:
        s = p;
        e = {p.x + width, p.y + height};
        break;
    default: break;
    }
}

void CmdRect::ButtonDown(Owner owner, Drafter* drafter, const Point& pointer) {
    const Point p = SnapToGrid(*drafter, pointer);
    start = end = p;
    drafter->layer->NotifyViews();
    // Applies the size mode once so a fixed-size box shows at the press.
    AdjustForSizeMode(p, p, start, end);
    drafter->CaptureMouse(owner);
    busy = 1;
    drafter->ResetInfo();
    drafter->PostPointInfo(start, kInfoStart);
    drafter->PostPointInfo(end, kInfoEnd);
    drafter->PostValue(kInfoDistance, end.x - start.x, end.y - start.y);
}

void CmdRect::Move(Owner, Drafter* drafter, const Point& pointer) {
    const Point p = SnapToGrid(*drafter, pointer);
    Point e;
    // start is passed as both anchor and output, so in mode 4 start follows the pointer and the
    // fixed box moves with it.
    AdjustForSizeMode(start, p, start, e);
    if (!busy) {
        drafter->PostPointInfo(e, kInfoPoint);
        return;
    }
    if (drafter->keys & Drafter::KeyShift) {
        std::int32_t dx = TruncSaturated(static_cast<double>(e.x) - start.x);
        std::int32_t dy = TruncSaturated(static_cast<double>(e.y) - start.y);
        const std::int64_t ax = std::llabs(std::int64_t{dx});
        const std::int64_t ay = std::llabs(std::int64_t{dy});
        // Non-line shapes become squares from the smaller extent, dx 10, dy -4 giving 4, -4; lines
        // snap to horizontal, vertical or 45 degrees, dx 10, dy 3 giving 10, 0 because 3 is under
        // half of 10.
        if (!IsLine()) {
            if (ay < ax)
                dx = static_cast<std::int32_t>(ay * (dx < 0 ? -1 : dx > 0 ? 1 : 0));
            else
                dy = static_cast<std::int32_t>(ax * (dy < 0 ? -1 : dy > 0 ? 1 : 0));
        } else if (ax < ay / 2) {
            dx = 0;
        } else if (ay < ax / 2) {
            dy = 0;
        } else if (ax > ay) {
            dx = static_cast<std::int32_t>(ay * (dx < 0 ? -1 : 1));
        } else {
            dy = static_cast<std::int32_t>(ax * (dy < 0 ? -1 : 1));
        }
        // The end is rebuilt from whole-number offsets and truncated, so a shift-drag ends on
        // integer coordinates.
        e = {static_cast<float>(TruncSaturated(static_cast<double>(dx) + start.x)),
             static_cast<float>(TruncSaturated(static_cast<double>(dy) + start.y))};
    }
    if (e.x == end.x && e.y == end.y) return;
    Basis* layer = drafter->layer;
    layer->NotifyViews();
    end = e;
    std::unique_ptr<GStroke> outline(MakeOutline(start, end));
    if (outline) layer->NotifyViewsWith(outline.get());
    drafter->PostPointInfo(end, kInfoEnd);
    drafter->PostValue(kInfoDistance, end.x - start.x, end.y - start.y);
}

void CmdRect::ButtonUp(Owner owner, Drafter* drafter, const Point&) {
    drafter->ResetInfo();
    if (!busy) return;
    busy = 0;
    Basis* layer = drafter->layer;
    layer->NotifyViews();
    drafter->ReleaseMouse(owner);
    // Deselecting comes before creation, since FigureBuilder selects the new units and they must
    // stay selected.
    std::unique_ptr<Undo> deselect(layer->DeactivateAll(true));
    std::unique_ptr<UndoAry> created;
    if (!(start.x == end.x && start.y == end.y) || CreatesOnClick()) {
        BaseList units(0, kArrayGrowStep);
        created.reset(CreateUnits(drafter, layer, start, end, units));
        // A clone of the template attribute goes to the first unit, and its insertion record joins
        // the figure's array.
        if (!units.IsEmpty() && templateAttribute && created) {
            std::unique_ptr<Attr> copy(static_cast<Attr*>(templateAttribute->Clone()));
            if (copy) {
                Attr* attribute = copy.release();
                static_cast<Unit*>(units[0])->SetAttr(attribute, 0);
                created->Add(InsertObject(layer, attribute, true, true));
            }
        }
        if (units.IsEmpty()) created.reset();
    }
    Drafter::UndoScope scope(*drafter, owner);
    drafter->AddUndo(deselect.release());
    drafter->AddUndo(created.release());
}

GStroke* CmdRect::MakeOutline(Point s, Point e) const {
    const std::vector<FPoint> p = RectanglePoints(s, e, cornerRadiusX, cornerRadiusY);
    const std::size_t count = p.size();
    const std::size_t n = count / 3;
    // One start anchor plus three points per segment: p[1], then for each k the out handle 3k-1,
    // the in handle 3k and the anchor 3k+1.
    TmpPolygon<float> path(static_cast<std::int32_t>(count + 1), 16);
    path.Add(p[1 % count]);
    for (std::size_t k = 1; k <= n; ++k) {
        path.Add(p[(3 * k - 1) % count]);
        path.Add(p[(3 * k) % count]);
        path.Add(p[(3 * k + 1) % count]);
    }
    path.flag = 1;
    return new GStrokeBezier(path, 0);
}

UndoAry* CmdRect::CreateUnits(Drafter*, Basis* layer, Point s, Point e, BaseList& out) {
    FigureBuilder figure(layer, out);
    std::vector<Pt*> pts;
    for (FPoint at : RectanglePoints(s, e, cornerRadiusX, cornerRadiusY)) pts.push_back(figure.Point(at));
    figure.Ring(pts);
    return figure.Finish();
}

// ---- ovals, polygons and stars ----

void CmdOval::Vertices(Point s, Point e, TmpPolygon<float>& out) const {
    const FPoint c{(s.x + e.x) / 2, (s.y + e.y) / 2};
    const float hx = (e.x - s.x) / 2;
    const float hy = (e.y - s.y) / 2;
    // The radius runs along the longer half extent, chosen by magnitude, and
    // the other axis is scaled by the ratio: a box flat on one axis gives a
    // flat figure, and nothing is ever divided by zero.
    if (!(std::fabs(hx) > 0) && !(std::fabs(hy) > 0)) return;
    // A 10 by 4 box gives hx 5, hy 2: radius 5 along x with y scaled by 0.4; a 4 by 10 box swaps
    // the roles.
    const bool alongX = std::fabs(hx) >= std::fabs(hy);
    const float r = alongX ? hx : hy;
    const float ratio = alongX ? hy / hx : hx / hy;
    if (!std::isfinite(r) || !std::isfinite(ratio)) return;
    // A star doubles the vertices and pulls every odd one in by innerRadius.
    const int count = star ? 2 * corners : corners;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) * kFullTurn / static_cast<float>(count);
        const float ri = (star && (i & 1)) ? r * innerRadius : r;
        // t 0 puts the first vertex at the centre's smaller y: with corners 4 and box 0,0 to 10,10
        // the vertices are (5,0), (0,5), (5,10), (10,5).
        float dx = -(std::sin(t) * ri);
        float dy = -(ri * std::cos(t));
        if (alongX)
            dy *= ratio;
        else
            dx *= ratio;
        out.Add({c.x + dx, c.y + dy});
    }
}

GStroke* CmdOval::MakeOutline(Point s, Point e) const {
    if (corners <= 2) return new GStrokeOval(TmpRect<float>(s.x, s.y, e.x, e.y), 0);
    TmpPolygon<float> vertices(0, 100);
    Vertices(s, e, vertices);
    vertices.flag = 1;
    return new GStrokePolygon(vertices, 0);
}

UndoAry* CmdOval::CreateUnits(Drafter*, Basis* layer, Point s, Point e, BaseList& out) {
    FigureBuilder figure(layer, out);
    std::vector<Pt*> pts;
    if (corners > 2) {
        TmpPolygon<float> vertices(0, 100);
        Vertices(s, e, vertices);
        for (const FPoint& v : vertices)
            for (int i = 0; i < 3; ++i) pts.push_back(figure.Point(v));
    } else {
        const FPoint c{(s.x + e.x) / 2, (s.y + e.y) / 2};
        const float hx = (e.x - s.x) / 2;
        const float hy = (e.y - s.y) / 2;
        // Four arcs through the box's edge midpoints, with handles kCircleK of the half extent
        // from each anchor.
        const float kx = hx * kCircleK;
        const float ky = hy * kCircleK;
        const FPoint at[12] = {{c.x - kx, s.y}, {c.x, s.y},      {c.x + kx, s.y}, {e.x, c.y - ky},
                               {e.x, c.y},      {e.x, c.y + ky}, {c.x + kx, e.y}, {c.x, e.y},
                               {c.x - kx, e.y}, {s.x, c.y + ky}, {s.x, c.y},      {s.x, c.y - ky}};
        for (const FPoint& p : at) pts.push_back(figure.Point(p));
    }
    figure.Ring(pts);
    return figure.Finish();
}

// ---- lines ----

GStroke* CmdLine::MakeOutline(Point s, Point e) const { return new GStrokeLine(s, e); }

UndoAry* CmdLine::CreateUnits(Drafter*, Basis* layer, Point s, Point e, BaseList& out) {
    FigureBuilder figure(layer, out);
    // Both handles sit on their anchors, so the one unit is a straight segment; no ring is formed.
    Pt* a = figure.Point(s);
    Pt* b = figure.Point(s);
    Pt* c = figure.Point(e);
    Pt* d = figure.Point(e);
    figure.Add(new UnitBez(a, b, c, d, layer));
    return figure.Finish();
}

// ---- texts ----

UndoAry* CmdString2::CreateText(Drafter* drafter, Basis* layer, Point p) {
    AttributeSummary summary;
    PathTextEdit edit;
    edit.summary = &summary;
    // A cancelled dialog or no text yields null, and only the first text is inserted.
    if (!drafter->EditPathText(edit) || edit.texts.empty()) return nullptr;
    return layer->InsertString(p, edit.texts.front().c_str(), &summary, nullptr, true, true);
}

void CmdString2::ButtonUp(Owner owner, Drafter* drafter, const Point& p) {
    // The click ends here, before the host's dialog opens: a release the
    // window sends while the dialog holds the focus asks for no second text.
    if (!busy) return;
    busy = 0;
    drafter->ResetInfo();
    Basis* layer = drafter->layer;
    layer->NotifyViews();
    // The deselect record is taken before the dialog and grouped with the text, which is null when
    // the dialog gave none.
    std::unique_ptr<Undo> deselect(layer->DeactivateAll(true));
    std::unique_ptr<UndoAry> text(CreateText(drafter, layer, p));
    Drafter::UndoScope scope(*drafter, owner);
    drafter->AddUndo(deselect.release());
    drafter->AddUndo(text.release());
}

}  // namespace VQ::FStroke
