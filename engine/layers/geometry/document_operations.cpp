/*
 * Applies one geometric change to a layer and, on request, its children and companions: a
 * quarter-turn rotation, a mirror, a scale or a new canvas size. Each public operation first
 * transforms the root's vector layers through DocumentRun. It returns early when no raster layer
 * would change, and otherwise hands a per-layer lambda to DocumentRun::Walk. Walk gathers the
 * layers with Collect, parents before children, and visits them in reverse, so each child computes
 * its new place from its parent's old size. DocumentRun owns the optional undo step and reserves
 * room in it before swapping content; on an engine error it undoes the step and returns null.
 */
#include "engine/layers/geometry/document_operations.h"

#include <algorithm>
#include <cmath>

#include "engine/core/err.h"
#include "engine/core/owned_ptr.h"
#include "engine/core/vq_global.h"
#include "engine/layers/geometry/layer_resize.h"
#include "engine/layers/tree/change_map.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/layers/tree/progress_range.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

// One collected layer. pixels is set for layers where IsNBit or IsMLT holds: their content is
// swapped, turned or resampled, while the other layers only change size and offset.
struct DocumentEntry {
    FBitmap* layer = nullptr;
    bool pixels = false;  // holds samples of its own
};

using DocumentList = Array<DocumentEntry>;

// Linear search by pointer. Collect uses it so that a layer reached twice by different routes is
// listed once and its subtree is not walked again.
bool IsListed(const DocumentList& list, const FBitmap* layer) {
    for (const DocumentEntry& e : list)
        if (e.layer == layer) return true;
    return false;
}

// The layer, its companion, its planes and its children, parents before
// children. A multi-plane layer's planes belong to it and are not listed;
// its mask layer is carried along by the per-layer operations.
void Collect(DocumentList& list, FBitmap* layer, bool children, bool companions, bool listIt) {
    if (!layer) return;
    // With listIt false (the planes of a multi-plane layer) the layer itself is not listed, but
    // its companion, planes and children are still collected.
    if (listIt) {
        if (IsListed(list, layer)) return;
        list.Add({layer, layer->IsNBit() || layer->IsMLT()});
    }
    // The companion is listed right after its layer, so in the reversed walk it is changed before
    // its layer.
    if (companions) Collect(list, layer->companion, children, companions, true);
    const int kind = layer->GetKind();
    // Only root, filter and multi-plane layers have their planes followed.
    if (kind == LayerKindRoot || kind == LayerKindFilter || layer->IsMLT()) {
        const bool listPlanes = !layer->IsMLT();
        const int planes = layer->GetPlaneCount();
        for (int i = 0; i < planes; ++i) Collect(list, layer->GetPlane(i), children, companions, listPlanes);
    }
    if (children)
        for (int i = 0; i < layer->GetChildCount(); ++i)
            Collect(list, layer->GetChild(i), children, companions, true);
}

// The arguments of one vector transform besides the fixed ones.
struct VectorMove {
    // Set in radians by RotateDocument.
    float angle = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Each has-flag decides whether TransformVector passes the point that follows it or null.
    bool hasTranslation = false;
    TmpPoint<float> translation;
    bool hasRotationPivot = false;
    TmpPoint<float> rotationPivot;
    bool hasScalePivot = false;
    TmpPoint<float> scalePivot;
    // Passed through unchanged as the last two arguments of the vector transform.
    int optionA = 0;
    int optionB = 0;
};

// One run of a document operation: the optional undo step, the progress
// and what every layer's step shares.
class DocumentRun {
public:
    // With makeUndo false, undo_ stays null and every record handed to Record is deleted at once.
    DocumentRun(bool makeUndo, Progress* progress)
        : undo_(makeUndo ? new FBitmap::UndoAry : nullptr), progress_(progress) {}

    // Kept in the step, or dropped (with what it owns) when there is none.
    void Record(FBitmap::UndoBase* record) {
        if (undo_)
            undo_->Add(record);
        else
            delete record;
    }
    // Room in the step for n more records, so that recording a change
    // already made cannot fail.
    void Reserve(int n) {
        if (undo_) undo_->Reserve(n);
    }

    // Exchanges l's content with fresh; the record (owning what is taken
    // out) and its room in the step come first, so that a failure leaves l
    // as it was.
    void SwapIn(FBitmap* l, OwnPtr<FBitmap>& fresh) {
        // fresh keeps ownership until the record exists, so a throwing record constructor still
        // frees the new content; after Release the record holds it.
        FBitmap* other = fresh.Get();
        OwnPtr<FBitmap::UndoBase> record(new FBitmap::UndoSwapContent(l, other, false));
        fresh.Release();
        Reserve(1);
        l->SwapContent(other, true);
        Record(record.Release());
    }

    void TransformVector(FBitmap::VectorModel* vector, const VectorMove& m) {
        if (!vector) return;
        // The room is reserved before the model changes, so adding its record afterwards cannot
        // fail.
        Reserve(1);
        // No step kept: the model saves no point states it would drop.
        FBitmap::UndoBase* record = vector->TransformModel(
            0, m.angle, m.scaleX, m.scaleY, m.hasTranslation ? &m.translation : nullptr, 0.5f, 0.5f,
            m.hasRotationPivot ? &m.rotationPivot : nullptr, 0.5f, 0.5f, m.hasScalePivot ? &m.scalePivot : nullptr,
            undo_.Get() != nullptr, true, false, m.optionA, m.optionB);
        // A null record (no step wanted, or nothing to record) is not added.
        if (record) Record(record);
    }

    // An error here passes on, after the layers turned so far are put back.
    void TransformRootVectors(FBitmap* layer, const VectorMove& m) {
        // Only a root has vector layers of its own; every other layer skips this stage.
        auto* root = dynamic_cast<FBitmapRoot*>(layer);
        if (!root) return;
        try {
            for (FBitmap::VectorModel* vector : root->VectorLayers()) TransformVector(vector, m);
        } catch (const Err&) {
            // Rolls back the vector layers already transformed, then empties undo_ so that no
            // partial step can be handed out later.
            if (undo_) undo_->Undo(true);
            undo_.Reset();
            throw;
        }
    }

    void TransformModel(FBitmap* layer, const VectorMove& m) {
        TransformVector(layer->vectorModel, m);
    }

    // Runs the walk over the collected layers, last first. A failure puts
    // back what the step recorded and ends in null.
    template <class Step>
    FBitmap::UndoAry* Walk(FBitmap* layer, bool children, bool companions, Step step) {
        // The list is rebuilt on each call from the tree as it stands.
        DocumentList list(0, 16);
        Collect(list, layer, children, companions, true);
        try {
            ProgressRange range(progress_, list.Count());
            // Reverse order matters: Collect lists parents before children, so each child is
            // placed using its parent's old width and height before the parent's own step changes
            // them.
            for (int i = list.Count() - 1; i >= 0; --i) step(list[i], range);
            // finish_ runs only after every step succeeded; for the size-changing operations it
            // drops display caches and change maps.
            finish_(list);
            range.End();
        } catch (const Err&) {
            // With no step (makeUndo false, as in ScaleDocumentCopy) nothing can be undone, and
            // failed_ is the only trace.
            failed_ = true;
            if (undo_) undo_->Undo(true);
            undo_.Reset();
            return nullptr;
        }
        // On success the step goes to the caller; without makeUndo this is null.
        return undo_.Release();
    }

    // Used by the early returns where only the vector layers changed.
    FBitmap::UndoAry* Result() { return undo_.Release(); }
    // Without a step, the only word of a failed walk.
    bool Failed() const { return failed_; }

    // Called by rotate, scale and canvas changes, which change layer sizes; flip does not call it
    // and keeps the caches.
    void DropCachesAfter() { finish_ = DropDisplayCaches; }

private:
    // Deletes each listed layer's display cache and both change maps and nulls the pointers.
    static void DropDisplayCaches(DocumentList& list) {
        for (DocumentEntry& e : list) {
            FBitmap* l = e.layer;
            delete l->displayCache;
            l->displayCache = nullptr;
            delete l->ownChangeMap;
            l->ownChangeMap = nullptr;
            delete l->parentChangeMap;
            l->parentChangeMap = nullptr;
        }
    }
    static void KeepCaches(DocumentList&) {}

    OwnPtr<FBitmap::UndoAry> undo_;
    Progress* progress_;
    // Defaults to doing nothing.
    void (*finish_)(DocumentList&) = KeepCaches;
    bool failed_ = false;
};

// Every per-layer step calls this on the layer it has changed.
void DropOutline(FBitmap* l) {
    l->DropPreviewLayer();
    delete l->outlineMask;
    l->outlineMask = nullptr;
}

// Common tail of rotate and flip: moves l to its computed place, drops its outline and advances
// progress by one.
void FinishLayer(FBitmap* l, TmpPoint<int> offset, ProgressRange& range) {
    l->SetOffset(offset, true);
    DropOutline(l);
    range.Step(1);
}

// Replaces l's content with an empty one of the given size, keeping the
// old content in the step.
void SwapInEmpty(DocumentRun& run, FBitmap* l, int w, int h, std::uint8_t flags) {
    // flags pass to CreateEmptyLike: rotate passes 0, flip the layer's own flags.
    OwnPtr<FBitmap> fresh(l->CreateEmptyLike(w, h, flags, true));
    // A null result becomes an engine error, which Walk catches and undoes.
    if (!fresh) VQGlobal::Throw(ErrNoMemory);
    // The empty layer takes l's current offset, so the swap alone does not move l; FinishLayer
    // sets the final place afterwards.
    fresh->SetOffset(l->offset, false);
    run.SwapIn(l, fresh);
}

// Gives (0, 0) for a layer with no parent; the callers then leave such a layer's offset at (0, 0).
TmpPoint<int> ParentSize(FBitmap* l) {
    FBitmap* p = l->GetParent();
    return p ? TmpPoint<int>(p->width, p->height) : TmpPoint<int>();
}

}  // namespace

FBitmap::UndoAry* RotateDocument(FBitmap* layer, int quarterTurns, bool children, bool companions, bool makeUndo,
                                 Progress* progress) {
    if (!layer) return nullptr;
    DocumentRun run(makeUndo, progress);
    VectorMove m;
    // Equals quarterTurns × π/2. For 1 that is about 1.5707963 radians, for 4 about 6.2831853: the
    // vector layers get the full count, not q.
    m.angle = -(static_cast<float>(-90 * quarterTurns) * 0.017453292f);
    const float w2 = static_cast<float>(layer->width) / 2.0f, h2 = static_cast<float>(layer->height) / 2.0f;
    m.hasTranslation = true;
    // Odd turns swap width and height, so the centre shifts. For a 300 × 200 root, w2 = 150 and h2
    // = 100 give a translation of (−50, 50).
    if (quarterTurns & 1) m.translation = TmpPoint<float>(h2 - w2, w2 - h2);
    m.hasRotationPivot = true;
    m.rotationPivot = TmpPoint<float>(w2, h2);
    // Runs before the q == 0 check, so a full turn still turns the vector layers, and the step
    // then holds only their record.
    run.TransformRootVectors(layer, m);
    const int q = quarterTurns & 3;
    if (q == 0) return run.Result();
    run.DropCachesAfter();
    return run.Walk(layer, children, companions, [&](DocumentEntry& e, ProgressRange& range) {
        FBitmap* l = e.layer;
        const int w = l->width, h = l->height, x = l->offset.x, y = l->offset.y;
        const TmpPoint<int> parent = ParentSize(l);
        const int W = parent.x, H = parent.y;
        TmpPoint<int> at;
        if (l->GetParent()) {
            // Place in a parent of old size W × H. For q = 1, a 100 × 40 layer at (10, 20) in a
            // 300 × 200 parent goes to (200 − 40 − 20, 10) = (140, 10).
            if (q == 1) at = TmpPoint<int>(H - h - y, x);
            if (q == 2) at = TmpPoint<int>(W - w - x, H - h - y);
            if (q == 3) at = TmpPoint<int>(y, W - w - x);
        }
        const int nw = (q & 1) ? h : w, nh = (q & 1) ? w : h;
        if (!e.pixels) {
            // Layers without their own samples only record and change their size; their children
            // move in their own steps.
            run.Record(new FBitmap::UndoWidthHeight(l, w, h, l->offset, true));
            l->SetSize(nw, nh);
        } else if (l->vectorModel) {
            // A layer with a vector model gets an empty raster of the new size, and its model is
            // turned with the same arguments as the root's vector layers.
            SwapInEmpty(run, l, nw, nh, 0);
            run.TransformModel(l, m);
        } else {
            // The turned copy and both records are made, and room is reserved, before the swap, so
            // a failure up to then leaves l untouched.
            OwnPtr<FBitmap> turned(l->RotateQuarter(q, true));
            if (!turned) VQGlobal::Throw(ErrNoMemory);
            OwnPtr<FBitmap::UndoBase> turn(new FBitmap::UndoRot90(l, q));
            OwnPtr<FBitmap::UndoBase> place(new FBitmap::UndoOffset(l, l->offset));
            run.Reserve(2);
            // turned takes l's offset so the swap keeps l in place until FinishLayer sets the new
            // offset.
            turned->SetOffset(l->offset, false);
            l->SwapContent(turned.Get(), true);
            run.Record(turn.Release());
            run.Record(place.Release());
        }
        FinishLayer(l, at, range);
    });
}

FBitmap::UndoAry* FlipDocument(FBitmap* layer, bool vertical, bool horizontal, bool children, bool companions,
                               bool makeUndo, Progress* progress) {
    if (!layer) return nullptr;
    DocumentRun run(makeUndo, progress);
    VectorMove m;
    // A scale of −1 about the root's centre mirrors the vector layers; no translation is passed.
    m.scaleX = horizontal ? -1.0f : 1.0f;
    m.scaleY = vertical ? -1.0f : 1.0f;
    m.hasScalePivot = true;
    m.scalePivot = TmpPoint<float>(static_cast<float>(layer->width) / 2.0f, static_cast<float>(layer->height) / 2.0f);
    run.TransformRootVectors(layer, m);
    // With neither direction set, the step holds only the vector layers' record.
    if (!vertical && !horizontal) return run.Result();
    return run.Walk(layer, children, companions, [&](DocumentEntry& e, ProgressRange& range) {
        FBitmap* l = e.layer;
        const TmpPoint<int> parent = ParentSize(l);
        TmpPoint<int> at;
        if (l->GetParent()) {
            // Mirrored place within the parent: a 100-wide layer at x = 10 in a 300-wide parent
            // goes to 300 − 10 − 100 = 190.
            at.x = horizontal ? parent.x - l->offset.x - l->width : l->offset.x;
            at.y = vertical ? parent.y - l->height - l->offset.y : l->offset.y;
        }
        if (e.pixels && l->vectorModel) {
            SwapInEmpty(run, l, l->width, l->height, l->flags);
            run.TransformModel(l, m);
        } else if (e.pixels) {
            // The editability of the layer and of its mask is saved, forced on for Flip, and put
            // back afterwards.
            const bool editable = l->editable;
            const bool maskEditable = l->mask && l->mask->editable;
            OwnPtr<FBitmap::UndoBase> mirror(new FBitmap::UndoRev(l, vertical, horizontal));
            run.Reserve(1);
            l->SetEditable(true);
            if (l->mask) l->mask->SetEditable(true);
            l->Flip(vertical, horizontal, true, true);
            l->SetEditable(editable);
            if (l->mask) l->mask->SetEditable(maskEditable);
            run.Record(mirror.Release());
        }
        // Every layer, with or without pixels, gets its old offset recorded before FinishLayer
        // moves it.
        run.Record(new FBitmap::UndoOffset(l, l->offset));
        FinishLayer(l, at, range);
    });
}

namespace {

// Shared by ScaleDocument and ScaleDocumentCopy; the caller's run decides whether a step is kept.
FBitmap::UndoAry* ScaleWith(DocumentRun& run, FBitmap* layer, float scaleX, float scaleY, bool children,
                            bool companions, Progress* progress, int resampleType, int vectorOptionA,
                            int vectorOptionB) {
    VectorMove m;
    m.scaleX = scaleX;
    m.scaleY = scaleY;
    // The scale pivot is given but left at its default point, so the vector layers scale about (0,
    // 0), as the sizes and offsets below do.
    m.hasScalePivot = true;
    m.optionA = vectorOptionA;
    m.optionB = vectorOptionB;
    run.TransformRootVectors(layer, m);
    // Unit scale: the step holds only the vector layers' record.
    if (scaleX == 1.0f && scaleY == 1.0f) return run.Result();
    run.DropCachesAfter();
    // The product is taken in long double so it cannot overflow before the check. The cast
    // truncates toward zero: 101 × 0.5 = 50.5 gives 50, and an offset of 5 × 0.5 gives 2. A NaN
    // also fails the check.
    auto scaled = [](long double v, float s) {
        const long double p = v * static_cast<long double>(s);
        // Sizes beyond int cannot be made; they end as an engine error.
        if (!(std::fabs(p) < 2147483647.0L)) VQGlobal::Throw(ErrNoMemory);
        return static_cast<int>(p);
    };
    return run.Walk(layer, children, companions, [&](DocumentEntry& e, ProgressRange& range) {
        FBitmap* l = e.layer;
        const int nw = scaled(l->width, scaleX), nh = scaled(l->height, scaleY);
        const TmpPoint<int> at(scaled(l->offset.x, scaleX), scaled(l->offset.y, scaleY));
        if (e.pixels) {
            // Vector-model layers get an empty raster; the others are resampled with resampleType,
            // reporting to progress.
            OwnPtr<FBitmap> fresh(l->vectorModel ? l->CreateEmptyLike(nw, nh, 0, true)
                                                 : l->Resize(nw, nh, true, resampleType, progress, 0.0f, 0.0f));
            if (fresh) {
                // The new layer carries the scaled offset, so the swap both resizes and moves l.
                fresh->SetOffset(at, false);
                run.SwapIn(l, fresh);
                run.TransformModel(l, m);
            }
        } else {
            // Layers without their own samples record size and offset, then take the scaled ones
            // directly.
            run.Record(new FBitmap::UndoWidthHeight(l, l->width, l->height, l->offset, true));
            range.Step(1);
            l->SetSize(nw, nh);
            l->SetOffset(at, true);
        }
        DropOutline(l);
    });
}

}  // namespace

FBitmap::UndoAry* ScaleDocument(FBitmap* layer, float scaleX, float scaleY, bool children, bool companions,
                                bool makeUndo, Progress* progress, int resampleType, int vectorOptionA,
                                int vectorOptionB) {
    if (!layer) return nullptr;
    DocumentRun run(makeUndo, progress);
    return ScaleWith(run, layer, scaleX, scaleY, children, companions, progress, resampleType, vectorOptionA,
                     vectorOptionB);
}

// A null layer gives false. Errors from the vector stage pass through ScaleWith and are caught
// here; errors in the walk are caught inside Walk and show only through Failed.
bool ScaleDocumentCopy(FBitmap* layer, float scaleX, float scaleY) {
    if (!layer) return false;
    DocumentRun run(false, nullptr);
    try {
        ScaleWith(run, layer, scaleX, scaleY, true, true, nullptr, ResizeTypeLinear, 0, 0);
    } catch (const Err&) {
        return false;
    }
    return !run.Failed();
}

void CopyIntoCanvas(FBitmap* source, FBitmap* destination, TmpPoint<int> at) {
    if (!source || !destination) return;
    // Round up, so that a width of kTileSize + 1 spans two columns of tiles.
    const int columns = (source->width + FBitmap::kTileSize - 1) / FBitmap::kTileSize;
    const int rows = (source->height + FBitmap::kTileSize - 1) / FBitmap::kTileSize;
    // Masks are copied only when both layers have one.
    const bool masks = source->mask && destination->mask;
    for (int ty = 0; ty < rows; ++ty) {
        for (int tx = 0; tx < columns; ++tx) {
            const TmpPoint<int> p(tx * FBitmap::kTileSize, ty * FBitmap::kTileSize);
            const TmpPoint<int> q(p.x + at.x, p.y + at.y);
            PixBlk16Planes channels;
            source->GetTileChannels(channels, p);
            PixBlk16 alpha;
            source->GetAlphaTile(alpha, p, FBitmap::kAlphaBounds);
            // A tile with full, uniform alpha replaces the destination's tile. Otherwise the
            // destination's tile is read and the source is blended over it by alpha, across the
            // smaller of the two channel counts. With empty alpha the destination's tile is
            // written back unchanged.
            if (alpha.IsFullUniform()) {
                destination->PutTileChannels(channels, q, true);
            } else {
                PixBlk16Planes under;
                destination->GetTileChannels(under, q);
                if (!alpha.IsEmpty()) {
                    const int n = std::min(channels.count, under.count);
                    for (int c = 0; c < n; ++c) under.At(c)->BlendBlockMasked(*channels.At(c), alpha);
                }
                destination->PutTileChannels(under, q, true);
            }
            if (masks) {
                PixBlk16 maskTile(0);  // 0 where the mask does not reach
                source->mask->GetTile(maskTile, MaskPoint(*source->mask, p));
                // The mask tile is cut by the same alpha, so mask values outside the source's
                // bounds come out 0.
                maskTile.MultiplyMask(alpha);
                destination->mask->PutTile(maskTile, MaskPoint(*destination->mask, q), true);
            }
        }
    }
}

FBitmap::UndoAry* ChangeCanvas(FBitmap* layer, int newWidth, int newHeight, TmpPoint<int> shift, bool children,
                               bool companions, bool makeUndo, Progress* progress) {
    if (!layer) return nullptr;
    DocumentRun run(makeUndo, progress);
    VectorMove m;
    m.hasTranslation = true;
    // The vector layers move by the shift only; the new canvas size is not passed to them.
    m.translation = TmpPoint<float>(static_cast<float>(shift.x), static_cast<float>(shift.y));
    run.TransformRootVectors(layer, m);
    // Same size and no shift: the step holds only the vector layers' record.
    if (newWidth == layer->width && newHeight == layer->height && shift.x == 0 && shift.y == 0) return run.Result();
    // A non-positive size changes no raster layer either.
    if (newWidth <= 0 || newHeight <= 0) return run.Result();
    run.DropCachesAfter();
    return run.Walk(layer, children, companions, [&](DocumentEntry& e, ProgressRange& range) {
        FBitmap* l = e.layer;
        FBitmap* parent = l->GetParent();
        // An active child keeps its size and pixels and only moves, by the shift plus its parent's
        // offset: (10, 20) + (30, −5) + (0, 0) = (40, 15) under the root.
        if (l->FindInActiveChildren()) {
            run.Record(new FBitmap::UndoOffset(l, l->offset));
            const TmpPoint<int> base = parent ? parent->offset : TmpPoint<int>();
            l->SetOffset(TmpPoint<int>(l->offset.x + shift.x + base.x, l->offset.y + shift.y + base.y), true);
        } else if (e.pixels) {
            // Every pixel layer becomes canvas-sized, and its content is copied in at its old
            // offset plus the shift. fresh's offset is not set here.
            OwnPtr<FBitmap> fresh(l->CreateEmptyLike(newWidth, newHeight, 0, true));
            if (!fresh) VQGlobal::Throw(ErrNoMemory);
            // Multi-plane layers, and a layer that is its parent's companion, get Invert(true) on
            // the fresh layer before the content is copied onto it.
            if (fresh->IsMLT() || (parent && parent->companion == l)) fresh->Invert(true);
            CopyIntoCanvas(l, fresh.Get(), TmpPoint<int>(l->offset.x + shift.x, l->offset.y + shift.y));
            run.SwapIn(l, fresh);
            run.TransformModel(l, m);
        } else {
            // Layers without their own samples only take the canvas size; their offset is kept.
            run.Record(new FBitmap::UndoWidthHeight(l, l->width, l->height, l->offset, true));
            l->SetSize(newWidth, newHeight);
        }
        DropOutline(l);
        range.Step(1);
    });
}

}  // namespace VQ
