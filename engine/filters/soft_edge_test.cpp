// The soft edge (alone and in the paint and selection compositions) and the
// layer histogram.

#include "engine/filters/soft_edge.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/filters/filter_dot.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/compositions.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace soft_edge_test {

using testing_tools::HostEngine;

// Provides a 128 x 128 16-bit layer in a root, filled with 0. It is both the engine's target and
// its guide layer, so tests can check the target comes back unchanged.
class SoftEdgeTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        InstallEngineFilters();
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0);
    }
    // Builds an n x n 16-bit mask made by inverting its initial samples and placed at (x, y).
    static std::unique_ptr<FBitmap> Square(int x, int y, int n) {
        std::unique_ptr<FBitmap> mask(FBitmap::CreateNBit(n, n, 0, 16, nullptr));
        mask->Invert(false);
        mask->SetOffset({x, y}, false);
        return mask;
    }
    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    HostEngine engine;
};

// SoftEdgeSteps is the radius divided by 10, and 0 for non-positive radii: 9 gives 0, 10 gives 1,
// 25 gives 2, -3 gives 0.
TEST(SoftEdgeSteps, TenthOfTheRadius) {
    EXPECT_EQ(SoftEdgeSteps(9), 0);
    EXPECT_EQ(SoftEdgeSteps(10), 1);
    EXPECT_EQ(SoftEdgeSteps(25), 2);
    EXPECT_EQ(SoftEdgeSteps(-3), 0);
}

// The coverage is a solid square from 30 to 69. A paint composition is installed to check that
// SoftEdge restores it.
TEST_F(SoftEdgeTest, SoftensALayerAndPutsTheEngineBack) {
    std::unique_ptr<FBitmap> coverage(FBitmap::CreateNBit(100, 100, 0, 16, nullptr));
    FillRect(*coverage, 30, 30, 69, 69, 0xFFFF);
    Pinsel::ComposeBitmap paint;
    engine.composition = &paint;
    // The second radius blurs the already softened coverage again. The checks are loose enough to
    // hold after both passes.
    for (int radius : {4, 12}) {
        ASSERT_TRUE(SoftEdge(&engine, &root, coverage.get(), radius)) << radius;
        EXPECT_EQ(engine.target, layer);
        EXPECT_EQ(engine.composition, &paint);
        EXPECT_EQ(engine.pendingForm, nullptr);
        // The centre is 20 pixels inside the square, so it stays nearly full.
        EXPECT_GT(At(*coverage, 50, 50), 0xF000) << radius;
        // On the square's border the blur leaves about half coverage, strictly between a quarter
        // and three quarters.
        const int edge = At(*coverage, 30, 50);
        EXPECT_GT(edge, 0x4000) << radius;
        EXPECT_LT(edge, 0xC000) << radius;
        // Three pixels outside the square gain some coverage, but less than at the border.
        EXPECT_GT(At(*coverage, 27, 50), 0) << radius;
        EXPECT_LT(At(*coverage, 27, 50), edge) << radius;
        // 25 pixels away from the square nothing reaches.
        EXPECT_EQ(At(*coverage, 5, 5), 0) << radius;
    }
    // No content: nothing to do, and that is no failure.
    std::unique_ptr<FBitmap> empty(FBitmap::CreateNBit(50, 50, 0, 16, nullptr));
    // Empty content gives empty bounds. The call still answers true and writes nothing.
    EXPECT_TRUE(SoftEdge(&engine, &root, empty.get(), 5));
    EXPECT_EQ(At(*empty, 25, 25), 0);
    // Cleared because paint is a local; the engine would otherwise keep a pointer to it after the
    // test.
    engine.composition = nullptr;
}

// With no progress delay and keepGoing off, the run is cancelled. SoftEdge must answer false yet
// still restore the target and composition.
TEST_F(SoftEdgeTest, CancelAnswersFalseAndRestoresTheEngine) {
    std::unique_ptr<FBitmap> coverage(FBitmap::CreateNBit(300, 300, 0, 16, nullptr));
    FillRect(*coverage, 30, 30, 269, 269, 0xFFFF);
    engine.progressDelay = 0;
    engine.keepGoing = false;
    Pinsel::ComposeBitmap paint;
    engine.composition = &paint;
    EXPECT_FALSE(SoftEdge(&engine, &root, coverage.get(), 6));
    EXPECT_EQ(engine.target, layer);
    EXPECT_EQ(engine.composition, &paint);
    // A failed soft edge paints nothing.
    engine.log.clear();
    // The paint composition with a soft edge of 6 goes through the same cancelled blur. The layer
    // must stay 0 where the square lies.
    paint.softEdgeRadius = 6;
    paint.colourSource = layer;  // any source: nothing may be painted
    ASSERT_TRUE(paint.Begin(&root, &engine));
    auto mask = Square(40, 40, 20);
    paint.Apply(&root, &engine, mask.get(), nullptr);
    paint.End(&root, &engine);
    EXPECT_EQ(At(*layer, 50, 50), 0);
    engine.composition = nullptr;
}

// Paints white through a 20 x 20 square at (40, 40) with soft edge 3, then selects through the
// same square. Both results must show a soft rim.
TEST_F(SoftEdgeTest, PaintAndSelectionCompositionsUseASoftenedMask) {
    FBitmapSimpleColor white(static_cast<std::uint16_t>(0xFFFF));
    Pinsel::ComposeBitmap paint;
    paint.colourSource = &white;
    paint.softEdgeRadius = 3;
    engine.composition = &paint;
    ASSERT_TRUE(paint.Begin(&root, &engine));
    auto mask = Square(40, 40, 20);
    paint.Apply(&root, &engine, mask.get(), nullptr);
    paint.End(&root, &engine);
    // The mask keeps its offset, which shows the softening worked on a copy and not on the mask
    // itself.
    EXPECT_EQ(mask->offset, TmpPoint<int>(40, 40));
    EXPECT_GT(At(*layer, 50, 50), 0xF000);
    // x = 38 is two pixels left of the square's edge at 40. It gets some paint, but under half.
    EXPECT_GT(At(*layer, 38, 50), 0);  // two pixels outside the shape
    EXPECT_LT(At(*layer, 38, 50), 0x8000);
    // Twenty pixels outside the square gets no paint.
    EXPECT_EQ(At(*layer, 20, 50), 0);

    // The selection composition writes into the root's plane 0, which is read back below.
    Pinsel::ComposeSelection select;
    select.softEdgeRadius = 3;
    engine.composition = &select;
    ASSERT_TRUE(select.Begin(&root, &engine));
    select.Apply(&root, &engine, mask.get(), nullptr);
    select.End(&root, &engine);
    FBitmap* channel = root.GetPlane(0);
    ASSERT_NE(channel, nullptr);
    EXPECT_GT(channel->GetValue({50, 50}), 0xF000);
    const int rim = channel->GetValue({38, 50});
    EXPECT_GT(rim, 0);
    EXPECT_LT(rim, 0x8000);
    engine.composition = nullptr;

    // The softened copy is grown by the radius on every side.
    bool ok = false;
    // With radius 5 the 20-pixel mask grows to 20 + 2 * 5 = 30 wide, at offset 40 - 5 = 35. Radius
    // 0 gives no copy, and ok stays true.
    std::unique_ptr<FBitmap> soft(SoftenedMask(&engine, &root, mask.get(), 5, ok));
    ASSERT_TRUE(ok);
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->width, 30);
    EXPECT_EQ(soft->offset, TmpPoint<int>(35, 35));
    std::unique_ptr<FBitmap> none(SoftenedMask(&engine, &root, mask.get(), 0, ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(none, nullptr);
}

TEST_F(SoftEdgeTest, HistogramOfTheTargetOrOfTheFloatingLayerInside) {
    std::vector<std::uint32_t> counts(256 * 5, 0);
    int histograms = 0, samples = 0;
    HostEngine none;
    // An engine without a target answers false.
    EXPECT_FALSE(LayerHistogram(&none, counts.data(), histograms, samples, false, false, 0));

    // The top half of the layer is 0x8000, and the mask selects only the top quarter. Bin 0x80
    // therefore counts 128 * 32 pixels, and bin 0 counts none, because the zero bottom half lies
    // outside the selection.
    FillRect(*layer, 0, 0, 127, 63, 0x8000);
    root.EnsureMask(0);
    FillRect(*root.GetPlane(0), 0, 0, 127, 31, 0xFFFF);  // the top quarter
    ASSERT_TRUE(LayerHistogram(&engine, counts.data(), histograms, samples, false, false, 0));
    EXPECT_EQ(counts[0x80], 128u * 32u);
    EXPECT_EQ(counts[0], 0u);

    // A floating layer being edited inside the target: its own, in RGB.
    FBitmap* floating = new FBitmapRGB(16, 16, 1, 16, true);
    ChannelValues red;
    red.SetRGB(WRGBColor(0xFFFF, 0, 0));
    floating->Fill(red, false);
    layer->AddChild(floating, false);
    root.AddActiveChild(floating, false);
    std::fill(counts.begin(), counts.end(), 0u);
    ASSERT_TRUE(LayerHistogram(&engine, counts.data(), histograms, samples, true, false, ColorModeGray));
    EXPECT_EQ(histograms, 4);  // combined and three channels: RGB whatever was asked
    // The second histogram, red, has all 256 pixels at 0xFF. The fourth, blue, has all 256 at 0.
    EXPECT_EQ(counts[256 + 0xFF], 256u);
    EXPECT_EQ(counts[3 * 256 + 0], 256u);
}

}  // namespace soft_edge_test
}  // namespace VQ
