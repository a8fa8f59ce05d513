#pragma once
// Small labels for the cell and mapping filters' tests: a label tree with
// one 16-bit RGB layer with alpha, filled by a function, and a run of an
// engine filter on it through the real command base and worker.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "artfilters/framework/filter_base.h"
#include "artfilters/testing/filter_test_host.h"
#include "engine/core/color_values.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace cell_filter_test_support {

// Red, green, blue, alpha.
using Pixel = std::array<std::uint16_t, 4>;
using PixelFunction = std::function<Pixel(int x, int y)>;

class CellFilterRun : public VQ::testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQ::InstallEngineFilters();
    }

    void MakeLabel(int w, int h, const PixelFunction& f, int bits = 16) {
        command.reset();  // its kept result refers to the old layer
        width = w;
        height = h;
        root.reset(VQ::NewRootLayer(w, h));
        VQ::FBitmap* layer = VQ::NewRGBLayer(w, h, true, false, bits);
        VQ::ChannelValues v;
        v.count = 3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Pixel p = f(x, y);
                v.values[0] = p[0];
                v.values[1] = p[1];
                v.values[2] = p[2];
                layer->SetPixelRaw({x, y}, v, false);
                layer->SetMaskValue({x, y}, p[3], false);
            }
        root->AddChild(layer, true);
    }
    VQ::FBitmap* Layer() const { return root->GetChild(0); }

    Pixel At(int x, int y) const {
        VQ::ChannelValues v;
        Layer()->GetPixelRaw({x, y}, v);
        return {v.values[0], v.values[1], v.values[2], Layer()->GetMaskValue({x, y})};
    }
    std::vector<Pixel> Pixels() const {
        std::vector<Pixel> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.push_back(At(x, y));
        return out;
    }

    // Runs the filter (taken by the command, which lives until the next
    // label or run) as a preview to its end; with stopAtFirstStep the host
    // asks the run to stop at its first progress step. Answers whether the
    // run left a result to keep.
    bool Run(VQ::Filter* filter, bool stopAtFirstStep = false) {
        command.reset();
        auto host = std::make_shared<artfilters_testing::QueueHost>();
        host->onMessage = [stopAtFirstStep, h = host.get()](int m, std::intptr_t, std::intptr_t) {
            if (m == kFilterMsgBegin && stopAtFirstStep) h->stop = true;
        };
        command = std::make_unique<CFilterBase>();
        command->SetHost(host);
        command->Environment().Bind(Layer(), root.get());
        command->StartRun(filter, kFilterRun);
        EXPECT_TRUE(host->PumpUntil([&] { return command->RunState() == 0; }));
        return command->Environment().KeptUndo() != nullptr;
    }

    std::unique_ptr<VQ::FBitmapRoot> root;
    std::unique_ptr<CFilterBase> command;  // after the label: it goes first
    int width = 0, height = 0;
};

// A photo-like fixture: gradients, an edge, and a transparent corner.
inline Pixel Photo(int x, int y) {
    const auto c = [](int v) { return static_cast<std::uint16_t>(v & 0xFFFF); };
    return {c(x * 1500 + y * 300), c(y * 1400), c(x < 12 ? 9000 : 52000), c(x + y < 4 ? 0 : 0xFFFF)};
}

}  // namespace cell_filter_test_support
