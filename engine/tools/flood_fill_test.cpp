/*
 * Tests SoftCoverage against a table of values, checks how RingQueue grows, and runs the queue
 * fill through FBitmap::FillFrom on 16-bit layers built with the TiledLayerTest helpers. Each fill
 * test builds a source, fills a fresh mask of the same size from a seed, and reads the coverage
 * back with At and CountFilled. The cases cover tolerance limits, refused seeds, the blank and
 * transparent seed modes, uniform tiles, soft edges, bounds, sample areas, groups, an explicit
 * colour, and cancelling through a host engine's busy clock.
 */
#include "engine/tools/flood_fill.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/pixels/pix_blk.h"
#include "engine/tools/ring_queue.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace {

// One-channel colour built with SetSingle, for comparing grey layers.
ChannelValues Grey(std::uint16_t v) {
    ChannelValues c;
    c.SetSingle(v);
    return c;
}

// Three-channel colour whose channels are added in r, g, b order.
ChannelValues Rgb(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    ChannelValues c;
    c.Add(r);
    c.Add(g);
    c.Add(b);
    return c;
}

// old united with coverage c, as the queue fill adds soft coverage.
std::uint16_t Unite(std::uint16_t old, std::uint32_t c) {
    // Adding (c >> 15) maps 0xFFFF to 0x10000, so full coverage gives exactly 0xFFFF - old. For
    // example, Unite(0, 0x8000) = (0x8001 * 0xFFFF) >> 16 = 0x8000.
    return static_cast<std::uint16_t>(old + (((c + (c >> 15)) * (0xFFFFu - old)) >> 16));
}

// Expected values for SoftCoverage: the channel with the smallest ratio sets the result, a
// transparent seed or an empty channel set gives 0, and a pixel's own alpha scales its coverage
// (half alpha gives 0x8000).
TEST(SoftCoverage, Table) {
    struct Case {
        const char* name;
        ChannelValues s;
        std::uint16_t sa;
        ChannelValues c;
        std::uint16_t ca;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"darker, opaque", Grey(0x4000), 0xFFFF, Grey(0x8000), 0xFFFF, 0x7FFF},
        // Lighter pixels are measured from the light side like darker ones.
        {"lighter, opaque", Grey(0xC000), 0xFFFF, Grey(0x8000), 0xFFFF, 0x7FFE},
        {"same colour", Grey(0x8000), 0xFFFF, Grey(0x8000), 0xFFFF, 0xFFFF},
        {"transparent seed", Grey(0x8000), 0xFFFF, Grey(0x8000), 0, 0},
        {"half-transparent pixel", Grey(0x8000), 0x8000, Grey(0x8000), 0xFFFF, 0x8000},
        {"smallest ratio wins", Rgb(0x8000, 0x4000, 0xFFFF), 0xFFFF, Rgb(0x8000, 0x8000, 0xFFFF), 0xFFFF, 0x7FFF},
        {"black on black", Grey(0), 0xFFFF, Grey(0), 0xFFFF, 0xFFFF},
        {"no channels", ChannelValues(), 0xFFFF, ChannelValues(), 0xFFFF, 0},
    };
    // The case name is printed on failure so the failing row can be found.
    for (const Case& c : cases) EXPECT_EQ(SoftCoverage(c.s, c.sa, c.c, c.ca), c.expected) << c.name;
}

// A queue built with (1000, 1000) keeps 999 items at capacity 1000. The 1000th push grows it to
// 2001, and Reserve(3000) adds 3000 plus the step to that.
TEST(RingQueue, GrowsByStepKeepingOrderAcrossTheWrap) {
    RingQueue<int> q(1000, 1000);
    int next = 0, expected = 0, out = 0;
    // 600 pushes followed by 500 pops move the head to slot 500, so the pushes that follow wrap
    // past the end of the storage.
    for (int i = 0; i < 600; ++i) q.Push(next++);
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(q.Pop(out));
        ASSERT_EQ(out, expected++);
    }
    while (q.Count() < 999) q.Push(next++);  // wrapped around the end
    EXPECT_EQ(q.Capacity(), 1000);
    q.Push(next++);
    EXPECT_EQ(q.Capacity(), 2001);
    while (q.Pop(out)) ASSERT_EQ(out, expected++);
    EXPECT_EQ(expected, next);
    EXPECT_TRUE(q.IsEmpty());
    q.Reserve(3000);
    EXPECT_EQ(q.Capacity(), 3000 + 2001 + 1000);
}

// Fixture whose helpers build single-channel 16-bit layers and run fills into fresh masks.
class FloodFillTest : public testing_layers::TiledLayerTest {
protected:
    // A w x h layer from CreateNBit with 16 bits per sample, with every pixel set to v.
    std::unique_ptr<FBitmap> Layer(int w, int h, std::uint16_t v) {
        std::unique_ptr<FBitmap> l(FBitmap::CreateNBit(w, h, 0, 16, nullptr));
        Fill(*l, v);
        return l;
    }
    // Queue fill of source into a fresh mask of its size.
    std::unique_ptr<FBitmap> QueueFillOf(FBitmap& source, TmpPoint<int> seed, int tolerance, int softness,
                                         const TmpRect<int>* bounds = nullptr, int seedMode = 0,
                                         const TmpRect<int>* sampleArea = nullptr, bool* filled = nullptr) {
        // The mask starts at 0 everywhere, so every nonzero pixel after the fill was written by
        // it.
        std::unique_ptr<FBitmap> mask = Layer(source.width, source.height, 0);
        // No clock, colour or alpha, and an alpha threshold of 2048. FillFrom's result is handed
        // back through filled when that pointer is given.
        const bool ok = mask->FillFrom(&source, seed, tolerance, softness, bounds, nullptr, nullptr, nullptr,
                                       sampleArea, seedMode, 2048);
        if (filled) *filled = ok;
        return mask;
    }
    // Counts pixels whose coverage is at least atLeast. The default of 1 counts soft edge pixels
    // as well as fully covered ones.
    static int CountFilled(FBitmap& mask, std::uint16_t atLeast = 1) {
        int n = 0;
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x) n += At(mask, x, y) >= atLeast;
        return n;
    }
};

TEST_F(FloodFillTest, ToleranceWidensTheSeedRange) {
    struct Case {
        std::uint16_t seed, inside, outside;
    };
    // 8192 around 1000 gives 0..9192, around 60000 51808..65535.
    for (const Case c : {Case{1000, 9192, 9193}, Case{60000, 51808, 51807}}) {
        auto source = Layer(3, 1, c.seed);
        FillRect(*source, 1, 0, 1, 0, c.inside);
        FillRect(*source, 2, 0, 2, 0, c.outside);
        // Softness 0 gives a hard edge, so the out-of-range pixel must read exactly 0 rather than
        // a soft value.
        auto mask = QueueFillOf(*source, {0, 0}, 8192, 0);
        EXPECT_EQ(At(*mask, 1, 0), 0xFFFF) << c.seed;
        EXPECT_EQ(At(*mask, 2, 0), 0) << c.seed;
    }
}

// In each case FillFrom must return false and leave the mask empty, whether the seed falls outside
// the layer or the bounds, the bounds miss the source, or the seed mode rejects the seed.
TEST_F(FloodFillTest, RefusedSeedsFillNothing) {
    auto source = Layer(100, 100, 1000);
    const TmpRect<int> away(200, 200, 300, 300), beside(50, 50, 99, 99);
    struct Case {
        const char* name;
        TmpPoint<int> seed;
        const TmpRect<int>* bounds;
        int seedMode;
    };
    const Case cases[] = {
        {"seed outside the layer", {120, 5}, nullptr, 0},
        {"bounds miss the source", {5, 5}, &away, 0},
        {"seed outside the bounds", {5, 5}, &beside, 0},
        {"transparent-seed mode on an opaque seed", {5, 5}, nullptr, 2},
    };
    for (const Case& c : cases) {
        // Starting at true means only a false returned by FillFrom can pass the check.
        bool filled = true;
        auto mask = QueueFillOf(*source, c.seed, 8192, 2, c.bounds, c.seedMode, nullptr, &filled);
        EXPECT_FALSE(filled) << c.name;
        EXPECT_EQ(CountFilled(*mask), 0) << c.name;
    }
}

// With red 0xF000, one channel falls below 0xF7FF, so mode 3 refuses the seed. Pixel (40, 40) lies
// far from the seed and shows that the fill covered the whole layer.
TEST_F(FloodFillTest, BlankSeedModeOnRgb) {
    struct Case {
        std::uint16_t red;
        int seedMode;
        bool fills;
    };
    // Threshold 2048 asks every channel to be at least 0xF7FF.
    for (const Case c : {Case{0xF800, 3, true}, Case{0xF000, 3, false}, Case{0xF800, 1, true}}) {
        FBitmapRGB source(64, 64, 0, 16, true);
        source.Fill(Rgb(c.red, 0xFFFF, 0xFFFF), false);
        auto mask = Layer(64, 64, 0);
        const bool ok =
            mask->FillFrom(&source, {3, 3}, 8192, 0, nullptr, nullptr, nullptr, nullptr, nullptr, c.seedMode, 2048);
        EXPECT_EQ(ok, c.fills) << c.red;
        EXPECT_EQ(At(*mask, 40, 40), c.fills ? 0xFFFF : 0) << c.red;
    }
}

TEST_F(FloodFillTest, BlankSeedModeOnGrey) {
    // Grey samples are ink: blank paper is at most the threshold.
    struct Case {
        std::uint16_t value;
        bool transparent;
        bool fills;
    };
    // 2048 is blank and 2049 is not. A value of 0 is blank ink, but a mask layer of all zeros
    // makes it fully transparent, so blank-seed mode 1 refuses it.
    for (const Case c : {Case{2048, false, true}, Case{2049, false, false}, Case{0, true, false}}) {
        auto source = Layer(64, 64, c.value);
        if (c.transparent) source->SetMaskLayer(FBitmap::CreateNBit(64, 64, 0, 16, nullptr), false);
        // Starting at the opposite of the expected result means the check passes only when
        // FillFrom has set filled.
        bool filled = !c.fills;
        QueueFillOf(*source, {3, 3}, 8192, 0, nullptr, 1, nullptr, &filled);
        EXPECT_EQ(filled, c.fills) << c.value;
    }
}

// 192 x 128 is 3 x 2 tiles. A uniform source must give every result tile as a uniform 0xFFFF block
// with no pixel storage.
TEST_F(FloodFillTest, UniformTilesFillAsUniformBlocks) {
    auto source = Layer(192, 128, 5000);
    auto mask = QueueFillOf(*source, {70, 70}, 8192, 2);
    for (int ty = 0; ty < 128; ty += 64)
        for (int tx = 0; tx < 192; tx += 64) {
            PixBlk16 tile(0);
            mask->GetTile(tile, {tx, ty});
            EXPECT_FALSE(tile.HasStorage()) << tx << "," << ty;
            EXPECT_EQ(tile.Uniform(), 0xFFFF) << tx << "," << ty;
        }
}

TEST_F(FloodFillTest, SoftEdgeFadesOutwardOverSoftnessSteps) {
    // One row: the seed's colour, then a colour far outside the tolerance.
    const std::uint16_t e = SoftCoverage(Grey(40000), 0xFFFF, Grey(10000), 0xFFFF);
    for (int softness : {0, 1, 2}) {
        auto source = Layer(5, 1, 10000);
        FillRect(*source, 2, 0, 4, 0, 40000);
        auto mask = QueueFillOf(*source, {0, 0}, 8192, softness);
        // Softness 1 adds only the edge pixel. Softness 2 also gives the next pixel half of the
        // edge's coverage (integer halving), and pixel 4 lies beyond both steps.
        const std::uint16_t edge = softness >= 1 ? Unite(0, e) : 0;
        const std::uint16_t next = softness >= 2 ? Unite(0, edge * 1 / 2) : 0;
        EXPECT_EQ(At(*mask, 1, 0), 0xFFFF) << softness;
        EXPECT_EQ(At(*mask, 2, 0), edge) << softness;
        EXPECT_EQ(At(*mask, 3, 0), next) << softness;
        EXPECT_EQ(At(*mask, 4, 0), 0) << softness;
    }
}

// The first wall covers rows 0..89 and leaves rows 90..99 open, so the fill turns around it. The
// closed wall at x 60..61 stops it. Filled count: 60 columns * 100 rows minus the first wall's 2 *
// 90 pixels = 5820.
TEST_F(FloodFillTest, FollowsTheRegionAroundAWall) {
    auto source = Layer(100, 100, 1000);
    FillRect(*source, 40, 0, 41, 89, 50000);  // open at the bottom
    FillRect(*source, 60, 0, 61, 99, 50000);  // closed
    auto mask = QueueFillOf(*source, {5, 5}, 8192, 0);
    EXPECT_EQ(At(*mask, 50, 5), 0xFFFF);  // reached around the first wall
    EXPECT_EQ(At(*mask, 40, 5), 0);
    EXPECT_EQ(At(*mask, 70, 5), 0);  // beyond the closed one
    EXPECT_EQ(CountFilled(*mask), 100 * 60 - 2 * 90);
}

// Tile 0 (0..63) lies fully inside the bounds, while the bounds end at 69 inside the next tile.
// The fill must stop there: 70 * 70 = 4900 pixels, with 70 and beyond at 0.
TEST_F(FloodFillTest, AWholeTileFillStaysInsideTheBounds) {
    auto source = Layer(128, 128, 1000);
    const TmpRect<int> bounds(0, 0, 69, 69);
    auto mask = QueueFillOf(*source, {5, 5}, 8192, 2, &bounds);
    EXPECT_EQ(At(*mask, 69, 69), 0xFFFF);
    EXPECT_EQ(At(*mask, 70, 69), 0);
    EXPECT_EQ(At(*mask, 100, 100), 0);
    EXPECT_EQ(CountFilled(*mask), 70 * 70);
}

// The corridor covers rows 64..70 of column 10, which is 7 pixels below the 64 * 64 filled tile.
// It is reached only from the pixels on that tile's edge.
TEST_F(FloodFillTest, PixelsBesideAWholeFilledTileAreFilled) {
    // A filled tile above, and below it a one-pixel corridor of the seed's
    // colour leaving the tile's side.
    auto source = Layer(64, 128, 50000);
    FillRect(*source, 0, 0, 63, 63, 1000);
    FillRect(*source, 10, 64, 10, 70, 1000);
    auto mask = QueueFillOf(*source, {5, 5}, 8192, 0);
    for (int y = 64; y <= 70; ++y) EXPECT_EQ(At(*mask, 10, y), 0xFFFF) << y;
    EXPECT_EQ(CountFilled(*mask), 64 * 64 + 7);
}

// With tolerance 0, the seed 1000 and the sampled 1500 widen the range to 1000..1500. So 1400 at
// pixel 4 fills, 1600 at pixel 5 does not, and the 30000 stray inside the sample area neither
// widens the range nor fills.
TEST_F(FloodFillTest, SampleAreaWidensTheRanges) {
    auto source = Layer(10, 1, 1000);
    FillRect(*source, 1, 0, 1, 0, 1500);
    FillRect(*source, 2, 0, 2, 0, 30000);  // a stray: ignored
    FillRect(*source, 4, 0, 4, 0, 1400);
    FillRect(*source, 5, 0, 5, 0, 1600);
    const TmpRect<int> sample(0, 0, 2, 0);
    // A matching stray would join pixels 3.. to the seed: keep it apart.
    auto mask = QueueFillOf(*source, {3, 0}, 0, 0, nullptr, 0, &sample);
    EXPECT_EQ(At(*mask, 4, 0), 0xFFFF);
    EXPECT_EQ(At(*mask, 5, 0), 0);
    EXPECT_EQ(At(*mask, 2, 0), 0);
}

// The alpha layer is 0 except for an opaque 30 x 30 square. Seed (5, 5) is transparent, so
// everything but that square fills: 10000 - 900 = 9100.
TEST_F(FloodFillTest, TransparentSeedFillsTheTransparentArea) {
    auto source = Layer(100, 100, 1000);
    FBitmap* alpha = FBitmap::CreateNBit(100, 100, 0, 16, nullptr);
    FillRect(*alpha, 30, 30, 59, 59, 0xFFFF);
    source->SetMaskLayer(alpha, false);
    auto mask = QueueFillOf(*source, {5, 5}, 0, 0);
    EXPECT_EQ(At(*mask, 95, 95), 0xFFFF);
    EXPECT_EQ(At(*mask, 40, 40), 0);
    EXPECT_EQ(CountFilled(*mask), 100 * 100 - 30 * 30);
}

// The child's wall at x 70..71 must stop a fill read from the group, giving columns 0..69 over 128
// rows = 8960 pixels.
TEST_F(FloodFillTest, AGroupIsReadThroughItsComposite) {
    FBitmapGroup group(128, 128, 0);
    auto child = Layer(128, 128, 1000);
    FillRect(*child, 70, 0, 71, 127, 50000);
    group.AddChild(child.release(), false);
    auto mask = QueueFillOf(group, {5, 5}, 8192, 0);
    EXPECT_EQ(At(*mask, 69, 100), 0xFFFF);
    EXPECT_EQ(At(*mask, 80, 100), 0);
    EXPECT_EQ(CountFilled(*mask), 70 * 128);
}

// Seed value 1000. A colour of 40000 with tolerance 100 does not reach the seed, so the fill is
// refused. A colour of 1200 with tolerance 300 spans 900..1500, which includes 1000, so the whole
// 20 x 20 layer fills.
TEST_F(FloodFillTest, ColourArgumentMustMatchTheSeed) {
    auto source = Layer(20, 20, 1000);
    const ChannelValues far = Grey(40000), near = Grey(1200);
    const std::uint16_t opaque = 0xFFFF;
    auto mask = Layer(20, 20, 0);
    EXPECT_FALSE(mask->FillFrom(source.get(), {1, 1}, 100, 0, nullptr, nullptr, &far, &opaque, nullptr, 0, 2048));
    EXPECT_TRUE(mask->FillFrom(source.get(), {1, 1}, 300, 0, nullptr, nullptr, &near, &opaque, nullptr, 0, 2048));
    EXPECT_EQ(CountFilled(*mask), 400);
}

// busyDelay 0 makes the host clock check at once, and keepGoing false makes it report a cancel.
// The fill must then write nothing and leave busyDepth at 0.
TEST_F(FloodFillTest, CancelWritesNothingAndClosesTheBusyState) {
    // One stray pixel per tile keeps every tile pixel by pixel: many records.
    auto source = Layer(128, 128, 1000);
    for (int y = 7; y < 128; y += 64)
        for (int x = 7; x < 128; x += 64) source->SetValueRaw({x, y}, 50000, false);
    testing_tools::HostEngine engine;
    engine.busyDelay = 0;
    engine.keepGoing = false;
    auto mask = Layer(128, 128, 0);
    EXPECT_FALSE(mask->FillFrom(source.get(), {5, 5}, 100, 2, nullptr, &engine, nullptr, nullptr, nullptr, 0, 2048));
    EXPECT_EQ(CountFilled(*mask), 0);
    EXPECT_EQ(engine.busyDepth, 0);

    engine.keepGoing = true;
    // When the run continues, only the four stray pixels stay below full coverage, so counting at
    // 0xFFFF gives 16384 - 4.
    EXPECT_TRUE(mask->FillFrom(source.get(), {5, 5}, 100, 2, nullptr, &engine, nullptr, nullptr, nullptr, 0, 2048));
    EXPECT_EQ(CountFilled(*mask, 0xFFFF), 128 * 128 - 4);
    EXPECT_EQ(engine.busyDepth, 0);
}

}  // namespace
}  // namespace VQ
