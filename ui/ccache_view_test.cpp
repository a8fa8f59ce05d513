// The view holder: settings kept across attachments, zoom snapping, and the
// fit of the dialog preview.

#include "ui/ccache_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/display/display_conversion.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "ui/cache_view_widget.h"

namespace VQ {
namespace {

class CCacheViewTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        ResetDisplayStateForTesting();
    }
    FBitmapRoot root{256, 128};
};

TEST_F(CCacheViewTest, SettingsSurviveAttach) {
    CCacheView holder;
    holder.SetZoom(2.5, 3, 4);
    holder.SetGridSpacingX(8);
    holder.SetShowGrid(true);
    holder.SetSnapToGrid(true);
    holder.smooth = true;
    EXPECT_EQ(holder.ZoomInFactor(), 1);  // without a view the factors wait
    ASSERT_TRUE(holder.Attach(&root, false));
    CacheView* view = holder.View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetScale(), 2.5);
    EXPECT_EQ(view->gridX, 8.0f);
    EXPECT_TRUE(view->showGrid);
    EXPECT_TRUE(view->snap);
    EXPECT_TRUE(view->IsSmooth());
    EXPECT_TRUE(view->showPaths);  // drawn whatever the holder's switch says
    EXPECT_EQ(holder.ZoomInFactor(), 2);
    EXPECT_EQ(root.caches.Find(view), 0);
    // Detach(true) resets the zoom and grid but not the snap.
    holder.Detach(true);
    EXPECT_EQ(root.caches.Count(), 0);
    EXPECT_EQ(holder.Zoom(), 1.0);
    EXPECT_EQ(holder.GridX(), 16.0f);
    EXPECT_FALSE(holder.IsGridShown());
    EXPECT_TRUE(holder.Snap());
}

TEST_F(CCacheViewTest, ZoomSnapsToThirdsAndKeepsTheFactors) {
    CCacheView holder;
    holder.Attach(&root, true);
    struct Case {
        double asked, stored;
        int in, out;
    };
    for (const Case& c : {Case{0.335, 1.0 / 3.0, 1, 3}, Case{0.339, 0.339, 1, 2}, Case{0.665, 2.0 / 3.0, 1, 1},
                          Case{2.5, 2.5, 2, 1}, Case{1.0, 1.0, 1, 1}}) {
        holder.SetZoom(c.asked, -1, -1);
        EXPECT_EQ(holder.Zoom(), c.stored) << c.asked;
        EXPECT_EQ(holder.GetZoom(), c.stored) << c.asked;
        EXPECT_EQ(holder.ZoomInFactor(), c.in) << c.asked;
        EXPECT_EQ(holder.ZoomOutDivisor(), c.out) << c.asked;
    }
    holder.SetZoom(0.5, -1, -1);
    EXPECT_EQ(holder.PreviousZoom(), 1.0);
    holder.View()->RepaintMap().SetAllBits(false);
    holder.SetZoom(0.5, -1, -1);  // the same zoom again changes nothing
    EXPECT_EQ(holder.PreviousZoom(), 1.0);
    EXPECT_FALSE(holder.View()->RepaintMap().TestTile({0, 0}));
    holder.SetGridSpacingX(16.0f);  // the value the view has: no repaint
    EXPECT_FALSE(holder.View()->RepaintMap().TestTile({0, 0}));
    holder.SetGridSpacingX(10.0f);
    EXPECT_TRUE(holder.View()->RepaintMap().TestTile({0, 0}));
}

TEST_F(CCacheViewTest, ZoomOfZeroOrLessIsRefused) {
    CCacheView holder;
    holder.Attach(&root, true);
    holder.SetZoom(2.5, 3, 4);
    for (double z : {0.0, -1.0, -0.0, std::nan("")}) {
        EXPECT_FALSE(holder.SetZoom(z, 7, 8)) << z;
        EXPECT_EQ(holder.Zoom(), 2.5) << z;
        EXPECT_EQ(holder.GetZoom(), 2.5) << z;
        EXPECT_EQ(holder.ZoomInFactor(), 2) << z;
        EXPECT_EQ(holder.PreviousZoom(), 1.0) << z;
    }
    EXPECT_TRUE(holder.SetZoom(0.25, -1, -1));
}

TEST(PreviewFit, FitsTheLayerIntoTheControl) {
    const PreviewFit f = FitPreview(200, 100, 400, 400);
    EXPECT_TRUE(f.fit);
    EXPECT_DOUBLE_EQ(f.zoom, 0.2325);
    EXPECT_EQ(f.origin, QPoint(53, 3));
}

TEST(PreviewFit, TinyControlsAndEmptyLayersAreNotFitted) {
    // min((w - 7) / W, (h - 7) / H) would be 0, negative, or divide by 0.
    struct Case {
        int w, h, W, H;
    };
    for (const Case& c : {Case{7, 100, 400, 400}, Case{100, 3, 400, 400}, Case{0, 0, 400, 400},
                          Case{200, 100, 0, 400}, Case{200, 100, 400, 0}, Case{200, 100, -5, 10}}) {
        const PreviewFit f = FitPreview(c.w, c.h, c.W, c.H);
        EXPECT_FALSE(f.fit) << c.w << "x" << c.h << " " << c.W << "x" << c.H;
        EXPECT_EQ(f.zoom, 1.0);
    }
    // A huge layer in a small control still gets a usable positive zoom.
    const PreviewFit f = FitPreview(20, 20, 1 << 20, 1 << 20);
    EXPECT_TRUE(f.fit);
    EXPECT_EQ(f.zoom, CDlgCacheViewFrame::kMinFitZoom);
}

}  // namespace
}  // namespace VQ
