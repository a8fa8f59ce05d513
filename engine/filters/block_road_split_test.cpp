// Point kernels split over threads (each chunk's kernels beside the write of
// the chunk before and the read of the chunk after) give the plain in-order
// run's layer, undo streams and progress, byte for byte, also where a stop
// ends the run, and on a layer wide enough that the undo record's waiting
// records are written out part way through the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/parallel_pieces.h"
#include "engine/filters/point_filters.h"
#include "engine/filters/testing/compose_once.h"
#include "engine/filters/testing/filter_label.h"
#include "engine/filters/testing/pixel_samples.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/testing/undo_test_support.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace block_road_split_test {

using testing_filters::PixelSamples;
using testing_tools::HostEngine;

// 21 whole blocks and a narrow one across, two and a short one down: more
// undo records than wait at once, and edge blocks whose deltas are not coded
// with the kernels.
constexpr int kWidth = 64 * 21 + 8;
constexpr int kHeight = 64 * 2 + 8;

// The same filter on the plain in-order road.
template <class F>
class InOrder : public F {
public:
    bool BlocksIndependent() override { return false; }
};

// Noise, flat areas (uniform blocks) and a mask that is clear on the left,
// fades, and is full elsewhere.
using Label = testing_filters::RgbLabel<HostEngine>;

std::unique_ptr<Label> MakeLabel() {
    FBitmap* mask = FBitmap::CreateNBit(kWidth, kHeight, 0, 16, nullptr);
    auto l = testing_filters::MakeRgbLabel<HostEngine>(kWidth, kHeight, mask);
    ChannelValues v;
    v.count = 3;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool flat = (x / 64 + y / 64) % 4 == 1;
            for (int c = 0; c < 3; ++c)
                v.values[c] = flat ? static_cast<std::uint16_t>(0x2000 * (c + 2))
                                   : static_cast<std::uint16_t>((x * 211 + y * 97 + c * 4099) * 7);
            l->layer->SetPixelRaw({x, y}, v, false);
            const int m = x < 70 ? 0 : x < 200 ? (x - 70) * 500 : 0xFFFF;
            mask->SetValueRaw({x, y}, static_cast<std::uint16_t>(std::min(m, 0xFFFF)), false);
        }
    return l;
}

struct Outcome {
    std::vector<std::uint16_t> samples;
    std::vector<std::uint8_t> streams;
    std::vector<std::string> log;
};

Outcome RunFilter(Filter& filter, int threads, bool stopEarly) {
    SetParallelThreads(threads);
    SetSplitAtAnySize(true);
    auto l = MakeLabel();
    const std::vector<std::uint16_t> before = PixelSamples(*l->layer);
    if (stopEarly) {
        l->engine.progressDelay = 0;
        l->engine.keepGoing = false;
    }
    EXPECT_TRUE(testing_filters::ComposeOnce(filter, l->root.get(), l->engine, nullptr));
    Outcome out;
    out.samples = PixelSamples(*l->layer);
    out.log = l->engine.log;
    EXPECT_FALSE(l->engine.groups.empty());
    if (l->engine.groups.empty()) return out;
    std::unique_ptr<FBitmap::UndoAry> group = std::move(l->engine.groups.back());
    out.streams = testing_layers::StepStreamBytes(*group);
    group->Undo(true);
    EXPECT_TRUE(PixelSamples(*l->layer) == before) << "undone";
    group->Undo(true);
    EXPECT_TRUE(PixelSamples(*l->layer) == out.samples) << "redone";
    return out;
}

struct RoadCase {
    const char* name;
    std::function<std::unique_ptr<Filter>(bool inOrder)> make;
};

template <class F>
std::unique_ptr<Filter> Make(bool inOrder, const std::function<void(F&)>& set = {}) {
    std::unique_ptr<F> f = inOrder ? std::make_unique<InOrder<F>>() : std::make_unique<F>();
    if (set) set(*f);
    return f;
}

std::vector<RoadCase> RoadCases() {
    return {
        {"negative", [](bool o) { return Make<FilterNega>(o); }},
        {"grey", [](bool o) { return Make<FilterMono>(o); }},
        {"brightness", [](bool o) { return Make<FilterBright>(o, [](FilterBright& f) { f.amount = -30; }); }},
        {"white to transparent", [](bool o) { return Make<FilterWhiteToTrns>(o); }},
    };
}

class BlockRoadSplitTest : public testing_filters::EngineFiltersTest {
public:
};

TEST_F(BlockRoadSplitTest, SplitRunsGiveThePlainRun) {
    for (const RoadCase& c : RoadCases())
        for (bool stopEarly : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stopEarly ? ", stopped" : ""));
            std::unique_ptr<Filter> plain = c.make(true);
            const Outcome want = RunFilter(*plain, 1, stopEarly);
            EXPECT_FALSE(want.streams.empty());
            for (int threads : {1, 2, 4}) {
                std::unique_ptr<Filter> filter = c.make(false);
                const Outcome got = RunFilter(*filter, threads, stopEarly);
                EXPECT_TRUE(got.samples == want.samples) << threads << " threads";
                EXPECT_TRUE(got.streams == want.streams) << threads << " threads: the undo streams differ";
                EXPECT_EQ(got.log, want.log) << threads << " threads";
            }
        }
}

}  // namespace block_road_split_test
}  // namespace VQ
