#pragma once
// Small 16-bit RGB layers with alpha, run through a real filter command on
// a worker (fresh random state per run), read back pixel by pixel.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "artfilters/framework/filter_base.h"
#include "artfilters/testing/filter_test_host.h"
#include "engine/core/color_values.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace light_filters_testing {

// Red, green, blue and alpha.
using Rgba = std::array<std::uint16_t, 4>;

class LightLayerTest : public VQ::testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQ::InstallEngineFilters();
    }
    // A w x h label whose one layer is painted by f.
    void Picture(int w, int h, const std::function<Rgba(int x, int y)>& f) {
        width = w;
        height = h;
        root.reset(VQ::NewRootLayer(w, h));
        VQ::FBitmap* layer = VQ::NewRGBLayer(w, h, true, false, 16);
        VQ::ChannelValues v;
        v.count = 3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgba p = f(x, y);
                for (int c = 0; c < 3; ++c) v.values[c] = p[c];
                layer->SetPixelRaw({x, y}, v, false);
                layer->SetMaskValue({x, y}, p[3], false);
            }
        root->AddChild(layer, true);
    }
    VQ::FBitmap& Layer() { return *root->GetChild(0); }
    Rgba At(int x, int y) {
        VQ::ChannelValues v;
        Layer().GetPixelRaw({x, y}, v);
        return {v.values[0], v.values[1], v.values[2], Layer().GetMaskValue({x, y})};
    }
    std::vector<Rgba> All() {
        std::vector<Rgba> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.push_back(At(x, y));
        return out;
    }
    // Runs the filter (taken) as a preview and keeps the result on the layer;
    // onMessage sees the worker's messages.
    void Run(VQ::Filter* filter) {
        auto host = std::make_shared<artfilters_testing::QueueHost>();
        host->onMessage = [&](int m, std::intptr_t w, std::intptr_t l) {
            if (m == kFilterMsgProgress) progressRanges.push_back(static_cast<int>(w));
            if (onMessage) onMessage(*host, m, w, l);
        };
        CFilterBase command;
        command.SetHost(host);
        command.Environment().Bind(&Layer(), root.get());
        command.StartRun(filter, kFilterRun);
        EXPECT_TRUE(host->PumpUntil([&] { return command.RunState() == 0; }));
        delete command.Environment().TakeKeptUndo();
    }
    // The same picture twice through filters made by make: the same bytes.
    void ExpectRepeatable(const std::function<VQ::Filter*()>& make) {
        const std::vector<Rgba> before = All();
        Run(make());
        const std::vector<Rgba> first = All();
        EXPECT_NE(first, before);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                VQ::ChannelValues v;
                v.count = 3;
                const Rgba& p = before[static_cast<std::size_t>(y * width + x)];
                for (int c = 0; c < 3; ++c) v.values[c] = p[c];
                Layer().SetPixelRaw({x, y}, v, false);
                Layer().SetMaskValue({x, y}, p[3], false);
            }
        Run(make());
        EXPECT_EQ(All(), first);
    }

    std::function<void(artfilters_testing::QueueHost&, int, std::intptr_t, std::intptr_t)> onMessage;
    std::vector<int> progressRanges;  // of every progress message
    std::unique_ptr<VQ::FBitmapRoot> root;
    int width = 0, height = 0;
};

inline Rgba Grey(std::uint16_t v, std::uint16_t a = 0xFFFF) { return {v, v, v, a}; }

}  // namespace light_filters_testing
