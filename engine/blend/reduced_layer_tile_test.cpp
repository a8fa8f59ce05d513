/*
 * Exercises the reduced tile render of single layers, multi-plane layers, simple colour layers and
 * groups, at 8 and 16 bits. Each test builds a small layer, renders the display tile at (0, 0) at
 * a factor or a free scale, and checks the alpha block and colour planes that come back. Alpha
 * follows the layer's mask and bounds, while colour is taken only from pixels under alpha. The
 * first test switches the processor flags and restores the saved ones at its end.
 */
#include "engine/blend/reduced_layer_tile.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/testing/tiled_layer_test.h"

namespace VQ {
namespace reduced_layer_tile_test {

// One source pixel in 16.16 positions, for sourcePos arguments.
constexpr int kPos = 65536;

class ReducedLayerTileTest : public testing_layers::TiledLayerTest {
protected:
    // Times 257 puts the byte in both halves of the 16-bit fill, so 100 becomes 0x6464.
    static std::unique_ptr<FBitmap> Gray(int w, int h, std::uint8_t value) {
        std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(w, h, 0, 8, nullptr));
        Fill(*layer, static_cast<std::uint16_t>(value * 257));
        return layer;
    }

    // A 128 x 128 gray layer of 100 whose masked cell (0, 0) holds colour
    // 9, 30, 60, 90 under alpha 0, 255, 255, 255; the mask is full elsewhere.
    static std::unique_ptr<FBitmap> MaskedCellLayer() {
        auto layer = Gray(128, 128, 100);
        FBitmap* mask = FBitmap::CreateNBit(128, 128, 0, 8, nullptr);
        Fill(*mask, 0xFFFF);
        mask->SetValueRaw({0, 0}, 0, false);
        layer->SetMaskLayer(mask, false);
        // The four source pixels of display cell (0, 0) at factor 2; only the first of them sits
        // under mask 0.
        const TmpPoint<int> taps[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        const std::uint8_t colour[4] = {9, 30, 60, 90};
        for (int k = 0; k < 4; ++k) layer->SetValueRaw(taps[k], static_cast<std::uint16_t>(colour[k] * 257), false);
        return layer;
    }
};

TEST_F(ReducedLayerTileTest, PowerOfTwoAveragesColourOnlyUnderAlpha) {
    const bool mmx = VQGlobal::UseMMX(), sse = VQGlobal::UseSSE();
    for (const bool packed : {false, true}) {
        // packed drives the first flag so that both settings are rendered; the saved flags go back
        // after the loop.
        VQGlobal::SetProcessorFlags(packed, sse);
        auto layer = MaskedCellLayer();
        PixBlk8Planes planes;
        PixBlk8 alpha;
        layer->RenderReducedLayerTile8({0, 0}, planes, alpha, 2, 0.0f);
        ASSERT_EQ(planes.count, 1);
        // Alpha averages 0, 255, 255, 255: 765 / 4 truncates to 191. Colour averages only the
        // three covered taps, (30 + 60 + 90) / 3 = 60, and cell (1, 0) covers plain gray 100.
        EXPECT_EQ(alpha.GetPixel(0, 0), 191) << packed;
        EXPECT_EQ(alpha.GetPixel(40, 40), 255);
        EXPECT_EQ(planes.plane[0].GetPixel(0, 0), 60) << packed;
        EXPECT_EQ(planes.plane[0].GetPixel(1, 0), 100);
        EXPECT_EQ(planes.plane[0].GetPixel(40, 40), 100);
    }
    VQGlobal::SetProcessorFlags(mmx, sse);
}

TEST_F(ReducedLayerTileTest, SixteenBitSetSamplesAlphaAtPowersOfTwo) {
    auto layer = MaskedCellLayer();
    PixBlk16Planes planes;
    PixBlk16 alpha;
    layer->RenderReducedLayerTile16({0, 0}, planes, alpha, 2, 0.0f);
    ASSERT_EQ(planes.count, 1);
    // The first sample of cell (0, 0) is the empty one.
    EXPECT_EQ(alpha.GetPixel(0, 0), 0);
    EXPECT_EQ(alpha.GetPixel(1, 0), 0xFFFF);
    // Colour keeps the covered average 60, widened by 257, though alpha took a single tap.
    EXPECT_EQ(planes.plane[0].GetPixel(0, 0), 60 * 257);
    EXPECT_EQ(planes.plane[0].GetPixel(63, 63), 100 * 257);
}

TEST_F(ReducedLayerTileTest, BoundsGiveTheAlphaOfAnUnmaskedLayer) {
    auto layer = Gray(100, 100, 70);
    PixBlk8Planes planes;
    PixBlk8 alpha;
    layer->RenderReducedLayerTile8({0, 0}, planes, alpha, 2, 0.0f);
    // At factor 2, display column 49 covers source 98 and 99, inside the 100-pixel layer; column
    // 50 starts at 100, past its edge.
    EXPECT_EQ(alpha.GetPixel(49, 10), 255);
    EXPECT_EQ(alpha.GetPixel(50, 10), 0);
    EXPECT_EQ(planes.plane[0].GetPixel(49, 10), 70);
    // Free scale: the same edge at a nearest-sample position.
    layer->RenderReducedLayerTile8({0, 0}, planes, alpha, 0, 0.5f);
    // Scale 0.5 steps 131072, two pixels, so columns 49 and 50 again land on source 98 and 100.
    EXPECT_EQ(alpha.GetPixel(49, 49), 255);
    EXPECT_EQ(alpha.GetPixel(50, 0), 0);
    EXPECT_EQ(planes.plane[0].GetPixel(10, 10), 70);
}

TEST_F(ReducedLayerTileTest, EmptyAlphaLeavesThePlanesEmpty) {
    auto layer = Gray(256, 256, 200);
    FBitmap* mask = FBitmap::CreateNBit(256, 256, 0, 8, nullptr);
    layer->SetMaskLayer(mask, false);
    // Factor 1, a factor that is not a power of two, and a power of two. Alpha starts full, so a
    // uniform 0 result has to come from the render.
    for (const int factor : {1, 3, 4}) {
        PixBlk8Planes planes;
        PixBlk8 alpha(0xFFFF);
        layer->RenderReducedLayerTile8({0, 0}, planes, alpha, factor, 0.0f);
        EXPECT_FALSE(alpha.HasStorage()) << factor;
        EXPECT_EQ(alpha.UniformSample(), 0) << factor;
        ASSERT_EQ(planes.count, 1);
        EXPECT_TRUE(planes.plane[0].IsEmpty()) << factor;
    }
}

TEST_F(ReducedLayerTileTest, MultiPlaneLayerShowsAMissingPlaneAsFullAndAHiddenOneAsEmpty) {
    // Three plane slots: plane 0 is gray 40, slot 1 stays null, and plane 2 is gray 80 but not
    // visible.
    FBitmapMLT mlt(192, 192, 0);
    for (int i = 0; i < 3; ++i) mlt.AddPlane();
    mlt.SetPlane(0, Gray(192, 192, 40).release());
    FBitmap* hidden = Gray(192, 192, 80).release();
    hidden->visible = false;
    mlt.SetPlane(2, hidden);
    ASSERT_EQ(mlt.GetPlane(1), nullptr);

    PixBlk8Planes planes;
    PixBlk8 alpha;
    mlt.RenderReducedLayerTile8({0, 0}, planes, alpha, 3, 0.0f);
    ASSERT_EQ(planes.count, 3);
    EXPECT_TRUE(alpha.IsFullUniform());
    EXPECT_EQ(planes.plane[0].UniformSample(), 40);
    EXPECT_TRUE(planes.plane[1].IsFullUniform());
    EXPECT_TRUE(planes.plane[2].IsEmpty());

    PixBlk16Planes planes16;
    PixBlk16 alpha16;
    mlt.RenderReducedLayerTile16({0, 0}, planes16, alpha16, 3, 0.0f);
    ASSERT_EQ(planes16.count, 3);
    // At 16 bits plane 0 is 40 widened to 40 x 257, and the missing plane is again full.
    EXPECT_EQ(planes16.plane[0].Uniform(), 40 * 257);
    EXPECT_TRUE(planes16.plane[1].IsFullUniform());
}

TEST_F(ReducedLayerTileTest, UnboundedColourLayerStaysVisibleZoomedOut) {
    FBitmapSimpleColor colour(WRGBColor(0x1200, 0x3400, 0x5600));
    PixBlk8Planes planes;
    PixBlk8 alpha;
    // A position 1000 pixels left of the origin at scale 0.3. Alpha stays full there, and each
    // plane carries the high byte of its 16-bit component, so 0x1200 gives 0x12.
    colour.RenderReducedLayerTile8({-1000 * kPos, 70 * kPos}, planes, alpha, 0, 0.3f);
    EXPECT_TRUE(alpha.IsFullUniform());
    ASSERT_EQ(planes.count, 3);
    EXPECT_EQ(planes.plane[0].UniformSample(), 0x12);
    EXPECT_EQ(planes.plane[2].UniformSample(), 0x56);
}

TEST_F(ReducedLayerTileTest, GroupRendersNoPlanes) {
    FBitmapGroup group(64, 64, 0);
    group.AddChild(Gray(64, 64, 10).release(), false);
    PixBlk8Planes planes;
    PixBlk8 alpha;
    group.RenderReducedLayerTile8({0, 0}, planes, alpha, 2, 0.0f);
    EXPECT_TRUE(alpha.IsEmpty());
    // The planes loop runs over whatever count the group reports, possibly none.
    for (int i = 0; i < planes.count; ++i) EXPECT_TRUE(planes.plane[i].IsEmpty());
}

TEST_F(ReducedLayerTileTest, BoundsCallbacksAgreeAtEightAndSixteenBits) {
    // A 100 x 30 layer; the tiles straddle the right edge, the lower-right corner, and one lies
    // wholly left of the origin.
    auto layer = Gray(100, 30, 0);
    for (const TmpPoint<int> tile : {TmpPoint<int>{0, 0}, TmpPoint<int>{64, 0}, TmpPoint<int>{64, 64},
                                     TmpPoint<int>{-64, 0}}) {
        PixBlk8 a, b;
        FetchBoundsTile(layer.get(), a, tile, 0);
        FetchBoundsTileVia16(layer.get(), b, tile, 0);
        for (int y = 0; y < 64; y += 7)
            for (int x = 0; x < 64; x += 5) {
                // For tile (64, 0), column 40 is x 104, which is at least 100 and so outside; the
                // sampling takes every 7th row and every 5th column.
                const bool inside = tile.x + x < 100 && tile.y + y < 30 && tile.x + x >= 0;
                ASSERT_EQ(a.GetPixel(x, y), inside ? 255 : 0);
                ASSERT_EQ(b.GetPixel(x, y), a.GetPixel(x, y));
            }
    }
}

}  // namespace reduced_layer_tile_test
}  // namespace VQ
