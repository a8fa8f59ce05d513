// The display pipeline inside the layer tree: pooled partial composites and
// the resize that scales with the view's resampler.

#include "engine/display/display_hooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/color_values.h"
#include "engine/display/display_tile_cache.h"
#include "engine/display/fb_free_blk.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/pixels/display_tile_pool.h"

namespace VQ {
namespace {

class DisplayHooksTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        InstallDisplayHooks();
        SetDisplayTileCacheSize(20);
    }
    void TearDown() override {
        SetDisplayTileCacheSize(20);
        TiledLayerTest::TearDown();
    }
};

// The start budget holds fewer partial composites than a screen has tiles;
// views grow the pool to their size, and a larger pool is left as it is.
TEST_F(DisplayHooksTest, ViewsGrowThePoolToHoldAScreenOfComposites) {
    ASSERT_EQ(DisplayTilePool::Instance().Budget(), 20 * 32768);
    SizeDisplayTilePoolForViews();
    EXPECT_EQ(DisplayTilePool::Instance().Budget(), kViewDisplayTileBudget * 32768);
    SetDisplayTileCacheSize(2 * kViewDisplayTileBudget);
    SizeDisplayTilePoolForViews();
    EXPECT_EQ(DisplayTilePool::Instance().Budget(), 2 * kViewDisplayTileBudget * 32768);
}

TEST_F(DisplayHooksTest, LayerEditDropsOnlyThePooledEntriesItTouches) {
    FBitmapGroup group(128, 64, 0);
    FBitmap* low = FBitmap::CreateNBit(128, 64, 0, 8, nullptr);
    FBitmap* high = FBitmap::CreateNBit(128, 64, 0, 8, nullptr);
    Fill(*low, 0x2020);
    FillRect(*high, 0, 0, 127, 20, 0x9090);
    group.AddChild(low, false);
    group.AddChild(high, false);
    PixBlk16Triple colour;
    PixBlk16 alpha;
    for (int x : {0, 64}) group.RenderDisplayTile16(colour, alpha, {x, 0}, 1, 0.0f, true);
    auto* cache = dynamic_cast<PooledTileDisplayCache*>(group.displayCache);
    ASSERT_NE(cache, nullptr);
    const int left = cache->HeldInTile({0, 0}), right = cache->HeldInTile({1, 0});
    ASSERT_GT(left, 0);
    ASSERT_GT(right, 0);
    high->SetValue({5, 40}, 0xFFFF, true);
    // The edit reaches the cache when the tiles compose next (here without
    // storing anything new).
    for (int x : {0, 64}) group.RenderDisplayTile16(colour, alpha, {x, 0}, 1, 0.0f, false);
    EXPECT_LT(cache->HeldInTile({0, 0}), left);
    EXPECT_EQ(cache->HeldInTile({1, 0}), right);
    // The tile composes again with the edit, and from a pool with no budget
    // the pixels come out the same.
    group.RenderDisplayTile16(colour, alpha, {0, 0}, 1, 0.0f, true);
    const std::uint16_t edited = colour.red.GetPixel(5, 40);
    SetDisplayTileCacheSize(0);
    group.displayCache->InvalidateAll(-1);
    for (int i = 0; i < 2; ++i) group.RenderDisplayTile16(colour, alpha, {0, 0}, 1, 0.0f, true);
    EXPECT_EQ(colour.red.GetPixel(5, 40), edited);
    EXPECT_EQ(cache->HeldInTile({0, 0}), 0);
}

// Blocks the engine-wide pool holds for partial composites, by depth.
struct PoolBlocks {
    int deep = 0, narrow = 0;
};
PoolBlocks BlocksInPool() {
    PoolBlocks held;
    DisplayTilePool& pool = DisplayTilePool::Instance();
    for (std::int32_t i = 0; i < pool.EntryCount(); ++i)
        for (int b = 0; b < DisplayTileEntry::kBlocks; ++b) {
            held.deep += pool.At(i)->blocks16[b].HasStorage() ? 1 : 0;
            held.narrow += pool.At(i)->blocks8[b].HasStorage() ? 1 : 0;
        }
    return held;
}

// A group first shown zoomed out, at a free scale or through the 8-bit road
// keeps its partial composites in the pool under its budget, at the depth
// of the road; with a budget of 0 nothing is kept.
TEST_F(DisplayHooksTest, ReducedCompositesArePooledAtTheirOwnDepth) {
    struct Case {
        const char* name;
        int factor;
        float scale;
        bool eightBit;
    };
    for (const Case& c : {Case{"factor 2", 2, 0.0f, false}, Case{"free scale", 0, 0.6f, false},
                          Case{"8-bit road, factor 2", 2, 0.0f, true}, Case{"8-bit road, full size", 1, 0.0f, true}}) {
        for (int budget : {20, 0}) {
            SCOPED_TRACE(std::string(c.name) + ", budget " + std::to_string(budget));
            SetDisplayTileCacheSize(budget);
            FBitmapGroup group(256, 256, 0);
            FBitmap* low = FBitmap::CreateNBit(256, 256, 0, 8, nullptr);
            FBitmap* high = FBitmap::CreateNBit(256, 256, 0, 8, nullptr);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) low->SetValue({x, y}, static_cast<std::uint16_t>((x + y) * 128), false);
            FillRect(*high, 0, 0, 255, 40, 0x9090);
            group.AddChild(low, false);
            group.AddChild(high, false);
            if (c.eightBit) {
                PixBlk8Triple colour;
                PixBlk8 alpha;
                group.RenderDisplayTile8(colour, alpha, {0, 0}, c.factor, c.scale, true);
            } else {
                PixBlk16Triple colour;
                PixBlk16 alpha;
                group.RenderDisplayTile16(colour, alpha, {0, 0}, c.factor, c.scale, true);
            }
            auto* cache = dynamic_cast<PooledTileDisplayCache*>(group.displayCache);
            ASSERT_NE(cache, nullptr) << "a cache outside the pool";
            int held = 0;
            for (int y = 0; y < cache->Rows(); ++y)
                for (int x = 0; x < cache->Columns(); ++x) held += cache->HeldInTile({x, y});
            const PoolBlocks blocks = BlocksInPool();
            if (budget == 0) {
                EXPECT_EQ(held, 0);
                EXPECT_EQ(DisplayTilePool::Instance().BytesCharged(), 0);
                continue;
            }
            EXPECT_GT(held, 0);
            EXPECT_GT(c.eightBit ? blocks.narrow : blocks.deep, 0);
            EXPECT_EQ(c.eightBit ? blocks.deep : blocks.narrow, 0) << "composites kept at another depth";
        }
    }
}

TEST_F(DisplayHooksTest, ResizeTypeTwoGivesTheViewResamplersPixels) {
    FBitmapRGB layer(100, 80, 0, 16, true);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            ChannelValues c;
            c.count = 3;
            c.values[0] = static_cast<std::uint16_t>(x * 600);
            c.values[1] = static_cast<std::uint16_t>(y * 800);
            c.values[2] = static_cast<std::uint16_t>((x ^ y) * 500);
            layer.SetPixelRaw({x, y}, c, false);
        }
    layer.InvalidateAll(true);
    std::unique_ptr<FBitmap> resized(layer.Resize(250, 200, true, 2, nullptr, 0, 0));
    ASSERT_TRUE(resized);
    FBFreeBlk scaler(&layer, 2.5, 2.5, true);
    PixBlk16Triple expected;
    PixBlk16 alpha;
    for (TmpPoint<int> tile : {TmpPoint<int>(0, 0), TmpPoint<int>(128, 64), TmpPoint<int>(192, 128)}) {
        scaler.ResampleLayerTile16(tile, expected, alpha);
        for (int y = 0; y < 64 && tile.y + y < 200; y += 7)
            for (int x = 0; x < 64 && tile.x + x < 250; x += 5) {
                ChannelValues v;
                resized->GetPixelRaw({tile.x + x, tile.y + y}, v);
                ASSERT_EQ(v.values[0], expected.red.GetPixel(x, y)) << tile.x + x << "," << tile.y + y;
                ASSERT_EQ(v.values[2], expected.blue.GetPixel(x, y)) << tile.x + x << "," << tile.y + y;
            }
    }
}

}  // namespace
}  // namespace VQ
