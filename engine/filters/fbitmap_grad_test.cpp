/*
 * Tests a gradation layer that maps each pixel to a position along a one-row ramp bitmap and reads
 * the ramp sample found there. The fixture installs a tiled-layer maker in SetUp and puts the
 * previous maker back in TearDown. Its helpers build a ramp whose sample i is i * 100, and read
 * one channel or alpha value by fetching the 64-pixel tile that holds the pixel. The tests check
 * the position and step for each shape kind, point against box sampling, plane ownership, strip
 * tiles, archive round trips with cut records, guide shapes, and a ramp from the builder driving
 * three RGB planes.
 */
#include "engine/filters/fbitmap_grad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/filters/gradation_layer_install.h"
#include "engine/filters/gradation_ramp.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/vector/guide_strokes.h"

namespace VQ {
namespace {

// Sample i of the test ramps is i * 100: positions read back as values.
constexpr int kRampWidth = 512;
// The cast keeps only the low 16 bits, so values would wrap from i = 656 on. The 512-sample ramps
// stay below that, ending at 511 * 100 = 51100.
std::uint16_t Sample(int i) { return static_cast<std::uint16_t>(i * 100); }

class GradLayerTest : public ::testing::Test {
protected:
    // The maker it replaces is kept in previous_ so that TearDown can reinstall it and other tests
    // see the old one.
    void SetUp() override { previous_ = FBitmap::SetNBitMaker(MakeTiledLayer); }
    void TearDown() override { FBitmap::SetNBitMaker(previous_); }

    // Builds a width x 1, 16-bit row with sample i = i * 100. With alpha, the mask is first reset
    // to 0xFFFF and then set to i * 100 + 7, so an alpha read differs from the matching channel
    // read by exactly 7.
    static FBitmap* MakeRamp(int width = kRampWidth, bool withAlpha = false) {
        FBitmap* ramp = FBitmap::CreateNBit(width, 1, 0, 16, nullptr);
        for (int i = 0; i < width; ++i) ramp->SetValue({i, 0}, Sample(i), false);
        if (withAlpha) {
            ramp->ResetMask(0xFFFF, 16);
            for (int i = 0; i < width; ++i) ramp->SetMaskValue({i, 0}, static_cast<std::uint16_t>(i * 100 + 7), false);
        }
        return ramp;
    }
    // A bounded gradation layer over a fresh ramp.
    static std::unique_ptr<FBitmapGrad> MakeLayer(int w = 256, int h = 256, bool withAlpha = false) {
        // The fresh ramp goes into plane slot 0, the only slot the layer accepts (see
        // PlaneSlotAndRampOwnership).
        auto layer = std::make_unique<FBitmapGrad>(w, h, 0);
        layer->SetPlane(0, MakeRamp(kRampWidth, withAlpha));
        return layer;
    }
    static std::uint16_t ChannelAt(FBitmapGrad& l, int x, int y) {
        PixBlk16Planes planes;
        // Tiles are addressed by their top-left corner, so the pixel's offset inside its tile is
        // subtracted to find that corner.
        const TmpPoint<int> tile{x - Mod64(x), y - Mod64(y)};
        l.GetTileChannelsRaw(planes, tile);
        return planes.At(0)->GetPixel(Mod64(x), Mod64(y));
    }
    static std::uint16_t AlphaAt(FBitmapGrad& l, int x, int y) {
        PixBlk16 alpha;
        // The check fails here if the layer offers no alpha for that tile, before any pixel is
        // read.
        EXPECT_TRUE(l.GetAlphaSourceTile(alpha, {x - Mod64(x), y - Mod64(y)}));
        return alpha.GetPixel(Mod64(x), Mod64(y));
    }
    // In C++, % keeps the sign of the dividend, so -5 % 64 is -5. Adding 64 and taking % again
    // gives 59, so x = -5 lies in the tile at -64, at column 59.
    static int Mod64(int v) { return ((v % 64) + 64) % 64; }

private:
    FBitmap::NBitMaker previous_ = nullptr;
};

TEST_F(GradLayerTest, LinearPositionsAlongTheLine) {
    auto l = MakeLayer();
    l->SetLinear({0, 0}, {100, 0});
    ASSERT_TRUE(l->PrepareRamp());
    // Only the distance along the line counts. Pixel x = 50 on a 100-pixel line over 512 samples
    // gives 50 * 512 / 100 = 256, and one pixel spans 512 / 100 = 5.12 samples, for any y.
    for (int y : {-40, 0, 77}) {
        float pos = 0, step = 0;
        l->PositionAt(50, y, pos, step);
        EXPECT_FLOAT_EQ(pos, 256.0f);
        EXPECT_FLOAT_EQ(step, 5.12f);
    }
    // With filtering off, each pixel is a point sample at its position. Reads left of x = 0 clamp
    // to sample 0. At x = 100 the position is 512, which clamps to the last sample, 511.
    l->filtered = false;
    EXPECT_EQ(ChannelAt(*l, 50, 3), Sample(256));
    EXPECT_EQ(ChannelAt(*l, -5, 3), Sample(0));
    EXPECT_EQ(ChannelAt(*l, 100, 3), Sample(511));
    EXPECT_EQ(ChannelAt(*l, 200, 3), Sample(511));
}

TEST_F(GradLayerTest, CircleMeasuresFromTheTruncatedCentre) {
    auto l = MakeLayer();
    // The edge point is 100 away from the centre, so 100 pixels of radius cover the 512 samples.
    l->SetCircle({10.7f, 10.7f}, {10.7f, 110.7f});
    ASSERT_TRUE(l->PrepareRamp());
    float pos = 0, step = 0;
    l->PositionAt(13, 14, pos, step);  // 3, 4 from (10, 10)
    // The test expects the distance to be measured from the truncated centre (10, 10): 5 pixels *
    // 5.12 = 25.6 samples.
    EXPECT_NEAR(pos, 5.0f * kRampWidth / 100.0f, 1e-3f);
}

TEST_F(GradLayerTest, RectangleDiagonalTakesTheYSide) {
    auto l = MakeLayer();
    l->SetRectangle({0, 0}, {20, 10});
    ASSERT_TRUE(l->PrepareRamp());
    float pos = 0, step = 0;
    l->PositionAt(10, 5, pos, step);  // |fx| * 10 == |fy| * 20
    // On the tie, the y half-size 10 is used: the step is 512 / 10 = 51.2 and the position is 5 *
    // 51.2 = 256.
    EXPECT_FLOAT_EQ(step, kRampWidth / 10.0f);
    EXPECT_FLOAT_EQ(pos, kRampWidth * 5 / 10.0f);
    // At x = 11, 11 * 10 = 110 exceeds 5 * 20 = 100, so the x half-size 20 decides: the step is
    // 512 / 20 = 25.6.
    l->PositionAt(11, 5, pos, step);
    EXPECT_FLOAT_EQ(step, kRampWidth / 20.0f);
}

TEST_F(GradLayerTest, ConicalWrapsChannelsButClampsAlpha) {
    auto l = MakeLayer(256, 256, true);
    l->SetConical({100, 100}, {200, 100});
    l->filtered = false;
    ASSERT_TRUE(l->PrepareRamp());
    float pos = 0, step = 0;
    l->PositionAt(150, 100, pos, step);
    // (150, 100) lies on the start direction from the centre, so both the angle and the position
    // are zero.
    EXPECT_FLOAT_EQ(pos, 0.0f);
    l->PositionAt(150, 99, pos, step);  // just before the start direction
    EXPECT_LT(pos, 0.0f);
    EXPECT_GT(pos, -2.0f);
    // Channels treat the ramp as a ring, so a position just below 0 mixes sample 511 into sample 0
    // and reads above sample 0.
    const std::uint16_t c = ChannelAt(*l, 150, 99);
    EXPECT_GT(c, Sample(0));  // blends the last sample into the first
    // Alpha clamps instead, so the same position reads mask sample 0, which MakeRamp set to 0 *
    // 100 + 7.
    EXPECT_EQ(AlphaAt(*l, 150, 99), 7);
    // At the centre itself there is no direction. The test expects position 0 and a step of the
    // whole ramp, 512 samples.
    l->PositionAt(100, 100, pos, step);
    EXPECT_EQ(pos, 0.0f);
    EXPECT_EQ(step, static_cast<float>(kRampWidth));
}

TEST(GradationSamplingTest, PointAndBoxRules) {
    std::vector<std::uint16_t> s(20);
    for (int i = 0; i < 20; ++i) s[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(1000 + i * 37 + (i % 3) * 500);
    const std::uint16_t* p = s.data();
    // The box starts at 10.25 and is 2.5 wide, covering [10.25, 12.75). That is 0.75 of sample 10,
    // all of sample 11 and 0.75 of sample 12, and the sum is divided by the width.
    const float box = (0.75f * s[10] + s[11] + 0.75f * s[12]) / 2.5f;
    EXPECT_EQ(GradationSampling::BoxClamped(p, 20, 10.25f, 2.5f), static_cast<std::uint16_t>(box));
    // Point sampling clamps: -3 reads the first sample, 19 reads the last, and 4.5 lies halfway
    // between samples 4 and 5.
    EXPECT_EQ(GradationSampling::PointClamped(p, 20, -3.0f), s[0]);
    EXPECT_EQ(GradationSampling::PointClamped(p, 20, 19.0f), s[19]);
    EXPECT_EQ(GradationSampling::PointClamped(p, 20, 4.5f), static_cast<std::uint16_t>(0.5f * s[4] + 0.5f * s[5]));
    // Repeat mode wraps: -0.5 lies halfway from the last sample back to the first, and 45 reduces
    // to 45 - 2 * 20 = 5.
    EXPECT_EQ(GradationSampling::PointRepeat(p, 20, -0.5f), static_cast<std::uint16_t>(0.5f * s[19] + 0.5f * s[0]));
    EXPECT_EQ(GradationSampling::PointRepeat(p, 20, 45.0f), s[5]);
    // Wholly beyond either end the box is the end sample.
    EXPECT_EQ(GradationSampling::BoxClamped(p, 20, -9.0f, 3.0f), s[0]);
    EXPECT_EQ(GradationSampling::BoxClamped(p, 20, 25.0f, 3.0f), s[19]);
    // A box of a whole turn in repeat mode is the mean of the row.
    float mean = 0;
    for (std::uint16_t v : s) mean += v;
    // The tolerance of 1 absorbs float summation and the cast down to 16 bits.
    EXPECT_NEAR(GradationSampling::BoxRepeat(p, 20, 7.0f, 20.0f), mean / 20.0f, 1.0f);
    // Huge or broken steps and positions end, with an end sample or a mean.
    EXPECT_NEAR(GradationSampling::BoxClamped(p, 20, 0.0f, 1e30f), s[19], 1.0f);
    // A NaN position falls back to the first sample, as does an infinite position in repeat mode.
    EXPECT_EQ(GradationSampling::BoxClamped(p, 20, NAN, 2.0f), s[0]);
    EXPECT_EQ(GradationSampling::PointRepeat(p, 20, INFINITY), s[0]);
    EXPECT_EQ(GradationSampling::BoxClamped(p, 20, 1e30f, 2.0f), s[19]);
    EXPECT_EQ(GradationSampling::BoxClamped(p, 20, -1e30f, 1e30f), s[0]);
    // Far out in repeat mode the test only asks for a value within the row's range; every sample
    // is at least 1000.
    const std::uint16_t far = GradationSampling::BoxRepeat(p, 20, -1e30f, 2.5f);
    EXPECT_GE(far, 1000);
}

TEST_F(GradLayerTest, FilteringOffPointSamplesWhateverTheStep) {
    auto l = MakeLayer();
    l->SetLinear({0, 0}, {10, 0});  // 51.2 samples per pixel
    l->filtered = false;
    // Point sampling at x = 5 takes the sample at 5 * 51.2 = 256, however wide the step is.
    EXPECT_EQ(ChannelAt(*l, 5, 0), Sample(256));
    l->filtered = true;
    // filtered was changed through the field, so the dirty mark is set by hand before reading
    // again.
    l->dirty = true;
    // The box over [256, 307.2) averages upward.
    EXPECT_GT(ChannelAt(*l, 5, 0), Sample(256) + 2000);
}

TEST_F(GradLayerTest, ShapeFollowingOutsideTheMapShowsSampleOne) {
    auto l = MakeLayer();
    l->SetKind(FBitmapGrad::ShapeFollowing);
    std::vector<std::uint32_t> map(4 * 4, FBitmapGrad::kOutsideShape);
    map[5] = 2u << FBitmapGrad::kDistanceFractionBits;  // (1, 1) of the map: 2 pixels in
    // The test places the map's corner at layer (10, 10), so map cell 5 is pixel (11, 11). With 8
    // pixels spread over the ramp, 2 pixels in gives 2 * 512 / 8 = 128.
    l->SetDistanceMap(map, 4, 4, 10, 10, 8.0f);
    l->filtered = false;
    // Pixels off the map and cells marked outside the shape both read sample 1, not sample 0.
    EXPECT_EQ(ChannelAt(*l, 0, 0), Sample(1));
    EXPECT_EQ(ChannelAt(*l, 10, 10), Sample(1));  // outside the shape
    EXPECT_EQ(ChannelAt(*l, 11, 11), Sample(kRampWidth / 4));

    // The copy keeps the kind, yet the test expects (11, 11) to read sample 1 there, as outside
    // any map. The copy's ramp plane is its own object, parented to the copy.
    std::unique_ptr<FBitmap> copy(l->CreateCopy(FBitmap::CopyOptions{}, nullptr));
    auto* grad = static_cast<FBitmapGrad*>(copy.get());
    grad->filtered = false;
    EXPECT_EQ(grad->kind, FBitmapGrad::ShapeFollowing);
    EXPECT_EQ(ChannelAt(*grad, 11, 11), Sample(1));
    EXPECT_NE(grad->GetPlane(0), l->GetPlane(0));
    EXPECT_EQ(grad->GetPlane(0)->parent, grad);
}

TEST_F(GradLayerTest, PlaneSlotAndRampOwnership) {
    auto l = std::make_unique<FBitmapGrad>(64, 64, 0);
    // A layer with no ramp has no planes and no alpha. Even after a shape is set, its alpha tile
    // is refused.
    EXPECT_EQ(l->GetPlaneCount(), 0);
    EXPECT_FALSE(l->HasAlphaSource({0, 0}));
    EXPECT_EQ(l->GetAlphaSourceFill({0, 0}), 0);
    PixBlk16 alpha;
    l->SetLinear({0, 0}, {10, 0});
    EXPECT_FALSE(l->GetAlphaSourceTile(alpha, {0, 0}));

    std::unique_ptr<FBitmap> other(MakeRamp());
    // Only slot 0 takes a ramp: setting slot 1 is ignored, and the count stays 0.
    l->SetPlane(1, other.get());
    EXPECT_EQ(l->GetPlaneCount(), 0);
    EXPECT_EQ(l->GetPlane(1), nullptr);

    FBitmap* ramp = MakeRamp();
    // Slot 0 marks the ramp as a plane and parents it to the layer. Since this ramp has no mask,
    // alpha then comes back as a uniform 0xFFFF tile without storage.
    l->SetPlane(0, ramp);
    EXPECT_EQ(l->GetPlaneCount(), 1);
    EXPECT_EQ(l->GetPlane(0), ramp);
    EXPECT_EQ(l->GetPlane(1), nullptr);
    EXPECT_TRUE(ramp->isPlane);
    EXPECT_EQ(ramp->parent, l.get());
    EXPECT_EQ(l->GetAlphaSourceFill({0, 0}), 0xFFFF);
    ASSERT_TRUE(l->GetAlphaSourceTile(alpha, {0, 0}));
    EXPECT_FALSE(alpha.HasStorage());
    EXPECT_EQ(alpha.Uniform(), 0xFFFF);

    // A replaced ramp is handed back, not deleted.
    l->SetPlane(0, other.get());
    EXPECT_FALSE(ramp->isPlane);
    EXPECT_EQ(ramp->parent, nullptr);
    delete ramp;
    // Clearing slot 0 leaves the layer with no reference to other, whose unique_ptr frees it
    // before l goes out of scope.
    l->SetPlane(0, nullptr);
    EXPECT_EQ(l->GetPlaneCount(), 0);
}

TEST_F(GradLayerTest, DegenerateShapesShowTheFirstSample) {
    auto l = MakeLayer();
    const TmpPoint<float> p{30, 30};
    // With the start and end points equal, each shape has zero size. Every kind in this range
    // reads sample 0, except the ellipse, which reads sample 1.
    for (int kind = FBitmapGrad::ShapeLinear; kind <= FBitmapGrad::ShapeRectangle; ++kind) {
        l->SetKind(kind);
        l->SetShape(p, p);
        EXPECT_EQ(ChannelAt(*l, 31, 40), kind == FBitmapGrad::ShapeEllipse ? Sample(1) : Sample(0)) << kind;
    }
    // Kinds 0 and above 8 compute nothing.
    for (int kind : {0, 9}) {
        l->SetKind(kind);
        PixBlk16Planes planes;
        l->GetTileChannelsRaw(planes, {0, 0});
        // An out-of-range kind yields no planes and no alpha tile.
        EXPECT_EQ(planes.count, 0);
        PixBlk16 alpha;
        EXPECT_FALSE(l->GetAlphaSourceTile(alpha, {0, 0}));
    }
}

TEST_F(GradLayerTest, ChangingTheRampOrKindRebuildsTheTables) {
    auto l = MakeLayer(100, 64);
    l->SetLinear({0, 0}, {100, 0});
    l->filtered = false;
    EXPECT_EQ(ChannelAt(*l, 50, 0), Sample(256));
    // Kinds set straight into the field, without the dirty mark.
    l->kind = FBitmapGrad::ShapeStrip;
    PixBlk16Planes planes;
    // The tile read still picks up the new kind and builds the strips: two of them, for a
    // 100-pixel width split into 64-pixel tiles.
    l->GetTileChannelsRaw(planes, {0, 0});
    EXPECT_EQ(planes.count, 1);
    EXPECT_EQ(l->stripCount, 2);
    // Back to linear, again without the dirty mark, and the earlier value returns.
    l->kind = FBitmapGrad::ShapeLinear;
    EXPECT_EQ(ChannelAt(*l, 50, 0), Sample(256));

    FBitmap* old = l->GetPlane(0);
    FBitmap* flat = FBitmap::CreateNBit(kRampWidth, 1, 0, 16, nullptr);
    for (int i = 0; i < kRampWidth; ++i) flat->SetValue({i, 0}, 4321, false);
    // The ramp that is handed back is deleted here. The read that follows must reflect the flat
    // ramp and not tables built from the old one.
    l->SetPlane(0, flat);
    delete old;
    EXPECT_EQ(ChannelAt(*l, 50, 0), 4321);
}

TEST_F(GradLayerTest, StripTilesAreSharedAndAssembled) {
    auto l = MakeLayer(100, 100);
    l->SetKind(FBitmapGrad::ShapeStrip);
    PixBlk16Planes first;
    // Asking for the second tile column builds both strips. The returned block shares storage with
    // the cached strip rather than holding a copy.
    l->GetTileChannelsRaw(first, {64, 0});
    ASSERT_EQ(l->stripCount, 2);
    ASSERT_EQ(first.count, 1);
    ASSERT_TRUE(first.At(0)->HasStorage());
    EXPECT_EQ(first.At(0)->Storage(), l->stripPlanes[1].At(0)->Storage());

    // Column x of the layer holds the ramp stretched to 100 pixels, on every row.
    PixBlk16Planes whole;
    l->GetTileChannelsRaw(whole, {0, 0});
    EXPECT_EQ(whole.At(0)->GetPixel(0, 0), whole.At(0)->GetPixel(0, 63));
    EXPECT_LT(whole.At(0)->GetPixel(10, 0), whole.At(0)->GetPixel(50, 0));

    PixBlk16Planes shifted;
    // An unaligned tile at (32, 32) is assembled from both strips. Its column 40 is layer column
    // 72, which is column 8 of the second strip. Because every row is equal, any row matches.
    l->GetTileChannelsRaw(shifted, {32, 32});
    EXPECT_EQ(shifted.At(0)->GetPixel(0, 0), whole.At(0)->GetPixel(32, 0));
    EXPECT_EQ(shifted.At(0)->GetPixel(40, 63), first.At(0)->GetPixel(8, 5));

    PixBlk16 alpha;
    // Alpha over the same unaligned tile is full in both strip halves.
    ASSERT_TRUE(l->GetAlphaSourceTile(alpha, {32, 32}));
    EXPECT_EQ(alpha.GetPixel(0, 0), 0xFFFF);
    EXPECT_EQ(alpha.GetPixel(40, 0), 0xFFFF);
}

TEST_F(GradLayerTest, WriteDataAtVersionZeroIsTwelveBytes) {
    auto l = MakeLayer();
    l->SetConical({0, 0}, {1, 1});
    BuffArc out(64, 64);
    out.SetVersion(0);
    l->WriteData(out, nullptr, nullptr);
    // At version 0 the data is three 32-bit words and no shape fields. The first word is expected
    // to be 7 for this conical layer.
    ASSERT_EQ(out.Size(), 12);
    std::int32_t words[3];
    std::memcpy(words, out.Data(), 12);
    EXPECT_EQ(words[0], 7);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(words[2], 99999999);
}

TEST_F(GradLayerTest, RecordsReadBackWithTheirRamp) {
    // This registers the reader that ReadNode uses for gradation records; it is removed at the end
    // of the test.
    InstallGradationLayer();
    auto l = MakeLayer(128, 96);
    l->SetKind(FBitmapGrad::ShapeStrip);
    // Version 0 keeps 8 bits of a 16-bit plane.
    for (int version : {0, 1, kArchiveVersionNewest}) {
        // Hence a tolerance of 256 at version 0, and exact matches at the later versions.
        const int tolerance = version == 0 ? 256 : 0;
        BuffArc out(1024, 65536);
        out.SetVersion(version);
        l->Write(out, nullptr, nullptr, nullptr);
        // The bytes are copied out so that each cut below can read a prefix of them.
        std::vector<std::uint8_t> bytes(out.Data(), out.Data() + out.Size());
        MemArc in(static_cast<const void*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
        in.SetVersion(version);
        std::unique_ptr<FBitmap> read(FBitmap::ReadNode(in, nullptr, nullptr));
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetKind(), LayerKindGrad);
        auto* grad = static_cast<FBitmapGrad*>(read.get());
        EXPECT_EQ(grad->kind, FBitmapGrad::ShapeStrip);
        ASSERT_NE(grad->GetPlane(0), nullptr);
        // The ramp travels inside the record: sample 300 reads back as 300 * 100.
        EXPECT_NEAR(grad->GetPlane(0)->GetValue({300, 0}), Sample(300), tolerance);
        PixBlk16Planes a, b;
        l->GetTileChannelsRaw(a, {64, 0});
        grad->GetTileChannelsRaw(b, {64, 0});
        EXPECT_NEAR(a.At(0)->GetPixel(17, 3), b.At(0)->GetPixel(17, 3), tolerance);

        // Every cut of the record is refused with the bad-data error.
        for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
            // Steps of 7 bytes give prefixes that end both inside and between fields, starting
            // from an empty one. Each prefix must throw ErrBadData.
            MemArc part(static_cast<const void*>(bytes.data()), static_cast<std::int32_t>(cut));
            part.SetVersion(version);
            int code = 0;
            try {
                std::unique_ptr<FBitmap> r(FBitmap::ReadNode(part, nullptr, nullptr));
            } catch (Err e) {
                code = e;
            }
            // If ReadNode returns without throwing, code stays 0 and the check fails.
            EXPECT_EQ(code, ErrBadData) << "cut at " << cut;
        }
    }
    SetLayerKindReader(LayerKindGrad, nullptr);
}

TEST_F(GradLayerTest, ShapeTravelsInTheExtensionFromVersionOne) {
    auto l = MakeLayer();
    l->SetEllipse({20.5f, 30}, {60, 10});
    l->placed = true;
    l->filtered = false;
    for (int version : {0, 1}) {
        BuffArc out(256, 256);
        out.SetVersion(version);
        l->WriteData(out, nullptr, nullptr);
        MemArc in(static_cast<const void*>(out.Data()), out.Size());
        in.SetVersion(version);
        FBitmapGrad read(256, 256, 0);
        read.ReadData(in);
        // Both versions must be read through to the last byte.
        EXPECT_EQ(in.Remaining(), 0);
        EXPECT_EQ(read.kind, FBitmapGrad::ShapeEllipse);
        EXPECT_EQ(read.placed, version == 1);
        // Version 0 carries only the kind, so filtered keeps its default and the shape fields stay
        // 0. Version 1 brings the values that were written.
        EXPECT_EQ(read.filtered, version != 1);
        EXPECT_EQ(read.centreX, version == 1 ? 20.5f : 0.0f);
        // The second point acts as a corner: the half height is |10 - 30| = 20.
        EXPECT_EQ(read.halfHeight, version == 1 ? 20.0f : 0.0f);
    }
    // A plain extension of another length is passed over; bad marks and
    // lengths are refused.
    struct Case {
        std::vector<std::int32_t> words;
        int error;
    };
    const Case cases[] = {
        {{2, 0, 99999998, 0}, 0},
        {{2, 0, 99999998, 4, 77}, 0},
        {{2, 0, 99999997}, ErrBadData},
        {{2, 0, 99999998, -4}, ErrBadData},
        {{2, 0, 99999998, 1000}, ErrBadData},
        {{2, 0, 99999998, 48, 1, 1}, ErrBadData},
    };
    // Each record is kind 2, a 0, a mark, a byte length and then that many bytes. Lengths 0 and 4
    // are skipped. An unknown mark, a negative length, or a length longer than the data left
    // throws ErrBadData.
    for (const Case& c : cases) {
        MemArc in(static_cast<const void*>(c.words.data()), static_cast<std::int32_t>(c.words.size() * 4));
        FBitmapGrad read(64, 64, 0);
        int code = 0;
        try {
            read.ReadData(in);
        } catch (Err e) {
            code = e;
        }
        EXPECT_EQ(code, c.error) << c.words.size();
    }
}

// Records which call made each guide shape ('l', 'r' or 'o') together with its rectangle, so the
// test can check what MakeGuide requests.
class RecordingMaker : public GuideStrokeMaker {
public:
    struct Shape : FBitmap::Guide {
        Guide* Clone() const override { return new Shape(*this); }
        char what = 0;
        TmpRect<float> rect;
    };
    FBitmap::Guide* MakeLine(TmpPoint<float> p0, TmpPoint<float> p1) override {
        auto* s = new Shape;
        s->what = 'l';
        // A line keeps its two end points, unsorted, as the rectangle's corners.
        s->rect = TmpRect<float>(p0.x, p0.y, p1.x, p1.y);
        return s;
    }
    FBitmap::Guide* MakeRect(const TmpRect<float>& r) override { return Make('r', r); }
    FBitmap::Guide* MakeOval(const TmpRect<float>& r) override { return Make('o', r); }

private:
    static FBitmap::Guide* Make(char what, const TmpRect<float>& r) {
        auto* s = new Shape;
        s->what = what;
        s->rect = r;
        return s;
    }
};

TEST_F(GradLayerTest, GuideShapesFollowTheKind) {
    RecordingMaker maker;
    // The recorder is installed globally and cleared at the end, because maker lives on this
    // test's stack.
    InstalledGuideStrokeMaker() = &maker;
    auto l = MakeLayer();
    struct Case {
        int kind;
        const char* shapes;
        TmpRect<float> firstRect;
    };
    const TmpPoint<float> p0{10, 20}, p1{13, 16};  // dx 3, dy 4, distance 5
    // Circle and conical use an oval of radius 5 round p0, spanning 5 to 15 by 15 to 25. Ellipse
    // and rectangle use half sizes 3 and 4, giving 7 to 13 by 16 to 24. The square uses the larger
    // half size, 4, on both axes. Shape following makes no guide.
    const Case cases[] = {
        {FBitmapGrad::ShapeLinear, "l", TmpRect<float>(10, 20, 13, 16)},
        {FBitmapGrad::ShapeCircle, "o", TmpRect<float>(5, 15, 15, 25)},
        {FBitmapGrad::ShapeEllipse, "o", TmpRect<float>(7, 16, 13, 24)},
        {FBitmapGrad::ShapeSquare, "r", TmpRect<float>(6, 16, 14, 24)},
        {FBitmapGrad::ShapeRectangle, "r", TmpRect<float>(7, 16, 13, 24)},
        {FBitmapGrad::ShapeConical, "ol", TmpRect<float>(5, 15, 15, 25)},
        {FBitmapGrad::ShapeFollowing, "", TmpRect<float>()},
    };
    for (const Case& c : cases) {
        l->SetKind(c.kind);
        FBitmap::GuideRow row;
        l->MakeGuide(row, p0, p1);
        std::string got;
        // Letters are appended in call order, so conical's "ol" means an oval first and then a
        // line.
        for (int i = 0; i < row.Count(); ++i) got += static_cast<RecordingMaker::Shape*>(row[i])->what;
        EXPECT_EQ(got, c.shapes) << c.kind;
        if (row.Count() > 0) {
            const TmpRect<float>& r = static_cast<RecordingMaker::Shape*>(row[0])->rect;
            EXPECT_EQ(r.x1, c.firstRect.x1) << c.kind;
            EXPECT_EQ(r.y1, c.firstRect.y1) << c.kind;
            EXPECT_EQ(r.x2, c.firstRect.x2) << c.kind;
            EXPECT_EQ(r.y2, c.firstRect.y2) << c.kind;
        }
        row.DeleteAll();
    }
    InstalledGuideStrokeMaker() = nullptr;
}

TEST_F(GradLayerTest, RampFromTheBuilderDrivesAnRgbLayer) {
    ChannelValues from, to;
    for (std::uint16_t v : {0, 0, 0}) from.Add(v);
    for (std::uint16_t v : {65535, 32768, 0}) to.Add(v);
    FBitmapGrad l(128, 64, 0);
    l.SetPlane(0, GradationRamp::Build(to, from, false, 0.5f, 1.0f, 1, 0, 0, 512));
    l.SetLinear({0, 0}, {100, 0});
    // The ramp has three channels, and the layer is expected to report RGB.
    EXPECT_EQ(l.GetColorSpace().Mode(), ColorModeRGB);
    PixBlk16Planes planes;
    l.GetTileChannelsRaw(planes, {64, 0});
    ASSERT_EQ(planes.count, 3);
    // Pixel 127 lies past the line's end at 100, so it reads the last ramp sample, which carries
    // the to colour: red full, green near 32768, blue 0.
    EXPECT_EQ(planes.At(0)->GetPixel(63, 10), 65535);
    EXPECT_GT(planes.At(1)->GetPixel(63, 10), 30000);
    EXPECT_EQ(planes.At(2)->GetPixel(63, 10), 0);
}

}  // namespace
}  // namespace VQ
