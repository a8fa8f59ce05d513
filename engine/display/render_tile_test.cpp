// Scale levels, the pool of rendered view tiles and the overlays of one
// rendered tile, on small layer trees.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/core/fcolor.h"
#include "engine/display/cache_view.h"
#include "engine/display/cache_view_level.h"
#include "engine/display/display_conversion.h"
#include "engine/layers/testing/sample_layer.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/pixels/block_color_convert.h"
#include "engine/pixels/display_tile_pool.h"

namespace VQ {
namespace {

// Tests run with display conversion off, so output bytes follow the raw values. The tile cache
// size is set to 20 before and after each test because several tests change it.
class RenderTileTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        ResetDisplayStateForTesting();
        SetDisplayColorMode(DisplayColorNone);
        SetViewTileCacheSize(20);
    }
    void TearDown() override {
        SetViewTileCacheSize(20);
        TiledLayerTest::TearDown();
    }
    // A root of gray pixels: a ramp in the first tile, then a flat grey.
    FBitmap* AddPicture(FBitmapRoot& root) {
        FBitmap* layer = FBitmap::CreateNBit(root.width, root.height, 0, 8, nullptr);
        Fill(*layer, 0x8080);
        // The ramp value (x × 4 + y) × 257 puts the same byte in both halves; at (10, 3) it is 43
        // × 257, which the cache test reads back as red 43.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>((x * 4 + y) * 257), false);
        layer->InvalidateAll(true);
        root.AddChild(layer, false);
        return layer;
    }
    static std::uint8_t Red(const PixBlk8Triple& t, int x, int y) { return t.red.GetPixel(x, y); }
    // Compares all three planes pixel by pixel over a full 64 × 64 tile.
    static bool Same(const PixBlk8Triple& a, const PixBlk8Triple& b) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (a.red.GetPixel(x, y) != b.red.GetPixel(x, y) || a.green.GetPixel(x, y) != b.green.GetPixel(x, y) ||
                    a.blue.GetPixel(x, y) != b.blue.GetPixel(x, y))
                    return false;
        return true;
    }
};

// Each case checks the grid size per scale, that GetCell is null one column past the last, and
// non-null at the last cell.
TEST_F(RenderTileTest, LevelCellCountsFollowTheZoom) {
    testing_layers::SampleLayer layer(192, 128);  // 3 x 2 tiles
    struct Case {
        double scale;
        int cols, rows;
    };
    for (const Case& c : {Case{0.5, 2, 2}, Case{2.0, 7, 5}, Case{1.0, 3, 2}}) {
        CacheViewLevel level(&layer, 1, c.scale);
        EXPECT_EQ(level.Columns(), c.cols) << c.scale;
        EXPECT_EQ(level.Rows(), c.rows) << c.scale;
        EXPECT_EQ(level.Count(), c.cols * c.rows);
        EXPECT_EQ(level.GetCell({c.cols, 0}), nullptr);
        EXPECT_NE(level.GetCell({c.cols - 1, c.rows - 1}), nullptr);
    }
}

// Uniform blocks cost nothing, and each stored plane costs 4096 bytes. Under the 16384-byte
// budget, a fifth stored plane (5 × 4096) is over the limit, so the least recent record, a's, is
// dropped, leaving b's two planes.
TEST_F(RenderTileTest, PoolEvictsLeastRecentUnderTheBudgetAndUniformBlocksAreFree) {
    SetViewTileCacheSize(1);  // 16384 bytes, two records
    ViewTilePool& pool = ViewTilePool::Instance();
    PixBlk8 stored;
    stored.WritableData(true);
    CacheViewCell a, b;
    SetBlock(a, PixBlk8(0x4040), 0);
    SetBlock(a, PixBlk8(0xFFFF), 3);
    EXPECT_EQ(pool.BytesCharged(), 0);
    for (int i = 0; i < 3; ++i) SetBlock(a, stored, i);
    EXPECT_EQ(pool.BytesCharged(), 3 * 4096);
    SetBlock(b, stored, 0);
    EXPECT_EQ(pool.BytesCharged(), 4 * 4096);
    ASSERT_NE(a.record, nullptr);
    SetBlock(b, stored, 1);  // over budget: the least recent record goes
    EXPECT_EQ(a.record, nullptr);
    EXPECT_EQ(pool.BytesCharged(), 2 * 4096);
    PixBlk8 out;
    EXPECT_FALSE(GetBlock(a, 0, out));
    EXPECT_TRUE(GetBlock(b, 1, out));
    EXPECT_TRUE(out.HasStorage());
    SetBlock(b, PixBlk8(0), 1);  // storage back to uniform gives its bytes back
    EXPECT_EQ(pool.BytesCharged(), 4096);
}

// The first render composes and the second reads the record, so the count stays 1. With room for
// two records, rendering tiles 0 to 3 leaves records only for 2 and 3. A zero budget stores
// nothing, so each of the three renders composes, giving composed + 4 in all.
TEST_F(RenderTileTest, TakenRecordsAndAZeroBudgetComposeAgainWithTheSamePixels) {
    FBitmapRoot root(256, 64);
    AddPicture(root);
    CacheView view(&root, 1.0, false, true);
    PixBlk8Triple first, again;
    view.RenderTile({0, 0}, first);
    view.RenderTile({0, 0}, again);
    EXPECT_EQ(view.ComposedTiles(), 1);
    EXPECT_TRUE(Same(first, again));
    EXPECT_EQ(Red(first, 10, 3), 43);

    SetViewTileCacheSize(1);  // two records for four tiles
    view.Refresh();
    PixBlk8Triple t;
    for (int x = 0; x < 4; ++x) view.RenderTile({x, 0}, t);
    const int composed = view.ComposedTiles();
    view.RenderTile({3, 0}, t);
    EXPECT_EQ(view.ComposedTiles(), composed);
    view.RenderTile({0, 0}, again);  // not stale, but its record went to tile 2
    EXPECT_EQ(view.ComposedTiles(), composed + 1);
    EXPECT_TRUE(Same(first, again));

    SetViewTileCacheSize(0);
    view.Refresh();
    for (int i = 0; i < 3; ++i) view.RenderTile({0, 0}, again);
    EXPECT_EQ(view.ComposedTiles(), composed + 4);
    EXPECT_TRUE(Same(first, again));
}

// Compares the 16-bit and byte routes with reduction off, at one enlargement and two reductions;
// red may differ by up to 2.
TEST_F(RenderTileTest, ByteRouteFollowsTheSixteenBitRoute) {
    FBitmapRoot root(128, 128);
    AddPicture(root);
    for (double scale : {2.5, 0.5, 0.3}) {
        CacheView wide(&root, scale, true, true), narrow(&root, scale, true, false);
        wide.SetReduction(false);
        narrow.SetReduction(false);
        PixBlk8Triple a, b;
        wide.RenderTile({0, 0}, a);
        narrow.RenderTile({0, 0}, b);
        int worst = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) worst = std::max(worst, std::abs(Red(a, x, y) - Red(b, x, y)));
        EXPECT_LE(worst, 2) << scale;
    }
}

// A layer whose pixels, when read, repaint every view, as the colour tables
// do when the first composition builds them.
class RepaintingLayer : public testing_layers::SampleLayer {
public:
    using SampleLayer::SampleLayer;
    // Every read repaints all views, which deletes the view's levels while a tile is being
    // composed.
    void GetTileRaw(PixBlk16& out, TmpPoint<int> p) override {
        ++reads;
        RepaintAllViews();
        SampleLayer::GetTileRaw(out, p);
    }
    void ReadRectRaw(TmpPoint<int> at, TmpPoint<int> into, int w, int h, CoveragePlane16& buffer) override {
        ++reads;
        RepaintAllViews();
        SampleLayer::ReadRectRaw(at, into, w, h, buffer);
    }
    int reads = 0;
};

// The view must still hold exactly one level after composing two tiles whose layer reads repainted
// it.
TEST_F(RenderTileTest, AViewRefreshedWhileItsTileComposesKeepsWorking) {
    RepaintingLayer layer(128, 64);
    layer.FillRect(0, 0, 127, 63, 0x7070);
    CacheView view(&layer, 1.0, false, true);
    PixBlk8Triple out;
    for (int x = 0; x < 2; ++x) view.RenderTile({x, 0}, out);
    ASSERT_GT(layer.reads, 0);
    EXPECT_EQ(view.LevelCount(), 1);
}

// A cyan separation preview must change an RGB picture but leave a gray one as it was.
TEST_F(RenderTileTest, PrintingSimulationOnlyOnRgbRoots) {
    // The root takes its colour space from its layers.
    for (int mode : {ColorModeGray, ColorModeRGB}) {
        FBitmapRoot root(64, 64);
        FBitmap* layer = mode == ColorModeRGB ? new FBitmapRGB(64, 64, 0, 8, true)
                                              : FBitmap::CreateNBit(64, 64, 0, 8, nullptr);
        ChannelValues colour;
        colour.count = mode == ColorModeRGB ? 3 : 1;
        for (int c = 0; c < colour.count; ++c) colour.values[c] = 0x3030;
        layer->Fill(colour, false);
        root.AddChild(layer, false);
        CacheView view(&root, 1.0, false, true);
        PixBlk8Triple plain, simulated;
        view.RenderTile({0, 0}, plain);
        view.SetPreviewMode(SeparationCyan);
        view.Refresh();
        view.RenderTile({0, 0}, simulated);
        EXPECT_EQ(Same(plain, simulated), mode == ColorModeGray) << mode;
    }
}

// The layer covers only the left tile of a 128-wide root. The clear right tile equals the
// checkerboard both before and after all channels are switched off.
TEST_F(RenderTileTest, CheckerboardUnderTransparencyAndChannelSwitches) {
    FBitmapRoot root(128, 64);
    FBitmap* layer = FBitmap::CreateNBit(64, 64, 0, 8, nullptr);  // the right tile stays clear
    Fill(*layer, 0xC0C0);
    root.AddChild(layer, false);
    CacheView view(&root, 1.0, false, true);
    PixBlk8Triple clear, opaque;
    view.RenderTile({1, 0}, clear);
    EXPECT_TRUE(Same(clear, view.checkerboard));
    view.showRed = view.showGreen = view.showBlue = false;
    view.RenderTile({0, 0}, opaque);
    EXPECT_EQ(Red(opaque, 5, 5), 0);
    EXPECT_EQ(opaque.green.GetPixel(40, 9), 0);
    view.RenderTile({1, 0}, clear);
    EXPECT_TRUE(Same(clear, view.checkerboard));
}

// Covers the preview shading, the selection ants, the floating outline and the grid in turn, each
// time against the plain render.
TEST_F(RenderTileTest, PreviewShadingAntsFloatingOutlinesAndGrid) {
    FBitmapRoot root(64, 64);
    FBitmap* layer = FBitmap::CreateNBit(64, 64, 0, 8, nullptr);
    Fill(*layer, 0xC8C8);
    root.AddChild(layer, false);
    CacheView view(&root, 1.0, false, true);
    view.showSelection = false;
    PixBlk8Triple plain;
    view.RenderTile({0, 0}, plain);

    // Preview coverage darkens by at most 0x6000 / 0xFFFF.
    FBitmap* preview = FBitmap::CreateNBit(64, 64, 0, 8, nullptr);
    FillRect(*preview, 0, 0, 31, 63, 0xFFFF);
    root.AddChild(preview, false);
    preview->visible = false;
    root.AddPreviewLayer(preview);
    preview->visible = true;
    PixBlk8Triple shaded;
    view.RenderTile({0, 0}, shaded);
    // Only the left half, columns 0 to 31, is covered, so column 40 keeps its value while column 5
    // darkens.
    EXPECT_EQ(Red(shaded, 40, 5), Red(plain, 40, 5));
    EXPECT_NEAR(Red(shaded, 5, 5), Red(plain, 5, 5) * (1.0 - 0x6000 / 65535.0), 2.0);
    root.RemovePreviewLayer(preview);
    preview->visible = false;
    view.Refresh();

    // Marching ants move with the phase.
    FBitmap* mask = root.EnsureMask(0);
    for (int y = 10; y <= 40; ++y)
        for (int x = 10; x <= 40; ++x) mask->SetValue({x, y}, 0xFFFF, true);
    view.showSelection = true;
    // The outline map is marked stale so the selection mask is rebuilt rather than read from slot
    // 1 of the record.
    view.OutlineStaleMap().SetAllBits(true);
    PixBlk8Triple ants1, ants2;
    view.RenderTile({0, 0}, ants1);
    root.AdvanceMarchingAnts();
    root.AdvanceMarchingAnts();
    root.AdvanceMarchingAnts();
    view.OutlineStaleMap().SetAllBits(true);
    view.RenderTile({0, 0}, ants2);
    // Ants appear only on the square's edge. The left edge at x = 10 differs from the plain
    // render, and differs between the two phases after three advances.
    EXPECT_EQ(Red(ants1, 25, 25), Red(plain, 25, 25));  // inside: no ants
    EXPECT_TRUE(view.SelectionOutlineMap().TestTile({0, 0}));
    int differ = 0, onOutline = 0;
    for (int v = 10; v <= 40; ++v) {
        differ += Red(ants1, 10, v) != Red(ants2, 10, v);
        onOutline += Red(ants1, 10, v) != Red(plain, 10, v);
    }
    EXPECT_GT(differ, 0);
    EXPECT_GT(onOutline, 0);

    // An active child shows its outline reversed.
    root.AddActiveChild(layer, false);
    // The stale map is set so the tile is composed again and picks up the active child's floating
    // outline.
    view.StaleMap().SetAllBits(true);
    PixBlk8Triple floating;
    view.RenderTile({0, 0}, floating);
    EXPECT_TRUE(view.FloatingOutlineMap().TestTile({0, 0}));
    EXPECT_NE(Red(floating, 0, 30), Red(ants2, 0, 30));

    // Grid dots every 20 pixels; none when they come closer than 5.
    delete root.ClearActiveChildren();
    view.showSelection = false;
    view.showGrid = true;
    view.StaleMap().SetAllBits(true);
    PixBlk8Triple grid;
    view.RenderTile({0, 0}, grid);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool dot = x % 20 == 0 && y % 20 == 0;
            // With spacing 20 at scale 1, dots fall where x and y are both multiples of 20, each
            // showing 255 minus the plain byte.
            ASSERT_EQ(Red(grid, x, y), dot ? 255 - Red(plain, x, y) : Red(plain, x, y)) << x << "," << y;
        }
    // A spacing of 4.5 truncates below 5, so GridDots leaves the tile untouched.
    view.gridX = view.gridY = 4.5f;
    PixBlk8Triple dense = plain;
    view.GridDots({0, 0}, dense);
    EXPECT_TRUE(Same(dense, plain));
}

}  // namespace
}  // namespace VQ
