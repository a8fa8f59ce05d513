// The run protocol of engine filters and their progress wrappers.

#include "engine/layers/tree/filter.h"

#include "engine/filters/filter_texts.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/pinsel.h"

namespace VQ {

bool Filter::Begin(Pinsel* engine) {
    // Starts the hook-throttling clock at the engine's tick, or at 0 without an engine. Begin
    // always succeeds.
    lastHookTick = engine ? engine->GetTick() : 0;
    return true;
}

bool Filter::RejectsColorMode(Pinsel* engine, FBitmap* layer) {
    if (!layer) return true;
    const int mode = layer->colorSpace.Mode();
    // Modes outside Gray..Indexed are refused before any shift, so only those modes are looked up
    // in the supported bit set. For example, mode 3 needs the value 8 present in the set.
    if (mode < ColorModeGray || mode > ColorModeIndexed) return true;
    return (SupportedColorModesFor(engine) & (std::uint32_t{1} << mode)) == 0;
}

int Filter::ProgressBegin(Pinsel* engine, int total) {
    // Every progress call does nothing and returns 0 when progress is off or there is no engine. A
    // filter without a display name falls back to the generic caption.
    if (!progressOn || !engine) return 0;
    const char* caption = DisplayName();
    engine->ProgressBegin(total, caption ? caption : Texts::FilterCaption);
    return 0;
}

int Filter::ProgressStep(Pinsel* engine, int n) {
    if (!progressOn || !engine) return 0;
    // With throttling on, the periodic hook runs at most once per hookInterval ticks, and the
    // stored tick moves only when the hook runs.
    if (hookThrottle) {
        const std::uint32_t now = engine->GetTick();
        // An unsigned difference survives the tick wrapping round.
        if (now - lastHookTick > static_cast<std::uint32_t>(hookInterval)) {
            PeriodicHook(engine);
            lastHookTick = now;
        }
    }
    engine->ProgressStep(n);
    return 0;
}

int Filter::ProgressEnd(Pinsel* engine) {
    if (!progressOn || !engine) return 0;
    engine->ProgressEnd();
    return 0;
}

int Filter::SetProgressCaption(Pinsel* engine, const char* text) {
    if (!progressOn || !engine) return 0;
    engine->SetProgressCaption(text);
    return 0;
}

void Filter::Run(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip,
                 const TmpPoint<int>* offset) {
    // The run state is reset before any early return, so lastRunError, masks and target always
    // describe this run.
    ran = 1;
    lastRunError = 0;
    masks = &maskList;
    target = nullptr;
    // A composition, when present, chooses the target layer; otherwise the engine's own target is
    // used.
    if (engine) target = engine->composition ? engine->composition->GetTargetLayer(engine) : engine->target;
    if (target) workSpace = target->colorSpace;
    // Filters that need a transparent layer stop with a message when the target has no mask or is
    // an active child of the document root.
    if (NeedsTransparentLayerFor(engine) && target && engine) {
        if (!target->mask) {
            VQGlobal::InfoBox(Texts::FilterNeedsMaskLayer);
            return;
        }
        FBitmapRoot* root = engine->GetDocumentRoot();
        if (root && root->HasActiveChild(target)) {
            VQGlobal::InfoBox(Texts::FilterNoFloating);
            return;
        }
    }
    try {
        if (Filter* wrapper = EntryWrapper(engine)) {
            // The wrapper keeps (and reports) its own errors.
            wrapper->Run(engine, maskList, clip, offset);
            lastRunError = wrapper->lastRunError;
        } else {
            Execute(engine, maskList, clip, offset);
        }
    } catch (Err error) {
        lastRunError = error;
        // What was written stays, under its undo. A cancel is the user's
        // own doing; running out of memory half way needs a word.
        if (error == ErrNoMemory && engine) engine->ShowMessage(Texts::FilterOutOfMemory);
    }
}

}  // namespace VQ
