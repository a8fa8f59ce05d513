// Turning layers by any angle: canvas sizes, the three kernels through real
// tiles, alpha-weighted colour at the edges, and progress with cancel.
#include "engine/layers/geometry/layer_rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/geometry/monotone_cubic.h"
#include "engine/layers/testing/recording_progress.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/progress.h"

namespace VQ {
namespace layer_rotate_test {

using testing_layers::TiledLayerTest;
using LayerPtr = std::unique_ptr<FBitmap>;

// The interpolation modes as Rotate and RotateRows take them in their mode argument.
constexpr int kBilinear = 0, kNearest = 1, kCubic = 2;

// Gives every pixel its own non-zero value, so a pixel moved by one place or read from the black
// outside shows up. For the sizes used here the largest value, at (129, 99), is 1000 + 40119 +
// 9603 = 50722, so the cast never wraps; Pattern(30, 10) is 1000 + 9330 + 970 = 11300.
std::uint16_t Pattern(int x, int y) { return static_cast<std::uint16_t>(1000 + 311 * x + 97 * y); }

using testing_layers::RecordingProgress;

class LayerRotateTest : public TiledLayerTest {
protected:
    // A w x h 16-bit layer holding Pattern at each pixel and no mask; the caller owns it through
    // the returned pointer.
    static LayerPtr Patterned(int w, int h) {
        LayerPtr layer(new FBitmap16Bit(w, h, 0));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) layer->SetValueRaw({x, y}, Pattern(x, y), false);
        return layer;
    }
};

// MonotoneCubic must hit its end samples, keep straight lines straight, and never leave [min(p0,
// p1), max(p0, p1)].
TEST(MonotoneCubic, StaysInsideItsSegment) {
    struct Case {
        // The four samples in order, the curve parameter, and the value the curve must give there.
        double pm1, p0, p1, p2, t, expected;
    } cases[] = {
        {0, 10, 20, 30, 0.0, 10},   {0, 10, 20, 30, 1.0, 20},  {0, 10, 20, 30, 0.5, 15},  // a line stays a line
        {30, 20, 10, 0, 0.5, 15},   {10, 10, 10, 10, 0.3, 10},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(MonotoneCubic(c.pm1, c.p0, c.p1, c.p2, c.t), c.expected) << c.t;
    // Steep neighbours would make an ordinary cubic overshoot.
    for (double t = 0.0; t <= 1.0; t += 0.125) {
        // Here the control points 1000 and -4800 are clamped to 100 and 0, cross, and meet at 50,
        // which keeps every value in [0, 100]. t runs 0, 0.125, ... 1.0, and each step is exact in
        // binary, so t = 1.0 is tested too.
        const double up = MonotoneCubic(-1000, 0, 100, 5000, t);
        const double down = MonotoneCubic(5000, 100, 0, -1000, t);
        EXPECT_GE(up, 0.0);
        EXPECT_LE(up, 100.0);
        EXPECT_GE(down, 0.0);
        EXPECT_LE(down, 100.0);
    }
}

TEST(RotateKernels, AlphaWeightingKeepsEdgeColour) {
    // Window: the left column opaque with colour 40000, the right column
    // transparent and black; the pixel sits half way between them.
    std::vector<std::uint16_t> samples(2 * RotateWindow::kPlane, 0);
    // The buffer holds two planes of the window: plane 0 is the alpha and plane 1 the colour, as
    // the outputs with[0] and with[1] show.
    const RotateWindow window{samples.data(), 1};
    // Columns 0 to 10 of every row are opaque with colour 40000; everything to their right stays
    // zero.
    for (int y = 0; y < RotateWindow::kSide; ++y)
        for (int x = 0; x < 11; ++x) {
            samples[y * RotateWindow::kSide + x] = 0xFFFF;
            samples[RotateWindow::kPlane + y * RotateWindow::kSide + x] = 40000;
        }
    // Both kernels get the same window and must agree on the alpha-weighting rule.
    for (auto* kernel : {&RotateSampleBilinear, &RotateSampleCubic}) {
        std::uint16_t with[2] = {0, 0}, without[2] = {0, 0};
        // The sample sits half way between columns 10 and 11. With weighting, the colour of the
        // only opaque neighbour is kept at 40000 while alpha halves to about 32768. Without
        // weighting, the colour averages with black to 20000.
        kernel(window, 10, 20, 0.5f, 0.0f, true, with);
        kernel(window, 10, 20, 0.5f, 0.0f, false, without);
        EXPECT_EQ(with[1], 40000);
        EXPECT_NEAR(with[0], 32768, 1);
        EXPECT_NEAR(without[1], 20000, 1);
        // Wholly transparent neighbourhoods stay 0.
        std::uint16_t clear[2] = {0, 0};
        // Column 100 lies where both planes are zero, so alpha and colour must both come out 0.
        kernel(window, 100, 20, 0.5f, 0.5f, true, clear);
        EXPECT_EQ(clear[0], 0);
        EXPECT_EQ(clear[1], 0);
    }
}

TEST(RotateKernels, Weights4096SumToOne) {
    for (float fx : {0.0f, 0.25f, 0.7f, 1.0f})
        for (float fy : {0.0f, 0.5f, 0.999f}) {
            std::uint32_t w[4];
            RotateWeights4096(fx, fy, w);
            EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 4096u) << fx << " " << fy;
        }
}

// A 100 x 50 layer turned by sine s and cosine c gets a canvas of its turned bounding box plus
// one: 101 x 51 when unturned or half turned, 51 x 101 for a quarter turn.
TEST_F(LayerRotateTest, CanvasIsTheTurnedBoundingBoxPlusOne) {
    LayerPtr layer = Patterned(100, 50);
    struct Case {
        float s, c;
        int w, h;
    } cases[] = {
        {0.0f, 1.0f, 101, 51},
        {1.0f, 0.0f, 51, 101},
        {0.0f, -1.0f, 101, 51},
        {2.0f, 0.0f, 51, 101},  // off the unit circle: scaled onto it
    };
    for (const Case& c : cases) {
        LayerPtr canvas(layer->CreateRotatedCanvas(c.s, c.c, false));
        ASSERT_TRUE(canvas);
        EXPECT_EQ(canvas->width, c.w) << c.s << " " << c.c;
        EXPECT_EQ(canvas->height, c.h) << c.s << " " << c.c;
    }
    // A zero direction or a NaN sine gives no canvas, and Rotate returns nullptr for the same
    // input instead of throwing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(layer->CreateRotatedCanvas(0.0f, 0.0f, false), nullptr);
    EXPECT_EQ(layer->CreateRotatedCanvas(nan, 1.0f, false), nullptr);
    EXPECT_EQ(layer->Rotate(nan, 1.0f, false, kBilinear, nullptr), nullptr);
}

// An unturned Rotate copies every sampled pixel exactly in all three modes; only the placement
// depends on the size.
TEST_F(LayerRotateTest, UnturnedCopyKeepsPixelsInEveryMode) {
    for (int mode : {kBilinear, kNearest, kCubic}) {
        // 100 x 50 and 101 x 51: odd sizes shift by one pixel right and down.
        for (int shift : {0, 1}) {
            const int w = 100 + shift, h = 50 + shift;
            LayerPtr layer = Patterned(w, h);
            LayerPtr turned(layer->Rotate(0.0f, 1.0f, false, mode, nullptr));
            ASSERT_TRUE(turned);
            for (int y = 0; y < h; y += 7)
                for (int x = 0; x < w; x += 3)
                    ASSERT_EQ(turned->GetValueRaw({x + shift, y + shift}), Pattern(x, y))
                        << "mode " << mode << " size " << w << " at " << x << "," << y;
            // For the even size, row h is the extra bottom row of the h + 1 canvas; for the odd
            // size, (0, 0) is the new left and top margin. Either way it must stay 0.
            EXPECT_EQ(turned->GetValueRaw({0, shift ? 0 : h}), 0);
        }
    }
}

// Worked case for 130 x 70, whose canvas is 71 x 131: at (0, 0) the source is (65 + 65 - 0, 0 - 35
// + 35) = (130, 0), just outside, so it reads 0. At (0, 1) it is (129, 0).
TEST_F(LayerRotateTest, QuarterTurnThroughTheGeneralPathMapsExactly) {
    // Sine 1, cosine 0: destination (x, y) reads source (W/2 + H'/2 - y, x - W'/2 + H/2).
    const int w = 130, h = 70;
    LayerPtr layer = Patterned(w, h);
    // An opaque mask, so the turned result has a mask to compare.
    layer->ResetMask(0xFFFF, 16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 20; ++x) layer->mask->SetValueRaw({x, y}, 0x4000, false);
    for (int mode : {kBilinear, kNearest, kCubic}) {
        LayerPtr turned(layer->Rotate(1.0f, 0.0f, true, mode, nullptr));
        ASSERT_TRUE(turned && turned->mask);
        ASSERT_EQ(turned->width, h + 1);
        ASSERT_EQ(turned->height, w + 1);
        for (int y = 0; y < turned->height; y += 3)
            for (int x = 0; x < turned->width; x += 2) {
                // Exact equality in every mode means each quarter-turned destination pixel reads a
                // single whole source pixel, with no blending between neighbours.
                const int sx = w / 2 + turned->height / 2 - y, sy = x - turned->width / 2 + h / 2;
                const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
                const std::uint16_t colour = inside ? Pattern(sx, sy) : 0;
                const std::uint16_t alpha = inside ? (sx < 20 ? 0x4000 : 0xFFFF) : 0;
                ASSERT_EQ(turned->GetValueRaw({x, y}), colour) << "mode " << mode << " at " << x << "," << y;
                ASSERT_EQ(turned->mask->GetValueRaw({x, y}), alpha) << "mode " << mode << " at " << x << "," << y;
            }
    }
}

// A flat 40000 layer with an opaque mask, turned by 0.5 radian.
TEST_F(LayerRotateTest, TurnedEdgesKeepTheirColourUnderTheMask) {
    LayerPtr layer(new FBitmap16Bit(150, 90, 0));
    Fill(*layer, 40000);
    layer->ResetMask(0xFFFF, 16);
    const float angle = 0.5f;
    for (int mode : {kBilinear, kNearest, kCubic}) {
        // Wherever the turned mask is non-zero, the colour must still be exactly 40000 in every
        // mode, because the colour is weighted by alpha.
        LayerPtr turned(layer->Rotate(std::sin(angle), std::cos(angle), true, mode, nullptr));
        ASSERT_TRUE(turned && turned->mask);
        int covered = 0, partial = 0;
        for (int y = 0; y < turned->height; ++y)
            for (int x = 0; x < turned->width; ++x) {
                const std::uint16_t a = turned->mask->GetValueRaw({x, y});
                if (a == 0) continue;
                ++covered;
                partial += a != 0xFFFF;
                ASSERT_EQ(turned->GetValueRaw({x, y}), 40000) << "mode " << mode << " at " << x << "," << y;
            }
        // A turn keeps the area, so the covered pixels must be within 2 percent (270) of 150 * 90
        // = 13500.
        EXPECT_NEAR(covered, 150 * 90, 150 * 90 / 50) << mode;
        // Only the blending kernels are required to make more than 100 partly covered edge pixels;
        // nearest is left out of that check.
        if (mode != kNearest) {
            EXPECT_GT(partial, 100) << mode;
        }
    }
    // Without the mask the outside counts as black: the edges darken.
    LayerPtr plain(layer->Rotate(std::sin(angle), std::cos(angle), false, kBilinear, nullptr));
    bool darker = false;
    // The row loop stops at the first row that has a darkened pixel.
    for (int y = 0; y < plain->height && !darker; ++y)
        for (int x = 0; x < plain->width; ++x) {
            const std::uint16_t v = plain->GetValueRaw({x, y});
            if (v != 0 && v < 40000) darker = true;
        }
    EXPECT_TRUE(darker);
}

TEST_F(LayerRotateTest, TransparentMaskGivesAnEmptyCopy) {
    LayerPtr layer = Patterned(140, 100);
    // A wholly transparent mask: nothing of the layer shows.
    layer->ResetMask(0, 16);
    LayerPtr turned(layer->Rotate(0.6f, 0.8f, true, kBilinear, nullptr));
    ASSERT_TRUE(turned && turned->mask);
    // Tiles are 64 pixels square; the loops count a partial last tile through ty * 64 < height.
    for (int ty = 0; ty * 64 < turned->height; ++ty)
        for (int tx = 0; tx * 64 < turned->width; ++tx) {
            EXPECT_EQ(turned->GetTileFillStateRaw({tx, ty}), kFillEmpty) << tx << "," << ty;
            EXPECT_EQ(turned->mask->GetTileFillStateRaw({tx, ty}), kFillEmpty) << tx << "," << ty;
        }
}

// Indexed values are multiples of 257 from 0 to 1542. Asking for bilinear must give the same
// pixels as nearest, and no result may fall between two indices.
TEST_F(LayerRotateTest, IndexedLayersAlwaysPickTheNearestPixel) {
    FBitmapIndex layer(90, 70, 0);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x) layer.SetValueRaw({x, y}, static_cast<std::uint16_t>(((x / 5 + y / 3) % 7) * 257), false);
    LayerPtr bilinear(layer.Rotate(0.6f, 0.8f, false, kBilinear, nullptr));
    LayerPtr nearest(layer.Rotate(0.6f, 0.8f, false, kNearest, nullptr));
    ASSERT_TRUE(bilinear && nearest);
    for (int y = 0; y < nearest->height; ++y)
        for (int x = 0; x < nearest->width; ++x) {
            ASSERT_EQ(bilinear->GetValueRaw({x, y}), nearest->GetValueRaw({x, y})) << x << "," << y;
            ASSERT_EQ(nearest->GetValueRaw({x, y}) % 257, 0) << x << "," << y;
        }
}

// All three channels must come from the same source pixel after a cubic quarter turn.
TEST_F(LayerRotateTest, RgbChannelsTurnTogether) {
    FBitmapRGB layer(80, 60, 0, 16, true);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            ChannelValues v;
            v.Add(Pattern(x, y));
            v.Add(static_cast<std::uint16_t>(60000 - 200 * y));
            v.Add(1234);
            layer.SetPixelRaw({x, y}, v, false);
        }
    LayerPtr turned(layer.Rotate(1.0f, 0.0f, false, kCubic, nullptr));
    ASSERT_TRUE(turned);
    ChannelValues v;
    // Destination (x, y) reads source (40 + 40 - y, x - 30 + 30).
    turned->GetPixelRaw({10, 50}, v);
    ASSERT_EQ(v.count, 3);
    EXPECT_EQ(v.values[0], Pattern(30, 10));
    EXPECT_EQ(v.values[1], 60000 - 200 * 10);
    EXPECT_EQ(v.values[2], 1234);
}

TEST_F(LayerRotateTest, ProgressStepsByBandsAndCancelPasses) {
    // 99 rows turn into a canvas of 100 rows, which is two bands of 64 rows; the log shows one
    // step of 64 for each band, the shorter last band included.
    LayerPtr layer = Patterned(120, 99);  // an unturned canvas of 100 rows
    RecordingProgress progress;
    LayerPtr turned(layer->Rotate(0.0f, 1.0f, false, kBilinear, &progress));
    ASSERT_TRUE(turned);
    EXPECT_EQ(progress.log, (std::vector<std::string>{"begin 100", "step 64", "step 64", "end"}));

    RecordingProgress cancelling;
    // Cancelling at the first check must throw ErrCancelled out of Rotate.
    cancelling.cancelAt = 1;
    int error = 0;
    try {
        // The cosine sqrt(1 - 0.09) puts this direction on the unit circle.
        LayerPtr partial(layer->Rotate(0.3f, std::sqrt(1.0f - 0.09f), true, kCubic, &cancelling));
    } catch (Err e) {
        error = e;
    }
    EXPECT_EQ(error, ErrCancelled);
    // The recorder's depth is expected back at 0 after the throw.
    EXPECT_EQ(cancelling.depth, 0);
}

TEST_F(LayerRotateTest, RowsOutsideTheCanvasDoNothing) {
    LayerPtr layer = Patterned(64, 64);
    // The 64 x 64 layer gives a 65 x 65 canvas whose pixels start at 0.
    LayerPtr canvas(layer->CreateRotatedCanvas(0.0f, 1.0f, false));
    ASSERT_TRUE(canvas);
    // Row ranges wholly above the canvas (-10 to -1) or below it (65 to 200) must not write
    // anything.
    layer->RotateRows(canvas.get(), 0.0f, 1.0f, -10, -1, false, kBilinear);
    layer->RotateRows(canvas.get(), 0.0f, 1.0f, 65, 200, false, kBilinear);
    EXPECT_EQ(canvas->GetValueRaw({5, 5}), 0);
    // A band fills its whole tile row.
    layer->RotateRows(canvas.get(), 0.0f, 1.0f, 10, 10, false, kBilinear);
    EXPECT_EQ(canvas->GetValueRaw({5, 5}), Pattern(5, 5));
    EXPECT_EQ(canvas->GetValueRaw({63, 63}), Pattern(63, 63));
}

}  // namespace layer_rotate_test
}  // namespace VQ
