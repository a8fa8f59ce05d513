#include "engine/tools/compositions.h"

#include <cstring>
#include <memory>

#include "engine/core/transfer_params.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"

namespace VQ {

namespace {

GradationSourceHooks& Hooks() {
    static GradationSourceHooks hooks;
    return hooks;
}

bool IsGradation(FBitmap* layer) { return layer && layer->GetKind() == LayerKindGrad; }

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

// Keeps a floating target's own mask out of reach for one call.
class LockMask {
public:
    explicit LockMask(FBitmap* mask) : mask_(mask), saved_(mask && mask->editable) {
        if (mask_) mask_->editable = false;
    }
    ~LockMask() {
        if (mask_) mask_->editable = saved_;
    }
    LockMask(const LockMask&) = delete;
    LockMask& operator=(const LockMask&) = delete;

private:
    FBitmap* mask_;
    bool saved_;
};

void PutInt(std::uint8_t* at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetInt(const std::uint8_t* at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

TmpPoint<int> AbsoluteOffset(FBitmap* layer, FBitmap* stopAt) {
    TmpPoint<int> at;
    layer->GetAbsoluteOffset(at, false, stopAt);
    return at;
}

}  // namespace

void InstallGradationSourceHooks(const GradationSourceHooks& hooks) { Hooks() = hooks; }

// ---- composition base --------------------------------------------------------------

FBitmap::UndoBase* Pinsel::Compose::CreateUndo(Pinsel* engine, bool withEmptyMask) {
    FBitmap* layer = GetTargetLayer(engine);
    if (layer && onCompanion) layer = layer->companion;
    return layer ? new FBitmap::Undo(layer, withEmptyMask) : nullptr;
}

bool Pinsel::Compose::BeginUndo(Owner owner, Pinsel* engine) {
    engine->BeginUndoGroup(owner);
    FBitmap::UndoBase* record = CreateUndo(engine, true);
    engine->AddUndo(record);
    SetTargetFlag(engine, record);
    engine->currentUndo = record;
    return true;
}

void Pinsel::Compose::SetOpacity(std::uint16_t value) {
    delete opacityLayer;
    opacityLayer = nullptr;
    opacity = value;
    if (value != 0xFFFF) opacityLayer = new FBitmapSimpleColor(value);
}

// ---- paint --------------------------------------------------------------------------

void* Pinsel::ComposeBitmap::GetParamBlock(std::int32_t& size) {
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
    blendType = GetInt(&block_[12]);
    alphaFlag = block_[16];
    gradationPreview = block_[17];
    spareFlag = block_[18];
    direct = block_[19];
    softEdgeRadius = GetInt(&block_[20]);
}

bool Pinsel::ComposeBitmap::IsPreviewFinal(Pinsel*) {
    return !(gradationPreview && (IsGradation(colourSource) || IsGradation(secondSource)));
}

FBitmap* Pinsel::ComposeBitmap::GetTargetLayer(Pinsel* engine) {
    FBitmap* t = engine->target;
    if (t && !direct && !IsPreviewFinal(engine) && t->previewLayer) return t->previewLayer;
    return t;
}

bool Pinsel::ComposeBitmap::Begin(Owner owner, Pinsel* engine) {
    if (!colourSource) return false;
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

void Pinsel::ComposeBitmap::Apply(Owner, Pinsel* engine, FBitmap* mask, const TmpRect<int>* clip) {
    FBitmap* t = GetTargetLayer(engine);
    if (!t) return;
    Array<FBitmap*> masks{0, 16};
    // Soft edges arrive with the band filters; until then every radius
    // paints as radius 0 (the mask itself).
    BuildMaskList(masks, engine, mask);
    const bool alpha = alphaFlag && !IsFloating(engine, t) && t->mask && t->mask->editable;
    if (onCompanion) {
        t = t->companion;
        if (!t) return;
    }
    FBitmap* source = colourSource;
    int blend = blendType;
    if (IsPreviewFinal(engine) || direct) {
        if (opacityLayer) masks.Add(opacityLayer);
        if (secondSource) masks.Add(secondSource);
    } else {
        source = OpaqueWhite();
        blend = TransferParams::kBlendNormal;
    }
    LockMask lock(IsFloating(engine, engine->target) ? engine->target->mask : nullptr);
    const TmpPoint<int> at = AbsoluteOffset(t, engine->guideLayer);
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
    ownedLayer = new FBitmapSimpleColor(WRGBColor(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
}

void Pinsel::ComposeErase::Apply(Owner, Pinsel* engine, FBitmap* mask, const TmpRect<int>* clip) {
    FBitmap* t = engine->target;
    if (!t) return;
    Array<FBitmap*> masks{0, 16};
    BuildMaskList(masks, engine, mask);
    if (opacityLayer) masks.Add(opacityLayer);
    const bool transparent = eraseToTransparent && t->mask && !IsFloating(engine, t) && t->mask->editable;
    FBitmap* source = eraseSource ? eraseSource : ownedLayer;
    const TmpPoint<int> at = AbsoluteOffset(t, engine->guideLayer);
    if (transparent)
        t->Compose(TransferParams(TransferParams::kBlendErase), source, masks, true, true, 0, clip, &at);
    else
        t->Compose(TransferParams(TransferParams::kBlendNormal), source, masks, false, true, 1, clip, &at);
}

// Built on first use, freed at exit; every engine object points at them.
Pinsel::ComposeBitmap* SharedPaintComposition() {
    static Pinsel::ComposeBitmap paint;
    return &paint;
}

Pinsel::ComposeErase* SharedEraseComposition() {
    static Pinsel::ComposeErase erase;
    return &erase;
}

}  // namespace VQ
