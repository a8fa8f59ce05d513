// Raw pixel, row, rectangle and tile operations of the tiled grid, at both
// pooled depths, checked against a per-pixel reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/layers/testing/tiled_test_support.h"
#include "engine/layers/tiles/tiled_grid.h"

namespace VQ {
namespace {

using testing::AllPixels;
using testing::MixedGroups;
using testing::PaintPattern;
using testing::PatternValue;
using testing::TestPlane;

// Typed fixture shared by the depth-generic tests. Stored gives the value a grid of this block
// type reads back after a raw write, via Traits::NormalizeValue, so expectations hold at every
// depth; the 8-bit test below shows one raw value changing on the way in.
template <class Blk>
class TiledOps : public ::testing::Test {
protected:
    using Traits = TiledBlockTraits<Blk>;
    static std::uint16_t Stored(std::uint16_t v) { return Traits::NormalizeValue(v); }
};
using Depths = ::testing::Types<PixBlk16, PixBlk8, PixBlk1>;
// Each TYPED_TEST runs once per block type listed in Depths: PixBlk16, PixBlk8 and PixBlk1.
TYPED_TEST_SUITE(TiledOps, Depths);

// The cases imply groups 256 pixels wide and high, counted by rounding up: 257 gives 2 columns,
// 513 gives 3, 700 gives 3 rows, and a 0 by 0 grid has no groups. A new grid holds no mixed group.
TEST(TiledGridShape, GroupCountsFollowTheSize) {
    struct Case {
        int w, h, cols, rows;
    } cases[] = {{1, 1, 1, 1}, {256, 256, 1, 1}, {257, 1, 2, 1}, {300, 200, 2, 1}, {0, 0, 0, 0}, {513, 700, 3, 3}};
    for (const Case& c : cases) {
        TiledGrid<PixBlk16> g(c.w, c.h);
        EXPECT_EQ(g.Cols(), c.cols) << c.w;
        EXPECT_EQ(g.Rows(), c.rows) << c.h;
        EXPECT_EQ(MixedGroups(g), 0);
    }
}

// A 300 by 260 grid spans 2 by 2 groups, and its last pixel reads 0 before anything is written. v
// starts at 1, so the check at 48 shows GetUniformValue really wrote the 0 it reports.
TYPED_TEST(TiledOps, NewGridReadsZeroWithoutBlocks) {
    TiledGrid<TypeParam> g(300, 260);
    EXPECT_EQ(g.GetValue({299, 259}), 0);
    std::uint16_t v = 1;
    EXPECT_TRUE(g.GetUniformValue(v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(MixedGroups(g), 0);
}

// Writing the value a uniform group already holds neither expands nor marks it. Pixel (270, 5)
// falls in group column 1 (270 / 256 = 1), so only that group is modified; its neighbour (271, 5)
// keeps 0 and group (0, 0) stays uniform.
TYPED_TEST(TiledOps, SetValueStoresAndLeavesEqualGroupsAlone) {
    TiledGrid<TypeParam> g(300, 300);
    g.SetValue({0, 0}, 0);  // the group's own value
    EXPECT_TRUE(g.GroupAt(0, 0).IsUniform());
    EXPECT_FALSE(g.GroupAt(0, 0).IsModified());
    g.SetValue({270, 5}, 0x12FF);
    EXPECT_EQ(g.GetValue({270, 5}), this->Stored(0x12FF));
    EXPECT_EQ(g.GetValue({271, 5}), 0);
    EXPECT_TRUE(g.GroupAt(1, 0).IsModified());
    EXPECT_TRUE(g.GroupAt(0, 0).IsUniform());
}

// The group's value is 0x8080 and the raw write 0x80FF reads back as 0x8080, yet the group still
// expands. The equality test against the group value uses the raw value, not the one it normalises
// to.
TEST(TiledOps8, RawValueDifferingOnlyInLowByteStillExpands) {
    TiledGrid<PixBlk8> g(64, 64);
    g.Fill(0x8080);
    g.SetValue({3, 3}, 0x80FF);
    EXPECT_FALSE(g.GroupAt(0, 0).IsUniform());
    EXPECT_EQ(g.GetValue({3, 3}), 0x8080);
}

// Fill drops the earlier SetValue and leaves every group uniform. A 600 by 300 grid has 3 by 2
// groups, so (2, 1) is the last one. Inverting a new all-zero grid keeps its groups uniform, and
// each group then reads 0xFFFF.
TYPED_TEST(TiledOps, FillNormalisesAndInvertStaysUniform) {
    TiledGrid<TypeParam> g(600, 300);
    g.SetValue({10, 10}, 0x4444);
    g.Fill(0x12FF);
    EXPECT_EQ(MixedGroups(g), 0);
    EXPECT_EQ(g.GroupAt(2, 1).Value(), this->Stored(0x12FF));
    TiledGrid<TypeParam> fresh(300, 300);
    fresh.Invert();
    EXPECT_EQ(MixedGroups(fresh), 0);
    EXPECT_EQ(fresh.GetValue({299, 299}), 0xFFFF);
}

// Across the painted samples, each read-back value after Invert is the bitwise complement of the
// one before, at every depth; i indexes AllPixels' order.
TYPED_TEST(TiledOps, InvertComplementsStoredSamples) {
    TiledGrid<TypeParam> g(200, 100);
    PaintPattern(g, 1, 0, 0, 200, 100);
    const auto before = AllPixels(g);
    g.Invert();
    const auto after = AllPixels(g);
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], 0xFFFF ^ before[i]) << i;
}

// Rows cross group and block boundaries; what was written reads back.
TYPED_TEST(TiledOps, RowsAcrossGroupsReadBack) {
    // The 650-sample row runs from x = 30 to 679, crossing the group edges at 256 and 512 and
    // several 64-wide block edges. In the check at 104, index x sits at layer x + 30, so the
    // FillRow over layer 100 .. 399 first covers index 70.
    TiledGrid<TypeParam> g(700, 10);
    std::vector<std::uint16_t> row(650), back(650);
    for (int x = 0; x < 650; ++x) row[x] = PatternValue(1, x, 0);
    g.PutRow({30, 4}, 650, row.data());
    g.GetRow({30, 4}, 650, back.data());
    for (int x = 0; x < 650; ++x) ASSERT_EQ(back[x], this->Stored(row[x])) << x;
    g.FillRow({100, 4}, 300, 0x5A00);
    g.GetRow({30, 4}, 650, back.data());
    for (int x = 0; x < 650; ++x) {
        const int lx = x + 30;
        const std::uint16_t want = lx >= 100 && lx < 400 ? this->Stored(0x5A00) : this->Stored(row[x]);
        ASSERT_EQ(back[x], want) << x;
    }
}

// Rows put one by one give a uniform block exactly when all its samples
// agree, whichever row made them agree: the run, the corners and the
// samples between them each decide once.
TYPED_TEST(TiledOps, RowsCollapseTheBlockExactlyWhenItBecomesUniform) {
    using Traits = typename TestFixture::Traits;
    // One PutRow call; the value 1 stands for a position-dependent pattern rather than a constant.
    struct Put {
        int x, y, count;
        std::uint16_t value;  // every sample of the run; 1: a pattern
    };
    struct Case {
        const char* name;
        std::uint16_t fill;
        std::vector<Put> puts;
    };
    // A 128 by 64 grid is one group holding two 64-wide blocks, 0 and 1. Each case ends either
    // with the block it touched uniform again or with it still differing.
    const Case cases[] = {
        {"a patterned row put back", 0, {{0, 5, 64, 1}, {0, 5, 64, 0}}},
        {"a short run put back", 0x4000, {{10, 63, 20, 1}, {10, 63, 20, 0x4000}}},
        {"every row of a new value", 0x1000, {{0, 0, 64, 0x2000}}},  // rows 1 .. 63 added below
        {"an inner sample differs", 0, {{30, 30, 1, 0x7000}, {0, 0, 64, 0}, {0, 63, 64, 0}, {30, 30, 1, 0}}},
        {"low bytes alone differ", 0x8080, {{0, 7, 32, 0x80FF}, {32, 7, 32, 0x8000}}},
        {"a run crossing two blocks", 0xFFFF, {{40, 9, 60, 1}, {40, 9, 60, 0xFFFF}}},
        {"the block's own value", 0x4000, {{0, 3, 64, 0x4000}, {5, 4, 10, 0x40FF}, {70, 4, 10, 0x3FFF}}},
    };
    for (const Case& c : cases) {
        TiledGrid<TypeParam> g(128, 64);
        g.Fill(c.fill);
        std::vector<Put> puts = c.puts;
        // A case with a single put is extended to rows 1 .. 63, so block 0 only becomes uniform at
        // the new value after row 63 is written.
        if (c.puts.size() == 1)
            for (int y = 1; y < 64; ++y) puts.push_back({0, y, 64, c.puts[0].value});
        std::vector<std::uint16_t> row(64);
        for (std::size_t n = 0; n < puts.size(); ++n) {
            const Put& p = puts[n];
            // The pattern depends on absolute position, so a patterned run differs from the fill
            // and from the constant put back over it.
            for (int k = 0; k < p.count; ++k) row[k] = p.value == 1 ? PatternValue(3, p.x + k, p.y) : p.value;
            g.PutRow({p.x, p.y}, p.count, row.data());
            for (int k = 0; k < p.count; ++k)
                ASSERT_EQ(g.GetValue({p.x + k, p.y}), this->Stored(row[k])) << c.name << " put " << n;
            // After every put, not just the last, each block is scanned in full against its first
            // sample. HasStorage must be false exactly when all 4096 samples agree, so a block has
            // to expand as soon as one sample differs and collapse as soon as the last differing
            // one is overwritten.
            for (int b = 0; b < 2; ++b) {
                const TypeParam& block = g.GroupAt(0, 0).Block(b);
                bool uniform = true;
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x)
                        uniform = uniform && g.GetValue({b * 64 + x, y}) == g.GetValue({b * 64, 0});
                ASSERT_EQ(Traits::HasStorage(block), !uniform) << c.name << " put " << n << " block " << b;
            }
        }
    }
}

// A 512 by 8 grid has two groups. A full row of the normalised fill value marks neither. The run
// of 0 covers x = 250 .. 259, crossing into group column 1, while x = 260 keeps the fill.
TYPED_TEST(TiledOps, FillRowOfTheGroupValueMarksNothing) {
    TiledGrid<TypeParam> g(512, 8);
    g.Fill(0xB000);
    g.FillRow({0, 2}, 512, this->Stored(0xB000));
    EXPECT_FALSE(g.GroupAt(0, 0).IsModified());
    EXPECT_FALSE(g.GroupAt(1, 0).IsModified());
    g.FillRow({250, 2}, 10, 0);
    EXPECT_TRUE(g.GroupAt(0, 0).IsModified());
    EXPECT_EQ(g.GetValue({259, 2}), 0);
    EXPECT_EQ(g.GetValue({260, 2}), this->Stored(0xB000));
}

// A 64 by 64 tile at (-10, -10) only overlaps the layer from its sample (10, 10) on. Samples with
// x or y below 10 keep the tile's earlier contents: the stored 9 at (0, 0) and the uniform 3
// elsewhere. The rest read the grid's 7.
TEST(TiledOps16, TileAtNegativePositionKeepsOutsideSamples) {
    TiledGrid<PixBlk16> g(300, 300);
    g.Fill(7);
    PixBlk16 tile(3);
    tile.SetPixel(0, 0, 9);  // stored, so the kept part is visible
    g.GetTile(tile, {-10, -10});
    EXPECT_EQ(tile.GetPixel(0, 0), 9);
    EXPECT_EQ(tile.GetPixel(9, 63), 3);
    EXPECT_EQ(tile.GetPixel(63, 9), 3);
    for (int y = 10; y < 64; ++y)
        for (int x = 10; x < 64; ++x) ASSERT_EQ(tile.GetPixel(x, y), 7);
}

// Each position puts the tile's 64 by 64 square wholly outside the 100 by 100 layer. GetTile then
// leaves the tile uniform at 0x2222 without storage, and GetTileFillState reports 0 there.
TEST(TiledOps16, TileWhollyOutsideLeavesHandle) {
    TiledGrid<PixBlk16> g(100, 100);
    g.Fill(0x1111);
    for (TmpPoint<int> p : {TmpPoint<int>{-64, 0}, TmpPoint<int>{100, 0}, TmpPoint<int>{0, -64}, TmpPoint<int>{5, 100}}) {
        PixBlk16 tile(0x2222);
        g.GetTile(tile, p);
        EXPECT_EQ(tile.Uniform(), 0x2222);
        EXPECT_FALSE(tile.HasStorage());
        EXPECT_EQ(g.GetTileFillState(p, true), 0);
    }
}

// Tiles read and written at every kind of position agree with the pixels.
TYPED_TEST(TiledOps, TilesAtAnyPositionMatchPixels) {
    TiledGrid<TypeParam> g(600, 520);
    PaintPattern(g, 1, 200, 200, 150, 150);
    PaintPattern(g, 0, 0, 400, 600, 120);
    const TmpPoint<int> spots[] = {{0, 0},     {64, 192},  {250, 250}, {-30, -5}, {230, 220},
                                   {570, 500}, {192, 448}, {255, 255}, {-63, 519}, {599, -63}};
    for (TmpPoint<int> p : spots) {
        PixBlk16 tile(0xABCD);
        g.GetTile(tile, p);
        PixBlk8 tile8(0xAB00);
        g.GetTile8(tile8, p);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const int lx = p.x + x, ly = p.y + y;
                // Pixels of the last groups beyond the layer still belong to the grid.
                const bool inGrid = lx >= 0 && ly >= 0 && lx < g.Cols() * 256 && ly < g.Rows() * 256;
                const std::uint16_t want = inGrid ? g.GetValue({lx, ly}) : 0xABCD;
                ASSERT_EQ(tile.GetPixel(x, y), want) << p.x << "," << p.y << " at " << x << "," << y;
                ASSERT_EQ(tile8.GetPixel(x, y), inGrid ? want >> 8 : 0xAB);
            }
        }
    }
    // Writes are only checked inside the layer's width and height. d is row-major, 64 samples per
    // row, so sample (x, y) is d[y * 64 + x].
    for (TmpPoint<int> p : spots) {
        PixBlk16 tile;
        std::uint16_t* d = tile.WritableData(false);
        for (int i = 0; i < 4096; ++i) d[i] = PatternValue(2, i, p.x);
        g.PutTile(tile, p);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const int lx = p.x + x, ly = p.y + y;
                if (lx < 0 || ly < 0 || lx >= g.Width() || ly >= g.Height()) continue;
                ASSERT_EQ(g.GetValue({lx, ly}), this->Stored(d[y * 64 + x])) << p.x << "," << p.y;
            }
        }
    }
}

// Tiles off the block grid wholly inside it, over stored blocks, uniform
// blocks and whole uniform groups, read into tiles that start uniform (at a
// part's value or another) or stored, with recycled storage holding junk: every
// sample is the grid's, and a tile whose parts all hold its own value stays
// uniform (over uniform blocks of an expanded group).
template <class Blk>
void ExpectInsideTilesMatchPixels() {
    // A 512 by 512 grid has 2 by 2 groups.
    TiledGrid<Blk> g(512, 512);
    g.Fill(0x1111);                                       // four uniform groups
    g.SetValue({300, 40}, 0x9999);                        // group (1, 0): one stored block
    for (int y = 256; y < 320; ++y) g.FillRow({0, y}, 64, 0x2222);  // group (0, 1): a uniform block apart
    for (int y = 300; y < 303; ++y) g.FillRow({280, y}, 90, 0x4444);  // group (1, 1): stored blocks
    // Each spot crosses a group or block edge. (270, 70) covers x 270 .. 333 and y 70 .. 133
    // inside group (1, 0). That misses the one stored block, at y 0 .. 63, so the tile sees only
    // uniform 0x1111 blocks of an expanded group. (270, 20) does overlap that stored block.
    const TmpPoint<int> spots[] = {{230, 10}, {230, 230}, {10, 230}, {250, 290}, {40, 250}, {270, 70}, {270, 20}};
    const std::uint16_t starts[] = {0x1111, 0x2222, 0x7777, 0};
    for (TmpPoint<int> p : spots) {
        // k = 0 .. 3 start the tile uniform at starts[k], some equal to part values and some not.
        // k = 4 starts it stored, with 0x3333 and one pixel of 0x3434.
        for (int k = 0; k < 5; ++k) {
            {
                PixBlk16 junk;  // back on the pool's free list with junk samples
                std::fill_n(junk.WritableData(false), 4096, 0x5A5A);
            }
            PixBlk16 tile(k < 4 ? starts[k] : 0x3333);
            if (k == 4) tile.SetPixel(0, 0, 0x3434);
            g.GetTile(tile, p);
            SCOPED_TRACE(::testing::Message() << p.x << "," << p.y << " start " << k);
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    ASSERT_EQ(tile.GetPixel(x, y), g.GetValue({p.x + x, p.y + y})) << x << "," << y;
                }
            }
            // For spot (270, 70) with start 0x1111, every part covered holds the tile's own value,
            // so the tile must still have no storage.
            if (p.x == 270 && p.y == 70 && k == 0) {
                EXPECT_FALSE(tile.HasStorage());
            }
        }
    }
}

TEST(TiledOps16, TilesInsideTheGridOverEveryKindOfPart) {
    ExpectInsideTilesMatchPixels<PixBlk16>();
    ExpectInsideTilesMatchPixels<PixBlk8>();
}

// An aligned PutTile shares the tile's storage with the grid block rather than copying, which
// raises the count to 2. GetTile at the same aligned spot hands back that same storage.
TEST(TiledOps16, AlignedTilesShareStorage) {
    TiledGrid<PixBlk16> g(256, 256);
    PixBlk16 tile;
    tile.WritableData(false)[5] = 1;
    g.PutTile(tile, {64, 128});
    EXPECT_EQ(tile.RefCount(), 2);
    PixBlk16 out;
    g.GetTile(out, {64, 128});
    EXPECT_EQ(out.Storage(), tile.Storage());
}

// A tile at (200, 200) covers 200 .. 263 on both axes and so touches all four groups. A uniform
// tile equal to the fill expands none of them, while a tile of 0 mixes all four. (264, 200) lies
// just right of the tile.
TYPED_TEST(TiledOps, UniformTileIntoEqualGroupLeavesItUniform) {
    TiledGrid<TypeParam> g(512, 512);
    g.Fill(0xE600);
    g.PutTile(PixBlk16(0xE600), {200, 200});
    EXPECT_EQ(MixedGroups(g), 0);
    g.PutTile(PixBlk16(0), {200, 200});
    EXPECT_EQ(MixedGroups(g), 4);
    EXPECT_EQ(g.GetValue({263, 263}), 0);
    EXPECT_EQ(g.GetValue({264, 200}), this->Stored(0xE600));
}

// In these checks, GetTileFillState reports 0 on an empty grid and 0xFFFF on a grid filled with
// 0xFFFF. Passing false there gives 0xFFFE. Once group (1, 1) is mixed, the tile at (256, 256),
// which holds the changed pixel, and the tile at (230, 230), which overlaps that group, report
// 0xFFFE, while (384, 384) over untouched blocks of the group still reports 0xFFFF. A fill of
// 0x8000 reports 0xFFFF only at depth 1.
TYPED_TEST(TiledOps, FillStatesOfTiles) {
    TiledGrid<TypeParam> g(512, 512);
    EXPECT_EQ(g.GetTileFillState({0, 0}, true), 0);
    EXPECT_EQ(g.GetTileFillState({230, 230}, true), 0);
    g.Fill(0xFFFF);
    EXPECT_EQ(g.GetTileFillState({230, 230}, true), 0xFFFF);
    EXPECT_EQ(g.GetTileFillState({230, 230}, false), 0xFFFE);
    g.SetValue({300, 300}, 0);  // group (1, 1) becomes mixed
    EXPECT_EQ(g.GetTileFillState({230, 230}, true), 0xFFFE);
    EXPECT_EQ(g.GetTileFillState({256, 256}, true), 0xFFFE);
    EXPECT_EQ(g.GetTileFillState({384, 384}, true), 0xFFFF);  // other blocks of the mixed group
    g.Fill(0x8000);
    const std::uint16_t half = TiledBlockTraits<TypeParam>::kDepth == 1 ? 0xFFFF : 0xFFFE;
    EXPECT_EQ(g.GetTileFillState({10, 10}, true), half);
}

// Fill(0) clears the first pattern, and a second one covers 100 .. 399 by 50 .. 249. The read
// region 90 .. 399 by 40 .. 249 mixes pattern and zeros, so the plane must get samples. The 8-bit
// read yields high bytes.
TYPED_TEST(TiledOps, RectanglesReadAndWriteThroughPlanes) {
    TiledGrid<TypeParam> g(600, 300);
    PaintPattern(g, 1, 0, 0, 600, 300);
    g.Fill(0);
    PaintPattern(g, 2, 100, 50, 300, 200);
    TestPlane<std::uint16_t> plane(320, 220, 0);
    g.ReadRect({90, 40}, {5, 7}, 310, 210, plane);
    ASSERT_NE(plane.Samples(), nullptr);
    for (int y = 0; y < 210; ++y)
        for (int x = 0; x < 310; ++x) ASSERT_EQ(plane.At(5 + x, 7 + y), g.GetValue({90 + x, 40 + y}));
    TestPlane<std::uint8_t> plane8(320, 220, 0);
    g.ReadRect8({90, 40}, {0, 0}, 310, 210, plane8);
    EXPECT_EQ(plane8.At(50, 50), g.GetValue({140, 90}) >> 8);

    TestPlane<std::uint16_t> src(40, 30, 0);
    // i * 51 wraps to 16 bits. The write lands at (240, 250), 38 by 27, crossing group edges at x
    // 256 and y 256.
    for (int i = 0; i < 40 * 30; ++i) src.Allocate()[i] = static_cast<std::uint16_t>(i * 51);
    g.WriteRect({2, 3}, {240, 250}, 38, 27, src);
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 38; ++x)
            ASSERT_EQ(g.GetValue({240 + x, 250 + y}), this->Stored(src.At(2 + x, 3 + y)));
    // A uniform 8-bit source of 0x44 reads back as the normalised 0x4444.
    TestPlane<std::uint8_t> src8(10, 10, 0x44);
    g.WriteRect8({0, 0}, {500, 5}, 10, 10, src8);
    EXPECT_EQ(g.GetValue({505, 9}), this->Stored(0x4444));
}

// A read of 240 .. 289 over four all-zero groups leaves the plane without samples. Writing that
// uniform plane back over equal groups expands none of them.
TYPED_TEST(TiledOps, UniformPlaneOverEqualGroupsStaysUniform) {
    TiledGrid<TypeParam> g(300, 300);
    TestPlane<std::uint16_t> plane(50, 50, 0);
    g.ReadRect({240, 240}, {0, 0}, 50, 50, plane);
    EXPECT_EQ(plane.Samples(), nullptr);
    g.WriteRect({0, 0}, {240, 240}, 50, 50, plane);
    EXPECT_EQ(MixedGroups(g), 0);
}

// The group's high byte is 0, unlike the plane's uniform 255, so ReadRect8 has to allocate samples
// and write the zeros.
TEST(TiledOps16, Read8FromDarkGroupFillsTheUniformPlane) {
    TiledGrid<PixBlk16> g(100, 100);
    g.Fill(0x00FF);
    TestPlane<std::uint8_t> plane(20, 20, 255);
    g.ReadRect8({0, 0}, {0, 0}, 20, 20, plane);
    ASSERT_NE(plane.Samples(), nullptr);
    EXPECT_EQ(plane.At(19, 19), 0);
}

// Get2x2 at (254, 256) reads 254 .. 255 by 256 .. 257, across the group row edge at 256. Both
// squares are row-major, so index 3 is (255, 257) and index i of the 4 by 4 is (252 + i % 4, 252 +
// i / 4).
TYPED_TEST(TiledOps, SmallSquares) {
    TiledGrid<TypeParam> g(300, 300);
    PaintPattern(g, 1, 250, 250, 10, 10);
    std::uint16_t four[4], sixteen[16];
    g.Get2x2({254, 256}, four);
    EXPECT_EQ(four[3], g.GetValue({255, 257}));
    g.Get4x4({252, 252}, sixteen);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sixteen[i], g.GetValue({252 + i % 4, 252 + i / 4}));
}

// Group (1, 0) covers x 256 .. 511 but the layer ends at 384. The zero-length FillRow precedes
// full rows of 0x4000. The 0x9999 tile at x 448 .. 511 lies wholly beyond the layer, so Optimize
// must ignore it and collapse both groups to 0x4000.
TYPED_TEST(TiledOps, OptimizeCollapsesGroupsThatAgreeInsideTheLayer) {
    TiledGrid<TypeParam> g(384, 256);  // group (1, 0) is half outside
    PaintPattern(g, 1, 0, 0, 384, 256);
    g.FillRow({0, 0}, 0, 0);
    for (int y = 0; y < 256; ++y) g.FillRow({0, y}, 384, 0x4000);
    // Pixels of group (1, 0) beyond the layer differ and do not count.
    g.PutTile(PixBlk16(0x9999), {448, 0});
    g.Optimize();
    EXPECT_EQ(MixedGroups(g), 0);
    EXPECT_EQ(g.GroupAt(1, 0).Value(), this->Stored(0x4000));
    std::uint16_t v = 0;
    EXPECT_TRUE(g.GetUniformValue(v));
    EXPECT_EQ(v, this->Stored(0x4000));
}

// Tile (5, 5) of b starts at (320, 320) and receives a's tile (0, 0), checked along its diagonal,
// while b's own tile (0, 0) keeps the fill.
TYPED_TEST(TiledOps, TileCopySwapAndContentCopy) {
    TiledGrid<TypeParam> a(512, 512), b(512, 512);
    PaintPattern(a, 1, 0, 0, 512, 512);
    b.Fill(0x1100);
    b.CopyTileFrom(5, 5, 0, 0, a);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b.GetValue({320 + i, 320 + i}), a.GetValue({i, i}));
    EXPECT_EQ(b.GetValue({0, 0}), this->Stored(0x1100));

    // Tile (1, 1) covers 64 .. 127 and so holds (70, 70). b's copy of it is still the fill, so
    // after the swap a reads 0x1100 and b reads a's earlier value.
    const std::uint16_t before = a.GetValue({70, 70});
    a.SwapTileWith(1, 1, b);
    EXPECT_EQ(a.GetValue({70, 70}), this->Stored(0x1100));
    EXPECT_EQ(b.GetValue({70, 70}), before);

    // The 512 by 512 source is copied into a 300 by 300 grid. The copy is checked on a 5 by 7
    // lattice plus the last pixel (299, 299).
    TiledGrid<TypeParam> c(300, 300);
    c.CopyContentFrom(a);
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 300; x += 5) ASSERT_EQ(c.GetValue({x, y}), a.GetValue({x, y}));
    EXPECT_EQ(c.GetValue({299, 299}), a.GetValue({299, 299}));
}

// Tile (1, 1) holds the changed pixel (70, 70), so only that tile differs from the fill. Tile (2,
// 2) matches the fill but still differs from its complement.
TYPED_TEST(TiledOps, FillUndoTestNamesOnlyDifferingTiles) {
    TiledGrid<TypeParam> g(256, 256);
    g.Fill(0xA200);
    EXPECT_FALSE(g.TileDiffersFrom(1, 1, this->Stored(0xA200)));
    g.SetValue({70, 70}, 0);
    EXPECT_TRUE(g.TileDiffersFrom(1, 1, this->Stored(0xA200)));
    EXPECT_FALSE(g.TileDiffersFrom(2, 2, this->Stored(0xA200)));
    EXPECT_TRUE(g.TileDiffersFrom(2, 2, this->Stored(0xA200) ^ 0xFFFF));
}

}  // namespace
}  // namespace VQ
