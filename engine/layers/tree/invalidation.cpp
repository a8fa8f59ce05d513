// Invalidation: a changed layer tells its caches and change maps, then its
// parent chain, which area changed; the whole-tree walkers; the recording of
// undo tiles before writes; and the fill-state queries the content-aware
// invalidation relies on.

#include "engine/layers/tree/change_map.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {

namespace {

// The tile-sized rectangle with p as its first corner, both corners inclusive: x runs from p.x to
// p.x + kTileSize - 1, and y likewise.
TmpRect<int> ChangedTileArea(TmpPoint<int> p) {
    return TmpRect<int>(p.x, p.y, p.x + FBitmap::kTileSize - 1, p.y + FBitmap::kTileSize - 1);
}

// The child's content rectangle in its parent's coordinates; an empty child
// counts as the point at its offset.
TmpRect<int> ChildArea(FBitmap* child) {
    TmpRect<int> r;
    child->GetBounds(r);
    // GetBounds gives the child's own coordinates; the offset moves them into the parent's.
    r.Offset(child->offset);
    return r;
}

}  // namespace

bool FBitmap::IsRootSelectionMask() const {
    // Only a plane hung directly under the root counts; its changes repaint the root's caches
    // without invalidating the root's content.
    return parent && isPlane && parent->GetKind() == LayerKindRoot;
}

// ---- upward notices -------------------------------------------------------

void FBitmap::PassAllToParent(bool flag) {
    if (!parent) return;
    // A root selection mask repaints the root's caches and stops there; any other layer makes its
    // parent invalidate, which passes the notice further up the chain.
    if (IsRootSelectionMask()) {
        for (Cache* cache : parent->caches) cache->MarkRepaintAll(flag);
        return;
    }
    parent->InvalidateAll(flag);
}

void FBitmap::PassPointToParent(TmpPoint<int> p, bool flag) {
    if (!parent) return;
    // The point moves by this layer's offset into the parent's coordinates.
    const TmpPoint<int> moved = p + offset;
    if (IsRootSelectionMask()) {
        for (Cache* cache : parent->caches) cache->MarkRepaintAtPixel(moved, flag);
        return;
    }
    parent->InvalidatePoint(moved, flag);
}

void FBitmap::PassRectToParent(const TmpRect<int>& r, bool flag) {
    if (!parent) return;
    TmpRect<int> moved = r;
    moved.Offset(offset);
    if (IsRootSelectionMask()) {
        for (Cache* cache : parent->caches) cache->MarkRepaintPixelRect(moved, flag);
        return;
    }
    parent->InvalidateRect(moved, flag);
}

void FBitmap::InvalidateAll(bool flag) {
    // Caches first, then the parent chain, then the change maps; a group skips its own map, and
    // the parent's map is told in parent coordinates.
    for (Cache* cache : caches) cache->SetAll(flag);
    PassAllToParent(flag);
    if (ownChangeMap && !IsGroup()) ownChangeMap->SetAll(0.0f, true);
    if (parentChangeMap) parentChangeMap->SetAll(0.0f, true);
}

void FBitmap::InvalidatePoint(TmpPoint<int> p, bool flag) {
    for (Cache* cache : caches) cache->SetAtPixel(p, flag);
    PassPointToParent(p, flag);
    if (ownChangeMap && !IsGroup()) ownChangeMap->SetAtPixel(0.0f, p, true);
    if (parentChangeMap) parentChangeMap->SetAtPixel(0.0f, p + offset, true);
}

void FBitmap::InvalidateRect(const TmpRect<int>& r, bool flag) {
    for (Cache* cache : caches) cache->SetPixelRect(r, flag);
    PassRectToParent(r, flag);
    if (ownChangeMap && !IsGroup()) ownChangeMap->SetPixelRect(0.0f, r, true);
    if (parentChangeMap) {
        TmpRect<int> moved = r;
        moved.Offset(offset);
        parentChangeMap->SetPixelRect(0.0f, moved, true);
    }
}

// ---- content-aware invalidation ---------------------------------------------

void FBitmap::InvalidateContent(TmpPoint<int> p, bool flag) {
    // Invalidates only tiles whose alpha shows, merged into runs, instead of the whole bounds; a
    // layer without valid bounds invalidates everything.
    TmpRect<int> own;
    GetBounds(own);
    if (!own.IsValid()) {
        InvalidateAll(flag);
        return;
    }
    TmpRect<int> area = own;
    // With a mask, area becomes the own bounds intersected with the union of the mask's content
    // and each visible child's area.
    if (mask) {
        TmpRect<int> shown;
        mask->FindContentBounds(shown, 0);
        for (FBitmap* child : *this)
            if (child && child->visible) shown.Union(ChildArea(child));
        area.Intersect(shown);
    }

    int testFlags = kAlphaAll;
    // The companion is tested only when its bounds match this layer's exactly; otherwise its flag
    // is dropped.
    if (companion) {
        TmpRect<int> companionBounds;
        companion->GetBounds(companionBounds);
        if (!(companionBounds.IsValid() == own.IsValid() && companionBounds.x1 == own.x1 &&
              companionBounds.y1 == own.y1 && companionBounds.x2 == own.x2 && companionBounds.y2 == own.y2))
            testFlags &= ~kAlphaCompanion;
    }

    // FloorDiv keeps negative coordinates in the lower tile: x -1 maps to tile -1, not 0.
    const int tx1 = FloorDiv(area.x1, kTileSize);
    const int tx2 = FloorDiv(area.x2, kTileSize);
    const int ty1 = FloorDiv(area.y1, kTileSize);
    const int ty2 = FloorDiv(area.y2, kTileSize);
    // Adjacent showing tiles in a row merge. With tx1 = 0, tx2 = 3 and tiles showing, showing,
    // hidden, showing: tiles 0 and 1 go out as one rectangle when tile 2 closes the run, and tile
    // 3 as the open run at the row's end.
    for (int ty = ty1; ty <= ty2; ++ty) {
        int first = tx1;
        bool inRun = false;
        for (int tx = tx1; tx <= tx2; ++tx) {
            const bool shows = GetAlphaFillState(TmpPoint<int>(tx * kTileSize, ty * kTileSize), testFlags) != 0;
            if (shows && !inRun) {
                first = tx;
                inRun = true;
            } else if (!shows && inRun) {
                // A closed run spans whole tiles from first to the tile before tx; p moves it into
                // the caller's coordinates.
                TmpRect<int> run(first * kTileSize, ty * kTileSize, tx * kTileSize - 1, ty * kTileSize + 63);
                run.Offset(p);
                InvalidateRect(run, flag);
                inRun = false;
            }
        }
        if (!inRun) continue;
        // The open run at the row's end is clipped to the area shown.
        TmpRect<int> run(first * kTileSize, ty * kTileSize, tx2 * kTileSize + 63, ty * kTileSize + 63);
        // Skipped when clipping to the area leaves nothing.
        if (!area.IsValid() || !run.Intersect(area)) continue;
        run.Offset(p);
        InvalidateRect(run, flag);
    }
}

// ---- whole-tree walkers --------------------------------------------------

namespace {

// Calls visit(layer, position) on the layer, then for each child on the
// child, its companion and its mask, with the position moved into each one's
// coordinates.
template <class Visit>
void WalkDeep(FBitmap* layer, TmpPoint<int> p, Visit& visit) {
    // The layer is visited before its children; the starting layer's own companion and mask are
    // not visited, only those of children.
    visit(layer, p);
    for (FBitmap* child : *layer) {
        if (!child) continue;
        // Companion and mask offsets are relative to the child, so each is taken off after the
        // child's.
        const TmpPoint<int> inChild = p - child->offset;
        WalkDeep(child, inChild, visit);
        if (child->companion) WalkDeep(child->companion, inChild - child->companion->offset, visit);
        if (child->mask) WalkDeep(child->mask, inChild - child->mask->offset, visit);
    }
}

}  // namespace

void FBitmap::MarkPendingAllDeep(bool flag) {
    auto visit = [flag](FBitmap* layer, TmpPoint<int>) {
        for (Cache* cache : layer->caches) cache->MarkPendingAll(flag);
    };
    WalkDeep(this, TmpPoint<int>(), visit);
}

void FBitmap::MarkPendingPointDeep(TmpPoint<int> p, bool flag) {
    auto visit = [flag](FBitmap* layer, TmpPoint<int> q) {
        const TmpRect<int> pixel(q.x, q.y, q.x, q.y);
        for (Cache* cache : layer->caches) cache->MarkPendingPixelRect(pixel, flag);
    };
    WalkDeep(this, p, visit);
}

void FBitmap::InvalidateRectDeep(const TmpRect<int>& r, bool flag) {
    // Positions travel as the rectangle's first corner; the walk moves it by
    // whole offsets, so the rectangle keeps its size.
    const TmpPoint<int> corner(r.x1, r.y1);
    auto visit = [&r, corner, flag](FBitmap* layer, TmpPoint<int> q) {
        TmpRect<int> moved = r;
        // Subtracting corner - q moves r so its first corner lands on q: r (10, 10)-(19, 19) in a
        // child at offset (4, 0) gives q (6, 10) and marks (6, 10)-(15, 19).
        moved -= corner - q;
        for (Cache* cache : layer->caches) cache->MarkPendingPixelRect(moved, flag);
    };
    WalkDeep(this, corner, visit);
}

void FBitmap::RefreshOutlinesDeep() {
    auto visit = [](FBitmap* layer, TmpPoint<int>) {
        for (Cache* cache : layer->caches) cache->RefreshOutlines();
    };
    WalkDeep(this, TmpPoint<int>(), visit);
}

void FBitmap::FlushPendingDeep() {
    auto visit = [](FBitmap* layer, TmpPoint<int>) {
        for (Cache* cache : layer->caches) {
            // Each cache flushes and completes its pending work before the next cache is handled.
            cache->FlushPending();
            cache->CompletePending();
        }
    };
    WalkDeep(this, TmpPoint<int>(), visit);
}

void FBitmap::AddPathViewDeep(VectorModel* vectorLayer) {
    auto visit = [vectorLayer](FBitmap* layer, TmpPoint<int>) {
        for (Cache* cache : layer->caches) cache->AddPathView(vectorLayer);
    };
    WalkDeep(this, TmpPoint<int>(), visit);
}

void FBitmap::RemovePathViewDeep(VectorModel* vectorLayer) {
    auto visit = [vectorLayer](FBitmap* layer, TmpPoint<int>) {
        for (Cache* cache : layer->caches) cache->RemovePathView(vectorLayer);
    };
    WalkDeep(this, TmpPoint<int>(), visit);
}

void FBitmap::InvalidateAllDeep(bool flag) {
    // Works downward instead of upward: children, planes, companion and mask each repeat it, and
    // no parent is told.
    for (Cache* cache : caches) cache->SetAll(flag);
    if (ownChangeMap && !IsGroup()) ownChangeMap->SetAll(0.0f, true);
    if (parentChangeMap) parentChangeMap->SetAll(0.0f, true);
    for (FBitmap* child : *this)
        if (child) child->InvalidateAllDeep(flag);
    const int planes = GetPlaneCount();
    for (int i = 0; i < planes; ++i)
        if (FBitmap* plane = GetPlane(i)) plane->InvalidateAllDeep(flag);
    if (companion) companion->InvalidateAllDeep(flag);
    if (mask) mask->InvalidateAllDeep(flag);
}

void FBitmap::SetProgressiveRedraw(int mode) {
    // Sets the mode on this layer's caches and on those of every ancestor.
    for (FBitmap* layer = this; layer; layer = layer->parent)
        for (Cache* cache : layer->caches) cache->SetUpdateMode(mode);
}

// ---- change recording -------------------------------------------------------

void FBitmap::RecordUndoTile(TmpPoint<int> p) {
    // Truncating division, as in RecordUndoTiles; with no recorder nothing is saved.
    if (undoRecorder) undoRecorder->SaveTile(p.x / kTileSize, p.y / kTileSize);
}

void FBitmap::RecordUndoTiles(const TmpRect<int>& r) {
    // An invalid rectangle is no area: nothing is about to change.
    if (!undoRecorder || !r.IsValid()) return;
    // Normalized orders the corners so both loops run from low to high.
    const TmpRect<int> o = r.Normalized();
    // Truncating division puts the negative part of a clipped area in tile 0.
    for (int ty = o.y1 / kTileSize; ty <= o.y2 / kTileSize; ++ty)
        for (int tx = o.x1 / kTileSize; tx <= o.x2 / kTileSize; ++tx) undoRecorder->SaveTile(tx, ty);
}

// ---- fill states and content ---------------------------------------------------

void FBitmap::RealizeStrokeView() {
    // Only the nearest layer up the chain with a stroke view is realized.
    for (FBitmap* layer = this; layer; layer = layer->parent)
        if (layer->strokeView) {
            layer->strokeView->Realize();
            return;
        }
}

void FBitmap::MakeStrokeView() {
    StrokeViewMaker maker = InstalledStrokeViewMaker();
    // Without an installed maker or a vector model the current view stays; the new view is built
    // before the old one is deleted.
    if (!maker || !vectorModel) return;
    StrokeViewTmp* view = maker(*this);
    delete strokeView;
    strokeView = view;
}

std::uint16_t FBitmap::GetTileFillState(TmpPoint<int> p) {
    // A bounded layer reports a tile outside width by height as empty without reading it;
    // otherwise the stroke view is realized first so the raw query sees its content.
    if (!unbounded && !ChangedTileArea(p).Intersects(TmpRect<int>(0, 0, width - 1, height - 1))) return kFillEmpty;
    RealizeStrokeView();
    return GetTileFillStateRaw(p);
}

std::uint16_t FBitmap::GetAlphaFillState(TmpPoint<int> p, int testFlags) {
    if (!visible) return kFillEmpty;
    const TmpRect<int> tile = ChangedTileArea(p);
    TmpRect<int> bounds;
    GetBounds(bounds);
    if ((testFlags & kAlphaBounds) && bounds.IsValid() && !tile.Intersects(bounds)) return kFillEmpty;

    // s holds how far opacity, blending, companion and bounds let the tile show, a how much alpha
    // covers it; the two are combined with & at the end.
    std::uint16_t s = kFillFull;
    if (testFlags & kAlphaOpacity) {
        if (opacity == 0) return kFillEmpty;
        if (opacity != 0xFFFF) s = kFillMixed;
    }
    // Any blend type other than 1 makes the result mixed at best.
    if (blendType != 1) s = kFillMixed;
    if ((testFlags & kAlphaCompanion) && companion && companion->visible) {
        // The companion's state narrows s; an empty companion ends the test at once.
        s &= companion->GetAlphaFillState(p - companion->offset, kAlphaAll);
        if (s == kFillEmpty) return kFillEmpty;
    }
    if (bounds.IsValid()) {
        const TmpRect<int> b = bounds.Normalized();
        // A tile not wholly inside the bounds cannot be full.
        if (!(tile.x1 >= b.x1 && tile.x2 <= b.x2 && tile.y1 >= b.y1 && tile.y2 <= b.y2)) s &= kFillMixed;
    }

    std::uint16_t a;
    const std::uint16_t dflt = GetDefaultAlpha();
    // Default alpha 0 gives empty; full alpha gives full only for blend type 1 on a non-filter
    // layer; anything between is mixed.
    if (dflt == 0)
        a = kFillEmpty;
    else if (dflt == 0xFFFF)
        a = (blendType == 1 && !IsFilterLayer()) ? kFillFull : kFillMixed;
    else
        a = kFillMixed;
    // With kAlphaOwn the layer's own alpha replaces the default: a filter is mixed, an alpha
    // source reports its fill, else a visible mask's tile is read in mask coordinates.
    if (testFlags & kAlphaOwn) {
        if (IsFilterLayer())
            a = kFillMixed;
        else if (HasAlphaSource(p))
            a = GetAlphaSourceFill(p);
        else if (mask && mask->visible)
            a = mask->GetTileFillState(p - mask->offset);
    }
    // Full on both sides needs no look at the children.
    if (s == kFillFull && a == kFillFull) return kFillFull;

    // Each visible child's coverage, read in its own coordinates, is merged into a with |,
    // stopping once it is full.
    if ((testFlags & kAlphaChildren) && Count() > 0) {
        for (FBitmap* child : *this) {
            if (!child || !child->visible) continue;
            a |= child->GetAlphaFillState(p - child->offset, kAlphaAll);
            if (a == kFillFull) break;
        }
    }
    return s & a;
}

}  // namespace VQ
