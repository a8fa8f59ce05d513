/*
 * Tests of the ray fill on 16-bit layers built with the tiled-layer test helpers: which pixels a
 * fill covers, how soft tails grade the edge, how gap closing stops a leak, how the plane entry
 * point sizes its output, and how progress and cancel behave. RaysOf fills into a fresh zeroed
 * mask of the source's size, with default FloodFillArgs apart from seed and softness, and
 * CountFilled counts the non-zero pixels of a mask.
 */
#include "engine/tools/ray_fill.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace ray_fill_test {

// A colour made from one value by SetSingle, used for the edge coverage expected in
// SoftTailFollowsTheStop.
ChannelValues Grey(std::uint16_t v) {
    ChannelValues c;
    c.SetSingle(v);
    return c;
}

class RayFillTest : public testing_layers::TiledLayerTest {
protected:
    std::unique_ptr<FBitmap> Layer(int w, int h, std::uint16_t v) {
        std::unique_ptr<FBitmap> l(FBitmap::CreateNBit(w, h, 0, 16, nullptr));
        Fill(*l, v);
        return l;
    }
    // Ray fill of source into a fresh mask of its size.
    std::unique_ptr<FBitmap> RaysOf(FBitmap& source, TmpPoint<int> seed, int softness, bool twoPass = true,
                                    Progress* progress = nullptr, bool* filled = nullptr) {
        std::unique_ptr<FBitmap> mask = Layer(source.width, source.height, 0);
        FloodFillFBitmap sink(&source, mask.get());
        FloodFillArgs args;
        args.point = seed;
        args.softness = softness;
        const bool ok = RayFill(sink, args, progress, twoPass);
        // RayFill's result goes out through filled; after a cancel the mask stays as created, all
        // zero.
        if (filled) *filled = ok;
        return mask;
    }
    static int CountFilled(FBitmap& mask, int fromX = 0) {
        int n = 0;
        for (int y = 0; y < mask.height; ++y)
            for (int x = fromX; x < mask.width; ++x) n += At(mask, x, y) != 0;
        return n;
    }
};

TEST_F(RayFillTest, AMatchingBoundsFillsEveryPixel) {
    auto source = Layer(90, 70, 3000);
    // With a soft edge the border pixels, which lie outside in the filling
    // pass, take the soft value of the seed's own colour: full.
    auto soft = RaysOf(*source, {20, 30}, 2);
    EXPECT_EQ(CountFilled(*soft), 90 * 70);
    EXPECT_EQ(At(*soft, 0, 0), 0xFFFF);
    EXPECT_EQ(At(*soft, 89, 69), 0xFFFF);
    // A hard edge leaves them out.
    auto hard = RaysOf(*source, {20, 30}, 0);
    // Each border pixel is the last pixel of a ray that never stopped, where the second pass's
    // running sum equals the length, so it becomes the stop; with softness 0 nothing is written
    // there, leaving 88 x 68.
    EXPECT_EQ(CountFilled(*hard), 88 * 68);
    EXPECT_EQ(At(*hard, 1, 1), 0xFFFF);
    EXPECT_EQ(At(*hard, 0, 1), 0);
}

TEST_F(RayFillTest, FillsOnlyWhatTheSeedSees) {
    auto source = Layer(80, 60, 3000);
    FillRect(*source, 40, 20, 41, 40, 50000);
    auto rays = RaysOf(*source, {10, 30}, 0);
    EXPECT_EQ(At(*rays, 30, 30), 0xFFFF);
    EXPECT_EQ(At(*rays, 60, 30), 0);  // in the wall's shadow
    EXPECT_EQ(At(*rays, 60, 5), 0xFFFF);
    // The queue fill reaches around the wall.
    auto queue = Layer(80, 60, 0);
    // Same seed through the queue fill, which steps from pixel to pixel and so goes round the
    // wall's ends.
    EXPECT_TRUE(queue->FillFrom(source.get(), {10, 30}, 8192, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 2048));
    EXPECT_EQ(At(*queue, 60, 30), 0xFFFF);
}

TEST_F(RayFillTest, SoftTailFollowsTheStop) {
    // e is the coverage expected at the stop pixel, from the seed's grey 1000 against the wall's
    // 40000.
    const std::uint16_t e = SoftCoverage(Grey(40000), 0xFFFF, Grey(1000), 0xFFFF);
    struct Case {
        int softness;
        bool twoPass;
        std::uint16_t at5, at6;
    };
    const Case cases[] = {
        {2, true, e, static_cast<std::uint16_t>(e / 2)},
        {2, false, e, static_cast<std::uint16_t>(e / 2)},
        {1, true, e, 0},
        {0, true, 0, 0},
    };
    for (const Case& c : cases) {
        // The seed on the border: its own ray is skipped.
        auto source = Layer(10, 1, 1000);
        FillRect(*source, 5, 0, 9, 0, 40000);
        // The ray toward (9, 0) fills x 0 to 4 and stops at x 5, the first 40000 pixel: softness 2
        // gives e at x 5 and e x 1 / 2 at x 6, softness 1 only x 5, softness 0 nothing; one pass
        // and two give the same.
        auto mask = RaysOf(*source, {0, 0}, c.softness, c.twoPass);
        for (int x = 0; x < 5; ++x) EXPECT_EQ(At(*mask, x, 0), 0xFFFF) << c.softness << " " << x;
        EXPECT_EQ(At(*mask, 5, 0), c.at5) << c.softness;
        EXPECT_EQ(At(*mask, 6, 0), c.at6) << c.softness;
        EXPECT_EQ(At(*mask, 7, 0), 0) << c.softness;
    }
}

TEST_F(RayFillTest, SoftTailsNeverThinFilledPixels) {
    // Tails behind a few stray pixels cross pixels that other rays filled.
    auto source = Layer(60, 60, 3000);
    for (TmpPoint<int> p : {TmpPoint<int>{30, 30}, TmpPoint<int>{22, 35}, TmpPoint<int>{40, 20}})
        FillRect(*source, p.x, p.y, p.x, p.y, 50000);
    auto hard = RaysOf(*source, {10, 30}, 0);
    auto soft = RaysOf(*source, {10, 30}, 4);
    int checked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (At(*hard, x, y) == 0xFFFF) {
                ++checked;
                ASSERT_EQ(At(*soft, x, y), 0xFFFF) << x << "," << y;
            }
    // Every pixel the hard fill covers must stay full in the soft fill, since a tail keeps the
    // larger value; more than 2000 checked pixels shows the comparison covered much of the layer.
    EXPECT_GT(checked, 2000);
}

TEST_F(RayFillTest, GapClosingCutsRaysThatLeakThroughANarrowGap) {
    // Two rooms of the seed's colour, a wall between them with a one-pixel gap.
    auto source = Layer(101, 61, 3000);
    FillRect(*source, 50, 0, 50, 60, 50000);
    FillRect(*source, 50, 30, 50, 30, 3000);
    // The gap at (50, 30) lies on the seed's row, so rays pass straight through it; without gap
    // closing they fill past column 55, with it they are cut back to the lengths of the rays
    // beside them.
    auto leaking = RaysOf(*source, {25, 30}, 0, false);
    auto closed = RaysOf(*source, {25, 30}, 0, true);
    EXPECT_GT(CountFilled(*leaking, 55), 100);
    EXPECT_EQ(CountFilled(*closed, 55), 0);
    // The seed's own room stays filled.
    EXPECT_EQ(At(*closed, 45, 30), 0xFFFF);
    EXPECT_EQ(At(*closed, 10, 10), 0xFFFF);
}

TEST_F(RayFillTest, FillsAPlaneSizedToTheBounds) {
    auto source = Layer(64, 64, 3000);
    CoveragePlane16 plane;
    // Normalized to x 10..49 and y 10..29, a 40 x 20 plane whose sample (0, 0) is layer pixel (10,
    // 10).
    const TmpRect<int> bounds(49, 29, 10, 10);  // corners in any order
    ASSERT_TRUE(FillPlaneByRaysFrom(plane, source.get(), {20, 20}, 8192, 0, &bounds, nullptr, nullptr, nullptr,
                                    nullptr, 0, 2048));
    EXPECT_EQ(plane.width, 40);
    EXPECT_EQ(plane.height, 20);
    EXPECT_EQ(plane.At(0, 0), 0);  // the bounds' border, hard edge
    EXPECT_EQ(plane.At(1, 1), 0xFFFF);
    EXPECT_EQ(plane.At(38, 18), 0xFFFF);

    // Without bounds the plane takes the source's 64 x 64, and softness 2 fills the border corner
    // as well.
    ASSERT_TRUE(FillPlaneByRaysFrom(plane, source.get(), {20, 20}, 8192, 2, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, 0, 2048));
    EXPECT_EQ(plane.width, 64);
    EXPECT_EQ(plane.height, 64);
    EXPECT_EQ(plane.At(63, 63), 0xFFFF);
}

TEST_F(RayFillTest, ReportsProgressAndCancels) {
    auto source = Layer(64, 64, 3000);
    testing_tools::HostEngine engine;
    engine.progressDelay = 0;
    bool filled = false;
    auto mask = RaysOf(*source, {5, 5}, 2, true, &engine, &filled);
    EXPECT_TRUE(filled);
    EXPECT_TRUE(engine.progressRanges.IsEmpty());

    engine.keepGoing = false;
    // With keepGoing cleared the fill is cancelled: RaysOf reports false, the mask keeps all
    // zeros, and no progress range is left open.
    mask = RaysOf(*source, {5, 5}, 2, true, &engine, &filled);
    EXPECT_FALSE(filled);
    EXPECT_EQ(CountFilled(*mask), 0);
    EXPECT_TRUE(engine.progressRanges.IsEmpty());

    // Through the layer's own entry point as well.
    auto other = Layer(64, 64, 0);
    // The layer's entry point passes the same cancel on as false; its last two arguments are
    // ignored.
    EXPECT_FALSE(other->FillByRaysFrom(source.get(), {5, 5}, 8192, 2, nullptr, &engine, nullptr, nullptr, nullptr, 0,
                                       2048, true, 10));
    engine.keepGoing = true;
    EXPECT_TRUE(other->FillByRaysFrom(source.get(), {5, 5}, 8192, 2, nullptr, &engine, nullptr, nullptr, nullptr, 0,
                                      2048, true, 10));
    EXPECT_EQ(At(*other, 63, 63), 0xFFFF);
}

}  // namespace ray_fill_test
}  // namespace VQ
