// The unit walk that feeds the rasteriser, and the vector layer used as a
// stencil on raster layers.

#include <cmath>
#include <memory>

#include "engine/core/bezier.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/path_render.h"
#include "engine/vector/pen_stroker.h"
#include "engine/vector/text_layout.h"
#include "engine/vector/vector_geometry.h"

namespace VQ::FStroke {

namespace {

// Run before each walk so that marks left from an earlier walk do not hide units from this one.
void ClearMarks(Basis& layer) {
    for (Base* b = layer.First(); b; b = layer.After(b))
        if (b->IsUnit()) static_cast<Unit*>(b)->drawnMark = 0;
}

// Either rectangle being invalid means no overlap. Corners are normalised first, and touching
// edges count, so x 0..10 meets x 10..20.
bool Overlap(const TmpRect<float>& a, const TmpRect<float>& b) {
    if (!a.IsValid() || !b.IsValid()) return false;
    const TmpRect<float> p = a.Normalized();
    const TmpRect<float> q = b.Normalized();
    return p.x1 <= q.x2 && q.x1 <= p.x2 && p.y1 <= q.y2 && q.y1 <= p.y2;
}

// Whether the unit's paint can meet the clip. A line's exact bounds take
// its whole stroke; the cheap outer and inner boxes settle most units first.
bool MayPaintInto(const DrawShape& record, const TmpRect<float>& clip) {
    TmpRect<float> bounds;
    record.paths.GetBounds(bounds);
    // Without an attribute only the path bounds are tested.
    if (!record.attribute) return Overlap(bounds, clip);
    auto* colour = record.attribute->Kind() == KindAttrColor ? dynamic_cast<AttrColor*>(record.attribute) : nullptr;
    // For a line, bounds that already meet the clip settle the answer. Otherwise they are grown by
    // the stroke's reach: with bounds 0..10 and reach 3, a clip from 14 is rejected here, while a
    // clip from 12 goes on to the attribute's exact bounds.
    if (colour && colour->line && bounds.IsValid()) {
        if (Overlap(bounds, clip)) return true;
        TmpRect<float> reach = bounds.Normalized();
        const float r = StrokeReach(*colour);
        InflateRect(reach, r, r, false);
        if (!Overlap(reach, clip)) return false;
    }
    return Overlap(record.attribute->BoundsOver(record.paths), clip);
}

void AppendShape(Unit& unit, TmpPolyPolygon<float>& list) {
    DrawShape record;
    unit.GetDrawShape(record, 0);
    for (const TmpPolygon<float>& p : record.paths) list.Add(p);
}

}  // namespace

// With index < 0 every unmarked unit is drawn and the result is true. Otherwise only the unit with
// that number is drawn, and the result is true once it is reached (even when clipped) and false
// when the layer has fewer units.
bool Basis::RenderUnits(RenderStroke& receiver, RenderContext context, const TmpPoint<float>* offset,
                        const TmpRect<float>* clip, std::int32_t index) {
    ClearMarks(*this);
    std::int32_t item = 0;
    for (Base* b = First(); b; b = After(b)) {
        if (!b->IsUnit()) continue;
        auto* unit = static_cast<Unit*>(b);
        if (unit->drawnMark) continue;
        // Numbers count every unmarked unit, including kinds that are not drawn here.
        const std::int32_t number = item++;
        if (index >= 0 && number != index) continue;
        if (unit->Kind() == KindUnitBez) {
            DrawShape record;
            unit->GetDrawShape(record, 0);
            bool drawn = true;
            // The clip is tested against the unoffset paths; the offset is applied only to what is
            // drawn.
            if (clip) drawn = MayPaintInto(record, *clip);
            if (drawn) {
                if (offset) record.paths.Offset(*offset);
                RenderPathAttribute(receiver, record.paths, record.attribute, context, false);
            }
        } else if (unit->Kind() == KindUnitMesh) {
            if (!clip || Overlap(unit->GetBounds(), *clip))
                RenderMeshUnit(receiver, *static_cast<UnitMesh*>(unit), unit->GetAttribute(0), context, offset,
                               false);
        }
        if (index >= 0) return true;
    }
    return index < 0;
}

// With all set, this takes every unmarked unit in layer order. Otherwise it takes the active
// objects: a unit itself, or for a point each unmarked unit that refers to it.
void Basis::CollectUnitShapes(TmpPolyPolygon<float>& list, bool all) {
    ClearMarks(*this);
    if (all) {
        for (Base* b = First(); b; b = After(b))
            if (b->IsUnit() && !static_cast<Unit*>(b)->drawnMark) AppendShape(*static_cast<Unit*>(b), list);
        return;
    }
    for (Base* object : active) {
        if (!object) continue;
        if (object->IsPt()) {
            if (!object->referrers) continue;
            for (Base* r : *object->referrers)
                if (r && r->IsUnit() && !static_cast<Unit*>(r)->drawnMark) AppendShape(*static_cast<Unit*>(r), list);
        } else if (object->IsUnit() && !static_cast<Unit*>(object)->drawnMark) {
            AppendShape(*static_cast<Unit*>(object), list);
        }
    }
}

// Each collected path is flattened separately and added as its own polygon.
void Basis::FlattenUnitShapes(TmpPolyPolygon<float>& list, bool all, bool keepStraight) {
    TmpPolyPolygon<float> shapes(16, 16);
    CollectUnitShapes(shapes, all);
    for (const TmpPolygon<float>& path : shapes) {
        TmpPolygon<float> flat(100, 100);
        FlattenBezierPath(path, flat, 1.0f, 16, keepStraight);
        list.Add(flat);
    }
}

// Flattens the shapes into an 8-bit mask the size of their bounds plus one, filled at full
// coverage. The mask is moved back to the shapes' position and the source is composed into the
// target through it. For example, x bounds 10.5..20.5 give width 11 and origin 10.
void Basis::PaintWithBitmap(FBitmap* target, FBitmap* source, bool all) {
    if (!target || !source) return;
    TmpPolyPolygon<float> polygons(16, 16);
    FlattenUnitShapes(polygons, all, true);
    if (polygons.IsEmpty()) return;
    TmpRect<float> bounds;
    polygons.GetBounds(bounds);
    if (!bounds.IsValid()) return;
    const float w = std::fabs(bounds.x2 - bounds.x1) + 1.0f;
    const float h = std::fabs(bounds.y2 - bounds.y1) + 1.0f;
    // A mask beyond any label's size only comes from damaged outlines.
    if (!(w < 1e6f && h < 1e6f) || !std::isfinite(bounds.x1) || !std::isfinite(bounds.y1)) return;
    std::unique_ptr<FBitmap> mask(FBitmap::CreateNBit(static_cast<int>(w), static_cast<int>(h), 0, 8, nullptr));
    if (!mask) return;
    const TmpPoint<int> origin{static_cast<int>(bounds.x1), static_cast<int>(bounds.y1)};
    // Shapes are shifted to the mask's own corner before filling, and SetOffset restores their
    // place in the layer.
    polygons.Offset({static_cast<float>(-origin.x), static_cast<float>(-origin.y)});
    ChannelValues full;
    full.count = 1;
    full.values[0] = 0xFFFF;
    mask->FillPath(polygons, full, 0xFFFF, false, 0);
    mask->SetOffset(origin, false);
    Array<FBitmap*> masks(1, 1);
    masks.Add(mask.get());
    target->Compose(TransferParams(), source, masks, false, true, 0, nullptr, nullptr);
}

void Basis::FillWithColor(FBitmap* target, const WRGBColor& colour, bool all) {
    FBitmapSimpleColor plain(colour);
    PaintWithBitmap(target, &plain, all);
}

// Nothing happens while no pen stroker is installed or no target is given.
void Unit::StrokeWithPen(Basis& layer, FBitmap* target, FBitmap& colourSource, PenStroker::Form& form, bool all) {
    PenStroker* stroker = InstalledPenStroker();
    if (!target || !stroker) return;
    TmpPolyPolygon<float> polygons(16, 16);
    layer.FlattenUnitShapes(polygons, all, false);
    if (polygons.IsEmpty()) return;
    stroker->Stroke(*target, colourSource, form, polygons);
}

// The form is made for this call only and deleted on the normal path and before an exception is
// rethrown.
void Basis::StrokeWithColor(FBitmap* target, const WRGBColor& colour, float width, std::int32_t value, bool all) {
    PenStroker* stroker = InstalledPenStroker();
    if (!target || !stroker) return;
    PenStroker::Form* form = stroker->MakeForm(width, value);
    if (!form) return;
    FBitmapSimpleColor plain(colour);
    try {
        Unit::StrokeWithPen(*this, target, plain, *form, all);
    } catch (...) {
        stroker->DeleteForm(form);
        throw;
    }
    stroker->DeleteForm(form);
}

}  // namespace VQ::FStroke
