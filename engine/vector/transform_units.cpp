// One affine map applied to a vector layer's points, with the attributes,
// the layer's centre and picture meshes following.

#include <cmath>
#include <memory>
#include <vector>

#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_mesh.h"

namespace VQ::FStroke {
namespace {

using FPoint = TmpPoint<float>;

// Row-vector affine map: (x, y) -> (x a + y c + e, x b + y d + f).
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This map followed by n.
    void Then(const Affine& n) {
        const Affine m = *this;
        a = m.a * n.a + m.b * n.c;
        b = m.a * n.b + m.b * n.d;
        c = m.c * n.a + m.d * n.c;
        d = m.c * n.b + m.d * n.d;
        e = m.e * n.a + m.f * n.c + n.e;
        f = m.e * n.b + m.f * n.d + n.f;
    }
    FPoint Apply(FPoint p) const { return {p.x * a + p.y * c + e, p.x * b + p.y * d + f}; }
};

FPoint PivotOf(const FPoint* given, const TmpRect<float>& bounds, float u, float v) {
    if (given) return *given;
    if (!bounds.IsValid()) return {0, 0};
    return {bounds.x1 + (bounds.x2 - bounds.x1) * u, bounds.y1 + (bounds.y2 - bounds.y1) * v};
}

// Objects visited once by one walk, known by a bit of their mark in place
// of a hash set; the bits go when the walk ends, an error included.
class VisitMarks {
public:
    explicit VisitMarks(std::uint8_t bit) : bit_(bit) {}
    VisitMarks(const VisitMarks&) = delete;
    VisitMarks& operator=(const VisitMarks&) = delete;
    ~VisitMarks() {
        for (Base* b : marked_) b->mark = static_cast<std::uint8_t>(b->mark & ~bit_);
    }
    // True the first time b is seen.
    bool Insert(Base* b) {
        if (b->mark & bit_) return false;
        marked_.push_back(b);
        b->mark = static_cast<std::uint8_t>(b->mark | bit_);
        return true;
    }
    bool Has(const Base* b) const { return (b->mark & bit_) != 0; }

private:
    std::uint8_t bit_;
    std::vector<Base*> marked_;
};

// One bit for each walk that may run while another holds its marks.
constexpr std::uint8_t kMarkTouched = 1;
constexpr std::uint8_t kMarkCollected = 2;
constexpr std::uint8_t kMarkTold = 4;
constexpr std::uint8_t kMarkCovered = 8;

void AddOnce(BaseList& list, Base* b) {
    if (b && list.Find(b) < 0) list.Add(b);
}

struct PictureMesh {
    UnitMesh* mesh;
    FPoint corners[4];
    int present;
};

float EdgeLength(FPoint p) { return std::sqrt(p.x * p.x + p.y * p.y); }

// Reshapes a picture mesh so that it stays an undistorted rectangle: it
// follows the turn of its first edge and scales by the shorter new edge.
Undo* KeepRectangular(const PictureMesh& m) {
    FPoint q[4];
    if (m.present < 4 || m.mesh->GetFrameCorners(q, 0) < 4) return nullptr;
    const FPoint* p = m.corners;
    const FPoint co{(p[0].x + p[2].x) / 2, (p[0].y + p[2].y) / 2};
    const FPoint cn{(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2};
    const float phi = std::atan2(q[1].y - q[0].y, q[1].x - q[0].x) - std::atan2(p[1].y - p[0].y, p[1].x - p[0].x);
    const float a = EdgeLength(p[1] - p[0]);
    const float b = EdgeLength(p[2] - p[1]);
    const float a2 = EdgeLength(q[1] - q[0]);
    const float b2 = EdgeLength(q[2] - q[1]);
    float factor = 0;
    float w = 0;
    float h = 0;
    if (a2 > b2) {
        factor = b2 / (b == 0 ? 1 : b);
        w = a * factor;
        h = b2;
    } else {
        factor = a2 / (a == 0 ? 1 : a);
        w = a2;
        h = b * factor;
    }
    const float cs = std::cos(phi);
    const float sn = std::sin(phi);
    FPoint frame[4];
    for (int i = 0; i < 4; ++i) {
        const FPoint r = p[i] - co;
        frame[i] = {cn.x + factor * (r.x * cs - r.y * sn), cn.y + factor * (r.x * sn + r.y * cs)};
    }
    return m.mesh->FitFrameToText(w, h, frame, true, 0, true, 0.5f, 0.5f);
}

// What a transform moves: the selection's points, units and attributes, or
// the whole layer's.
struct TransformTargets {
    BaseList points{1000, 16};
    BaseList units{1000, 16};
    BaseList attributes{1000, 16};
};

void CollectTargets(Basis& layer, bool selectionOnly, bool withAttributes, TransformTargets& out) {
    if (selectionOnly) {
        layer.RebuildSelectionLists();
        layer.CollectActivePoints(out.points);
        layer.CollectAttributedUnits(out.units);
        if (withAttributes)
            for (const BaseList* list : {&layer.activeUnits, &layer.pointedUnits})
                for (Base* u : *list)
                    for (int slot = 0; slot < kUnitAttributeSlots; ++slot)
                        AddOnce(out.attributes, static_cast<Unit*>(u)->GetAttribute(slot));
        return;
    }
    for (Chain* c = layer.prev; c != static_cast<Chain*>(&layer); c = c->prev)
        if (Base::FromChain(c)->IsPt()) out.points.Add(Base::FromChain(c));
    for (Base* b = layer.First(); b; b = layer.After(b)) {
        if (b->IsUnit()) out.units.Add(b);
        if (withAttributes && b->IsAttr()) out.attributes.Add(b);
    }
}

// The meshes carrying a picture, with their frames before the move.
std::vector<PictureMesh> PictureMeshes(const BaseList& units) {
    std::vector<PictureMesh> pictures;
    for (Base* b : units) {
        if (b->Kind() != KindUnitMesh) continue;
        auto* mesh = static_cast<UnitMesh*>(b);
        const Attr* first = mesh->GetAttribute(0);
        if (!first || first->Kind() != KindAttrBitmap) continue;
        PictureMesh m{mesh, {}, 0};
        m.present = mesh->GetFrameCorners(m.corners, 0);
        pictures.push_back(m);
    }
    return pictures;
}

// Scale, then turn, then move; pivots not given are fractions of the
// points' bounds.
Affine TransformMap(const BaseList& points, float angle, float sx, float sy, const FPoint* translation, float rotU,
                    float rotV, const FPoint* rotationPivot, float scaleU, float scaleV, const FPoint* scalePivot) {
    TmpRect<float> bounds;
    for (Base* b : points) {
        TmpRect<float> at;
        at.SetToPoint(static_cast<Pt*>(b)->position);
        bounds.Union(at);
    }
    if (bounds.IsValid()) bounds = bounds.Normalized();
    Affine m;
    if (sx != 1.0f || sy != 1.0f) {
        const FPoint s = PivotOf(scalePivot, bounds, scaleU, scaleV);
        m.Then({sx, 0, 0, sy, (1 - sx) * s.x, (1 - sy) * s.y});
    }
    if (angle != 0.0f) {
        const FPoint r = PivotOf(rotationPivot, bounds, rotU, rotV);
        const float sn = std::sin(angle);
        const float k = std::cos(angle);
        m.Then({k, sn, -sn, k, (1 - k) * r.x + sn * r.y, (1 - k) * r.y - sn * r.x});
    }
    if (translation) m.Then({1, 0, 0, 1, translation->x, translation->y});
    return m;
}

// Puts a transformed copy of each attribute in place of it in every unit
// holding it (refitted when asked); touch(unit) runs before a holder changes.
template <typename Touch>
void ReplaceAttributes(Basis& layer, const BaseList& attributes, const AttrTransform& t, bool refitUnits,
                       UndoAry& group, BaseList& refitted, Touch touch) {
    for (Base* b : attributes) {
        auto* old = static_cast<Attr*>(b);
        std::unique_ptr<Attr> replacement(old->CloneTransformed(t));
        if (!replacement) continue;
        BaseList holders(0, kArrayGrowStep);
        for (Base* u = layer.First(); u; u = layer.After(u))
            if (u->IsUnit())
                for (int slot = 0; slot < kUnitAttributeSlots; ++slot)
                    if (static_cast<Unit*>(u)->GetAttribute(slot) == old) AddOnce(holders, u);
        if (holders.IsEmpty()) continue;
        for (Base* h : holders) touch(h);
        Attr* fresh = replacement.release();
        layer.Insert(fresh);
        for (Base* h : holders) {
            auto* unit = static_cast<Unit*>(h);
            // The replacement takes the slot the old attribute held: a
            // colour in slot 1 must not overwrite the text in slot 0.
            for (int slot = 0; slot < kUnitAttributeSlots; ++slot) {
                if (unit->GetAttribute(slot) != old) continue;
                group.Add(new UndoSetAttr(unit, slot, true));
                unit->SetAttr(fresh, slot);
            }
            if (refitUnits) {
                group.Add(unit->FitToText(true, 0, false, 0.5f, 0.5f));
                refitted.Add(unit);
            }
        }
    }
}

}  // namespace

UndoAry* Basis::Transform(int selectionOnly, float angle, float sx, float sy, const FPoint* translation, float rotU,
                          float rotV, const FPoint* rotationPivot, float scaleU, float scaleV, const FPoint* scalePivot,
                          bool wantUndo, bool withAttributes, bool refitUnits, int keepPictureShape,
                          int attributeFlag) {
    TransformTargets targets;
    CollectTargets(*this, selectionOnly != 0, withAttributes, targets);
    const BaseList& points = targets.points;
    std::vector<PictureMesh> pictures;
    if (keepPictureShape) pictures = PictureMeshes(targets.units);
    const Affine m = TransformMap(points, angle, sx, sy, translation, rotU, rotV, rotationPivot, scaleU, scaleV,
                                  scalePivot);

    // Point states only for an undo the caller keeps.
    std::unique_ptr<UndoPtModify> moved;
    if (wantUndo) {
        moved = std::make_unique<UndoPtModify>();
        for (Base* b : points) moved->Add(static_cast<Pt*>(b)->SaveState());
    }

    // The views hear of each changed unit's painted area once before the
    // move and once after it: marked at every point moved, a path's whole
    // outline would be measured twice a point.
    std::vector<Base*> touched;
    CollectPointUsers(points, touched);
    VisitMarks seen(kMarkTouched);
    for (Base* u : touched) seen.Insert(u);
    const std::uint8_t notify = notifyObjects;
    const auto markTouched = [&] {
        notifyObjects = notify;
        NotifyUnitAreas(touched);
    };
    markTouched();
    auto group = std::make_unique<UndoAry>();
    BaseList refitted(0, kArrayGrowStep);
    notifyObjects = 0;
    try {
        for (Base* b : points) {
            auto* p = static_cast<Pt*>(b);
            p->SetPosition(m.Apply(p->position), 0);
        }
        if (!selectionOnly && hasCentre) {
            group->Add(new UndoBasisCenter(this, true, centre));
            centre = m.Apply(centre);
        }
        if (withAttributes) {
            AttrTransform t;
            t.angle = angle;
            t.scaleX = sx;
            t.scaleY = sy;
            t.scaleSizes = attributeFlag != 0;
            ReplaceAttributes(*this, targets.attributes, t, refitUnits, *group, refitted, [&](Base* h) {
                if (!seen.Insert(h)) return;
                touched.push_back(h);
                notifyObjects = notify;
                h->MarkDirty();
                notifyObjects = 0;
            });
        }
    } catch (...) {
        markTouched();
        throw;
    }
    markTouched();
    if (refitUnits)
        for (Base* b : targets.units)
            if (refitted.Find(b) < 0) group->Add(static_cast<Unit*>(b)->FitToText(true, 0, false, 0.5f, 0.5f));
    for (const PictureMesh& p : pictures) group->Add(KeepRectangular(p));

    Invalidate(true);
    if (!wantUndo) return nullptr;
    auto result = std::make_unique<UndoAry>();
    result->Add(moved.release());
    result->Add(group.release());
    result->Add(new UndoGuideDirty(this));
    return result.release();
}

void Basis::CollectPointUsers(const BaseList& points, std::vector<Base*>& units) {
    VisitMarks seen(kMarkCollected);
    for (Base* u : units)
        if (u) seen.Insert(u);
    for (Base* b : points) {
        const BaseList* referrers = b && b->IsPt() ? static_cast<Pt*>(b)->referrers : nullptr;
        if (referrers)
            for (Base* u : *referrers)
                if (u && seen.Insert(u)) units.push_back(u);
    }
}

void Basis::NotifyUnitAreas(const std::vector<Base*>& units) {
    // Every unit's bounds (and its linked units') go stale, silently.
    const std::uint8_t notify = notifyObjects;
    notifyObjects = 0;
    try {
        for (Base* u : units) u->MarkDirty();
    } catch (...) {
        notifyObjects = notify;
        throw;
    }
    notifyObjects = notify;
    if (!notify) return;
    for (View* v : views) {
        if (!v) continue;
        const bool wholePaths = v->TakesWholePaths();
        VisitMarks told(kMarkTold);        // units this view heard of
        VisitMarks covered(kMarkCovered);  // units whose path it heard of
        for (Base* u : units) {
            if (!covered.Has(u) && told.Insert(u)) v->AddDirtyObject(u);
            for (Base* l = static_cast<Unit*>(u)->Linked(); l && l->IsUnit() && told.Insert(l);
                 l = static_cast<Unit*>(l)->Linked())
                v->AddDirtyObject(l);
            if (!wholePaths || u->Kind() != KindUnitBez || !covered.Insert(u)) continue;
            for (Base* b = u->pathNext ? FromChain(u->pathNext) : nullptr; b && covered.Insert(b);
                 b = b->pathNext ? FromChain(b->pathNext) : nullptr) {
            }
            for (Base* b = u->pathPrev ? FromChain(u->pathPrev) : nullptr; b && covered.Insert(b);
                 b = b->pathPrev ? FromChain(b->pathPrev) : nullptr) {
            }
        }
    }
}

bool Basis::GetSingleTextSize(SingleTextSize& out) {
    out.sizeValid = 0;
    out.cornersValid = 0;
    BaseList units(0, kArrayGrowStep);
    CollectAttributedUnits(units);
    if (units.Count() != 1 || units[0]->Kind() != KindUnitMesh) return false;
    auto* mesh = static_cast<UnitMesh*>(units[0]);
    out.cornersValid = mesh->GetFrameCorners(out.corners, 0) == 4 ? 1 : 0;
    Attr* first = mesh->GetAttribute(0);
    float w = 0;
    float h = 0;
    if (first && first->Kind() == KindAttrString && static_cast<AttrString*>(first)->Extent(w, h)) {
        if (mesh->sourceDirection & 1) std::swap(w, h);
        out.width = w;
        out.height = h;
        out.sizeValid = 1;
    }
    return true;
}

}  // namespace VQ::FStroke
