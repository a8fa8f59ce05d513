/*
 * Keeps the document-wide state of a layer tree at its root: selection-mask slots, preview layers,
 * the list of active children, a stack of edit actions and the vector layers, and it writes and
 * reads the root's record body. Visible masks combine per tile by multiplying their coverage, so a
 * pixel is selected only where every mask covers it. Previews and active children combine by a
 * union instead. Each of these reads goes through ReadTile, which clips a bounded layer's tile to
 * its rectangle. Operations that change the active list build their undo records before changing
 * anything, and reading the record body branches on a marker written after the stored blocks.
 */
#include "engine/layers/tree/fbitmap_root.h"

#include <memory>

#include "engine/core/archive.h"
#include "engine/core/transfer_params.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tiles/tile_bit_map.h"
#include "engine/layers/undo/undo_records.h"

namespace VQ {

namespace {

// Tile positions handled here are tile corners on a grid of this size, in root coordinates.
constexpr int kRootTile = FBitmap::kTileSize;

// The rectangle is inclusive, so a tile whose corner is at x = 0 ends at x = kRootTile - 1.
TmpRect<int> AreaAt(TmpPoint<int> p) { return TmpRect<int>(p.x, p.y, p.x + kRootTile - 1, p.y + kRootTile - 1); }

// The layer's offset summed up to the root, so nested layers can be addressed in root coordinates.
TmpPoint<int> AbsoluteOffset(FBitmap* layer) {
    TmpPoint<int> out;
    return layer->GetAbsoluteOffset(out, false, nullptr);
}

// A layer's 16-bit tile at p (its own pixels through the guarded read), 0
// outside a bounded layer, also in the part of an edge tile past its size.
void ReadTile(FBitmap* layer, PixBlk16& out, TmpPoint<int> p) {
    // Cleared first, so nothing from the caller's earlier use of out survives.
    out = PixBlk16(0);
    layer->GetTile(out, p);
    if (layer->IsUnbounded()) return;
    const TmpRect<int> area = AreaAt(p);
    // A tile lying wholly inside the layer's rectangle needs no clipping.
    if (area.x1 >= 0 && area.y1 >= 0 && area.x2 < layer->width && area.y2 < layer->height) return;
    if (out.IsEmpty()) return;
    PixBlk16 inside;
    // inside covers the part of this tile that lies within the layer. Multiplying by it zeroes
    // every pixel past width or height, or at negative coordinates.
    inside.FromRect(p, TmpRect<int>(0, 0, layer->width - 1, layer->height - 1));
    out.MultiplyByBlock(inside);
    out.CollapseIfUniform();
}

// Screen union of a contributing tile into the result.
void UnionInto(PixBlk16& result, const PixBlk16& t) {
    // Nothing can be added by an empty tile, or to a result that is already fully covered.
    if (t.IsEmpty() || result.IsFullUniform()) return;
    if (t.IsFullUniform()) {
        result = PixBlk16(0xFFFF);
        return;
    }
    // Into an empty result the tile is copied as it is, with no per-pixel union.
    if (result.IsEmpty()) {
        result = t;
        return;
    }
    result.UnionWithBlock(t);
    result.CollapseIfUniform();
}

}  // namespace

// ---- life ----------------------------------------------------------------------

FBitmapRoot::FBitmapRoot(int width, int height) : FBitmapGroup(width, height, 1) {
    // The root has no edge of its own, so it is marked unbounded.
    unbounded = true;
    InitCommon();
}

FBitmapRoot::~FBitmapRoot() {
    // Edit actions are deleted newest first, without being finished; EndAllAids is the path that
    // finishes them.
    for (int i = aids_.Count() - 1; i >= 0; --i) delete aids_[i];
    aids_.RemoveAll();
    // Each mask is unlinked from the tree before deletion, so the group base never sees a dangling
    // child.
    for (FBitmap* mask : masks_) {
        if (!mask) continue;
        UnlinkChild(mask);
        delete mask;  // its selection cache goes with it
    }
    masks_.RemoveAll();
    for (VectorModel* v : vectors_) delete v;
    vectors_.RemoveAll();
    delete[] pattern_;
    pattern_ = nullptr;
    // The tree's own layers go with the base; they must not reach back into
    // the lists of a root being destroyed.
    root = nullptr;
    for (FBitmap* child : *this)
        if (child) child->SetRoot(nullptr);
}

void FBitmapRoot::InitCommon() {
    forwardPhase_ = 0;
    reversePhase_ = 0;
    selectionDepth = 16;
    colorTriple[0] = PixBlk16(0);
    colorTriple[1] = PixBlk16(0);
    colorTriple[2] = PixBlk16(0x00FF);
    referenceBlock = PixBlk16(0x8000);
    storedShort = 0;
    BuildOutlinePattern();
    root = this;
    activeVector_ = nullptr;
    compositeMode_ = 0;
}

// Every slot is recreated, empty ones included, so slot indices in the copy match this root; a
// listener event is raised on the copy for each new slot.
FBitmap* FBitmapRoot::CreateCopy(const CopyOptions&, PaletteCloneMap*) {
    auto* copy = new FBitmapRoot(width, height);
    for (int i = 0; i < masks_.Count(); ++i) {
        const int slot = copy->AddPlane();
        copy->NotifyListeners(LayerEventPlaneAdded, copy, nullptr, slot);
        if (FBitmap* mask = masks_[i]) {
            FBitmap* twin = mask->Duplicate(true);
            // ReplaceMask links the duplicate as a child and gives it a selection cache, just as
            // for any other mask.
            if (twin) copy->ReplaceMask(slot, twin);
        }
    }
    for (VectorModel* v : vectors_)
        if (v) copy->AddVectorLayer(v->CloneModel());
    // The copy starts at mode 0, so this invalidates the copy's tree only when this root's mode is
    // non-zero.
    copy->SetFlagByte(compositeMode_);
    return copy;
}

void FBitmapRoot::SetFlagByte(int value) {
    if (value == compositeMode_) return;
    compositeMode_ = value;
    InvalidateAllDeep(true);
}

void FBitmapRoot::OnScaleChanged(int value) {
    // The same scale reaches every vector layer, converted to float.
    for (VectorModel* v : vectors_)
        if (v) v->SetScale(static_cast<float>(value));
}

// ---- mask slots ------------------------------------------------------------------

int FBitmapRoot::AddPlane() { return masks_.Add(nullptr); }

int FBitmapRoot::InsertPlane(int index) {
    // An out-of-range index appends instead of failing; for example, -1 or Count() + 1 adds the
    // slot at the end.
    if (index < 0 || index > masks_.Count()) return masks_.Add(nullptr);
    return masks_.Insert(index, nullptr);
}

void FBitmapRoot::RemovePlane(int index) {
    if (index < 0 || index >= masks_.Count()) return;
    // Clearing the slot first invalidates the old mask's content, unlinks it and drops its cache.
    // The mask itself is not deleted.
    ReplaceMask(index, nullptr);
    masks_.RemoveAt(index);
}

FBitmap* FBitmapRoot::GetPlane(int index) {
    return index >= 0 && index < masks_.Count() ? masks_[index] : nullptr;
}

bool FBitmapRoot::HasSelection() {
    // A hidden mask does not count as a selection.
    for (FBitmap* mask : masks_)
        if (mask && mask->visible) return true;
    return false;
}

void FBitmapRoot::EnsureMaskSlots(int index) {
    // Grows one slot at a time with an event for each; asking for index 3 with one slot adds slots
    // 1, 2 and 3. A negative index adds nothing.
    while (masks_.Count() <= index) {
        const int slot = AddPlane();
        NotifyListeners(LayerEventPlaneAdded, this, nullptr, slot);
    }
}

FBitmap* FBitmapRoot::EnsureMask(int index) {
    if (index < 0) return nullptr;
    EnsureMaskSlots(index);
    if (!masks_[index]) {
        // The new mask is an 8-bit layer of the root's size, placed at the origin.
        FBitmap* mask = CreateNBit(width, height, 1, 8, nullptr);
        if (!mask) return nullptr;
        mask->SetOffset(TmpPoint<int>(), true);
        ReplaceMask(index, mask);
        // The replaced event is raised only when a mask was created here, not when the slot
        // already held one.
        NotifyListeners(LayerEventPlaneReplaced, this, mask, index);
    }
    return masks_[index];
}

void FBitmapRoot::FillMask(std::uint16_t value, int index) {
    if (FBitmap* mask = EnsureMask(index)) {
        ChannelValues v;
        v.Add(value);
        mask->Fill(v, true);
    }
}

void FBitmapRoot::InvertMask(int index) {
    if (index < 0) return;
    // Unlike FillMask, this never creates a mask; an empty slot stays empty.
    EnsureMaskSlots(index);
    if (FBitmap* mask = masks_[index]) mask->Invert(true);
}

void FBitmapRoot::InvalidateContentOf(FBitmap* mask) {
    TmpRect<int> r;
    // Only the area holding content is repainted, translated into root coordinates by the mask's
    // offset; a mask with no content invalidates nothing.
    mask->FindContentBounds(r, 0);
    if (!r.IsValid()) return;
    r.Offset(mask->offset);
    InvalidateRectDeep(r, true);
}

void FBitmapRoot::DropSelectionCache(FBitmap* mask) {
    if (!mask->selectionCache) return;
    // The cache is taken off the mask's cache list before it is deleted, so the list holds no
    // freed entry.
    mask->RemoveCache(mask->selectionCache, false, false);
    delete mask->selectionCache;
    mask->selectionCache = nullptr;
}

void FBitmapRoot::GiveSelectionCache(FBitmap* mask) {
    // The fresh cache is added while selectionCache still points to the old one.
    // DropSelectionCache therefore deletes the old cache, and the fresh one is assigned only after
    // that.
    auto* fresh = new SelectionMaskCache(mask);
    mask->AddCache(fresh, false);
    DropSelectionCache(mask);
    mask->selectionCache = fresh;
}

void FBitmapRoot::ReplaceMask(int index, FBitmap* layer) {
    if (index < 0) return;
    EnsureMaskSlots(index);
    FBitmap* old = masks_[index];
    // Putting the same layer back into its own slot changes nothing.
    if (old == layer) return;
    // A layer already in another slot leaves it: one layer, one slot.
    if (layer) {
        const int other = masks_.Find(layer);
        // In that inner call the layer is the old mask, so it is unlinked and loses its cache
        // before being linked again below.
        if (other >= 0) ReplaceMask(other, nullptr);
    }
    if (old) {
        // The old mask's area is repainted while its content is still known.
        InvalidateContentOf(old);
        UnlinkChild(old);
        old->isPlane = false;
        DropSelectionCache(old);
    }
    masks_[index] = layer;
    if (!layer) return;
    LinkChild(layer);
    layer->isPlane = true;
    // When selectionDepth is not 16, the whole bounds of the new mask are repainted, not only the
    // area holding its content.
    if (selectionDepth != 16) {
        TmpRect<int> all;
        layer->GetBounds(all);
        if (all.IsValid()) {
            all.Offset(layer->offset);
            InvalidateRectDeep(all, true);
        }
    }
    GiveSelectionCache(layer);
    InvalidateContentOf(layer);
}

void FBitmapRoot::RebuildSelectionCaches() {
    for (FBitmap* mask : masks_)
        if (mask) GiveSelectionCache(mask);
    // Every mask gets a fresh cache, and the whole tree is then marked pending.
    MarkPendingAllDeep(true);
}

void FBitmapRoot::GetSelectionTile(PixBlk16& out, TmpPoint<int> tile) {
    // Starts fully selected, so a root with no visible mask selects everything.
    out = PixBlk16(0xFFFF);
    PixBlk16 t;
    for (FBitmap* mask : masks_) {
        if (!mask || !mask->visible) continue;
        // Masks are the root's own children, so their plain offset maps root tiles into mask
        // coordinates.
        ReadTile(mask, t, tile - mask->offset);
        out.MultiplyByBlock(t);
        out.CollapseIfUniform();
        // Multiplying cannot raise coverage again, so an empty product ends the loop early.
        if (out.IsEmpty()) return;
    }
}

bool FBitmapRoot::IsOutlineTile(TmpPoint<int> tile) {
    for (FBitmap* mask : masks_)
        if (mask && mask->visible && mask->IsEdgeTile(tile - mask->offset, false)) return true;
    return false;
}

void FBitmapRoot::GetOutlineBits(PixBlk1& out, TmpPoint<int> tile) {
    // The result is the OR of each visible mask's outline bits for this tile.
    out = PixBlk1(0);
    PixBlk1 bits;
    for (FBitmap* mask : masks_) {
        if (!mask || !mask->visible) continue;
        mask->ComputeOutlineTile(bits, tile - mask->offset, false, 1);
        out.Or(bits);
    }
    out.SetDirty(true);
    out.CollapseIfUniform();
}

bool FBitmapRoot::IsPointSelected(TmpPoint<int> p) {
    // any stays false when every slot is empty, so with no masks no point is selected, even though
    // GetSelectionTile reports full coverage then.
    bool any = false;
    for (FBitmap* mask : masks_) {
        if (!mask) continue;
        any = true;
        if (mask->GetValue(p - mask->offset) == 0) return false;
    }
    return any;
}

// ---- previews ------------------------------------------------------------------------

void FBitmapRoot::AddPreviewLayer(FBitmap* layer) {
    // Null and already listed layers are ignored, so each preview appears only once.
    if (layer && previews_.Find(layer) < 0) previews_.Add(layer);
}

void FBitmapRoot::RemovePreviewLayer(FBitmap* layer) {
    const int i = previews_.Find(layer);
    if (i >= 0) previews_.RemoveAt(i);
}

void FBitmapRoot::DropPreviews() {
    while (previews_.Count() > 0) {
        // Works from the end of the list. The owner is asked to drop the preview only when that
        // preview is the owner's current one.
        FBitmap* preview = previews_[previews_.Count() - 1];
        FBitmap* owner = preview ? preview->GetParent() : nullptr;
        if (owner && owner->previewLayer == preview) owner->DropPreviewLayer();
        // Whatever the owner did, the entry must go or the loop never ends.
        RemovePreviewLayer(preview);
    }
}

void FBitmapRoot::GetPreviewTile(PixBlk16& out, TmpPoint<int> tile) {
    out = PixBlk16(0);
    PixBlk16 t;
    for (FBitmap* preview : previews_) {
        if (!preview || !preview->visible) continue;
        // Previews can sit deep in the tree, so their full offset from the root is used.
        ReadTile(preview, t, tile - AbsoluteOffset(preview));
        UnionInto(out, t);
        // Once the union is full, the remaining previews cannot change it.
        if (out.IsFullUniform()) return;
    }
}

// ---- active children -------------------------------------------------------------------

void FBitmapRoot::AddActiveChild(FBitmap* layer, bool toggle) {
    if (!layer) return;
    const int i = active_.Find(layer);
    if (i < 0)
        active_.Add(layer);
    else if (toggle)
        active_.RemoveAt(i);
    // The flag follows the list after the toggle, and the outline mask is kept or released to
    // match it.
    layer->isActiveChild = active_.Find(layer) >= 0;
    layer->EnsureOutlineMask(layer->isActiveChild, 1);
}

void FBitmapRoot::RemoveActiveChild(FBitmap* layer) {
    const int i = active_.Find(layer);
    if (i < 0) return;
    // Pending view work is flushed while the layer is still listed.
    FlushPendingDeep();
    active_.RemoveAt(i);
    delete layer->outlineMask;
    layer->outlineMask = nullptr;
    layer->isActiveChild = false;
}

FBitmap::UndoActiveChild* FBitmapRoot::ClearActiveChildren() {
    // The record is built from the list before it is emptied, so it captures the current entries.
    auto* record = new FBitmap::UndoActiveChild(this, active_, false);
    FlushPendingDeep();
    for (FBitmap* layer : active_)
        if (layer) layer->isActiveChild = false;
    active_.RemoveAll();
    return record;
}

FBitmap::UndoAry* FBitmapRoot::SetActiveChildren(const Array<FBitmap*>& list) {
    std::unique_ptr<FBitmap::UndoAry> step(new FBitmap::UndoAry);
    Array<FBitmap*> listed(0, 16);
    // Nulls and repeats are dropped; for example, {A, B, A, null} becomes {A, B}.
    for (FBitmap* layer : list)
        if (layer && listed.Find(layer) < 0) listed.Add(layer);
    // Both records exist before the list changes, so a failure leaves it as it was.
    std::unique_ptr<FBitmap::UndoActiveChild> added(new FBitmap::UndoActiveChild(this, listed, true));
    // The step holds the clearing record first and the adding record second.
    step->Add(ClearActiveChildren());
    step->Add(added.release());
    for (FBitmap* layer : listed) {
        active_.Add(layer);
        layer->isActiveChild = true;
    }
    return step.release();
}

void FBitmapRoot::MoveActiveChildren(TmpPoint<int> by, bool companionsToo) {
    // A zero move does nothing; hidden layers stay where they are.
    if (by == TmpPoint<int>()) return;
    for (FBitmap* layer : active_) {
        if (!layer || !layer->visible) continue;
        layer->SetOffset(layer->offset + by, true);
        if (companionsToo && layer->companion)
            layer->companion->SetOffset(layer->companion->offset - by, true);
    }
}

bool FBitmapRoot::HitActiveChild(TmpPoint<int> p) {
    for (FBitmap* layer : active_) {
        if (!layer || !layer->visible) continue;
        const TmpPoint<int> q = p - AbsoluteOffset(layer);
        // For a bounded layer, only points inside its rectangle can hit it.
        if (!layer->IsUnbounded() && (q.x < 0 || q.y < 0 || q.x >= layer->width || q.y >= layer->height)) continue;
        // FloorDiv rounds toward minus infinity, so q.x = -1 gives a corner at -kRootTile and
        // pixel column kRootTile - 1.
        const TmpPoint<int> corner(FloorDiv(q.x, kRootTile) * kRootTile, FloorDiv(q.y, kRootTile) * kRootTile);
        PixBlk16 alpha;
        layer->GetAlphaTile(alpha, corner, kAlphaAll);
        if (alpha.GetPixel(q.x - corner.x, q.y - corner.y) != 0) return true;
    }
    return false;
}

bool FBitmapRoot::IsActiveOutlineTile(TmpPoint<int> tile) {
    // A position off the tile grid straddles two tiles on that axis, so up to four outline tiles
    // are tested.
    const int columns = (tile.x % kRootTile) == 0 ? 1 : 2;
    const int rows = (tile.y % kRootTile) == 0 ? 1 : 2;
    for (FBitmap* layer : active_) {
        if (!layer || !layer->visible) continue;
        // The outline mask is created on demand before it is tested.
        layer->EnsureOutlineMask(true, 1);
        FBitmap* outline = layer->outlineMask;
        if (!outline) continue;
        const TmpPoint<int> at = tile - AbsoluteOffset(layer);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (outline->GetTileFillState({at.x + kRootTile * c, at.y + kRootTile * r}) != kFillEmpty) return true;
    }
    return false;
}

void FBitmapRoot::GetActiveOutlineBits(PixBlk1& out, TmpPoint<int> tile) {
    out = PixBlk1(0);
    PixBlk16 t;
    PixBlk1 bits;
    for (FBitmap* layer : active_) {
        if (!layer || !layer->visible) continue;
        layer->EnsureOutlineMask(true, 1);
        if (!layer->outlineMask) continue;
        ReadTile(layer->outlineMask, t, tile - AbsoluteOffset(layer));
        // Outline coverage is turned into bits at 0x8000, and these are ORed across the active
        // layers.
        bits.FromThreshold(t, 0x8000);
        out.Or(bits);
    }
}

void FBitmapRoot::GetActiveTile(PixBlk16& out, TmpPoint<int> tile) {
    out = PixBlk16(0);
    PixBlk16 t;
    for (FBitmap* layer : active_) {
        if (!layer || !layer->visible) continue;
        // Cleared for each layer, so one layer's alpha never carries over into the next.
        t = PixBlk16(0);
        layer->GetAlphaTile(t, tile - AbsoluteOffset(layer), kAlphaAll);
        UnionInto(out, t);
        if (out.IsFullUniform()) return;
    }
}

void FBitmapRoot::SortActiveChildren() {
    // Entries keep the slots they hold in the list and are only reordered among the slots of the
    // same parent. Entries that cannot be sorted stay put. For example, [B, X, A], with A before B
    // in their parent, becomes [A, X, B].
    const int n = active_.Count();
    auto sortable = [](FBitmap* layer) {
        return layer && layer->visible && layer->GetParent() && layer->GetParent()->Find(layer) >= 0;
    };
    Array<int> slots;
    Array<bool> done;
    for (int i = 0; i < n; ++i) done.Add(false);
    for (int i = 0; i < n; ++i) {
        if (done[i] || !sortable(active_[i])) continue;
        FBitmap* parent = active_[i]->GetParent();
        slots.RemoveAll();
        // Collects every not yet handled slot whose entry shares this parent.
        for (int j = i; j < n; ++j)
            if (!done[j] && sortable(active_[j]) && active_[j]->GetParent() == parent) slots.Add(j);
        // Insertion sort of the entries of this parent by their place in it.
        Array<FBitmap*> layers;
        for (int s : slots) layers.Add(active_[s]);
        for (int a = 1; a < layers.Count(); ++a)
            for (int b = a; b > 0 && parent->Find(layers[b]) < parent->Find(layers[b - 1]); --b) {
                FBitmap* tmp = layers[b];
                layers[b] = layers[b - 1];
                layers[b - 1] = tmp;
            }
        for (int k = 0; k < slots.Count(); ++k) {
            active_[slots[k]] = layers[k];
            done[slots[k]] = true;
        }
    }
}

FBitmap::UndoAry* FBitmapRoot::RemoveActiveChildren() {
    std::unique_ptr<FBitmap::UndoAry> step(new FBitmap::UndoAry);
    // The record of the list comes first, so undoing lists the children again after they are
    // restored.
    if (active_.Count() > 0) step->Add(new FBitmap::UndoActiveChild(this, active_, false));
    // Detaching a child takes it off the list, so walk a copy.
    const Array<FBitmap*> listed(active_);
    // Works backwards over a copy; children that are no longer found in a parent are skipped.
    for (int i = listed.Count() - 1; i >= 0; --i) {
        FBitmap* child = listed[i];
        FBitmap* up = child ? child->GetParent() : nullptr;
        const int place = up ? up->Find(child) : -1;
        if (place < 0) continue;
        // The record exists before the child leaves, so a failure loses nothing.
        std::unique_ptr<FBitmap::UndoChildDel> record(new FBitmap::UndoChildDel(up, place, child));
        up->RemoveChild(place, true);
        child->isActiveChild = false;
        step->Add(record.release());
    }
    // A non-empty list always adds the list record, so null comes back only when the list was
    // empty.
    if (step->Count() == 0) return nullptr;
    for (FBitmap* layer : active_)
        if (layer) layer->isActiveChild = false;
    active_.RemoveAll();
    return step.release();
}

FBitmap::UndoAry* FBitmapRoot::MergeActiveChildren(bool remove) {
    // Sorting first means each parent receives its children in its own stacking order.
    SortActiveChildren();
    if (active_.Count() == 0) return nullptr;
    std::unique_ptr<FBitmap::UndoAry> step(new FBitmap::UndoAry);
    const Array<FBitmap*> listed(active_);
    for (FBitmap* child : listed) {
        FBitmap* up = child ? child->GetParent() : nullptr;
        if (!up) continue;
        UndoBase* previous = up->undoRecorder;
        std::unique_ptr<FBitmap::Undo> record(new FBitmap::Undo(up, true));
        // While the child is composed, the parent's tile changes go into this record; the previous
        // recorder is restored afterwards on both paths.
        up->undoRecorder = record.get();
        try {
            child->ComposeIntoParent();
        } catch (...) {
            up->undoRecorder = previous;
            // The tiles written so far go back as they were.
            record->SwapSaved(true);
            throw;
        }
        up->undoRecorder = previous;
        step->Add(record.release());
    }
    // Null when no listed child had a parent.
    if (step->Count() == 0) return nullptr;
    if (remove) {
        // The removal's records join the merge step, so one undo reverts both.
        if (FBitmap::UndoAry* removal = RemoveActiveChildren()) step->Absorb(removal);
    }
    return step.release();
}

FBitmap* FBitmapRoot::BuildActiveMask(int bits) {
    std::unique_ptr<FBitmap> footprint(CreateNBit(width, height, 0, bits, nullptr));
    if (!footprint) return nullptr;
    // Each footprint is combined into the result with these transfer parameters.
    const TransferParams screen(4, -1, 0, 0);
    for (FBitmap* child : active_) {
        if (!child || !child->visible) continue;
        const TmpPoint<int> at = AbsoluteOffset(child);
        if (FBitmap* m = child->mask) {
            const TmpPoint<int> was = m->offset;
            // The mask is placed at the child's root position for the composition and is put back
            // even when ComposeFrom throws.
            m->offset = at;
            try {
                footprint->ComposeFrom(screen, m, false);
            } catch (...) {
                m->offset = was;
                throw;
            }
            m->offset = was;
        } else {
            // A child without a mask covers its whole rectangle.
            std::unique_ptr<FBitmap> whole(CreateNBit(child->width, child->height, 0, 8, nullptr));
            if (!whole) continue;
            ChannelValues full;
            full.SetSingle(0xFFFF);
            whole->Fill(full, false);
            whole->offset = at;
            footprint->ComposeFrom(screen, whole.get(), false);
        }
    }
    return footprint.release();
}

// ---- edit actions --------------------------------------------------------------

void FBitmapRoot::PushAid(RootAid* aid) {
    // A null action is ignored.
    if (aid) aids_.Add(aid);
}

void FBitmapRoot::PopAid() {
    // The top action is removed without being finished or deleted.
    if (aids_.Count() > 0) aids_.RemoveAt(aids_.Count() - 1);
}

RootAid* FBitmapRoot::CurrentAid() const { return aids_.Count() > 0 ? aids_[aids_.Count() - 1] : nullptr; }

bool FBitmapRoot::EndAllAids(Pinsel* pinsel) {
    bool ended = false;
    while (aids_.Count() > 0) {
        RootAid* aid = aids_[aids_.Count() - 1];
        // Off the stack first: finishing may look at the stack.
        aids_.RemoveAt(aids_.Count() - 1);
        aid->Finish(pinsel);
        delete aid;
        ended = true;
    }
    return ended;
}

// ---- vector layers ----------------------------------------------------------------

void FBitmapRoot::AddVectorLayer(VectorModel* layer) {
    if (!layer || vectors_.Find(layer) >= 0) return;
    vectors_.Add(layer);
    // A path view for the layer is added through the tree; null and duplicate layers are ignored.
    AddPathViewDeep(layer);
}

void FBitmapRoot::RemoveVectorLayerPtr(VectorModel* layer) {
    const int i = vectors_.Find(layer);
    if (i < 0) return;
    // The view goes before the entry leaves the list.
    RemovePathViewDeep(layer);
    vectors_.RemoveAt(i);
}

void FBitmapRoot::RemoveVectorLayer(int index) {
    if (index >= 0 && index < vectors_.Count()) RemoveVectorLayerPtr(vectors_[index]);
}

}  // namespace VQ

namespace VQ {

// ---- record body -------------------------------------------------------------------

namespace {

// Marker written after the stored blocks when vector layers follow; ReadData tells the body's
// forms apart by this value.
constexpr std::int32_t kVectorExtension = 99999900;
// Blocks of the root's record are written in the split form of depth 2.
constexpr int kBlockSplitDepth = 2;

}  // namespace

// Shared by every root, and null until SetVectorLayerCodec installs them.
FBitmapRoot::VectorLayerWriter FBitmapRoot::vectorWriter_ = nullptr;
FBitmapRoot::VectorLayerReader FBitmapRoot::vectorReader_ = nullptr;

void FBitmapRoot::SetVectorLayerCodec(VectorLayerWriter writer, VectorLayerReader reader) {
    vectorWriter_ = writer;
    vectorReader_ = reader;
}

void FBitmapRoot::WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) {
    // The field order here must match ReadData exactly.
    FBitmapGroup::WriteData(archive, progress, palettes);
    archive.WriteShort(storedShort);
    archive.WriteByte(0);
    // Before version 3, the mode byte is always written as 0.
    archive.WriteByte(archive.Version() < 3 ? 0 : static_cast<std::uint8_t>(compositeMode_));
    archive.WriteInt(selectionDepth);
    for (PixBlk16& block : colorTriple) block.Write(archive, kBlockSplitDepth);
    referenceBlock.Write(archive, kBlockSplitDepth);
    if (archive.Version() < 1) {
        archive.WriteInt(kBodyNoExtension);
        return;
    }
    // Fails before the extension marker is written, rather than storing a count it cannot back
    // with records.
    if (vectors_.Count() > 0 && !vectorWriter_) VQGlobal::Throw(ErrBadData);
    archive.WriteInt(kVectorExtension);
    archive.WriteInt(vectors_.Count());
    // Find gives -1 when no listed layer is the active one.
    archive.WriteInt(vectors_.Find(activeVector_));
    for (VectorModel* v : vectors_) vectorWriter_(archive, v);
    archive.WriteInt(kBodyExtension);
    archive.WriteInt(0);
}

void FBitmapRoot::ReadData(ARCBase& archive, PaletteReadRegistry* palettes) {
    FBitmapGroup::ReadData(archive, palettes);
    archive.ReadShort(storedShort);
    std::uint8_t spare = 0;
    archive.ReadByte(spare);
    std::uint8_t mode = 0;
    archive.ReadByte(mode);
    // The mode byte is read as signed, so a stored value above 127 becomes negative.
    compositeMode_ = static_cast<std::int8_t>(mode);
    archive.ReadInt(selectionDepth);
    for (PixBlk16& block : colorTriple) block.Read(archive);
    referenceBlock.Read(archive);
    std::int32_t marker = 0;
    archive.ReadInt(marker);
    if (marker == kVectorExtension) {
        ReadVectorExtension(archive);
        // Finishes the record after the vector records.
        archive.ReadRecordEnd();
    } else if (marker == kBodyExtension) {
        // A body extension with no vector layers is skipped as a block.
        archive.SkipBlock();
    } else if (marker != kBodyNoExtension) {
        VQGlobal::Throw(ErrBadData);
    }
}

void FBitmapRoot::ReadVectorExtension(ARCBase& archive) {
    std::int32_t count = 0;
    std::int32_t activeIndex = -1;
    archive.ReadInt(count);
    archive.ReadInt(activeIndex);
    // A negative count throws before any record is read.
    if (count < 0) VQGlobal::Throw(ErrBadData);
    // Old writers left one record whatever the count said; it is dropped.
    const std::int32_t records = archive.Version() >= 1 ? count : 1;
    if (records > 0 && !vectorReader_) VQGlobal::Throw(ErrBadData);
    for (std::int32_t i = 0; i < records; ++i) {
        VectorModel* layer = vectorReader_(archive);
        // A null layer throws; the layers added before it stay in the root.
        if (!layer) VQGlobal::Throw(ErrBadData);
        if (archive.Version() < 1) {
            delete layer;
            continue;
        }
        AddVectorLayer(layer);
        // The active layer is matched by its position among the records; an index matching none
        // leaves activeVector_ as it was.
        if (i == activeIndex) activeVector_ = layer;
    }
}

}  // namespace VQ
