#pragma once
// What the filter-run tests share: a fixture with the engine's filters
// installed that leaves the thread setting as it found it, and a label of
// one 16-bit RGB layer in its own tree, the engine's target.

#include <memory>

#include "engine/core/parallel_pieces.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace VQ::testing_filters {

class EngineFiltersTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        InstallEngineFilters();
    }
    void TearDown() override {
        SetParallelThreads(0);
        SetSplitAtAnySize(false);
        TiledLayerTest::TearDown();
    }
};

template <class Engine>
struct RgbLabel {
    std::unique_ptr<FBitmapRoot> root;
    FBitmap* layer = nullptr;
    std::unique_ptr<FBitmap> selection;  // a form to run under, when a test makes one
    Engine engine;
};

// A w x h layer, its samples 0, with mask (when given) as its layer mask.
template <class Engine>
std::unique_ptr<RgbLabel<Engine>> MakeRgbLabel(int w, int h, FBitmap* mask) {
    auto l = std::make_unique<RgbLabel<Engine>>();
    l->root = std::make_unique<FBitmapRoot>(w, h);
    l->layer = new FBitmapRGB(w, h, 0, 16, true);
    if (mask) l->layer->SetMaskLayer(mask, false);
    l->root->AddChild(l->layer, false);
    l->engine.target = l->engine.guideLayer = l->layer;
    return l;
}

}  // namespace VQ::testing_filters
