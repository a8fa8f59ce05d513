// The zoom blur on many threads: every kind and precision gives the bytes
// of the one-thread run under a selection that is soft and off the tile
// grid, over a layer with a transparent part; a run stopped at its first
// progress step on four threads keeps what the one-thread stop keeps, and
// its undo puts the layer back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "artfilters/filters/filter_dash.h"
#include "artfilters/filters/stop_test_support.h"
#include "engine/core/parallel_pieces.h"
#include "engine/filters/testing/compose_once.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace dash_threads_test {

constexpr int kW = 197, kH = 163;

using stop_test_support::RunningClock;

using StoppedDash = stop_test_support::StoppedAt<FilterDashWithData>;

using Rows = std::vector<std::uint16_t>;

class DashThreads : public VQ::testing_layers::TiledLayerTest {
protected:
    void TearDown() override {
        VQ::SetParallelThreads(0);
        VQ::SetSplitAtAnySize(false);
        TiledLayerTest::TearDown();
    }
    void SetUp() override {
        TiledLayerTest::SetUp();
        // Soft everywhere inside, starting off the tile grid, ending short
        // of the right and bottom edges.
        selection.reset(VQ::FBitmap::CreateNBit(kW, kH, 0, 16, nullptr));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool inside = x >= 5 && y >= 3 && x < kW - 9 && y < kH - 4;
                selection->SetValueRaw(
                    {x, y}, static_cast<std::uint16_t>(inside ? 20000 + (x * 211 + y * 97) % 45000 : 0), false);
            }
    }
    // A picture with a transparent block and a soft alpha edge.
    void Make() {
        root.reset(VQ::NewRootLayer(kW, kH));
        layer = VQ::NewRGBLayer(kW, kH, true, false, 16);
        VQ::ChannelValues v;
        v.count = 3;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                for (int c = 0; c < 3; ++c)
                    v.values[c] = static_cast<std::uint16_t>((x * 977 + y * 131 + c * 5000) ^ (x * y));
                layer->SetPixelRaw({x, y}, v, false);
                std::uint16_t alpha = 0xFFFF;
                if (x > 40 && x < 90 && y > 100 && y < 140) alpha = 0;
                else if (x > 160) alpha = static_cast<std::uint16_t>(std::max(0, 65535 - (x - 160) * 1700));
                layer->SetMaskValue({x, y}, alpha, false);
            }
        root->AddChild(layer, true);
    }
    Rows All() const {
        Rows out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                VQ::ChannelValues v;
                layer->GetPixelRaw({x, y}, v);
                out.push_back(layer->GetMaskValue({x, y}));
                for (int c = 0; c < v.count; ++c) out.push_back(v.values[c]);
            }
        return out;
    }
    void Run(FilterDash& f, RunningClock& engine) {
        engine.target = engine.guideLayer = layer;
        ASSERT_TRUE(VQ::testing_filters::ComposeOnce(f, root.get(), engine, selection.get()));
    }
    // The layer after a run on `threads` threads (stopped at the hook's
    // stopAt-th call when given); the run's undo is checked on the way.
    Rows RunOn(int threads, const std::int32_t* record, int stopAt = -1, int* calls = nullptr) {
        VQ::SetParallelThreads(threads);
        VQ::SetSplitAtAnySize(true);
        Make();
        const Rows before = All();
        std::unique_ptr<FilterDashWithData> made(MakeDashFilter(record));
        StoppedDash f;
        f.mode = made->mode;
        f.precision = made->precision;
        f.strength = made->strength;
        f.clearRate = made->clearRate;
        f.angle = made->angle;
        f.stopAt = stopAt;
        RunningClock engine;
        Run(f, engine);
        if (calls) *calls = f.calls;
        const Rows after = All();
        EXPECT_EQ(engine.groups.size(), 1u);
        if (!engine.groups.empty()) {
            engine.groups.back()->Undo(true);
            EXPECT_TRUE(All() == before) << "undo on " << threads << " threads";
        }
        return after;
    }

    std::unique_ptr<VQ::FBitmap> selection;
    std::unique_ptr<VQ::FBitmapRoot> root;
    VQ::FBitmap* layer = nullptr;
};

struct Kind {
    const char* name;
    int kind, angle;
};
constexpr Kind kKinds[] = {{"radial", 0, 0}, {"twisted", 0, -25}, {"circular", 1, 40}};

TEST_F(DashThreads, ManyThreadsGiveTheOneThreadBytes) {
    for (const Kind& k : kKinds)
        for (int precision : {0, 1, 2}) {
            const std::int32_t record[kDashRecordFields] = {kDashRecordId, 70, 15, precision, k.kind, k.angle};
            const Rows one = RunOn(1, record);
            for (int threads : {2, 4, 8})
                EXPECT_TRUE(RunOn(threads, record) == one) << k.name << ", precision " << precision << ", "
                                                           << threads << " threads";
        }
}

// The first progress step stops the run on four threads: no step after it,
// the rows handed over by then and nothing else, exactly as on one thread.
TEST_F(DashThreads, AStopAtTheFirstStepOnFourThreadsKeepsWhatOneThreadKeeps) {
    for (const Kind& k : kKinds) {
        const std::int32_t record[kDashRecordFields] = {kDashRecordId, 70, 15, 1, k.kind, k.angle};
        Make();
        const Rows before = All();
        const Rows whole = RunOn(4, record);
        int oneCalls = 0, fourCalls = 0;
        const Rows one = RunOn(1, record, 1, &oneCalls);
        const Rows four = RunOn(4, record, 1, &fourCalls);
        EXPECT_EQ(oneCalls, 1) << k.name;
        EXPECT_EQ(fourCalls, 1) << k.name;
        EXPECT_TRUE(four == one) << k.name;
        EXPECT_FALSE(four == before) << k.name;
        EXPECT_FALSE(four == whole) << k.name;
        // The last rows are untouched.
        const std::size_t lastRows = std::size_t{4} * kW * 40;
        EXPECT_TRUE(std::equal(four.end() - lastRows, four.end(), before.end() - lastRows)) << k.name;
    }
}

}  // namespace dash_threads_test
