/*
 * Tests the texture layer against a 10 × 10 source whose every pixel holds its own value, so each
 * rendered pixel names the source pixel it came from. The fixture renders tiles through
 * CompositeTile and compares all 64 × 64 pixels with a closure of the expected source position;
 * mapped cases set mappingFlags directly and then SetMapping. The record tests write and read the
 * extension through BuffArc and MemArc, check its bytes and the reader's handling of lengths, and
 * a last test reads a full record back with its source.
 */
#include "engine/layers/tree/fbitmap_texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace fbitmap_texture_test {

// The source's side; expected values are taken modulo kSide because the texture repeats it.
constexpr int kSide = 10;

// A distinct, non-zero value per source pixel.
std::uint16_t Pattern(int x, int y) { return static_cast<std::uint16_t>(1000 + 100 * y + x); }

// Modulo in [0, m) for negative a: Mod(-1, 10) is 9.
int Mod(int a, int m) { return ((a % m) + m) % m; }

class TextureTest : public testing_layers::TiledLayerTest {
protected:
    // A 200 x 200 texture over a 10 x 10 patterned gray source.
    void SetUp() override {
        TiledLayerTest::SetUp();
        texture = std::make_unique<FBitmapTexture>(200, 200, 0);
        source = new FBitmap16Bit(kSide, kSide, 0);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) source->SetValueRaw({x, y}, Pattern(x, y), false);
        // The texture now owns source; tests that detach or replace it delete it themselves.
        texture->SetPlane(0, source);
    }

    void Render(TmpPoint<int> p) {
        planes = PixBlk16Planes();
        alpha = PixBlk16(0);
        texture->CompositeTile(planes, alpha, p, false);
        // Every source here is a single-channel gray layer, so exactly one plane is expected.
        ASSERT_EQ(planes.count, 1);
    }
    std::uint16_t Colour(int x, int y) const { return planes.plane[0].GetPixel(x, y); }

    // Every pixel of the tile at p against the source pixel expected there.
    void ExpectTile(TmpPoint<int> p, const std::function<std::uint16_t(int, int)>& expected) {
        // Alpha must be opaque everywhere; expected is called with the pixel's texture
        // coordinates, not tile-relative ones.
        Render(p);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                ASSERT_EQ(alpha.GetPixel(x, y), 0xFFFF) << x << "," << y;
                ASSERT_EQ(Colour(x, y), expected(p.x + x, p.y + y)) << "at " << p.x + x << "," << p.y + y;
            }
    }

    std::unique_ptr<FBitmapTexture> texture;
    FBitmap* source = nullptr;
    PixBlk16Planes planes;
    PixBlk16 alpha;
};

TEST(Texture, WithoutSourceGivesNothing) {
    FBitmapTexture texture(64, 64, 0);
    PixBlk16Planes planes;
    PixBlk16 alpha(7);
    // Without source the outputs keep what was passed: zero planes, alpha 7.
    texture.GetTileChannelsRaw(planes, {0, 0});
    EXPECT_EQ(planes.count, 0);
    EXPECT_FALSE(texture.GetAlphaSourceTile(alpha, {0, 0}));
    EXPECT_EQ(alpha.Uniform(), 7);
    EXPECT_EQ(texture.GetKind(), LayerKindTexture);
    EXPECT_EQ(texture.GetPlane(0), nullptr);
    EXPECT_TRUE(texture.IsIdentityMapping());
}

TEST_F(TextureTest, SourceBecomesLinkedPlane) {
    EXPECT_EQ(texture->GetPlane(0), source);
    EXPECT_EQ(texture->GetPlane(1), nullptr);
    EXPECT_TRUE(source->isPlane);
    EXPECT_EQ(source->parent, texture.get());
    // Detaching unlinks without deleting, so the test deletes the source.
    texture->SetPlane(0, nullptr);
    EXPECT_FALSE(source->isPlane);
    EXPECT_EQ(source->parent, nullptr);
    delete source;
}

TEST_F(TextureTest, IdentityRepeatsFromTheOrigin) {
    for (TmpPoint<int> p : {TmpPoint<int>(0, 0), TmpPoint<int>(64, 128), TmpPoint<int>(5, 3)})
        ExpectTile(p, [](int x, int y) { return Pattern(Mod(x, kSide), Mod(y, kSide)); });
}

TEST_F(TextureTest, MovingTheSourceShiftsThePattern) {
    // Offset (3, −2) shifts the pattern right by 3 and up by 2: texture pixel (0, 0) shows source
    // (7, 2).
    source->SetOffset({3, -2}, false);
    ExpectTile({0, 0}, [](int x, int y) { return Pattern(Mod(x - 3, kSide), Mod(y + 2, kSide)); });
}

TEST_F(TextureTest, SourceWiderThanATileIsReadOnce) {
    auto* wide = new FBitmap16Bit(100, 70, 0);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) wide->SetValueRaw({x, y}, Pattern(x, y), false);
    texture->SetPlane(0, wide);
    // SetPlane only unlinked the old source, hence the delete.
    delete source;
    source = wide;
    // This tile spans columns and rows 64..127, crossing the source's right edge at 100 and bottom
    // edge at 70, so copies meet in both directions.
    ExpectTile({64, 64}, [](int x, int y) { return Pattern(Mod(x, 100), Mod(y, 70)); });
}

TEST_F(TextureTest, ScaleTwoShowsEachPixelAsASquare) {
    // Without kMappingBilinear sampling is nearest.
    texture->mappingFlags = FBitmapTexture::kMappingWrites;  // nearest
    texture->SetMapping(0, 0, 0, 2.0f, 2.0f);
    // For tile (128, 64) the walk starts at source (64, 32), which wraps to Pattern(4, 2).
    for (TmpPoint<int> p : {TmpPoint<int>(0, 0), TmpPoint<int>(128, 64)})
        ExpectTile(p, [](int x, int y) { return Pattern(Mod(x / 2, kSide), Mod(y / 2, kSide)); });
}

TEST_F(TextureTest, QuarterTurnAboutTheOrigin) {
    texture->mappingFlags = FBitmapTexture::kMappingWrites;
    // cos 90° in floating point is about 6e-17, which truncates to a zero step, so the steps are
    // exactly ±4096 and 0.
    texture->SetMapping(0, 0, 90.0f, 1.0f, 1.0f);
    // (x, y) shows the source at (-y, x).
    for (TmpPoint<int> p : {TmpPoint<int>(0, 0), TmpPoint<int>(64, 128)})
        ExpectTile(p, [](int x, int y) { return Pattern(Mod(-y, kSide), Mod(x, kSide)); });
}

// Half a pixel left of the origin lies in source column -1 (the last column
// of the copy before), not in column 0.
TEST_F(TextureTest, NegativeSourceCoordinatesSampleTheLowerPixel) {
    texture->mappingFlags = FBitmapTexture::kMappingWrites;
    // Pixel 0 maps to −0.5, held as −2048 in 1/4096: column −1, the copy before's column 9, with
    // fraction 2048.
    texture->SetMapping(0.5f, 0, 0, 1.0f, 1.0f);
    ExpectTile({0, 0}, [](int x, int y) { return Pattern(Mod(x - 1, kSide), Mod(y, kSide)); });

    texture->mappingFlags = FBitmapTexture::kMappingWrites | FBitmapTexture::kMappingBilinear;
    texture->SetMapping(0.5f, 0, 0, 1.0f, 1.0f);
    // Fraction 2048 weights both columns 2048, so each pixel is the floor of the mean of columns x
    // − 1 and x.
    ExpectTile({0, 0}, [](int x, int y) {
        return static_cast<std::uint16_t>((Pattern(Mod(x - 1, kSide), Mod(y, kSide)) + Pattern(Mod(x, kSide), Mod(y, kSide))) / 2);
    });
}

// Between an opaque and a transparent pixel the alpha is interpolated and
// the colour is the opaque one's, not pulled toward what lies under alpha 0.
TEST_F(TextureTest, BilinearWeightsColourByAlpha) {
    auto* mask = new FBitmap16Bit(kSide, kSide, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) mask->SetValueRaw({x, y}, x < 5 ? 0xFFFF : 0, false);
    // The mask makes source columns 0..4 opaque and 5..9 clear; the default flags sample
    // bilinearly.
    source->SetMaskLayer(mask, false);
    texture->SetMapping(0.5f, 0, 0, 1.0f, 1.0f);
    Render({0, 0});
    // Pixel 5 lies halfway between columns 4 (opaque) and 5 (clear).
    EXPECT_EQ(alpha.GetPixel(5, 0), 0x7FFF);
    EXPECT_EQ(Colour(5, 0), Pattern(4, 0));
    // Pixel 3 lies between two opaque columns.
    EXPECT_EQ(alpha.GetPixel(3, 0), 0xFFFF);
    EXPECT_EQ(Colour(3, 0), (Pattern(2, 0) + Pattern(3, 0)) / 2);
    // Pixel 7 lies between two clear ones.
    EXPECT_EQ(alpha.GetPixel(7, 0), 0);
}

TEST_F(TextureTest, MappingWithoutWriteBitLeavesPlanesZero) {
    texture->mappingFlags = 0;
    // Angle 30 leaves the identity path; without kMappingWrites the walk is skipped, and the
    // opaque source leaves the region's alpha uniform full.
    texture->SetMapping(0, 0, 30.0f, 1.0f, 1.0f);
    Render({0, 0});
    EXPECT_TRUE(planes.plane[0].IsEmpty());
    EXPECT_TRUE(alpha.IsFullUniform());
}

// Mappings that cannot be sampled show nothing instead of dividing by zero
// or allocating a region for a source shrunk to a speck; a tile far from the
// origin stays inside its region despite the integer walk's drift.
TEST_F(TextureTest, UnusableMappingsShowNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Zero scales give infinite mapped points, NaN origin or angle and an infinite angle give NaN,
    // 1e-6 makes the region too large, and 3e38 puts the corners beyond the addressable range.
    const float bad[][5] = {
        {0, 0, 0, 0.0f, 1.0f}, {0, 0, 0, 1.0f, 0.0f}, {nan, 0, 0, 1, 1},    {0, 0, nan, 1, 1},
        {0, 0, 0, 1e-6f, 1},   {0, 0, inf, 1, 1},   {3e38f, 0, 10.0f, 1, 1},
    };
    for (const auto& m : bad) {
        texture->SetMapping(m[0], m[1], m[2], m[3], m[4]);
        Render({0, 0});
        EXPECT_TRUE(alpha.IsEmpty()) << m[0] << " " << m[2] << " " << m[3] << " " << m[4];
    }
    texture->SetMapping(0, 0, 33.0f, 0.7f, 1.3f);
    PixBlk16Planes farPlanes;
    PixBlk16 farAlpha(0);
    // The mapped corners here stay near 5e7, below 2^28, so this tile is rendered rather than
    // refused, and the walk's drift has to stay within the region.
    texture->RenderTile(farPlanes, farAlpha, {1 << 26, 1 << 25});
    EXPECT_TRUE(farAlpha.IsFullUniform());
}

TEST_F(TextureTest, EditedSourceIsNotShownFromTheCachedTile) {
    Render({0, 0});
    EXPECT_EQ(Colour(0, 0), Pattern(0, 0));
    // SetValue with true invalidates the source; the watch drops the cached tile, so the second
    // Render reads the source again.
    source->SetValue({0, 0}, 42, true);
    Render({0, 0});
    EXPECT_EQ(Colour(0, 0), 42);
    // (10, 10) shows source pixel (0, 0) again through the period.
    EXPECT_EQ(Colour(10, 10), 42);
}

TEST_F(TextureTest, CopyHasACopiedSourceAndTheDefaultMapping) {
    // Set before copying so that the copy's identity mapping shows the mapping is not carried
    // over.
    texture->SetMapping(1, 2, 3, 4, 5);
    std::unique_ptr<FBitmap> copy(texture->CreateCopy(FBitmap::CopyOptions(), nullptr));
    auto* t = dynamic_cast<FBitmapTexture*>(copy.get());
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsIdentityMapping());
    EXPECT_EQ(t->width, 200);
    ASSERT_NE(t->source, nullptr);
    EXPECT_NE(t->source, source);
    EXPECT_TRUE(t->source->isPlane);
    EXPECT_EQ(t->source->GetValueRaw({4, 5}), Pattern(4, 5));
}

// ---- record extension ----

TEST(TextureRecord, RoundTripOfTheMapping) {
    FBitmapTexture texture(8, 8, 0);
    texture.SetMapping(1.5f, -2.0f, 33.0f, 0.5f, 3.0f);
    texture.mappingFlags = 1;
    BuffArc out(64, 64);
    // Version 2, at least 1, so the extension is written.
    out.SetVersion(2);
    texture.WriteData(out, nullptr, nullptr);
    // 4-byte marker, 4-byte length, 32 bytes of body.
    ASSERT_EQ(out.Size(), 40);
    std::int32_t head[2];
    std::memcpy(head, out.Data(), 8);
    EXPECT_EQ(head[0], 99999998);
    EXPECT_EQ(head[1], 32);
    std::int32_t tail[3];
    // Bytes 28..39 follow the five floats at 8..27: flags, then −1 and 0.
    std::memcpy(tail, out.Data() + 28, 12);
    EXPECT_EQ(tail[0], 1);
    EXPECT_EQ(tail[1], -1);
    EXPECT_EQ(tail[2], 0);

    out.SetPos(0);
    FBitmapTexture back(8, 8, 0);
    back.ReadData(out);
    EXPECT_EQ(back.mappingOriginX, 1.5f);
    EXPECT_EQ(back.mappingOriginY, -2.0f);
    EXPECT_EQ(back.mappingAngle, 33.0f);
    EXPECT_EQ(back.mappingScaleX, 0.5f);
    EXPECT_EQ(back.mappingScaleY, 3.0f);
    EXPECT_EQ(back.mappingFlags, 1);
    // The reader consumes exactly the 40 bytes written.
    EXPECT_EQ(out.Remaining(), 0);
}

TEST(TextureRecord, VersionZeroWritesOnlyTheEndMarker) {
    FBitmapTexture texture(8, 8, 0);
    texture.SetMapping(1, 2, 3, 4, 5);
    BuffArc out(16, 16);
    out.SetVersion(0);
    texture.WriteData(out, nullptr, nullptr);
    ASSERT_EQ(out.Size(), 4);
    std::int32_t marker;
    std::memcpy(&marker, out.Data(), 4);
    EXPECT_EQ(marker, 99999999);
    out.SetPos(0);
    FBitmapTexture back(8, 8, 0);
    back.ReadData(out);
    EXPECT_TRUE(back.IsIdentityMapping());
    // Default flags: 3 = kMappingWrites | kMappingBilinear.
    EXPECT_EQ(back.mappingFlags, 3);
}

std::vector<std::uint8_t> Ints(std::initializer_list<std::int32_t> values) {
    // Each int as four bytes, lowest byte first.
    std::vector<std::uint8_t> out;
    for (std::int32_t v : values)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return out;
}

TEST(TextureRecord, ExtensionsAreReadWithinTheirLength) {
    const std::int32_t one = 0x3F800000;  // 1.0f
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int error;        // 0 when the read succeeds
        int leftAfter;    // bytes left behind the extension
    };
    // Valid cases end with 77, whose 4 bytes must remain to show the reader stopped at the
    // extension's end; length 40 carries 8 bytes after the mapping, −4 and 16 fall below 32,
    // 0x7FFFFFF0 and the truncated mapping exceed what remains, and further bytes of 100 or −1
    // fall outside the length.
    const Case cases[] = {
        {"empty extension", Ints({99999998, 0, 77}), 0, 4},
        {"longer extension of a later writer", Ints({99999998, 40, 0, 0, 0, one, one, 3, -1, 8, 5, 6, 77}), 0, 4},
        {"empty input", {}, ErrBadData, 0},
        {"unknown marker", Ints({12345}), ErrBadData, 0},
        {"length below the mapping", Ints({99999998, 16, 0, 0, 0, 0}), ErrBadData, 0},
        {"negative length", Ints({99999998, -4}), ErrBadData, 0},
        {"huge length", Ints({99999998, 0x7FFFFFF0, 0, 0, 0, one, one, 3, -1, 0}), ErrBadData, 0},
        {"truncated mapping", Ints({99999998, 32, 0, 0, 0, one}), ErrBadData, 0},
        {"further bytes beyond the length", Ints({99999998, 32, 0, 0, 0, one, one, 3, -1, 100}), ErrBadData, 0},
        {"negative further bytes", Ints({99999998, 32, 0, 0, 0, one, one, 3, -1, -1}), ErrBadData, 0},
    };
    for (const Case& c : cases) {
        MemArc in(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
        FBitmapTexture texture(8, 8, 0);
        int error = 0;
        try {
            texture.ReadData(in);
        } catch (Err e) {
            error = e;
        }
        EXPECT_EQ(error, c.error) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(in.Remaining(), c.leftAfter) << c.name;
        }
    }
}

}  // namespace fbitmap_texture_test
}  // namespace VQ

namespace VQ {
namespace fbitmap_texture_test {

TEST_F(TextureTest, RecordRoundTripsWithItsSource) {
    InstallLayerRecordReaders();
    // Only the texture reader is wanted here; the record tests expect no filter-layer reader.
    SetLayerKindReader(LayerKindFilter, nullptr);
    // A nonzero offset checks that the record carries the texture's own offset, which the repeated
    // path subtracts.
    texture->offset = {7, -3};
    BuffArc out(1024, 65536);
    out.SetVersion(3);
    // The full record, source included, as the read node must have a plane 0.
    texture->Write(out, nullptr, nullptr, nullptr);
    MemArc in(static_cast<const void*>(out.Data()), out.Size());
    in.SetVersion(3);
    std::unique_ptr<FBitmap> read(FBitmap::ReadNode(in, nullptr, nullptr));
    EXPECT_EQ(in.Remaining(), 0);
    ASSERT_NE(dynamic_cast<FBitmapTexture*>(read.get()), nullptr);
    EXPECT_EQ(read->offset, TmpPoint<int>(7, -3));
    ASSERT_NE(read->GetPlane(0), nullptr);
    // The read texture shows what the written one showed.
    Render({64, 0});
    // The written texture's tile is kept before the texture is swapped for the read one; the
    // closure turns texture coordinates back into tile-relative ones.
    const PixBlk16 before = planes.plane[0];
    texture.reset(static_cast<FBitmapTexture*>(read.release()));
    ExpectTile({64, 0}, [&](int x, int y) { return before.GetPixel(x - 64, y); });
}

}  // namespace fbitmap_texture_test
}  // namespace VQ
