
/*
 * Tests the generic, RGB and CMYK multi-plane layers only through their public plane, pixel, tile,
 * row and record calls. Every plane a test makes goes through the n-bit maker that SetUp installs:
 * 16-bit planes become plain test layers and other depths become tiled layers. TearDown puts the
 * previous maker back, so no layer may outlive its test. The tests check plane inks and links,
 * moving slots, exchange, the rules for hidden and locked planes, plane offsets, a single
 * invalidation per write, tile copies, record bodies, and the refusal of bad counts, sizes and
 * depths.
 */
#include "engine/layers/tree/fbitmap_multi_plane.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/color_management.h"
#include "engine/core/err.h"
#include "engine/layers/testing/layer_fixtures.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace fbitmap_multi_plane_test {

using layer_fixtures::RecordingCache;

// Returns the Err code that call throws, or 0 when it returns normally; exceptions of any other
// type are not caught and leave the test.
int ErrOf(const std::function<void()>& call) {
    try {
        call();
    } catch (Err e) {
        return e;
    }
    return 0;
}

class MultiPlaneTest : public ::testing::Test {
protected:
    // 16-bit planes come from a plain test kind: the tiled 16-bit kind's
    // use-stamp table is shared process-wide with the tiled layers' own tests.
    static FBitmap* MakePlane(int w, int h, std::uint8_t flags, int bits) {
        if (bits == 16) {
            auto* plane = new layer_fixtures::TestLayer(w, h, LayerKind16Bit);
            plane->fill = 0;  // empty, like a new tiled layer
            return plane;
        }
        // Every depth other than 16, including bad ones, goes to the tiled maker, which does its
        // own checks.
        return MakeTiledLayer(w, h, flags, bits);
    }
    // The maker is process-wide state, so the old one is kept here and restored in TearDown; later
    // tests then see the original maker.
    void SetUp() override { previousMaker_ = FBitmap::SetNBitMaker(MakePlane); }
    void TearDown() override { FBitmap::SetNBitMaker(previousMaker_); }
    FBitmap::NBitMaker previousMaker_ = nullptr;

    // Values are kept in the order given; the tests write 8-bit levels as n * 257 (10 * 257 =
    // 0x0A0A), so the high and low bytes are equal at either depth.
    static ChannelValues Values(std::initializer_list<std::uint16_t> v) {
        ChannelValues out;
        for (std::uint16_t x : v) out.Add(x);
        return out;
    }
};

TEST_F(MultiPlaneTest, RgbPlanesCarryTheirInksAndDepth) {
    FBitmapRGB rgb(100, 70, 0, 16, true);
    ASSERT_EQ(rgb.GetPlaneCount(), 3);
    EXPECT_EQ(rgb.GetKind(), LayerKindRGB);
    EXPECT_EQ(rgb.GetColorSpace().Mode(), ColorModeRGB);
    // Row i is the full-intensity red, green, blue triple expected on plane i's ink.
    const std::uint16_t want[3][3] = {{0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}};
    for (int i = 0; i < 3; ++i) {
        FBitmap* plane = rgb.GetPlane(i);
        ASSERT_NE(plane, nullptr);
        EXPECT_EQ(plane->GetKind(), LayerKind16Bit);
        EXPECT_EQ(plane->width, 100);
        EXPECT_EQ(plane->parent, &rgb);
        EXPECT_TRUE(plane->isPlane);
        EXPECT_TRUE(plane->maskNotOwned);
        EXPECT_EQ(plane->ink.mode, ColorModeRGB);
        EXPECT_EQ(plane->ink.rgb.red, want[i][0]);
        EXPECT_EQ(plane->ink.rgb.green, want[i][1]);
        EXPECT_EQ(plane->ink.rgb.blue, want[i][2]);
        EXPECT_EQ(plane->ink.rgb.opacity, 0xFFFF);
        EXPECT_EQ(plane->ink.cmyk.fifth, 0xFFFF);
    }
    // A freshly made layer is uniform, with one zero per plane.
    ChannelValues uniform;
    ASSERT_TRUE(rgb.GetUniformValue(uniform));
    EXPECT_EQ(uniform.count, 3);
    EXPECT_EQ(uniform.values[0] | uniform.values[1] | uniform.values[2], 0);
}

TEST_F(MultiPlaneTest, CmykInksCarryTheirRgbConversion) {
    FBitmapCMYK cmyk(64, 64, 0, 8, true);
    ASSERT_EQ(cmyk.GetPlaneCount(), 4);
    EXPECT_EQ(cmyk.GetColorSpace().Mode(), ColorModeCMYK);
    const FColor& ink = cmyk.GetPlane(1)->ink;
    EXPECT_EQ(ink.mode, ColorModeCMYK);
    EXPECT_EQ(ink.cmyk.magenta, 0xFFFF);
    EXPECT_EQ(ink.cmyk.cyan | ink.cmyk.yellow | ink.cmyk.black, 0);
    std::uint16_t r = 0, g = 0, b = 0;
    // The expected RGB equivalent of pure magenta comes from the same conversion routine, not from
    // fixed numbers.
    CmykToRgb(0, 0xFFFF, 0, 0, r, g, b);
    EXPECT_EQ(ink.rgb.red, r);
    EXPECT_EQ(ink.rgb.green, g);
    EXPECT_EQ(ink.rgb.blue, b);
    EXPECT_EQ(ink.rgb.opacity, 0xFFFF);
    EXPECT_EQ(cmyk.GetPlane(0)->GetKind(), LayerKind8Bit);
}

TEST_F(MultiPlaneTest, GenericColorSpaceNamesEachPlaneAndDefaultsEmptySlots) {
    FBitmapMLT mlt(64, 64, 0);
    mlt.AddPlane();
    mlt.AddPlane();
    // CreateNBit goes through the maker installed in SetUp, so this is an 8-bit tiled layer.
    FBitmap* plane = FBitmap::CreateNBit(64, 64, 0, 8, nullptr);
    plane->ink = FBitmapRGB::Ink(1);
    mlt.SetPlane(0, plane);
    const FColors& space = mlt.GetColorSpace();
    EXPECT_EQ(space.Mode(), ColorModeMulti);
    ASSERT_EQ(space.ChannelColors().size(), 2u);
    EXPECT_EQ(space.ChannelColors()[0].rgb.green, 0xFFFF);
    // Slot 1 was added but never filled; its channel gets a gray white default with value and RGB
    // at 0xFFFF.
    const FColor& empty = space.ChannelColors()[1];
    EXPECT_EQ(empty.mode, ColorModeGray);
    EXPECT_EQ(empty.value, 0xFFFF);
    EXPECT_EQ(empty.rgb.red & empty.rgb.green & empty.rgb.blue, 0xFFFF);
    // A plane operation marks the colour space for rebuild.
    mlt.AddPlane();
    EXPECT_EQ(mlt.GetColorSpace().ChannelColors().size(), 3u);
}

TEST_F(MultiPlaneTest, InsertAndRemovePlanes) {
    FBitmapMLT mlt(64, 64, 0);
    // Index -1 appends and returns the new slot's index: 0, then 1.
    EXPECT_EQ(mlt.InsertPlane(-1), 0);
    EXPECT_EQ(mlt.InsertPlane(-1), 1);
    FBitmap* a = FBitmap::CreateNBit(64, 64, 0, 8, nullptr);
    FBitmap* b = FBitmap::CreateNBit(64, 64, 0, 8, nullptr);
    mlt.SetPlane(0, a);
    mlt.SetPlane(1, b);
    // Inserting at 0 shifts the existing slots up, from a at 0 and b at 1 to an empty slot, a and
    // b.
    EXPECT_EQ(mlt.InsertPlane(0), 0);
    ASSERT_EQ(mlt.GetPlaneCount(), 3);
    EXPECT_EQ(mlt.GetPlane(0), nullptr);
    EXPECT_EQ(mlt.GetPlane(1), a);
    EXPECT_EQ(mlt.GetPlane(2), b);

    // RemovePlane unlinks b but does not delete it, so the test takes ownership through unique_ptr
    // before checking the cleared flags.
    mlt.RemovePlane(2);
    EXPECT_EQ(mlt.GetPlaneCount(), 2);
    std::unique_ptr<FBitmap> removed(b);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_FALSE(b->isPlane);
    EXPECT_FALSE(b->maskNotOwned);
    // An index past the end reads as no plane.
    EXPECT_EQ(mlt.GetPlane(5), nullptr);
}

TEST_F(MultiPlaneTest, ExchangeNeedsEqualPlaneCounts) {
    FBitmapRGB rgb(64, 64, 0, 8, true);
    FBitmapCMYK cmyk(32, 32, 0, 8, true);
    rgb.Fill(Values({10 * 257, 20 * 257, 30 * 257}), false);
    // RGB has three planes and CMYK four, so the exchange below must change nothing: width and
    // plane 0's value stay as they were.
    EXPECT_FALSE(rgb.IsExchangeable(&cmyk));
    rgb.ExchangeContent(&cmyk, true);
    EXPECT_EQ(rgb.width, 64);
    EXPECT_EQ(rgb.GetPlane(0)->GetValueRaw({0, 0}), 10 * 257);

    FBitmapRGB other(32, 16, 0, 8, true);
    other.offset = {5, 6};
    EXPECT_TRUE(rgb.IsExchangeable(&other));
    // With equal plane counts, size, offset and planes are swapped; rgb's old blue plane now sits
    // in other.
    rgb.ExchangeContent(&other, true);
    EXPECT_EQ(rgb.width, 32);
    EXPECT_EQ(rgb.height, 16);
    EXPECT_EQ(rgb.offset, TmpPoint<int>(5, 6));
    EXPECT_EQ(other.GetPlane(2)->GetValueRaw({0, 0}), 30 * 257);
}

TEST_F(MultiPlaneTest, HiddenAndLockedPlanes) {
    FBitmapRGB rgb(128, 128, 0, 8, true);
    rgb.Fill(Values({100 * 257, 200 * 257, 30 * 257}), false);
    rgb.GetPlane(1)->visible = false;
    ChannelValues px;
    // A hidden plane is left out of the pixel, so count is 2 and the values come from planes 0 and
    // 2.
    rgb.GetPixelRaw({3, 4}, px);
    ASSERT_EQ(px.count, 2);
    EXPECT_EQ(px.values[0], 100 * 257);
    EXPECT_EQ(px.values[1], 30 * 257);

    PixBlk16Planes tile;
    // Tiles keep slot positions instead: the hidden plane's block is present but empty.
    rgb.GetTileChannelsRaw(tile, {0, 0});
    ASSERT_EQ(tile.count, 3);
    EXPECT_EQ(tile.plane[0].GetPixel(5, 5), 100 * 257);
    EXPECT_TRUE(tile.plane[1].IsEmpty());
    EXPECT_EQ(tile.plane[2].GetPixel(5, 5), 30 * 257);

    rgb.GetPlane(1)->visible = true;
    rgb.GetPlane(2)->editable = false;
    // Plane 2 is not editable, so it keeps 30 * 257 while planes 0 and 1 take the new values.
    rgb.SetPixelRaw({7, 8}, Values({1 * 257, 2 * 257, 3 * 257}), false);
    rgb.GetPixelRaw({7, 8}, px);
    ASSERT_EQ(px.count, 3);
    EXPECT_EQ(px.values[0], 1 * 257);
    EXPECT_EQ(px.values[1], 2 * 257);
    EXPECT_EQ(px.values[2], 30 * 257);
}

TEST_F(MultiPlaneTest, PlanesAreAddressedInTheirOwnCoordinates) {
    FBitmapRGB rgb(128, 64, 0, 8, true);
    rgb.GetPlane(0)->offset = {10, 0};
    // Plane 0 sits 10 pixels right of the layer, so layer point (20,5) is plane point (10,5);
    // plane 1 has no offset and is written at (20,5).
    rgb.SetValueRaw({20, 5}, 0xFFFF, false);
    EXPECT_EQ(rgb.GetPlane(0)->GetValueRaw({10, 5}), 0xFFFF);
    EXPECT_EQ(rgb.GetPlane(0)->GetValueRaw({20, 5}), 0);
    EXPECT_EQ(rgb.GetPlane(1)->GetValueRaw({20, 5}), 0xFFFF);

    // Rows are clipped per plane: the run starts left of plane 0.
    std::uint16_t r[30], g[30], b[30];
    for (int i = 0; i < 30; ++i) r[i] = g[i] = b[i] = static_cast<std::uint16_t>(i * 257);
    const std::uint16_t* rows[3] = {r, g, b};
    // Layer x 0..9 fall left of plane 0 and are dropped; layer x 10 is plane 0's x 0 and gets
    // r[10] = 10 * 257.
    rgb.PutRowRaw({0, 9}, 30, rows, false);
    EXPECT_EQ(rgb.GetPlane(0)->GetValueRaw({0, 9}), 10 * 257);
    EXPECT_EQ(rgb.GetPlane(1)->GetValueRaw({29, 9}), 29 * 257);
    std::uint16_t back[3][30] = {};
    std::uint16_t* out[3] = {back[0], back[1], back[2]};
    rgb.GetRowRaw({0, 9}, 30, out);
    EXPECT_EQ(back[0][10], 10 * 257);
    // Layer x 3 lies outside plane 0, so its slot in the output row stays 0.
    EXPECT_EQ(back[0][3], 0);
    EXPECT_EQ(back[2][17], 17 * 257);
}

TEST_F(MultiPlaneTest, OneWriteInvalidatesTheLayerOnce) {
    FBitmapRGB rgb(128, 128, 0, 8, true);
    RecordingCache layerCache, planeCache;
    rgb.AddCache(&layerCache, false);
    rgb.GetPlane(2)->AddCache(&planeCache, false);
    // A write to all three planes logs one invalidation on the layer, and plane 2 still hears its
    // own change.
    rgb.SetPixelRaw({3, 3}, Values({1, 2, 3}), true);
    EXPECT_EQ(layerCache.log.size(), 1u);
    EXPECT_EQ(planeCache.log.size(), 1u);
    // Writing a plane with its parent link cleared must restore the link afterwards.
    EXPECT_EQ(rgb.GetPlane(2)->parent, &rgb);

    layerCache.log.clear();
    PixBlk16Planes tile;
    tile.Add(PixBlk16(0x0700));
    tile.Add(PixBlk16(0x0800));
    tile.Add(PixBlk16(0x0900));
    rgb.PutTileChannelsRaw(tile, {64, 0}, true);
    EXPECT_EQ(layerCache.log.size(), 1u);
    // Block 1 goes to plane 1, and the high byte of its pixel at (100,10) is 8.
    EXPECT_EQ(rgb.GetPlane(1)->GetValueRaw({100, 10}) >> 8, 8);
    // The caches are destroyed before rgb, so they are detached first to keep the layer from
    // holding dangling pointers.
    rgb.RemoveCache(&layerCache, false, false);
    rgb.GetPlane(2)->RemoveCache(&planeCache, false, false);
}

TEST_F(MultiPlaneTest, TilesCopyBetweenLayersOfTheKind) {
    FBitmapRGB a(128, 128, 0, 8, true), b(128, 128, 0, 8, true);
    b.Fill(Values({11 * 257, 22 * 257, 33 * 257}), false);
    a.GetPlane(1)->offset = {64, 0};
    // Source tile (1,1) of b goes into tile (1,0) of a, which covers layer pixel (70,5).
    a.CopyTileFrom(1, 0, 1, 1, &b);
    ChannelValues px;
    a.GetPixelRaw({70, 5}, px);
    EXPECT_EQ(px.values[0], 11 * 257);
    EXPECT_EQ(px.values[1], 22 * 257);
    // Plane 1 is offset by (64,0), so layer pixel (70,5) is plane pixel (6,5); its own (70,5) is
    // untouched.
    EXPECT_EQ(a.GetPlane(1)->GetValueRaw({6, 5}), 22 * 257);
    EXPECT_EQ(a.GetPlane(1)->GetValueRaw({70, 5}), 0);
    a.GetPixelRaw({5, 5}, px);
    EXPECT_EQ(px.values[0], 0);

    FBitmapCMYK other(128, 128, 0, 8, true);
    other.Fill(Values({257, 257, 257, 257}), false);
    // A source of another kind copies nothing, so a's pixel at (70,70) stays 0.
    a.CopyTileFrom(1, 1, 1, 1, &other);
    a.GetPixelRaw({70, 70}, px);
    EXPECT_EQ(px.values[0], 0);
}

TEST_F(MultiPlaneTest, RecordBodiesEndAsTheKindWrites) {
    for (int version : {0, 3}) {
        BuffArc out(64, 64);
        out.SetVersion(version);
        FBitmapRGB rgb(8, 8, 0, 8, true);
        rgb.WriteData(out, nullptr, nullptr);
        FBitmapMLT mlt(8, 8, 0);
        mlt.WriteData(out, nullptr, nullptr);
        // RGB writes two record ends and the generic kind one; three ends take 4 bytes each at
        // version 0 (12) and 8 each at version 3 (24).
        EXPECT_EQ(out.Size(), (version == 0 ? 4 : 8) * 3);
        out.SetPos(0);
        FBitmapRGB readRgb(8, 8, 0, 8, false);
        readRgb.ReadData(out);
        FBitmapMLT readMlt(8, 8, 0);
        readMlt.ReadData(out);
        // Reading both bodies back must consume exactly what was written.
        EXPECT_EQ(out.Remaining(), 0);
    }
    BuffArc bad(16, 16);
    bad.WriteInt(99999999);
    bad.WriteInt(12345);
    bad.SetPos(0);
    FBitmapCMYK cmyk(8, 8, 0, 8, false);
    // A body holding these integers instead of valid record ends is refused with ErrBadData.
    EXPECT_EQ(ErrOf([&] { cmyk.ReadData(bad); }), ErrBadData);
}

// Plane sets and colour spaces hold four channels: a fifth plane, or a
// fourth in an RGB layer, could only overrun them.
TEST_F(MultiPlaneTest, PlaneCountsBeyondTheKindAreRefused) {
    FBitmapMLT mlt(8, 8, 0);
    for (int i = 0; i < FBitmapMLT::kMaxPlanes; ++i) mlt.AddPlane();
    // Once the generic layer holds four planes, both adding and inserting throw, and the count
    // stays 4.
    EXPECT_EQ(ErrOf([&] { mlt.AddPlane(); }), ErrBadData);
    EXPECT_EQ(ErrOf([&] { mlt.InsertPlane(0); }), ErrBadData);
    EXPECT_EQ(mlt.GetPlaneCount(), 4);
    EXPECT_EQ(ErrOf([&] { mlt.CheckPlaneCount(5); }), ErrBadData);
    // Counts from 0 to the kind's limit are accepted; 5 and -1 are not.
    EXPECT_EQ(ErrOf([&] { mlt.CheckPlaneCount(-1); }), ErrBadData);
    EXPECT_EQ(ErrOf([&] { mlt.CheckPlaneCount(4); }), 0);

    FBitmapRGB rgb(8, 8, 0, 8, true);
    // RGB's limit is 3, so a fourth plane is refused even though kMaxPlanes is 4.
    EXPECT_EQ(ErrOf([&] { rgb.AddPlane(); }), ErrBadData);
    EXPECT_EQ(ErrOf([&] { rgb.CheckPlaneCount(4); }), ErrBadData);
    FBitmapCMYK cmyk(8, 8, 0, 8, false);
    EXPECT_EQ(ErrOf([&] { cmyk.CheckPlaneCount(4); }), 0);
}

TEST_F(MultiPlaneTest, SizesAndDepthsFromOutsideAreChecked) {
    struct Case {
        std::int64_t w, h;
        int bits;
        bool ok;
    } cases[] = {
        {1, 1, 8, true},          {256, 300, 16, true},     {64, 64, 1, true},
        {0, 10, 8, false},        {10, -1, 8, false},       {10, 10, 0, false},
        {10, 10, 12, false},      {10, 10, 32, false},      {0x7FFFFFFF, 0x7FFFFFFF, 8, false},
        {1 << 30, 1 << 30, 8, false}, {std::int64_t{1} << 31, 1, 8, false},
    };
    // 1 << 30 pixels per side is 2^22 groups of 256, and 2^22 squared is 2^44 groups, which no int
    // can index.
    for (const Case& c : cases)
        EXPECT_EQ(ErrOf([&] { CheckLayerGeometry(c.w, c.h, c.bits, false); }), c.ok ? 0 : ErrBadData)
            << c.w << " x " << c.h << " x " << c.bits;
    // A depth of 0 passes only when allowZeroBits is set.
    EXPECT_EQ(ErrOf([&] { CheckLayerGeometry(10, 10, 0, true); }), 0);
    // The constructors run the same check: depth 12 and width -5 throw before any plane is made.
    EXPECT_EQ(ErrOf([&] { FBitmapRGB bad(16, 16, 0, 12, true); }), ErrBadData);
    EXPECT_EQ(ErrOf([&] { FBitmapCMYK bad(-5, 16, 0, 8, true); }), ErrBadData);
}

TEST_F(MultiPlaneTest, EmptyCopiesKeepPlaneKindsAtTheNewSize) {
    FBitmapCMYK cmyk(64, 64, 0, 16, true);
    // Slot 2 emptied: the copy keeps it empty.
    std::unique_ptr<FBitmap> taken(cmyk.GetPlane(2));
    cmyk.SetPlane(2, nullptr);
    std::unique_ptr<FBitmap> copy(cmyk.CreateEmpty(20, 30, 0));
    ASSERT_EQ(copy->GetKind(), LayerKindCMYK);
    ASSERT_EQ(copy->GetPlaneCount(), 4);
    EXPECT_EQ(copy->GetPlane(0)->GetKind(), LayerKind16Bit);
    EXPECT_EQ(copy->GetPlane(0)->height, 30);
    // The emptied slot stays empty in the copy, while each filled slot gets a plane of the same
    // kind at the new 20 x 30 size.
    EXPECT_EQ(copy->GetPlane(2), nullptr);

    FBitmapMLT mlt(64, 64, 0);
    mlt.AddPlane();
    mlt.SetPlane(0, FBitmap::CreateNBit(40, 40, 0, 8, nullptr));
    std::unique_ptr<FBitmap> generic(mlt.CreateEmpty(10, 10, 0));
    ASSERT_EQ(generic->GetPlaneCount(), 1);
    // The generic kind's copy keeps each plane's own size, 40, rather than the 10 asked for.
    EXPECT_EQ(generic->GetPlane(0)->width, 40);
}

}  // namespace fbitmap_multi_plane_test
}  // namespace VQ

