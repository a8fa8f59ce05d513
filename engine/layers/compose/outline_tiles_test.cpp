// Outline tiles of masks, checked against a pixel-by-pixel reference.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tile_group.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {
namespace {

// Channel values filled with 0xFFFF, passed to a layer's Fill by the tests that want the whole
// layer inside.
ChannelValues Full() {
    ChannelValues c;
    c.Fill(1, 0xFFFF);
    return c;
}

// Inside and outline by the definition, one pixel at a time.
bool Inside(FBitmap16Bit& layer, int x, int y, std::uint16_t threshold) {
    // Pixels outside the layer are never inside, so a set pixel on the layer's own edge is always
    // outline; threshold 0 makes every pixel of the layer inside.
    if (x < 0 || y < 0 || x >= layer.width || y >= layer.height) return false;
    return layer.GetValueRaw({x, y}) >= threshold;
}

bool OutlineAt(FBitmap16Bit& layer, int x, int y, std::uint16_t threshold) {
    // Only the four direct neighbours count, so a pixel whose only outside neighbour is diagonal
    // is not outline.
    return Inside(layer, x, y, threshold) &&
           !(Inside(layer, x - 1, y, threshold) && Inside(layer, x + 1, y, threshold) &&
             Inside(layer, x, y - 1, threshold) && Inside(layer, x, y + 1, threshold));
}

// Compares every tile of a 3 x 3 tile neighbourhood with the reference and
// answers how many outline pixels there are.
int CheckAllTiles(FBitmap16Bit& layer, std::uint16_t threshold) {
    int total = 0;
    // Tile origins run from -64 to one tile past the last partial tile, so a ring of tiles wholly
    // outside the layer is checked too; for height 130, (130 - 1) / 64 + 1 = 3, so ty runs from -1
    // to 3.
    for (int ty = -1; ty <= (layer.height - 1) / 64 + 1; ++ty)
        for (int tx = -1; tx <= (layer.width - 1) / 64 + 1; ++tx) {
            // Starts as a block of value 0xFFFF, so any bit the call leaves set where the
            // reference has none is caught.
            PixBlk1 out(0xFFFF);
            // The false flag takes the layer's own samples, not its mask, as the source.
            layer.ComputeOutlineTile(out, {tx * 64, ty * 64}, false, threshold);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const bool want = OutlineAt(layer, tx * 64 + x, ty * 64 + y, threshold);
                    EXPECT_EQ(out.GetPixel(x, y), want) << tx * 64 + x << "," << ty * 64 + y;
                    if (want) ++total;
                    // Stops at the first mismatch so one bad tile gives one failure rather than
                    // thousands; -1 never equals a case's count and never passes EXPECT_GT(...,
                    // 0).
                    if (out.GetPixel(x, y) != want) return -1;
                }
        }
    return total;
}

TEST(OutlineTiles, ShapesMatchThePixelDefinition) {
    // Each case paints a 150 x 130 layer and gives its exact outline count at threshold 1.
    struct Case {
        const char* name;
        void (*paint)(FBitmap16Bit&);
        int outlinePixels;
    } cases[] = {
        {"single pixel", [](FBitmap16Bit& l) { l.SetValueRaw({70, 70}, 0xFFFF, false); }, 1},
        {"line one pixel high",
         [](FBitmap16Bit& l) {
             // Row 63 is the last row of tile row 0, so the line runs along a tile border; 0x8000
             // is inside at threshold 1, and every pixel of a one-high line is outline: 150 - 10 =
             // 140.
             for (int x = 10; x < 150; ++x) l.SetValueRaw({x, 63}, 0x8000, false);
         },
         140},
        {"block across tile borders",
         [](FBitmap16Bit& l) {
             // A 68 x 10 block (x 62..129, y 60..69) crosses the tile borders at x 64, x 128 and y
             // 64; its outline is both full rows plus the two ends of the 8 rows between them, 2 *
             // 68 + 2 * 8 = 152.
             for (int y = 60; y < 70; ++y)
                 for (int x = 62; x < 130; ++x) l.SetValueRaw({x, y}, 0xFFFF, false);
         },
         2 * 68 + 2 * 8},
        {"whole layer", [](FBitmap16Bit& l) { l.Fill(Full(), false); },
         2 * 150 + 2 * 128},
        {"empty", [](FBitmap16Bit&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 150 x 130 is not a multiple of 64, so the right and bottom tiles are partial; a whole
        // painted layer has its edge as outline, 2 * 150 + 2 * 128 = 556 pixels.
        FBitmap16Bit layer(150, 130, 0);
        c.paint(layer);
        EXPECT_EQ(CheckAllTiles(layer, 1), c.outlinePixels);
    }
}

TEST(OutlineTiles, NoiseMatchesThePixelDefinitionAtAThreshold) {
    FBitmap16Bit layer(160, 140, 0);
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    // Only in the top-left 65 x 65 region are about one pixel in five left at 0; a set pixel is
    // 0x3000 one time in four and 0xF000 otherwise.
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 160; ++x)
            // Mostly set, so full tiles and their borders turn up as well.
            if (x > 64 || y > 64 || random() % 5 != 0)
                layer.SetValueRaw({x, y}, static_cast<std::uint16_t>(random() % 4 == 0 ? 0x3000 : 0xF000), false);
    layer.Optimize();
    // At 0x8000 the 0x3000 pixels are outside as well, so holes are spread over the whole layer;
    // at 0x1000 both values are inside. Mismatches already give -1, so these checks rule out both
    // a mismatch and an empty outline.
    EXPECT_GT(CheckAllTiles(layer, 0x8000), 0);
    EXPECT_GT(CheckAllTiles(layer, 0x1000), 0);
}

TEST(OutlineTiles, FullTilesOnlyLookAtTheirNeighbours) {
    FBitmap16Bit layer(128, 192, 0);
    layer.Fill(Full(), false);
    PixBlk1 out;
    // Full tile whose right neighbour is past the layer: column 63 only.
    layer.ComputeOutlineTile(out, {64, 64}, false, 1);
    // The left, upper and lower neighbours are full, so only the right column (x 127) is outline.
    for (int i = 0; i < 64; ++i) {
        EXPECT_TRUE(out.GetPixel(63, i));
        EXPECT_FALSE(out.GetPixel(62, i));
        // Row 0 is checked across columns 0 to 62; at i = 63 the pixel (63, 0) is outline, so (0,
        // 0) is checked again instead.
        EXPECT_FALSE(out.GetPixel(i == 63 ? 0 : i, 0));
    }
    // Beyond the content nothing is inside, whatever the threshold.
    layer.ComputeOutlineTile(out, {128, 64}, false, 0);
    // An empty result is a uniform block of value 0 with no pixel data.
    EXPECT_FALSE(out.HasData());
    EXPECT_EQ(out.Value(), 0);

    // In a 192 x 192 layer the tile at (64, 64) has full tiles on all four sides, so none of its
    // pixels is outline.
    FBitmap16Bit big(192, 192, 0);
    big.Fill(Full(), false);
    big.ComputeOutlineTile(out, {64, 64}, false, 1);
    EXPECT_FALSE(out.HasData());
    EXPECT_EQ(out.Value(), 0);
    // A full tile at (0, 64) is still an edge because of what lies beside it.
    EXPECT_FALSE(big.IsEdgeTile({64, 64}, false));
    EXPECT_TRUE(big.IsEdgeTile({0, 64}, false));  // its left neighbour is outside
    big.SetValueRaw({70, 0}, 0, false);           // the tile above becomes mixed
    // One mixed neighbour is enough to make a full tile an edge.
    EXPECT_TRUE(big.IsEdgeTile({64, 64}, false));
    EXPECT_TRUE(big.IsEdgeTile({64, 0}, false));
    // A tile wholly outside the layer (x -64..-1) is never an edge.
    EXPECT_FALSE(big.IsEdgeTile({-64, 0}, false));
}

TEST(OutlineTiles, AreaStatesMakeEveryOverlappingTileAnEdge) {
    FBitmap16Bit layer(100, 100, 0);
    // With the flag true and no mask, any tile overlapping the 100 x 100 rectangle is an edge:
    // (-63, 64) covers x -63..0 and so reaches column 0, while (100, 0) starts past the right side
    // and (0, -64) ends at y -1.
    EXPECT_TRUE(layer.IsEdgeTile({0, 0}, true));
    EXPECT_TRUE(layer.IsEdgeTile({-63, 64}, true));
    EXPECT_FALSE(layer.IsEdgeTile({100, 0}, true));
    EXPECT_FALSE(layer.IsEdgeTile({0, -64}, true));
    EXPECT_FALSE(layer.IsEdgeTile({0, 0}, false));  // empty samples
}

TEST(OutlineTiles, AlphaSourceIsTheMask) {
    FBitmap16Bit layer(64, 64, 0);
    // The layer only points at the mask; the test deletes it itself, after detaching it at the
    // end.
    auto* mask = new FBitmap16Bit(64, 64, 0);
    mask->SetValueRaw({5, 6}, 0xFFFF, false);
    layer.SetValueRaw({20, 20}, 0xFFFF, false);
    layer.SetMaskLayer(mask, false);
    PixBlk1 out;
    // true reads the mask, which holds only (5, 6); false reads the layer's samples, which hold
    // only (20, 20).
    layer.ComputeOutlineTile(out, {0, 0}, true, 1);
    EXPECT_TRUE(out.GetPixel(5, 6));
    EXPECT_FALSE(out.GetPixel(20, 20));
    layer.ComputeOutlineTile(out, {0, 0}, false, 1);
    EXPECT_FALSE(out.GetPixel(5, 6));
    EXPECT_TRUE(out.GetPixel(20, 20));
    layer.SetMaskLayer(nullptr, false);
    delete mask;
}

// The outline layer made on demand, compared pixel by pixel with the border
// of a rectangle.
class OutlineLayer : public testing_layers::TiledLayerTest {
protected:
    // Every pixel of the outline layer is set exactly on the rectangle's
    // border; an invalid rectangle (x1 > x2) wants no pixel set.
    static void ExpectBorder(FBitmap* outline, int x1, int y1, int x2, int y2) {
        // For x1 > x2, `in` is always false, so every pixel must be clear; ASSERT_EQ leaves this
        // helper at the first wrong pixel.
        for (int y = 0; y < outline->height; ++y)
            for (int x = 0; x < outline->width; ++x) {
                const bool in = x >= x1 && x <= x2 && y >= y1 && y <= y2;
                const bool border = in && (x == x1 || x == x2 || y == y1 || y == y2);
                ASSERT_EQ(outline->GetValueRaw({x, y}) != 0, border) << x << "," << y;
            }
    }
};

TEST_F(OutlineLayer, RectangleGivesItsBorderOnceAndIsKept) {
    FBitmap16Bit layer(200, 150, 0);
    // Covers the tile at (64, 64) wholly, so interior tiles are passed over.
    FillRect(layer, 10, 12, 185, 140, 0xC000);
    // 0xC000 is at least 0x8000, so the rectangle, corners included, is inside and its border is
    // the outline.
    layer.EnsureOutlineMask(false, 0x8000);
    FBitmap* outline = layer.outlineMask;
    ASSERT_NE(outline, nullptr);
    // The outline is a separate 1-bit layer of the source's size with no parent.
    EXPECT_EQ(outline->GetKind(), LayerKind1Bit);
    EXPECT_EQ(outline->width, 200);
    EXPECT_EQ(outline->height, 150);
    EXPECT_EQ(outline->parent, nullptr);
    ExpectBorder(outline, 10, 12, 185, 140);

    // A second call with another source and threshold keeps the first outline, so the pointer does
    // not change.
    layer.EnsureOutlineMask(true, 1);
    EXPECT_EQ(layer.outlineMask, outline);

    // Above the threshold nothing is inside.
    FBitmap16Bit faint(100, 100, 0);
    FillRect(faint, 10, 10, 20, 20, 0x7FFF);
    // 0x7FFF is one below the threshold, so no pixel is inside; the outline layer is still made,
    // with every pixel clear.
    faint.EnsureOutlineMask(false, 0x8000);
    ASSERT_NE(faint.outlineMask, nullptr);
    ExpectBorder(faint.outlineMask, 1, 1, 0, 0);
}

TEST_F(OutlineLayer, ThresholdZeroMakesEveryPixelInside) {
    FBitmap16Bit layer(130, 70, 0);
    // Every raw value is at least 0, so even an all-zero layer is wholly inside and its outline is
    // its frame, 0..129 by 0..69.
    layer.EnsureOutlineMask(false, 0);
    ASSERT_NE(layer.outlineMask, nullptr);
    ExpectBorder(layer.outlineMask, 0, 0, 129, 69);
}

TEST_F(OutlineLayer, MaskIsTheSourceWhenAsked) {
    FBitmap16Bit layer(100, 80, 0);
    FillRect(layer, 0, 0, 99, 79, 0xFFFF);
    auto* mask = new FBitmap16Bit(100, 80, 0);
    FillRect(*mask, 40, 30, 90, 70, 0xFFFF);
    layer.SetMaskLayer(mask, false);
    // The layer itself is full, so only the mask can give the border 40..90 by 30..70.
    layer.EnsureOutlineMask(true, 0x8000);
    ASSERT_NE(layer.outlineMask, nullptr);
    ExpectBorder(layer.outlineMask, 40, 30, 90, 70);

    // Without a mask the alpha covers the whole rectangle, whatever the samples.
    FBitmap16Bit bare(100, 80, 0);
    // No mask and the flag true give the frame of the whole 100 x 80 layer, though every sample is
    // 0.
    bare.EnsureOutlineMask(true, 0x8000);
    ASSERT_NE(bare.outlineMask, nullptr);
    ExpectBorder(bare.outlineMask, 0, 0, 99, 79);
}

TEST_F(OutlineLayer, LayersWithoutSamplesGetAFrameFromTheirMaskOnly) {
    FBitmapGroup group(70, 64, 0);
    // A group has no samples of its own, so with the flag false no outline is made.
    group.EnsureOutlineMask(false, 0x8000);
    EXPECT_EQ(group.outlineMask, nullptr);
    // Without a mask the frame stands for the whole rectangle.
    group.EnsureOutlineMask(true, 0x8000);
    ASSERT_NE(group.outlineMask, nullptr);
    ExpectBorder(group.outlineMask, 0, 0, 69, 63);

    // A mask that is not a tiled layer has no samples to outline.
    FBitmap16Bit layer(64, 64, 0);
    auto* groupMask = new FBitmapGroup(64, 64, 0);
    layer.SetMaskLayer(groupMask, false);
    // BuildOutlineMask answers null for such a mask rather than a frame.
    EXPECT_EQ(layer.BuildOutlineMask(true, 1), nullptr);
    layer.SetMaskLayer(nullptr, false);
    delete groupMask;

    FBitmap16Bit empty(0, 0, 0);
    // A 0 x 0 layer gets no outline at all.
    empty.EnsureOutlineMask(false, 0x8000);
    EXPECT_EQ(empty.outlineMask, nullptr);
}

TEST_F(OutlineLayer, BuiltLayerIsOneBitWithFlagsOneAndThresholdsOutOfRange) {
    FBitmap16Bit layer(90, 80, 0);
    FillRect(layer, 5, 5, 70, 60, 0xFFFF);
    struct Case {
        int threshold;
        int x1, y1, x2, y2;
    } cases[] = {
        {0x8000, 5, 5, 70, 60},
        {-5, 0, 0, 89, 79},        // every sample is inside
        {0x10000, 1, 1, 0, 0},     // no sample reaches it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        // BuildOutlineMask hands the new layer to the caller, so a unique_ptr holds it;
        // EnsureOutlineMask keeps it in outlineMask instead.
        std::unique_ptr<FBitmap1Bit> outline(layer.BuildOutlineMask(false, c.threshold));
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->flags, 1);
        EXPECT_EQ(outline->GetKind(), LayerKind1Bit);
        ExpectBorder(outline.get(), c.x1, c.y1, c.x2, c.y2);
    }
}

TEST(OneBitTileGroup, StoresDeepCopiesAndSkipsBlocksOfItsOwnValue) {
    TileGroup1 g;
    // A uniform block equal to the group's own value 0 is not stored, so the group stays uniform
    // and unmodified.
    g.SetBlock(2, 3, PixBlk1(0));
    EXPECT_TRUE(g.IsUniform());
    EXPECT_FALSE(g.IsModified());

    PixBlk1 bits;
    bits.SetPixel(9, 4, true);
    bits.SetDirty(true);
    // A block with a set pixel and the dirty flag is copied in and marks the group modified.
    g.SetBlock(2, 3, bits);
    EXPECT_FALSE(g.IsUniform());
    EXPECT_TRUE(g.IsModified());
    // Blocks are indexed x + 4 * y, so block (2, 3) is index 14.
    const PixBlk1& stored = g.Block(2 + 4 * 3);
    ASSERT_TRUE(stored.HasData());
    // The group holds its own copy: a different data pointer, and clearing the pixel in bits
    // afterwards leaves the stored pixel set.
    EXPECT_NE(stored.Data(), bits.Data());
    EXPECT_TRUE(stored.GetPixel(9, 4));
    EXPECT_TRUE(stored.IsDirty());
    bits.SetPixel(9, 4, false);
    EXPECT_TRUE(stored.GetPixel(9, 4));
    // Blocks that were never set keep no data and read as value 0.
    EXPECT_FALSE(g.Block(0).HasData());
    EXPECT_EQ(g.Block(0).Value(), 0);
}

}  // namespace
}  // namespace VQ
