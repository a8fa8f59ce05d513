// Motion blur over several threads gives the bytes of the one-thread sweep
// for every direction, under a selection, and a stop keeps the same lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "artfilters/filters/filter_motion_blur.h"
#include "artfilters/filters/stop_test_support.h"
#include "engine/core/parallel_pieces.h"
#include "engine/filters/testing/compose_once.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace motion_blur_threads_test {

// Not a multiple of the tile either way.
constexpr int kW = 150, kH = 130;

using Rows = std::vector<std::vector<std::uint16_t>>;

using stop_test_support::RunningClock;

using StoppedMotion = stop_test_support::StoppedAt<FilterMotionBlurWithData>;

class MotionBlurThreads : public VQ::testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        // A selection soft everywhere, off the tile grid at its top left.
        selection.reset(VQ::FBitmap::CreateNBit(kW, kH, 0, 16, nullptr));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                selection->SetValueRaw(
                    {x, y}, static_cast<std::uint16_t>(x >= 3 && y >= 5 ? 20000 + (x * 211 + y * 97) % 45000 : 0),
                    false);
    }
    void TearDown() override {
        VQ::SetParallelThreads(0);
        VQ::SetSplitAtAnySize(false);
        selection.reset();
        TiledLayerTest::TearDown();
    }
    struct Label {
        std::unique_ptr<VQ::FBitmapRoot> root;
        VQ::FBitmap* layer = nullptr;
    };
    // A transparent block, a soft alpha edge on the right, busy samples.
    static Label Make() {
        Label l;
        l.root.reset(VQ::NewRootLayer(kW, kH));
        l.layer = VQ::NewRGBLayer(kW, kH, true, false, 16);
        VQ::ChannelValues v;
        v.count = 3;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                for (int c = 0; c < 3; ++c)
                    v.values[c] = static_cast<std::uint16_t>((x * 977 + y * 131 + c * 5000) ^ (x * y * 7));
                l.layer->SetPixelRaw({x, y}, v, false);
                std::uint16_t alpha = 0xFFFF;
                if (x >= 40 && x < 70 && y >= 30 && y < 60) alpha = 0;
                if (x > 110) alpha = static_cast<std::uint16_t>(std::max(0, 65535 - (x - 110) * 1700));
                l.layer->SetMaskValue({x, y}, alpha, false);
            }
        l.root->AddChild(l.layer, true);
        return l;
    }
    // Every row: alpha and the three channels of each pixel.
    static Rows RowsOf(VQ::FBitmap& layer) {
        Rows rows;
        for (int y = 0; y < kH; ++y) {
            std::vector<std::uint16_t> row;
            for (int x = 0; x < kW; ++x) {
                VQ::ChannelValues v;
                layer.GetPixelRaw({x, y}, v);
                row.push_back(layer.GetMaskValue({x, y}));
                for (int c = 0; c < v.count; ++c) row.push_back(v.values[c]);
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }
    static std::unique_ptr<StoppedMotion> Filter(int strength, int direction) {
        auto f = std::make_unique<StoppedMotion>();
        const std::int32_t r[kMotionBlurRecordFields] = {kMotionBlurRecordId, strength, direction};
        std::unique_ptr<FilterMotionBlurWithData> made(MakeMotionBlurFilter(r));
        f->sweepAngle = made->sweepAngle;
        f->k14 = made->k14;
        return f;
    }
    // Runs the filter on a fresh label under the selection on `threads`;
    // answers the result, and checks that the undo brings the label back.
    Rows RunOn(int threads, StoppedMotion& f) {
        VQ::SetParallelThreads(threads);
        VQ::SetSplitAtAnySize(true);
        Label l = Make();
        const Rows before = RowsOf(*l.layer);
        RunningClock engine;
        engine.target = engine.guideLayer = l.layer;
        EXPECT_TRUE(VQ::testing_filters::ComposeOnce(f, l.root.get(), engine, selection.get()));
        const Rows after = RowsOf(*l.layer);
        EXPECT_EQ(engine.groups.size(), 1u);
        if (!engine.groups.empty()) {
            engine.groups.back()->Undo(true);
            EXPECT_EQ(RowsOf(*l.layer), before) << threads << " threads";
        }
        return after;
    }

    std::unique_ptr<VQ::FBitmap> selection;
};

// Every octant's walk (rows up and down, columns left and right) and
// angles between, at a weak and the strongest smoothing.
TEST_F(MotionBlurThreads, ManyThreadsGiveTheOneThreadBytes) {
    const Label untouched = Make();
    const Rows before = RowsOf(*untouched.layer);
    for (int strength : {3, 100})
        for (int direction : {0, 45, 90, 135, 180, 225, 270, 315, 10, 100, 200, 289, 359}) {
            auto one = Filter(strength, direction);
            const Rows expected = RunOn(1, *one);
            EXPECT_NE(expected, before) << direction;
            for (int threads : {2, 4, 8}) {
                auto many = Filter(strength, direction);
                EXPECT_TRUE(RunOn(threads, *many) == expected)
                    << "strength " << strength << ", direction " << direction << ", " << threads << " threads";
                EXPECT_EQ(many->calls, one->calls) << direction;
            }
        }
}

// A stop at a progress step ends the run there on four threads too and
// keeps exactly the lines the one-thread run keeps.
TEST_F(MotionBlurThreads, AStopKeepsWhatTheOneThreadStopKeeps) {
    const Label untouched = Make();
    const Rows before = RowsOf(*untouched.layer);
    for (int direction : {0, 45, 135, 200, 300})
        for (int stopAt : {1, 40}) {
            auto full = Filter(20, direction);
            const Rows whole = RunOn(1, *full);
            auto one = Filter(20, direction);
            one->stopAt = stopAt;
            const Rows kept = RunOn(1, *one);
            ASSERT_EQ(one->calls, stopAt);
            EXPECT_NE(kept, whole) << direction;
            if (stopAt > 1) {
                EXPECT_NE(kept, before) << direction;
            }
            auto four = Filter(20, direction);
            four->stopAt = stopAt;
            EXPECT_TRUE(RunOn(4, *four) == kept) << "direction " << direction << ", stop at " << stopAt;
            EXPECT_EQ(four->calls, stopAt) << direction;
        }
}

}  // namespace motion_blur_threads_test
