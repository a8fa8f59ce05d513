// The block loop over pictures of many chunks of blocks: kernels that write
// fresh storage straight from the old blocks, undo deltas coded beside the
// kernels, and writes that go beside the next chunk's kernels all give the
// one-thread layer, undo stream bytes and progress, also when stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/err.h"
#include "engine/core/parallel_pieces.h"
#include "engine/core/vq_global.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/point_filters.h"
#include "engine/filters/testing/compose_once.h"
#include "engine/filters/testing/filter_label.h"
#include "engine/filters/testing/pixel_samples.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/testing/undo_test_support.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/tile_stream_undo.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace filter_block_pipeline_test {

using testing_filters::PixelSamples;
using testing_tools::HostEngine;

// 11 x 4 blocks, the last column and row partly outside: two chunks of two
// block rows, and more delta records than the undo record keeps waiting.
constexpr int kWidth = 690;
constexpr int kHeight = 200;

// Stops the run at its stopAt-th progress step.
class StoppingEngine : public HostEngine {
public:
    bool ProgressUIStep(int increment) override {
        HostEngine::ProgressUIStep(increment);
        return ++steps < stopAt;
    }
    int steps = 0;
    int stopAt = 1 << 30;
};

using Label = testing_filters::RgbLabel<StoppingEngine>;

// Every sample within the layer of the mask's tiles, then of each plane's.
std::vector<std::uint16_t> Samples(FBitmap& layer) {
    std::vector<FBitmap*> parts{layer.mask};
    for (int c = 0; c < layer.GetPlaneCount(); ++c) parts.push_back(layer.GetPlane(c));
    std::vector<std::uint16_t> out;
    std::uint16_t buffer[PixBlk16::kSamples];
    constexpr int kSide = PixBlk16::kSide;
    for (FBitmap* part : parts)
        for (int y = 0; y < layer.height; y += kSide)
            for (int x = 0; x < layer.width; x += kSide) {
                PixBlk16 block;
                part->GetTile(block, {x, y});
                const std::uint16_t* p = block.Pixels(buffer);
                const int w = std::min(kSide, layer.width - x), h = std::min(kSide, layer.height - y);
                for (int row = 0; row < h; ++row) out.insert(out.end(), p + row * kSide, p + row * kSide + w);
            }
    return out;
}

// Noise with a flat patch, then two uniform blocks, and a fading mask.
std::unique_ptr<Label> MakeLabel() {
    FBitmap* mask = FBitmap::CreateNBit(kWidth, kHeight, 0, 16, nullptr);
    auto l = testing_filters::MakeRgbLabel<StoppingEngine>(kWidth, kHeight, mask);
    l->engine.progressDelay = 0;
    ChannelValues v;
    v.count = 3;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool flat = x >= 128 && x < 256 && y < 128;
            for (int c = 0; c < 3; ++c)
                v.values[c] = flat ? static_cast<std::uint16_t>(0x2000 * (c + 1))
                                   : static_cast<std::uint16_t>((x * 211 + y * 97 + c * 4099) * 7);
            l->layer->SetPixelRaw({x, y}, v, false);
            mask->SetValueRaw({x, y}, x < 600 ? 0xFFFF : static_cast<std::uint16_t>(x * 60), false);
        }
    for (int x : {320, 384}) {
        for (int c = 0; c < 3; ++c)
            l->layer->GetPlane(c)->PutTileRaw(PixBlk16(static_cast<std::uint16_t>(0x1000 * (c + 1))), {x, 0}, false);
        mask->PutTileRaw(PixBlk16(0xFFFF), {x, 0}, false);
    }
    return l;
}

std::unique_ptr<FBitmap::UndoAry> RunFilter(Label& l, Filter& filter, FBitmap* form) {
    EXPECT_TRUE(testing_filters::ComposeOnce(filter, l.root.get(), l.engine, form));
    if (l.engine.groups.empty()) return nullptr;
    std::unique_ptr<FBitmap::UndoAry> group = std::move(l.engine.groups.back());
    l.engine.groups.clear();
    return group;
}

// A selection that covers all but a soft band: full blocks and partly
// covered ones in one run.
std::unique_ptr<FBitmap> SoftForm() {
    std::unique_ptr<FBitmap> form(FBitmap::CreateNBit(kWidth, kHeight, 0, 16, nullptr));
    form->Invert(false);
    for (int y = 150; y < 200; ++y)
        for (int x = 0; x < kWidth; ++x) form->SetValueRaw({x, y}, static_cast<std::uint16_t>(x * 65), false);
    return form;
}

// A negative with a kernel of its own: it must be the one called.
class CountedNega : public FilterNega {
public:
    int ProcessPixels(Pinsel* e, int w, int h, int b, TmpPoint<int> p, int n, std::uint16_t** planes,
                      std::uint16_t* a, std::uint16_t* c) override {
        ++calls;
        return FilterNega::ProcessPixels(e, w, h, b, p, n, planes, a, c);
    }
    std::atomic<int> calls{0};
};

struct Case {
    const char* name;
    std::function<std::unique_ptr<Filter>()> make;
    bool soft;  // run under SoftForm
};

std::vector<Case> Cases() {
    const auto nega = [] { return std::make_unique<FilterNega>(); };
    const auto grey = [] {
        auto f = std::make_unique<FilterMono>();
        f->red = f->green = f->blue = 0xFFFF;
        return f;
    };
    const auto bright = [] {
        auto f = std::make_unique<FilterBright>();
        f->amount = 40;
        return f;
    };
    return {
        {"negative", nega, false},
        {"negative, soft selection", nega, true},
        {"grey", grey, false},
        {"grey, soft selection", grey, true},
        {"negative, own kernel", [] { return std::make_unique<CountedNega>(); }, false},
        {"brightness", bright, false},
    };
}

class FilterBlockPipelineTest : public testing_filters::EngineFiltersTest {
public:
};

// Two threads take each chunk from both ends; four spread the kernels.
constexpr int kThreadCounts[] = {1, 2, 4};
constexpr int kPasses = 3;

TEST_F(FilterBlockPipelineTest, ManyThreadsGiveTheOneThreadBytesAndUndoExactly) {
    for (const Case& c : Cases()) {
        std::vector<std::uint16_t> results[kPasses];
        std::vector<std::uint8_t> streams[kPasses];
        std::vector<std::string> logs[kPasses];
        for (int pass = 0; pass < kPasses; ++pass) {
            SetParallelThreads(kThreadCounts[pass]);
            SetSplitAtAnySize(true);
            auto label = MakeLabel();
            const std::vector<std::uint16_t> before = Samples(*label->layer);
            std::unique_ptr<Filter> filter = c.make();
            std::unique_ptr<FBitmap> form = c.soft ? SoftForm() : nullptr;
            std::unique_ptr<FBitmap::UndoAry> group = RunFilter(*label, *filter, form.get());
            ASSERT_NE(group, nullptr) << c.name;
            if (auto* counted = dynamic_cast<CountedNega*>(filter.get())) {
                EXPECT_GT(counted->calls.load(), 0) << c.name;
            }
            results[pass] = Samples(*label->layer);
            streams[pass] = testing_layers::StepStreamBytes(*group);
            logs[pass] = label->engine.log;
            EXPECT_NE(results[pass], before) << c.name;
            group->Undo(true);
            EXPECT_TRUE(Samples(*label->layer) == before) << c.name << " undone, pass " << pass;
            group->Undo(true);
            EXPECT_TRUE(Samples(*label->layer) == results[pass]) << c.name << " redone, pass " << pass;
        }
        EXPECT_FALSE(streams[0].empty()) << c.name;
        for (int pass = 1; pass < kPasses; ++pass) {
            EXPECT_TRUE(results[0] == results[pass]) << c.name << ", " << kThreadCounts[pass] << " threads";
            EXPECT_TRUE(streams[0] == streams[pass])
                << c.name << ", " << kThreadCounts[pass] << " threads: the undo streams differ";
            EXPECT_EQ(logs[0], logs[pass]) << c.name << ", " << kThreadCounts[pass] << " threads";
        }
    }
}

// Every colour sample becomes its complement; the mask stays.
TEST_F(FilterBlockPipelineTest, NegativeComplementsEverySampleOnOneThreadAndMany) {
    for (int threads : kThreadCounts) {
        SetParallelThreads(threads);
        SetSplitAtAnySize(true);
        auto label = MakeLabel();
        const std::vector<std::uint16_t> before = PixelSamples(*label->layer);
        FilterNega nega;
        ASSERT_NE(RunFilter(*label, nega, nullptr), nullptr);
        const std::vector<std::uint16_t> after = PixelSamples(*label->layer);
        ASSERT_EQ(after.size(), before.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < before.size(); ++i)
            wrong += after[i] != (i % 4 == 0 ? before[i] : static_cast<std::uint16_t>(0xFFFF - before[i]));
        EXPECT_EQ(wrong, 0u) << threads << " threads";
    }
}

// A stop in a later chunk leaves what the one-thread run leaves, after the
// same steps, and the kept undo puts the picture back.
TEST_F(FilterBlockPipelineTest, StopInALaterChunkEndsWhereTheOneThreadRunEnds) {
    for (int stopAt : {5, 30}) {
        std::vector<std::uint16_t> results[kPasses];
        std::vector<std::string> logs[kPasses];
        std::vector<std::uint8_t> streams[kPasses];
        for (int pass = 0; pass < kPasses; ++pass) {
            SetParallelThreads(kThreadCounts[pass]);
            SetSplitAtAnySize(true);
            auto label = MakeLabel();
            label->engine.stopAt = stopAt;
            const std::vector<std::uint16_t> before = Samples(*label->layer);
            FilterNega nega;
            std::unique_ptr<FBitmap::UndoAry> group = RunFilter(*label, nega, nullptr);
            results[pass] = Samples(*label->layer);
            logs[pass] = label->engine.log;
            ASSERT_NE(group, nullptr) << stopAt;
            streams[pass] = testing_layers::StepStreamBytes(*group);
            EXPECT_NE(results[pass], before) << stopAt;
            group->Undo(true);
            EXPECT_TRUE(Samples(*label->layer) == before) << "stop at " << stopAt << " undone, pass " << pass;
        }
        for (int pass = 1; pass < kPasses; ++pass) {
            EXPECT_TRUE(results[0] == results[pass]) << stopAt << ", " << kThreadCounts[pass] << " threads";
            EXPECT_EQ(logs[0], logs[pass]) << stopAt << ", " << kThreadCounts[pass] << " threads";
            EXPECT_TRUE(streams[0] == streams[pass]) << stopAt << ", " << kThreadCounts[pass] << " threads";
        }
    }
}

// A negative whose first whole-block kernel on the calling thread waits
// until another thread has run one: on two threads the blocks at the back
// of the chunk are then taken by the other thread, their deltas coded there
// and written after the calling thread's own.
class WaitingNega : public FilterNega {
public:
    int ProcessPixelsFrom(Pinsel* e, int w, int h, int b, TmpPoint<int> p, int n, const std::uint16_t* const* from,
                          std::uint16_t** planes, std::uint16_t* alpha, std::uint16_t* coverage) override {
        Note(w);
        return FilterNega::ProcessPixelsFrom(e, w, h, b, p, n, from, planes, alpha, coverage);
    }
    int ProcessPixels(Pinsel* e, int w, int h, int b, TmpPoint<int> p, int n, std::uint16_t** planes,
                      std::uint16_t* a, std::uint16_t* c) override {
        Note(w);
        return FilterNega::ProcessPixels(e, w, h, b, p, n, planes, a, c);
    }
    std::atomic<int> elsewhere{0};

private:
    void Note(int w) {
        if (w != PixBlk16::kSide) return;
        if (std::this_thread::get_id() != caller_) {
            ++elsewhere;
            return;
        }
        if (waited_) return;
        waited_ = true;
        // Bounded: a pool thread that never comes fails the check below.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (elsewhere.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    const std::thread::id caller_ = std::this_thread::get_id();
    bool waited_ = false;
};

TEST_F(FilterBlockPipelineTest, TwoThreadsTakingAChunkFromBothEndsGiveTheOneThreadBytes) {
    for (bool soft : {false, true}) {
        SCOPED_TRACE(soft ? "soft selection" : "whole layer");
        std::vector<std::uint16_t> results[2];
        std::vector<std::uint8_t> streams[2];
        std::vector<std::string> logs[2];
        for (int pass = 0; pass < 2; ++pass) {
            SetParallelThreads(pass == 0 ? 1 : 2);
            SetSplitAtAnySize(true);
            auto label = MakeLabel();
            const std::vector<std::uint16_t> before = Samples(*label->layer);
            std::unique_ptr<FilterNega> filter =
                pass == 0 ? std::make_unique<FilterNega>() : std::make_unique<WaitingNega>();
            std::unique_ptr<FBitmap> form = soft ? SoftForm() : nullptr;
            std::unique_ptr<FBitmap::UndoAry> group = RunFilter(*label, *filter, form.get());
            ASSERT_NE(group, nullptr);
            if (pass == 1) {
                EXPECT_GT(static_cast<WaitingNega&>(*filter).elsewhere.load(), 0);
            }
            results[pass] = Samples(*label->layer);
            streams[pass] = testing_layers::StepStreamBytes(*group);
            logs[pass] = label->engine.log;
            group->Undo(true);
            EXPECT_TRUE(Samples(*label->layer) == before) << "undone, pass " << pass;
        }
        EXPECT_TRUE(results[0] == results[1]);
        EXPECT_FALSE(streams[0].empty());
        EXPECT_TRUE(streams[0] == streams[1]) << "the undo streams differ";
        EXPECT_EQ(logs[0], logs[1]);
    }
}

// A negative that fails on the uniform blocks below the first two block
// rows: the failure comes while the next chunk is read, the first chunk's
// blocks written and not yet applied.
class FailingNega : public FilterNega {
public:
    int ProcessPixels(Pinsel* e, int w, int h, int b, TmpPoint<int> p, int n, std::uint16_t** planes,
                      std::uint16_t* a, std::uint16_t* c) override {
        if (w == 2 && p.y >= 2 * PixBlk16::kSide) VQGlobal::Throw(ErrNoMemory);
        return FilterNega::ProcessPixels(e, w, h, b, p, n, planes, a, c);
    }
};

TEST_F(FilterBlockPipelineTest, AFailureReadingTheNextChunkStillAppliesTheChunkBefore) {
    for (int threads : {2, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        SetParallelThreads(threads);
        SetSplitAtAnySize(true);
        auto label = MakeLabel();
        // A uniform block in the second chunk.
        for (int c = 0; c < 3; ++c) label->layer->GetPlane(c)->PutTileRaw(PixBlk16(0x4000), {64, 128}, false);
        label->layer->mask->PutTileRaw(PixBlk16(0xFFFF), {64, 128}, false);
        const std::vector<std::uint16_t> before = PixelSamples(*label->layer);
        FailingNega nega;
        std::unique_ptr<FBitmap::UndoAry> group = RunFilter(*label, nega, nullptr);
        ASSERT_NE(group, nullptr);
        const std::vector<std::uint16_t> after = PixelSamples(*label->layer);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const std::size_t y = i / 4 / kWidth;
            const bool applied = y < 2 * PixBlk16::kSide && i % 4 != 0;
            wrong += after[i] != (applied ? static_cast<std::uint16_t>(0xFFFF - before[i]) : before[i]);
        }
        EXPECT_EQ(wrong, 0u);
        group->Undo(true);
        EXPECT_TRUE(PixelSamples(*label->layer) == before);
    }
}

// Planes sharing one block with each other (and with a handle kept
// outside, or not) each get their own result, and shared samples stay.
TEST(FilterDotBlocks, PlanesSharingOneBlockEachGetTheirOwnResult) {
    for (bool keepOld : {true, false}) {
        PixBlk16Planes planes;
        PixBlk16 old;
        {
            PixBlk16 block;
            std::uint16_t* s = block.WritableData(false);
            for (int i = 0; i < PixBlk16::kSamples; ++i) s[i] = static_cast<std::uint16_t>(i * 13);
            for (int c = 0; c < 3; ++c) planes.Add(block);
            if (keepOld) old = block;
        }
        PixBlk16 alpha(0xFFFF), coverage(0xFFFF);
        FilterNega nega;
        nega.ProcessBlock(nullptr, {0, 0}, planes, alpha, coverage);
        for (int c = 0; c < 3; ++c) {
            ASSERT_TRUE(planes.plane[c].HasStorage());
            std::size_t wrong = 0;
            for (int i = 0; i < PixBlk16::kSamples; ++i)
                wrong += planes.plane[c].Data()[i] != static_cast<std::uint16_t>(0xFFFF - i * 13);
            EXPECT_EQ(wrong, 0u) << "plane " << c << (keepOld ? ", old kept" : "");
        }
        for (int i = 0; keepOld && i < PixBlk16::kSamples; ++i)
            ASSERT_EQ(old.Data()[i], static_cast<std::uint16_t>(i * 13));
    }
}

}  // namespace filter_block_pipeline_test
}  // namespace VQ
