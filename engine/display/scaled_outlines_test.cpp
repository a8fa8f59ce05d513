// Zoomed selection outlines and preview masks of a small root.

#include <gtest/gtest.h>

#include <memory>

#include "engine/display/fb_free_blk.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {
namespace {

class ScaledOutlineTest : public testing_layers::TiledLayerTest {
protected:
    static void Select(FBitmapRoot& root, int x1, int y1, int x2, int y2) {
        FBitmap* mask = root.EnsureMask(0);
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) mask->SetValue({x, y}, 0xFFFF, true);
    }
    static int CountBits(const PixBlk1& bits) {
        int n = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) n += bits.GetPixel(x, y);
        return n;
    }
};

TEST_F(ScaledOutlineTest, EnlargedOutlineStaysOneScreenPixelWide) {
    FBitmapRoot root(128, 128);
    Select(root, 10, 10, 29, 29);
    // Without smoothing source pixel i maps onto view pixels 4i .. 4i + 3.
    FBFreeBlk scaler(&root, 4.0, 4.0, false);
    PixBlk1 bits;
    ASSERT_TRUE(scaler.ResampleOutlineTile({0, 0}, bits, false));
    // The rectangle covers view pixels 40 .. 119: its edge, and nothing more.
    for (int v = 40; v < 64; ++v) {
        EXPECT_TRUE(bits.GetPixel(40, v)) << v;
        EXPECT_TRUE(bits.GetPixel(v, 40)) << v;
        EXPECT_FALSE(bits.GetPixel(41, v > 40 ? v : 41)) << v;
        EXPECT_FALSE(bits.GetPixel(39, v)) << v;
    }
    EXPECT_EQ(CountBits(bits), 2 * 24 - 1);
}

TEST_F(ScaledOutlineTest, ReductionOrsWithTheHalfPixelRule) {
    FBitmapRoot root(128, 128);
    Select(root, 3, 3, 3, 3);
    // At 0.3 output pixel 0 spans source 0 .. 3 and uses 4/16 of pixel 3;
    // output pixel 1 starts on pixel 3 and uses the rest, so it takes it.
    FBFreeBlk free(&root, 0.3, 0.3, true);
    ASSERT_EQ(free.XPositions()[1].index, 3);
    ASSERT_EQ(free.XPositions()[1].fraction, 4);
    PixBlk1 bits;
    ASSERT_TRUE(free.ResampleOutlineTile({0, 0}, bits, false));
    EXPECT_TRUE(bits.GetPixel(1, 1));
    EXPECT_EQ(CountBits(bits), 1);
    // At 0.5 any bit of a 2 x 2 cell sets the output bit.
    FBFreeBlk half(&root, 0.5, 0.5, true);
    ASSERT_EQ(half.SamplingMode(), FBFreeBlk::ModeReduce);
    ASSERT_TRUE(half.ResampleOutlineTile({0, 0}, bits, false));
    EXPECT_TRUE(bits.GetPixel(1, 1));
    EXPECT_EQ(CountBits(bits), 1);
}

TEST_F(ScaledOutlineTest, WholeSelectionShowsOnlyTheDocumentEdge) {
    FBitmapRoot root(256, 256);
    root.EnsureMask(0);
    root.FillMask(0xFFFF, 0);
    FBFreeBlk scaler(&root, 2.0, 2.0, true);
    PixBlk1 bits(0xFFFF);
    scaler.ResampleOutlineTile({64, 64}, bits, false);
    EXPECT_EQ(CountBits(bits), 0);
    ASSERT_TRUE(scaler.ResampleOutlineTile({0, 0}, bits, false));
    EXPECT_TRUE(bits.GetPixel(0, 0));
    EXPECT_TRUE(bits.GetPixel(0, 37));
    EXPECT_TRUE(bits.GetPixel(37, 0));
    EXPECT_FALSE(bits.GetPixel(1, 37));
    EXPECT_EQ(CountBits(bits), 127);
}

TEST_F(ScaledOutlineTest, NoOutlineTileAnswersFalseWithAClearBlock) {
    FBitmapRoot root(128, 128);  // no mask: the coverage is full, but no outline
    for (double scale : {2.0, 0.3, 0.5}) {
        FBFreeBlk scaler(&root, scale, scale, true);
        PixBlk1 bits(0xFFFF);
        EXPECT_FALSE(scaler.ResampleOutlineTile({0, 0}, bits, false)) << scale;
        EXPECT_EQ(CountBits(bits), 0);
    }
}

TEST_F(ScaledOutlineTest, PreviewMaskTakesTheNearestSample) {
    FBitmapRoot root(128, 128);
    FBFreeBlk none(&root, 2.0, 2.0, true);
    PixBlk16 out(0x1234);
    none.ResamplePreviewTile({0, 0}, out);
    EXPECT_TRUE(out.IsEmpty());

    FBitmap* preview = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
    root.AddChild(preview, false);
    FillRect(*preview, 20, 0, 39, 127, 0xFFFF);
    FillRect(*preview, 0, 0, 19, 127, 0x4000);
    preview->InvalidateAll(true);
    root.AddPreviewLayer(preview);
    for (double scale : {2.5, 0.3}) {
        FBFreeBlk scaler(&root, scale, scale, true);
        scaler.ResamplePreviewTile({0, 0}, out);
        for (int x = 0; x < 64 && x < scaler.ScaledWidth(); ++x) {
            int source = scaler.XPositions()[x].index;
            if (scale < 1 && scaler.XPositions()[x].fraction > 8) ++source;
            const std::uint16_t expected = source < 20 ? 0x4000 : source < 40 ? 0xFFFF : 0;
            ASSERT_EQ(out.GetPixel(x, 7), expected) << scale << " column " << x;
        }
    }
    // A uniformly covered region gives a uniform block.
    FillRect(*preview, 0, 0, 127, 127, 0x8000);
    preview->InvalidateAll(true);
    FBFreeBlk scaler(&root, 1.5, 1.5, true);
    scaler.ResamplePreviewTile({0, 0}, out);
    EXPECT_FALSE(out.HasStorage());
    EXPECT_EQ(out.Uniform(), 0x8000);
}

}  // namespace
}  // namespace VQ
