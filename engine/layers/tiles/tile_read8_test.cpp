// The display's 8-bit tile read against the grid's own GetTile8.

#include <gtest/gtest.h>

#include <vector>

#include "engine/layers/testing/tiled_test_support.h"
#include "engine/layers/tiles/tile_read8.h"

namespace VQ {
namespace tile_read8_test {

using testing::KeptBlocks;
using testing::PaintPattern;
using testing::PercentScope;

// 300 x 280: groups cut at 256, the last blocks partly beyond the layer.
// Flat areas (uniform blocks and groups), a gradient (coded, kept), noise
// (too large to keep), samples of equal bytes (a 16-bit block kept as its
// 8-bit record) and a block of one value beside them.
template <class Blk>
void Paint(TiledGrid<Blk>& grid) {
    PaintPattern(grid, 0, 0, 0, 300, 280);
    PaintPattern(grid, 2, 0, 0, 128, 128);
    PaintPattern(grid, 1, 192, 64, 64, 64);
    std::vector<std::uint16_t> row(64);
    for (int y = 128; y < 192; ++y) {
        for (int x = 0; x < 64; ++x) row[x] = static_cast<std::uint16_t>(((x * 3 + y) & 0xFF) * 257);
        grid.PutRow({64, y}, 64, row.data());
        grid.FillRow({128, y}, 64, 0x5A5A);
    }
    grid.Compress();
}

// Every sample of the tile, 8 bits each.
std::vector<int> Samples(const PixBlk8& tile) {
    std::vector<int> out(PixBlk8::kSamples);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) out[y * 64 + x] = tile.GetPixel(x, y);
    return out;
}

template <class Blk>
void ExpectSameTiles() {
    PercentScope scope(90);
    const TmpPoint<int> places[] = {{0, 0},    {64, 128}, {64, 0},   {128, 128}, {192, 64}, {256, 256},
                                    {37, 21},  {100, 150}, {200, 230}, {230, 100}, {-20, -10}, {270, 250},
                                    {-63, 40}, {299, 279}, {300, 0},  {0, -64}};
    for (const TmpPoint<int> at : places) {
        for (const std::uint16_t start : {std::uint16_t(0), std::uint16_t(0x8080)}) {
            TiledGrid<Blk> ours(300, 280), theirs(300, 280);
            Paint(ours);
            Paint(theirs);
            ASSERT_GT(KeptBlocks(ours), 0);
            PixBlk8 a(start), b(start);
            ReadGridTile8(ours, a, at);
            theirs.GetTile8(b, at);
            EXPECT_EQ(Samples(a), Samples(b)) << at.x << "," << at.y << " from " << start;
            // Aligned reads leave blocks kept, off-grid ones unpack them.
            EXPECT_EQ(KeptBlocks(ours), KeptBlocks(theirs)) << at.x << "," << at.y;
        }
    }
}

TEST(TileRead8, SameSamplesAsTheGridsTileRead16) { ExpectSameTiles<PixBlk16>(); }
TEST(TileRead8, SameSamplesAsTheGridsTileRead8) { ExpectSameTiles<PixBlk8>(); }

TEST(TileRead8, KeptEqualByteBlockReadsAsItsRecordAndStaysKept) {
    PercentScope scope(90);
    TiledGrid<PixBlk16> grid(300, 280);
    Paint(grid);
    ASSERT_TRUE(grid.GroupAt(0, 0).HasKept(9));  // (64, 128)
    PixBlk8 tile(0);
    ReadGridTile8(grid, tile, {64, 128});
    EXPECT_TRUE(grid.GroupAt(0, 0).HasKept(9));
    EXPECT_EQ(tile.GetPixel(5, 7), (5 * 3 + 128 + 7) & 0xFF);
    // A tile over blocks of one value is uniform.
    PixBlk8 flat(0);
    ReadGridTile8(grid, flat, {128, 128});
    EXPECT_FALSE(flat.HasStorage());
    EXPECT_EQ(flat.UniformSample(), 0x5A);
}

TEST(TileRead8, NarrowsEveryLength) {
    std::vector<std::uint16_t> from(40);
    for (int i = 0; i < 40; ++i) from[i] = static_cast<std::uint16_t>(i * 1601 + 255);
    for (const int n : {0, 1, 15, 16, 17, 33, 40}) {
        std::vector<std::uint8_t> to(41, 0xEE);
        NarrowSamples16(from.data(), to.data(), n);
        for (int i = 0; i < n; ++i) EXPECT_EQ(to[i], from[i] >> 8) << n << " " << i;
        EXPECT_EQ(to[n], 0xEE) << n;
    }
}

}  // namespace tile_read8_test
}  // namespace VQ
