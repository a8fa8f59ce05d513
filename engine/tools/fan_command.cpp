/*
 * Carries out the fan tool's three-point gesture and turns each finished arc into vector objects.
 * ButtonDown, ButtonUp and Move advance state from WaitStart through WaitEnd to Bending. The first
 * press and release fix the start, the second press fixes the end, and moving while held sets the
 * bulge; busy marks a start press whose release has not come yet. ComputeArc caches the centre,
 * radius and angles that PostArc, MakeOutlines and FigurePoints read, so it runs before them. On
 * the bending release the arc goes into finished, and Create inserts its points, cubic segments
 * and an attribute copy under one undo scope.
 */
#include "engine/tools/fan_command.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine/tools/tool_geometry.h"
#include "engine/tools/tool_texts.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/vector_commands.h"
#include "engine/vector/vector_geometry.h"

namespace VQ::FStroke {
namespace {

using FPoint = TmpPoint<float>;

// The known factor for a cubic that follows a quarter circle: the handles sit 0.5523 r along the
// tangents at each end.
constexpr float kQuarterK = 0.5522847f;
constexpr double kFanTwoPi = 6.283185307178;
constexpr double kFanPi = 3.14159265358979;

// Truncates toward zero to a whole int32 value held as a float, so -3.7 gives -3. NaN gives 0, and
// values past the int32 range clamp to its ends.
float TruncFloat(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647.0f;
    if (v <= -2147483648.0) return -2147483648.0f;
    return static_cast<float>(static_cast<std::int32_t>(v));
}

}  // namespace

// With shift held, the end is forced onto a horizontal, vertical or 45 degree line from the start,
// in whole pixels. From start (0, 0): (10, 3) has 3 below half of 10 and becomes (10, 0). (10, 7)
// is neither, so the longer side shrinks to the shorter and gives (7, 7). (2, 9) becomes (0, 9).
FPoint CmdFan2::Constrained(const Drafter& drafter, FPoint p) const {
    if (!(drafter.keys & Drafter::KeyShift)) return p;
    float dx = TruncFloat(static_cast<double>(p.x) - start.x);
    float dy = TruncFloat(static_cast<double>(p.y) - start.y);
    const float ax = std::fabs(dx), ay = std::fabs(dy);
    if (ax < TruncFloat(ay / 2))
        dx = 0;
    else if (ay < TruncFloat(ax / 2))
        dy = 0;
    else if (ax > ay)
        dx = ay * (dx < 0 ? -1.0f : 1.0f);
    else
        dy = ax * (dy < 0 ? -1.0f : 1.0f);
    return {TruncFloat(static_cast<double>(start.x) + dx), TruncFloat(static_cast<double>(start.y) + dy)};
}

bool CmdFan2::ComputeArc(FPoint a, FPoint b, FPoint v) {
    double s = 0, e = 0, r = 0, length = 0;
    bool reversed = false;
    FPoint c;
    // Equal end points, no circle, or a non-finite radius or angle all fall back to the straight
    // chord.
    if (!(a.x == b.x && a.y == b.y) && CircleThroughThreePoints(a, b, v, &c, &s, &e, &r, &reversed, &length) &&
        std::isfinite(r) && std::isfinite(s) && std::isfinite(e)) {
        centre = c;
        radius = static_cast<float>(r);
        startAngle = s;
        endAngle = e;
        // The arc length is the sweep in radians times the radius, so a half circle of radius 20
        // gives about 62.8.
        arcLength = static_cast<float>((e - s) * r);
        isArc = 1;
        return true;
    }
    // Without an arc the radius is the chord's length, which PostArc then reports. The angles and
    // arc length go to zero so that MakeOutlines draws a line.
    const FPoint d = b - a;
    radius = std::sqrt(d.x * d.x + d.y * d.y);
    startAngle = endAngle = 0;
    arcLength = 0;
    isArc = 0;
    return false;
}

void CmdFan2::FigurePoints(FPoint a, FPoint b, FPoint v, TmpPolygon<float>& out) {
    // A straight segment becomes one cubic with both handles lying on its ends.
    if (!ComputeArc(a, b, v)) {
        for (FPoint p : {a, a, b, b}) out.Add(p);
        return;
    }
    const float r = radius;
    // One quarter circle centred on the origin, running from angle 0 to 90 degrees. Each quarter
    // below is this shape rotated to start at startAngle plus q right angles.
    const FPoint templ[4] = {{r, 0}, {r, r * kQuarterK}, {r * kQuarterK, r}, {0, r}};
    FPoint quarters[4][4];
    for (int q = 0; q < 4; ++q) {
        const double t = startAngle + q * kFanPi / 2;
        // Rotating the template by t and shifting it to the centre gives the quarter's four
        // points.
        const float cs = static_cast<float>(std::cos(t)), sn = static_cast<float>(std::sin(t));
        for (int i = 0; i < 4; ++i)
            quarters[q][i] = {centre.x + cs * templ[i].x - sn * templ[i].y, centre.y + cs * templ[i].y + sn * templ[i].x};
    }
    // Sweeps that are whole quarters up to rounding count as whole: a half
    // circle is two segments, not two and a sliver.
    double v4 = (endAngle - startAngle) / kFanTwoPi * 4;
    if (std::fabs(v4 - std::round(v4)) < 1e-6) v4 = std::round(v4);
    // j counts whole quarters and f the fraction left. A 100 degree sweep gives v4 of about 1.11,
    // so quarter 1 is cut at f of about 0.11 and two segments are used.
    const int j = static_cast<int>(v4);
    const float f = static_cast<float>(v4 - j);
    if (j < 4 && f > 0) {
        FPoint* q = quarters[j];
        float r0, r1, r2, r3;
        float x[4], y[4];
        // Each coordinate is split at f separately. The piece from the quarter's start replaces
        // the quarter, so the figure ends where the sweep ends.
        SplitBezierAt(f, q[0].x, q[1].x, q[2].x, q[3].x, x[0], x[1], x[2], x[3], r0, r1, r2, r3);
        SplitBezierAt(f, q[0].y, q[1].y, q[2].y, q[3].y, y[0], y[1], y[2], y[3], r0, r1, r2, r3);
        for (int i = 0; i < 4; ++i) q[i] = {x[i], y[i]};
    }
    // Whole quarters, at most four, plus the cut one: a full circle uses 4, and both 180 and 100
    // degrees use 2.
    const int used = std::min(j, 4) + ((j < 4 && f > 0) ? 1 : 0);
    // Neighbouring segments share end points, so the figure is the first point followed by three
    // more per segment, 1 + 3 x used points in all.
    out.Add(quarters[0][0]);
    for (int s = 0; s < used; ++s)
        for (int i = 1; i < 4; ++i) out.Add(quarters[s][i]);
}

void CmdFan2::MakeOutlines(Array<GStroke*>& out) const {
    // Without an arc the band is the straight line from start to end.
    if (!isArc) {
        out.Add(new GStrokeLine(start, end));
        return;
    }
    // There is one polyline step per unit of arc length, capped at 100000. An arc of length 62.8
    // gives 62 steps and 63 points, and an arc shorter than 1 draws nothing.
    const double n = std::floor(std::min<double>(arcLength, 100000.0));
    if (!(n > 0)) return;
    const int count = static_cast<int>(n);
    TmpPolygon<float> line(count + 1, 16);
    for (int i = 0; i <= count; ++i) {
        const double t = startAngle + (endAngle - startAngle) * i / count;
        line.Add({static_cast<float>(centre.x + radius * std::cos(t)), static_cast<float>(centre.y + radius * std::sin(t))});
    }
    TmpPolyPolygon<float> lists(1, 1);
    lists.Add(line);
    out.Add(new GStrokePolyPolygon(lists, 0));
}

const char* CmdFan2::Prompt() const {
    if (state == Bending) return Texts::FanPromptBend;
    // Pressed once, the start is fixed.
    if (state == WaitEnd || busy) return Texts::FanPromptEnd;
    return Texts::FanPromptStart;
}

// Posts the centre, the radius and the sweep in degrees, for example 180 for a half circle.
void CmdFan2::PostArc(Drafter* drafter) {
    drafter->PostPointInfo(centre, 5);
    drafter->PostValue(15, radius, 0);
    drafter->PostValue(12, static_cast<float>((endAngle - startAngle) * 180.0 / kFanPi), 0);
}

void CmdFan2::ButtonDown(Owner owner, Drafter* drafter, const Point& pointer) {
    const FPoint p = SnapToGrid(*drafter, pointer);
    if (state == WaitStart) {
        // With Ctrl held after an earlier figure, the new start is the previous end and the
        // pressed point is ignored, so start and end coincide.
        if (hasPreviousEnd && (drafter->keys & Drafter::KeyCtrl))
            start = end;
        else
            start = end = p;
        drafter->ResetInfo();
        drafter->PostPointInfo(start, 5);
        drafter->PostPointInfo(end, 6);
        drafter->PostValue(7, end.x - start.x, end.y - start.y);
        // busy stays set until the bending release or an abandonment; ButtonUp reads it to know
        // that a start press came. finished is emptied so that it holds only this gesture's arc.
        hasPreviousEnd = 1;
        busy = 1;
        drafter->CaptureMouse(owner);
        mouseCaptured = 1;
        finished.RemoveAll();
    } else if (state == WaitEnd) {
        // The second press fixes the end, shift-constrained, and the bulge starts on it. A release
        // without a move therefore makes a straight segment, as the tests expect.
        end = bulge = Constrained(*drafter, p);
        ComputeArc(start, end, bulge);
        drafter->ResetInfo();
        PostArc(drafter);
        state = Bending;
    }
}

void CmdFan2::Move(Owner, Drafter* drafter, const Point& pointer) {
    const FPoint p = SnapToGrid(*drafter, pointer);
    Basis* layer = drafter->layer;
    if (state == WaitStart) {
        // While the start press is still held, nothing is tracked.
        if (busy) return;
        drafter->ResetInfo();
        drafter->PostPointInfo(p, 5);
    } else if (state == WaitEnd) {
        end = Constrained(*drafter, p);
        drafter->PostPointInfo(start, 5);
        drafter->PostPointInfo(end, 6);
        drafter->PostValue(7, end.x - start.x, end.y - start.y);
        // The views redraw first, then the straight band is drawn; the band lives only for this
        // call.
        layer->NotifyViews();
        GStrokeLine band(start, end);
        layer->NotifyViewsWith(&band);
    } else {
        bulge = p;
        ComputeArc(start, end, bulge);
        PostArc(drafter);
        layer->NotifyViews();
        // The outline shapes are built on each move and freed once the views have drawn them.
        Array<GStroke*> shapes(0, 4);
        MakeOutlines(shapes);
        for (GStroke* s : shapes) layer->NotifyViewsWith(s);
        for (GStroke* s : shapes) delete s;
    }
}

void CmdFan2::ButtonUp(Owner owner, Drafter* drafter, const Point&) {
    if (state == WaitStart) {
        // Only a release that follows a start press moves the state on to WaitEnd.
        if (busy) state = WaitEnd;
        return;
    }
    if (state != Bending) return;
    drafter->ResetInfo();
    // The mouse is released and the state reset before Create, so the figure is made with the
    // gesture already closed. finished was emptied by this gesture's start press, so it holds just
    // this arc.
    finished.Add({start, end, bulge});
    drafter->layer->NotifyViews();
    state = WaitStart;
    busy = 0;
    if (mouseCaptured) {
        drafter->ReleaseMouse(owner);
        mouseCaptured = 0;
    }
    for (const Arc& arc : finished) Create(owner, drafter, arc);
}

void CmdFan2::Create(Owner owner, Drafter* drafter, const Arc& arc) {
    // FigurePoints recomputes the arc from the stored points and overwrites the cached arc fields.
    TmpPolygon<float> points(16, 16);
    FigurePoints(arc.a, arc.b, arc.v, points);
    Basis* layer = drafter->layer;
    // Everything below goes into one undo group, so a single undo removes the whole figure.
    Drafter::UndoScope scope(*drafter, owner);
    // Deactivating everything first leaves only the new segments active at the end, and the change
    // is recorded for undo.
    drafter->AddUndo(layer->DeactivateAll(true));
    std::vector<Pt*> pts;
    // The points go in first. Segment s uses points 3s to 3s + 3, so neighbours share their end
    // point; for example, 7 points make 2 segments.
    for (const FPoint& at : points) {
        auto* p = new Pt(layer, at);
        p->provisional = at;
        drafter->AddUndo(InsertObject(layer, p, true, true));
        pts.push_back(p);
    }
    std::vector<UnitBez*> segments;
    for (std::size_t s = 0; s + 3 < pts.size(); s += 3) {
        auto* u = new UnitBez(pts[s], pts[s + 1], pts[s + 2], pts[s + 3], layer);
        // Each segment is linked after the previous one before any is inserted. The last one gets
        // no successor, so the path is open.
        if (!segments.empty()) segments.back()->InsertInPathAfter(u);
        segments.push_back(u);
    }
    for (UnitBez* u : segments) drafter->AddUndo(InsertObject(layer, u, true, true));
    for (UnitBez* u : segments) drafter->AddUndo(layer->SetActive(u, true, true));
    // Only the first segment gets a clone of the template. The template itself is never inserted
    // and stays with the caller.
    if (templateAttribute && !segments.empty()) {
        std::unique_ptr<Attr> copy(static_cast<Attr*>(templateAttribute->Clone()));
        if (copy) {
            // The clone leaves the unique_ptr only here, when it is handed to the layer through
            // InsertObject.
            Attr* attribute = copy.release();
            drafter->AddUndo(InsertObject(layer, attribute, true, true));
            segments.front()->SetAttr(attribute, 0);
        }
    }
}

void CmdFan2::RightButtonDown(Owner owner, Drafter* drafter, const Point&) {
    // Nothing is abandoned while waiting for a start, even during a held start press.
    if (state == WaitStart) return;
    drafter->layer->NotifyViews();
    // Abandoning creates nothing: any collected arcs are dropped and the capture is released.
    finished.RemoveAll();
    if (mouseCaptured) {
        drafter->ReleaseMouse(owner);
        mouseCaptured = 0;
    }
    state = WaitStart;
    busy = 0;
}

void CmdFan2::Cancel(Drafter*) {
    // Returns to waiting for a start. finished is left as it is and is emptied at the next start
    // press.
    state = WaitStart;
    mouseCaptured = 0;
    busy = 0;
}

}  // namespace VQ::FStroke
