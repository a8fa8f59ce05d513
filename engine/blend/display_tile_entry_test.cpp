/*
 * Tests the display-tile entry points on small layer trees built with the tiled-layer fixture. The
 * cases cover: the 16.16 source position and its range errors; gray layers sharing one plane while
 * RGB and indexed layers convert; an off-layer tile leaving the caller's triple unchanged;
 * factor-1 16-bit tiles matching CompositeTile; and a reduced selection outline keeping a single
 * set pixel. Expected values are derived by hand from fill values widened by 257.
 */
#include "engine/blend/display_tile_entry.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/color_values.h"
#include "engine/core/err.h"
#include "engine/core/palette.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {
namespace display_tile_entry_test {

// One source pixel in 16.16 fixed point.
constexpr int kPos = 65536;

class DisplayTileEntryTest : public testing_layers::TiledLayerTest {
protected:
    // Multiplying an 8-bit value by 257 spreads it over 16 bits, so 90 becomes 23130 and reads
    // back as 90 at 8 bits.
    static FBitmap* AddGray(FBitmap& parent, int w, int h, std::uint8_t value) {
        FBitmap* layer = FBitmap::CreateNBit(w, h, 0, 8, nullptr);
        Fill(*layer, static_cast<std::uint16_t>(value * 257));
        parent.AddChild(layer, false);
        return layer;
    }
};

TEST(DisplayTileSourcePos, ScalesTheDisplayPositionAndRefusesWhatLeavesTheRange) {
    struct Case {
        TmpPoint<int> display;
        int factor;
        float scale;
        TmpPoint<int> source;
    };
    // Each case traces step × display. For example, factor 4 gives 262144 × −64 = −256 × 65536,
    // and scale 0.5 gives a step of 131072, which is two source pixels.
    const Case good[] = {
        {{64, 128}, 2, 0.0f, {128 * kPos, 256 * kPos}},
        {{64, -64}, 4, 0.0f, {256 * kPos, -256 * kPos}},
        {{64, 0}, 0, 0.5f, {128 * kPos, 0}},
        {{64, 0}, 0, 0.3f, {64 * 218453, 0}},  // trunc(65536 / 0.3)
    };
    for (const Case& c : good) {
        const TmpPoint<int> p = DisplayTileSourcePos(c.display, c.factor, c.scale);
        EXPECT_EQ(p.x, c.source.x);
        EXPECT_EQ(p.y, c.source.y);
    }
    // 20000 × 131072 goes beyond the int maximum, and −40000 × 131072 at scale 0.5 goes below the
    // int minimum.
    EXPECT_THROW(DisplayTileSourcePos({20000, 0}, 2, 0.0f), Err);
    EXPECT_THROW(DisplayTileSourcePos({0, -40000}, 0, 0.5f), Err);
    // A negative factor is refused, and so is a zero scale when the factor is 0.
    EXPECT_THROW(DisplayTileSourcePos({0, 0}, -1, 0.0f), Err);
    EXPECT_THROW(DisplayTileSourcePos({0, 0}, 0, 0.0f), Err);
}

TEST_F(DisplayTileEntryTest, GrayLayersShareOnePlaneAndColourLayersConvert) {
    std::unique_ptr<FBitmap> gray(FBitmap::CreateNBit(128, 128, 0, 8, nullptr));
    Fill(*gray, 90 * 257);
    PixBlk8Triple t8;
    PixBlk8 a8(0);
    gray->RenderDisplayTile8(t8, a8, {0, 0}, 2, 0.0f, true);
    EXPECT_EQ(a8.GetPixel(3, 3), 255);
    EXPECT_EQ(t8.red.GetPixel(3, 3), 90);
    EXPECT_EQ(t8.green.GetPixel(3, 3), 90);
    EXPECT_EQ(t8.blue.GetPixel(3, 3), 90);

    // A group of RGB colour reads its red, green and blue planes.
    FBitmapGroup group(128, 128, 0);
    auto* rgb = new FBitmapRGB(128, 128, 0, 8, true);
    ChannelValues colour;
    colour.count = 3;
    colour.values[0] = 10 * 257;
    colour.values[1] = 20 * 257;
    colour.values[2] = 30 * 257;
    rgb->Fill(colour, false);
    group.AddChild(rgb, false);
    // A hidden black child on top must not darken the RGB result.
    AddGray(group, 64, 64, 0)->visible = false;
    PixBlk16Triple t16;
    PixBlk16 a16(0);
    group.RenderDisplayTile16(t16, a16, {0, 0}, 2, 0.0f, true);
    EXPECT_EQ(a16.GetPixel(0, 0), 0xFFFF);
    // Each colour was filled as value × 257, so shifting the 16-bit result right by 8 recovers 10,
    // 20 and 30.
    EXPECT_EQ(t16.red.GetPixel(0, 0) >> 8, 10);
    EXPECT_EQ(t16.green.GetPixel(0, 0) >> 8, 20);
    EXPECT_EQ(t16.blue.GetPixel(0, 0) >> 8, 30);
}

TEST_F(DisplayTileEntryTest, IndexedLayersShowTheirPaletteColours) {
    FlushPaletteChanges();
    {
        FBitmapIndex layer(128, 128, 0);
        auto* palette = new Palette();
        // Entry i holds (i, i + 1, 7), so filling with index 5 must show (5, 6, 7).
        for (int i = 0; i < 256; ++i) palette->SetEntry(i, PackedRGB(i, (i + 1) & 255, 7));
        layer.SetPalette(palette);
        Fill(layer, 5 * 257);
        PixBlk8Triple t8;
        PixBlk8 a8(0);
        layer.RenderDisplayTile8(t8, a8, {0, 0}, 2, 0.0f, false);
        EXPECT_EQ(a8.GetPixel(9, 9), 255);
        EXPECT_EQ(t8.red.GetPixel(9, 9), 5);
        EXPECT_EQ(t8.green.GetPixel(9, 9), 6);
        EXPECT_EQ(t8.blue.GetPixel(9, 9), 7);
    }
    FlushPaletteChanges();
}

TEST_F(DisplayTileEntryTest, ATileOutsideTheLayerLeavesTheTripleAsItWas) {
    FBitmapGroup group(128, 128, 0);
    AddGray(group, 128, 128, 90);
    AddGray(group, 64, 64, 50);
    for (const int factor : {1, 2}) {
        // The triple is prefilled with 0x1234 so the test can see that a tile with empty alpha
        // leaves it unchanged.
        PixBlk16Triple t16(0x1234);
        PixBlk16 a16(0xFFFF);
        group.RenderDisplayTile16(t16, a16, {256, 0}, factor, 0.0f, false);
        EXPECT_TRUE(a16.IsEmpty()) << factor;
        EXPECT_EQ(t16.red.Uniform(), 0x1234) << factor;
        PixBlk8Triple t8;
        t8.red = PixBlk8(0x1234);
        PixBlk8 a8(0xFFFF);
        // Position 256 lies beyond the 128-pixel group at both factors.
        group.RenderDisplayTile8(t8, a8, {256, 0}, factor, 0.0f, false);
        EXPECT_TRUE(a8.IsEmpty()) << factor;
        // The expected value goes through PixBlk8 because 0x1234 does not fit in 8 bits.
        EXPECT_EQ(t8.red.Uniform(), PixBlk8(0x1234).Uniform()) << factor;
    }
}

TEST_F(DisplayTileEntryTest, FullSizeTilesComeFromTheDepthsOwnCompositor) {
    FBitmapRoot root(128, 128);
    AddGray(root, 128, 128, 64);
    AddGray(root, 64, 64, 200)->opacity = 0x8000;
    PixBlk16Planes planes;
    PixBlk16 alpha(0);
    root.CompositeTile(planes, alpha, {0, 0}, false);
    PixBlk16Triple t16;
    PixBlk16 a16(0);
    root.RenderDisplayTile16(t16, a16, {0, 0}, 1, 0.0f, false);
    EXPECT_EQ(t16.red.GetPixel(5, 5), planes.plane[0].GetPixel(5, 5));
    EXPECT_EQ(a16.GetPixel(5, 5), alpha.GetPixel(5, 5));

    PixBlk8Triple t8;
    PixBlk8 a8(0);
    root.RenderDisplayTile8(t8, a8, {0, 0}, 1, 0.0f, false);
    // The 200 layer at opacity 0x8000 is half over 64: 64 + (200 − 64) / 2 = 132.
    EXPECT_EQ(t8.red.GetPixel(5, 5), 132);  // halfway from 64 to 200 at 8 bits
    EXPECT_EQ(a8.GetPixel(5, 5), 255);
}

TEST_F(DisplayTileEntryTest, ReducedOutlinesKeepEveryOutlinePixel) {
    FBitmapRoot root(256, 256);
    AddGray(root, 256, 256, 90);
    FBitmap* mask = root.EnsureMask(0);
    mask->SetValue({9, 13}, 0xFFFF, true);
    PixBlk1 outline;
    root.RenderReducedSelection1(outline, {0, 0}, 4, 0.0f);
    // At factor 4 the mask bit at (9, 13) falls in display cell (9 / 4, 13 / 4) = (2, 3).
    EXPECT_TRUE(outline.GetPixel(2, 3));
    EXPECT_FALSE(outline.GetPixel(0, 0));
    EXPECT_FALSE(outline.GetPixel(3, 3));
    // No active children: nothing to outline.
    PixBlk1 active(0xFFFF);
    root.RenderReducedActiveOutline1(active, {0, 0}, 4, 0.0f);
    EXPECT_FALSE(active.GetPixel(2, 3));
    // No previews: no preview coverage.
    PixBlk16 preview(0xFFFF);
    root.RenderReducedRootMask16(preview, {0, 0}, 4, 0.0f);
    EXPECT_EQ(preview.GetPixel(2, 3), 0);
}

}  // namespace display_tile_entry_test
}  // namespace VQ
