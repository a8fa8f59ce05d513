// Glass hands its rows over a row of tiles at a time: a run stopped part of
// the way down a row of tiles still keeps every row handed over before the
// stop, and no row after it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "artfilters/filters/filter_glass.h"
#include "artfilters/filters/stop_test_support.h"
#include "engine/core/parallel_pieces.h"
#include "engine/filters/testing/compose_once.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace glass_tiles_test {

constexpr int kW = 200, kH = 150;

using stop_test_support::RunningClock;

using StoppedGlass = stop_test_support::StoppedAt<FilterGlass>;

class GlassTiles : public VQ::testing_layers::TiledLayerTest {
protected:
    // Thread count and the split setting are changed inside the tests, so they are put back here
    // before the layer fixture tears down, after a failing test too.
    void TearDown() override {
        VQ::SetParallelThreads(0);
        VQ::SetSplitAtAnySize(false);
        TiledLayerTest::TearDown();
    }
    struct Label {
        std::unique_ptr<VQ::FBitmapRoot> root;
        VQ::FBitmap* layer = nullptr;
    };
    // Channels are a hash of x and y truncated to 16 bits, so neighbouring samples differ (x = 1,
    // y = 2, channel 0: 1239 ^ 2 = 1237). With a mask, columns past 180 are partly transparent at
    // 30000 and the rest are opaque.
    static Label Make(bool withMask = true) {
        Label l;
        l.root.reset(VQ::NewRootLayer(kW, kH));
        l.layer = VQ::NewRGBLayer(kW, kH, withMask, false, 16);
        VQ::ChannelValues v;
        v.count = 3;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                for (int c = 0; c < 3; ++c)
                    v.values[c] = static_cast<std::uint16_t>((x * 977 + y * 131 + c * 5000) ^ (x * y));
                l.layer->SetPixelRaw({x, y}, v, false);
                if (withMask)
                    l.layer->SetMaskValue({x, y}, static_cast<std::uint16_t>(x > 180 ? 30000 : 0xFFFF), false);
            }
        l.root->AddChild(l.layer, true);
        return l;
    }
    // Row y: the mask and three channels of every pixel.
    static std::vector<std::uint16_t> Row(VQ::FBitmap& layer, int y) {
        std::vector<std::uint16_t> row;
        for (int x = 0; x < kW; ++x) {
            VQ::ChannelValues v;
            layer.GetPixelRaw({x, y}, v);
            row.push_back(layer.GetMaskValue({x, y}));
            for (int c = 0; c < v.count; ++c) row.push_back(v.values[c]);
            // A layer without a mask adds a 0 after each pixel, so its rows hold one more value
            // per pixel than a masked layer's.
            if (!layer.mask) row.push_back(0);
        }
        return row;
    }
    static std::vector<std::vector<std::uint16_t>> Rows(VQ::FBitmap& layer) {
        std::vector<std::vector<std::uint16_t>> rows;
        for (int y = 0; y < kH; ++y) rows.push_back(Row(layer, y));
        return rows;
    }
    // The engine's target and guide layer both point at the layer. Without a selection, the
    // inverted all-zero bitmap is used. The ASSERT returns only from this helper, so callers go on
    // after a failed compose.
    static void Run(Label& l, FilterGlass& g, RunningClock& engine, VQ::FBitmap* selection = nullptr) {
        engine.target = engine.guideLayer = l.layer;
        std::unique_ptr<VQ::FBitmap> all(VQ::FBitmap::CreateNBit(kW, kH, 0, 16, nullptr));
        all->Invert(false);
        ASSERT_TRUE(VQ::testing_filters::ComposeOnce(g, l.root.get(), engine, selection ? selection : all.get()));
    }
};

// For each thread count, a full run on a fresh label gives each row's final bytes. A run stopped
// at step 72 on another fresh label is then compared with it row by row.
TEST_F(GlassTiles, AStopPartWayDownARowOfTilesKeepsTheRowsHandedOver) {
    for (int threads : {1, 4}) {
        VQ::SetParallelThreads(threads);
        VQ::SetSplitAtAnySize(true);
        Label whole = Make();
        const auto before = Rows(*whole.layer);
        StoppedGlass full;
        RunningClock fullEngine;
        Run(whole, full, fullEngine);
        const auto after = Rows(*whole.layer);

        // Row 71's step stops the run: the band of rows 64 .. 71 was handed
        // over, half of the second row of tiles.
        Label part = Make();
        StoppedGlass stopped;
        stopped.stopAt = 72;
        RunningClock engine;
        Run(part, stopped, engine);
        // Exactly 72 progress calls are made, and none runs after the stop.
        EXPECT_EQ(stopped.calls, 72);
        const auto rows = Rows(*part.layer);
        for (int y = 0; y < kH; ++y) {
            const bool handedOver = y < 72;
            EXPECT_EQ(rows[y], handedOver ? after[y] : before[y]) << threads << " threads, row " << y;
            if (handedOver) {
                // Each kept row must also differ from the original, so its match with the full run
                // is not a match of unchanged rows.
                EXPECT_NE(rows[y], before[y]) << y;
            }
        }
        // A single undo group covers the stopped run, and undoing it restores every row, the
        // handed-over ones included.
        ASSERT_EQ(engine.groups.size(), 1u);
        engine.groups.back()->Undo(true);
        EXPECT_EQ(Rows(*part.layer), before) << threads << " threads";
    }
}

// The direct road (tiles read as blocks, whole tiles put as they are) gives
// the chips' bytes: with and without the layer's own mask, under a soft
// selection over everything and under one that starts off the tile grid.
TEST_F(GlassTiles, DirectTilesEqualTheChipsRoad) {
    // soft runs from 20000 to 64999 (20000 at (0, 0), 20308 at (1, 1)), so it is never empty or
    // full. offGrid is full only from (3, 5) on.
    std::unique_ptr<VQ::FBitmap> soft(VQ::FBitmap::CreateNBit(kW, kH, 0, 16, nullptr));
    std::unique_ptr<VQ::FBitmap> offGrid(VQ::FBitmap::CreateNBit(kW, kH, 0, 16, nullptr));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            soft->SetValueRaw({x, y}, static_cast<std::uint16_t>(20000 + (x * 211 + y * 97) % 45000), false);
            offGrid->SetValueRaw({x, y}, static_cast<std::uint16_t>(x >= 3 && y >= 5 ? 0xFFFF : 0), false);
        }
    // There are eight cases. Each case runs through the chips road first and then the direct one,
    // each on a fresh label.
    for (bool withMask : {true, false})
        for (VQ::FBitmap* selection : {soft.get(), offGrid.get()})
            for (int kind : {0, 5}) {
                std::vector<std::vector<std::vector<std::uint16_t>>> results;
                for (bool chips : {true, false}) {
                    Label l = Make(withMask);
                    const auto before = Rows(*l.layer);
                    // The id fills the first field, and the other fields start at 0 until the
                    // kind's defaults are set.
                    std::int32_t r[kGlassRecordFields] = {kGlassRecordId};
                    SetGlassKindDefaults(r, kind);
                    std::unique_ptr<FilterGlassWithData> g(MakeGlassFilter(r));
                    g->throughChips = chips;
                    RunningClock engine;
                    Run(l, *g, engine, selection);
                    results.push_back(Rows(*l.layer));
                    // A run that left the layer unchanged would make the two roads trivially
                    // equal.
                    EXPECT_NE(results.back(), before);
                    ASSERT_EQ(engine.groups.size(), 1u);
                    engine.groups.back()->Undo(true);
                    EXPECT_EQ(Rows(*l.layer), before);
                }
                // Comparing with == inside EXPECT_TRUE makes a failure print only the case, not
                // the nested rows.
                EXPECT_TRUE(results[0] == results[1]) << "kind " << kind << (withMask ? ", layer mask" : "")
                                                      << (selection == soft.get() ? ", soft" : ", off the grid");
            }
}

}  // namespace glass_tiles_test
