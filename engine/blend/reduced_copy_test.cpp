/*
 * Tests the reduced RGB copies a layer makes of itself: thumbnail sizes, averaging against picking
 * at a factor, colour averaged only over pixels the mask shows, an empty group's copy, and
 * thumbnails limited to the content that several layers share. Each layer is filled with known
 * 8-bit values widened to 16 bits, so the expected results can be worked out by hand and read back
 * through Pixel.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/testing/tiled_layer_test.h"

namespace VQ {
namespace {

class ReducedCopyTest : public testing_layers::TiledLayerTest {
protected:
    // value * 257 spreads an 8-bit value over 16 bits: 90 becomes 23130, and 255 becomes 0xFFFF.
    static std::unique_ptr<FBitmap> Gray(int w, int h, std::uint8_t value) {
        std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(w, h, 0, 8, nullptr));
        Fill(*layer, static_cast<std::uint16_t>(value * 257));
        return layer;
    }
    // Red, green and blue of a copy at a pixel, and its mask, as 8-bit values.
    struct Rgba {
        int r, g, b, a;
    };
    // Dividing by 257 undoes Gray's widening, so a plane holding 90 * 257 reads back as 90. The
    // division truncates, so an average that falls between two 8-bit steps rounds down.
    static Rgba Pixel(FBitmap& copy, int x, int y) {
        return {At(*copy.GetPlane(0), x, y) / 257, At(*copy.GetPlane(1), x, y) / 257,
                At(*copy.GetPlane(2), x, y) / 257, At(*copy.mask, x, y) / 257};
    }
};

TEST_F(ReducedCopyTest, ThumbnailSizes) {
    struct Case {
        int w, h, maxW, maxH, expectW, expectH;
    };
    // 200 x 100 scales by 128/200 = 0.64 to 128 x 64. 600 x 300 first reduces by 4 to 150 x 75 and
    // then scales by 128/150 to 128 x 64. 3000 x 2 would scale to about 0.085 pixels high, which
    // is held at 1.
    const Case cases[] = {
        {200, 100, 128, 128, 128, 64},  // factor 1, then resized by 0.64
        {100, 60, 128, 128, 100, 60},   // fits: copied as it is
        {600, 300, 128, 128, 128, 64},  // factor 4 to 150 x 75, then resized
        {3000, 2, 128, 128, 128, 1},    // a side never goes below one pixel
    };
    for (const Case& c : cases) {
        std::unique_ptr<FBitmap> layer = Gray(c.w, c.h, 90);
        std::unique_ptr<FBitmap> thumb(layer->RenderThumbnailRGB(c.maxW, c.maxH, nullptr));
        ASSERT_TRUE(thumb) << c.w << "x" << c.h;
        EXPECT_EQ(thumb->GetKind(), LayerKindRGB);
        EXPECT_EQ(thumb->width, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(thumb->height, c.expectH) << c.w << "x" << c.h;
        // The centre pixel of a uniform grey source must come through unchanged, with a fully
        // opaque mask, whatever the scaling.
        const Rgba p = Pixel(*thumb, thumb->width / 2, thumb->height / 2);
        EXPECT_EQ(p.r, 90);
        EXPECT_EQ(p.g, 90);
        EXPECT_EQ(p.b, 90);
        EXPECT_EQ(p.a, 255);
    }
}

TEST_F(ReducedCopyTest, ReductionAveragesPicksAndDropsTheRemainder) {
    // Columns alternate 200 and 40.
    std::unique_ptr<FBitmap> layer = Gray(130, 70, 0);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 130; ++x) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>((x % 2 ? 40 : 200) * 257), false);

    // At factor 2 each output pixel covers one 200 column and one 40 column, so the average is
    // 120. The 130 x 70 source gives 65 x 35.
    std::unique_ptr<FBitmap> averaged(layer->RenderReducedRGB(2, nullptr, false));
    ASSERT_TRUE(averaged);
    EXPECT_EQ(averaged->width, 65);
    EXPECT_EQ(averaged->height, 35);
    EXPECT_EQ(Pixel(*averaged, 64, 34).r, 120);

    // Picking keeps one source pixel per block. At output column 64 that is source column 128,
    // which is even, so the result is 200 rather than 120.
    std::unique_ptr<FBitmap> picked(layer->RenderReducedRGB(2, nullptr, true));
    EXPECT_EQ(Pixel(*picked, 64, 34).r, 200);

    TmpRect<int> region(0, 0, 129, 69);
    // 130 / 4 = 32 with 2 columns left over, and 70 / 4 = 17 with 2 rows left over. The leftovers
    // are dropped rather than rounded up.
    std::unique_ptr<FBitmap> fourth(layer->RenderReducedRGB(4, &region, true));
    EXPECT_EQ(fourth->width, 32);
    EXPECT_EQ(fourth->height, 17);

    // A region smaller than one block, a factor below 1, or an unbounded layer: no copy.
    TmpRect<int> sliver(10, 10, 10, 40);
    EXPECT_FALSE(layer->RenderReducedRGB(2, &sliver, false));
    EXPECT_FALSE(layer->RenderReducedRGB(0, nullptr, false));
    FBitmapSimpleColor unbounded(static_cast<std::uint16_t>(0x1234));
    EXPECT_FALSE(unbounded.RenderReducedRGB(1, nullptr, false));
    EXPECT_FALSE(unbounded.RenderThumbnailRGB(128, 128, nullptr));
}

TEST_F(ReducedCopyTest, ColourAveragesOnlyVisiblePixels) {
    // Even columns 100 and visible, odd columns 20 and hidden by the mask.
    std::unique_ptr<FBitmap> layer = Gray(64, 64, 0);
    layer->ResetMask(0, 8);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            layer->SetValueRaw({x, y}, static_cast<std::uint16_t>((x % 2 ? 20 : 100) * 257), false);
            layer->mask->SetValueRaw({x, y}, x % 2 ? 0 : 0xFFFF, false);
        }
    }
    // Hidden pixels carry no weight in the colour, so red stays at 100 rather than becoming 60.
    // The mask averages 255 and 0 to 127.5, which reads back as 127.
    std::unique_ptr<FBitmap> copy(layer->RenderReducedRGB(2, nullptr, false));
    ASSERT_TRUE(copy);
    const Rgba p = Pixel(*copy, 5, 5);
    EXPECT_EQ(p.r, 100);
    EXPECT_EQ(p.a, 127);
}

TEST_F(ReducedCopyTest, TransparentRegionGivesEmptyPlanesAndZeroMask) {
    // The group has no children, so nothing covers the region. It still yields a 75-pixel-wide
    // copy whose three planes and mask are all empty.
    FBitmapGroup group(150, 150, 1);
    std::unique_ptr<FBitmap> copy(group.RenderReducedRGB(2, nullptr, false));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->width, 75);
    FBitmap* layers[4] = {copy->GetPlane(0), copy->GetPlane(1), copy->GetPlane(2), copy->mask};
    for (FBitmap* layer : layers) {
        ASSERT_TRUE(layer);
        // The block starts at 1 rather than 0, so a uniform 0 afterwards shows that GetTile wrote
        // it and did not just leave the starting value.
        PixBlk16 tile(1);
        layer->GetTile(tile, {64, 0});
        EXPECT_FALSE(tile.HasStorage());
        EXPECT_EQ(tile.Uniform(), 0);
    }
}

TEST_F(ReducedCopyTest, ContentThumbnailCoversOnlyTheSharedContent) {
    std::unique_ptr<FBitmap> picture = Gray(300, 300, 50);
    std::unique_ptr<FBitmap> inside = Gray(300, 300, 0);
    // FillRect takes inclusive corners: 10..109 by 20..79 is 100 x 60, which fits inside 128 x 128
    // and so is not scaled.
    FillRect(*inside, 10, 20, 109, 79, 255 * 257);  // 100 x 60
    std::unique_ptr<FBitmap> hidden = Gray(300, 300, 0);
    FillRect(*hidden, 0, 0, 5, 5, 255 * 257);
    hidden->SetVisibleEx(false, false);
    // blank has no content, hidden is not visible and the null entry is skipped, so only inside
    // decides the thumbnail's extent.
    std::unique_ptr<FBitmap> blank = Gray(300, 300, 0);  // no content: ignored

    Array<FBitmap*> list;
    list.Add(inside.get());
    list.Add(hidden.get());
    list.Add(blank.get());
    list.Add(nullptr);
    std::unique_ptr<FBitmap> thumb(picture->RenderContentThumbnail(128, 128, list));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, 100);
    EXPECT_EQ(thumb->height, 60);

    std::unique_ptr<FBitmap> outside(FBitmap::CreateNBit(800, 800, 0, 8, nullptr));
    // This content lies at 500..510, wholly outside the 300 x 300 picture, so there is nothing
    // shared and no thumbnail.
    FillRect(*outside, 500, 500, 510, 510, 255 * 257);
    Array<FBitmap*> apart;
    apart.Add(outside.get());
    EXPECT_FALSE(picture->RenderContentThumbnail(128, 128, apart));
}

}  // namespace
}  // namespace VQ
