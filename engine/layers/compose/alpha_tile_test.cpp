/*
 * Checks FBitmap::GetAlphaTile on sample layers, groups and an unbounded flat layer, and checks
 * the MultiplyMask and BlendMasked block steps it uses. Each case builds layers, reads one tile's
 * alpha through AlphaOf and looks at single samples, uniformity and whether the block carries
 * storage.
 */
#include "engine/pixels/pix_blk.h"

#include <gtest/gtest.h>

#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/testing/sample_layer.h"

namespace VQ {
namespace {

using testing_layers::SampleLayer;

constexpr int kAll = FBitmap::kAlphaAll;

// out starts as a uniform 0 block before the alpha is written into it.
PixBlk16 AlphaOf(FBitmap& layer, TmpPoint<int> p, int flags = kAll) {
    PixBlk16 out(0);
    layer.GetAlphaTile(out, p, flags);
    return out;
}

TEST(AlphaTile, PlainLayerGivesItsBoundsAndOpacityScales) {
    SampleLayer layer(100, 40);
    // For the tile at x = 64 over a 100×40 layer, the tile-local point (35, 39) is layer pixel
    // (99, 39), the last one. (36, 0) lies at x = 100, past the right edge, and (0, 40) lies below
    // the bottom.
    PixBlk16 a = AlphaOf(layer, {64, 0});
    ASSERT_TRUE(a.HasStorage());
    EXPECT_EQ(a.GetPixel(35, 39), 0xFFFF);
    EXPECT_EQ(a.GetPixel(36, 0), 0);
    EXPECT_EQ(a.GetPixel(0, 40), 0);
    EXPECT_TRUE(AlphaOf(layer, {200, 0}).IsEmpty());  // wholly outside

    layer.opacity = 0x8000;
    EXPECT_EQ(AlphaOf(layer, {64, 0}).GetPixel(0, 0), 0x8000);
    layer.opacity = 0;
    // Opacity 0 clears the block to a uniform 0 with no storage at all.
    PixBlk16 none = AlphaOf(layer, {0, 0});
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_FALSE(none.HasStorage());
    // Without the opacity flag the opacity has no say.
    EXPECT_TRUE(AlphaOf(layer, {0, 0}, FBitmap::kAlphaOwn).IsFullUniform());
}

TEST(AlphaTile, VisibleMaskAndCompanionMultiply) {
    SampleLayer layer(64, 64);
    auto* mask = new SampleLayer(64, 64);
    mask->FillRect(0, 0, 31, 63, 0xFFFF);
    layer.SetMaskLayer(mask, false);
    auto* companion = new SampleLayer(64, 64);
    companion->FillRect(0, 0, 63, 63, 0x8000);
    layer.SetCompanion(companion, false);

    // The mask is full on columns 0 to 31 and the companion is 0x8000 everywhere. Their product is
    // 0x8000 at x = 10 and 0 at x = 40.
    PixBlk16 a = AlphaOf(layer, {0, 0});
    EXPECT_EQ(a.GetPixel(10, 10), 0x8000);
    EXPECT_EQ(a.GetPixel(40, 10), 0);
    // Only the own alpha: the mask alone.
    EXPECT_EQ(AlphaOf(layer, {0, 0}, FBitmap::kAlphaOwn).GetPixel(10, 10), 0xFFFF);

    mask->visible = false;
    companion->visible = false;
    // With both hidden, only the default alpha, the full 64×64 bounds and full opacity remain.
    EXPECT_TRUE(AlphaOf(layer, {0, 0}).IsFullUniform());
}

TEST(AlphaTile, GroupAlphaIsTheUnionOfVisibleChildren) {
    FBitmapGroup group(128, 64, 0);
    auto* left = new SampleLayer(32, 64);
    auto* right = new SampleLayer(32, 64);
    right->offset = {16, 0};
    right->opacity = 0x8000;
    auto* hidden = new SampleLayer(128, 64);
    hidden->visible = false;
    group.AddChild(left, false);
    group.AddChild(right, false);
    group.AddChild(hidden, false);

    // left covers x 0 to 31 at full, right covers x 16 to 47 at 0x8000, and hidden is skipped. So
    // x = 20 sees both, x = 40 sees only right, and x = 50 sees neither.
    PixBlk16 a = AlphaOf(group, {0, 0});
    EXPECT_EQ(a.GetPixel(5, 5), 0xFFFF);
    EXPECT_EQ(a.GetPixel(20, 5), 0xFFFF);  // full over half stays full
    EXPECT_EQ(a.GetPixel(40, 5), 0x8000);
    EXPECT_EQ(a.GetPixel(50, 5), 0);
    // The group's own alpha is 0; without the children flag it has none.
    EXPECT_TRUE(AlphaOf(group, {0, 0}, FBitmap::kAlphaOwn | FBitmap::kAlphaOpacity).IsEmpty());
    FBitmapGroup empty(64, 64, 0);
    // A group with no children unions nothing, so its alpha is empty.
    EXPECT_TRUE(AlphaOf(empty, {0, 0}).IsEmpty());
}

TEST(AlphaTile, UnboundedLayerIsNeverClipped) {
    // The flat colour layer is unbounded, so tiles at negative or very large points are still
    // full.
    FBitmapSimpleColor flat(static_cast<std::uint16_t>(0x1000));
    EXPECT_TRUE(AlphaOf(flat, {-64, -64}).IsFullUniform());
    EXPECT_TRUE(AlphaOf(flat, {1 << 20, 0}).IsFullUniform());
}

TEST(AlphaBlocks, MultiplyMaskAndBlendMasked) {
    PixBlk16 half(0);
    half.SetPixel(3, 3, 0x8000);
    PixBlk16 full(0xFFFF);
    full.MultiplyMask(half);
    // Full times a stored block takes the other block's storage instead of computing samples.
    EXPECT_EQ(full.Storage(), half.Storage());  // shared, not copied
    PixBlk16 zero(0);
    zero.MultiplyMask(half);
    EXPECT_TRUE(zero.IsEmpty());
    PixBlk16 some(half);
    // Multiplying by 0 empties the block and also drops its storage.
    some.MultiplyMask(PixBlk16(0));
    EXPECT_TRUE(some.IsEmpty());
    EXPECT_FALSE(some.HasStorage());

    PixBlk16 target(0x4000);
    // Blending over a 0 mask changes nothing. Over half, only (3, 3) rises, and over a full mask
    // the whole block becomes full.
    target.BlendMasked(nullptr, 0xFFFF, PixBlk16(0));
    EXPECT_EQ(target.Uniform(), 0x4000);
    target.BlendMasked(nullptr, 0xFFFF, half);
    EXPECT_EQ(target.GetPixel(0, 0), 0x4000);
    EXPECT_GT(target.GetPixel(3, 3), 0x4000);
    target.BlendMasked(nullptr, 0xFFFF, PixBlk16(0xFFFF));
    EXPECT_TRUE(target.IsFullUniform());
}

}  // namespace
}  // namespace VQ
