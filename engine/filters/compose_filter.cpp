// The filter composition: restricts a filter run to the form's mask and the
// selection and brackets it with the filter's begin and end.

#include "engine/filters/compose_filter.h"

#include <memory>

#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/tile_stream_undo.h"
#include "engine/pixels/block_color_convert.h"

namespace VQ {

namespace {

bool IsActiveFloating(Pinsel* engine, FBitmap* layer) {
    FBitmapRoot* root = engine->GetDocumentRoot();
    return root && layer && root->HasActiveChild(layer);
}

}  // namespace

FBitmap::UndoBase* ComposeFilter::CreateFilterUndo(Pinsel* engine, bool flag) {
    FBitmap* layer = GetTargetLayer(engine);
    if (layer && onCompanion) layer = layer->companion;
    if (!layer) return nullptr;
    const int mode = filter ? filter->ExecutionMode(engine) : 0;
    if (mode != 0 && serialUndo) return new FBitmap::UndoFBitmapSerial(layer, mode == 1);
    return new FBitmap::Undo(layer, flag);
}

bool ComposeFilter::Begin(Owner owner, Pinsel* engine) {
    FBitmap* layer = engine->composition ? engine->composition->GetTargetLayer(engine) : GetTargetLayer(engine);
    if (!layer || !layer->HasPixelStore() || !layer->visible || !layer->editable) return false;
    std::uint16_t uniformAlpha = 0xFFFF;
    if (filter && filter->SkipsTransparentFor(engine) && layer->GetUniformAlpha(uniformAlpha) && uniformAlpha == 0)
        return false;
    const bool flag = !IsActiveFloating(engine, layer);
    FBitmap::UndoBase* record = CreateFilterUndo(engine, flag);
    SetTargetFlag(engine, record);
    engine->currentUndo = record;
    engine->BeginUndoGroup(owner);
    engine->AddUndo(record);
    return true;
}

void ComposeFilter::Apply(Owner owner, Pinsel* engine, FBitmap* mask, const TmpRect<int>* clip) {
    if (!filter) return;
    FBitmap* layer = engine->composition ? engine->composition->GetTargetLayer(engine) : GetTargetLayer(engine);
    if (!layer) return;
    const bool floating = IsActiveFloating(engine, layer);
    Array<FBitmap*> masks{0, 16};
    FBitmapRoot* root = engine->GetDocumentRoot();
    if (root && !floating)
        for (int i = 0; i < root->GetPlaneCount(); ++i)
            if (FBitmap* plane = root->GetPlane(i)) masks.Add(plane);
    if (mask) masks.Add(mask);
    if (opacityLayer) masks.Add(opacityLayer);

    // A reduced filter works on a reduced copy, which stands in as the
    // engine's target for the run.
    std::unique_ptr<FBitmap> reduced;
    FBitmap* const savedTarget = engine->target;
    if (filter->reduction >= 2) {
        reduced.reset(FBitmap::ReducedCopy(layer, filter->reduction));
        if (reduced) engine->target = reduced.get();
    }
    struct TargetBack {
        Pinsel* engine;
        FBitmap* target;
        ~TargetBack() { engine->target = target; }
    } targetBack{engine, savedTarget};

    if (!filter->Begin(engine)) return;
    const bool editable = layer->mask && !floating && layer->mask->editable;
    TmpPoint<int> offset;
    layer->GetAbsoluteOffset(offset, false, engine->guideLayer);
    FBitmap* ownMask = (!editable && layer->mask) ? layer->mask : nullptr;
    const TmpPoint<int> savedMaskOffset = ownMask ? ownMask->offset : TmpPoint<int>{};
    if (ownMask) {
        // A locked mask layer weights the effect instead of changing; it
        // stays where it sits over the layer.
        ownMask->offset = offset + savedMaskOffset;
        masks.Add(ownMask);
    }
    filter->progressOn = clip == nullptr;
    {
        // The block converters follow the target's sample depth for this run.
        const ConversionPrecisionScope precision(layer->GetPixelBits(16));
        try {
            filter->Run(engine, masks, clip, &offset);
        } catch (Err) {
            // The run ends; the undo keeps what changed.
        }
    }
    if (ownMask) ownMask->offset = savedMaskOffset;
    filter->End(engine);
    (void)owner;
}

}  // namespace VQ
