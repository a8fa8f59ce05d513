/*
 * Checks the scaler set-up against sample layers of known size: how the two factors pick a mode
 * and factor, the rounding of ScaledAxisSize, and the position tables with and without smoothing.
 * It also checks that reduce spans and enlarge steps walk the whole source, how the work grid and
 * row buffer grow with the factors, and which state survives a rebuild. The remaining tests cover
 * factors bounded from outside, refusal of oversized layers and a scaler without a layer. Expected
 * values in the later tests follow from the arithmetic of WorkTiles and BuildSteps, traced in the
 * comments below.
 */
#include "engine/display/fb_free_blk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/testing/sample_layer.h"

namespace {

using VQ::FBFreeBlk;
using VQ::ScalePos;

// The table gets 64 spare entries past count, the same margin the scaler adds, so the first spare
// entry can be checked.
std::vector<ScalePos> Positions(int count, int length, bool smooth) {
    std::vector<ScalePos> table(static_cast<std::size_t>(count) + 64);
    VQ::BuildScalePositions(table.data(), count, length, static_cast<int>(table.size()), smooth);
    return table;
}

// Only the first expected.size() entries are compared; any later entry is left unchecked.
void ExpectPositions(const std::vector<ScalePos>& table, const std::vector<std::pair<int, int>>& expected) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table[i].index, expected[i].first) << "entry " << i;
        EXPECT_EQ(table[i].fraction, expected[i].second) << "entry " << i;
    }
}

// 1/16 stays free because the factor must be below 16, 1/15 reduces by 15, and 0.4 has inverse
// 2.5. Unequal factors are free even when each one is whole, and a factor of exactly 1 still
// counts as reducing.
TEST(ScalerModeTest, ModeAndFactorFollowTheTwoScales) {
    struct Case {
        double sx, sy;
        int mode, factor;
    };
    const Case cases[] = {
        {1.0, 1.0, FBFreeBlk::ModeCopy, 1},      {1.0, 2.0, FBFreeBlk::ModeFree, 1},
        {0.25, 0.25, FBFreeBlk::ModeReduce, 4},  {0.0625, 0.0625, FBFreeBlk::ModeFree, 1},
        {4.0, 4.0, FBFreeBlk::ModeEnlarge, 4},   {0.5, 0.25, FBFreeBlk::ModeFree, 1},
        {1.0 / 15, 1.0 / 15, FBFreeBlk::ModeReduce, 15}, {3.0, 3.0, FBFreeBlk::ModeEnlarge, 3},
        {1.5, 1.5, FBFreeBlk::ModeFree, 1},      {0.4, 0.4, FBFreeBlk::ModeFree, 1},
    };
    VQ::testing_layers::SampleLayer layer(100, 60);
    for (const Case& c : cases) {
        FBFreeBlk scaler(&layer, c.sx, c.sy, true);
        EXPECT_EQ(scaler.SamplingMode(), c.mode) << c.sx << " x " << c.sy;
        EXPECT_EQ(scaler.SamplingFactor(), c.factor) << c.sx << " x " << c.sy;
        EXPECT_EQ(scaler.ReducesX(), c.sx <= 1.0);
        EXPECT_EQ(scaler.ReducesY(), c.sy <= 1.0);
    }
}

// 33.3 becomes 34 and 7.5 becomes 8, while an exact 50 stays 50. NaN and negative factors give 0,
// and infinity saturates to INT_MAX.
TEST(ScalerSizeTest, ProductsJustAboveAnIntegerDoNotGainAPixel) {
    EXPECT_EQ(VQ::ScaledAxisSize(0.333, 100), 34);
    EXPECT_EQ(VQ::ScaledAxisSize(0.5, 100), 50);
    EXPECT_EQ(VQ::ScaledAxisSize(1.0, 7), 7);
    EXPECT_EQ(VQ::ScaledAxisSize(2.5, 3), 8);
    EXPECT_EQ(VQ::ScaledAxisSize(1.0, 0), 0);
    EXPECT_EQ(VQ::ScaledAxisSize(std::numeric_limits<double>::quiet_NaN(), 10), 0);
    EXPECT_EQ(VQ::ScaledAxisSize(-2.0, 10), 0);
    EXPECT_EQ(VQ::ScaledAxisSize(std::numeric_limits<double>::infinity(), 10), INT_MAX);
}

// Fractions are in sixteenths. Smoothing steps by (3 - 1) / (9 - 1) = 4/16, so the last output
// lands on source pixel 2. Without it the step is 3/9, about 5.33, truncated to 5 and 10. In both
// cases the first spare entry is the source length, 3.
TEST(ScalePositionsTest, EnlargementWithAndWithoutSmoothing) {
    ExpectPositions(Positions(9, 3, true),
                    {{0, 0}, {0, 4}, {0, 8}, {0, 12}, {1, 0}, {1, 4}, {1, 8}, {1, 12}, {2, 0}, {3, 0}});
    ExpectPositions(Positions(9, 3, false),
                    {{0, 0}, {0, 5}, {0, 10}, {1, 0}, {1, 5}, {1, 10}, {2, 0}, {2, 5}, {2, 10}, {3, 0}});
}

// A one-pixel source maps every output to 0 with 1 as the first spare. Equal sizes give the
// identity, and 10 to 4 steps by 2 and 8/16.
TEST(ScalePositionsTest, OnePixelSourceIdentityAndSpareEntries) {
    const auto single = Positions(5, 1, true);
    ExpectPositions(single, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}});
    EXPECT_EQ(single.back().index, 1);
    ExpectPositions(Positions(4, 4, false), {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    // Reduction of 10 to 4: 2.5 source pixels per output pixel.
    ExpectPositions(Positions(4, 10, true), {{0, 0}, {2, 8}, {5, 0}, {7, 8}, {10, 0}});
}

// With capacity 3 the fourth slot keeps its marker even though 100 outputs were asked for. A
// zero-length source gives index 0, and a null table must simply return.
TEST(ScalePositionsTest, NeverWritesPastTheCapacity) {
    std::vector<ScalePos> table(4, ScalePos{-7, -7});
    VQ::BuildScalePositions(table.data(), 100, 10, 3, true);
    EXPECT_EQ(table[3].index, -7);
    VQ::BuildScalePositions(table.data(), 5, 0, 3, true);
    EXPECT_EQ(table[2].index, 0);
    VQ::BuildScalePositions(nullptr, 5, 5, 5, true);
}

class ScalerSetupTest : public ::testing::Test {
protected:
    VQ::testing_layers::SampleLayer layer{100, 70};
};

// X at 1.0 reduces even though the mode is free, so it has 128 spans (100 rounded up to a tile)
// and no enlarge steps. Each whole pixel has weight 256 and advances 4 samples, and entry 100 ends
// the spans with interior -1 and zero advance and weight.
TEST_F(ScalerSetupTest, IdentityScaleGivesIdentityTablesAndWholeSpans) {
    FBFreeBlk scaler(&layer, 1.0, 2.0, true);
    ASSERT_EQ(scaler.XPositions().Count(), 100 + 64);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(scaler.XPositions()[i].index, i);
    const auto& spans = scaler.XReduceSteps();
    ASSERT_EQ(spans.Count(), 128);
    EXPECT_EQ(scaler.XEnlargeSteps().Count(), 0);
    for (int j = 0; j < 100; ++j) {
        EXPECT_EQ(spans[j].startFraction, 0);
        EXPECT_EQ(spans[j].endFraction, 0);
        EXPECT_EQ(spans[j].interior, 0);
        EXPECT_EQ(spans[j].weightOrAdvance, 256);
        EXPECT_EQ(spans[j].advance, 4);
    }
    EXPECT_EQ(spans[100].interior, -1);
    EXPECT_EQ(spans[100].weightOrAdvance, 0);
    EXPECT_EQ(spans[100].advance, 0);
}

// Every source pixel is shared out exactly once: the footprints of the
// spans add up to the whole source, and the advances walk it.
TEST_F(ScalerSetupTest, ReduceSpansCoverTheSourceExactlyOnce) {
    // A span's footprint in sixteenths is 16 minus the start fraction, plus 16 per interior pixel,
    // plus the end fraction, and its weight is 4096 divided by it, for example 4096 / 16 = 256 for
    // one whole pixel. On Y the weight field holds the advance in work-area samples, so the
    // advances sum to 70 rows of WorkWidth.
    for (double s : {1.0, 0.75, 0.5, 0.333, 0.1, 1.0 / 64}) {
        FBFreeBlk scaler(&layer, s, s, true);
        const auto& x = scaler.XReduceSteps();
        const auto& y = scaler.YReduceSteps();
        int footprint = 0, advanced = 0, rowsAdvanced = 0;
        for (int j = 0; j < scaler.ScaledWidth(); ++j) {
            const int f = 16 - x[j].startFraction + 16 * x[j].interior + x[j].endFraction;
            footprint += f;
            advanced += x[j].advance;
            EXPECT_EQ(x[j].weightOrAdvance, 4096 / f) << s;
        }
        for (int j = 0; j < scaler.ScaledHeight(); ++j) rowsAdvanced += y[j].weightOrAdvance;
        EXPECT_EQ(footprint, 16 * 100) << s;
        EXPECT_EQ(advanced, 4 * 100) << s;
        EXPECT_EQ(rowsAdvanced, 70 * scaler.WorkWidth()) << s;
    }
}

// The sizes are 250 by 210. Entry k + 1 holds the step for output k, advancing by 4 samples per
// column or WorkWidth per row, so the running column and row must equal each position index and
// end at 100 and 70. Kernels follow the fraction only when smoothing is on.
TEST_F(ScalerSetupTest, EnlargeStepsFollowThePositionTable) {
    for (bool smooth : {true, false}) {
        FBFreeBlk scaler(&layer, 2.5, 3.0, smooth);
        const auto& x = scaler.XEnlargeSteps();
        const auto& y = scaler.YEnlargeSteps();
        ASSERT_EQ(x.Count(), 250 / 64 * 64 + 64 + 1);
        ASSERT_EQ(y.Count(), 210 / 64 * 64 + 64 + 1);
        EXPECT_EQ(x[0].advance, 4);
        EXPECT_EQ(y[0].advance, scaler.WorkWidth());
        int column = 0, row = 0;
        for (int k = 0; k < scaler.ScaledWidth(); ++k) {
            const ScalePos& p = scaler.XPositions()[k];
            EXPECT_EQ(column, p.index) << k;
            EXPECT_EQ(x[k + 1].fraction, p.fraction);
            const auto expected = smooth ? VQ::HorizontalKernelsAt(p.fraction) : VQ::NearestHorizontalKernels();
            EXPECT_EQ(x[k + 1].kernels.alpha16, expected.alpha16);
            EXPECT_EQ(x[k + 1].kernels.colour8, expected.colour8);
            column += x[k + 1].advance / 4;
        }
        for (int k = 0; k < scaler.ScaledHeight(); ++k) {
            EXPECT_EQ(row, scaler.YPositions()[k].index) << k;
            row += y[k + 1].advance / scaler.WorkWidth();
        }
        EXPECT_EQ(column, 100);
        EXPECT_EQ(row, 70);
    }
}

// 1.0 gives span 64 and 2 tiles. 0.5 gives span 128 and 3 tiles, 2.0 gives span 32 and 2 tiles,
// 0.3 gives 214 and 5 tiles, and 0.25 gives 256 and 5 tiles. The row buffer is 4 + floor(64 / sx)
// pixels when reducing (213 for 0.3) and 66 when enlarging, times four samples.
TEST_F(ScalerSetupTest, WorkAreaAndRowBufferFollowTheScales) {
    struct Case {
        double sx, sy;
        int columns, rows, rowSamples;
    };
    const Case cases[] = {
        {1.0, 1.0, 2, 2, (4 + 64) * 4},
        {0.5, 2.0, 3, 2, (4 + 128) * 4},
        {0.3, 0.25, 5, 5, (4 + 213) * 4},
        {3.0, 0.5, 2, 3, 66 * 4},
    };
    for (const Case& c : cases) {
        FBFreeBlk scaler(&layer, c.sx, c.sy, true);
        EXPECT_EQ(scaler.WorkColumns(), c.columns) << c.sx;
        EXPECT_EQ(scaler.WorkRows(), c.rows) << c.sy;
        EXPECT_EQ(scaler.WorkWidth(), c.columns * 64);
        EXPECT_EQ(scaler.PlaneSize(), c.columns * 64 * c.rows * 64);
        EXPECT_EQ(scaler.BandSize(), c.columns * 4096);
        EXPECT_EQ(scaler.TileRecords().Count(), c.columns * c.rows);
        EXPECT_EQ(scaler.RowBuffer().Count(), c.rowSamples) << c.sx;
    }
}

// 0.4 and 0.45 both give a 4 by 4 grid (spans 160 and 143), so the record state survives the
// rebuild. 0.2 gives span 320 and 6 by 6 cells, so the records are reallocated and zeroed.
TEST_F(ScalerSetupTest, RebuildClearsFlagsAndKeepsRecordsOfTheSameSize) {
    FBFreeBlk scaler(&layer, 0.4, 0.4, true);
    scaler.TileRecords()[0].state = 2;
    scaler.SetCachedSource(true);
    scaler.SetWorkPrepared(true);
    scaler.SetScaleFactors(0.45, 0.45);
    scaler.Rebuild();
    EXPECT_FALSE(scaler.HasCachedSource());
    EXPECT_FALSE(scaler.WorkPrepared());
    EXPECT_EQ(scaler.TileRecords()[0].state, 2);
    scaler.SetScaleFactors(0.2, 0.2);
    scaler.Rebuild();
    EXPECT_EQ(scaler.TileRecords()[0].state, 0);
}

// Width 3 at factor 3 gives 9 outputs, the same table as the smoothing test, so entry 1 holds 4
// with smoothing and 5 without.
TEST_F(ScalerSetupTest, ChangingTheSmoothSwitchRebuildsThePositions) {
    layer.width = 3;
    FBFreeBlk scaler(&layer, 3.0, 3.0, true);
    EXPECT_EQ(scaler.XPositions()[1].fraction, 4);
    scaler.SetSmooth(false);
    EXPECT_EQ(scaler.XPositions()[1].fraction, 5);
}

// NaN becomes 1, so the width stays 100, and 0 becomes kMinScale. 1e300 becomes 64 (6400 pixels)
// and -inf becomes 1/64, which gives a 2 by 65 grid.
TEST_F(ScalerSetupTest, ScalesFromOutsideAreBounded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    FBFreeBlk notANumber(&layer, nan, 0.0, true);
    EXPECT_EQ(notANumber.ScaleX(), 1.0);
    EXPECT_EQ(notANumber.ScaleY(), FBFreeBlk::kMinScale);
    EXPECT_EQ(notANumber.ScaledWidth(), 100);
    FBFreeBlk huge(&layer, 1e300, -std::numeric_limits<double>::infinity(), false);
    EXPECT_EQ(huge.ScaleX(), FBFreeBlk::kMaxScale);
    EXPECT_EQ(huge.ScaledWidth(), 6400);
    EXPECT_LE(huge.WorkCells(), 66 * 66);
}

// (2^20 + 1) * 2 is past 2^21, so the rebuild raises an error and the old 200-pixel set-up with
// its 264 entries stays. A zero width and a negative height then give empty axes that hold only
// the 64 spare entries.
TEST_F(ScalerSetupTest, OversizedScaledLayerIsRefusedAndTheOldSetupStays) {
    FBFreeBlk scaler(&layer, 2.0, 2.0, true);
    layer.width = (1 << 20) + 1;
    EXPECT_THROW(scaler.Rebuild(), VQ::Err);
    EXPECT_EQ(scaler.ScaledWidth(), 200);
    EXPECT_EQ(scaler.XPositions().Count(), 264);
    layer.width = 0;
    layer.height = -5;
    scaler.Rebuild();
    EXPECT_EQ(scaler.ScaledWidth(), 0);
    EXPECT_EQ(scaler.ScaledHeight(), 0);
    EXPECT_EQ(scaler.XPositions().Count(), 64);
    EXPECT_EQ(scaler.XPositions()[0].index, 0);
}

// Without a layer Rebuild returns at once, so sizes stay 0 and no buffer is allocated.
TEST(ScalerWithoutLayerTest, SetupDoesNothing) {
    FBFreeBlk scaler(nullptr, 0.5, 0.5, true);
    EXPECT_EQ(scaler.ScaledWidth(), 0);
    EXPECT_EQ(scaler.XPositions().Count(), 0);
    EXPECT_EQ(scaler.RowBuffer().Count(), 0);
}

}  // namespace
