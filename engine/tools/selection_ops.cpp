// The selection masks and floating layers of the document root, changed
// through the engine with undo.

#include <algorithm>
#include <memory>

#include "engine/core/color_values.h"
#include "engine/layers/compose/mask_list_selection.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/pixels/pix_blk.h"
#include "engine/tools/mask_lock.h"
#include "engine/tools/compositions.h"
#include "engine/tools/pinsel.h"
#include "engine/tools/undo_child_records.h"

namespace VQ {

namespace {

// A full selection (one non-zero value everywhere).
bool IsFullMask(FBitmap& mask) {
    // Only a mask with one uniform value, at most one channel and a non-zero first value counts as
    // full; a uniform zero mask or one whose values differ is not, so deleting it is announced.
    ChannelValues value;
    return mask.GetUniformValue(value) && value.count <= 1 && value.values[0] != 0;
}

// Restores the engine's target and published parts on the way out.
class TargetScope {
public:
    // Only the target pointer is saved; the destructor puts it back and nulls pendingForm and
    // composition whatever they held on entry, so every exit from ApplyCompose, thrown ones
    // included, leaves the engine with no composition set.
    explicit TargetScope(Pinsel& engine) : engine_(engine), saved_(engine.target) {}
    ~TargetScope() {
        engine_.target = saved_;
        engine_.pendingForm = nullptr;
        engine_.composition = nullptr;
    }
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;

private:
    Pinsel& engine_;
    FBitmap* saved_;
};


// Every visible floating layer's alpha at its place in the root, united.
void CombineFloatingAlpha(FBitmapRoot& root, FBitmap& into) {
    for (FBitmap* layer : root.ActiveChildren()) {
        if (!layer || !layer->visible) continue;
        TmpPoint<int> at;
        layer->GetAbsoluteOffset(at, false, &root);
        // Alpha is read in 64 by 64 tiles and the inner bounds stop at the layer's edge, so a
        // layer 100 wide reads a full tile at tx 0 and only 36 columns at tx 64.
        for (int ty = 0; ty < layer->height; ty += 64) {
            for (int tx = 0; tx < layer->width; tx += 64) {
                PixBlk16 alpha;
                layer->GetAlphaTile(alpha, {tx, ty}, FBitmap::kAlphaAll);
                for (int y = 0; y < 64 && ty + y < layer->height; ++y) {
                    for (int x = 0; x < 64 && tx + x < layer->width; ++x) {
                        // Each pixel is moved by the layer's absolute offset into root space; zero
                        // alpha and points outside the target bitmap are skipped, and a point
                        // keeps the larger value, so overlapping layers unite by maximum: 0x4000
                        // over 0x8000 stays 0x8000.
                        const std::uint16_t a = alpha.GetPixel(x, y);
                        const TmpPoint<int> q(at.x + tx + x, at.y + ty + y);
                        if (!a || q.x < 0 || q.y < 0 || q.x >= into.width || q.y >= into.height) continue;
                        if (a > into.GetValueRaw(q)) into.SetValueRaw(q, a, false);
                    }
                }
            }
        }
    }
}

// The layer the region copies read (a visible floating child of the
// target when there is one) and its region within the selection.
bool EditedRegion(Pinsel& engine, FBitmap*& layer, TmpRect<int>& region) {
    // The target is redirected only to learn which layer it would be, then restored at once, so
    // the engine's target is unchanged on return.
    engine.RedirectTarget(true);
    layer = engine.target;
    engine.RestoreTarget();
    // An unbounded layer has no finite region to copy, so it is refused.
    if (!layer || layer->IsUnbounded()) return false;
    layer->GetBounds(region);
    if (FBitmapRoot* root = engine.GetDocumentRoot()) {
        // The region is cut down by each visible, bounded plane's content rectangle in root space:
        // a layer 0..127 and a mask whose content spans columns 10..29 give columns 10..29. Planes
        // with no content are skipped rather than emptying the region.
        for (int i = 0; i < root->GetPlaneCount(); ++i) {
            FBitmap* mask = root->GetPlane(i);
            if (!mask || !mask->visible || mask->IsUnbounded()) continue;
            TmpRect<int> content;
            mask->FindContentBounds(content, 0);
            if (!content.IsValid()) continue;
            content.Offset(mask->offset);
            region = TmpRect<int>(std::max(region.x1, content.x1), std::max(region.y1, content.y1),
                                  std::min(region.x2, content.x2), std::min(region.y2, content.y2));
        }
    }
    // Masks that do not overlap the layer leave x1 > x2 or y1 > y2, which counts as no region.
    return region.IsValid() && region.x1 <= region.x2 && region.y1 <= region.y2;
}

}  // namespace

void Pinsel::DeleteSelection(Owner owner, int index) {
    FBitmapRoot* root = GetDocumentRoot();
    if (!root || index < 0) return;
    const int slots = root->GetPlaneCount();
    // Slots up to index are made first, so GetPlane(index) below is in range; slots is counted
    // beforehand to tell whether any were added.
    root->EnsureMaskSlots(index);
    // Inside another edit the slots added here belong to its undo, so that
    // undoing it gives the document back byte for byte.
    if (root->GetPlaneCount() > slots && IsUndoGroupOpen())
        AddUndo(new UndoMaskSlotsAdded(root, slots, root->GetPlaneCount()));
    FBitmap* mask = root->GetPlane(index);
    if (!mask) return;
    // Only a selection that is not full is announced, and this happens before the group opens; the
    // tests see a full mask deleted silently.
    if (!IsFullMask(*mask)) OnSelectionDeleted(owner, mask, root, index);
    BeginUndoGroup(owner);
    AddUndo(new FBitmap::UndoDelSelection(root, index));
    // The record goes to the host with the group: nothing here may keep
    // pointing at it.
    currentUndo = nullptr;
    EndUndoGroup(true);
}

void Pinsel::InvertSelection(Owner owner, int index) {
    FBitmapRoot* root = GetDocumentRoot();
    // EnsureMask may create the plane; the inversion is applied before its record is added, so the
    // record describes a change already made.
    if (!root || !root->EnsureMask(index)) return;
    root->InvertMask(index);
    BeginUndoGroup(owner);
    AddUndo(new FBitmap::UndoRevSelection(root, index));
    EndUndoGroup(true);
}

void Pinsel::FillSelection(Owner, std::uint16_t value, int index) {
    FBitmapRoot* root = GetDocumentRoot();
    if (!root || !root->EnsureMask(index)) return;
    // No undo group is opened, so a fill here leaves nothing in the engine's groups.
    root->FillMask(value, index);
}

FBitmap::UndoAry* Pinsel::NewSelection(Owner owner, int index, bool handOver) {
    FBitmapRoot* root = GetDocumentRoot();
    // Without floating layers there is nothing to turn into a selection, and no group is opened.
    if (!root || index < 0 || root->ActiveChildren().Count() == 0) return nullptr;
    BeginUndoGroup(owner);
    // A missing plane is created and recorded first, so undoing the group removes it again.
    if (index >= root->GetPlaneCount() || !root->GetPlane(index)) {
        root->EnsureMask(index);
        AddUndo(new FBitmap::UndoNewSelection(root, index));
    }
    // The alpha goes into a new 8-bit bitmap of the root's size; if it cannot be made, the group
    // still closes, holding only the new-plane record if one was added.
    std::unique_ptr<FBitmap> combined(FBitmap::CreateNBit(root->width, root->height, 0, 8, nullptr));
    if (combined) {
        // The alpha must be gathered before the merge, since merging empties the active children
        // list.
        CombineFloatingAlpha(*root, *combined);
        AddUndo(root->MergeActiveChildren(true));
        if (FBitmap* mask = root->GetPlane(index)) {
            // The mask's content is swapped with the combined alpha, and the bitmap now holding
            // the old content passes by release to the swap record.
            mask->SwapContent(combined.get(), true);
            AddUndo(new FBitmap::UndoSwapContent(mask, combined.release(), true));
        }
    }
    // With handOver the group goes to the host and nullptr comes back, as the tests show;
    // otherwise the caller owns the returned group.
    return EndUndoGroup(handOver);
}

FBitmap::UndoAry* Pinsel::FloatSelection(bool cut, bool handOver) {
    FBitmapRoot* root = GetDocumentRoot();
    // Nothing happens and no group opens unless the target is visible and editable and the root
    // has a selection.
    if (!root || !target || !target->visible || !target->editable || !root->HasSelection()) return nullptr;
    std::unique_ptr<FBitmap> copy(CopySelected(target));
    if (!copy) return nullptr;
    // When both are index-colour layers the copy takes the target's palette.
    if (copy->GetKind() == LayerKindIndex && target->GetKind() == LayerKindIndex) copy->InheritPalette(target);
    BeginUndoGroup(nullptr);
    // Cutting erases the target's selected pixels while the selection still exists, before plane 0
    // is deleted within the same group.
    if (cut) ApplyErase(nullptr, nullptr);
    DeleteSelection(nullptr, 0);
    FBitmap* floating = copy.release();
    // The floating layer goes in front of any existing children at index 0, the index the
    // child-insert record names.
    if (target->GetChildCount() > 0)
        target->InsertChild(0, floating, true);
    else
        target->AddChild(floating, true);
    // It is also listed as the root's active child; both the listing and the insertion are
    // recorded so that undoing the group takes the layer out of both.
    root->AddActiveChild(floating, false);
    Array<FBitmap*> listed{0, 1};
    listed.Add(floating);
    AddUndo(new FBitmap::UndoActiveChild(root, listed, true));
    AddUndo(new FBitmap::UndoChildIns(target, 0));
    return EndUndoGroup(handOver);
}

void Pinsel::ClearFloating(Owner owner) {
    FBitmapRoot* root = GetDocumentRoot();
    if (!root) return;
    BeginUndoGroup(owner);
    // ClearActiveChildren returns its own record, which the group takes.
    AddUndo(root->ClearActiveChildren());
    EndUndoGroup(true);
}

FBitmap::UndoAry* Pinsel::MergeFloating(Owner owner, bool handOver) {
    FBitmapRoot* root = GetDocumentRoot();
    if (!root) return nullptr;
    BeginUndoGroup(owner);
    // Merging draws the floating layers into their parents; with handOver false the caller owns
    // the returned group.
    AddUndo(root->MergeActiveChildren(true));
    return EndUndoGroup(handOver);
}

void Pinsel::ApplyCompose(Owner owner, Compose* c, FBitmap* mask) {
    // Vector targets and a missing composition are left alone.
    if (!target || target->vectorModel || !c) return;
    TargetScope scope(*this);
    pendingForm = nullptr;
    composition = c;
    FBitmapRoot* root = GetDocumentRoot();
    // With no floating layers the composition runs once on the target; this path opens no group of
    // its own, and Apply and End run only when Begin succeeds.
    if (!root || root->ActiveChildren().Count() == 0) {
        if (c->Begin(owner, this)) {
            c->Apply(owner, this, mask, nullptr);
            c->End(owner, this);
        }
        return;
    }
    BeginUndoGroup(owner);
    // The list is copied, so the loop does not walk the root's own list while compositions run.
    const Array<FBitmap*> layers(root->ActiveChildren());
    for (FBitmap* layer : layers) {
        // Each floating layer becomes the target in turn; TargetScope puts the original back after
        // the loop.
        target = layer;
        if (!c->Begin(owner, this)) continue;
        bool cancelled = false;
        {
            // The layer's mask is locked only around Apply and the lock's scope closes before End;
            // the tests see masks not editable inside Apply and editable afterwards, even after a
            // throw.
            MaskLock lock(layer->mask);
            try {
                c->Apply(owner, this, mask, nullptr);
            } catch (Err code) {
                // One layer's failure does not stop the others; a cancel does.
                cancelled = code == ErrCancelled;
            }
        }
        // End runs after a failure or a cancel too, so each Begin that succeeded is matched.
        c->End(owner, this);
        if (cancelled) break;
    }
    EndUndoGroup(true);
}

void Pinsel::ApplyErase(Owner owner, FBitmap* mask) {
    if (!target || target->vectorModel || !eraseComposition) return;
    // The current composition is swapped out only for the erase and put back on both the normal
    // and the thrown path.
    Compose* saved = composition;
    composition = eraseComposition;
    try {
        // Begin's result is not checked; Apply and End run whatever it returns.
        eraseComposition->Begin(owner, this);
        eraseComposition->Apply(owner, this, mask, nullptr);
        eraseComposition->End(owner, this);
    } catch (...) {
        composition = saved;
        throw;
    }
    composition = saved;
}

TmpRect<int> Pinsel::GetEditBounds(bool withFloating) {
    TmpRect<int> bounds;
    FBitmapRoot* root = GetDocumentRoot();
    if (!root) return bounds;
    // Only plane 0 gives the selection bounds.
    if (root->HasSelection())
        if (FBitmap* mask = root->GetPlane(0)) mask->FindContentBounds(bounds, 0);
    if (!withFloating) return bounds;
    for (FBitmap* layer : root->ActiveChildren()) {
        if (!layer || !layer->visible) continue;
        // Layer rectangles are inclusive: a 10 by 5 layer at (50, 60) gives (50, 60, 59, 64); with
        // a selection over columns 4..9 the union is (4, 0, 59, 127).
        const TmpRect<int> r(layer->offset.x, layer->offset.y, layer->offset.x + layer->width - 1,
                             layer->offset.y + layer->height - 1);
        if (bounds.IsValid())
            bounds.Union(r);
        else
            bounds = r;
    }
    return bounds;
}

FBitmap* Pinsel::ExtractRegion(int maxWidth, int maxHeight, int) {
    if (maxWidth <= 0 || maxHeight <= 0) return nullptr;
    FBitmap* layer = nullptr;
    TmpRect<int> region;
    if (!EditedRegion(*this, layer, region)) return nullptr;
    const int w = region.x2 - region.x1 + 1, h = region.y2 - region.y1 + 1;
    // A region within the limits is copied at full size by nearest rows, all rows 0..h-1 in one
    // call.
    if (w <= maxWidth && h <= maxHeight) {
        std::unique_ptr<FBitmap> copy(layer->CreateResizeCanvas(w, h, true));
        if (copy) layer->ResizeRowsNearest(copy.get(), w, h, 0, h - 1, true, &region);
        return copy.release();
    }
    // Otherwise RegionCopy reduces the region first (the tests see 126 by 84 reduced by 3 to 42 by
    // 28), then Resize with mode 2 fits it: for limits 36 by 24 the scale is min(36/42, 24/28),
    // giving 36 by 24. Each side stays at least 1.
    std::unique_ptr<FBitmap> reduced(FBitmap::RegionCopy(layer, maxWidth, maxHeight, region));
    if (!reduced) return nullptr;
    const int rw = reduced->width, rh = reduced->height;
    const float scale = std::min(static_cast<float>(maxWidth) / static_cast<float>(rw),
                                 static_cast<float>(maxHeight) / static_cast<float>(rh));
    const int fw = std::max(1, static_cast<int>(static_cast<float>(rw) * scale));
    const int fh = std::max(1, static_cast<int>(static_cast<float>(rh) * scale));
    return reduced->Resize(fw, fh, true, 2, nullptr, 0.0f, 0.0f);
}

FBitmap* Pinsel::BeginPreviewCopy(PreviewCopyState& state, int maxWidth, int maxHeight, int rowsPerStep) {
    // The state is reset first, so a refused call leaves ready at 0 and Step returns false.
    state = PreviewCopyState();
    if (maxWidth <= 0 || maxHeight <= 0 || rowsPerStep <= 0) return nullptr;
    FBitmap* layer = nullptr;
    TmpRect<int> region;
    if (!EditedRegion(*this, layer, region)) return nullptr;
    int w = region.x2 - region.x1 + 1, h = region.y2 - region.y1 + 1;
    // An oversized region is scaled to fit keeping its aspect: 400 by 100 into 100 by 100 gives
    // scale 0.25 and 100 by 25.
    if (w > maxWidth || h > maxHeight) {
        const float scale = std::min(static_cast<float>(maxWidth) / static_cast<float>(w),
                                     static_cast<float>(maxHeight) / static_cast<float>(h));
        w = std::max(1, static_cast<int>(static_cast<float>(w) * scale));
        h = std::max(1, static_cast<int>(static_cast<float>(h) * scale));
    }
    // The caller owns the returned preview; state only points at it and at the source layer, so
    // both must outlive the steps.
    FBitmap* preview = layer->CreateResizeCanvas(w, h, true);
    if (!preview) return nullptr;
    // An index-colour preview without a palette takes the layer's.
    if (preview->GetKind() == LayerKindIndex && !preview->GetColorSpace().GetPalette()) preview->InheritPalette(layer);
    state.source = layer;
    state.target = preview;
    state.region = region;
    state.width = w;
    state.height = h;
    state.rowsPerStep = rowsPerStep;
    state.ready = 1;
    return preview;
}

bool Pinsel::PreviewCopyState::Step() {
    if (!ready || !source || !target || nextRow >= height) return false;
    // Each step copies at most rowsPerStep rows: height 120 in bands of 50 copies 0..49, 50..99
    // and 100..119, then the fourth call returns false with nextRow 120.
    const int last = std::min(nextRow + rowsPerStep - 1, height - 1);
    source->ResizeRowsNearest(target, width, height, nextRow, last, true, &region);
    nextRow = last + 1;
    return true;
}

}  // namespace VQ
