// Tile groups and in-memory packing of their blocks.

#include <gtest/gtest.h>

#include "engine/core/archive.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tiles/block_packing.h"
#include "engine/layers/testing/tiled_test_support.h"
#include "engine/layers/tiles/tile_group.h"
#include "engine/layers/tiles/tiled_grid.h"

namespace VQ {
namespace {

using testing::KeptBlocks;
using testing::PaintPattern;
using testing::PercentScope;

// A block whose record is about half its raw size.
void FillGradient(PixBlk16& b) {
    std::uint16_t* d = b.WritableData(false);
    // Sample = column × 300 + row × 7, at most 63 × 300 + 63 × 7 = 19341, so no sample wraps.
    for (int i = 0; i < 4096; ++i) d[i] = static_cast<std::uint16_t>((i % 64) * 300 + (i / 64) * 7);
}

// The block is taken by value and written as a version-3 record into a stack archive; the
// archive's position afterwards is the record's length.
std::int32_t RecordSize(PixBlk16 b) {
    StackArc<kMaxBlockEntryBytes> arc;
    arc.SetVersion(3);
    b.Write(arc, -1);
    return arc.GetPos();
}

TEST(TileGroup, DepthTagsAndExpansionValues) {
    TileGroup8 g8;
    TileGroup16 g16;
    EXPECT_EQ(g8.DepthTag(), -8);
    EXPECT_EQ(g16.DepthTag(), 0);
    g8.SetUniform(0x12FF);
    g8.Expand();
    EXPECT_TRUE(g8.IsModified());
    // Normalization repeats the high byte: 0x12FF → 0x1212. The depth tag survives both SetUniform
    // and Expand.
    EXPECT_EQ(g8.Block(15).Uniform(), 0x1212);
    EXPECT_FALSE(g8.Block(15).HasStorage());
    EXPECT_EQ(g8.DepthTag(), -8);
}

TEST(TileGroup, SetBlockOfTheGroupValueChangesNothing) {
    TileGroup16 g;
    g.SetUniform(0x4000);
    g.SetBlock(1, 2, PixBlk16(0x4000));
    EXPECT_TRUE(g.IsUniform());
    EXPECT_FALSE(g.IsModified());
    PixBlk16 b;
    FillGradient(b);
    g.SetBlock(1, 2, b);
    EXPECT_FALSE(g.IsUniform());
    // Block (1, 2) is index 2 × 4 + 1 = 9 and shares b's storage. The other blocks keep the group
    // value.
    EXPECT_EQ(g.Block(9).Storage(), b.Storage());
    EXPECT_EQ(g.Block(0).Uniform(), 0x4000);
}

// The test compares against the starting live count, so entries left by earlier tests do not
// matter.
TEST(TileGroup, UseStampsFollowGroups) {
    GroupUseTable& table = GroupUseTable::ForDepth(16);
    const int live = table.LiveCount();
    std::int32_t firstIndex;
    {
        TileGroup16 a, b;
        EXPECT_NE(a.UseIndex(), b.UseIndex());
        EXPECT_EQ(table.LiveCount(), live + 2);
        firstIndex = a.UseIndex();
    }
    EXPECT_EQ(table.LiveCount(), live);
    // The entry released last (a's; b is destroyed first) is reused first,
    // whatever earlier tests left in the table.
    TileGroup16 c;
    EXPECT_EQ(c.UseIndex(), firstIndex);
}

TEST(BlockPacking, KeepsOnlyBlocksUnderThePercent) {
    PixBlk16 b;
    FillGradient(b);
    const std::int32_t size = RecordSize(b);
    // Integer division floors. For example, size 4200 gives 4200 × 100 / 8192 = 51, and 51 % of
    // 8192 is not above 4200 while 52 % always is. So the block is kept only at percent + 1.
    const int percent = static_cast<int>(size * 100 / 8192);
    for (int p : {percent, percent + 1}) {
        PercentScope scope(p);
        TileGroup16 g;
        g.Expand();
        g.SetBlock(0, 0, b);
        EXPECT_TRUE(g.Compress(0));
        EXPECT_EQ(g.HasKept(0), p > percent) << p;
        if (g.HasKept(0)) {
            EXPECT_EQ(g.Kept(0).size, size);
            EXPECT_FALSE(g.Block(0).HasStorage());
            // A second Compress on a kept block reports false.
            EXPECT_FALSE(g.Compress(0));  // already kept
        }
    }
}

TEST(BlockPacking, UniformBlocksAndGroupsAreNeverPacked) {
    // At 1000 % any record length would pass, so each false below comes from uniformity, not from
    // size.
    PercentScope scope(1000);
    TileGroup16 g;
    EXPECT_FALSE(g.Compress(0));
    g.Expand();
    EXPECT_FALSE(g.Compress(3));
    EXPECT_FALSE(g.HasKept(3));
    PixBlk16 flat;
    std::uint16_t* d = flat.WritableData(false);
    for (int i = 0; i < 4096; ++i) d[i] = 77;
    g.SetBlock(1, 0, flat);
    EXPECT_FALSE(g.Compress(1));  // collapses instead
    EXPECT_EQ(g.Block(1).Uniform(), 77);
}

TEST(BlockPacking, OneBitBlocksAreKeptOnlyAboveTheirRecordRatio) {
    PixBlk1 bits;
    bits.SetPixel(3, 3, true);
    for (int percent : {101, 102}) {
        PercentScope scope(percent);
        TileGroup1 g;
        EXPECT_EQ(g.DepthTag(), 1);
        g.SetBlock(0, 0, bits);
        EXPECT_TRUE(g.Compress(0));
        // A 1-bit block is 512 raw bytes. A 520-byte record is 520 × 100 / 512 ≈ 101.6 %, which is
        // under 102 but not under 101.
        EXPECT_EQ(g.HasKept(0), percent > 101) << percent;  // 520 bytes: 101 %
    }
}

TEST(BlockPacking, ReadingOnePixelUnpacksOnlyItsBlock) {
    PercentScope scope(90);
    // 256 × 256 is one group of 16 blocks.
    TiledGrid<PixBlk16> grid(256, 256);
    PaintPattern(grid, 2, 0, 0, 256, 256);
    const auto before = testing::AllPixels(grid);
    grid.Compress();
    const int kept = KeptBlocks(grid);
    ASSERT_EQ(kept, 16);
    grid.Compress();
    EXPECT_EQ(KeptBlocks(grid), 16);
    // Pixel (70, 3) lies in block bx = 1, by = 0, index 1, so only that block is decoded.
    EXPECT_EQ(grid.GetValue({70, 3}), before[3 * 256 + 70]);
    EXPECT_EQ(KeptBlocks(grid), 15);
    EXPECT_FALSE(grid.GroupAt(0, 0).HasKept(1));
    EXPECT_EQ(testing::AllPixels(grid), before);
}

TEST(BlockPacking, AlignedTileReadLeavesTheBlockPacked) {
    PercentScope scope(90);
    TiledGrid<PixBlk16> grid(256, 256);
    PaintPattern(grid, 2, 0, 0, 256, 256);
    grid.Compress();
    PixBlk16 tile;
    // A tile at (0, 0) matches block 0 exactly. A tile at (1, 0) is off the block grid, and
    // reading it unpacks block 0.
    grid.GetTile(tile, {0, 0});
    EXPECT_TRUE(grid.GroupAt(0, 0).HasKept(0));
    EXPECT_EQ(tile.GetPixel(5, 6), grid.GetValue({5, 6}));
    grid.GetTile(tile, {1, 0});
    EXPECT_FALSE(grid.GroupAt(0, 0).HasKept(0));
}

TEST(BlockPacking, KeptBytesMoveWithTilesWithoutDecoding) {
    PercentScope scope(90);
    TiledGrid<PixBlk16> a(256, 256), b(256, 256);
    PaintPattern(a, 2, 0, 0, 256, 256);
    a.Compress();
    const PackedBlock source = a.GroupAt(0, 0).Kept(5);
    // The tile at (1, 1) is block 5 of a; it lands at (2, 2), block 10 of b. The bytes are copied,
    // so a keeps its own.
    b.CopyTileFrom(2, 2, 1, 1, a);
    ASSERT_TRUE(b.GroupAt(0, 0).HasKept(10));
    EXPECT_EQ(b.GroupAt(0, 0).Kept(10).size, source.size);
    EXPECT_TRUE(a.GroupAt(0, 0).HasKept(5));
    b.SwapTileWith(1, 1, a);  // a's kept bytes move to b, b's uniform block to a
    EXPECT_TRUE(b.GroupAt(0, 0).HasKept(5));
    EXPECT_FALSE(a.GroupAt(0, 0).HasKept(5));
    EXPECT_EQ(b.GetValue({100, 100}), testing::PatternValue(2, 100, 100));
    EXPECT_EQ(a.GetValue({100, 100}), 0);
    // A whole-block write drops kept bytes unread.
    b.PutTile(PixBlk16(9), {128, 128});
    EXPECT_FALSE(b.GroupAt(0, 0).HasKept(10));
    EXPECT_EQ(b.GetValue({130, 130}), 9);
}

TEST(BlockPacking, KeepRuleOnRead) {
    PercentScope scope(85);
    std::uint8_t coded[8] = {0, 0, 0, 16, 2, 1, 0, 0};
    std::uint8_t uniformRecord[8] = {5, 0, 0, 16, 0, 0, 0, 0};
    std::uint8_t uniformStream[8] = {0, 0, 0, 16, 2, 0, 0x7F, 0};
    struct Case {
        const std::uint8_t* record;
        std::int32_t length;
        std::int32_t raw;
        bool keep;
    } cases[] = {
        {coded, 6900, 8192, true},          // 84 %
        {coded, 7000, 8192, false},         // 85 %
        {uniformRecord, 100, 8192, false},  // method 0 whatever its length
        {uniformStream, 100, 8192, false},  // the codec's uniform form
        {coded, 520, 512, false},           // a raw 1-bit record never saves
        {coded, 6, 8192, false},            // too short to judge
    };
    for (const Case& c : cases) EXPECT_EQ(KeepPackedOnRead(c.record, c.length, c.raw), c.keep) << c.length;
}

TEST(BlockPacking, DataSizeCountsStoredAndKeptBytes) {
    PercentScope scope(90);
    TiledGrid<PixBlk16> grid(256, 256);
    const std::size_t empty = grid.DataSize();
    PaintPattern(grid, 2, 0, 0, 256, 256);
    const std::size_t stored = grid.DataSize();
    // Painting stores 16 blocks of 8192 raw bytes each. Packing must save at least 16 × 2000
    // bytes.
    EXPECT_GE(stored, empty + 16 * 8192);
    grid.Compress();
    EXPECT_LT(grid.DataSize(), stored - 16 * 2000);
}

}  // namespace
}  // namespace VQ
