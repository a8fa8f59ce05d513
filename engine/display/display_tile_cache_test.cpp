/*
 * Tests the pooled display cache: its key of child run and exact scale, eviction of the least
 * recent of a tile's four entries, byte charging and recycling in the shared pool, and misses
 * after the pool is resized. A last test checks block reduction helpers. The fixture sets the
 * cache size in both SetUp and TearDown, so every test starts and ends with the same pool.
 */
#include "engine/display/display_tile_cache.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/display/block_reduction.h"
#include "engine/layers/testing/sample_layer.h"

namespace VQ {
namespace {

// A writable block has storage, so storing it charges the pool, unlike a uniform block.
PixBlk16 Stored16(std::uint16_t v) {
    PixBlk16 b;
    b.MakeWritable(true);
    b.Data()[0] = v;
    b.Data()[1] = static_cast<std::uint16_t>(v + 1);
    return b;
}

class PooledCacheTest : public ::testing::Test {
protected:
    void SetUp() override { SetDisplayTileCacheSize(20); }
    void TearDown() override { SetDisplayTileCacheSize(20); }
    bool Has(PooledTileDisplayCache& c, int first, int last, float scale, TmpPoint<int> tile = {0, 0}) {
        PixBlk16Planes planes;
        PixBlk16 comp;
        return c.Lookup16(first, last, scale, tile, planes, comp);
    }
};

FBitmap* Layer(int w, int h) { return new testing_layers::SampleLayer(w, h); }

TEST_F(PooledCacheTest, KeysScalesAndCellEviction) {
    std::unique_ptr<FBitmap> layer(Layer(130, 64));
    PooledTileDisplayCache c(layer.get());
    EXPECT_EQ(c.Columns(), 3);
    PixBlk16Planes none;
    // The four inserts fill entries 3, 2, 1 and 0. The lookup below makes entry 3 (key 0..1) most
    // recent, so the fifth insert takes entry 2, which held key 1..2.
    for (int i = 0; i < 4; ++i) c.Insert16(i, i + 1, 1.0f, {0, 0}, none, Stored16(7));
    EXPECT_TRUE(Has(c, 0, 1, 1.0f));  // refreshed: evicted last
    c.Insert16(9, 9, 1.0f, {0, 0}, none, Stored16(7));
    EXPECT_FALSE(Has(c, 1, 2, 1.0f));
    EXPECT_TRUE(Has(c, 0, 1, 1.0f));
    EXPECT_TRUE(Has(c, 9, 9, 1.0f));
    c.Insert16(0, 2, 0.5f, {1, 0}, none, Stored16(1));
    // Scales compare exactly, so a nearby float misses.
    EXPECT_FALSE(Has(c, 0, 2, 0.5000001f, {1, 0}));
    EXPECT_FALSE(Has(c, 0, 2, 0.5f, {3, 0}));  // outside the grid
    // An index the key cannot hold must not alias a small one.
    c.Insert16(512, 512, 2.0f, {2, 0}, none, Stored16(1));
    EXPECT_FALSE(Has(c, 0, 0, 2.0f, {2, 0}));
    EXPECT_FALSE(Has(c, 512, 512, 2.0f, {2, 0}));
}

TEST_F(PooledCacheTest, InvalidateChildKeepsOtherRangesAndScales) {
    std::unique_ptr<FBitmap> layer(Layer(64, 64));
    PooledTileDisplayCache c(layer.get());
    PixBlk16Planes none;
    c.Insert16(0, 2, 1.0f, {0, 0}, none, Stored16(1));
    c.Insert16(4, 7, 1.0f, {0, 0}, none, Stored16(1));
    c.Insert16(2, 5, 1.0f, {0, 0}, none, Stored16(1));
    c.Insert16(2, 5, 0.5f, {0, 0}, none, Stored16(1));
    c.InvalidateChild(1.0f, {0, 0}, 3);
    EXPECT_TRUE(Has(c, 0, 2, 1.0f));
    EXPECT_TRUE(Has(c, 4, 7, 1.0f));
    EXPECT_FALSE(Has(c, 2, 5, 1.0f));
    EXPECT_TRUE(Has(c, 2, 5, 0.5f));
}

TEST_F(PooledCacheTest, PoolRecyclesAndChargesBytes) {
    DisplayTilePool& pool = DisplayTilePool::Instance();
    std::unique_ptr<FBitmap> layer(Layer(64 * 41, 64));
    PooledTileDisplayCache c(layer.get());
    PixBlk16Planes none;
    for (int x = 0; x < 40; ++x) c.Insert16(0, 0, 1.0f, {x, 0}, none, Stored16(3));
    EXPECT_EQ(pool.BytesCharged(), 40 * 8192);
    // Forty one-block composites are charged 8192 bytes each. The test expects the 41st insert to
    // recycle tile 0's pool entry, the least recent, while tiles 1 and 40 still hit.
    c.Insert16(0, 0, 1.0f, {40, 0}, none, Stored16(3));
    EXPECT_FALSE(Has(c, 0, 0, 1.0f, {0, 0}));
    EXPECT_TRUE(Has(c, 0, 0, 1.0f, {1, 0}));
    EXPECT_TRUE(Has(c, 0, 0, 1.0f, {40, 0}));

    // Channel blocks reach the budget earlier: 80 stored blocks in all.
    c.Clear();
    SetDisplayTileCacheSize(20);
    PixBlk16Planes four;
    for (int i = 0; i < 4; ++i) four.Add(Stored16(5));
    // Seventeen inserts of five blocks each ask for 85 blocks, more than the 80 that fit, so the
    // oldest tile is recycled.
    for (int x = 0; x < 17; ++x) c.Insert16(0, 0, 1.0f, {x, 0}, four, Stored16(3));
    EXPECT_LE(pool.BytesCharged(), pool.Budget());
    EXPECT_FALSE(Has(c, 0, 0, 1.0f, {0, 0}));
    PixBlk16Planes got;
    PixBlk16 comp;
    ASSERT_TRUE(c.Lookup16(0, 0, 1.0f, {16, 0}, got, comp));
    EXPECT_EQ(got.count, 4);
    EXPECT_EQ(comp.Data()[0], 3);

    // A stored block replaced by a uniform one gives its bytes back.
    const std::int32_t before = pool.BytesCharged();
    // The head is the pool entry filled last, which is tile 16's, and a uniform block has no
    // storage.
    Store16(pool, pool.Head(), 0, PixBlk16(0x1234));
    EXPECT_EQ(pool.BytesCharged(), before - 8192);
}

TEST_F(PooledCacheTest, CacheOutlivingAResizedPoolMisses) {
    std::unique_ptr<FBitmap> layer(Layer(64, 64));
    PooledTileDisplayCache c(layer.get());
    PixBlk16Planes none;
    c.Insert16(0, 0, 1.0f, {0, 0}, none, Stored16(3));
    // The test expects a lookup after a resize to miss, and an insert at size 0 to keep nothing.
    SetDisplayTileCacheSize(10);
    EXPECT_FALSE(Has(c, 0, 0, 1.0f));
    SetDisplayTileCacheSize(0);
    c.Insert16(0, 0, 1.0f, {0, 0}, none, Stored16(3));
    EXPECT_FALSE(Has(c, 0, 0, 1.0f));
}

TEST(BlockReduction, TriplesReducePlaneByPlane) {
    PixBlk16Triple cells[4];
    for (int i = 0; i < 4; ++i) {
        cells[i].red.SetUniform(0x1000);
        cells[i].green.SetUniform(0x2000);
        cells[i].blue.SetUniform(0x3000);
    }
    const PixBlk16Triple* grid[4] = {&cells[0], &cells[1], &cells[2], &cells[3]};
    PixBlk16Triple out;
    // Uniform planes reduce to the same uniform values, plane by plane.
    ReduceTriple16(2, grid, out, nullptr, false);
    EXPECT_EQ(out.red.Uniform(), 0x1000);
    EXPECT_EQ(out.blue.Uniform(), 0x3000);
    PixBlk8Triple u;
    UniformTriple8(0x12FF, u);
    EXPECT_EQ(u.green.Uniform(), 0x1212);
    EXPECT_EQ(u.green.Depth(), 8);

    // A newly allocated buffer is expected to be 32-byte aligned, with zeroed entries.
    AlignedBuffer<ScalePos> pos;
    pos.Allocate(5);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pos.Data()) % 32, 0u);
    EXPECT_EQ(pos[4].index, 0);
    EXPECT_EQ(pos[4].fraction, 0);
}

}  // namespace
}  // namespace VQ
