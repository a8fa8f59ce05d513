/*
 * Tests of how FBitmap layers composite: ComposeFrom with an offset and opacity, Compose through
 * selection masks with an optional clip and offset, erase and replace blending, indexed and RGB
 * destinations, and ComposeIntoParent. The fixture builds grey layers filled with one value,
 * attaches masks to them, and forwards a mask list to Compose. Pixel values are read back with At
 * and GetValueRaw, so each expectation is a number traced from the fill values.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/palette.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/pixels/block_color_convert.h"

namespace VQ {
namespace {

constexpr int kErase = TransferParams::kBlendErase;
constexpr int kReplace = TransferParams::kBlendReplace;
constexpr int kNormal = TransferParams::kBlendNormal;

class ComposeLayerTest : public testing_layers::TiledLayerTest {
protected:
    // Makes a w by h layer of the given bit depth (16 by default) filled with v; the caller owns
    // it.
    static std::unique_ptr<FBitmap> Gray(int w, int h, std::uint16_t v, int bits = 16) {
        std::unique_ptr<FBitmap> l(FBitmap::CreateNBit(w, h, 0, bits, nullptr));
        Fill(*l, v);
        return l;
    }
    // Releases a new filled layer from its unique_ptr and hands it to l as its mask; the raw
    // pointer returned is only for reading the mask back.
    static FBitmap* AttachMask(FBitmap& l, std::uint16_t v, int bits = 16) {
        FBitmap* m = Gray(l.width, l.height, v, bits).release();
        l.SetMaskLayer(m, false);
        return m;
    }
    // Copies the masks into an Array and calls Compose with fixed arguments true and 0; clip and
    // offset may be null.
    static void ComposeThrough(FBitmap& dest, int type, FBitmap& source, std::initializer_list<FBitmap*> masks,
                               bool useMask = true, const TmpRect<int>* clip = nullptr,
                               const TmpPoint<int>* offset = nullptr) {
        Array<FBitmap*> list;
        for (FBitmap* m : masks) list.Add(m);
        dest.Compose(TransferParams(type), &source, list, useMask, true, 0, clip, offset);
    }
};

// A 50 x 40 source at (70, 30) covers x 70..119 and y 30..69, so the checks one pixel past each
// edge must keep 0xC000.
TEST_F(ComposeLayerTest, NormalBlendPlacesTheSourceAndWeighsItsOpacity) {
    auto dest = Gray(160, 100, 0xC000);
    auto source = Gray(50, 40, 0x4000);
    source->offset = {70, 30};
    dest->ComposeFrom(TransferParams(kNormal), source.get(), true);
    EXPECT_EQ(At(*dest, 70, 30), 0x4000);
    EXPECT_EQ(At(*dest, 119, 69), 0x4000);
    EXPECT_EQ(At(*dest, 69, 30), 0xC000);
    EXPECT_EQ(At(*dest, 120, 69), 0xC000);
    EXPECT_EQ(At(*dest, 70, 70), 0xC000);

    // Half opacity over a destination without mask: halfway.
    source->opacity = 0x8000;
    source->offset = {0, 0};
    // The now black source at half opacity over 0xC000 gives 0xC000 / 2 = 0x6000. Moved to the
    // origin, it covers only x 0..49, so (75, 35) keeps the 0x4000 from the first compose.
    Fill(*source, 0);
    dest->ComposeFrom(TransferParams(kNormal), source.get(), true);
    EXPECT_NEAR(At(*dest, 10, 10), 0x6000, 2);
    EXPECT_EQ(At(*dest, 75, 35), 0x4000);  // beyond the moved source

    // Into a layer with a mask: the coverage unites, the colour weighs by share.
    auto masked = Gray(64, 64, 0xFFFF);
    // With mask 0 the layer has no coverage, so the half-opacity source becomes all of it: mask
    // 0x8000, colour 0 at full share.
    FBitmap* m = AttachMask(*masked, 0);
    dest->ComposeFrom(TransferParams(kNormal), source.get(), true);
    masked->ComposeFrom(TransferParams(kNormal), source.get(), true);
    EXPECT_EQ(At(*m, 5, 5), 0x8000);
    EXPECT_EQ(At(*masked, 5, 5), 0);
}

TEST_F(ComposeLayerTest, HiddenOrLockedDestinationIsLeftAlone) {
    auto source = Gray(64, 64, 0x1234);
    for (int which : {0, 1}) {
        auto dest = Gray(64, 64, 0xFFFF);
        (which == 0 ? dest->visible : dest->editable) = false;
        dest->ComposeFrom(TransferParams(kNormal), source.get(), true);
        EXPECT_EQ(At(*dest, 3, 3), 0xFFFF) << which;
    }
}

TEST_F(ComposeLayerTest, SelectionMasksLimitTheTilesAndWeighTheCoverage) {
    auto dest = Gray(192, 64, 0xFFFF);
    auto source = Gray(192, 64, 0);
    // The mask sits at (100, 50) in its own space; the destination at (100, 50).
    auto sel = Gray(192, 64, 0);
    sel->offset = {100, 50};
    FillRect(*sel, 0, 0, 63, 63, 0xFFFF);    // first tile: all
    FillRect(*sel, 64, 0, 127, 63, 0x8000);  // second tile: half
    // The mask's offset and the compose offset are both (100, 50), so mask pixel (x, y) lines up
    // with destination pixel (x, y). Full coverage gives 0, half gives 0x8000 from 0xFFFF, and the
    // third tile's 0 leaves 0xFFFF.
    const TmpPoint<int> off(100, 50);
    ComposeThrough(*dest, kNormal, *source, {sel.get()}, true, nullptr, &off);
    EXPECT_EQ(At(*dest, 10, 10), 0);
    EXPECT_NEAR(At(*dest, 70, 10), 0x8000, 2);
    EXPECT_EQ(At(*dest, 130, 10), 0xFFFF);  // the empty tile is untouched

    // A hidden mask does not take part; a clip limits the area.
    auto dest2 = Gray(192, 64, 0xFFFF);
    sel->visible = false;
    // The clip is given in offset space: (110, 50)..(119, 59) less (100, 50) is destination (0,
    // 0)..(9, 9). The checks at x 10..19 and x 20 therefore need more than the clip to explain
    // them.
    const TmpRect<int> clip(110, 50, 119, 59);
    ComposeThrough(*dest2, kNormal, *source, {sel.get()}, true, &clip, &off);
    EXPECT_EQ(At(*dest2, 10, 0), 0);
    EXPECT_EQ(At(*dest2, 19, 9), 0);
    EXPECT_EQ(At(*dest2, 20, 9), 0xFFFF);
    EXPECT_EQ(At(*dest2, 140, 10), 0xFFFF);
}

TEST_F(ComposeLayerTest, AParentsOwnMaskSelectsWithFullStrengthWhereverItIsSet) {
    auto owner = Gray(64, 64, 0);
    FBitmap* sel = AttachMask(*owner, 0);
    // Even the faint 0x0100 over the left half selects fully; the right half, at 0, stays
    // untouched.
    FillRect(*sel, 0, 0, 31, 63, 0x0100);
    auto dest = Gray(64, 64, 0xFFFF);
    auto source = Gray(64, 64, 0);
    ComposeThrough(*dest, kNormal, *source, {sel});
    EXPECT_EQ(At(*dest, 5, 5), 0);
    EXPECT_EQ(At(*dest, 40, 5), 0xFFFF);
}

TEST_F(ComposeLayerTest, APreviewStaysInsideItsParentsLockedMask) {
    for (bool locked : {true, false}) {
        auto owner = Gray(128, 64, 0);
        FBitmap* m = AttachMask(*owner, 0);
        // Only the 10 x 10 corner is set. A locked mask confines the preview to it; an editable
        // one lets the whole preview be written, with useMask false.
        FillRect(*m, 0, 0, 9, 9, 0x0200);
        m->editable = !locked;
        FBitmap* preview = Gray(128, 64, 0xFFFF).release();
        owner->SetPreviewLayer(preview);
        auto source = Gray(128, 64, 0);
        preview->ComposeFrom(TransferParams(kNormal), source.get(), false);
        EXPECT_EQ(At(*preview, 5, 5), 0) << locked;
        EXPECT_EQ(At(*preview, 20, 5), locked ? 0xFFFF : 0) << locked;
        EXPECT_EQ(At(*preview, 100, 5), locked ? 0xFFFF : 0) << locked;
    }
}

TEST_F(ComposeLayerTest, IndexedDestinationTakesAllOrNothing) {
    auto* palette = new Palette();
    // The identity grey palette makes an index equal to its grey level, and GetValueRaw >> 8 reads
    // that 8-bit level. Coverage 0x7000 leaves index 0, while 0x9000 writes white (255).
    for (int i = 0; i < 256; ++i) palette->SetEntry(i, PackedRGB(i, i, i));
    FBitmapIndex dest(64, 64, 0);
    dest.SetPalette(palette);
    auto source = Gray(64, 64, 0xFFFF);
    auto sel = Gray(64, 64, 0);
    FillRect(*sel, 0, 0, 31, 63, 0x7000);
    FillRect(*sel, 32, 0, 63, 63, 0x9000);
    ComposeThrough(dest, kNormal, *source, {sel.get()});
    EXPECT_EQ(dest.GetValueRaw({5, 5}) >> 8, 0);
    EXPECT_EQ(dest.GetValueRaw({40, 5}) >> 8, 255);
}

TEST_F(ComposeLayerTest, EraseClearsFullCoverageAndThinsPartialCoverage) {
    auto source = Gray(128, 64, 0);
    auto sel = Gray(128, 64, 0xFFFF);
    FillRect(*sel, 64, 0, 127, 63, 0x4000);
    struct Case {
        int maskBits;
        std::uint16_t partialMask;
    } cases[] = {{16, 0xBFFF}, {8, 0xBFBF}, {1, 0xFFFF}};
    for (const Case& c : cases) {
        auto dest = Gray(128, 64, 0x9000);
        FBitmap* m = AttachMask(*dest, 0xFFFF, c.maskBits);
        ComposeThrough(*dest, kErase, *source, {sel.get()});
        EXPECT_EQ(At(*dest, 5, 5), 0) << c.maskBits;
        EXPECT_EQ(At(*m, 5, 5), 0) << c.maskBits;
        EXPECT_EQ(At(*dest, 70, 5), 0x9000) << c.maskBits;
        EXPECT_NEAR(At(*m, 70, 5), c.partialMask, 1) << c.maskBits;
    }
    // A partly covered mask that drops to 0 takes the colour with it.
    auto dest = Gray(64, 64, 0x9000);
    // Half of 0x0001 rounds the mask to 0, and the colour is cleared with it.
    FBitmap* m = AttachMask(*dest, 0x0001);
    auto half = Gray(64, 64, 0x8000);
    ComposeThrough(*dest, kErase, *source, {half.get()});
    EXPECT_EQ(At(*m, 1, 1), 0);
    EXPECT_EQ(At(*dest, 1, 1), 0);

    // Without a mask layer erasing writes nothing.
    auto bare = Gray(64, 64, 0x9000);
    ComposeThrough(*bare, kErase, *source, {});
    EXPECT_EQ(At(*bare, 1, 1), 0x9000);
}

TEST_F(ComposeLayerTest, ReplaceGivesTheMaskTheSourceAlpha) {
    auto dest = Gray(64, 64, 0xFFFF);
    FBitmap* m = AttachMask(*dest, 0xFFFF);
    auto source = Gray(64, 64, 0x2000);
    source->opacity = 0x4000;
    // Replace writes the source opacity 0x4000 into the mask and the source colour 0x2000 whatever
    // was there.
    ComposeThrough(*dest, kReplace, *source, {});
    EXPECT_EQ(At(*m, 9, 9), 0x4000);
    EXPECT_EQ(At(*dest, 9, 9), 0x2000);
}

TEST_F(ComposeLayerTest, ConvertsBetweenColourSpacesAndRestoresThePrecision) {
    FBitmapRGB dest(64, 64, 0, 8, true);
    auto source = Gray(64, 64, 0xFFFF);
    const int before = GetConversionPrecision();
    // White 16-bit grey into 8-bit RGB gives 0xFF in each of the three channels, and the global
    // conversion precision must be back to its earlier value.
    dest.ComposeFrom(TransferParams(kNormal), source.get(), false);
    EXPECT_EQ(GetConversionPrecision(), before);
    ChannelValues px;
    dest.GetPixelRaw({3, 3}, px);
    ASSERT_EQ(px.count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(px.values[i] >> 8, 0xFF) << i;
}

TEST_F(ComposeLayerTest, ComposeIntoParentKeepsAHiddenParentHidden) {
    FBitmapGroup top(64, 64, 0);
    FBitmap* parent = Gray(64, 64, 0xFFFF).release();
    top.AddChild(parent, false);
    FBitmap* child = Gray(32, 32, 0x1000).release();
    child->offset = {16, 16};
    parent->AddChild(child, false);
    // The 32 x 32 child at (16, 16) lands on the parent's pixels at (20, 20), while (5, 5) stays
    // 0xFFFF; the parent is still hidden afterwards.
    parent->SetVisibleEx(false, false);
    child->ComposeIntoParent();
    EXPECT_FALSE(parent->visible);
    EXPECT_EQ(At(*parent, 20, 20), 0x1000);
    EXPECT_EQ(At(*parent, 5, 5), 0xFFFF);

    // A hidden child is not merged.
    Fill(*child, 0x3000);
    child->visible = false;
    child->ComposeIntoParent();
    EXPECT_EQ(At(*parent, 20, 20), 0x1000);
}

}  // namespace
}  // namespace VQ
