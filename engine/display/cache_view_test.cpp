/*
 * Tests CacheView on a 640×384 sample layer: grid sizes, stale, repaint and outline maps, border
 * flags, deferred update modes, registry membership and pool budget sizing. Each test starts from
 * reset display state.
 */
#include "engine/display/cache_view.h"

#include <gtest/gtest.h>

#include "engine/display/display_conversion.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/testing/sample_layer.h"
#include "engine/pixels/display_tile_pool.h"

namespace {

using IRect = VQ::TmpRect<int>;

class CacheViewTest : public ::testing::Test {
protected:
    CacheViewTest() {
        // Resets the shared display state so the registry count and the pool budget start the same
        // in every test.
        VQ::ResetDisplayStateForTesting();
    }
    // Counts only the bits inside the grid, so a map's padding bits are never counted.
    static int CountSet(const VQ::TileFlagBits& bits) {
        int n = 0;
        for (int y = 0; y < bits.Rows(); ++y)
            for (int x = 0; x < bits.Columns(); ++x) n += bits.TestTile({x, y}) ? 1 : 0;
        return n;
    }
    // Clears every map and border flag so that each check sees the marks of one call only.
    static void Clear(VQ::CacheView& view) {
        view.StaleMap().SetAllBits(false);
        view.RepaintMap().SetAllBits(false);
        view.OutlineStaleMap().SetAllBits(false);
        view.borderTop = view.borderLeft = view.borderRight = view.borderBottom = false;
    }
    VQ::testing_layers::SampleLayer layer{640, 384};
};

TEST_F(CacheViewTest, NewViewIsAllStaleWithBordersOffAndRegisters) {
    VQ::CacheView view(&layer, 0.5, false, true);
    // 640×384 at 0.5 is 320×192 view pixels, i.e. 5×3 tiles of 64; the visible rect has inclusive
    // corners.
    EXPECT_EQ(view.TileColumns(), 5);
    EXPECT_EQ(view.TileRows(), 3);
    EXPECT_EQ(CountSet(view.StaleMap()), 15);
    EXPECT_EQ(CountSet(view.RepaintMap()), 15);
    EXPECT_EQ(CountSet(view.SelectionOutlineMap()), 0);
    EXPECT_FALSE(view.borderTop || view.borderLeft || view.borderRight || view.borderBottom);
    EXPECT_EQ(view.GetVisibleTiles(), IRect(0, 0, 4, 2));
    EXPECT_EQ(VQ::RegisteredViewCount(), 1);
    // SetAll(false) still asks for every margin.
    view.SetAll(false);
    EXPECT_EQ(CountSet(view.StaleMap()), 0);
    EXPECT_TRUE(view.borderTop && view.borderLeft && view.borderRight && view.borderBottom);
}

// The start budget holds about 20 rendered tiles, fewer than a window
// shows: the first view grows it, unless a budget was chosen before.
TEST_F(CacheViewTest, FirstViewGrowsTheRenderedTilePoolUnlessABudgetWasChosen) {
    VQ::ViewTilePool& pool = VQ::ViewTilePool::Instance();
    {
        VQ::CacheView view(&layer, 1.0, false, true);
        EXPECT_EQ(VQ::GetViewTileCacheSize(), VQ::kViewRenderedTileBudget);
        // The default budget is the tile count shifted by 14: four 4096-byte blocks per rendered
        // tile.
        EXPECT_EQ(pool.Budget(), VQ::kViewRenderedTileBudget << 14);
    }
    // 1, the start value 20 and four times the default are each kept as chosen.
    for (int chosen : {1, 20, 4 * VQ::kViewRenderedTileBudget}) {
        VQ::ResetDisplayStateForTesting();
        VQ::SetViewTileCacheSize(chosen);
        VQ::CacheView view(&layer, 1.0, false, true);
        EXPECT_EQ(VQ::GetViewTileCacheSize(), chosen);
        EXPECT_EQ(pool.Budget(), chosen << 14);
    }
    VQ::ResetDisplayStateForTesting();
    // Restores the start size so later tests see the default.
    VQ::SetViewTileCacheSize(20);
}

TEST_F(CacheViewTest, ViewLeavesTheRegistryWhenDestroyed) {
    { VQ::CacheView view(&layer, 1.0, false, true); }
    EXPECT_EQ(VQ::RegisteredViewCount(), 0);
}

TEST_F(CacheViewTest, HalfScaleStaleAndRepaintMarksDifferByOneViewPixel) {
    VQ::CacheView view(&layer, 0.5, false, true);
    Clear(view);
    // Layer 0..127 at 0.5 is view 0..63, one stale tile; the repaint mark reaches one pixel
    // further, into a 2×2 block.
    view.SetPixelRect(IRect(0, 0, 127, 127), true);
    EXPECT_EQ(CountSet(view.StaleMap()), 1);
    EXPECT_TRUE(view.StaleMap().TestTile({0, 0}));
    Clear(view);
    view.MarkRepaintPixelRect(IRect(0, 0, 127, 127), true);
    EXPECT_EQ(CountSet(view.StaleMap()), 0);
    EXPECT_EQ(CountSet(view.RepaintMap()), 4);
}

TEST_F(CacheViewTest, SmoothViewGrowsMarksByOneLayerPixel) {
    VQ::CacheView view(&layer, 1.0, true, true);
    Clear(view);
    // Layer pixel (63, 63) at scale 1 reaches view pixels 62..64: four tiles.
    view.SetAtPixel({63, 63}, true);
    EXPECT_EQ(CountSet(view.StaleMap()), 4);
    Clear(view);
    // Pending marks never grow: (63, 63) .. (64, 64) still spans four tiles,
    // (62, 62) .. (63, 63) only one.
    view.MarkPendingPixelRect(IRect(62, 62, 62, 62), true);
    EXPECT_EQ(CountSet(view.OutlineStaleMap()), 1);
}

TEST_F(CacheViewTest, RowDeferredMarksReachTheMapsRowByRow) {
    VQ::CacheView view(&layer, 1.0, false, true);
    Clear(view);
    view.SetUpdateMode(VQ::CacheView::UpdateByRows);
    // Both marks are on tile row 0 and are only queued, so ChangedTiles holds 2 entries and the
    // maps stay empty.
    view.SetPixelRect(IRect(0, 0, 10, 10), true);
    view.SetPixelRect(IRect(70, 0, 80, 10), true);
    EXPECT_EQ(CountSet(view.StaleMap()), 0);
    EXPECT_EQ(view.ChangedTiles().size(), 2u);
    // A mark on row 1 flushes row 0's two tiles and queues its own; switching to immediate mode
    // flushes that one too, giving 3.
    view.SetPixelRect(IRect(0, 64, 10, 70), true);
    EXPECT_EQ(CountSet(view.StaleMap()), 2);
    EXPECT_TRUE(view.RepaintMap().TestTile({1, 0}));
    EXPECT_EQ(view.ChangedTiles().size(), 1u);
    view.SetUpdateMode(VQ::CacheView::UpdateImmediate);
    EXPECT_EQ(CountSet(view.StaleMap()), 3);
    EXPECT_TRUE(view.ChangedTiles().empty());
}

TEST_F(CacheViewTest, DeferredHugeMarkListsOnlyTilesOfTheGrid) {
    VQ::CacheView view(&layer, 4.0, false, true);
    Clear(view);
    view.SetUpdateMode(VQ::CacheView::UpdateByColumns);
    // At scale 4 this rect would overflow if scaled as is; the queue still holds only the grid's
    // tiles.
    view.SetPixelRect(IRect(-2000000000, -2000000000, 2000000000, 2000000000), true);
    EXPECT_EQ(static_cast<int>(view.ChangedTiles().size()), view.TileColumns() * view.TileRows());
}

TEST_F(CacheViewTest, RepaintMarksSetBorderFlags) {
    struct Case {
        IRect rect;
        bool top, left, right, bottom;
    };
    const Case cases[] = {
        {IRect(-50, -50, -10, -10), true, false, false, false},  // above and left: only the top
        {IRect(-50, 10, -10, 20), false, true, false, false},
        {IRect(600, 300, 700, 400), false, false, true, true},
        {IRect(10, 10, 20, 20), false, false, false, false},
    };
    VQ::CacheView view(&layer, 1.0, false, true);
    for (const Case& c : cases) {
        Clear(view);
        view.MarkRepaintPixelRect(c.rect, true);
        EXPECT_EQ(view.borderTop, c.top) << c.rect.x1;
        EXPECT_EQ(view.borderLeft, c.left) << c.rect.x1;
        EXPECT_EQ(view.borderRight, c.right) << c.rect.x1;
        EXPECT_EQ(view.borderBottom, c.bottom) << c.rect.x1;
    }
}

TEST_F(CacheViewTest, LayerChangesReachARegisteredView) {
    VQ::CacheView view(&layer, 2.0, false, true);
    // Only a cache added to the layer receives its invalidations; it is removed before the view is
    // destroyed.
    layer.AddCache(&view, false);
    Clear(view);
    // 0..31 at scale 2 is view 0..63: one tile.
    layer.InvalidateRect(IRect(0, 0, 31, 31), true);
    EXPECT_EQ(CountSet(view.StaleMap()), 1);
    layer.InvalidateAll(true);
    EXPECT_EQ(CountSet(view.StaleMap()), view.TileColumns() * view.TileRows());
    layer.RemoveCache(&view, false, false);
}

TEST_F(CacheViewTest, OutlinesAreRepaintedAndFollowADrag) {
    VQ::CacheView view(&layer, 1.0, false, true);
    Clear(view);
    view.SelectionOutlineMap().SetTileBit({1, 1}, true);
    view.FloatingOutlineMap().SetTileBit({3, 2}, true);
    // FlushPending turns the outline tiles into repaint marks: one each.
    view.FlushPending();
    EXPECT_EQ(CountSet(view.RepaintMap()), 2);
    Clear(view);
    // A drag 10 pixels left marks the selection tile and its left neighbour in both maps, but
    // marks the floating tile's neighbour for repaint only.
    view.RenderPending({-10, 0});
    EXPECT_TRUE(view.RepaintMap().TestTile({0, 1}));
    EXPECT_TRUE(view.OutlineStaleMap().TestTile({0, 1}));
    EXPECT_TRUE(view.OutlineStaleMap().TestTile({1, 1}));
    EXPECT_TRUE(view.RepaintMap().TestTile({2, 2}));
    EXPECT_FALSE(view.OutlineStaleMap().TestTile({2, 2}));
    // The last tile of the grid alone, then every tile (with the maps' padding).
    const VQ::TmpPoint<int> last(view.TileColumns() - 1, view.TileRows() - 1);
    Clear(view);
    view.SelectionOutlineMap().SetAllBits(false);
    view.FloatingOutlineMap().SetAllBits(false);
    view.FloatingOutlineMap().SetTileBit(last, true);
    view.FlushPending();
    EXPECT_EQ(CountSet(view.RepaintMap()), 1);
    EXPECT_TRUE(view.RepaintMap().TestTile(last));
    Clear(view);
    view.SelectionOutlineMap().SetAllBits(true);
    view.FlushPending();
    EXPECT_EQ(CountSet(view.RepaintMap()), view.TileColumns() * view.TileRows());
}

TEST_F(CacheViewTest, VisibleTilesAreClampedAndPullTheCursorIn) {
    VQ::CacheView view(&layer, 1.0, false, true);
    view.SetVisibleTiles(IRect(-3, 2, 50, 40));
    // The 10×6 grid clamps (-3, 2)..(50, 40) to (0, 2)..(9, 5), and the cursor moves to its
    // top-left corner.
    EXPECT_EQ(view.GetVisibleTiles(), IRect(0, 2, 9, 5));
    EXPECT_EQ(view.GetCursor(), (VQ::TmpPoint<int>{0, 2}));
}

TEST_F(CacheViewTest, ZoomChangeAndResizeRebuildTheGrid) {
    VQ::CacheView view(&layer, 1.0, false, true);
    view.SetScale(0.25);
    view.RebuildMaps();
    // At 0.25 the layer is 160×96 view pixels: 3×2 tiles.
    EXPECT_EQ(view.TileColumns(), 3);
    EXPECT_EQ(view.TileRows(), 2);
    layer.width = 1280;
    view.FitToLayer();
    // At 1280 wide the grid has 5 view columns and 20 layer tiles; the rebuilt map starts fully
    // stale: 5×2 = 10.
    EXPECT_EQ(view.TileColumns(), 5);
    EXPECT_EQ(view.Bits().Columns(), 20);
    EXPECT_EQ(CountSet(view.StaleMap()), 10);
}

TEST_F(CacheViewTest, SwitchesRepaintEverything) {
    VQ::CacheView view(&layer, 1.0, false, true);
    Clear(view);
    // Preview mode -1 marks nothing, while turning reduction off marks all 10×6 = 60 tiles.
    view.SetPreviewMode(-1);
    EXPECT_EQ(CountSet(view.StaleMap()), 0);
    view.SetReduction(false);
    EXPECT_EQ(CountSet(view.StaleMap()), 60);
    Clear(view);
    VQ::SetDisplayDither8(true);
    EXPECT_EQ(CountSet(view.RepaintMap()), 60);
    Clear(view);
    // Setting dither to the value it already has marks nothing; the final call restores the
    // default.
    VQ::SetDisplayDither8(true);
    EXPECT_EQ(CountSet(view.RepaintMap()), 0);
    VQ::SetDisplayDither8(false);
}

}  // namespace
