/*
 * Tests for the group and flat-colour layers: how a group picks its colour space from its children
 * or its own setting, how that setting follows copies, what exchange trades, and that a group's
 * tiles are empty. Record tests write the body into a BuffArc and read it back, either through a
 * MemArc over the written bytes or through the same buffer rewound with SetPos(0). Malformed group
 * extensions and flat-colour value counts are fed in as raw ints and must fail with ErrBadData.
 * Table-driven cases tag each failure with a label or child count.
 */
#include "engine/layers/tree/fbitmap_group.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/palette.h"
#include "engine/pixels/pix_blk.h"
#include "engine/layers/testing/sample_layer.h"

namespace VQ {
namespace fbitmap_group_test {

using testing_layers::SampleLayer;

// Runs the call and returns the Err code it throws, or 0 when it returns, so a case table can
// compare one int whether or not the read fails; other exception types are not caught here.
int ErrOf(const std::function<void()>& call) {
    try {
        call();
    } catch (Err e) {
        return e;
    }
    return 0;
}

// Reads the bytes as little-endian 32-bit ints, dropping a tail shorter than four; e.g. FF E0 F5
// 05 gives 0x05F5E0FF = 99999999. The top byte is widened to unsigned before the shift so a set
// high bit does not overflow a signed int.
std::vector<std::int32_t> IntsOf(const BuffArc& a) {
    std::vector<std::int32_t> out(static_cast<std::size_t>(a.Size()) / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* b = a.Data() + 4 * i;
        out[i] = static_cast<std::int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    }
    return out;
}

// A child whose colour space is fixed.
SampleLayer* ChildOfMode(int mode, bool visible = true) {
    auto* child = new SampleLayer(8, 8);
    child->colorSpace.SetMode(mode, nullptr, false);
    child->colorSpaceDirty = false;
    child->visible = visible;
    return child;
}

TEST(Group, ColourSpaceFollowsTheLastFullColourChild) {
    struct Case {
        std::vector<int> modes;
        int expected;
    };
    // Traced against the rule: {Gray, RGB, Gray} gives RGB because the trailing gray is not
    // full-colour; {Gray, Indexed} gives Gray because the gray child comes first; no children
    // falls back to Gray.
    const Case cases[] = {
        {{ColorModeGray, ColorModeRGB, ColorModeGray}, ColorModeRGB},
        {{ColorModeIndexed, ColorModeRGB}, ColorModeRGB},
        {{ColorModeGray, ColorModeIndexed}, ColorModeGray},
        {{ColorModeRGB, ColorModeCMYK}, ColorModeCMYK},
        {{ColorModeNone, ColorModeIndexed}, ColorModeIndexed},
        {{}, ColorModeGray},
    };
    for (const Case& c : cases) {
        FBitmapGroup group(16, 16, 0);
        for (int mode : c.modes) group.AddChild(ChildOfMode(mode), false);
        // A hidden CMYK child is appended last in every case; were hidden children counted, every
        // case would end as CMYK.
        group.AddChild(ChildOfMode(ColorModeCMYK, false), false);  // hidden: no say
        group.UpdateColorSpace();
        EXPECT_EQ(group.colorSpace.Mode(), c.expected) << c.modes.size() << " children";
    }
}

TEST(Group, OwnColourSpaceWinsAndCopiesFollowIt) {
    FBitmapGroup group(16, 16, 0);
    group.AddChild(ChildOfMode(ColorModeRGB), false);
    group.SetOwnColorSpace(new FColors(ColorModeCMYK));
    EXPECT_EQ(group.GetColorSpace().Mode(), ColorModeCMYK);
    // The empty copy takes the new size (4 by 5) but keeps the own CMYK colour space.
    std::unique_ptr<FBitmap> empty(group.CreateEmpty(4, 5, 1));
    auto* g = dynamic_cast<FBitmapGroup*>(empty.get());
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->OwnColorSpace(), nullptr);
    EXPECT_EQ(g->OwnColorSpace()->Mode(), ColorModeCMYK);
    EXPECT_EQ(g->width, 4);

    // An indexed own colour space is copied onto the palette copy when
    // palette copies are given, and dropped otherwise.
    auto* palette = new Palette;  // the colour spaces delete it
    group.SetOwnColorSpace(new FColors(ColorModeIndexed, palette));
    // With no clone map there is nowhere to put a palette copy, so the indexed own space is
    // dropped.
    std::unique_ptr<FBitmap> bare(group.CreateCopy({}, nullptr));
    EXPECT_EQ(static_cast<FBitmapGroup*>(bare.get())->OwnColorSpace(), nullptr);
    PaletteCloneMap copies;
    std::unique_ptr<FBitmap> mapped(group.CreateCopy({}, &copies));
    FColors* space = static_cast<FBitmapGroup*>(mapped.get())->OwnColorSpace();
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->Mode(), ColorModeIndexed);
    // The copy's colour space must point at the palette clone recorded in the map, not at the
    // source palette.
    EXPECT_EQ(space->GetPalette(), copies.Get(palette));
    mapped.reset();
    bare.reset();
    // Clearing the own space hands the choice back to the children, so the RGB child decides
    // again.
    group.SetOwnColorSpace(nullptr);
    EXPECT_EQ(group.GetColorSpace().Mode(), ColorModeRGB);
}

TEST(Group, ExchangeTradesPlaceAndSizeButNotChildren) {
    FBitmapGroup a(10, 20, 0), b(30, 40, 0);
    a.offset = {1, 2};
    b.offset = {3, 4};
    auto* child = new SampleLayer(4, 4);
    a.AddChild(child, false);
    ASSERT_TRUE(a.IsExchangeable(&b));
    a.ExchangeContent(&b, true);
    EXPECT_EQ(a.offset, (TmpPoint<int>{3, 4}));
    EXPECT_EQ(a.width, 30);
    EXPECT_EQ(b.height, 20);
    EXPECT_EQ(b.offset, (TmpPoint<int>{1, 2}));
    // Children do not move: the child stays with a, and b still has none.
    EXPECT_EQ(a.GetChild(0), child);
    EXPECT_EQ(b.GetChildCount(), 0);
}

TEST(Group, HasNoPixelsOfItsOwn) {
    FBitmapGroup group(16, 16, 0);
    group.AddChild(ChildOfMode(ColorModeRGB), false);
    PixBlk16Planes planes;
    group.GetTileChannelsRaw(planes, {0, 0});
    // The group shows three planes, matching its RGB child, and each is the shared empty block.
    ASSERT_EQ(planes.count, 3);
    EXPECT_TRUE(planes.plane[2].IsEmpty());
    EXPECT_EQ(group.GetDefaultAlpha(), 0);
    EXPECT_TRUE(group.IsGroup());
}

TEST(GroupRecord, ExtensionRoundTripsInEveryVersion) {
    // Every version from 0 to 4 is tried, each with and without an own colour space.
    for (int version : {0, 1, 2, 3, 4}) {
        for (bool own : {false, true}) {
            FBitmapGroup group(16, 16, 0);
            if (own) group.SetOwnColorSpace(new FColors(ColorModeRGB));
            BuffArc out(64, 64);
            out.SetVersion(version);
            group.WriteData(out, nullptr, nullptr);
            if (version == 0) {
                // Version 0 writes only the no-extension marker, so the own space cannot be
                // stored.
                EXPECT_EQ(IntsOf(out), std::vector<std::int32_t>{99999999});
            }

            MemArc in(out.Data(), out.Size());
            in.SetVersion(version);
            FBitmapGroup back(16, 16, 0);
            back.ReadData(in, nullptr);
            // The reader must consume exactly what the writer produced, no more and no less.
            EXPECT_EQ(in.Remaining(), 0);
            // The own space comes back only when it was set and the version is above 0.
            const bool keeps = own && version > 0;
            ASSERT_EQ(back.OwnColorSpace() != nullptr, keeps) << "version " << version;
            if (keeps) {
                EXPECT_EQ(back.OwnColorSpace()->Mode(), ColorModeRGB);
            }
        }
    }
}

TEST(GroupRecord, OddAndBadExtensions) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> ints;
        int error;
        std::int64_t left;  // bytes left after a good read
    };
    // The length counts the bytes after it: in the "later additions" case, 16 covers the next four
    // ints, so only the final 7 (four bytes) is left. In "length beyond the data", 1 << 30 bytes
    // are claimed while only eight follow.
    const Case cases[] = {
        {"no extension", {99999999, 7}, 0, 4},
        {"empty extension", {99999998, 0, 7}, 0, 4},
        {"later additions are passed over", {99999998, 16, 0, 0, 5, 6, 7}, 0, 4},
        {"bad marker", {99999997}, ErrBadData, 0},
        {"length beyond the data", {99999998, 1 << 30, 0, 0}, ErrBadData, 0},
        {"negative length", {99999998, -4, 0}, ErrBadData, 0},
        {"inner block too short", {99999998, 4, 0}, ErrBadData, 0},
        {"inner skip beyond the block", {99999998, 8, 0, 100, 0}, ErrBadData, 0},
        {"truncated", {99999998}, ErrBadData, 0},
    };
    for (const Case& c : cases) {
        BuffArc a(64, 64);
        a.SetVersion(3);
        // The ints are written, then the buffer is rewound so the same bytes are read back.
        for (std::int32_t v : c.ints) a.WriteInt(v);
        a.SetPos(0);
        FBitmapGroup group(4, 4, 0);
        EXPECT_EQ(ErrOf([&] { group.ReadData(a, nullptr); }), c.error) << c.what;
        if (!c.error) {
            EXPECT_EQ(a.Remaining(), c.left) << c.what;
        }
    }
}

// ---- flat colour ---------------------------------------------------------------------------

TEST(SimpleColor, ConstructorsAndSettersFixModeColourAndValues) {
    FBitmapSimpleColor gray(static_cast<std::uint16_t>(0x1234));
    EXPECT_TRUE(gray.IsUnbounded());
    EXPECT_EQ(gray.GetColorSpace().Mode(), ColorModeGray);
    EXPECT_EQ(gray.values.count, 1);
    // A gray value fills all three RGB components, with full opacity 0xFFFF.
    EXPECT_EQ(gray.color.rgb, WRGBColor(0x1234, 0x1234, 0x1234, 0xFFFF));
    // Unbounded, so any point, even far outside, returns the value.
    EXPECT_EQ(gray.GetValueRaw({-1000, 5}), 0x1234);

    FBitmapSimpleColor rgb(WRGBColor(1, 2, 3, 4));
    EXPECT_EQ(rgb.GetColorSpace().Mode(), ColorModeRGB);
    EXPECT_EQ(rgb.color.rgb.opacity, 4);
    PixBlk16Planes planes;
    // The planes are uniform without storage; plane 2 carries the third value, 3.
    rgb.GetTileChannelsRaw(planes, {64, 64});
    ASSERT_EQ(planes.count, 3);
    EXPECT_EQ(planes.plane[2].Uniform(), 3);
    EXPECT_FALSE(planes.plane[2].HasStorage());

    // CMYK switches the mode, takes the colour's opacity 0x7000, and stores four values.
    rgb.SetColorCMYK(WCMYKColor(0, 0, 0, 0, 0x7000));
    EXPECT_EQ(rgb.GetColorSpace().Mode(), ColorModeCMYK);
    EXPECT_EQ(rgb.color.mode, ColorModeCMYK);
    EXPECT_EQ(rgb.color.rgb.opacity, 0x7000);
    EXPECT_EQ(rgb.values.count, 4);
    PixBlk16 tile;
    rgb.GetTileRaw(tile, {0, 0});
    EXPECT_TRUE(tile.IsEmpty());
}

TEST(SimpleColor, CopiesKeepBoundsModeAndValues) {
    FBitmapSimpleColor gray(static_cast<std::uint16_t>(0x4000));
    std::unique_ptr<FBitmap> copy(gray.CreateCopy({}, nullptr));
    auto* c = static_cast<FBitmapSimpleColor*>(copy.get());
    EXPECT_TRUE(c->IsUnbounded());
    EXPECT_EQ(c->GetColorSpace().Mode(), ColorModeGray);
    EXPECT_EQ(c->values.count, 1);
    EXPECT_EQ(c->values.values[0], 0x4000);

    // The bounded empty copy still keeps the mode and the values of its source.
    std::unique_ptr<FBitmap> empty(gray.CreateEmpty(10, 12, 1));
    auto* e = static_cast<FBitmapSimpleColor*>(empty.get());
    EXPECT_FALSE(e->IsUnbounded());
    EXPECT_EQ(e->height, 12);
    EXPECT_EQ(e->GetColorSpace().Mode(), ColorModeGray);
    EXPECT_EQ(e->values.values[0], 0x4000);
    std::unique_ptr<FBitmap> bounded(e->CreateCopy({}, nullptr));
    EXPECT_EQ(bounded->width, 10);
    EXPECT_FALSE(bounded->IsUnbounded());
}

TEST(SimpleColorRecord, BodyRoundTripsAndBadCountsFail) {
    for (int version : {0, 3}) {
        FBitmapSimpleColor rgb(WRGBColor(0xFFFF, 0x8000, 1));
        BuffArc out(64, 64);
        out.SetVersion(version);
        rgb.WriteData(out, nullptr, nullptr);
        // Count, three values, 0 and 32, then the end marker(s).
        EXPECT_EQ(out.Size(), 4 + 6 + 8 + (version ? 8 : 4));
        MemArc in(out.Data(), out.Size());
        FBitmapSimpleColor back(static_cast<std::uint16_t>(0));
        back.ReadData(in);
        EXPECT_EQ(in.Remaining(), 0);
        EXPECT_EQ(back.values.count, 3);
        EXPECT_EQ(back.values.values[1], 0x8000);
    }
    BuffArc bad(64, 64);
    // A count of 5 exceeds the four values a body can hold, so the read fails.
    bad.WriteInt(5);
    bad.SetPos(0);
    FBitmapSimpleColor layer(static_cast<std::uint16_t>(0));
    EXPECT_EQ(ErrOf([&] { layer.ReadData(bad); }), ErrBadData);
}

}  // namespace fbitmap_group_test
}  // namespace VQ
