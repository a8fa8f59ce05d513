// The two-tone filter's threshold and pattern kinds with their rows split
// over the threads (the program keeps them on one thread, where the split
// finishes no sooner): through the real command and worker, the
// many-thread run gives the one-thread result byte for byte, and a stop at
// the first progress step leaves what the one-thread run leaves. Its band reads and
// writes the colour channels alone, with the same result and undo record as
// a band that lays the alphas.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_nichi.h"
#include "engine/core/parallel_pieces.h"
#include "engine/layers/testing/undo_test_support.h"
#include "engine/layers/undo/tile_stream_undo.h"

namespace two_tone_split_run_test {

using cell_filter_test_support::Pixel;

// The two-tone with its band split over the threads.
class SplitNichi : public FilterNichiWithData {
public:
    bool BandWorthSplitting() override { return true; }
};

class TwoToneSplitRun : public cell_filter_test_support::CellFilterRun {
protected:
    void TearDown() override {
        VQ::SetParallelThreads(0);
        VQ::SetSplitAtAnySize(false);
        CellFilterRun::TearDown();
    }
    // The label after a run of the kind at threads, stopped at the first
    // step when asked.
    std::vector<Pixel> After(int type, int threads, bool stop) {
        VQ::SetParallelThreads(threads);
        VQ::SetSplitAtAnySize(true);
        MakeLabel(300, 230, [](int x, int y) {
            return Pixel{static_cast<std::uint16_t>(x * 219 + y * 31), static_cast<std::uint16_t>(y * 280),
                         static_cast<std::uint16_t>((x ^ y) * 97), static_cast<std::uint16_t>(x < 5 ? 0 : 0xFFFF)};
        });
        auto* filter = new SplitNichi;
        filter->type = type;
        filter->threshold = 120 * 257;
        Run(filter, stop);
        return Pixels();
    }
};

TEST_F(TwoToneSplitRun, ManyThreadsGiveTheOneThreadResult) {
    for (int type : {0, 3, 7}) {
        const std::vector<Pixel> one = After(type, 1, false);
        const std::vector<Pixel> many = After(type, 4, false);
        EXPECT_TRUE(one == many) << "kind " << type;
        // The run reached the last rows: black or white there.
        const Pixel& p = one[229 * 300 + 150];
        EXPECT_TRUE((p[0] == 0 || p[0] == 0xFFFF) && p[0] == p[1] && p[1] == p[2]) << "kind " << type;
    }
}

TEST_F(TwoToneSplitRun, AStopAtTheFirstStepLeavesWhatOneThreadLeaves) {
    for (int type : {0, 3}) {
        const std::vector<Pixel> one = After(type, 1, true);
        const std::vector<Pixel> many = After(type, 4, true);
        EXPECT_TRUE(one == many) << "kind " << type;
        // The last rows were never reached.
        EXPECT_EQ(many[229 * 300 + 150][0], 150 * 219 + 229 * 31) << "kind " << type;
    }
}

// The two-tone with the band laying its alphas, as every band kernel may.
class NichiWithAlphas : public FilterNichiWithData {
public:
    bool UsesChannelsOnly() override { return false; }
};

TEST_F(TwoToneSplitRun, TheChannelsAloneGiveTheResultAndUndoOfABandWithAlphas) {
    for (int type : {0, 1, 3}) {
        std::vector<Pixel> results[2];
        std::vector<std::uint8_t> streams[2];
        for (int alphas = 0; alphas < 2; ++alphas) {
            VQ::SetParallelThreads(1);
            // A transparent corner, a half-transparent band and an edge.
            MakeLabel(200, 150, [](int x, int y) {
                const auto alpha = static_cast<std::uint16_t>(x + y < 40 ? 0 : y > 100 ? 0x8000 : 0xFFFF);
                return Pixel{static_cast<std::uint16_t>(x * 300 + y * 20), static_cast<std::uint16_t>(x < 90 ? 9000 : 50000),
                             static_cast<std::uint16_t>(y * 400), alpha};
            });
            const std::vector<Pixel> before = Pixels();
            FilterNichiWithData* filter = alphas ? new NichiWithAlphas : new FilterNichiWithData;
            filter->type = type;
            filter->threshold = 120 * 257;
            ASSERT_TRUE(Run(filter)) << "kind " << type;
            results[alphas] = Pixels();
            VQ::FBitmap::UndoBase* undo = command->Environment().KeptUndo();
            ASSERT_NE(undo, nullptr) << "kind " << type;
            if (auto* group = dynamic_cast<VQ::FBitmap::UndoAry*>(undo)) {
                streams[alphas] = VQ::testing_layers::StepStreamBytes(*group);
            } else if (auto* serial = dynamic_cast<VQ::FBitmap::UndoFBitmapSerial*>(undo)) {
                for (const VQ::ChainArc* stream : {serial->DeltaStream(), serial->SwapStream()}) {
                    const std::vector<std::uint8_t> bytes = VQ::testing_layers::StreamBytes(*stream);
                    streams[alphas].insert(streams[alphas].end(), bytes.begin(), bytes.end());
                }
            }
            undo->Undo(true);
            EXPECT_TRUE(Pixels() == before) << "kind " << type << " undone";
        }
        EXPECT_TRUE(results[0] == results[1]) << "kind " << type;
        EXPECT_FALSE(streams[0].empty()) << "kind " << type;
        EXPECT_TRUE(streams[0] == streams[1]) << "kind " << type << ": the undo records differ";
    }
}

}  // namespace two_tone_split_run_test
