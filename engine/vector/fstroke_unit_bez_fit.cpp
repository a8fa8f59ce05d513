// Sizing a segment, or the path it heads, to the text it carries: a lone
// straight segment grows to the text, a whole path becomes a straight line
// of the text's length or an arc of the layer's centre circle.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/bezier.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/text_fit_metrics.h"
#include "engine/vector/vector_geometry.h"

namespace VQ::FStroke {

namespace {

using FPoint = TmpPoint<float>;

constexpr float kPi = 3.141592653589f;
// Control distance of a quarter circle of radius 1.
constexpr float kQuarterHandle = 0.5522847f;
// How far inner points may stray from the line through the ends of a path
// that is laid out straight.
constexpr float kStraightTolerance = 0.001f;
// Quarters of the circle layout: four, and one of zero length for a fifth segment.
constexpr int kArcQuarters = 5;

float Length(FPoint d) { return std::sqrt(d.x * d.x + d.y * d.y); }

// Where a text of length `length` ends when it starts at a and runs toward b.
FPoint TextEnd(FPoint a, FPoint b, float length, std::int32_t direction) {
    const float len = Length(b - a);
    if (len > 0) return a + Scaled(b - a, length / len);
    return IsVerticalDirection(direction) ? a + FPoint(0, length) : a + FPoint(length, 0);
}

struct PathMembers {
    std::vector<Unit*> units;
    std::vector<Pt*> points;  // distinct, in path order
};

PathMembers CollectPath(UnitBez* head) {
    PathMembers m;
    for (Base* b = head; b;) {
        if (b->IsUnit()) {
            auto* unit = static_cast<Unit*>(b);
            m.units.push_back(unit);
            for (int i = 0; i < 4; ++i) {
                Pt* p = unit->GetPoint(i);
                if (!p) continue;
                bool known = false;
                for (Pt* q : m.points) known = known || q == p;
                if (!known) m.points.push_back(p);
            }
        }
        if (!b->pathNext) break;
        b = Base::FromChain(b->pathNext);
        if (b == head) break;
    }
    return m;
}

UndoPtModify* SaveStates(const std::vector<Pt*>& points) {
    auto* record = new UndoPtModify;
    for (Pt* p : points) record->Add(p->SaveState());
    return record;
}

void Place(Unit* unit, int index, FPoint at, int which) {
    if (Pt* p = unit->GetPoint(index)) p->SetPosition(at, which);
}

// The point half way along a polyline; its first point for a polyline of no length.
FPoint HalfWay(const TmpPolygon<float>& line) {
    float total = 0;
    for (std::int32_t i = 1; i < line.Count(); ++i) total += Length(line[i] - line[i - 1]);
    float left = total / 2;
    for (std::int32_t i = 1; i < line.Count(); ++i) {
        const float step = Length(line[i] - line[i - 1]);
        if (step > 0 && left <= step) return line[i - 1] + Scaled(line[i] - line[i - 1], left / step);
        left -= step;
    }
    return line[line.Count() - 1];
}

// Four quarters of radius r about centre spanning the text, cut where the
// text ends, and a fifth quarter of zero length: 20 points, four per quarter.
std::vector<FPoint> ArcQuarters(FPoint centre, float r, float theta, float q) {
    const float k = r * kQuarterHandle;
    const FPoint shape[4] = {{r, 0}, {r, k}, {k, r}, {0, r}};
    std::vector<FPoint> pts;
    for (int i = 0; i < 4; ++i) {
        const float a = theta - q * kPi / 4 + static_cast<float>(i) * kPi / 2;
        const float c = std::cos(a);
        const float s = std::sin(a);
        for (const FPoint& t : shape) pts.push_back(centre + FPoint(t.x * c - t.y * s, t.y * c + t.x * s));
    }
    const int j = static_cast<int>(q);
    const float f = q - static_cast<float>(j);
    if (j < 4) {
        FPoint* quarter = &pts[static_cast<std::size_t>(4 * j)];
        FPoint cut[4];
        FPoint rest[4];
        SplitBezierAt(f, quarter[0].x, quarter[1].x, quarter[2].x, quarter[3].x, cut[0].x, cut[1].x, cut[2].x,
                      cut[3].x, rest[0].x, rest[1].x, rest[2].x, rest[3].x);
        SplitBezierAt(f, quarter[0].y, quarter[1].y, quarter[2].y, quarter[3].y, cut[0].y, cut[1].y, cut[2].y,
                      cut[3].y, rest[0].y, rest[1].y, rest[2].y, rest[3].y);
        for (int i = 0; i < 4; ++i) quarter[i] = cut[i];
        for (std::size_t i = static_cast<std::size_t>(4 * j + 4); i < pts.size(); ++i) pts[i] = cut[3];
    }
    for (int i = 0; i < 4; ++i) pts.push_back(pts[15]);
    return pts;
}

}  // namespace

Undo* UnitBez::FitToText(bool wantUndo, int which, bool /*useGiven*/, float /*u*/, float /*v*/) {
    Attr* text = GetAttribute(0);
    const TextFitMeasurer measure = InstalledTextFitMeasurer();
    if (!text || text->Kind() != KindAttrString || !measure) return nullptr;
    TextFitMetrics metrics;
    if (!measure(*text, metrics)) return nullptr;
    if ((fitLayout & FitLoneSegment) && !pathPrev && !pathNext && IsStraight(which))
        return FitLoneStraight(wantUndo, which, metrics.length, metrics.alignment, metrics.direction);
    if ((fitLayout & FitWholePath) && !pathPrev)
        return FitPath(wantUndo, which, metrics.length, metrics.alignment, metrics.direction);
    return nullptr;
}

Undo* UnitBez::FitLoneStraight(bool wantUndo, int which, float length, std::int32_t alignment,
                               std::int32_t direction) {
    const FPoint p0 = points[0]->GetPosition(which);
    const FPoint p3 = points[3]->GetPosition(which);
    FPoint end = p3;
    // The segment grows to the text; it never shrinks.
    if (alignment != kAlignJustified && length >= Length(p3 - p0)) end = TextEnd(p0, p3, length, direction);
    UndoPtModify* record = nullptr;
    if (wantUndo && which == 0) record = SaveStates({points[3], points[2]});
    if (end.x != p3.x || end.y != p3.y) {
        points[2]->SetPosition(end, which);
        points[3]->SetPosition(end, which);
    }
    return record;
}

Undo* UnitBez::FitPath(bool wantUndo, int which, float length, std::int32_t alignment, std::int32_t direction) {
    const PathMembers path = CollectPath(this);
    if (path.points.empty()) return nullptr;
    if (arcLayout) {
        if (!owner || !owner->hasCentre) return nullptr;
        TmpPolyPolygon<float> outline(1, 4);
        GetOutline(outline, which, true);
        TmpPolygon<float> flat(64, 64);
        if (!outline.IsEmpty()) FlattenBezierPath(outline[0], flat, 1.0f, 16, true);
        const FPoint m = flat.IsEmpty() ? path.points.front()->GetPosition(which) : HalfWay(flat);
        const FPoint d = m - owner->centre;
        const float r = Length(d);
        if (r == 0) return nullptr;
        const float circumference = 2 * kPi * r;
        const float theta = d.x == 0 && d.y == 0 ? 0.0f : std::atan2(d.y, d.x);
        const float q = 4 * std::min(length, circumference) / circumference;
        const std::vector<FPoint> arc = ArcQuarters(owner->centre, r, theta, q);
        UndoPtModify* record = wantUndo && which == 0 ? SaveStates(path.points) : nullptr;
        for (std::size_t k = 0; k < path.units.size(); ++k) {
            // Segments past the fifth collapse onto the end, so the path stays joined.
            const std::size_t quarter = std::min<std::size_t>(k, kArcQuarters - 1);
            for (int i = k == 0 ? 0 : 1; i < 4; ++i) Place(path.units[k], i, arc[4 * quarter + i], which);
        }
        return record;
    }
    const FPoint a = path.points.front()->GetPosition(which);
    const FPoint b = path.points.back()->GetPosition(which);
    if (a != b && path.points.size() > 2) {
        for (std::size_t i = 1; i + 1 < path.points.size(); ++i) {
            const FPoint p = path.points[i]->GetPosition(which);
            float distance = 0;
            float t = 0;
            if (!DistanceToLine(p.x, p.y, b.x - a.x, b.y - a.y, a.x, a.y, distance, t)) return nullptr;
            if (!(distance <= kStraightTolerance)) return nullptr;
        }
    }
    const FPoint end = alignment == kAlignJustified ? b : TextEnd(a, b, length, direction);
    UndoPtModify* record = wantUndo && which == 0 ? SaveStates(path.points) : nullptr;
    const int steps = 3 * static_cast<int>(path.units.size());
    for (std::size_t u = 0; u < path.units.size(); ++u)
        for (int i = 1; i <= 3; ++i) {
            const int k = 3 * static_cast<int>(u) + i;
            const FPoint along = Scaled(end - a, static_cast<float>(k));
            const float n = static_cast<float>(steps);
            Place(path.units[u], i, a + FPoint(along.x / n, along.y / n), which);
        }
    return record;
}

}  // namespace VQ::FStroke
