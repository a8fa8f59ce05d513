/*
 * Checks the reduced-tile functions against direct computation on synthetic sources. It covers the
 * geometry and step arithmetic, the refusal of bad factors and scales, each reduction and
 * resampling routine on hand-built mosaics, and RenderReducedTile8/16 through a fetch callback.
 * The callback records every tile position it is asked for in gFetched and fills the block
 * according to user: a pattern defined at every pixel, uniform 77, or a single lit pixel at gLit.
 * Tests that read gFetched clear it first, and gLit is set before any kOnePixel render.
 */
#include "engine/blend/reduced_tile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"

namespace VQ {
namespace {

// A source picture defined everywhere, so any mosaic can be checked pixel by pixel.
std::uint8_t Pattern(std::int64_t x, std::int64_t y) {
    // The low byte of 7x xor 13y. It is not constant over a cell, so a wrong tap or offset shows
    // up as a wrong value.
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(x) * 7u) ^ (static_cast<std::uint64_t>(y) * 13u));
}

// A storage tile whose pixel (x, y) is Pattern(x0 + x, y0 + y), so tiles built at 64-pixel steps
// join into one continuous picture.
PixBlk8 PatternTile(std::int64_t x0, std::int64_t y0) {
    PixBlk8 b;
    b.MakeWritable(false);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) b.Data()[y * 64 + x] = Pattern(x0 + x, y0 + y);
    return b;
}

std::vector<PixBlk8> PatternMosaic(int columns, int rows) {
    std::vector<PixBlk8> tiles;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) tiles.push_back(PatternTile(64 * j, 64 * i));
    return tiles;
}

// Uniform blocks with no storage, which take the shortcut paths.
std::vector<PixBlk8> UniformMosaic(int count, std::uint16_t value) { return std::vector<PixBlk8>(count, PixBlk8(value)); }

// What the fetch callback was asked for, and the one lit pixel of the
// single-pixel source.
std::vector<TmpPoint<int>> gFetched;
TmpPoint<int> gLit;

enum Source { kPattern, kUniform77, kOnePixel };

// kOnePixel gives uniform 0 unless gLit falls inside the requested tile; only then does the tile
// get storage with one 255.
void FetchTest(FBitmap*, PixBlk8& out, TmpPoint<int> tile, int user) {
    gFetched.push_back(tile);
    if (user == kPattern) {
        out = PatternTile(tile.x, tile.y);
    } else if (user == kUniform77) {
        out.SetUniform(77 * 257);
    } else {
        out.SetUniform(0);
        const int x = gLit.x - tile.x, y = gLit.y - tile.y;
        if (x < 0 || y < 0 || x > 63 || y > 63) return;
        out.MakeWritable(true);
        out.Data()[y * 64 + x] = 255;
    }
}

TEST(ReducedTileSourceRect, GeometryOfIntegerFactorsAndFreeScales) {
    struct Case {
        TmpPoint<int> pos;
        int factor;
        float scale;
        float scaleOut;
        int span;
        TmpPoint<int> first, last;
    } cases[] = {
        {{128 << 16, 64 << 16}, 2, 0.0f, 0.5f, 128, {128, 64}, {255, 191}},
        {{-5 * 65536, 0}, 3, 0.0f, 1.0f / 3, 192, {-5, 0}, {185, 191}},
        {{262144 * 10, 0}, 0, 0.25f, 0.25f, 257, {40, 0}, {295, 255}},
        // A fraction of a pixel: the first pixel floors, the display column too.
        {{-1, 98304}, 0, 0.5f, 0.5f, 129, {-1, 1}, {125, 127}},
    };
    // Case 4 steps 2 pixels: x -1/65536 floors to display -1, so last is 126 - 1 = 125; y 1.5
    // pixels lies in display 0, so last is 127.
    for (const Case& c : cases) {
        float scale = c.scale;
        int span = 0;
        TmpPoint<int> first, last;
        ReducedTileSourceRect(c.pos, c.factor, scale, span, first, last);
        EXPECT_EQ(scale, c.scaleOut);
        EXPECT_EQ(span, c.span);
        EXPECT_EQ(first, c.first) << c.factor;
        EXPECT_EQ(last, c.last) << c.factor << " " << last.x << "," << last.y;
    }
}

TEST(ReducedTileSourceRect, StepTruncatesTheFloatQuotient) {
    EXPECT_EQ(ReductionStep(0.25f), 262144);
    // In float 65536 / (1/3) rounds up to a whole 196608 before the truncation.
    EXPECT_EQ(ReductionStep(1.0f / 3), 196608);
    // 65536 / 0.3 is 218453.33, truncated.
    EXPECT_EQ(ReductionStep(0.3f), 218453);
}

TEST(ReducedTileSourceRect, UnusableFactorsAndScalesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 1e-9 steps far beyond kMaxReductionStep and 1e9 steps below 1; the others fail the positive
    // finite test.
    for (const float scale : {0.0f, -0.5f, nan, inf, 1e-9f, 1e9f}) {
        float s = scale;
        int span;
        TmpPoint<int> first, last;
        EXPECT_THROW(ReducedTileSourceRect({}, 0, s, span, first, last), Err) << scale;
        PixBlk8 out;
        EXPECT_THROW(RenderReducedTile8({}, 0, scale, nullptr, out, &FetchTest, nullptr, false, kPattern), Err);
    }
    for (const int factor : {-1, kMaxReductionFactor + 1}) {
        PixBlk8 out;
        EXPECT_THROW(RenderReducedTile8({}, factor, 1.0f, nullptr, out, &FetchTest, nullptr, false, kPattern), Err);
    }
}

TEST(ReduceTiles, UniformSourcesStayUniformAtEveryFactorAndScale) {
    // 4096 tiles are enough for n 32 (1024 tiles) and for the 8 x 8 resampling below; 0x5A5A
    // stands for byte 0x5A.
    const auto tiles = UniformMosaic(64 * 64, 0x5A5A);
    PixBlk8 out;
    for (const int n : {2, 3, 4, 17, 32}) {
        if (n == 2 || n == 4 || n == 32)
            ReduceTilesPow2(n, tiles.data(), nullptr, out);
        else
            ReduceTilesSampled(n, tiles.data(), out);
        EXPECT_FALSE(out.HasStorage()) << n;
        EXPECT_EQ(out.UniformSample(), 0x5A) << n;
    }
    // Steps of 2 pixels + 5 and of 7 pixels over 512 pixels of mosaic: 63 x 7 = 441 stays inside.
    for (const std::int64_t step : {65536 * 2 + 5, 65536 * 7}) {
        ResampleTilesNearest(step, {100, 3}, 8, 8, tiles.data(), out);
        EXPECT_EQ(out.UniformSample(), 0x5A);
        EXPECT_FALSE(out.HasStorage());
        ResampleTilesAny(step, {100, 3}, 8, 8, tiles.data(), out);
        EXPECT_EQ(out.UniformSample(), 0x5A);
        EXPECT_FALSE(out.HasStorage());
    }
}

TEST(ReduceTiles, PowerOfTwoFillsUniformTilesAndReducesTheOthers) {
    // 2 x 2 tiles: uniform 10, uniform 10, storage, uniform 200.
    std::vector<PixBlk8> tiles = UniformMosaic(4, 10 * 257);
    tiles[2] = PatternTile(0, 64);
    tiles[3] = PixBlk8(200 * 257);
    // out starts full, so every value checked must come from the reduction.
    PixBlk8 out(0xFFFF);
    ReduceTilesPow2(2, tiles.data(), nullptr, out);
    ASSERT_TRUE(out.HasStorage());
    // Tiles 0 and 1 start the uniform state with 10; storage tile 2 ends it, filling every area
    // with 10 before its own square is reduced, and tile 3 fills its quarter with 200. Pixel (0,
    // 32) is the first output of tile 2.
    EXPECT_EQ(out.GetPixel(0, 0), 10);
    EXPECT_EQ(out.GetPixel(63, 0), 10);
    EXPECT_EQ(out.GetPixel(40, 40), 200);
    const unsigned sum = Pattern(0, 64) + Pattern(1, 64) + Pattern(0, 65) + Pattern(1, 65);
    EXPECT_EQ(out.GetPixel(0, 32), sum / 4);
}

TEST(ReduceTiles, PowerOfTwoMaskRules) {
    const PixBlk8 empty(0), full(0xFFFF);
    PixBlk8 half;
    half.MakeWritable(true);
    // Row-major with a 64-byte stride, so an even index is an even column.
    for (int i = 0; i < 4096; i += 2) half.Data()[i] = 255;  // even columns covered
    PixBlk8 out;

    // A uniform tile under an empty mask neither sets nor ends the uniform state.
    std::vector<PixBlk8> tiles = {PixBlk8(50 * 257), PixBlk8(90 * 257), PixBlk8(90 * 257), PixBlk8(90 * 257)};
    std::vector<PixBlk8> masks = {empty, full, half, full};
    ReduceTilesPow2(2, tiles.data(), masks.data(), out);
    EXPECT_FALSE(out.HasStorage());
    EXPECT_EQ(out.UniformSample(), 90);

    // Every mask empty: uniform 0 whatever the tiles hold.
    std::vector<PixBlk8> none(4, empty);
    tiles[1] = PatternTile(64, 0);
    ReduceTilesPow2(2, tiles.data(), none.data(), out);
    EXPECT_FALSE(out.HasStorage());
    EXPECT_EQ(out.Uniform(), 0);

    // Storage tiles: masked kernel under a mask with storage, plain under a
    // full one, untouched under an empty one.
    tiles = {PatternTile(0, 0), PatternTile(64, 0), PatternTile(0, 64), PixBlk8(30 * 257)};
    masks = {half, full, empty, full};
    ReduceTilesPow2(2, tiles.data(), masks.data(), out);
    ASSERT_TRUE(out.HasStorage());
    // The masked kernel averages only the covered pixels: column 0 is covered and column 1 is not.
    // Tile 2, under the empty mask, keeps the 0 that end gave, since tile 0 ended a state that had
    // no value yet.
    EXPECT_EQ(out.GetPixel(0, 0), (Pattern(0, 0) + Pattern(0, 1)) / 2);
    EXPECT_EQ(out.GetPixel(32, 0), (Pattern(64, 0) + Pattern(65, 0) + Pattern(64, 1) + Pattern(65, 1)) / 4);
    EXPECT_EQ(out.GetPixel(5, 40), 0);
    EXPECT_EQ(out.GetPixel(40, 40), 30);
}

TEST(ReduceTiles, SampledTakesTheTopLeftOfEachCell) {
    // n 65 puts no sample in the last tile column and row, which exercises the zero-count runs.
    for (const int n : {1, 3, 5, 17, 65}) {
        const auto tiles = PatternMosaic(n, n);
        PixBlk8 out;
        ReduceTilesSampled(n, tiles.data(), out);
        ASSERT_TRUE(out.HasStorage()) << n;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) ASSERT_EQ(out.GetPixel(x, y), Pattern(n * x, n * y)) << n;
    }
}

TEST(ReduceTiles, NearestTakesTheSampleUnderEachPosition) {
    struct Case {
        std::int64_t step;
        TmpPoint<int> start;
        int columns, rows;
    } cases[] = {{65536 * 3, {0, 0}, 3, 3}, {163840, {40000, 65536 * 63}, 4, 4}, {65536 * 9 + 333, {3 << 16, 1}, 10, 10}};
    for (const Case& c : cases) {
        auto tiles = PatternMosaic(c.columns, c.rows);
        tiles[1] = PixBlk8(0x1111);  // a uniform tile is read as its value
        PixBlk8 out;
        ResampleTilesNearest(c.step, c.start, c.columns, c.rows, tiles.data(), out);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const std::int64_t sx = (c.start.x + x * c.step) >> 16, sy = (c.start.y + y * c.step) >> 16;
                // Tile 1 spans source x 64 to 127 in the first tile row.
                const std::uint8_t want = (sy < 64 && sx >= 64 && sx < 128) ? 0x11 : Pattern(sx, sy);
                ASSERT_EQ(out.GetPixel(x, y), want) << c.step << " at " << x << "," << y;
            }
        }
    }
    // A mosaic too small for the positions is refused, not overread.
    const auto small = PatternMosaic(2, 2);
    PixBlk8 out;
    // Position 63 at 3 pixels is 189, past the 128 pixels of two tiles.
    EXPECT_THROW(ResampleTilesNearest(65536 * 3, {}, 2, 2, small.data(), out), Err);
}

TEST(ReduceTiles, AnySetMarksEveryCellWithOneSetPixel) {
    const std::int64_t step = 65536 * 5 / 2;  // cells alternate 2 and 3 pixels wide
    const int columns = 3, rows = 3;
    for (const TmpPoint<int> lit : {TmpPoint<int>{0, 0}, TmpPoint<int>{2, 2}, TmpPoint<int>{157, 99},
                                    TmpPoint<int>{159, 159}}) {
        std::vector<PixBlk8> tiles = UniformMosaic(columns * rows, 0);
        PixBlk8& t = tiles[(lit.y / 64) * columns + lit.x / 64];
        t.MakeWritable(true);
        t.Data()[(lit.y % 64) * 64 + lit.x % 64] = 9;
        PixBlk8 out;
        ResampleTilesAny(step, {0, 0}, columns, rows, tiles.data(), out);
        int marked = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool inX = lit.x >= (x * step) >> 16 && lit.x < ((x + 1) * step) >> 16;
                const bool inY = lit.y >= (y * step) >> 16 && lit.y < ((y + 1) * step) >> 16;
                ASSERT_EQ(out.GetPixel(x, y), inX && inY ? 255 : 0) << x << "," << y;
                marked += out.GetPixel(x, y) != 0;
            }
        }
        EXPECT_EQ(marked, 1);
    }
    // Nothing set: collapsed to uniform 0.
    std::vector<PixBlk8> tiles = UniformMosaic(4, 0);
    // Storage holding zeros keeps AllUniformAlike from answering, so the full pass runs and must
    // collapse.
    tiles[3].MakeWritable(true);
    PixBlk8 out;
    ResampleTilesAny(65536 * 2, {0, 0}, 2, 2, tiles.data(), out);
    EXPECT_FALSE(out.HasStorage());
    EXPECT_EQ(out.Uniform(), 0);
}

TEST(RenderReducedTile, IntegerFactorsFetchTheTilesUnderTheDisplayTile) {
    for (const int n : {1, 2, 3, 4, 6}) {
        gFetched.clear();
        // Each display tile at factor n spans 64 n pixels, so this is its top-left, and the n x n
        // fetches should run from here to 64 (n - 1) further on.
        const TmpPoint<int> p(-64 * n, 128 * n);  // display tile (-1, 2)
        PixBlk8 out;
        RenderReducedTile8({p.x * 65536, p.y * 65536}, n, 0.0f, nullptr, out, &FetchTest, nullptr, false, kPattern);
        ASSERT_EQ(gFetched.size(), std::size_t(n) * n);
        EXPECT_EQ(gFetched.front(), p);
        EXPECT_EQ(gFetched.back(), TmpPoint<int>(p.x + 64 * (n - 1), p.y + 64 * (n - 1)));
        for (const int x : {0, 17, 63}) {
            const std::int64_t sx = p.x + std::int64_t{n} * x, sy = p.y + std::int64_t{n} * 5;
            const unsigned h = n / 2;
            // For 2 and 4 the test expects the mean of the four taps at offsets 0 and n / 2; other
            // factors take the cell's top-left pixel.
            const unsigned want = (n == 2 || n == 4)
                                      ? (Pattern(sx, sy) + Pattern(sx + h, sy) + Pattern(sx, sy + h) +
                                         Pattern(sx + h, sy + h)) / 4
                                      : Pattern(sx, sy);
            EXPECT_EQ(out.GetPixel(x, 5), want) << n << " at " << x;
        }
    }
}

TEST(RenderReducedTile, FreeScaleResamplesTheCoveredTiles) {
    const float scale = 0.4f;
    const std::int64_t step = ReductionStep(scale);
    // Scale 0.4 steps 163840, 2.5 pixels, so x starts at pixel 160; y starts negative with a
    // fractional part.
    const TmpPoint<int> pos(static_cast<int>(step * 64), -static_cast<int>(step * 64) + 12345);
    gFetched.clear();
    PixBlk8 out;
    RenderReducedTile8(pos, 0, scale, nullptr, out, &FetchTest, nullptr, false, kPattern);
    for (int y = 0; y < 64; y += 9)
        for (int x = 0; x < 64; x += 7)
            ASSERT_EQ(out.GetPixel(x, y), Pattern((pos.x + x * step) >> 16, (pos.y + y * step) >> 16));
    for (const TmpPoint<int>& t : gFetched) {
        EXPECT_EQ(t.x % 64, 0);
        EXPECT_EQ(t.y % 64, 0);
    }
    // 160 source pixels from x = 160 span tile columns 2..4.
    EXPECT_EQ(gFetched.front().x, 128);
    EXPECT_EQ(gFetched.back().x, 256);

    // A uniform source makes the render take the uniform shortcut.
    RenderReducedTile8(pos, 0, scale, nullptr, out, &FetchTest, nullptr, false, kUniform77);
    EXPECT_FALSE(out.HasStorage());
    EXPECT_EQ(out.UniformSample(), 77);
}

TEST(RenderReducedTile, AnyModeAtAFactorMarksTheCellOfASinglePixel) {
    // Display tile (1, 0) at factor 4 starts at x 256; cell (10, 7) covers x 296 to 299 and y 28
    // to 31.
    gLit = TmpPoint<int>(4 * 64 + 4 * 10 + 3, 4 * 7 + 2);  // in the 4 x 4 cell (10, 7) of display tile (1, 0)
    PixBlk8 out;
    RenderReducedTile8({4 * 64 * 65536, 0}, 4, 0.0f, nullptr, out, &FetchTest, nullptr, true, kOnePixel);
    ASSERT_TRUE(out.HasStorage());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(out.GetPixel(x, y), (x == 10 && y == 7) ? 255 : 0);
    // Without anyMode the sparse taps of the 4 x 4 cell miss it.
    RenderReducedTile8({4 * 64 * 65536, 0}, 4, 0.0f, nullptr, out, &FetchTest, nullptr, false, kOnePixel);
    EXPECT_EQ(out.GetPixel(10, 7), 0);
}

TEST(RenderReducedTile, SixteenBitSetWidensTheBytes) {
    PixBlk16 out;
    // Factor 3 samples (15, 27) for output (5, 9), widened by 257.
    RenderReducedTile16({0, 0}, 3, 0.0f, nullptr, out, &FetchTest, nullptr, false, kPattern);
    ASSERT_TRUE(out.HasStorage());
    EXPECT_EQ(out.GetPixel(5, 9), Pattern(15, 27) * 257);
    RenderReducedTile16({0, 0}, 2, 0.0f, nullptr, out, &FetchTest, nullptr, false, kUniform77);
    EXPECT_FALSE(out.HasStorage());
    EXPECT_EQ(out.Uniform(), 77 * 257);
}

}  // namespace
}  // namespace VQ
