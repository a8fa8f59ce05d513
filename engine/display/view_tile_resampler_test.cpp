// The view's tile resampler against small synthetic pictures whose source
// tiles come from a counting fetch.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>

#include "engine/core/vq_global.h"
#include "engine/display/fb_free_blk.h"
#include "engine/display/resample_rows.h"
#include "engine/layers/testing/sample_layer.h"

namespace {

using VQ::FBFreeBlk;
using VQ::PixBlk16;
using VQ::PixBlk16Triple;
using VQ::PixBlk8;
using VQ::PixBlk8Triple;
using VQ::TmpPoint;

// alpha, red, green, blue of a source pixel.
using Rgba = std::array<std::uint16_t, 4>;

struct Picture {
    int width, height;
    std::function<Rgba(int, int)> pixel;
    std::map<std::pair<int, int>, int> fetches{};

    // Any coordinate outside the picture reads as transparent black, so a source tile that reaches
    // past the right or bottom edge is filled with zeros there.
    Rgba At(int x, int y) const {
        // Coordinates outside the picture yield all-zero samples, including when the requested
        // pixel is read by AreaAverage.
        if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
        return pixel(x, y);
    }
    template <class Blk>
    void Fill(Blk* blocks[4], TmpPoint<int> pos, int shift) {
        for (int c = 0; c < 4; ++c) {
            auto* d = blocks[c]->WritableData(false);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) d[y * 64 + x] = static_cast<typename Blk::Sample>(At(pos.x + x, pos.y + y)[c] >> shift);
            // Each plane is offered the chance to become a uniform block once filled, so flat
            // source tiles reach the resampler the same way real uniform tiles would.
            blocks[c]->CollapseIfUniform();
        }
    }
    // The returned fetch captures this Picture, so the Picture must outlive every resample that
    // uses it. Each call adds one to the count kept under the requested tile origin.
    VQ::TileFetch16 Fetch16() {
        return [this](VQ::FBitmap*, PixBlk16Triple& colour, PixBlk16& alpha, TmpPoint<int> pos) {
            ++fetches[{pos.x, pos.y}];
            PixBlk16* blocks[4] = {&alpha, &colour.red, &colour.green, &colour.blue};
            Fill(blocks, pos, 0);
        };
    }
    VQ::TileFetch8 Fetch8() {
        return [this](VQ::FBitmap*, PixBlk8Triple& colour, PixBlk8& alpha, TmpPoint<int> pos) {
            ++fetches[{pos.x, pos.y}];
            PixBlk8* blocks[4] = {&alpha, &colour.red, &colour.green, &colour.blue};
            // Shift 8 keeps only the high byte, which is the 8-bit view of the same 16-bit
            // picture.
            Fill(blocks, pos, 8);
        };
    }
};

// Holds one 16-bit output tile. At() indexes planes 0 to 3 as alpha, red, green, blue, the same
// order as Rgba.
struct Tile16 {
    PixBlk16Triple colour;
    PixBlk16 alpha;
    std::uint16_t At(int c, int x, int y) const {
        const PixBlk16* b[4] = {&alpha, &colour.red, &colour.green, &colour.blue};
        return b[c]->GetPixel(x, y);
    }
};

Tile16 Render(FBFreeBlk& scaler, Picture& picture, TmpPoint<int> tile) {
    // A fresh tile is made on each call, so no output from an earlier render can leak into the
    // result.
    Tile16 t;
    scaler.ResampleTile16(tile, t.colour, t.alpha, picture.Fetch16());
    return t;
}

TEST(ViewTileResamplerTest, IntegerReductionLendsNoColourFromTransparentPixels) {
    VQ::testing_layers::SampleLayer layer(256, 256);
    // Opaque black beside transparent white, alternating.
    Picture picture{256, 256, [](int x, int y) -> Rgba {
                        return (x + y) % 2 ? Rgba{0xFFFF, 0, 0, 0} : Rgba{0, 0xFFFF, 0xFFFF, 0xFFFF};
                    }};
    // A scale of 0.5 must select the reduce mode. Each output pixel then averages a 2×2 source
    // square, which here holds two opaque black and two transparent white pixels.
    FBFreeBlk scaler(&layer, 0.5, 0.5, true);
    ASSERT_EQ(scaler.SamplingMode(), FBFreeBlk::ModeReduce);
    const Tile16 t = Render(scaler, picture, {0, 0});
    // The alpha is (2·0xFFFF + 0 + 0) / 4 = 131070 / 4, which truncates to 0x7FFF. Colour is
    // weighted by alpha, so the transparent white adds nothing and every colour plane is 0.
    EXPECT_EQ(t.alpha.GetPixel(5, 7), 0x7FFF);
    for (int c = 1; c < 4; ++c) EXPECT_EQ(t.At(c, 5, 7), 0) << "plane " << c;
    // One output tile at scale 0.5 covers 128×128 source pixels, which is exactly 4 source tiles
    // of 64.
    EXPECT_EQ(picture.fetches.size(), 4u);
}

// The area average of a picture's colour over an output pixel's footprint,
// in double precision, for comparison with the fixed-point passes.
double AreaAverage(const Picture& p, int c, double scale, int ox, int oy) {
    double sum = 0, weight = 0;
    // The footprint of output pixel ox is [ox/scale, (ox+1)/scale). At scale 0.3, pixel 1 covers
    // 3.33 to 6.67, so source column 3 weighs 0.67, columns 4 and 5 weigh 1 each, and column 6
    // weighs 0.67.
    const double x0 = ox / scale, x1 = (ox + 1) / scale, y0 = oy / scale, y1 = (oy + 1) / scale;
    for (int y = static_cast<int>(y0); y < std::ceil(y1); ++y)
        for (int x = static_cast<int>(x0); x < std::ceil(x1); ++x) {
            const double w = (std::min<double>(x + 1, x1) - std::max<double>(x, x0)) *
                             (std::min<double>(y + 1, y1) - std::max<double>(y, y0));
            sum += w * p.At(x, y)[c];
            weight += w;
        }
    return sum / weight;
}

TEST(ViewTileResamplerTest, FreeReductionAveragesAreasAndMasksTransparentRows) {
    VQ::testing_layers::SampleLayer layer(300, 300);
    Picture plain{300, 300, [](int x, int y) -> Rgba {
                      return {0x9000, static_cast<std::uint16_t>(x * 200), static_cast<std::uint16_t>(y * 150), 0x4000};
                  }};
    FBFreeBlk scaler(&layer, 0.3, 0.3, true);
    ASSERT_EQ(scaler.SamplingMode(), FBFreeBlk::ModeFree);
    const Tile16 a = Render(scaler, plain, {0, 0});
    // Alpha is constant at 0x9000, so the alpha block must come out uniform with no per-pixel
    // storage.
    EXPECT_EQ(a.alpha.Uniform(), 0x9000);
    EXPECT_FALSE(a.alpha.HasStorage());
    for (int y : {0, 13, 40, 63})
        for (int x : {0, 7, 33, 63})
            for (int c = 1; c < 4; ++c)
                EXPECT_NEAR(a.At(c, x, y), AreaAverage(plain, c, 0.3, x, y), 0.03 * 65535) << x << "," << y;

    // Opaque black rows between transparent white ones: only black remains.
    Picture mixed{300, 300, [](int, int y) -> Rgba {
                      // Every third row is opaque with colour (0, 0x2000, 0). A footprint of 3.33
                      // rows catches one or two opaque rows, so alpha sits near a third within a
                      // 20% tolerance. Red stays 0 because the transparent white pixels carry no
                      // weight.
                      return y % 3 ? Rgba{0, 0xFFFF, 0xFFFF, 0xFFFF} : Rgba{0xFFFF, 0, 0x2000, 0};
                  }};
    FBFreeBlk second(&layer, 0.3, 0.3, true);
    const Tile16 b = Render(second, mixed, {0, 0});
    for (int y : {0, 10, 63})
        for (int x : {0, 31, 63}) {
            EXPECT_EQ(b.At(1, x, y), 0);
            EXPECT_LE(b.At(2, x, y), 0x2000);
            EXPECT_GE(b.At(2, x, y), 0x2000 * 95 / 100);
            EXPECT_NEAR(b.At(0, x, y), 65535 / 3.0, 0.2 * 65535);
        }
}

TEST(ViewTileResamplerTest, TransparentSourceGivesUniformBlocks) {
    VQ::testing_layers::SampleLayer layer(200, 200);
    // The colour values are non-zero but alpha is 0, so every plane of the output must still be
    // zero and must not hold storage, whether the scale reduces or enlarges.
    Picture clear{200, 200, [](int, int) -> Rgba { return {0, 0x1234, 0x5678, 0x9ABC}; }};
    for (double scale : {0.3, 2.5, 3.0}) {
        FBFreeBlk scaler(&layer, scale, scale, true);
        const Tile16 t = Render(scaler, clear, {64, 0});
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(t.At(c, 0, 0) == 0) << scale;
        }
        EXPECT_FALSE(t.alpha.HasStorage() || t.colour.red.HasStorage() || t.colour.green.HasStorage() ||
                     t.colour.blue.HasStorage());
    }
}

// The 16-bit casts wrap, so neighbouring pixels differ in every colour plane; for example, x·4096
// wraps to 0 at x = 16.
Picture Checkers(int size) {
    return Picture{size, size, [](int x, int y) -> Rgba {
                       return {0xFFFF, static_cast<std::uint16_t>(x * 997 + y * 31), static_cast<std::uint16_t>(x * 4096),
                               static_cast<std::uint16_t>((x ^ y) * 700)};
                   }};
}

TEST(ViewTileResamplerTest, NearestEnlargementRepeatsSquares) {
    VQ::testing_layers::SampleLayer layer(100, 100);
    for (int n : {4, 3, 2}) {
        Picture picture = Checkers(100);
        // Passing false selects nearest-neighbour enlargement. Output pixel (tile.x + x, tile.y +
        // y) must equal source pixel ((tile.x + x)/n, (tile.y + y)/n); for n = 3 and x = 3 that is
        // source column 131/3 = 43.
        FBFreeBlk scaler(&layer, n, n, false);
        ASSERT_EQ(scaler.SamplingMode(), FBFreeBlk::ModeEnlarge);
        const TmpPoint<int> tile(128, 64);
        const Tile16 t = Render(scaler, picture, tile);
        for (int y = 0; y < 64; y += 5)
            for (int x = 0; x < 64; x += 3)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(t.At(c, x, y), picture.At((tile.x + x) / n, (tile.y + y) / n)[c])
                        << "n " << n << " at " << x << "," << y;
    }
}

TEST(ViewTileResamplerTest, SmoothEnlargementInterpolatesByTheTables) {
    VQ::testing_layers::SampleLayer layer(100, 100);
    // A horizontal ramp: every row alike, so the vertical kernels keep it.
    Picture ramp{100, 100, [](int x, int) -> Rgba {
                     return {0xFFFF, static_cast<std::uint16_t>(x * 600), 0, 0};
                 }};
    for (double scale : {2.0, 2.5}) {
        FBFreeBlk scaler(&layer, scale, scale, true);
        const Tile16 t = Render(scaler, ramp, {64, 64});
        for (int x = 0; x < 64; ++x) {
            // XPositions is indexed by absolute output column, hence 64 + x for the tile at 64.
            // Each entry gives a source index and a fraction in sixteenths. With fraction 4,
            // values 600i and 600(i+1) blend to (600i·12 + 600(i+1)·4) >> 4 = 600i + 150.
            const VQ::ScalePos p = scaler.XPositions()[64 + x];
            const std::uint32_t expected = (ramp.At(p.index, 0)[1] * (16 - p.fraction) +
                                            ramp.At(p.index + 1, 0)[1] * p.fraction) >> 4;
            ASSERT_EQ(t.At(1, x, 9), expected) << scale << " column " << x;
        }
        EXPECT_EQ(t.alpha.Uniform(), 0xFFFF);
    }
}

TEST(ViewTileResamplerTest, OutputPastTheScaledSizeIsZero) {
    VQ::testing_layers::SampleLayer layer(100, 100);
    Picture picture = Checkers(100);
    FBFreeBlk scaler(&layer, 0.3, 0.3, true);
    // 100 source pixels at scale 0.3 give 30 output columns, so column 29 is the last one inside
    // and columns 30 to 63 must be zero.
    ASSERT_EQ(scaler.ScaledWidth(), 30);
    const Tile16 t = Render(scaler, picture, {0, 0});
    for (int c = 0; c < 4; ++c) {
        // At c == 0 this checks alpha, and otherwise it checks red at the last inside pixel, which
        // is non-zero in the Checkers picture.
        EXPECT_NE(t.At(c == 0 ? 0 : 1, 29, 29), 0);
        EXPECT_EQ(t.At(c, 30, 5), 0) << c;
        EXPECT_EQ(t.At(c, 5, 30), 0) << c;
        EXPECT_EQ(t.At(c, 63, 63), 0) << c;
    }
    // A whole tile outside only clears the alpha.
    Tile16 outside;
    outside.colour.red.SetUniform(0x4444);
    // The tile at x = 64 lies wholly past the 30 scaled columns. Only its alpha is emptied, and
    // the red preset of 0x4444 is left as it was.
    scaler.ResampleTile16({64, 0}, outside.colour, outside.alpha, picture.Fetch16());
    EXPECT_TRUE(outside.alpha.IsEmpty());
    EXPECT_EQ(outside.colour.red.Uniform(), 0x4444);
}

TEST(ViewTileResamplerTest, ARowOfTilesFetchesEachSourceTileOnce) {
    VQ::testing_layers::SampleLayer layer(2000, 300);
    for (double scale : {0.3, 1.7}) {
        Picture picture = Checkers(2000);
        picture.height = 300;
        FBFreeBlk scaler(&layer, scale, scale, true);
        Tile16 t;
        // A single scaler renders a whole row of output tiles, so source columns shared by
        // neighbouring output tiles must not be fetched a second time.
        for (int x = 0; x < scaler.ScaledWidth(); x += 64)
            scaler.ResampleTile16({x, 64}, t.colour, t.alpha, picture.Fetch16());
        ASSERT_FALSE(picture.fetches.empty());
        for (const auto& [pos, count] : picture.fetches)
            EXPECT_EQ(count, 1) << scale << ": tile " << pos.first << "," << pos.second;
    }
}

TEST(ViewTileResamplerTest, PortableAndSimdDoublingAgree) {
    std::mt19937 random(17);
    std::vector<std::uint16_t> src16(100 * 40);
    std::vector<std::uint8_t> src8(100 * 40);
    for (int round = 0; round < 20; ++round) {
        for (auto& v : src16) v = static_cast<std::uint16_t>(random());
        for (auto& v : src8) v = static_cast<std::uint8_t>(random());
        // An offset of 0 to 6 samples starts the 100-wide source rows at unaligned addresses.
        const int offset = round % 7;  // unaligned rows
        std::vector<std::uint16_t> a16(4096), b16(4096);
        std::vector<std::uint8_t> a8(4096), b8(4096);
        VQ::EnlargePlane2x16(a16.data(), src16.data() + offset, 100);
        VQ::EnlargePlane2x16Simd(b16.data(), src16.data() + offset, 100);
        VQ::EnlargePlane2x8(a8.data(), src8.data() + offset, 100);
        VQ::EnlargePlane2x8Simd(b8.data(), src8.data() + offset, 100);
        ASSERT_EQ(a16, b16) << round;
        ASSERT_EQ(a8, b8) << round;
        // Output rows are 64 wide. Index 3·64 + 21 is output row 3, column 21, which doubles back
        // to source row 1, column 10, so it reads src[offset + 100 + 10].
        EXPECT_EQ(a16[3 * 64 + 2 * 10 + 1], src16[offset + 100 + 10]);
    }
}

TEST(ViewTileResamplerTest, ByteRoadFollowsTheSixteenBitRoad) {
    VQ::testing_layers::SampleLayer layer(300, 300);
    std::mt19937 random(5);
    std::vector<std::uint16_t> noise(300 * 300 * 4);
    // Each value is a byte times 257, so its high byte equals its low byte and the 8-bit fetch
    // loses nothing. With a step of 4, i % 12 == 0 makes the alpha of every third pixel 0.
    for (auto& v : noise) v = static_cast<std::uint16_t>((random() & 0xFF) * 257);
    for (std::size_t i = 0; i < noise.size(); i += 4)
        if (i % 12 == 0) noise[i] = 0;  // some transparent pixels
    Picture picture{300, 300, [&](int x, int y) -> Rgba {
                        const std::size_t i = (static_cast<std::size_t>(y) * 300 + x) * 4;
                        return {noise[i], noise[i + 1], noise[i + 2], noise[i + 3]};
                    }};
    for (double scale : {0.3, 0.5, 2.5, 2.0}) {
        FBFreeBlk s16(&layer, scale, scale, true), s8(&layer, scale, scale, true);
        const Tile16 t16 = Render(s16, picture, {0, 0});
        PixBlk8Triple colour;
        PixBlk8 alpha;
        s8.ResampleTile8({0, 0}, colour, alpha, picture.Fetch8());
        const PixBlk8* b8[4] = {&alpha, &colour.red, &colour.green, &colour.blue};
        // Colour weights of partly transparent pixels round apart by one
        // sixteenth now and then; alpha sums do not.
        int worst[2] = {0, 0};
        for (int c = 0; c < 4; ++c)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    worst[c > 0] = std::max(worst[c > 0], std::abs(b8[c]->GetPixel(x, y) - (t16.At(c, x, y) >> 8)));
        EXPECT_LE(worst[0], 2) << scale;
        EXPECT_LE(worst[1], 12) << scale;
    }
    // A uniform block counts as its high byte on the byte road.
    std::vector<std::uint8_t> work(64 * 64);
    // A uniform 0x12FF must copy as 0x12, its high byte, with no rounding up.
    VQ::CopyBlockToWork8(PixBlk8(0x12FF), work.data(), 64);
    EXPECT_EQ(work[100], 0x12);
    // Byte-product colour weights: an alpha of 1 weighs nothing at 16 sixteenths.
    EXPECT_EQ(VQ::ByteProduct(16, 1), 0u);
    EXPECT_EQ(VQ::ByteProduct(16, 255), 16u);
    EXPECT_EQ(VQ::Product16(0xFFFF, 16), 15u);
}

}  // namespace
