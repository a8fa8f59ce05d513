// The filter composition: the undo record by execution mode, the form's
// area and the selection, and undo.

#include "engine/filters/compose_filter.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/filters/point_filters.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/tile_stream_undo.h"
#include "engine/pixels/block_color_convert.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace {

using testing_tools::HostEngine;

// A filter that works through the base (whole-layer) family: mode 0.
class PlainFilter : public Filter {};

// Notes what its run sees and what the composition forwards to it.
class ComposeProbeFilter : public Filter {
public:
    // Records the composition's target, its width and the conversion precision as they are during
    // the run, for the assertions.
    void Execute(Pinsel* engine, const Array<FBitmap*>&, const TmpRect<int>*, const TmpPoint<int>*) override {
        seenTarget = engine->composition->GetTargetLayer(engine);
        seenWidth = seenTarget ? seenTarget->width : -1;
        seenPrecision = GetConversionPrecision();
    }
    void ResetDirect(Pinsel*) override { direct = false; }
    void SetDirect(Pinsel*, FBitmap*) override { direct = true; }
    // Reports not final while direct mode is on, so the tests can see which call was forwarded
    // last.
    bool IsPreviewFinal(Pinsel*) override { return !direct; }
    void NotifyPlugin(std::intptr_t value) override { notified = value; }
    FBitmap* seenTarget = nullptr;
    int seenWidth = 0;
    int seenPrecision = 0;
    bool direct = false;
    std::intptr_t notified = 0;
};

class ComposeFilterTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        InstallEngineFilters();
        // A 128 x 128 16-bit layer filled with 0x1000, the baseline that every unchanged sample is
        // checked against.
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0x1000);
    }
    // An n x n mask inverted from its zero fill and placed at (x, y).
    static std::unique_ptr<FBitmap> Square(int x, int y, int n) {
        std::unique_ptr<FBitmap> mask(FBitmap::CreateNBit(n, n, 0, 16, nullptr));
        mask->Invert(false);
        mask->SetOffset({x, y}, false);
        return mask;
    }
    void Run(ComposeFilter& c, FBitmap* mask) {
        // The composition is set so Begin and Apply find the target through it, and cleared
        // afterwards.
        engine.composition = &c;
        ASSERT_TRUE(c.Begin(&root, &engine));
        c.Apply(&root, &engine, mask, nullptr);
        c.End(&root, &engine);
        engine.composition = nullptr;
    }
    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    HostEngine engine;
};

TEST_F(ComposeFilterTest, PicksTheUndoRecordByExecutionMode) {
    FilterBright bright;
    PlainFilter plain;
    ComposeFilter blocks(&bright), whole(&plain);
    // FilterBright gets the serial record, the plain filter does not, and switching serialUndo off
    // falls back to the ordinary record.
    std::unique_ptr<FBitmap::UndoBase> a(blocks.CreateFilterUndo(&engine, true));
    std::unique_ptr<FBitmap::UndoBase> b(whole.CreateFilterUndo(&engine, true));
    EXPECT_NE(dynamic_cast<FBitmap::UndoFBitmapSerial*>(a.get()), nullptr);
    EXPECT_EQ(dynamic_cast<FBitmap::UndoFBitmapSerial*>(b.get()), nullptr);
    blocks.serialUndo = 0;
    std::unique_ptr<FBitmap::UndoBase> c(blocks.CreateFilterUndo(&engine, true));
    EXPECT_EQ(dynamic_cast<FBitmap::UndoFBitmapSerial*>(c.get()), nullptr);
}

TEST_F(ComposeFilterTest, RunsInsideTheFormAndUndoRestores) {
    FilterBright bright;
    bright.amount = 256;
    for (bool serial : {true, false}) {
        ComposeFilter c(&bright);
        c.serialUndo = serial;
        // A 10 x 10 form at 60..69: (62, 62) lies inside, while (59, 62) and (100, 10) lie
        // outside.
        auto mask = Square(60, 60, 10);
        Run(c, mask.get());
        EXPECT_EQ(At(*layer, 62, 62), 0xFFFF);
        EXPECT_EQ(At(*layer, 59, 62), 0x1000);
        EXPECT_EQ(At(*layer, 100, 10), 0x1000);
        ASSERT_FALSE(engine.groups.empty());
        engine.groups.back()->Undo(true);
        EXPECT_EQ(At(*layer, 62, 62), 0x1000) << serial;
        // Cleared so that each pass undoes its own group.
        engine.groups.clear();
    }
}

TEST_F(ComposeFilterTest, StaysInsideTheSelection) {
    root.EnsureMask(0);
    FBitmap* selection = root.GetPlane(0);
    ASSERT_NE(selection, nullptr);
    // The selection covers 0..63 while the form covers the whole layer, so only the selection
    // limits the negative.
    FillRect(*selection, 0, 0, 63, 63, 0xFFFF);
    FilterNega nega;
    ComposeFilter c(&nega);
    auto mask = Square(0, 0, 128);
    Run(c, mask.get());
    // A grey layer runs the RGB-only negative through RGB and back.
    EXPECT_EQ(At(*layer, 10, 10), 0xEFFF);
    EXPECT_EQ(At(*layer, 70, 70), 0x1000);
}

// With no progress delay and keepGoing off, the run stops early; the top half is written, the
// bottom half is not, and the single undo group restores what was written.
TEST_F(ComposeFilterTest, CancelKeepsWrittenBlocksUnderTheUndo) {
    FilterBright bright;
    bright.amount = 256;
    for (bool serial : {true, false}) {
        ComposeFilter c(&bright);
        c.serialUndo = serial;
        engine.progressDelay = 0;
        engine.keepGoing = false;  // the second step cancels
        auto mask = Square(0, 0, 128);
        Run(c, mask.get());
        EXPECT_EQ(At(*layer, 10, 10), 0xFFFF);
        EXPECT_EQ(At(*layer, 70, 10), 0xFFFF);
        EXPECT_EQ(At(*layer, 10, 70), 0x1000);
        EXPECT_EQ(At(*layer, 70, 70), 0x1000);
        ASSERT_EQ(engine.groups.size(), 1u);
        engine.groups.back()->Undo(true);
        EXPECT_EQ(At(*layer, 10, 10), 0x1000) << serial;
        EXPECT_EQ(At(*layer, 70, 10), 0x1000) << serial;
        engine.groups.clear();
        // Restored for the next pass.
        engine.keepGoing = true;
    }
}

TEST_F(ComposeFilterTest, HiddenOrLockedLayersAreRefused) {
    FilterBright bright;
    ComposeFilter c(&bright);
    engine.composition = &c;
    layer->SetEditable(false);
    // Begin refuses a locked or hidden layer before any undo is made.
    EXPECT_FALSE(c.Begin(&root, &engine));
    layer->SetEditable(true);
    layer->SetVisible(false);
    EXPECT_FALSE(c.Begin(&root, &engine));
    engine.composition = nullptr;
}

TEST_F(ComposeFilterTest, ReducedFilterRunsOnAReducedCopyAndTheTargetComesBack) {
    ComposeProbeFilter probe;
    probe.reduction = 4;
    ComposeFilter c(&probe);
    // Set to 8 so the 16 seen during the run must come from the layer's depth.
    SetConversionPrecision(8);
    auto mask = Square(0, 0, 128);
    Run(c, mask.get());
    EXPECT_NE(probe.seenTarget, layer);
    // 128 / 4 = 32: the probe ran on the reduced copy, and the real target came back afterwards.
    EXPECT_EQ(probe.seenWidth, 32);
    EXPECT_EQ(engine.target, layer);
    EXPECT_EQ(At(*layer, 5, 5), 0x1000);
    // The converters ran at the 16-bit target's precision.
    EXPECT_EQ(probe.seenPrecision, 16);
    // A reduction below 2 makes no copy, so the 8-bit layer itself is the target.
    probe.reduction = 1;
    FBitmap* eight = FBitmap::CreateNBit(64, 64, 0, 8, nullptr);
    root.AddChild(eight, false);
    engine.target = eight;
    SetConversionPrecision(3);
    Run(c, mask.get());
    EXPECT_EQ(probe.seenTarget, eight);
    EXPECT_EQ(probe.seenPrecision, 8);
    EXPECT_EQ(GetConversionPrecision(), 3) << "the precision comes back";
    // Restores the precision the other tests expect.
    SetConversionPrecision(8);
}

TEST_F(ComposeFilterTest, DirectModeAndNotifyAreForwarded) {
    ComposeProbeFilter probe;
    ComposeFilter c(&probe);
    c.SetDirect(&engine, nullptr);
    EXPECT_FALSE(c.IsPreviewFinal(&engine));
    c.ResetDirect(&engine);
    EXPECT_TRUE(c.IsPreviewFinal(&engine));
    TmpRect<int> r(1, 2, 3, 4);
    c.Notify(reinterpret_cast<std::intptr_t>(&r));
    EXPECT_EQ(probe.notified, reinterpret_cast<std::intptr_t>(&r));
    // Without a filter the forwards do nothing and the preview counts as final.
    ComposeFilter none(nullptr);
    none.SetDirect(&engine, nullptr);
    EXPECT_TRUE(none.IsPreviewFinal(&engine));
}

TEST_F(ComposeFilterTest, ReducedCopyAveragesTheLayersOwnPixels) {
    // 130 x 70 halves to 65 x 35.
    std::unique_ptr<FBitmap> rgb(new FBitmapRGB(130, 70, 1, 16, true));
    rgb->ResetMask(0xFFFF, 16);
    ChannelValues white;
    white.SetRGB(WRGBColor(0xFFFF, 0xFFFF, 0xFFFF));
    rgb->Fill(white, false);
    // One black pixel in the first 2 x 2 cell: a quarter darker.
    ChannelValues black;
    black.SetRGB(WRGBColor(0, 0, 0));
    rgb->SetPixel({0, 0}, black, false);
    // A transparent pixel in the next cell does not darken it.
    rgb->mask->SetValueRaw({2, 0}, 0, false);
    rgb->SetPixel({2, 0}, black, false);
    std::unique_ptr<FBitmap> copy(FBitmap::ReducedCopy(rgb.get(), 2));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 65);
    EXPECT_EQ(copy->height, 35);
    ChannelValues v;
    copy->GetPixel({0, 0}, v);
    EXPECT_NEAR(v.values[0], 0xBFFF, 0x101);
    copy->GetPixel({1, 0}, v);
    EXPECT_NEAR(v.values[0], 0xFFFF, 0x101);
    EXPECT_NEAR(copy->GetMaskValue({1, 0}), 0xBFFF, 0x101);
    // A factor of 1, one of 71 (above the 70-row height) and a huge factor all give no copy.
    EXPECT_EQ(FBitmap::ReducedCopy(rgb.get(), 1), nullptr);
    EXPECT_EQ(FBitmap::ReducedCopy(rgb.get(), 71), nullptr);
    EXPECT_EQ(FBitmap::ReducedCopy(rgb.get(), 100000), nullptr);
}

}  // namespace
}  // namespace VQ
