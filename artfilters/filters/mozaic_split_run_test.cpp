// The mosaic's cells split over the threads: where a band is wide enough for
// the threads given, squares and triangles of the first kind share out their
// cells; every other run stays on the calling thread. Through the real
// command and worker, a split run gives the one-thread pixels and undo stream
// bytes, and a stop at the first progress step leaves what the one-thread
// run leaves.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_mozaic.h"
#include "artfilters/framework/filter_base.h"
#include "engine/core/parallel_pieces.h"
#include "engine/layers/testing/undo_test_support.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/tile_stream_undo.h"

namespace mozaic_split_run_test {

using cell_filter_test_support::Pixel;

// The mosaic with every band's cells split, however narrow.
class SplitMozaic : public FilterMozaicWithData {
public:
    bool CellsWorthSplitting(std::int64_t, int, int threads) const override { return threads > 1; }
};

struct Outcome {
    std::vector<Pixel> pixels;
    std::vector<std::uint8_t> undo;
};

class MozaicSplitRun : public cell_filter_test_support::CellFilterRun {
protected:
    void TearDown() override {
        VQ::SetParallelThreads(0);
        VQ::SetSplitAtAnySize(false);
        CellFilterRun::TearDown();
    }

    // A transparent corner, a half-transparent band, an edge of colours.
    void MakePicture() {
        MakeLabel(310, 230, [](int x, int y) {
            const auto alpha = static_cast<std::uint16_t>(x + y < 40 ? 0 : y > 180 ? 0x8000 : 0xFFFF);
            return Pixel{static_cast<std::uint16_t>(x * 219 + y * 31), static_cast<std::uint16_t>(y * 280),
                         static_cast<std::uint16_t>((x ^ y) * 97), alpha};
        });
    }

    Outcome After(int kind, int threads, bool stop) {
        VQ::SetParallelThreads(threads);
        VQ::SetSplitAtAnySize(true);
        MakePicture();
        const std::int32_t record[kMozaicRecordFields] = {kMozaicRecordId, kind, 9, 13, 0, 1};
        auto* filter = new SplitMozaic;
        filter->Configure(record);
        Run(filter, stop);
        Outcome out;
        out.pixels = Pixels();
        if (auto* serial = dynamic_cast<VQ::FBitmap::UndoFBitmapSerial*>(command->Environment().KeptUndo())) {
            for (const VQ::ChainArc* stream : {serial->DeltaStream(), serial->SwapStream()}) {
                const std::vector<std::uint8_t> bytes = VQ::testing_layers::StreamBytes(*stream);
                out.undo.insert(out.undo.end(), bytes.begin(), bytes.end());
            }
        } else if (auto* group = dynamic_cast<VQ::FBitmap::UndoAry*>(command->Environment().KeptUndo())) {
            out.undo = VQ::testing_layers::StepStreamBytes(*group);
        }
        return out;
    }
};

// Squares, triangles of the first kind (both split their cells) and of the
// second, and hexagons (which never do).
TEST_F(MozaicSplitRun, ManyThreadsGiveTheOneThreadPixelsAndUndo) {
    for (int kind : {0, 1, 2, 4}) {
        const Outcome one = After(kind, 1, false);
        const Outcome many = After(kind, 4, false);
        EXPECT_TRUE(one.pixels == many.pixels) << "kind " << kind;
        EXPECT_FALSE(one.undo.empty()) << "kind " << kind;
        EXPECT_TRUE(one.undo == many.undo) << "kind " << kind << ": the undo records differ";
    }
}

TEST_F(MozaicSplitRun, AStopAtTheFirstStepLeavesWhatOneThreadLeaves) {
    for (int kind : {0, 1}) {
        const Outcome one = After(kind, 1, true);
        const Outcome many = After(kind, 4, true);
        EXPECT_TRUE(one.pixels == many.pixels) << "kind " << kind;
        EXPECT_TRUE(one.undo == many.undo) << "kind " << kind;
        // The far corner was never reached (squares run on the transposed image).
        EXPECT_EQ(many.pixels[229 * 310 + 300][0], static_cast<std::uint16_t>(300 * 219 + 229 * 31)) << "kind " << kind;
    }
}

// The band's width (its rows' length: the layer's height on the transposed
// image), the band's rows and the threads decide; only squares and triangles
// of the first kind share out their cells at all.
TEST(MozaicSplitChoice, WideEnoughBandsOfSplittingShapesSplitOnTheThreadsGiven) {
    struct Case {
        int kind, s1, s2, width, height, threads;
        bool split;
    };
    const Case cases[] = {
        {0, 16, 16, 2000, 64, 2, true},   {0, 16, 16, 1417, 64, 2, false}, {0, 16, 16, 857, 64, 2, false},
        {0, 16, 16, 1417, 64, 8, true},   {0, 16, 16, 857, 64, 8, false},  {0, 16, 16, 2000, 64, 1, false},
        {0, 16, 40, 64, 2000, 2, true},   {0, 16, 40, 1417, 64, 2, false}, {1, 16, 16, 2000, 64, 2, true},
        {2, 16, 16, 2000, 64, 8, false},  {4, 16, 16, 2000, 64, 8, false}, {5, 3, 40, 2000, 64, 8, false},
    };
    for (const Case& c : cases) {
        const std::int32_t record[kMozaicRecordFields] = {kMozaicRecordId, c.kind, c.s1, c.s2, 0, 0};
        std::unique_ptr<FilterMozaicWithData> filter(MakeMozaicFilter(record, "Z:\\none\\"));
        std::unique_ptr<VQ::FBitmap> layer(VQ::NewRGBLayer(c.width, c.height, true, false, 16));
        filter->layer = layer.get();
        VQ::SetParallelThreads(c.threads);
        VQ::SetSplitAtAnySize(true);
        EXPECT_EQ(filter->BandWorthSplitting(), c.split)
            << "kind " << c.kind << " " << c.s1 << "x" << c.s2 << " on " << c.width << "x" << c.height << ", "
            << c.threads << " threads";
    }
    VQ::SetParallelThreads(0);
    VQ::SetSplitAtAnySize(false);
}

}  // namespace mozaic_split_run_test
