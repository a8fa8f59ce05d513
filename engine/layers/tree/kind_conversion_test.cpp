/*
 * Checks kind conversion and palette building on small synthetic layers. RgbLayer builds 8-bit RGB
 * layers from a colour function. Tests map them to indexed layers in exact, nearest and dithered
 * modes and build palettes with given, held-out and reserved entries. Others cover CMYK conversion
 * at the source's precision, plane and gray depth copies, palette sharing, active children of a
 * root, copied masks and companions, tree links after a deep copy, and cancellation. Sizes such as
 * 70 or 65 are chosen so layers span partial tiles.
 */
#include "engine/layers/tree/kind_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>

#include "engine/core/err.h"
#include "engine/core/palette.h"
#include "engine/layers/testing/layer_fixtures.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tree/progress.h"
#include "engine/pixels/block_color_convert.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

using Rgb = std::array<int, 3>;

class KindConversionTest : public testing_layers::TiledLayerTest {
protected:
    // FlushPaletteChanges is called both before and after the base fixture's work, so each test
    // starts and ends with nothing queued from another.
    void SetUp() override {
        TiledLayerTest::SetUp();
        FlushPaletteChanges();
    }
    void TearDown() override {
        FlushPaletteChanges();
        TiledLayerTest::TearDown();
    }

    // An 8-bit RGB layer whose pixel (x, y) has colour(x, y).
    static std::unique_ptr<FBitmapRGB> RgbLayer(int w, int h, const std::function<Rgb(int, int)>& colour) {
        auto layer = std::make_unique<FBitmapRGB>(w, h, 0, 8, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb c = colour(x, y);
                ChannelValues v;
                // Each 8-bit component is scaled by 257, so the high byte of the sample is the
                // component again.
                for (int i = 0; i < 3; ++i) v.Add(static_cast<std::uint16_t>(c[i] * 257));
                layer->SetPixelRaw({x, y}, v, false);
            }
        return layer;
    }

    static Rgb EntryAt(FBitmap& index, Palette& palette, int x, int y) {
        PackedRGB rgb;
        // The raw value holds the entry in its high byte (index*257).
        EXPECT_TRUE(palette.GetEntry(index.GetValueRaw({x, y}) >> 8, &rgb));
        return {rgb.Red(), rgb.Green(), rgb.Blue()};
    }

    static std::unique_ptr<Palette> PaletteOf(std::initializer_list<Rgb> colours) {
        std::vector<std::uint8_t> bytes;
        for (const Rgb& c : colours)
            for (int v : c) bytes.push_back(static_cast<std::uint8_t>(v));
        auto palette = std::make_unique<Palette>();
        // Entries follow the order of the list, starting at index 0.
        palette->SetEntries(static_cast<int>(colours.size()), bytes.data());
        return palette;
    }
};

Rgb FewColours(int x, int y) {
    static const Rgb colours[5] = {{10, 20, 30}, {200, 0, 0}, {90, 90, 90}, {0, 0, 0}, {255, 255, 254}};
    // Cycles five colours in bands 7 columns wide and 5 rows high. For example (14,5) gives
    // (2+1)%5 = 3, which is black.
    return colours[(x / 7 + y / 5) % 5];
}

// Five distinct colours all get exact entries, and the reserved transparent black comes sixth at
// index 5. Black pixels still map to the real black entry because the exact look-up prefers the
// lowest index.
TEST_F(KindConversionTest, FewColoursBecomeExactEntriesWithATransparentBlackLast) {
    auto rgb = RgbLayer(70, 66, FewColours);
    FBitmap::CopyOptions toIndexed;
    toIndexed.targetMode = ColorModeIndexed;
    std::unique_ptr<FBitmap> copy(rgb->ConvertedCopy(toIndexed, nullptr));
    ASSERT_TRUE(copy && copy->IsIndex());
    Palette* palette = static_cast<FBitmapIndex*>(copy.get())->OwnPalette();
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->CountUsed(), 6);
    EXPECT_EQ(palette->Transparent(), 5);
    PackedRGB last;
    ASSERT_TRUE(palette->GetEntry(5, &last));
    EXPECT_EQ(last.value, 0u);
    for (int y = 0; y < 66; ++y)
        for (int x = 0; x < 70; ++x) {
            ASSERT_EQ(EntryAt(*copy, *palette, x, y), FewColours(x, y)) << x << "," << y;
            // Real black keeps its own entry rather than the transparent one.
            ASSERT_NE(copy->GetValueRaw({x, y}) >> 8, 5);
        }
}

// A flat 128 gray mapped to black and white with error diffusion should average about 128. It
// should also change entry more than 20 times per row on average.
TEST_F(KindConversionTest, ManyColoursAreDitheredAroundTheirMean) {
    auto gray = RgbLayer(64, 64, [](int, int) { return Rgb{128, 128, 128}; });
    auto palette = PaletteOf({{0, 0, 0}, {255, 255, 255}});
    FBitmapIndex index(64, 64, 0);
    gray->MapToIndexLayer(&index, palette.get(), 1, false, 128, nullptr, nullptr);
    long sum = 0;
    int changes = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int entry = index.GetValueRaw({x, y}) >> 8;
            sum += entry * 255;
            if (x > 0 && entry != index.GetValueRaw({x - 1, y}) >> 8) ++changes;
        }
    EXPECT_NEAR(static_cast<double>(sum) / 4096, 128.0, 6.0);
    EXPECT_GT(changes, 64 * 20);

    // Nearest mapping of the same area is flat.
    gray->MapToIndexLayer(&index, palette.get(), 0, false, 128, nullptr, nullptr);
    ChannelValues flat;
    ASSERT_TRUE(index.GetUniformValue(flat));
    EXPECT_EQ(flat.values[0], 257);
}

// Pixel (3,4) has alpha 0. Exact mode maps it to entry 0 (red) although it is green, while nearest
// and dithered modes ignore alpha and pick green. The neighbour at (2,4) is green in every mode.
TEST_F(KindConversionTest, TransparentPixelMapsToEntryZeroOnlyInExactMode) {
    auto layer = RgbLayer(8, 8, [](int, int) { return Rgb{0, 255, 0}; });
    layer->ResetMask(0xFFFF, 8);
    layer->mask->SetValueRaw({3, 4}, 0, false);
    auto palette = PaletteOf({{255, 0, 0}, {0, 255, 0}});
    struct Case {
        int mode;
        int expected;
    };
    for (const Case c : {Case{2, 0}, Case{0, 1}, Case{1, 1}}) {
        FBitmapIndex index(8, 8, 0);
        layer->MapToIndexLayer(&index, palette.get(), c.mode, false, 128, nullptr, nullptr);
        EXPECT_EQ(index.GetValueRaw({3, 4}) >> 8, c.expected) << "mode " << c.mode;
        EXPECT_EQ(index.GetValueRaw({2, 4}) >> 8, 1) << "mode " << c.mode;
    }
}

TEST_F(KindConversionTest, PartlyTransparentPixelsAreCompositedOverTheBackground) {
    const PackedRGB white(255, 255, 255);
    struct Case {
        int alpha;
        int colour;
    };
    // Black over white: alpha 128 gives 126 and 127 gives 128. Alpha 255 keeps black and alpha 0
    // shows pure white; alpha always becomes 255.
    for (const Case c : {Case{128, 126}, Case{127, 128}, Case{255, 0}, Case{0, 255}}) {
        std::uint8_t r = 0, g = 0, b = 0, a = static_cast<std::uint8_t>(c.alpha);
        PrepareRgbaRow(&r, &g, &b, &a, 1, 128, &white);
        EXPECT_EQ(r, c.colour) << "alpha " << c.alpha;
        EXPECT_EQ(g, c.colour);
        EXPECT_EQ(b, c.colour);
        EXPECT_EQ(a, 255);
    }
    std::uint8_t r = 7, g = 8, b = 9, a[2] = {127, 128};
    std::uint8_t rs[2] = {r, r}, gs[2] = {g, g}, bs[2] = {b, b};
    // Without a background, alpha 127 falls below the threshold of 128 and is cleared, and the
    // colour stays untouched.
    PrepareRgbaRow(rs, gs, bs, a, 2, 128, nullptr);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 255);
    EXPECT_EQ(rs[1], 7);
}

TEST_F(KindConversionTest, HeldOutGivenColoursKeepTheirIndices) {
    auto layer = RgbLayer(32, 32, [](int x, int) { return x < 16 ? Rgb{40, 50, 60} : Rgb{250, 10, 10}; });
    const std::uint8_t given[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Colour 1 is held out by its flag, and colour 2 by being the transparent index; colour 0 is
    // fixed. All three must keep indices 0 to 2, and the layer's two colours follow them.
    const std::uint8_t flags[3] = {1, 0, 1};
    int exact = -1, transparentOut = -1;
    std::unique_ptr<Palette> palette(
        layer->MakePalette(256, given, 3, flags, 2, &transparentOut, true, 2, nullptr, 128, &exact));
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(transparentOut, -1);  // a transparent index was given: nothing reserved
    EXPECT_EQ(palette->Transparent(), 2);
    for (int i = 0; i < 3; ++i) {
        PackedRGB e;
        ASSERT_TRUE(palette->GetEntry(i, &e));
        EXPECT_EQ(e.Red(), given[3 * i]) << i;
        EXPECT_EQ(e.Blue(), given[3 * i + 2]) << i;
    }
    std::set<std::uint32_t> rest;
    for (int i = 3; i < Palette::kEntries; ++i) {
        PackedRGB e;
        if (palette->GetEntry(i, &e)) rest.insert(e.value);
    }
    EXPECT_TRUE(rest.count(PackedRGB(40, 50, 60).value));
    EXPECT_TRUE(rest.count(PackedRGB(250, 10, 10).value));
}

TEST_F(KindConversionTest, PaletteStaysWithinTheMaximum) {
    // A 64x64 gradient has more than 256 colours, so the palette is not exact. The maximum of 300
    // is clamped, and the reserved transparent entry is the last one.
    auto noisy = RgbLayer(64, 64, [](int x, int y) { return Rgb{x * 4, y * 4, (x * y) & 255}; });
    int exact = -1, transparentOut = -1;
    std::unique_ptr<Palette> palette(
        noisy->MakePalette(300, nullptr, 0, nullptr, -1, &transparentOut, true, 2, nullptr, 128, &exact));
    EXPECT_EQ(exact, 0);
    EXPECT_LE(palette->CountUsed(), 256);
    EXPECT_EQ(transparentOut, palette->CountUsed() - 1);
    std::unique_ptr<Palette> small(noisy->MakePalette(8, nullptr, 0, nullptr, -1, nullptr, false, 2, nullptr, 128,
                                                      nullptr));
    EXPECT_LE(small->CountUsed(), 8);
}

TEST_F(KindConversionTest, BuildMaskFollowsTheSourceAlpha) {
    auto layer = RgbLayer(70, 10, [](int, int) { return Rgb{1, 2, 3}; });
    layer->ResetMask(0xFFFF, 8);
    // Alpha 100 is below the threshold of 128 and 200 is above it. Columns 65 and 66 lie in the
    // layer's second tile.
    layer->mask->SetValueRaw({65, 2}, 100 * 257, false);
    layer->mask->SetValueRaw({66, 2}, 200 * 257, false);
    auto palette = PaletteOf({{1, 2, 3}});
    FBitmapIndex index(70, 10, 0);
    layer->MapToIndexLayer(&index, palette.get(), 0, true, 128, nullptr, nullptr);
    ASSERT_TRUE(index.mask);
    EXPECT_EQ(index.mask->GetKind(), LayerKind1Bit);
    EXPECT_EQ(index.mask->GetValueRaw({65, 2}), 0);
    EXPECT_EQ(index.mask->GetValueRaw({66, 2}), 0xFFFF);
    EXPECT_EQ(index.mask->GetValueRaw({0, 0}), 0xFFFF);

    // Mapping again replaces the mask; the old one goes.
    layer->MapToIndexLayer(&index, palette.get(), 0, true, 250, nullptr, nullptr);
    EXPECT_EQ(index.mask->GetValueRaw({66, 2}), 0);
}

TEST_F(KindConversionTest, SmallerTargetTakesOnlyWhatFits) {
    auto layer = RgbLayer(80, 80, [](int, int) { return Rgb{0, 0, 255}; });
    auto palette = PaletteOf({{255, 0, 0}, {0, 0, 255}});
    // The target is narrower and shorter than the source; its far corner (9,69) still gets the
    // source's blue.
    FBitmapIndex index(10, 70, 0);
    layer->MapToIndexLayer(&index, palette.get(), 2, false, 128, nullptr, nullptr);
    EXPECT_EQ(index.GetValueRaw({9, 69}) >> 8, 1);
}

TEST_F(KindConversionTest, QuantizedLayerCarriesTheSourceAttributes) {
    auto layer = RgbLayer(16, 16, FewColours);
    layer->SetName("picture");
    layer->SetOpacity(0x8000, false);
    layer->offset = {3, 4};
    Palette* palette = layer->MakePalette(256, nullptr, 0, nullptr, -1, nullptr, false, 2, nullptr, 128, nullptr);
    std::unique_ptr<FBitmap> index(layer->QuantizeToIndexLayer(palette, 2, false, nullptr, 128, nullptr));
    ASSERT_TRUE(index->IsIndex());
    // The quantized layer holds the very palette passed in.
    EXPECT_EQ(static_cast<FBitmapIndex*>(index.get())->OwnPalette(), palette);
    EXPECT_STREQ(index->name.Text(), "picture");
    EXPECT_EQ(index->opacity, 0x8000);
    EXPECT_EQ(index->offset.x, 3);
    EXPECT_EQ(EntryAt(*index, *palette, 9, 11), FewColours(9, 11));
}

TEST_F(KindConversionTest, RgbToCmykConvertsEveryTile) {
    // At 70x65, the tile at (64,64) is partial on both axes; each result is compared with a direct
    // conversion of the source tile.
    auto rgb = RgbLayer(70, 65, [](int x, int y) { return Rgb{x * 3, y * 3, 100}; });
    FBitmap::CopyOptions toCmyk;
    toCmyk.targetMode = ColorModeCMYK;
    std::unique_ptr<FBitmap> cmyk(rgb->DeepCopy(toCmyk, nullptr));
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(cmyk->GetKind(), LayerKindCMYK);
    ASSERT_EQ(cmyk->GetPlaneCount(), 4);
    const FColors space(ColorModeCMYK);
    for (TmpPoint<int> at : {TmpPoint<int>(0, 0), TmpPoint<int>(64, 64)}) {
        PixBlk16Planes expected, got;
        rgb->GetTileChannelsIn(expected, at, space);
        cmyk->GetTileChannels(got, at);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(got.plane[c].GetPixel(3, 0), expected.plane[c].GetPixel(3, 0)) << c;
    }
}

// The converters work at the source's precision whatever the caller left
// set: a 16-bit copy takes the precise per-sample form, an 8-bit one the
// table form, and the caller's precision comes back.
TEST_F(KindConversionTest, CmykCopyConvertsAtTheSourcesPrecision) {
    for (int depth : {16, 8}) {
        SCOPED_TRACE(depth);
        FBitmapRGB rgb(64, 64, 0, depth, true);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                ChannelValues v;
                // Products of the coordinates give varied samples so the two precisions produce
                // different results somewhere.
                for (int i = 0; i < 3; ++i) v.Add(static_cast<std::uint16_t>((x * 997 + y * 331 + i * 7919) * 13));
                rgb.SetPixelRaw({x, y}, v, false);
            }
        const FColors space(ColorModeCMYK);
        const int other = depth == 16 ? 8 : 16;
        PixBlk16Planes expected, otherForm;
        {
            const ConversionPrecisionScope scope(depth);
            rgb.GetTileChannelsIn(expected, {0, 0}, space);
        }
        {
            const ConversionPrecisionScope scope(other);
            rgb.GetTileChannelsIn(otherForm, {0, 0}, space);
        }
        FBitmap::CopyOptions toCmyk;
        toCmyk.targetMode = ColorModeCMYK;
        // The caller's precision is set to the other form, to show the copy ignores it and
        // restores it afterwards.
        const ConversionPrecisionScope callers(other);
        std::unique_ptr<FBitmap> cmyk(rgb.DeepCopy(toCmyk, nullptr));
        ASSERT_TRUE(cmyk);
        EXPECT_EQ(GetConversionPrecision(), other);
        PixBlk16Planes got;
        cmyk->GetTileChannels(got, {0, 0});
        int differ = 0, wrong = 0;
        for (int c = 0; c < 4; ++c)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const std::uint16_t want = expected.plane[c].GetPixel(x, y);
                    differ += want != otherForm.plane[c].GetPixel(x, y);
                    wrong += got.plane[c].GetPixel(x, y) != want;
                }
        EXPECT_GT(differ, 0) << "the two forms agree here: the test shows nothing";
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(KindConversionTest, RgbToRgbCopiesEachPlaneWithItsOwnPlace) {
    // Plane 2 holds 3*x, so pixel (7,0) reads 21*257. The offset and flags set on single planes
    // must survive the plane-by-plane copy.
    auto rgb = RgbLayer(20, 20, [](int x, int) { return Rgb{x, 2 * x, 3 * x}; });
    rgb->GetPlane(1)->offset = {2, 1};
    rgb->GetPlane(2)->flags = 4;
    std::unique_ptr<FBitmap> copy(rgb->DeepCopy({}, nullptr));
    ASSERT_EQ(copy->GetKind(), LayerKindRGB);
    ASSERT_EQ(copy->GetPlaneCount(), 3);
    EXPECT_EQ(copy->GetPlane(1)->offset.x, 2);
    EXPECT_EQ(copy->GetPlane(1)->offset.y, 1);
    EXPECT_EQ(copy->GetPlane(2)->flags, 4);
    EXPECT_NE(copy->GetPlane(0), rgb->GetPlane(0));
    EXPECT_EQ(copy->GetPlane(2)->GetValueRaw({7, 0}), 21 * 257);
}

TEST_F(KindConversionTest, GrayDepthAndModeChanges) {
    FBitmap1Bit bits(40, 40, 0);
    // Set 1-bit pixels read 0xFFFF and keep that value at 8 bits.
    FillRect(bits, 5, 5, 9, 9, 0xFFFF);
    FBitmap::CopyOptions to8;
    to8.targetDepth = 8;
    std::unique_ptr<FBitmap> eight(bits.DeepCopy(to8, nullptr));
    EXPECT_EQ(eight->GetKind(), LayerKind8Bit);
    EXPECT_EQ(At(*eight, 6, 6), 0xFFFF);
    EXPECT_EQ(At(*eight, 1, 1), 0);

    FBitmap::CopyOptions toRgb;
    toRgb.targetMode = ColorModeRGB;
    std::unique_ptr<FBitmap> rgb(eight->DeepCopy(toRgb, nullptr));
    ASSERT_EQ(rgb->GetKind(), LayerKindRGB);
    EXPECT_EQ(rgb->GetPlane(0)->GetPixelBits(0), 8);

    FBitmap::CopyOptions unsupported;
    // Mode 7 is expected to produce no copy at all.
    unsupported.targetMode = 7;
    EXPECT_EQ(bits.DeepCopy(unsupported, nullptr), nullptr);
}

TEST_F(KindConversionTest, IndexLayersSharingAPaletteShareItsClone) {
    FBitmapGroup group(32, 32, 0);
    auto palette = PaletteOf({{1, 1, 1}, {2, 2, 2}});
    Palette* shared = palette.release();
    auto* a = new FBitmapIndex(32, 32, 0);
    auto* b = new FBitmapIndex(32, 32, 0);
    // Both layers point at one palette, so their copies must share one clone that equals the
    // source but is a separate object.
    a->SetPalette(shared);
    b->SetPalette(shared);
    a->SetValueRaw({4, 4}, 257, false);
    group.AddChild(a, false);
    group.AddChild(b, false);
    std::unique_ptr<FBitmap> copy(group.DeepCopy({}, nullptr));
    ASSERT_EQ(copy->GetChildCount(), 2);
    auto* ca = dynamic_cast<FBitmapIndex*>(copy->GetChild(0));
    auto* cb = dynamic_cast<FBitmapIndex*>(copy->GetChild(1));
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(ca->OwnPalette(), cb->OwnPalette());
    EXPECT_NE(ca->OwnPalette(), shared);
    EXPECT_EQ(*ca->OwnPalette(), *shared);
    EXPECT_EQ(ca->GetValueRaw({4, 4}), 257);
}

TEST_F(KindConversionTest, RootCopyRelistsActiveChildrenOnlyWhenAsked) {
    FBitmapRoot root(64, 64);
    auto* still = FBitmap::CreateNBit(64, 64, 0, 8, nullptr);
    auto* active = FBitmap::CreateNBit(64, 64, 0, 8, nullptr);
    root.AddChild(still, false);
    root.AddChild(active, false);
    // Only the second child is listed as active in the source root.
    root.AddActiveChild(active, false);
    ASSERT_TRUE(root.HasActiveChild(active));

    FBitmap::CopyOptions with;
    std::unique_ptr<FBitmap> copy(root.DeepCopy(with, nullptr));
    auto* copiedRoot = dynamic_cast<FBitmapRoot*>(copy.get());
    ASSERT_TRUE(copiedRoot);
    ASSERT_EQ(copiedRoot->GetChildCount(), 2);
    EXPECT_FALSE(copiedRoot->HasActiveChild(copiedRoot->GetChild(0)));
    EXPECT_TRUE(copiedRoot->HasActiveChild(copiedRoot->GetChild(1)));

    FBitmap::CopyOptions without;
    // Without active children, the active child is left out and only one child is copied.
    without.withActiveChildren = false;
    std::unique_ptr<FBitmap> bare(root.DeepCopy(without, nullptr));
    EXPECT_EQ(bare->GetChildCount(), 1);
}

TEST_F(KindConversionTest, DeepCopyTakesMaskCompanionAndAttributes) {
    auto* layer = FBitmap::CreateNBit(30, 30, 0, 16, nullptr);
    std::unique_ptr<FBitmap> owner(layer);
    // The 16-bit mask 0x1234 copied to 8 bits keeps its high byte, read back as 0x1212. The 1-bit
    // companion stays 1-bit because its depth is not forced.
    layer->ResetMask(0x1234, 16);
    layer->ResetCompanion(0xFFFF, 1);
    layer->SetName("layer");
    layer->SetBlendMode(3, nullptr);
    layer->visible = false;
    FBitmap::CopyOptions o;
    o.targetDepth = 8;
    std::unique_ptr<FBitmap> copy(layer->DeepCopy(o, nullptr));
    EXPECT_EQ(copy->GetKind(), LayerKind8Bit);
    ASSERT_TRUE(copy->mask && copy->companion);
    EXPECT_EQ(copy->mask->GetKind(), LayerKind8Bit);
    EXPECT_EQ(copy->companion->GetKind(), LayerKind1Bit);
    EXPECT_EQ(copy->mask->GetValueRaw({1, 1}), 0x1212);
    EXPECT_STREQ(copy->name.Text(), "layer");
    EXPECT_EQ(copy->blendType, 3);
    EXPECT_FALSE(copy->visible);

    FBitmap::CopyOptions bare;
    bare.withMask = false;
    bare.withCompanion = false;
    std::unique_ptr<FBitmap> plain(layer->DeepCopy(bare, nullptr));
    EXPECT_FALSE(plain->mask);
    EXPECT_FALSE(plain->companion);
}

// A root copied with a masked layer at an offset, a layer whose mask is
// clear, and a group holding a masked layer: every part is linked into the
// copy, each mask's content bounds are its source's, and edits after the
// copy still reach the copy's root.
TEST_F(KindConversionTest, CopiedPartsAreLinkedAndEditsReachTheCopysRoot) {
    FBitmapRoot root(200, 150);
    // Makes an 8-bit layer whose mask is clear except over the shown rectangle.
    auto masked = [](int w, int h, TmpPoint<int> offset, TmpRect<int> shown) {
        FBitmap* layer = FBitmap::CreateNBit(w, h, 0, 8, nullptr);
        layer->ResetMask(0, 8);
        for (int y = shown.y1; y <= shown.y2; ++y)
            for (int x = shown.x1; x <= shown.x2; ++x) layer->mask->SetValueRaw({x, y}, 0xFFFF, false);
        layer->offset = offset;
        return layer;
    };
    FBitmap* offsetLayer = masked(130, 100, {40, 30}, TmpRect<int>(70, 5, 100, 90));
    FBitmap* clearLayer = FBitmap::CreateNBit(200, 150, 0, 8, nullptr);
    clearLayer->ResetMask(0, 8);
    auto* group = new FBitmapGroup(200, 150, 0);
    FBitmap* inner = masked(200, 150, {0, 0}, TmpRect<int>(3, 64, 3, 140));
    group->AddChild(inner, false);
    root.AddChild(offsetLayer, false);
    root.AddChild(clearLayer, false);
    root.AddChild(group, false);

    std::unique_ptr<FBitmap> copy(root.DeepCopy({}, nullptr));
    ASSERT_EQ(copy->GetChildCount(), 3);
    ASSERT_EQ(copy->GetChild(2)->GetChildCount(), 1);
    const FBitmap* sources[] = {offsetLayer, clearLayer, inner};
    FBitmap* copies[] = {copy->GetChild(0), copy->GetChild(1), copy->GetChild(2)->GetChild(0)};
    for (int i = 0; i < 3; ++i) {
        FBitmap* c = copies[i];
        ASSERT_TRUE(c->mask) << i;
        EXPECT_EQ(c->mask->GetParent(), c) << i;
        EXPECT_EQ(c->mask->GetRoot(), copy.get()) << i;
        EXPECT_EQ(c->GetRoot(), copy.get()) << i;
        TmpRect<int> want, got;
        const_cast<FBitmap*>(sources[i])->mask->FindContentBounds(want, 0);
        c->mask->FindContentBounds(got, 0);
        EXPECT_EQ(got.IsValid(), want.IsValid()) << i;
        if (want.IsValid()) {
            EXPECT_EQ(got.x1, want.x1) << i;
            EXPECT_EQ(got.y1, want.y1) << i;
            EXPECT_EQ(got.x2, want.x2) << i;
            EXPECT_EQ(got.y2, want.y2) << i;
        }
        EXPECT_EQ(c->offset, sources[i]->offset) << i;
    }
    EXPECT_EQ(copy->GetChild(2)->GetParent(), copy.get());

    // Edits after the copy: a pixel of the offset layer's mask and a new mask
    // for the clear layer reach the copy's root, offset into its coordinates.
    layer_fixtures::RecordingCache seen;
    copy->AddCache(&seen, false);
    // Mask tile (64,0) covers (64,0)-(127,63). Shifted by the layer's offset (40,30), it reaches
    // the copy's root as (104,30)-(167,93).
    copies[0]->mask->PutTile(PixBlk16(0xFFFF), {64, 0}, true);
    ASSERT_FALSE(seen.log.empty());
    EXPECT_NE(std::find(seen.log.begin(), seen.log.end(), "rect 104,30-167,93"), seen.log.end());
    seen.log.clear();
    copies[1]->ResetMask(0xFFFF, 8);
    EXPECT_FALSE(seen.log.empty());
    seen.log.clear();
    // The inner layer and its group sit at zero offset, so the point reaches the root unchanged.
    copies[2]->SetValueRaw({5, 70}, 0x8080, false);
    copies[2]->InvalidatePoint({5, 70}, true);
    EXPECT_NE(std::find(seen.log.begin(), seen.log.end(), "point 5,70"), seen.log.end());
    copy->RemoveCache(&seen, false, false);
}

TEST_F(KindConversionTest, KeepAsIsListKeepsTheMode) {
    auto rgb = RgbLayer(8, 8, FewColours);
    Array<FBitmap*> keep;
    keep.Add(rgb.get());
    FBitmap::CopyOptions toGray;
    toGray.targetMode = ColorModeGray;
    toGray.keepAsIs = &keep;
    std::unique_ptr<FBitmap> copy(rgb->DeepCopy(toGray, nullptr));
    // The layer is in the keep list, so it stays RGB although gray was asked for.
    EXPECT_EQ(copy->GetKind(), LayerKindRGB);
}

TEST_F(KindConversionTest, IndexLayerConvertsThroughItsPalette) {
    auto palette = PaletteOf({{10, 20, 30}, {200, 100, 0}});
    FBitmapIndex index(70, 10, 0);
    index.SetPalette(palette.release());
    // Pixel (66,3) holds entry 1, and every other pixel keeps entry 0.
    index.SetValueRaw({66, 3}, 257, false);
    FBitmap::CopyOptions toRgb;
    toRgb.targetMode = ColorModeRGB;
    std::unique_ptr<FBitmap> rgb(index.DeepCopy(toRgb, nullptr));
    ASSERT_EQ(rgb->GetKind(), LayerKindRGB);
    const int expected[2][3] = {{10, 20, 30}, {200, 100, 0}};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(rgb->GetPlane(c)->GetValueRaw({66, 3}) >> 8, expected[1][c]) << c;
        EXPECT_EQ(rgb->GetPlane(c)->GetValueRaw({1, 1}) >> 8, expected[0][c]) << c;
    }
}

// Cancels on the given step.
class CancellingProgress : public Progress {
public:
    // Throws ErrCancelled when the step count reaches the given value; -1 is never reached. open
    // counts ranges begun and not yet ended.
    explicit CancellingProgress(int at) : at_(at) {}
    void ProgressBegin(int, const char*) override { ++open; }
    void ProgressStep(int) override {
        if (++steps == at_) throw ErrCancelled;
    }
    void ProgressEnd() override { --open; }
    int open = 0;
    int steps = 0;

private:
    int at_;
};

TEST_F(KindConversionTest, CancelledQuantizingLeavesThePaletteWithTheCaller) {
    auto layer = RgbLayer(16, 16, FewColours);
    auto palette = PaletteOf({{0, 0, 0}});
    // The throw comes on the third row, before the layer gets the palette or a mask. The range
    // must still be closed, and the palette must be left without users.
    CancellingProgress progress(3);
    bool cancelled = false;
    try {
        delete layer->QuantizeToIndexLayer(palette.get(), 0, true, nullptr, 128, &progress);
    } catch (Err e) {
        cancelled = e == ErrCancelled;
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(progress.open, 0);
    EXPECT_TRUE(palette->Users().empty());

    CancellingProgress never(-1);
    std::unique_ptr<FBitmap> done(layer->QuantizeToIndexLayer(palette.release(), 0, false, nullptr, 128, &never));
    // With no cancel, each of the 16 rows adds one step.
    EXPECT_EQ(never.steps, 16);
}

}  // namespace
}  // namespace VQ
