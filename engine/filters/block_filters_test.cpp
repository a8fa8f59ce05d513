// Mosaics, colour replacement and its kernels.

#include "engine/filters/block_filters.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/archive.h"
#include "engine/filters/color_replace.h"
#include "engine/layers/testing/tiled_layer_test.h"

namespace VQ {
namespace {

// One-channel pixel arrays of 4096 samples.
struct Plane {
    // 4096 samples are one 64 x 64 block, or 8192 bytes, which is the first argument the kernels
    // are given.
    std::uint16_t s[4096];
    explicit Plane(std::uint16_t v) { std::fill(std::begin(s), std::end(s), v); }
};

TEST(ColorReplace, SimilarityAndKeyReplace) {
    const std::uint16_t a[3] = {0x1000, 0x2000, 0x3000};
    const std::uint16_t b[3] = {0x1000, 0x2000, 0x3000};
    // Identical pixels give full similarity, 0xFFFF. A large gap in one channel brings it below
    // 0x2000.
    EXPECT_EQ(PixelSimilarity(a, b, 3), 0xFFFF);
    const std::uint16_t c[3] = {0xF000, 0x2000, 0x3000};
    EXPECT_LT(PixelSimilarity(a, c, 3), 0x2000);

    // Identical to the key with equal alphas: removed entirely (general form).
    Plane block(0x4000), alpha(0xFFFF), key(0x4000), keyAlpha(0xFFFF);
    std::uint16_t* planes[1] = {block.s};
    const std::uint16_t* keys[1] = {key.s};
    ReplaceByKey(8192, 1, planes, alpha.s, keys, keyAlpha.s, nullptr, nullptr, nullptr, 0xFFFF, 0.005f);
    EXPECT_EQ(alpha.s[0], 0);

    // Opaque form with a replacement: the colour moves to it.
    Plane block2(0x4000), alpha2(0xFFFF), key2(0x4000), repl(0x9000);
    std::uint16_t* planes2[1] = {block2.s};
    const std::uint16_t* keys2[1] = {key2.s};
    const std::uint16_t* repls[1] = {repl.s};
    ReplaceByKeyOpaque(8192, 1, planes2, alpha2.s, keys2, repls, nullptr, 0xFFFF, 0.005f);
    EXPECT_NEAR(block2.s[0], 0x9000, 1);
    EXPECT_EQ(alpha2.s[0], 0xFFFF);
    // An unselected pixel and a tolerance above the similarity leave it be.
    Plane block3(0x4000), alpha3(0xFFFF), selection(0);
    std::uint16_t* planes3[1] = {block3.s};
    ReplaceByKeyOpaque(8192, 1, planes3, alpha3.s, keys2, repls, selection.s, 0xFFFF, 0.005f);
    EXPECT_EQ(block3.s[0], 0x4000);
    ReplaceByKeyOpaque(8192, 1, planes3, alpha3.s, keys2, repls, nullptr, 0xFFFF, 0.99999f);
    EXPECT_EQ(block3.s[0], 0x4000);
    // Stored tolerances that are no number do not reach an undefined cast.
    ReplaceByKeyOpaque(8192, 1, planes3, alpha3.s, keys2, repls, nullptr, 0xFFFF, std::nanf(""));
    // A NaN tolerance behaves like a low one, so the matching pixel is replaced by 0x9000.
    EXPECT_NEAR(block3.s[0], 0x9000, 1);
}

TEST(ColorReplace, FillFromRegion) {
    // Every sample is transparent except sample 1, which is made opaque below.
    Plane block(0x1000), alpha(0), repl(0xC000), opaque(0x2000), full(0xFFFF);
    alpha.s[1] = 0xFFFF;
    block.s[1] = 0x2000;
    std::uint16_t* planes[1] = {block.s};
    const std::uint16_t* repls[1] = {repl.s};
    // Transparent sample 0 takes the replacement colour and full alpha.
    FillFromRegion(8192, 1, planes, alpha.s, repls, nullptr, nullptr, 0xFFFF);
    EXPECT_EQ(block.s[0], 0xC000);
    EXPECT_EQ(alpha.s[0], 0xFFFF);
    EXPECT_EQ(block.s[1], 0x2000);  // opaque: untouched
}

PixBlk16 Ramp() {
    PixBlk16 b;
    std::uint16_t* s = b.WritableData(true);
    // Every row runs 0, 1000, ..., 63000 by column, so cell means depend only on the columns.
    for (int i = 0; i < 4096; ++i) s[i] = static_cast<std::uint16_t>((i % 64) * 1000);
    return b;
}

TEST(Mosaics, CellsAverageUnderTheirWeights) {
    FilterMozaic2 m2;
    m2.cellSize = 4;
    PixBlk16Planes planes;
    planes.Reset(1);
    planes.plane[0] = Ramp();
    PixBlk16 alpha(0xFFFF), cover(0xFFFF);
    EXPECT_EQ(m2.ProcessBlock(nullptr, {0, 0}, planes, alpha, cover), FilterPixBlk::kMergeAlphaAndColour);
    // A 4-wide cell averages columns 0..3 to 1500. Sample 4 opens the next cell, whose mean is (4
    // + 5 + 6 + 7) * 1000 / 4 = 5500.
    EXPECT_EQ(planes.plane[0].Data()[0], 1500);
    EXPECT_EQ(planes.plane[0].Data()[3 * 64 + 3], 1500);
    EXPECT_EQ(planes.plane[0].Data()[4], 5500);
    // A size that does not divide 64 is clipped at the block's edge.
    m2.cellSize = 48;
    planes.plane[0] = Ramp();
    m2.ProcessBlock(nullptr, {0, 0}, planes, alpha, cover);
    // Bounds 0, 48, 64 make the last cell columns 48..63, with a mean of 55500.
    EXPECT_EQ(planes.plane[0].Data()[63], (48 + 63) * 1000 / 2);
    for (int bad : {0, -3}) {
        m2.cellSize = bad;
        planes.plane[0] = Ramp();
        m2.ProcessBlock(nullptr, {0, 0}, planes, alpha, cover);
        // A cell size of zero or less returns early, so sample 5 keeps its ramp value.
        EXPECT_EQ(planes.plane[0].Data()[5], 5000);
    }
    // Uniform planes change nothing; cells without weight keep their samples.
    PixBlk16Planes flat;
    flat.Reset(1);
    flat.plane[0] = PixBlk16(0x1234);
    PixBlk16 none(0);
    // Zero coverage makes every weight zero, and the storage-less plane is skipped anyway. The
    // block still reports a colour-and-alpha merge.
    EXPECT_EQ(m2.ProcessBlock(nullptr, {0, 0}, flat, alpha, none), FilterPixBlk::kMergeAlphaAndColour);
    EXPECT_FALSE(flat.plane[0].HasStorage());

    FilterMozaic3 m3;
    m3.columns = 3;
    m3.rows = 1;
    planes.plane[0] = Ramp();
    m3.ProcessBlock(nullptr, {0, 0}, planes, alpha, cover);
    // Bounds 0, 21, 42, 64 give the means of columns 0..20, 21..41 and 42..63.
    EXPECT_EQ(planes.plane[0].Data()[0], 10000);   // 0..20
    EXPECT_EQ(planes.plane[0].Data()[21], 31000);  // 21..41
    EXPECT_EQ(planes.plane[0].Data()[63], 52500);  // 42..63
    m3.rows = 0;
    planes.plane[0] = Ramp();
    m3.ProcessBlock(nullptr, {0, 0}, planes, alpha, cover);
    // Zero rows make ProcessBlock return early, so the ramp is left unchanged.
    EXPECT_EQ(planes.plane[0].Data()[5], 5000);
}

TEST(Mosaics, StoredCellSizeMustDivideTheBlock) {
    // 0, -8, 3 and 48 do not divide 64, and 128 is larger than the block. Only 64 is read back.
    for (std::int32_t size : {0, -8, 3, 48, 128, 64}) {
        BuffArc a(64, 64);
        a.WriteInt(size);
        a.WriteInt(99999999);
        a.SetPos(0);
        FilterMozaic2 m;
        if (size == 64) {
            m.ReadParameters(a);
            EXPECT_EQ(m.cellSize, 64);
            continue;
        }
        try {
            m.ReadParameters(a);
            ADD_FAILURE() << size;
        } catch (Err e) {
            EXPECT_EQ(e, ErrBadData);
        }
    }
}

class ReplaceTest : public testing_layers::TiledLayerTest {};

TEST_F(ReplaceTest, RegionsAndTheParameterBlock) {
    FilterReplace f;
    PixBlk16Planes planes;
    planes.Reset(1);
    planes.plane[0] = PixBlk16(0x4000);
    PixBlk16 alpha(0xFFFF), cover(0xFFFF);
    // Without its key region it changes nothing.
    EXPECT_EQ(f.ProcessBlock(nullptr, {0, 0}, planes, alpha, cover), FilterPixBlk::kMergeNone);

    // The key matches the block's 0x4000 everywhere. In the default mode 0 the block therefore
    // takes the replacement's 0xA000.
    f.secondRegion.reset(FBitmap::CreateNBit(64, 64, 0, 16, nullptr));
    Fill(*f.secondRegion, 0x4000);
    f.firstRegion.reset(FBitmap::CreateNBit(64, 64, 0, 16, nullptr));
    Fill(*f.firstRegion, 0xA000);
    EXPECT_EQ(f.ProcessBlock(nullptr, {0, 0}, planes, alpha, cover), FilterPixBlk::kMergeReplace);
    EXPECT_NEAR(planes.plane[0].Data()[0], 0xA000, 1);

    // Scalars only travel through the parameter block; the regions stay.
    std::int32_t size = 0;
    const char* block = f.GetParameters(size);
    ASSERT_EQ(size, FilterReplace::kParamBlockSize);
    // Bytes 12..19 are the zeroed region placeholders.
    for (int i = 12; i < 20; ++i) EXPECT_EQ(block[i], 0);
    FilterReplace g;
    g.secondRegion.reset(FBitmap::CreateNBit(8, 8, 0, 16, nullptr));
    FBitmap* kept = g.secondRegion.get();
    f.mode = 2;
    // Only the mode and the other scalars move across. `g` keeps its own 8 x 8 key region.
    g.SetParameters(f.GetParameters(size), size);
    EXPECT_EQ(g.mode, 2);
    EXPECT_EQ(g.secondRegion.get(), kept);
}

}  // namespace
}  // namespace VQ
