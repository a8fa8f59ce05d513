/*
 * Takes a form's coverage mask into the document: painting a source through it, erasing, or
 * combining it with a selection channel. A gesture runs Begin, which opens an undo group and makes
 * its record engine->currentUndo, then Apply once per mask, then End. Gradation behaviour and the
 * soft edge come from hooks kept in function-local statics and set by the install functions; empty
 * hooks are skipped. The paint composition's scalars round-trip through a fixed 24-byte parameter
 * block.
 */
#include "engine/tools/compositions.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "engine/core/transfer_params.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/mask_lock.h"

namespace VQ {

namespace {

GradationSourceHooks& Hooks() {
    // Default-constructed, so every std::function starts empty and each use checks it before
    // calling.
    static GradationSourceHooks hooks;
    return hooks;
}

bool IsGradation(FBitmap* layer) { return layer && layer->GetKind() == LayerKindGrad; }

// A layer floats when the root holds it as an active child; that exempts it from the selection
// masks.
bool IsFloating(Pinsel* engine, FBitmap* layer) {
    FBitmapRoot* root = engine->GetDocumentRoot();
    return root && layer && root->HasActiveChild(layer);
}

// The selection masks, unless the target floats (a floating layer is not
// clipped by the selection), then the form's mask.
void BuildMaskList(Array<FBitmap*>& list, Pinsel* engine, FBitmap* mask) {
    FBitmapRoot* root = engine->GetDocumentRoot();
    if (root && !IsFloating(engine, engine->target)) {
        for (int i = 0; i < root->GetPlaneCount(); ++i)
            if (FBitmap* plane = root->GetPlane(i)) list.Add(plane);
    }
    if (mask) list.Add(mask);
}

// The coverage source of a gradation preview stroke.
FBitmap* OpaqueWhite() {
    static FBitmapSimpleColor white(static_cast<std::uint16_t>(0xFFFF));
    return &white;
}


// Writes least significant byte first whatever the host order; for example -1 becomes FF FF FF FF
// and 1 becomes 01 00 00 00.
void PutInt(std::uint8_t* at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// Inverse of PutInt; the bytes are assembled as unsigned so no shift reaches the sign bit.
std::int32_t GetInt(const std::uint8_t* at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

// The layer's place as GetAbsoluteOffset gives it, stopping at stopAt; Apply passes the guide
// layer, so form coordinates line up with the target.
TmpPoint<int> CompositionOffset(FBitmap* layer, FBitmap* stopAt) {
    TmpPoint<int> at;
    layer->GetAbsoluteOffset(at, false, stopAt);
    return at;
}

}  // namespace

void InstallGradationSourceHooks(const GradationSourceHooks& hooks) { Hooks() = hooks; }

const GradationSourceHooks& InstalledGradationSourceHooks() { return Hooks(); }

// ---- composition base --------------------------------------------------------------

FBitmap::UndoBase* Pinsel::Compose::CreateUndo(Pinsel* engine, bool withEmptyMask) {
    // With onCompanion the record covers the companion layer; a missing target or companion gives
    // a null record.
    FBitmap* layer = GetTargetLayer(engine);
    if (layer && onCompanion) layer = layer->companion;
    return layer ? new FBitmap::Undo(layer, withEmptyMask) : nullptr;
}

bool Pinsel::Compose::BeginUndo(Owner owner, Pinsel* engine) {
    engine->BeginUndoGroup(owner);
    // The group is opened before the record is made so the record lands inside it.
    FBitmap::UndoBase* record = CreateUndo(engine, true);
    engine->AddUndo(record);
    SetTargetFlag(engine, record);
    // Later code finds the running gesture's record through currentUndo; End must clear it.
    engine->currentUndo = record;
    return true;
}

void Pinsel::Compose::SetOpacity(std::uint16_t value) {
    // Any earlier opacity layer is freed first; full opacity (0xFFFF) keeps none, so Apply adds no
    // extra mask.
    delete opacityLayer;
    opacityLayer = nullptr;
    opacity = value;
    if (value != 0xFFFF) opacityLayer = new FBitmapSimpleColor(value);
}

// ---- paint --------------------------------------------------------------------------

void* Pinsel::ComposeBitmap::GetParamBlock(std::int32_t& size) {
    // Zeroed on each call so the pointer slots (bytes 0-11) are always written as zeros. Layout:
    // blendType at 12-15, the four flags at 16-19, softEdgeRadius at 20-23.
    block_.fill(0);
    PutInt(&block_[12], blendType);
    block_[16] = alphaFlag;
    block_[17] = gradationPreview;
    block_[18] = spareFlag;
    block_[19] = direct;
    PutInt(&block_[20], softEdgeRadius);
    size = kParamBlockSize;
    return block_.data();
}

// The pointer slots (bytes 0-11) of a stored block are never used.
void Pinsel::ComposeBitmap::OnParamsLoaded() {
    // Reads block_, which the loader fills before calling this; colourSource, secondSource and
    // reserved keep their current values.
    blendType = GetInt(&block_[12]);
    alphaFlag = block_[16];
    gradationPreview = block_[17];
    spareFlag = block_[18];
    direct = block_[19];
    softEdgeRadius = GetInt(&block_[20]);
}

bool Pinsel::ComposeBitmap::IsPreviewFinal(Pinsel*) {
    // The two-step preview is used only when gradationPreview is set and at least one source is a
    // gradation layer.
    return !(gradationPreview && (IsGradation(colourSource) || IsGradation(secondSource)));
}

FBitmap* Pinsel::ComposeBitmap::GetTargetLayer(Pinsel* engine) {
    FBitmap* t = engine->target;
    // The preview layer is painted only when not direct, the preview is not final and the target
    // has one.
    if (t && !direct && !IsPreviewFinal(engine) && t->previewLayer) return t->previewLayer;
    return t;
}

bool Pinsel::ComposeBitmap::Begin(Owner owner, Pinsel* engine) {
    // Without a colour source no gesture starts and no undo group opens.
    if (!colourSource) return false;
    // A preview stroke starts from fresh previews, and the gradation sources lose their
    // placed-by-drag flag.
    if (!IsPreviewFinal(engine) && !direct) {
        if (FBitmapRoot* root = engine->GetDocumentRoot()) root->DropPreviews();
        if (engine->target) engine->target->ResetPreviewLayer(0, 8);
        if (gradationPreview && Hooks().clearPlaced) {
            for (FBitmap* source : {colourSource, secondSource})
                if (IsGradation(source)) Hooks().clearPlaced(source);
        }
    }
    return BeginUndo(owner, engine);
}

namespace {

SoftEdgeHook& SoftEdgeSlot() {
    static SoftEdgeHook hook = nullptr;
    return hook;
}

}  // namespace

SoftEdgeHook InstallSoftEdgeHook(SoftEdgeHook hook) {
    SoftEdgeHook old = SoftEdgeSlot();
    SoftEdgeSlot() = hook;
    return old;
}

SoftEdgeHook InstalledSoftEdgeHook() { return SoftEdgeSlot(); }

// Worked case: a 100x50 mask at (10,20) with radius 4 gives a 108x58 copy at (6,16), the mask
// drawn into it at (4,4) so the blur can spread 4 pixels on each side.
FBitmap* SoftenedMask(Pinsel* engine, Pinsel::Owner owner, FBitmap* mask, int radius, bool& ok) {
    ok = true;
    SoftEdgeHook soften = SoftEdgeSlot();
    if (!mask || radius < 1 || !soften) return nullptr;
    // A reach past the layer sizes the engine handles is no soft edge.
    if (radius > (1 << 20) || mask->width > INT32_MAX - 2 * radius || mask->height > INT32_MAX - 2 * radius) {
        ok = false;
        return nullptr;
    }
    std::unique_ptr<FBitmap> soft(mask->CreateEmptyLike(mask->width + 2 * radius, mask->height + 2 * radius, 0, false));
    if (!soft) {
        ok = false;
        return nullptr;
    }
    // The mask is copied in at (radius, radius), its opacity left for the
    // copy to carry.
    const TmpPoint<int> offset = mask->offset;
    const std::uint16_t opacity = mask->opacity;
    // The mask is moved and set to full opacity only for the copy; the catch and the lines after
    // it put both back, so the caller's mask is unchanged either way.
    mask->offset = TmpPoint<int>(radius, radius);
    mask->opacity = 0xFFFF;
    const Array<FBitmap*> none{0, 1};
    try {
        soft->Compose(TransferParams(TransferParams::kBlendNormal), mask, none, false, false, 0, nullptr, nullptr);
    } catch (...) {
        mask->offset = offset;
        mask->opacity = opacity;
        throw;
    }
    mask->offset = offset;
    mask->opacity = opacity;
    soft->offset = TmpPoint<int>(offset.x - radius, offset.y - radius);
    // The copy carries the original opacity, so painting through it matches painting through the
    // mask.
    soft->opacity = opacity;
    // On a failed blur the unique_ptr frees the copy and ok tells the caller to paint nothing.
    if (!soften(engine, owner, soft.get(), radius)) {
        ok = false;
        return nullptr;
    }
    return soft.release();
}

void Pinsel::ComposeBitmap::Apply(Owner owner, Pinsel* engine, FBitmap* mask, const TmpRect<int>* clip) {
    FBitmap* t = GetTargetLayer(engine);
    if (!t) return;
    // A soft edge paints through a softened copy of the mask; when the
    // softening fails nothing is painted.
    bool softened = true;
    // softMask owns the softened copy for the rest of Apply; mask just points at it.
    std::unique_ptr<FBitmap> softMask(SoftenedMask(engine, owner, mask, softEdgeRadius, softened));
    if (!softened) return;
    if (softMask) mask = softMask.get();
    Array<FBitmap*> masks{0, 16};
    BuildMaskList(masks, engine, mask);
    // Computed from the non-companion target, before t may be swapped below.
    const bool alpha = alphaFlag && !IsFloating(engine, t) && t->mask && t->mask->editable;
    if (onCompanion) {
        t = t->companion;
        if (!t) return;
    }
    FBitmap* source = colourSource;
    int blend = blendType;
    // A final stroke adds the opacity layer and the second source as extra masks; a preview stroke
    // paints opaque white with the normal blend, so the preview layer receives coverage only.
    if (IsPreviewFinal(engine) || direct) {
        if (opacityLayer) masks.Add(opacityLayer);
        if (secondSource) masks.Add(secondSource);
    } else {
        source = OpaqueWhite();
        blend = TransferParams::kBlendNormal;
    }
    // The lock is held only when the engine's target floats, and is released when Apply returns or
    // throws.
    MaskLock lock(IsFloating(engine, engine->target) ? engine->target->mask : nullptr);
    const TmpPoint<int> at = CompositionOffset(t, engine->guideLayer);
    // Compose may move the mask, so its offset is saved and put back afterwards, also when Compose
    // throws.
    const TmpPoint<int> maskOffset = mask ? mask->offset : TmpPoint<int>();
    try {
        t->Compose(TransferParams(blend), source, masks, alpha, true, 1, clip, &at);
    } catch (...) {
        if (mask) mask->offset = maskOffset;
        throw;
    }
    if (mask) mask->offset = maskOffset;
}

void Pinsel::ComposeBitmap::End(Owner owner, Pinsel* engine) {
    // Runs for each gradation source, preview or final, so the distance map follows what was just
    // painted.
    if (!direct && Hooks().rebuildDistanceMap) {
        for (FBitmap* source : {colourSource, secondSource})
            if (IsGradation(source)) Hooks().rebuildDistanceMap(source, GetTargetLayer(engine), engine);
    }
    if (IsPreviewFinal(engine) || direct) {
        Compose::End(owner, engine);
        return;
    }
    // A preview stroke is not undoable: the gradation drag records the
    // real painting.
    delete engine->EndUndoGroup(false);
    engine->currentUndo = nullptr;
    SetTargetFlag(engine, nullptr);
    if (Hooks().makeGradationDrag)
        engine->StartAid(Hooks().makeGradationDrag(owner, this == engine->paintComposition), 7);
}

// ---- erase --------------------------------------------------------------------------

Pinsel::ComposeErase::ComposeErase() {
    // Opaque white in every channel; Apply uses it whenever eraseSource is null.
    ownedLayer = new FBitmapSimpleColor(WRGBColor(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
}

void Pinsel::ComposeErase::Apply(Owner, Pinsel* engine, FBitmap* mask, const TmpRect<int>* clip) {
    FBitmap* t = engine->target;
    if (!t) return;
    Array<FBitmap*> masks{0, 16};
    BuildMaskList(masks, engine, mask);
    if (opacityLayer) masks.Add(opacityLayer);
    // Erasing to transparency needs an editable mask on a target that does not float; otherwise
    // the source is painted with the normal blend.
    const bool transparent = eraseToTransparent && t->mask && !IsFloating(engine, t) && t->mask->editable;
    FBitmap* source = eraseSource ? eraseSource : ownedLayer;
    const TmpPoint<int> at = CompositionOffset(t, engine->guideLayer);
    if (transparent)
        t->Compose(TransferParams(TransferParams::kBlendErase), source, masks, true, true, 0, clip, &at);
    else
        t->Compose(TransferParams(TransferParams::kBlendNormal), source, masks, false, true, 1, clip, &at);
}

// ---- selection -----------------------------------------------------------------------

bool Pinsel::ComposeSelection::AllowsSelectionDrag(Pinsel* engine) {
    return toolMode == Replace && (engine->keyState & (kShiftHeld | kCtrlHeld)) == 0;
}

FBitmap* Pinsel::ComposeSelection::GetTargetLayer(Pinsel* engine) {
    FBitmapRoot* root = engine->GetDocumentRoot();
    return root ? root->EnsureMask(channel) : nullptr;
}

bool Pinsel::ComposeSelection::Begin(Owner owner, Pinsel* engine) {
    // A replace tool takes the gesture's mode from the held Shift and Ctrl bits; with neither held
    // it stays Replace (0).
    mode = toolMode;
    if (mode == Replace) mode = engine->keyState & (kShiftHeld | kCtrlHeld);
    FBitmapRoot* root = engine->GetDocumentRoot();
    // Checked after the mode is set but before any undo group opens, so a false return leaves the
    // undo state unchanged.
    if (!root || channel < 0) return false;
    root->EnsureMaskSlots(channel);
    engine->BeginUndoGroup(owner);
    if (engine->mergeFloatingOnPaste) engine->NewSelection(owner, channel, true);
    FBitmap::UndoBase* record = nullptr;
    if (FBitmap* d = root->GetPlane(channel)) {
        // An offset channel is first redrawn into a root-sized layer at (0,0); the content swap is
        // recorded so undo restores the old placement, and the record takes the released layer.
        if (d->offset.x != 0 || d->offset.y != 0) {
            // The channel is re-placed at (0, 0) first, in a step of its own.
            std::unique_ptr<FBitmap> placed(FBitmap::CreateNBit(root->width, root->height, 0, 8, nullptr));
            if (placed) {
                const Array<FBitmap*> none{0, 1};
                placed->Compose(TransferParams(TransferParams::kBlendNormal), d, none, false, false, 0, nullptr,
                                nullptr);
                d->SwapContent(placed.get(), true);
                engine->AddUndo(new FBitmap::UndoSwapContent(d, placed.release(), true));
            }
        }
        record = CreateUndo(engine, true);
    } else {
        root->EnsureMask(channel);
        record = new FBitmap::UndoNewSelection(root, channel);
    }
    engine->AddUndo(record);
    SetTargetFlag(engine, record);
    engine->currentUndo = record;
    if (mode == Replace) spareValue = 0;
    // applied stays 0 until an Apply composes; End uses it to remove a selection the gesture never
    // touched.
    active = 1;
    applied = 0;
    return true;
}

void Pinsel::ComposeSelection::Apply(Owner owner, Pinsel* engine, FBitmap* mask, const TmpRect<int>* clip) {
    // Masks with no coverage end here: null, small with an empty first tile, or uniformly zero;
    // applied stays 0.
    if (!mask) return;
    if (mask->width < 64 && mask->height < 64 && mask->GetTileFillState({0, 0}) == kFillEmpty) return;
    ChannelValues uniform;
    if (mask->GetUniformValue(uniform) && uniform.count > 0 && uniform.values[0] == 0) return;
    FBitmapRoot* root = engine->GetDocumentRoot();
    if (!root) return;
    // A soft edge combines a softened copy; when the softening fails the
    // channel stays as it is.
    bool softened = true;
    std::unique_ptr<FBitmap> softMask(SoftenedMask(engine, owner, mask, softEdgeRadius, softened));
    if (!softened) return;
    if (softMask) mask = softMask.get();
    // Only the first Apply of a replace gesture clears the channel; later masks of the same
    // gesture add onto it.
    if (mode == Replace && !applied) engine->FillSelection(owner, 0, channel);
    FBitmap* d = root->GetPlane(channel);
    if (!d) return;
    const TmpPoint<int> savedOffset = mask->offset;
    const std::uint16_t savedOpacity = mask->opacity;
    // The mask opacity is scaled by the composition's opacity, rounding the 16-bit product to
    // nearest; for example 0xFFFF times 0x8000 is 0x7FFF8000, its low half 0x8000 rounds the high
    // half 0x7FFF up to 0x8000.
    const std::uint32_t o = static_cast<std::uint32_t>(opacity) & 0xFFFF;
    std::uint32_t scaled = savedOpacity * o;
    scaled = (scaled >> 16) + ((scaled & 0xFFFF) >= 0x8000 ? 1 : 0);
    // Makes the mask's place relative to the channel, which need not sit at (0,0).
    mask->offset = TmpPoint<int>(savedOffset.x - d->offset.x, savedOffset.y - d->offset.y);
    mask->opacity = static_cast<std::uint16_t>(std::min<std::uint32_t>(scaled, 0xFFFF));
    const Array<FBitmap*> none{0, 1};
    auto restore = [&] {
        mask->offset = savedOffset;
        mask->opacity = savedOpacity;
    };
    try {
        // Intersect composes the channel into the mask with blend 2, the channel shifted to line
        // up, then clears the channel and copies the mask back, so only the combined area remains.
        if (mode == Intersect) {
            const TmpPoint<int> dOffset = d->offset;
            d->offset = TmpPoint<int>(-mask->offset.x, -mask->offset.y);
            try {
                mask->Compose(TransferParams(2), d, none, false, true, 0, clip, nullptr);
            } catch (...) {
                d->offset = dOffset;
                throw;
            }
            d->offset = dOffset;
            ChannelValues zero;
            zero.SetSingle(0);
            d->Fill(zero, true);
            d->Compose(TransferParams(TransferParams::kBlendNormal), mask, none, false, true, 0, clip, nullptr);
        } else {
            // Add uses blend 4, Subtract blend 3, any other mode the normal blend.
            const int blend = mode == Add ? 4 : mode == Subtract ? 3 : TransferParams::kBlendNormal;
            d->Compose(TransferParams(blend), mask, none, false, true, 0, clip, nullptr);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // Set only after the compose returns, so a throw leaves the gesture counted as untouched.
    applied = 1;
}

void Pinsel::ComposeSelection::End(Owner owner, Pinsel* engine) {
    active = 0;
    // Detached first: removing the channel must not make a new one.
    SetTargetFlag(engine, nullptr);
    engine->currentUndo = nullptr;
    // A gesture whose every mask was empty deletes the selection instead of leaving an empty
    // channel.
    if (!applied) engine->DeleteSelection(owner, channel);
    delete engine->EndUndoGroup(true);
}

// Built on first use, freed at exit; every engine object points at them.
Pinsel::ComposeBitmap* SharedPaintComposition() {
    // Function-local statics: built on the first call and destroyed at program exit.
    static Pinsel::ComposeBitmap paint;
    return &paint;
}

Pinsel::ComposeErase* SharedEraseComposition() {
    static Pinsel::ComposeErase erase;
    return &erase;
}

}  // namespace VQ
