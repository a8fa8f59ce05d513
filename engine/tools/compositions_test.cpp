// Paint and erase compositions: coverage, opacity, selection, locked
// targets, the gradation preview, undo, and the stored parameter block.

#include "engine/tools/compositions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/core/archive.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace {

using testing_tools::HostEngine;

// Stands for a gradation layer: only its kind matters here.
class GradationLike : public FBitmapSimpleColor {
public:
    // The colour handed to the base is what a direct application paints; the direct step of the
    // gradation test expects 0x2000 at a covered pixel.
    GradationLike() : FBitmapSimpleColor(static_cast<std::uint16_t>(0x2000)) {}
    int GetKind() override { return LayerKindGrad; }
};

// Each test starts from a 128x128 root that holds one 16-bit layer cleared to 0. That layer is
// both the engine's target and its guide layer.
class Compositions : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        // Target and guide layer are the same bitmap, so whatever a composition paints can be read
        // back from `layer` with At.
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0);
    }

    // A full square mask of side n at (x, y).
    static std::unique_ptr<FBitmap> Square(int x, int y, int n) {
        std::unique_ptr<FBitmap> mask(FBitmap::CreateNBit(n, n, 0, 16, nullptr));
        // The new mask is zero-filled, so inverting it gives full coverage. The gradation preview
        // test depends on this when it expects 0xFFFF inside the square.
        mask->Invert(false);
        // The offset places the square in document coordinates. A side of 10 at (10, 10) covers
        // pixels 10..19, so (12,12) is inside and (25,25) is outside.
        mask->SetOffset({x, y}, false);
        return mask;
    }

    // One application as an input style runs it; false when Begin refused.
    bool Run(Pinsel::Compose& c, FBitmap* mask) {
        // The composition is recorded on the engine first, because ResetAfterError reaches the
        // active composition through this pointer.
        engine.composition = &c;
        // Apply and End run only after a successful Begin. The refusal test relies on this to see
        // no undo group at all.
        if (!c.Begin(&root, &engine)) return false;
        c.Apply(&root, &engine, mask, nullptr);
        c.End(&root, &engine);
        return true;
    }

    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    HostEngine engine;
    FBitmapSimpleColor grey{static_cast<std::uint16_t>(0x8000)};
};

TEST_F(Compositions, PaintsThroughTheMaskWithOpacity) {
    Pinsel::ComposeBitmap paint;
    paint.colourSource = &grey;
    auto mask = Square(10, 10, 10);
    ASSERT_TRUE(Run(paint, mask.get()));
    EXPECT_EQ(At(*layer, 12, 12), 0x8000);
    EXPECT_EQ(At(*layer, 25, 25), 0);
    // The mask's offset must come back unchanged, because the selection test reuses the same mask
    // object for a second run.
    EXPECT_EQ(mask->offset, TmpPoint<int>(10, 10));
    // One application makes exactly one undo group, owned by the root. After End nothing is left
    // open and the layer is no longer recording.
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(engine.owners[0], &root);
    EXPECT_EQ(engine.currentUndo, nullptr);
    EXPECT_EQ(layer->undoRecorder, nullptr);

    // An opacity layer is one more mask: half opacity, half coverage.
    paint.SetOpacity(0x8000);
    auto second = Square(40, 40, 10);
    ASSERT_TRUE(Run(paint, second.get()));
    // Colour 0x8000 at half opacity over a 0 background gives about 0x4000. The tolerance of 2
    // allows for rounding in the blend.
    EXPECT_NEAR(At(*layer, 42, 42), 0x4000, 2);
    // Setting full opacity again drops the extra opacity mask, so full opacity costs no additional
    // layer.
    paint.SetOpacity(0xFFFF);
    EXPECT_EQ(paint.opacityLayer, nullptr);
}

TEST_F(Compositions, UndoAndRedoRestoreTheTilesExactly) {
    FillRect(*layer, 0, 0, 127, 127, 0x1234);
    Pinsel::ComposeBitmap paint;
    paint.colourSource = &grey;
    auto mask = Square(60, 60, 8);  // across four tiles
    ASSERT_TRUE(Run(paint, mask.get()));
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(At(*layer, 63, 63), 0x8000);
    // The group's Undo(true) toggles state. This first call restores the old tiles, and the second
    // call below puts the paint back.
    engine.groups[0]->Undo(true);
    // The check covers 56..71 in both axes, wider than the 8x8 square at 60..67. Untouched pixels
    // in all four tiles must therefore also survive undo unchanged.
    for (int y = 56; y < 72; ++y)
        for (int x = 56; x < 72; ++x) ASSERT_EQ(At(*layer, x, y), 0x1234) << x << "," << y;
    engine.groups[0]->Undo(true);
    EXPECT_EQ(At(*layer, 60, 60), 0x8000);
    EXPECT_EQ(At(*layer, 67, 67), 0x8000);
    // Pixel 68 lies just past the square's last pixel (67), so the redo must leave it at the old
    // fill.
    EXPECT_EQ(At(*layer, 68, 68), 0x1234);
}

TEST_F(Compositions, RefusesWithoutColourSourceAndOpensNoGroup) {
    Pinsel::ComposeBitmap paint;
    auto mask = Square(0, 0, 4);
    // With no colourSource, Begin refuses, so Run returns false before any undo group could be
    // opened.
    EXPECT_FALSE(Run(paint, mask.get()));
    EXPECT_FALSE(engine.IsUndoGroupOpen());
    EXPECT_TRUE(engine.groups.empty());
}

TEST_F(Compositions, SelectionClipsAnOrdinaryLayerButNotAFloatingOne) {
    // The selection plane is cleared and only columns 0..14 are selected. The square at 10..19 is
    // therefore clipped at x = 15: (12,12) gets painted and (17,12) stays 0.
    root.EnsureMask(0);
    root.FillMask(0, 0);
    FillRect(*root.GetPlane(0), 0, 0, 14, 127, 0xFFFF);
    Pinsel::ComposeBitmap paint;
    paint.colourSource = &grey;
    auto mask = Square(10, 10, 10);
    ASSERT_TRUE(Run(paint, mask.get()));
    EXPECT_EQ(At(*layer, 12, 12), 0x8000);
    EXPECT_EQ(At(*layer, 17, 12), 0);

    FBitmap* floating = FBitmap::CreateNBit(64, 64, 0, 16, nullptr);
    layer->AddChild(floating, false);
    Fill(*floating, 0);
    // Making the child an active child of the root makes it floating. Painting on it ignores the
    // selection, so (17,12) is painted this time.
    root.AddActiveChild(floating, false);
    engine.target = floating;
    ASSERT_TRUE(Run(paint, mask.get()));
    EXPECT_EQ(At(*floating, 17, 12), 0x8000);
}

TEST_F(Compositions, LockedTargetStaysUnchanged) {
    layer->editable = false;
    Pinsel::ComposeBitmap paint;
    paint.colourSource = &grey;
    Pinsel::ComposeErase erase;
    auto mask = Square(10, 10, 10);
    // Both runs are made on a non-editable layer and their results are ignored. Only the pixel
    // matters: erase would otherwise turn it white.
    Run(paint, mask.get());
    Run(erase, mask.get());
    EXPECT_EQ(At(*layer, 12, 12), 0);
}

TEST_F(Compositions, EraseToBackgroundOrToTransparency) {
    Pinsel::ComposeErase erase;
    auto mask = Square(10, 10, 10);
    ASSERT_TRUE(Run(erase, mask.get()));
    EXPECT_EQ(At(*layer, 12, 12), 0xFFFF);  // no mask layer: white
    EXPECT_EQ(At(*layer, 30, 30), 0);

    FBitmap* alpha = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
    Fill(*alpha, 0xFFFF);
    // Once the layer has a mask layer, erase writes 0 into the mask inside the coverage instead of
    // painting white. Outside the coverage the mask keeps 0xFFFF.
    layer->SetMaskLayer(alpha, false);
    auto other = Square(40, 40, 10);
    ASSERT_TRUE(Run(erase, other.get()));
    EXPECT_EQ(layer->GetMaskValue({42, 42}), 0);
    EXPECT_EQ(layer->GetMaskValue({60, 60}), 0xFFFF);
}

TEST_F(Compositions, GradationPreviewPaintsCoverageAndStartsTheDrag) {
    GradationLike gradation;
    int clearedPlaced = 0, rebuilt = 0, drags = 0;
    GradationSourceHooks hooks;
    hooks.clearPlaced = [&](FBitmap*) { ++clearedPlaced; };
    hooks.rebuildDistanceMap = [&](FBitmap*, FBitmap*, Pinsel*) { ++rebuilt; };
    // The drag action is returned already done, so StartAid finishes and deletes it as soon as it
    // has started.
    hooks.makeGradationDrag = [&](Pinsel::Owner, bool) {
        ++drags;
        auto* aid = new Pinsel::Aid;
        aid->done = 1;
        return aid;
    };
    InstallGradationSourceHooks(hooks);
    Pinsel::ComposeBitmap paint;
    paint.colourSource = &gradation;
    EXPECT_FALSE(paint.IsPreviewFinal(&engine));
    auto mask = Square(10, 10, 10);
    ASSERT_TRUE(Run(paint, mask.get()));
    // In preview mode the coverage goes into the layer's previewLayer (0xFFFF inside the square, 0
    // outside), while the layer itself stays 0.
    EXPECT_EQ(At(*layer, 12, 12), 0);  // the layer is untouched
    ASSERT_TRUE(layer->previewLayer);
    EXPECT_EQ(layer->previewLayer->GetValueRaw({12, 12}), 0xFFFF);
    EXPECT_EQ(layer->previewLayer->GetValueRaw({30, 30}), 0);
    EXPECT_TRUE(engine.groups.empty());  // a preview is not undoable
    EXPECT_EQ(clearedPlaced, 1);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(engine.editKind, 7);

    // Direct: the gradation paints at once and can be undone.
    paint.SetDirect(&engine, nullptr);
    ASSERT_TRUE(Run(paint, mask.get()));
    EXPECT_EQ(At(*layer, 12, 12), 0x2000);
    EXPECT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(rebuilt, 1);
    // Empty hooks are reinstalled so the lambdas, which capture this test's locals, are not kept
    // past its end.
    InstallGradationSourceHooks(GradationSourceHooks{});
}

TEST(ComposeBitmapParams, SavedBytesCarryNoPointers) {
    Pinsel::ComposeBitmap paint;
    FBitmapSimpleColor source(static_cast<std::uint16_t>(1));
    paint.colourSource = &source;
    paint.secondSource = &source;
    paint.blendType = 0x01020304;
    paint.softEdgeRadius = 7;
    paint.spareFlag = 1;
    BuffArc archive(16, 16);
    paint.SaveParams(archive);
    // The block is exactly 24 bytes and is compared byte for byte. Changing the order or width of
    // any field would break data that was stored earlier.
    ASSERT_EQ(archive.Size(), 24);
    const std::uint8_t expected[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1, 1, 1, 1, 0, 7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(archive.Data(), expected, 24), 0);
}

TEST(ComposeBitmapParams, LoadKeepsLivePointersAndShortBlocksFail) {
    Pinsel::ComposeBitmap paint;
    FBitmapSimpleColor source(static_cast<std::uint16_t>(1));
    paint.colourSource = &source;
    std::uint8_t bytes[24];
    std::memset(bytes, 0xAB, sizeof(bytes));  // garbage in the pointer slots
    bytes[12] = 5, bytes[13] = bytes[14] = bytes[15] = 0;
    bytes[16] = 0, bytes[17] = 0, bytes[18] = 1, bytes[19] = 0;
    bytes[20] = 2, bytes[21] = bytes[22] = bytes[23] = 0;
    MemArc archive(bytes, sizeof(bytes));
    // Loading keeps the live colourSource and leaves secondSource and reserved null, whatever the
    // pointer slots hold. The scalar fields come from their bytes.
    paint.LoadParams(archive);
    EXPECT_EQ(paint.colourSource, &source);
    EXPECT_EQ(paint.secondSource, nullptr);
    EXPECT_EQ(paint.reserved, nullptr);
    EXPECT_EQ(paint.blendType, 5);
    EXPECT_EQ(paint.alphaFlag, 0);
    EXPECT_EQ(paint.spareFlag, 1);
    EXPECT_EQ(paint.softEdgeRadius, 2);

    // A 10-byte block is shorter than the 24 bytes needed, so LoadParams throws ErrBadData. The
    // checks after it show that the values from the earlier load survive.
    MemArc shortArchive(bytes, 10);
    try {
        paint.LoadParams(shortArchive);
        FAIL() << "a short block must fail";
    } catch (Err code) {
        EXPECT_EQ(code, ErrBadData);
    }
    EXPECT_EQ(paint.blendType, 5);
    EXPECT_EQ(paint.softEdgeRadius, 2);
}

}  // namespace
}  // namespace VQ
