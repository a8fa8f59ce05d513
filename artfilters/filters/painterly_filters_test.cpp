// The painterly filters on small labels through their real engine bases and
// the worker of the filter commands (whose random generator starts afresh
// with every run): values worked by hand from the algorithms, the record
// clamps, repeatability and stopping at a progress step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "artfilters/filters/filter_carpet.h"
#include "artfilters/filters/filter_gpen.h"
#include "artfilters/filters/filter_oilpicture.h"
#include "artfilters/filters/filter_pileup.h"
#include "artfilters/filters/filter_thorn.h"
#include "artfilters/filters/filter_wrinkles.h"
#include "artfilters/filters/painterly_common.h"
#include "artfilters/framework/filter_base.h"
#include "artfilters/testing/filter_test_host.h"
#include "engine/core/color_values.h"
#include "engine/core/fcolor.h"
#include "engine/core/msvc_runtime.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace painterly_filters_test {

// One pixel: three channels and alpha.
struct Pixel {
    // At copies only as many channels as the layer has and leaves the rest 0.
    std::uint16_t c[3] = {0, 0, 0};
    std::uint16_t alpha = 0;
    // The defaulted equality compares all four values, which lets EXPECT_EQ compare pixels and
    // whole pixel vectors.
    bool operator==(const Pixel&) const = default;
};

using PictureFn = std::function<Pixel(int x, int y)>;

// A colourful opaque picture: every pixel differs from its neighbours.
Pixel Colourful(int x, int y) {
    Pixel p;
    // At (1, 2) this picture gives 10726, 13600, 15600. c[2] cycles through 50 steps of 1200.
    p.c[0] = static_cast<std::uint16_t>(10000 + x * 700 + y * 13);
    p.c[1] = static_cast<std::uint16_t>(12000 + y * 800);
    p.c[2] = static_cast<std::uint16_t>(((x * 7 + y * 3) % 50) * 1200);
    p.alpha = 0xFFFF;
    return p;
}

class PainterlyRun : public VQ::testing_layers::TiledLayerTest {
protected:
    // The engine filters are installed after the tiled-layer base is set up, before each test
    // builds its labels.
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQ::InstallEngineFilters();
    }
    void TearDown() override {
        // Clearing the clock keeps a fixed seed set in one test from reaching the next.
        SetPainterlySeedClock(nullptr);
        TiledLayerTest::TearDown();
    }
    // A label with one 16-bit RGB layer with alpha drawn by the picture.
    void MakeLabel(int w, int h, const PictureFn& picture) {
        width = w;
        height = h;
        // Resetting the root discards any earlier label, so a test can build and run several
        // labels in turn.
        root.reset(VQ::NewRootLayer(w, h));
        VQ::FBitmap* layer = VQ::NewRGBLayer(w, h, true, false, 16);
        VQ::ChannelValues v;
        v.count = 3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Pixel p = picture(x, y);
                for (int c = 0; c < 3; ++c) v.values[c] = p.c[c];
                layer->SetPixelRaw({x, y}, v, false);
                layer->SetMaskValue({x, y}, p.alpha, false);
            }
        root->AddChild(layer, true);
    }
    // A label with one grey 16-bit layer (one channel, no alpha).
    void MakeGreyLabel(int w, int h) {
        width = w;
        height = h;
        root.reset(VQ::NewRootLayer(w, h));
        VQ::FBitmap* layer = VQ::FBitmap::CreateNBit(w, h, 0, 16, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>(x * 900 + y * 5), false);
        root->AddChild(layer, true);
    }
    // The layer under test is always the root's first child, the one the label functions add.
    VQ::FBitmap* Layer() { return root->GetChild(0); }
    Pixel At(int x, int y) {
        Pixel p;
        VQ::ChannelValues v;
        Layer()->GetPixelRaw({x, y}, v);
        for (int c = 0; c < 3 && c < v.count; ++c) p.c[c] = v.values[c];
        // A layer without a mask reads as fully opaque.
        p.alpha = Layer()->mask ? Layer()->GetMaskValue({x, y}) : 0xFFFF;
        return p;
    }
    std::vector<Pixel> All() {
        std::vector<Pixel> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.push_back(At(x, y));
        return out;
    }
    // Runs the filter on the worker as a command does; answers whether it
    // finished (false when stopped). stopAtStep: ask to stop at that
    // progress message.
    bool Run(VQ::Filter* filter, int stopAtStep = -1) {
        auto host = std::make_shared<artfilters_testing::QueueHost>();
        int steps = 0;
        // Progress messages are counted from 1, so the default stopAtStep of -1 never triggers a
        // stop.
        host->onMessage = [&](int m, std::intptr_t, std::intptr_t) {
            if (m == kFilterMsgProgress && ++steps == stopAtStep) host->SetStop();
        };
        CFilterBase command;
        command.SetHost(host);
        command.Environment().Bind(Layer(), root.get());
        // Every progress step passes the 200 ms gate and reaches the host.
        command.Environment().tickSource = [tick = std::uint32_t{0}]() mutable { return tick += 300; };
        command.StartRun(filter, kFilterRun);
        // The host's messages are pumped until the command reports a run state of 0; a timeout
        // fails the test.
        EXPECT_TRUE(host->PumpUntil([&] { return command.RunState() == 0; }));
        progressSteps = steps;
        // A kept undo shows that the run finished. Only runs without a stop request take it away
        // from the command.
        const bool kept = command.Environment().KeptUndo() != nullptr;
        if (stopAtStep < 0) {
            // Keep the result: the command would otherwise revert it.
            delete command.Environment().TakeKeptUndo();
        }
        return kept;
    }

    // root owns the label; width and height size All, and progressSteps holds the last run's
    // count.
    std::unique_ptr<VQ::FBitmapRoot> root;
    int width = 0, height = 0;
    int progressSteps = 0;
};

// ---- oil painting ---------------------------------------------------------------

std::unique_ptr<FilterOilpictureWithData> Oil(int touch) {
    // The record holds the id, the touch, and a third field left at 0.
    const std::int32_t record[kOilRecordFields] = {kOilRecordId, touch, 0};
    return std::unique_ptr<FilterOilpictureWithData>(MakeOilFilter(record));
}

// A one-channel layer must come out bit for bit unchanged.
TEST_F(PainterlyRun, OilLeavesGreyAndTinyAreasAlone) {
    MakeGreyLabel(40, 40);
    std::vector<std::uint16_t> before;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) before.push_back(Layer()->GetValueRaw({x, y}));
    // release hands the raw filter pointer to the run.
    Run(Oil(5).release());
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(Layer()->GetValueRaw({x, y}), before[y * 40 + x]) << x << "," << y;

    // 2 x 2: S = 4 / 9 = 0, no stroke at all.
    MakeLabel(2, 2, Colourful);
    const std::vector<Pixel> small = All();
    auto filter = Oil(5);
    int dabs = 0;
    // The probe is called once per dab, so counting its calls counts the dabs.
    filter->dabProbe = [&](int, int, int, int) { ++dabs; };
    Run(filter.release());
    EXPECT_EQ(dabs, 0);
    EXPECT_EQ(All(), small);
}

TEST_F(PainterlyRun, OilDabsStayWithinTheirReachAndPaintTheSourceColour) {
    MakeLabel(48, 40, Colourful);
    const std::vector<Pixel> before = All();
    auto filter = Oil(10);  // n = 12: dabs -6..+5 from the chosen point
    // dabs is the touch plus 2, as the record test below also checks.
    ASSERT_EQ(filter->dabs, 12);
    struct Dab {
        int sx, sy, px, py;
    };
    std::vector<Dab> seen;
    filter->dabProbe = [&](int sx, int sy, int px, int py) { seen.push_back({sx, sy, px, py}); };
    Run(filter.release());
    // S = 48 * 40 / 9 = 213 strokes less one, 12 dabs each.
    EXPECT_EQ(seen.size(), 212u * 12u);
    // Starting both bounds at 0, the loop records the most negative and the most positive dab
    // offset from the source point; for n = 12 these should be -6 and +5.
    int low = 0, high = 0;
    for (const Dab& d : seen) {
        low = std::min({low, d.px - d.sx, d.py - d.sy});
        high = std::max({high, d.px - d.sx, d.py - d.sy});
    }
    EXPECT_EQ(low, -6);
    EXPECT_EQ(high, 5);
    // The last dab's point inside the picture shows its source's colour.
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
        if (it->px < 0 || it->py < 0 || it->px >= 48 || it->py >= 40) continue;
        // The source colour comes from the snapshot taken before the run.
        const Pixel src = before[static_cast<std::size_t>(it->sy * 48 + it->sx)];
        const Pixel got = At(it->px, it->py);
        // A later dab's shape may darken it by the shadow's 2560, no more.
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(got.c[c] == src.c[c] || got.c[c] + 2560 == src.c[c] ||
                                                src.c[c] < 2560) << c;
        break;
    }
    // The run must have changed at least one pixel.
    EXPECT_NE(All(), before);
}

TEST_F(PainterlyRun, OilShadowIsDarkerAndTransparentSourcesMakeNoStroke) {
    // Every pixel one colour: the picture takes only it and its shadow.
    MakeLabel(30, 30, [](int, int) { return Pixel{{40000, 2000, 30000}, 0xFFFF}; });
    Run(Oil(3).release());
    int shadows = 0;
    for (const Pixel& p : All()) {
        const bool lit = p == Pixel{{40000, 2000, 30000}, 0xFFFF};
        // The shadow is 2560 below each channel, floored at 0: 40000 gives 37440 and 2000 gives 0.
        const bool shadow = p == Pixel{{37440, 0, 27440}, 0xFFFF};
        ASSERT_TRUE(lit || shadow);
        // The bool adds 0 or 1.
        shadows += shadow;
    }
    EXPECT_GT(shadows, 0);

    // Alpha is 0 everywhere; 0 * y only keeps the lambda's second parameter in use.
    MakeLabel(30, 30, [](int x, int y) { return Pixel{{static_cast<std::uint16_t>(x * 1000), 5, 7}, static_cast<std::uint16_t>(0 * y)}; });
    auto filter = Oil(5);
    int dabs = 0;
    filter->dabProbe = [&](int, int, int, int) { ++dabs; };
    const std::vector<Pixel> before = All();
    Run(filter.release());
    EXPECT_EQ(dabs, 0);
    EXPECT_EQ(All(), before);
}

TEST_F(PainterlyRun, OilRepeatsRunByRunAndStopsAtAProgressStep) {
    MakeLabel(64, 64, Colourful);
    Run(Oil(5).release());
    // Two runs on freshly built, identical labels must match pixel for pixel.
    const std::vector<Pixel> first = All();
    MakeLabel(64, 64, Colourful);
    Run(Oil(5).release());
    EXPECT_EQ(All(), first);
    // 64 * 64 / 144 = 28 steps, 455 / 16 = 28 of them reported; told to
    // stop at the third, the run ends there.
    EXPECT_EQ(progressSteps, 28);
    MakeLabel(64, 64, Colourful);
    // Asked to stop at the third progress message, the run counts no further messages.
    Run(Oil(5).release(), 3);
    EXPECT_EQ(progressSteps, 3);
}

TEST(OilRecord, StoredRecordsAreHeldToTheirRanges) {
    struct Case {
        std::int32_t in[3], out[3];
    };
    // As the cases show, a touch of 0 rises to 1 and 99 falls to 10; the third field goes from -1
    // to 0 and from 7 to 2; in-range values stay.
    const Case cases[] = {{{3167, 0, -1}, {3167, 1, 0}}, {{3167, 99, 7}, {3167, 10, 2}}, {{3167, 5, 1}, {3167, 5, 1}}};
    for (const Case& c : cases) {
        std::int32_t r[3] = {c.in[0], c.in[1], c.in[2]};
        ClampOilRecord(r);
        EXPECT_EQ(std::vector<std::int32_t>(r, r + 3), std::vector<std::int32_t>(c.out, c.out + 3));
        std::unique_ptr<FilterOilpictureWithData> f(MakeOilFilter(c.in));
        ASSERT_NE(f, nullptr);
        // The factory clamps too: a stored touch of 99 makes 10 + 2 = 12 dabs.
        EXPECT_EQ(f->dabs, c.out[1] + 2);
    }
    const std::int32_t other[3] = {3168, 5, 0};
    // Any other record id is refused.
    EXPECT_EQ(MakeOilFilter(other), nullptr);
    // A null record is refused as well.
    EXPECT_EQ(MakeOilFilter(nullptr), nullptr);
}

// ---- thorn --------------------------------------------------------------------------

std::unique_ptr<FilterThornWithData> Thorn(int size, int strength, int direction) {
    // The record holds the id, size, strength and direction.
    const std::int32_t record[kThornRecordFields] = {kThornRecordId, size, strength, direction};
    return std::unique_ptr<FilterThornWithData>(MakeThornFilter(record));
}

TEST(ThornGrid, CellsAreCentredOnTheArea) {
    struct Case {
        int w, h, s;
        ThornGrid grid;
    };
    const Case cases[] = {
        {100, 64, 16, {-6, -8, 7, 5}},  // 2 x 8 >= 16: one more row
        {18, 18, 9, {-4, -4, 2, 2}},
        {8, 8, 8, {-8, -8, 2, 2}},
        {200, 30, 200, {-200, -285, 2, 2}},
    };
    for (const Case& c : cases) {
        // The four values are compared as one vector, so a failure prints all of them at once.
        const ThornGrid g = ThornGridFor(c.w, c.h, c.s);
        EXPECT_EQ((std::vector<int>{g.ox, g.oy, g.nx, g.ny}),
                  (std::vector<int>{c.grid.ox, c.grid.oy, c.grid.nx, c.grid.ny}))
            << c.w << "x" << c.h << " s " << c.s;
    }
}

TEST(ThornGrid, TheThreeDirectionsVisitTwoByTwoCellsInTheirOrders) {
    using Order = std::vector<std::pair<int, int>>;
    // Outwards: the outer cells first.
    EXPECT_EQ(ThornVisitOrder(2, 2, 0), (Order{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    // With three columns and one row, outwards visits both ends before the middle.
    EXPECT_EQ(ThornVisitOrder(3, 1, 0), (Order{{0, 0}, {2, 0}, {1, 0}}));
    // Inwards: the centre first, up to nx and ny inclusive.
    EXPECT_EQ(ThornVisitOrder(2, 2, 1), (Order{{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}, {0, 2}, {1, 2}, {2, 2}}));
    // Random: four checkerboard passes.
    EXPECT_EQ(ThornVisitOrder(2, 2, 2), (Order{{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 1}, {1, 0}, {1, 2}, {0, 1}, {2, 1}}));
}

TEST_F(PainterlyRun, ThornAtStrengthZeroMakesFlatPyramidsLitFromTheUpperLeft) {
    // A flat colour means only the shading can change pixels.
    MakeLabel(64, 64, [](int, int) { return Pixel{{30000, 20000, 60000}, 0xFFFF}; });
    Run(Thorn(16, 0, 0).release());
    // The cell at (8, 8)..(23, 23), its tip at (16, 16).
    const auto shaded = [](int offset) {
        Pixel p{{30000, 20000, 60000}, 0xFFFF};
        for (auto& c : p.c) c = static_cast<std::uint16_t>(std::clamp(c + offset, 0, 65535));
        return p;
    };
    // The top and bottom faces move by the same amount in opposite directions; the left and right
    // faces move half as far.
    EXPECT_EQ(At(16, 10), shaded(13107));   // top
    EXPECT_EQ(At(10, 16), shaded(6553));    // left
    EXPECT_EQ(At(16, 21), shaded(-13107));  // bottom
    EXPECT_EQ(At(21, 16), shaded(-6553));   // right
    // Every cell alike.
    EXPECT_EQ(At(16 + 32, 10 + 16), shaded(13107));
}

TEST_F(PainterlyRun, ThornLeavesTransparentCellsAndTheColumnsPastTheGrid) {
    // The left half transparent: its cells draw nothing.
    MakeLabel(64, 64, [](int x, int y) {
        Pixel p = Colourful(x, y);
        if (x < 32) p.alpha = 0;
        return p;
    });
    const std::vector<Pixel> before = All();
    Run(Thorn(16, 40, 1).release());
    // Column 12 lies in the transparent half, and rows 8..55 there must match the snapshot.
    for (int y = 8; y < 56; ++y) ASSERT_EQ(At(12, y), before[static_cast<std::size_t>(y * 64 + 12)]) << y;
    // A pixel in the opaque half must change.
    EXPECT_NE(At(40, 16), before[16 * 64 + 40]);

    // W = 18, s = 9, outwards: the cells end at column 14.
    MakeLabel(18, 18, Colourful);
    const std::vector<Pixel> narrow = All();
    Run(Thorn(9, 0, 0).release());
    for (int y = 0; y < 18; ++y)
        for (int x = 15; x < 18; ++x) ASSERT_EQ(At(x, y), narrow[static_cast<std::size_t>(y * 18 + x)]) << x << "," << y;
    // A pixel inside the cells does change.
    EXPECT_NE(At(9, 9), narrow[9 * 18 + 9]);
}

TEST_F(PainterlyRun, ThornRepeatsWithTheRandomDirectionAndStops) {
    MakeLabel(64, 48, Colourful);
    // Direction 2 is the random order, which must still repeat run by run.
    Run(Thorn(8, 60, 2).release());
    const std::vector<Pixel> first = All();
    MakeLabel(64, 48, Colourful);
    Run(Thorn(8, 60, 2).release());
    EXPECT_EQ(All(), first);
    // 64 / 8 = 8 (+1) columns by 48 / 8 = 6 (+1) rows, one step per cell.
    MakeLabel(64, 48, Colourful);
    // This run is outwards, stopped at the fourth progress message.
    Run(Thorn(8, 60, 0).release(), 4);
    EXPECT_EQ(progressSteps, 4);
}

TEST(ThornRecord, StoredRecordsAreHeldToTheirRanges) {
    // A size of 2 rises to 8, a strength of 500 falls to 100, and a direction of 9 falls to 2.
    std::int32_t r[4] = {kThornRecordId, 2, 500, 9};
    ClampThornRecord(r);
    EXPECT_EQ(std::vector<std::int32_t>(r, r + 4), (std::vector<std::int32_t>{3183, 8, 100, 2}));
    const std::int32_t wild[4] = {kThornRecordId, 9999, -5, -3};
    // The factory clamps a size of 9999 to 200, and a strength of -5 and a direction of -3 to 0.
    std::unique_ptr<FilterThornWithData> f(MakeThornFilter(wild));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ((std::vector<int>{f->size, f->strength, f->direction}), (std::vector<int>{200, 0, 0}));
    EXPECT_FALSE(f->SkipsTransparent());
    const std::int32_t other[4] = {3184, 8, 15, 2};
    EXPECT_EQ(MakeThornFilter(other), nullptr);
}

// ---- carpet -------------------------------------------------------------------------

std::unique_ptr<FilterCarpetWithData> Carpet(int size, int fluctuation) {
    // The record holds the id, size and fluctuation.
    const std::int32_t record[kCarpetRecordFields] = {kCarpetRecordId, size, fluctuation};
    return std::unique_ptr<FilterCarpetWithData>(MakeCarpetFilter(record));
}

TEST(CarpetSwirls, SeededDrawsLayTheSwirlsAndPointsOutsideStrokeDiagonally) {
    // Seed 1: the generator gives 41, 18467, 6334, 26500 first.
    FilterCarpet carpet(32, 50);
    // Seeding with 1 fixes every draw LaySwirls makes.
    VQ::MsSrand(1);
    carpet.LaySwirls(64, 64);
    const FilterCarpet::Swirl& s = carpet.swirls[0];
    // 41 mod 64, 18467 mod 64, 64 / 8 + 6334 mod 64, 26500 mod 720 - 360.
    EXPECT_EQ((std::vector<int>{s.x, s.y, s.radius, s.twist}), (std::vector<int>{41, 35, 70, 220}));
    // On a 64-wide picture every radius lies in 8..71 and every twist in -360..359.
    for (const FilterCarpet::Swirl& w : carpet.swirls) {
        EXPECT_GE(w.radius, 8);
        EXPECT_LT(w.radius, 8 + 64);
        EXPECT_GE(w.twist, -360);
        EXPECT_LT(w.twist, 360);
    }
    // Outside every swirl: towards the lower right at 45 degrees.
    FilterCarpet far(32, 50);
    // These swirls all sit far from (10, 20) with a radius of 5, so none of them touches it.
    for (FilterCarpet::Swirl& w : far.swirls) w = {1000, 1000, 5, 90};
    const FilterCarpet::Point end = far.StrokeEnd(10, 20);
    // A size of 32 gives 10 + 32 and 20 + 32.
    EXPECT_EQ(end.x, 42.0f);
    EXPECT_EQ(end.y, 52.0f);
    // Inside a swirl the stroke turns; its longer side is the size.
    FilterCarpet one(10, 50);
    for (FilterCarpet::Swirl& w : one.swirls) w = {1000, 1000, 5, 90};
    // The swirl at (20, 20) with a radius of 30 covers (10, 20), which lies 10 away.
    one.swirls[0] = {20, 20, 30, 200};
    const FilterCarpet::Point turned = one.StrokeEnd(10, 20);
    // The larger of the two offsets equals the size of 10.
    EXPECT_FLOAT_EQ(std::max(std::fabs(turned.x - 10), std::fabs(turned.y - 20)), 10.0f);
    // The end is not (20, 30), where the straight diagonal would end.
    EXPECT_FALSE(turned.x == 20.0f && turned.y == 30.0f);
}

TEST_F(PainterlyRun, CarpetNarrowerThanItsStrokesIsOnlyBlack) {
    // W x 2.5 = 20 < 32: no stroke; the colours are cleared, the alpha stays.
    MakeLabel(8, 8, [](int x, int y) { return Pixel{{50000, 40000, 30000}, static_cast<std::uint16_t>(x * 8000 + y)}; });
    Run(Carpet(32, 50).release());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(At(x, y), (Pixel{{0, 0, 0}, static_cast<std::uint16_t>(x * 8000 + y)})) << x << "," << y;
}

TEST_F(PainterlyRun, CarpetRepeatsForOneClockAndDiffersForTwo) {
    // Each run fixes the clock first, so its seed is exactly the given seconds.
    const auto run = [&](std::uint32_t seconds) {
        SetPainterlySeedClock([seconds] { return seconds; });
        MakeLabel(48, 40, Colourful);
        Run(Carpet(8, 50).release());
        return All();
    };
    const std::vector<Pixel> first = run(1000);
    EXPECT_EQ(run(1000), first);
    EXPECT_NE(run(1001), first);
    int painted = 0;
    // A pixel counts as painted when any of its channels is nonzero; more than half of them must
    // be.
    for (const Pixel& p : first) painted += p.c[0] + p.c[1] + p.c[2] != 0;
    EXPECT_GT(painted, 48 * 40 / 2);
}

TEST_F(PainterlyRun, CarpetFluctuationScalesTheColourVariation) {
    // A fixed clock of 77 means the runs differ only in fluctuation.
    SetPainterlySeedClock([] { return 77u; });
    // A grey picture: without fluctuation every stroke stays grey.
    const auto colours = [&](int fluctuation) {
        MakeLabel(40, 40, [](int, int) { return Pixel{{30000, 30000, 30000}, 0xFFFF}; });
        Run(Carpet(6, fluctuation).release());
        int coloured = 0;
        // A pixel counts as coloured when its three channels are not all equal.
        for (const Pixel& p : All()) coloured += !(p.c[0] == p.c[1] && p.c[1] == p.c[2]);
        return coloured;
    };
    EXPECT_EQ(colours(0), 0);
    // Only that both fluctuations colour some pixels is checked; no order between the two counts
    // is.
    const int some = colours(50), more = colours(100);
    EXPECT_GT(some, 0);
    EXPECT_GT(more, 0);
}

TEST(CarpetRecord, StoredSizesOfZeroAndOtherWildValuesAreHeld) {
    // A size of 0 rises to 2 and a fluctuation of 101 falls to 100.
    std::int32_t r[3] = {kCarpetRecordId, 0, 101};
    ClampCarpetRecord(r);
    EXPECT_EQ(std::vector<std::int32_t>(r, r + 3), (std::vector<std::int32_t>{3780, 2, 100}));
    const std::int32_t wild[3] = {kCarpetRecordId, 0, -7};
    std::unique_ptr<FilterCarpetWithData> f(MakeCarpetFilter(wild));
    ASSERT_NE(f, nullptr);
    // The factory clamps the same way, and a fluctuation of -7 becomes 0.
    EXPECT_EQ(f->size, 2);
    EXPECT_EQ(f->fluctuation, 0);
    const std::int32_t other[3] = {3781, 32, 50};
    EXPECT_EQ(MakeCarpetFilter(other), nullptr);
}

// ---- pen drawing ----------------------------------------------------------------------

std::unique_ptr<FilterGPenWithData> GPen(int type, int amount, int size, int direction) {
    // The record holds the id, type, amount, size and direction.
    const std::int32_t record[kGPenRecordFields] = {kGPenRecordId, type, amount, size, direction};
    return std::unique_ptr<FilterGPenWithData>(MakeGPenFilter(record));
}

// What the strokes of a run painted.
struct PenPaint {
    // These count the painted pixels, dark and light, of all strokes.
    int darkPixels = 0, lightPixels = 0;
    int darkAbove = 0, lightAbove = 0;  // strokes starting above the picture
    // leftItsRow: some pixel lay off its stroke's starting row. offDiagonal: some pixel lay off
    // the 45-degree line from its start.
    bool leftItsRow = false, offDiagonal = false;
};

class PenRun : public PainterlyRun {
protected:
    PenPaint RunPen(std::unique_ptr<FilterGPenWithData> filter) {
        PenPaint paint;
        // The probe is called per painted pixel with the stroke's start (sx, sy) and the pixel (x,
        // y).
        filter->paintProbe = [&paint](bool dark, int sx, int sy, int x, int y) {
            (dark ? paint.darkPixels : paint.lightPixels)++;
            if (sy < 0) (dark ? paint.darkAbove : paint.lightAbove)++;
            if (y != sy) paint.leftItsRow = true;
            if (x - sx != y - sy) paint.offDiagonal = true;
        };
        // A fixed clock of 4242 makes every RunPen call seed alike.
        SetPainterlySeedClock([] { return 4242u; });
        Run(filter.release());
        return paint;
    }
};

TEST_F(PenRun, AmountSwingsTheStrokesFromDarkToLight) {
    MakeLabel(64, 64, Colourful);
    const PenPaint most = RunPen(GPen(0, 100, 8, 1));  // k = 0.02: nearly all dark
    // Dark pixels must outnumber light ones at least twenty to one.
    EXPECT_GT(most.darkPixels, 20 * most.lightPixels);
    MakeLabel(64, 64, Colourful);
    const PenPaint least = RunPen(GPen(0, 1, 8, 1));  // k = 2.0: nearly all light
    // Using max with 1 means even a run with no dark pixel needs more than 20 light ones.
    EXPECT_GT(least.lightPixels, 20 * std::max(least.darkPixels, 1));
    // Black and white only, on opaque white.
    for (const Pixel& p : All()) {
        // Every pixel must end opaque black or opaque white.
        EXPECT_TRUE((p == Pixel{{0, 0, 0}, 0xFFFF}) || (p == Pixel{{0xFFFF, 0xFFFF, 0xFFFF}, 0xFFFF}));
        // Stopping at the first failure keeps one bad run from printing thousands of messages.
        if (HasFailure()) break;
    }
}

TEST_F(PenRun, StrokesKeepTheirDirectionAndDarkOnesStartInThePicture) {
    // The top rows black like the margin above the layer: a dark stroke
    // from the margin would run down into them.
    const auto picture = [](int x, int y) { return y < 4 ? Pixel{{0, 0, 0}, 0xFFFF} : Colourful(x, y); };
    MakeLabel(48, 48, picture);
    // Direction 3 strokes never leave their starting row.
    const PenPaint across = RunPen(GPen(0, 50, 10, 3));
    EXPECT_FALSE(across.leftItsRow);
    EXPECT_GT(across.darkPixels + across.lightPixels, 0);
    MakeLabel(48, 48, picture);
    // Direction 0 strokes run diagonally, moving down as they go.
    const PenPaint down = RunPen(GPen(0, 50, 10, 0));
    EXPECT_FALSE(down.offDiagonal);
    EXPECT_TRUE(down.leftItsRow);
    // Neither direction has a dark stroke starting above the picture.
    EXPECT_EQ(across.darkAbove + down.darkAbove, 0);
    EXPECT_GT(down.darkPixels, 0);
}

TEST_F(PenRun, TransparentPartsComeOutOpaqueAndColourStrokesKeepTheirHue) {
    MakeLabel(40, 40, [](int x, int) {
        Pixel p{{60000, 8000, 8000}, 0xFFFF};  // a red picture
        // The left ten columns are transparent.
        if (x < 10) p.alpha = 0;
        return p;
    });
    RunPen(GPen(1, 60, 6, 2));
    int reddish = 0;
    for (const Pixel& p : All()) {
        // Every pixel, the transparent columns included, must end opaque.
        EXPECT_EQ(p.alpha, 0xFFFF);
        // Red above green with green equal to blue matches the source's hue.
        reddish += p.c[0] > p.c[1] && p.c[1] == p.c[2];
    }
    EXPECT_GT(reddish, 0);
}

TEST_F(PenRun, OneClockRepeatsAndTwoDiffer) {
    // The same clock must give the same pixels, and a clock one second later different ones.
    const auto run = [&](std::uint32_t seconds) {
        SetPainterlySeedClock([seconds] { return seconds; });
        MakeLabel(48, 40, Colourful);
        Run(GPen(1, 50, 12, 1).release());
        return All();
    };
    const std::vector<Pixel> first = run(500);
    EXPECT_EQ(run(500), first);
    EXPECT_NE(run(501), first);
}

TEST(GPenRecord, StoredZerosAndWildIndexesAreHeld) {
    std::int32_t r[5] = {kGPenRecordId, 7, 0, 0, -1};
    ClampGPenRecord(r);
    // A type of 7 falls to 1, an amount of 0 rises to 1, a size of 0 rises to 2, and a direction
    // of -1 rises to 0.
    EXPECT_EQ(std::vector<std::int32_t>(r, r + 5), (std::vector<std::int32_t>{3830, 1, 1, 2, 0}));
    const std::int32_t wild[5] = {kGPenRecordId, -3, 1000, 0, 9};
    std::unique_ptr<FilterGPenWithData> f(MakeGPenFilter(wild));
    ASSERT_NE(f, nullptr);
    // The factory clamps a type of -3 to 0, an amount of 1000 to 100, a size of 0 to 2 and a
    // direction of 9 to 3; an amount of 100 gives k = 0.02, the same k as the dark run above.
    EXPECT_EQ((std::vector<int>{f->type, f->amount, f->size, f->direction}), (std::vector<int>{0, 100, 2, 3}));
    EXPECT_NEAR(f->k, 0.02f, 1e-6f);
    const std::int32_t other[5] = {3831, 0, 50, 50, 1};
    EXPECT_EQ(MakeGPenFilter(other), nullptr);
}

// ---- torn paper ----------------------------------------------------------------------

std::unique_ptr<FilterPileupWithData> Pileup(int type, int size, bool scatter, VQ::WRGBColor ground = {0, 0, 0}) {
    // The two trailing fields start at 0 and are then filled with the ground colour.
    std::int32_t record[kPileupRecordFields] = {kPileupRecordId, type, size, scatter ? 1 : 0, 0, 0};
    SetPileupGround(record, ground);
    return std::unique_ptr<FilterPileupWithData>(MakePileupFilter(record));
}

TEST(PileupLayout, PiecesPerRowAndSpacingForSize24) {
    // A width of 100 and a size of 24 without scatter give k = 5, n = 10 and d = 12.
    const PileupRowLayout plain = PileupRowLayoutFor(100, 24, false);
    EXPECT_EQ(plain.k, 5);
    EXPECT_EQ(plain.n, 10);
    EXPECT_EQ(plain.d, 12.0f);
    const PileupRowLayout scattered = PileupRowLayoutFor(100, 24, true);
    EXPECT_EQ(scattered.n, 13);  // trunc(5 x 2.67)
    EXPECT_NEAR(scattered.d, 9.056604f, 1e-5f);
    // With scatter, the band is one and a half sizes high (36); without it, one size (24).
    EXPECT_EQ(Pileup(0, 24, true)->bandHeight, 36);
    EXPECT_EQ(Pileup(0, 24, false)->bandHeight, 24);
    // The ground colour goes through the record whole.
    std::int32_t record[kPileupRecordFields] = {kPileupRecordId, 0, 24, 0, 0, 0};
    // All four values come back unchanged, including those with the top bit set.
    SetPileupGround(record, {0x1234, 0xFEDC, 0x8001, 0xFFFF});
    const VQ::WRGBColor back = PileupGround(record);
    EXPECT_EQ((std::vector<int>{back.red, back.green, back.blue, back.opacity}),
              (std::vector<int>{0x1234, 0xFEDC, 0x8001, 0xFFFF}));
}

TEST_F(PainterlyRun, PileupPiecesTakeTheLocalColourAndTransparentSamplesDarkenThem) {
    // Black ground: the brightest pixel is a piece at full colour.
    const auto brightest = [&](bool checkered) {
        MakeLabel(48, 48, [checkered](int x, int y) {
            Pixel p{{40000, 40000, 40000}, 0xFFFF};
            // Pixels where x + y is odd are transparent.
            if (checkered && (x + y) % 2) p.alpha = 0;
            return p;
        });
        // Type 1, size 8, no scatter, on the default black ground.
        Run(Pileup(1, 8, false).release());
        int most = 0;
        for (const Pixel& p : All()) {
            // The red channel stands for the brightness, since the picture is grey.
            most = std::max<int>(most, p.c[0]);
            EXPECT_EQ(p.alpha, 0xFFFF);  // the ground made everything opaque
        }
        return most;
    };
    // An opaque grey picture gives a piece at its full 40000.
    EXPECT_EQ(brightest(false), 40000);
    // On a checkerboard one or four of the five samples count: 8000 or 32000.
    EXPECT_EQ(brightest(true), 32000);
}

TEST_F(PainterlyRun, PileupRepeatsAndItsTrianglesCountOn) {
    // Types 0 and 1 must each repeat with scatter on a white ground.
    for (const int type : {0, 1}) {
        MakeLabel(40, 40, Colourful);
        Run(Pileup(type, 10, true, {0xFFFF, 0xFFFF, 0xFFFF}).release());
        const std::vector<Pixel> first = All();
        MakeLabel(40, 40, Colourful);
        Run(Pileup(type, 10, true, {0xFFFF, 0xFFFF, 0xFFFF}).release());
        EXPECT_EQ(All(), first) << type;
    }
    // Each triangle moves the counter on; successive runs go on from it.
    const std::uint32_t before = PileupTriangleCounter().load();
    MakeLabel(40, 40, Colourful);
    Run(Pileup(2, 10, false).release());
    // 40 / 10 + 1 = 5: 10 pieces a row, two rows a band of 10, 4 bands or more.
    EXPECT_GE(PileupTriangleCounter().load() - before, 80u);
}

TEST(PileupBand, MoreThanEightChannelsKeepOnlyTheGround) {
    auto filter = Pileup(0, 6, false);
    // Nine channel planes, each 20 wide and 40 rows deep.
    constexpr int kChannels = 9, kStride = 20, kRows = 40;
    std::vector<std::uint16_t> in(static_cast<std::size_t>(kChannels) * kStride * kRows, 30000);
    // The output is prefilled with 5 so that any write would show.
    std::vector<std::uint16_t> out(in.size(), 5);
    std::vector<std::uint16_t> alpha(static_cast<std::size_t>(kStride) * kRows, 0xFFFF);
    std::uint16_t* inRows[kChannels];
    std::uint16_t* outRows[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        // Rows -12 .. 27 of the band.
        inRows[c] = in.data() + static_cast<std::size_t>(c) * kStride * kRows + 12 * kStride;
        outRows[c] = out.data() + static_cast<std::size_t>(c) * kStride * kRows + 12 * kStride;
    }
    // The area covers columns 0..19 and rows 0..11.
    const VQ::TmpRect<int> area(0, 0, kStride - 1, 11);
    const VQ::TmpPoint<int> at(0, 0);
    EXPECT_TRUE(filter->ProcessBand(nullptr, &area, kStride, kStride, &at, nullptr, kChannels, inRows,
                                    alpha.data() + 12 * kStride, outRows, nullptr, nullptr));
    // ProcessBand answered true above yet wrote nothing: every output value is still 5.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint16_t v) { return v == 5; }));
    // The ground is the fill.
    VQ::FColor fill;
    std::uint16_t fillAlpha = 0;
    auto grounded = Pileup(0, 6, false, {100, 200, 300});
    // The fill colour comes from the ground and is opaque.
    ASSERT_TRUE(grounded->GetFillColor(nullptr, nullptr, fill, &fillAlpha));
    EXPECT_EQ(fillAlpha, 0xFFFF);
    EXPECT_FALSE(grounded->SkipsTransparent());
}

TEST(PileupRecord, StoredRecordsAreHeldToTheirRanges) {
    std::int32_t r[kPileupRecordFields] = {kPileupRecordId, 5, 1, 9, 7, 8};
    ClampPileupRecord(r);
    // A type of 5 falls to 2, a size of 1 rises to 6 and a scatter of 9 falls to 1; the ground
    // fields stay.
    EXPECT_EQ(std::vector<std::int32_t>(r, r + 6), (std::vector<std::int32_t>{3500, 2, 6, 1, 7, 8}));
    const std::int32_t other[kPileupRecordFields] = {3501, 0, 24, 0, 0, 0};
    // Any other record id is refused.
    EXPECT_EQ(MakePileupFilter(other), nullptr);
}

// ---- wrinkles ------------------------------------------------------------------------

std::unique_ptr<FilterWrinklesWithData> Wrinkles(int strength, int level, int type, bool smooth) {
    // The record holds the id, strength, level, type and smooth flag.
    const std::int32_t record[kWrinklesRecordFields] = {kWrinklesRecordId, strength, level, type, smooth ? 1 : 0};
    return std::unique_ptr<FilterWrinklesWithData>(MakeWrinklesFilter(record));
}

TEST(WrinklesGeometry, DepthLightAndTheGuardedPerspective) {
    // 40 x 20: 20 / 2 = 10, / 4 = 5, / 8 = 2.5 < 3.
    EXPECT_EQ(WrinklesDepth(40, 20, 6), 3);
    // At level 2 the depth stays 2.
    EXPECT_EQ(WrinklesDepth(40, 20, 2), 2);
    // At 4000 × 4000 level 9 is kept whole.
    EXPECT_EQ(WrinklesDepth(4000, 4000, 9), 9);
    // The flat sheet faces the light at 0.72739: offset -740.
    const WrinklesVertex tl{-20, 0, 10, 0, 0}, bl{-20, 0, -10, 0, 19}, tr{20, 0, 10, 39, 0};
    EXPECT_EQ(WrinklesBrightness(tl, bl, tr), -740);
    // Turned away from the light: the darkest.
    EXPECT_EQ(WrinklesBrightness(tl, tr, bl), -24576);
    // On the flat sheet 1000 / 1020 of the size, centred.
    std::int32_t sx = 0, sy = 0;
    WrinklesProject({-100, 0, 50, 0, 0}, 200, 100, sx, sy);
    EXPECT_EQ(sx, 1);   // trunc(1.96)
    EXPECT_EQ(sy, 0);   // trunc(0.98)
    // A vertex pushed to the eye or past it stays finite.
    for (const float y : {-1020.0f, -1019.5f, -5000.0f, -1e30f}) {
        WrinklesProject({100, y, -50, 0, 0}, 200, 100, sx, sy);
        EXPECT_EQ(sx, 100000 + 100) << y;
        EXPECT_EQ(sy, 50 + 50000) << y;
    }
}

TEST_F(PainterlyRun, WrinklesCountTheirTrianglesAndSplitByType) {
    MakeLabel(40, 20, Colourful);
    auto filter = Wrinkles(30, 6, 1, false);
    int triangles = 0;
    filter->triangleProbe = [&](const WrinklesVertex&, const WrinklesVertex&, const WrinklesVertex&) { ++triangles; };
    Run(filter.release());
    // Level 6 on 40 × 20 has depth 3, as WrinklesDepth shows above, and draws 128 triangles.
    EXPECT_EQ(triangles, 128);
    // The first triangle drawn at level 1: type 1 splits along the
    // diagonal from the lower left, type 2 along the one from the top left.
    for (const auto& [type, u] : {std::pair{1, 0.0f}, std::pair{2, 19.5f}}) {
        MakeLabel(40, 20, Colourful);
        auto split = Wrinkles(1, 1, type, false);
        std::vector<float> seen;
        // Only the first triangle's first two vertices are kept, as their u and v.
        split->triangleProbe = [&](const WrinklesVertex& e, const WrinklesVertex& f, const WrinklesVertex&) {
            if (seen.empty()) seen = {e.u, e.v, f.u, f.v};
        };
        Run(split.release());
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0], 0.0f) << type;
        // The second vertex's u is 0 for type 1 and 19.5 for type 2; its v is 9.5 for both.
        EXPECT_EQ(seen[2], u) << type;
        EXPECT_EQ(seen[3], 9.5f) << type;
    }
}

TEST_F(PainterlyRun, WrinklesAtStrengthOneShowThePictureSmallerAndDarker) {
    // Red rises 300 per column, green stays 40000, and blue rises 500 per row.
    MakeLabel(200, 100, [](int x, int y) { return Pixel{{static_cast<std::uint16_t>(5000 + x * 300), 40000,
                                                          static_cast<std::uint16_t>(1000 + y * 500)}, 0xFFFF}; });
    // Strength 1 and level 3 leave the sheet all but flat.
    Run(Wrinkles(1, 3, 1, false).release());
    // Transparent borders about one percent wide on the left and right
    // (the rows run to the last inclusive).
    EXPECT_EQ(At(0, 50).alpha, 0);
    EXPECT_EQ(At(198, 50).alpha, 0);
    EXPECT_EQ(At(199, 50).alpha, 0);
    // Inside, 740 darker on the whole (the sheet is all but flat) ...
    double green = 0;
    int count = 0;
    for (int y = 10; y < 90; ++y)
        for (int x = 10; x < 190; ++x) {
            green += At(x, y).c[1];
            ++count;
        }
    // The mean green of the inner area must lie within 250 of 39260.
    EXPECT_NEAR(green / count, 40000 - 740, 250);
    // ... and the picture 1000 / 1020 the size about the centre: the red
    // ramp without the shading (the same offset in every channel).
    for (const auto& [x, y] : {std::pair{100, 50}, std::pair{20, 20}, std::pair{180, 80}}) {
        const Pixel p = At(x, y);
        EXPECT_EQ(p.alpha, 0xFFFF);
        // u maps the screen column back to the source at 1.02 about the centre, so x = 20 gives u
        // = 18.4.
        const float u = (static_cast<float>(x) - 100.0f) * 1.02f + 100.0f;
        // Adding back green's darkening removes the shading from red; the tolerance is three
        // columns of the ramp.
        EXPECT_NEAR(p.c[0] + (40000 - p.c[1]), 5000 + u * 300, 3 * 300) << x << "," << y;
    }
}

TEST_F(PainterlyRun, WrinklesRepeatAndSmoothingLendsNoColourFromTransparentPixels) {
    MakeLabel(64, 48, Colourful);
    // Type 7 must repeat run by run like the others.
    Run(Wrinkles(80, 5, 7, false).release());
    const std::vector<Pixel> first = All();
    MakeLabel(64, 48, Colourful);
    Run(Wrinkles(80, 5, 7, false).release());
    EXPECT_EQ(All(), first);
    // Red beside transparent green: a smoothed pixel takes no green beyond
    // the brightest shade's offset (8192).
    MakeLabel(64, 48, [](int x, int) { return x < 32 ? Pixel{{0, 60000, 0}, 0} : Pixel{{60000, 0, 0}, 0xFFFF}; });
    Run(Wrinkles(40, 5, 1, true).release());
    int opaque = 0, edge = 0;
    for (const Pixel& p : All()) {
        if (p.alpha == 0) continue;
        ++opaque;
        // A pixel that is neither clear nor opaque is a partly covered edge sample.
        edge += p.alpha != 0xFFFF;
        EXPECT_LE(p.c[1], 8192);
        if (HasFailure()) break;
    }
    EXPECT_GT(opaque, 0);
    EXPECT_GT(edge, 0);  // partly covered samples at the border
}

TEST_F(PainterlyRun, WrinklesAtTheLargestStrengthStayFiniteAndStop) {
    MakeLabel(300, 200, Colourful);
    // The largest strength, level 9 and smoothing together must still leave opaque pixels.
    Run(Wrinkles(200, 9, 3, true).release());
    int opaque = 0;
    for (const Pixel& p : All()) opaque += p.alpha != 0;
    EXPECT_GT(opaque, 0);
    // 200 / 64 = 3.1, / 128 < 3: depth 7, 32768 triangles in 100 steps.
    MakeLabel(300, 200, Colourful);
    // Stopped at the third progress message, the count ends at 3.
    Run(Wrinkles(30, 9, 1, false).release(), 3);
    EXPECT_EQ(progressSteps, 3);
}

TEST(WrinklesRecord, StoredRecordsAreHeldToTheirRanges) {
    std::int32_t r[5] = {kWrinklesRecordId, 0, 10, 101, 5};
    ClampWrinklesRecord(r);
    // A strength of 0 rises to 1, a level of 10 falls to 9, a type of 101 falls to 100, and a
    // smooth flag of 5 becomes 1.
    EXPECT_EQ(std::vector<std::int32_t>(r, r + 5), (std::vector<std::int32_t>{3176, 1, 9, 100, 1}));
    const std::int32_t wild[5] = {kWrinklesRecordId, 999, -4, -8, 0};
    std::unique_ptr<FilterWrinklesWithData> f(MakeWrinklesFilter(wild));
    ASSERT_NE(f, nullptr);
    // The factory clamps a strength of 999 to 200 and a level of -4 to 1; a type of -8 gives a
    // seedOffset of 0.
    EXPECT_EQ((std::vector<int>{f->strength, f->level, f->seedOffset}), (std::vector<int>{200, 1, 0}));
    const std::int32_t other[5] = {3177, 30, 6, 1, 0};
    // Any other record id is refused.
    EXPECT_EQ(MakeWrinklesFilter(other), nullptr);
}

// ---- stopping ------------------------------------------------------------------------

// Told to stop at the third progress message, each filter ends there.
TEST_F(PainterlyRun, CarpetPenDrawingAndTornPaperStopAtAProgressStep) {
    // A fixed clock of 9 makes the two time-seeded filters start alike every time.
    SetPainterlySeedClock([] { return 9u; });
    const std::function<VQ::Filter*()> makers[] = {
        [] { return Carpet(8, 50).release(); },
        [] { return GPen(0, 50, 4, 1).release(); },
        [] { return Pileup(0, 6, false).release(); },
    };
    for (std::size_t i = 0; i < std::size(makers); ++i) {
        MakeLabel(64, 200, Colourful);
        // Each filter runs on a fresh 64 × 200 label and is asked to stop at the third progress
        // message.
        Run(makers[i](), 3);
        EXPECT_EQ(progressSteps, 3) << i;
    }
}

}  // namespace painterly_filters_test
