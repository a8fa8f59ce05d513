// Stained glass: seeds from a fixed clock, the nearest seeds, the edge
// factor, the widened top margin, and runs with one and two clock values.
#include <gtest/gtest.h>

#include <thread>

#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_stained_glass.h"
#include "engine/core/msvc_runtime.h"

namespace filter_stained_glass_test {

using namespace cell_filter_test_support;

std::uint32_t g_seconds = 1000;
std::uint32_t FixedSeconds() { return g_seconds; }

// Fixes the filter's clock for a test.
struct FixedClock {
    explicit FixedClock(std::uint32_t s) {
        g_seconds = s;
        FilterStainedGlass::clock = &FixedSeconds;
    }
    ~FixedClock() { FilterStainedGlass::clock = saved; }
    FilterStainedGlass::Clock saved = FilterStainedGlass::clock;
};

std::unique_ptr<FilterStainedGlassWithData> Stained(int size, int edge, int fluct) {
    const std::int32_t record[kStainedRecordFields] = {kStainedRecordId, size, edge, fluct};
    return std::unique_ptr<FilterStainedGlassWithData>(MakeStainedGlassFilter(record));
}

TEST(StainedGlass, ConfigureAndMarginsClampAndWidenTheTop) {
    auto f = Stained(300, 100, 0);
    EXPECT_FLOAT_EQ(f->w, 75.0f);
    f->Configure(2, -3, 7);
    EXPECT_EQ(f->size, 4);
    EXPECT_EQ(f->edgeRatio, 0);
    EXPECT_TRUE(f->fluctuation);
    EXPECT_FLOAT_EQ(f->w, 0.5f);
    f->Configure(400, 150, 0);
    EXPECT_EQ(f->size, 300);
    EXPECT_EQ(f->edgeRatio, 100);
    f->Configure(10, 5, 0);
    EXPECT_FLOAT_EQ(f->w, 0.6f);  // 0.125, raised
    f->Configure(40, 20, 0);
    std::int32_t t, b, l, r, step, kind;
    f->GetMargins(&t, &b, &l, &r, &step, &kind);
    EXPECT_EQ(t, 81);
    EXPECT_EQ(b, 80);
    EXPECT_EQ(l, 40);
    EXPECT_EQ(r, 40);
    EXPECT_EQ(step, 40);
    std::int32_t record[kStainedRecordFields] = {kStainedRecordId, 1, 500, -2};
    ClampStainedRecord(record);
    EXPECT_EQ(record[1], 4);
    EXPECT_EQ(record[2], 100);
    EXPECT_EQ(record[3], 1);
    const std::int32_t other[kStainedRecordFields] = {3471, 40, 20, 0};
    EXPECT_EQ(MakeStainedGlassFilter(other), nullptr);
}

TEST(StainedGlass, SeedsComeFromTheClockOnePerCell) {
    const FixedClock clock(1234);
    auto f = Stained(4, 20, 0);
    std::int32_t t, b, l, r, step, kind;
    f->GetMargins(&t, &b, &l, &r, &step, &kind);
    f->LaySeeds(10, 8);  // 2 + 1 columns (the last at x 9), 2 rows
    EXPECT_EQ(f->cellsAcross, 3);
    EXPECT_EQ(f->cellsDown, 2);
    // The same generator by hand: y first, then x, offsets 0..2 at size 4.
    VQ::MsSrand(1234);
    for (int i = 0; i < 13; ++i) VQ::MsRand();
    ASSERT_EQ(f->seeds.size(), 6u);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            const int y = row * 4 + VQ::MsRand() % 3;
            const int x = col * 4 + VQ::MsRand() % 3;
            const auto& s = f->seeds[static_cast<std::size_t>(row * 3 + col)];
            EXPECT_EQ(s.x, std::min(x, 9));
            EXPECT_EQ(s.y, std::min(y, 7));
            EXPECT_LE(s.x - col * 4, 2);
        }
    // An area narrower than a cell still has two columns, the second on the
    // last pixel column.
    f->Configure(40, 20, 0);
    f->LaySeeds(30, 100);
    EXPECT_EQ(f->cellsAcross, 2);
    EXPECT_EQ(f->seeds[1].x, 29);
}

TEST(StainedGlass, NearestSeedsAndEdgeFactors) {
    auto f = Stained(10, 20, 0);
    f->W = f->H = 30;
    f->far = 900;
    f->cellsAcross = f->cellsDown = 3;
    f->seeds = {{2, 2}, {15, 5}, {25, 5}, {5, 15}, {15, 15}, {25, 15}, {5, 25}, {15, 25}, {25, 25}};
    int best, second;
    f->Nearest(14, 14, &best, &second);
    EXPECT_EQ(best, 4);
    EXPECT_EQ(second, 3);  // 3 and 1 tie at 9.06: the earlier visited (3) stays
    f->Nearest(10, 15, &best, &second);
    EXPECT_EQ(best, 4);  // 4 and 3 tie at 5: 4 is visited first
    EXPECT_EQ(second, 3);
    // Edge ratio 0 (w 0.5): 0.25 from the bisector x = 10 gives 0.75.
    f->Configure(10, 0, 0);
    f->seeds[3] = {5, 15};
    f->seeds[4] = {15, 15};
    EXPECT_FLOAT_EQ(f->EdgeFactor(10, 15, 4, 3), 0.5f);  // on the border
    EXPECT_FLOAT_EQ(f->EdgeFactor(14, 15, 4, 3), 1.0f);
    // w >= 1: size 300 and ratio 100 give w 75; a solid line more than one
    // pixel inside, a ramp in the last pixel.
    auto big = Stained(300, 100, 0);
    big->W = big->H = 900;
    big->far = 810000;
    big->cellsAcross = big->cellsDown = 3;
    big->seeds = {{0, 0}, {450, 0}, {900, 0}, {0, 450}, {150, 450}, {600, 450}, {0, 900}, {450, 900}, {900, 900}};
    // Seeds 4 (150) and 5 (600) at y 450: the bisector is x = 375.
    EXPECT_FLOAT_EQ(big->EdgeFactor(365, 450, 4, 5), -1.0f);
    EXPECT_NEAR(big->EdgeFactor(301, 450, 4, 5), 1.0f - (75.0f - 74.0f), 1e-5);
    EXPECT_FLOAT_EQ(big->EdgeFactor(150, 450, 4, 4), 1.0f);
    // w < 1 (size 10, ratio 20: w 0.6): at most down to 1 - w, never black.
    auto small = Stained(10, 20, 0);
    small->W = small->H = 30;
    small->far = 900;
    small->cellsAcross = small->cellsDown = 3;
    small->seeds = f->seeds;
    EXPECT_NEAR(small->EdgeFactor(10, 15, 4, 3), 0.4f, 1e-6);
}

class StainedRun : public CellFilterRun {};

TEST_F(StainedRun, ClockValuesDecideTheBytesAndEveryPixelIsOpaque) {
    const auto run = [&](std::uint32_t seconds) {
        const FixedClock clock(seconds);
        MakeLabel(48, 48, Photo);
        EXPECT_TRUE(Run(Stained(8, 20, 1).release()));
        return Pixels();
    };
    const std::vector<Pixel> a = run(5000), b = run(5000), c = run(5001);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    for (const Pixel& p : a) ASSERT_EQ(p[3], 0xFFFF);  // the transparent corner too
}

TEST_F(StainedRun, ATallBandReadsItsWidenedTopMarginSafely) {
    // Size 40 over 64-row tiles: the old margin (40 rows, one tile) did not
    // reach 81 rows above a band; under ASan a read there would fail.
    const FixedClock clock(77);
    MakeLabel(100, 300, Photo);
    EXPECT_TRUE(Run(Stained(40, 20, 0).release()));
    EXPECT_EQ(At(50, 299)[3], 0xFFFF);
}

TEST_F(StainedRun, StopsAtAProgressStepWhenTold) {
    const FixedClock clock(77);
    MakeLabel(48, 200, Photo);
    const Pixel low = At(20, 199);
    Run(Stained(8, 20, 0).release(), true);
    EXPECT_EQ(At(20, 199), low);
}

}  // namespace filter_stained_glass_test
