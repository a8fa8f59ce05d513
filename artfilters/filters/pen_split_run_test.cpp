// Pen drawing on a band wide and tall enough that its split run makes its
// tones, its black and white strokes and its painting over the threads: the
// many-thread run paints what the one-thread run paints, in every direction
// and both types, dark strokes above the picture left out as on one thread.
// The program keeps the pen on one thread (the split finishes no sooner on
// the machines measured); the runs here take the split road all the same.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_gpen.h"
#include "artfilters/filters/painterly_common.h"
#include "engine/core/parallel_pieces.h"

namespace pen_split_run_test {

using cell_filter_test_support::Pixel;

// The pen with its band split over the threads.
class SplitPen : public FilterGPenWithData {
public:
    using FilterGPenWithData::FilterGPenWithData;
    bool BandWorthSplitting() override { return true; }
};

class PenSplitRun : public cell_filter_test_support::CellFilterRun {
protected:
    void SetUp() override {
        CellFilterRun::SetUp();
        SetPainterlySeedClock([] { return 777u; });
    }
    void TearDown() override {
        VQ::SetParallelThreads(0);
        VQ::SetSplitAtAnySize(false);
        SetPainterlySeedClock(nullptr);
        CellFilterRun::TearDown();
    }
    // Dark and light areas, fine grain and a black band at the top (dark
    // strokes from the margin above would run into it).
    std::vector<Pixel> After(int type, int amount, int direction, int threads) {
        VQ::SetParallelThreads(threads);
        VQ::SetSplitAtAnySize(true);
        MakeLabel(900, 170, [](int x, int y) {
            if (y < 6) return Pixel{0, 0, 0, 0xFFFF};
            const auto v = static_cast<std::uint16_t>(((x / 90 + y / 40) % 3) * 30000 + (x * 37 + y * 101) % 4000);
            return Pixel{v, static_cast<std::uint16_t>(v / 2 + x * 11), static_cast<std::uint16_t>(65535 - v), 0xFFFF};
        });
        EXPECT_TRUE(Run(new SplitPen(type, amount, 40, direction)));
        return Pixels();
    }
};

TEST_F(PenSplitRun, ManyThreadsPaintWhatOneThreadPaints) {
    struct Case {
        int type, amount, direction;
    };
    const Case cases[] = {{0, 50, 0}, {0, 80, 1}, {0, 30, 2}, {0, 50, 3}, {1, 60, 1}, {1, 50, 3}};
    for (const Case& c : cases) {
        const std::vector<Pixel> one = After(c.type, c.amount, c.direction, 1);
        const std::vector<Pixel> many = After(c.type, c.amount, c.direction, 4);
        EXPECT_TRUE(one == many) << "type " << c.type << " amount " << c.amount << " direction " << c.direction;
        // Strokes were painted: black or coloured pixels among the white.
        int painted = 0;
        for (const Pixel& p : one) painted += p[0] != 0xFFFF || p[1] != 0xFFFF || p[2] != 0xFFFF;
        EXPECT_GT(painted, 1000) << "type " << c.type << " direction " << c.direction;
    }
}

}  // namespace pen_split_run_test
