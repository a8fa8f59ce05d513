// The free transform: the root choice of the patch inverse, whole layers
// mapped onto rectangles, parallelograms and trapezoids, masks, progress.
#include "engine/layers/geometry/free_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/testing/recording_progress.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/progress.h"

namespace VQ {
namespace {

using testing_layers::TiledLayerTest;
using LayerPtr = std::unique_ptr<FBitmap>;
using Quad = Array<TmpPoint<float>>;

// kNearest equals the mode value that Warp treats as nearest; 0, like any other value, gives the
// bilinear mix.
constexpr int kBilinear = 0, kNearest = 1;

// Gives each pixel a distinct value that fits 16 bits at the sizes used: the largest, at (129, 69)
// of a 130 x 70 layer, is 500 + 51729 + 7797 = 60026.
std::uint16_t Pattern(int x, int y) { return static_cast<std::uint16_t>(500 + 401 * x + 113 * y); }

// The corners become P0..P3 in order, so an upright rectangle is given as top-left, top-right,
// bottom-right, bottom-left.
Quad MakeQuad(TmpPoint<float> a, TmpPoint<float> b, TmpPoint<float> c, TmpPoint<float> d) {
    Quad q;
    for (const auto& p : {a, b, c, d}) q.Add(p);
    return q;
}

using testing_layers::RecordingProgress;

class FreeTransformTest : public TiledLayerTest {
protected:
    // A 16-bit layer with no mask, filled with Pattern.
    static LayerPtr Patterned(int w, int h) {
        LayerPtr layer(new FBitmap16Bit(w, h, 0));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) layer->SetValueRaw({x, y}, Pattern(x, y), false);
        return layer;
    }
};

// Each case gives the coefficients, whether a root in [0, 1] exists, and which root it is; the
// found root is compared in single precision because quadratic roots are rounded to float.
TEST(SolveUnitQuadratic, PicksTheRootInsideTheUnitRange) {
    struct Case {
        double a, b, c;
        bool found;
        float root;
    } cases[] = {
        {0, 2, -1, true, 0.5f},          // linear
        {0, 0, 1, false, 0},             // no equation
        {1, 0, 1, false, 0},             // negative discriminant
        {1, -1.5, 0.5, true, 0.5f},      // roots 1 and 0.5: the inner one beats the border
        {1, -0.5, 0, true, 0.5f},        // roots 0.5 and 0
        {1, -3, 2, true, 1.0f},          // roots 2 and 1: the border root alone
        {1, -5, 6, false, 0},            // roots 3 and 2
        {-1, 0, 0.25, true, 0.5f},       // a < 0: roots -0.5 and 0.5
    };
    for (const Case& c : cases) {
        double root = -7.0;
        EXPECT_EQ(SolveUnitQuadratic(c.a, c.b, c.c, root), c.found) << c.a << " " << c.b << " " << c.c;
        if (c.found) {
            EXPECT_FLOAT_EQ(static_cast<float>(root), c.root) << c.a << " " << c.b << " " << c.c;
        }
    }
}

// With its own corners the quad is a rectangle, so G is zero and each axis solves linearly; x / (w
// - 1) * (w - 1) must then give back x exactly for every pixel in both modes.
TEST_F(FreeTransformTest, OwnCornersReproduceTheLayer) {
    // 49 rows: y / 48 * 48 is not always y in double precision.
    for (const auto& [w, h] : {std::pair{50, 49}, std::pair{130, 70}}) {
        LayerPtr layer = Patterned(w, h);
        const Quad quad = MakeQuad({0, 0}, {w - 1.0f, 0}, {w - 1.0f, h - 1.0f}, {0, h - 1.0f});
        for (int mode : {kBilinear, kNearest}) {
            LayerPtr warped(layer->Warp(quad, true, mode, nullptr));
            ASSERT_TRUE(warped);
            ASSERT_EQ(warped->width, w);
            ASSERT_EQ(warped->height, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(warped->GetValueRaw({x, y}), Pattern(x, y)) << "mode " << mode << " at " << x << "," << y;
        }
    }
}

TEST_F(FreeTransformTest, ParallelogramShearsRowsAlong) {
    const int w = 40, h = 30;
    LayerPtr layer = Patterned(w, h);
    // Each row moves right by its own index.
    const float s = h - 1.0f;
    // G = P0 - P1 + P2 - P3 is zero for this parallelogram, so the inverse stays linear; the
    // canvas is (w - 1 + s) + 1 = 69 wide.
    const Quad quad = MakeQuad({0, 0}, {w - 1.0f, 0}, {w - 1.0f + s, h - 1.0f}, {s, h - 1.0f});
    for (int mode : {kBilinear, kNearest}) {
        LayerPtr warped(layer->Warp(quad, false, mode, nullptr));
        ASSERT_TRUE(warped);
        ASSERT_EQ(warped->width, w + h - 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(warped->GetValueRaw({x + y, y}), Pattern(x, y)) << "mode " << mode << " at " << x << "," << y;
        // Row 0 covers columns 0..39, so column 45 lies to the right of it.
        EXPECT_EQ(warped->GetValueRaw({w + 5, 0}), 0);
        // The last row starts at column 29, so column 0 lies to the left of it.
        EXPECT_EQ(warped->GetValueRaw({0, h - 1}), 0);
    }
}

TEST_F(FreeTransformTest, PixelsOutsideATrapezoidStayEmpty) {
    LayerPtr layer(new FBitmap16Bit(60, 40, 0));
    Fill(*layer, 30000);
    layer->ResetMask(0xFFFF, 16);
    // Narrow at the top: the top corners of the canvas lie outside.
    const Quad quad = MakeQuad({30, 0}, {69, 0}, {99, 59}, {0, 59});
    for (int mode : {kBilinear, kNearest}) {
        LayerPtr warped(layer->Warp(quad, true, mode, nullptr));
        ASSERT_TRUE(warped && warped->mask);
        ASSERT_EQ(warped->width, 100);
        ASSERT_EQ(warped->height, 60);
        // (0, 0) and (99, 0) are canvas corners beside the narrow top edge; (5, 10) lies left of
        // the slanted left edge, which crosses row 10 near x = 25.
        for (TmpPoint<int> p : {TmpPoint<int>{0, 0}, TmpPoint<int>{99, 0}, TmpPoint<int>{5, 10}}) {
            EXPECT_EQ(warped->GetValueRaw(p), 0) << mode;
            EXPECT_EQ(warped->mask->GetValueRaw(p), 0) << mode;
        }
        // A constant source gives back its exact value at the centre.
        EXPECT_EQ(warped->GetValueRaw({50, 30}), 30000) << mode;
        // Single-precision weights may sum to a hair below one.
        EXPECT_GE(warped->mask->GetValueRaw({50, 30}), 0xFFFE) << mode;
    }
}

TEST_F(FreeTransformTest, BilinearWeighsColourByTheSourceMask) {
    FBitmapRGB layer(20, 20, 0, 16, true);
    ChannelValues colour;
    colour.Add(50000);
    colour.Add(20000);
    colour.Add(100);
    layer.Fill(colour, false);
    // Only the left half of the source, columns 0..9, gets a full mask; the rest stays 0.
    layer.ResetMask(0, 16);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) layer.mask->SetValueRaw({x, y}, 0xFFFF, false);
    // Twice the size: destination pixels fall between source pixels.
    const Quad quad = MakeQuad({0, 0}, {39, 0}, {39, 39}, {0, 39});
    LayerPtr warped(layer.Warp(quad, true, kBilinear, nullptr));
    ASSERT_TRUE(warped && warped->mask);
    int partial = 0;
    // Every covered pixel, partial or full, must keep the fill colour within 1, since the
    // mask-scaled weights are divided by their own sum.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const std::uint16_t a = warped->mask->GetValueRaw({x, y});
            if (a == 0) continue;
            partial += a < 0xFFFE;
            ChannelValues v;
            warped->GetPixelRaw({x, y}, v);
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(v.values[c], colour.values[c], 1) << x << "," << y;
        }
    // Partial masks appear along the seam between opaque and transparent columns, so a nonzero
    // count shows the seam was crossed.
    EXPECT_GT(partial, 0);
}

TEST_F(FreeTransformTest, SourceWithoutMaskGivesFullOrNearlyFullMask) {
    LayerPtr layer = Patterned(33, 21);
    const Quad quad = MakeQuad({3, 0}, {50, 4}, {47, 30}, {0, 27});
    LayerPtr canvas(layer->CreateWarpCanvas(quad, true));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->mask, nullptr);  // the source has none to carry
    // Gives the canvas a cleared mask so that written pixels show up in it.
    canvas->ResetMask(0, 16);
    // WarpRows is called directly for the canvas's full height, bypassing Warp's banding and
    // progress.
    layer->WarpRows(canvas.get(), quad, 0, canvas->height - 1, kBilinear);
    int written = 0;
    for (int y = 0; y < canvas->height; ++y)
        for (int x = 0; x < canvas->width; ++x) {
            const std::uint16_t a = canvas->mask->GetValueRaw({x, y});
            if (a == 0) continue;
            ++written;
            // Without a source mask, each written pixel is expected to come out fully or almost
            // fully opaque.
            ASSERT_GE(a, 0xFFFE) << x << "," << y;
        }
    // The quad covers more pixels than the 33 x 21 = 693 of the source.
    EXPECT_GT(written, 33 * 21);
}

TEST_F(FreeTransformTest, UnusableQuadrilateralsGiveNoCanvas) {
    LayerPtr layer = Patterned(10, 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Quad three;
    three.Add({0, 0});
    three.Add({9, 0});
    three.Add({9, 9});
    // Three points are refused by both CreateWarpCanvas and Warp.
    EXPECT_EQ(layer->CreateWarpCanvas(three, false), nullptr);
    EXPECT_EQ(layer->Warp(three, false, kBilinear, nullptr), nullptr);
    // A NaN corner is refused.
    EXPECT_EQ(layer->CreateWarpCanvas(MakeQuad({0, 0}, {nan, 0}, {9, 9}, {0, 9}), false), nullptr);
    // A side of 1e9 is finite but exceeds the canvas side limit.
    EXPECT_EQ(layer->CreateWarpCanvas(MakeQuad({0, 0}, {1e9f, 0}, {9, 9}, {0, 9}), false), nullptr);
    LayerPtr canvas(layer->CreateWarpCanvas(MakeQuad({0, 0}, {9, 0}, {9, 9}, {0, 9}), false));
    ASSERT_TRUE(canvas);
    layer->WarpRows(canvas.get(), three, 0, 9, kBilinear);  // ignored, no read past the points
    EXPECT_EQ(canvas->GetValueRaw({1, 1}), 0);
    // A quadrilateral folded onto a line leaves everything empty.
    LayerPtr flat(layer->Warp(MakeQuad({0, 0}, {9, 0}, {9, 0}, {0, 0}), false, kBilinear, nullptr));
    ASSERT_TRUE(flat);
    // All four corners have y = 0, so the canvas is one row tall.
    EXPECT_EQ(flat->height, 1);
}

TEST_F(FreeTransformTest, ProgressStepsByBandsAndCancelPasses) {
    LayerPtr layer = Patterned(20, 20);
    // A 20 x 20 source onto a 30 x 100 canvas: 100 rows in bands of 64 log a begin of 100, two
    // steps of 64 and an end.
    const Quad quad = MakeQuad({0, 0}, {29, 0}, {29, 99}, {0, 99});
    RecordingProgress progress;
    LayerPtr warped(layer->Warp(quad, false, kNearest, &progress));
    ASSERT_TRUE(warped);
    EXPECT_EQ(progress.log, (std::vector<std::string>{"begin 100", "step 64", "step 64", "end"}));

    RecordingProgress cancelling;
    // The test expects the cancel to reach the caller as ErrCancelled, with the progress depth
    // back at 0 afterwards.
    cancelling.cancelAt = 1;
    int error = 0;
    try {
        LayerPtr partial(layer->Warp(quad, false, kBilinear, &cancelling));
    } catch (Err e) {
        error = e;
    }
    EXPECT_EQ(error, ErrCancelled);
    EXPECT_EQ(cancelling.depth, 0);
}

}  // namespace
}  // namespace VQ
