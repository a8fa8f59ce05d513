// The soft edge and the layer histogram.

#include "engine/filters/soft_edge.h"

#include "engine/filters/compose_filter.h"
#include "engine/filters/filter_matrix2.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/compositions.h"

namespace VQ {

// Builds the out-of-focus filter's kernel for the radius and wraps the filter in a composer. It
// sets the sampling steps from the radius, so radius 12 gives step 1. It then swaps itself in as
// the engine's composition and target, runs once over the content, and puts the engine back.
bool SoftEdge(Pinsel* engine, Pinsel::Owner /*owner*/, FBitmap* layer, int radius) {
    if (!engine || !layer) return false;
    FilterOutFocus3 filter(0, 0);
    filter.radius = static_cast<float>(radius);
    filter.builderMode = 2;
    filter.value = 1;
    filter.BuildKernel();
    ComposeFilter composer(&filter);
    filter.stepX = filter.stepY = SoftEdgeSteps(radius);

    // Saved before anything is swapped, so the caller's composition comes back after both a normal
    // run and a thrown Err.
    Pinsel::FormBase* const savedForm = engine->pendingForm;
    Pinsel::Compose* const savedComposition = engine->composition;
    FBitmap* const savedTarget = engine->target;
    engine->composition = &composer;
    engine->pendingForm = nullptr;
    // The layer becomes the target, so Begin and Run work on it rather than on the caller's
    // target.
    engine->target = layer;
    filter.expansionMode = 1;
    filter.kernelsStale = 1;

    bool ok = true;
    try {
        if (filter.Begin(engine)) {
            TmpRect<int> area;
            // The content bounds grow by the radius on every side so the blur can spread outward.
            // Content 30..69 with radius 4 becomes 26..73.
            layer->FindContentBounds(area, 0);
            GrowRect(area, -radius, -radius, radius, radius);
            // An empty list of extra layers.
            const Array<FBitmap*> none{0, 1};
            filter.Run(engine, none, &area, nullptr);
            // Run keeps its errors to itself; the soft edge answers for them.
            ok = filter.lastRunError == 0;
        }
    } catch (Err) {
        // A thrown Err becomes false; control still reaches the restore below.
        ok = false;
    }
    engine->target = savedTarget;
    engine->pendingForm = savedForm;
    engine->composition = savedComposition;
    return ok;
}

// Inside a root, the first visible child that the root marks active gives its histogram in RGB,
// and colourMode is ignored. Otherwise the target's own histogram is taken, limited by the root's
// planes.
bool LayerHistogram(Pinsel* engine, std::uint32_t* counts, int& histogramCount, int& sampleCount, bool perChannel,
                    bool showProgress, int colourMode) {
    FBitmap* target = engine ? engine->target : nullptr;
    if (!target) return false;
    FBitmap* top = target->GetRoot();
    FBitmapRoot* root = top && top->GetKind() == LayerKindRoot ? static_cast<FBitmapRoot*>(top) : nullptr;
    // The engine is passed as the progress only when showProgress asks for it.
    Progress* progress = showProgress ? engine : nullptr;
    if (root) {
        for (FBitmap* child : *target) {
            if (child && child->visible && root->HasActiveChild(child))
                return child->Histogram(counts, histogramCount, sampleCount, perChannel, nullptr, progress,
                                        ColorModeRGB);
        }
    }
    // Collects every non-null plane of the root as a mask. Without a root, no masks are passed.
    Array<FBitmap*> masks{0, 4};
    if (root)
        for (int i = 0; i < root->GetPlaneCount(); ++i)
            if (FBitmap* plane = root->GetPlane(i)) masks.Add(plane);
    return target->Histogram(counts, histogramCount, sampleCount, perChannel, root ? &masks : nullptr, progress,
                             colourMode);
}

namespace {

bool SoftEdgeForCompositions(Pinsel* engine, Pinsel::Owner owner, FBitmap* layer, int radius) {
    return SoftEdge(engine, owner, layer, radius);
}

}  // namespace

void InstallSoftEdge() { InstallSoftEdgeHook(&SoftEdgeForCompositions); }

}  // namespace VQ
