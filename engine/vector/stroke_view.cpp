/*
 * Connects a Basis stroke model to the FBitmap layer that shows it, turning model edits into
 * repaints of that layer. AddDirtyObject records a unit's painted bounds on the base View and
 * invalidates the layer at once. AddDirtyRect instead marks pixel rects for repaint in every cache
 * of the layer and of its children. Realize takes the area accumulated on the View, renders it
 * into the layer piece by piece through RenderStrokeRect, then invalidates it once.
 * AttachVectorModel and the installed maker create the model and its view for a layer.
 */
#include "engine/vector/stroke_view.h"

#include <algorithm>
#include <cmath>

#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/render_stroke_fbitmap.h"

namespace VQ {

namespace {

// Converts a coordinate to int after clamping it to ±1e9, which stays inside the int range.
// Non-finite values give 0. The cast truncates toward zero: 3.7 gives 3 and -3.7 gives -3.
int Truncated(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0e9f, 1.0e9f));
}

// Marks the rect in every non-null cache of this layer, then recurses into every non-null child,
// so nested layers are repainted too.
void RepaintDeep(FBitmap& layer, const TmpRect<int>& r) {
    for (FBitmap::Cache* c : layer.caches)
        if (c) c->MarkRepaintPixelRect(r, true);
    for (FBitmap* child : layer)
        if (child) RepaintDeep(*child, r);
}

// What a unit paints, outline and attribute included. A Bezier unit is
// painted as part of its path, with the path's attribute, and its corners
// with the neighbours' segments: its painted area is the whole path's.
TmpRect<float> PaintedBounds(FStroke::Unit& unit) {
    TmpPolyPolygon<float> outline(4, 4);
    const bool bez = unit.Kind() == FStroke::KindUnitBez;
    // For Bezier units, the bounds come from BoundsOver on the outline; for other units, the
    // outline's bounds are widened by AdjustBounds. Both cases fall back to the plain outline
    // bounds when there is no attribute.
    FStroke::Attr* a = unit.GetOutline(outline, 0, bez);
    TmpRect<float> r;
    if (bez) {
        if (a) r = a->BoundsOver(outline);
        else outline.GetBounds(r);
    } else {
        outline.GetBounds(r);
        if (a) r = a->AdjustBounds(r);
    }
    // The result covers the unit's own bounds as well as what it paints.
    r.Union(unit.GetBounds());
    return r;
}

}  // namespace

LayerStrokeView::LayerStrokeView(FStroke::Basis* model, FBitmap* layer) : View(model, 1), owner(layer) {}

// Marks only the layer's caches; it does not add to the View's dirty area, so Realize will not
// re-render this rect.
void LayerStrokeView::AddDirtyRect(const TmpRect<float>& rect) {
    if (!owner || !rect.IsValid()) return;
    // Normalizing first puts x1 at or below x2 before the corners are truncated to pixels.
    const TmpRect<float> n = rect.Normalized();
    RepaintDeep(*owner, TmpRect<int>(Truncated(n.x1), Truncated(n.y1), Truncated(n.x2), Truncated(n.y2)));
}

// Objects that are not units paint nothing here and are ignored.
void LayerStrokeView::AddDirtyObject(FStroke::Base* object) {
    if (!object || !object->IsUnit() || !owner) return;
    const TmpRect<float> r = PaintedBounds(*static_cast<FStroke::Unit*>(object));
    if (!r.IsValid()) return;
    // Adds the bounds to the View's dirty area, which Realize later takes and renders, and
    // invalidates the layer right away.
    View::AddDirtyRect(r);
    const TmpRect<float> n = r.Normalized();
    owner->InvalidateRect(TmpRect<int>(Truncated(n.x1), Truncated(n.y1), Truncated(n.x2), Truncated(n.y2)), true);
}

void LayerStrokeView::DirtyAllUnits() {
    if (!owner || !layer) return;
    for (FStroke::Base* b = layer->First(); b; b = layer->After(b))
        if (b->IsUnit()) AddDirtyObject(b);
}

// busy_ makes a call arriving during rendering return at once, rather than rendering inside a
// render.
void LayerStrokeView::Realize() {
    if (busy_ || !owner || !layer) return;
    TmpRect<float> dirty;
    TakeDirtyRect(dirty, nullptr);
    if (!dirty.IsValid()) return;
    dirty = dirty.Normalized();
    // Only the layer's own area can take pixels.
    if (!owner->unbounded && owner->width > 0 && owner->height > 0) {
        dirty.x1 = std::max(dirty.x1, -1.0f);
        dirty.y1 = std::max(dirty.y1, -1.0f);
        dirty.x2 = std::min(dirty.x2, static_cast<float>(owner->width));
        dirty.y2 = std::min(dirty.y2, static_cast<float>(owner->height));
        if (dirty.x1 > dirty.x2 || dirty.y1 > dirty.y2) return;
    }
    // Grows the area by one pixel on each side. For example, (10.5,3.2)-(20.7,8.9) becomes
    // (9,2)-(21,9), giving w 13 and h 8.
    const TmpRect<int> grown(Truncated(dirty.x1 - 1), Truncated(dirty.y1 - 1), Truncated(dirty.x2 + 1),
                             Truncated(dirty.y2 + 1));
    // Computed in long long because the two ends can each be near ±1e9, and their difference would
    // overflow int.
    const long long w = std::llabs(static_cast<long long>(grown.x2) - grown.x1) + 1;
    const long long h = std::llabs(static_cast<long long>(grown.y2) - grown.y1) + 1;
    const int left = std::min(grown.x1, grown.x2);
    const int top = std::min(grown.y1, grown.y2);
    const int right = std::max(grown.x1, grown.x2);
    const int bottom = std::max(grown.y1, grown.y2);
    busy_ = true;
    try {
        // Tiles start at left and top and step by kStrokePieceSize. The last tile in each row and
        // column is cut at right and bottom.
        for (long long k = 0; k * kStrokePieceSize < h; ++k)
            for (long long m = 0; m * kStrokePieceSize < w; ++m) {
                const int x1 = left + static_cast<int>(m * kStrokePieceSize);
                const int y1 = top + static_cast<int>(k * kStrokePieceSize);
                const TmpRect<int> piece(x1, y1, std::min(right, x1 + kStrokePieceSize - 1),
                                         std::min(bottom, y1 + kStrokePieceSize - 1));
                if (piece.x2 < piece.x1 || piece.y2 < piece.y1) continue;
                RenderStrokeRect(*owner, piece);
                ++piecesRendered;
            }
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
    owner->InvalidateRect(TmpRect<int>(left, top, right, bottom), true);
}

bool HardEdgedLayer(const FBitmap& layer) {
    const FBitmap* l = &layer;
    // A mode of 0 takes the parent's mode. For example, mode 0 under a parent with 300 is
    // hard-edged, while a layer's own mode of 100 is not.
    std::int32_t mode = l->vectorRenderValue;
    if (mode == 0 && l->parent) mode = l->parent->vectorRenderValue;
    // Mode 1024 takes its edge from the record's flag word. Stored layer
    // records carry the mode word alone, so the flag reads as set: a stored
    // mode-1024 layer keeps the hard edges it has always been drawn with.
    if (mode == kVectorRenderFlagged) return kStoredVectorRenderFlag != 0;
    return mode >= 256;
}

void RenderStrokeRect(FBitmap& layer, const TmpRect<int>& piece) {
    // Layers whose model is not a Basis are left untouched.
    auto* model = dynamic_cast<FStroke::Basis*>(layer.vectorModel);
    if (!model) return;
    RenderStrokeFBitmap receiver(&layer, piece, HardEdgedLayer(layer));
    // The shift moves the piece's corner to the origin, so the receiver works in piece
    // coordinates, while the clip stays in layer coordinates. A piece at (256,512) is shifted by
    // (-256,-512).
    const TmpPoint<float> shift{static_cast<float>(-piece.x1), static_cast<float>(-piece.y1)};
    const TmpRect<float> clip(static_cast<float>(piece.x1), static_cast<float>(piece.y1), static_cast<float>(piece.x2),
                              static_cast<float>(piece.y2));
    model->RenderUnits(receiver, 0, &shift, &clip, -1);
    // Pixels reach the layer only once, after every unit has been rendered into the receiver.
    receiver.WriteToLayer();
}

FStroke::Basis* AttachVectorModel(FBitmap& layer, std::int32_t mode) {
    // Returns an existing Basis as is. A model of any other kind is left in place, and the call
    // returns null.
    if (auto* existing = dynamic_cast<FStroke::Basis*>(layer.vectorModel)) return existing;
    if (layer.vectorModel) return nullptr;
    auto* model = new FStroke::Basis(nullptr, mode);
    layer.vectorModel = model;
    model->SetEditable(layer.editable);
    // Any previous stroke view is replaced by a view of the new model, which the layer then holds.
    delete layer.strokeView;
    layer.strokeView = new LayerStrokeView(model, &layer);
    return model;
}

void InstallStrokeViewMaker() {
    // Gives each layer with a Basis model a fresh view whose dirty area starts empty. Other layers
    // get null.
    FBitmap::InstalledStrokeViewMaker() = [](FBitmap& layer) -> FBitmap::StrokeViewTmp* {
        auto* model = dynamic_cast<FStroke::Basis*>(layer.vectorModel);
        if (!model) return nullptr;
        // The pixels came with the layer; only later edits render.
        return new LayerStrokeView(model, &layer);
    };
}

}  // namespace VQ
