/*
 * Checks how invalidation moves through a layer tree. A rectangle passes from child to parent
 * shifted by the child's offset and marks tiles in the change maps. A root's selection plane
 * reports repaints instead, and content invalidation follows mask coverage. Further tests cover
 * undo tile recording, the deep walkers, progressive redraw mode and adding a child next to a
 * filter. Each test attaches RecordingCache objects and compares their string logs, then removes
 * every cache before the layers are destroyed.
 */
#include "engine/layers/tree/fbitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/layers/tree/change_map.h"
#include "engine/pixels/pix_blk.h"
#include "engine/layers/testing/layer_fixtures.h"

namespace VQ {
namespace invalidation_test {

using namespace VQ::layer_fixtures;

// Keeps each tile coordinate handed to SaveTile in order, so a test can compare the exact sequence
// a layer records.
class CountingUndo : public FBitmap::UndoBase {
public:
    void SaveTile(int tx, int ty) override { tiles.push_back({tx, ty}); }
    std::vector<TmpPoint<int>> tiles;
};

// With the child at x offset 64, the rect (1,2)-(3,4) reaches the group as (65,2)-(67,4). That
// moves it from the child's tile {0,0} into the group's tile {1,0}, so each change map is marked
// in a different tile.
TEST(Invalidation, RectTravelsUpMovedByOffsetsAndMarksChangeMaps) {
    TestLayer group(200, 200, LayerKindGroup);
    auto* child = new TestLayer(100, 100);
    group.AddChild(child, false);
    child->SetOffset({64, 0}, false);
    RecordingCache groupCache, childCache;
    group.AddCache(&groupCache, false);
    child->AddCache(&childCache, false);
    group.ownChangeMap = new FBitmap::CacheFBitmapForDepot(&group);
    child->ownChangeMap = new FBitmap::CacheFBitmapForDepot(child);
    child->parentChangeMap = new FBitmap::CacheFBitmapForDepot(&group);
    // Every map is prepared with the same 1.0f value the TestTile checks below use.
    group.ownChangeMap->SetAll(1.0f, false);
    child->ownChangeMap->SetAll(1.0f, false);
    child->parentChangeMap->SetAll(1.0f, false);

    child->InvalidateRect(TmpRect<int>(1, 2, 3, 4), true);
    EXPECT_EQ(childCache.log, (std::vector<std::string>{"rect 1,2-3,4"}));
    EXPECT_EQ(groupCache.log, (std::vector<std::string>{"rect 65,2-67,4"}));
    EXPECT_TRUE(child->ownChangeMap->TestTile(1.0f, {0, 0}));
    EXPECT_FALSE(child->ownChangeMap->TestTile(1.0f, {1, 0}));
    EXPECT_TRUE(child->parentChangeMap->TestTile(1.0f, {1, 0}));
    EXPECT_FALSE(child->parentChangeMap->TestTile(1.0f, {0, 0}));
    // A group's own map is never marked by invalidation.
    EXPECT_FALSE(group.ownChangeMap->TestTile(1.0f, {1, 0}));
    // Invalidating the whole group still leaves its own map unmarked.
    group.InvalidateAll(true);
    EXPECT_FALSE(group.ownChangeMap->TestTile(1.0f, {0, 0}));
    // The caches are locals declared after the group, so they are destroyed first; they must be
    // detached while the layers still point to them.
    group.RemoveCache(&groupCache, false, false);
    child->RemoveCache(&childCache, false, false);
}

// The 1-bit layer is the root's plane 0 at offset (5,5). The rect (0,0)-(9,9) reaches the root as
// "repaint 5,5-14,14", and InvalidateAll becomes "repaint all". Nothing goes on to the outer
// group, and the root's own map stays unmarked.
TEST(Invalidation, SelectionMaskOfRootRepaintsOnly) {
    TestLayer outer(300, 300, LayerKindGroup);
    auto* root = new TestLayer(200, 200, LayerKindRoot);
    outer.AddChild(root, false);
    // Gives the root a plane slot 0 for ReplacePlane to fill.
    root->planes = {nullptr};
    auto* selection = new TestLayer(200, 200, LayerKind1Bit);
    root->ReplacePlane(0, selection, false);
    selection->SetOffset({5, 5}, false);
    RecordingCache rootCache, outerCache;
    root->AddCache(&rootCache, false);
    outer.AddCache(&outerCache, false);
    root->ownChangeMap = new FBitmap::CacheFBitmapForDepot(root);
    root->ownChangeMap->SetAll(1.0f, false);

    selection->InvalidateRect(TmpRect<int>(0, 0, 9, 9), true);
    selection->InvalidateAll(true);
    EXPECT_EQ(rootCache.log, (std::vector<std::string>{"repaint 5,5-14,14", "repaint all"}));
    EXPECT_TRUE(outerCache.log.empty());
    EXPECT_FALSE(root->ownChangeMap->TestTile(1.0f, {0, 0}));
    root->RemoveCache(&rootCache, false, false);
    outer.RemoveCache(&outerCache, false, false);
}

// A 0x0 unbounded group has no valid content rectangle, so the content invalidation logs "all".
TEST(Invalidation, ContentFallsBackToAllForAnInvalidRectangle) {
    TestLayer group(0, 0, LayerKindGroup);
    group.unbounded = true;
    RecordingCache cache;
    group.AddCache(&cache, false);
    group.InvalidateContent({0, 0}, true);
    EXPECT_EQ(cache.log, (std::vector<std::string>{"all"}));
    group.RemoveCache(&cache, false, false);
}

// An all-empty mask leaves no content and there are no children to consult, so nothing is logged.
TEST(Invalidation, ContentWithAnEmptyMaskAndNoChildrenInvalidatesNothing) {
    TestLayer layer(128, 128);
    auto* mask = new TestLayer(128, 128);
    mask->fill = kFillEmpty;
    layer.SetMaskLayer(mask, false);
    RecordingCache cache;
    layer.AddCache(&cache, false);
    layer.InvalidateContent({0, 0}, true);
    EXPECT_TRUE(cache.log.empty());
    layer.RemoveCache(&cache, false, false);
}

// A mask whose mixed tiles hold half coverage, so the content search finds them.
class HalfCoveredMask : public TestLayer {
public:
    using TestLayer::TestLayer;
    // Empty tiles read as 0 and every other tile as uniform 0x8000.
    void GetTileRaw(PixBlk16& out, TmpPoint<int> tile) override {
        out.SetUniform(GetTileFillStateRaw(tile) == kFillEmpty ? 0 : 0x8000);
    }
};

// On a 250-pixel width the tile columns start at 0, 64, 128 and 192. The empty tile at 64 splits
// the run, and tiles 128 and 192 merge into one run. That run is clipped at the last column, 249,
// instead of running to 255.
TEST(Invalidation, ContentRunsAreSplitAtEmptyTilesAndTheLastIsClipped) {
    TestLayer layer(250, 64);
    auto* mask = new HalfCoveredMask(250, 64);
    mask->fill = kFillMixed;
    mask->emptyTiles = {{64, 0}};
    layer.SetMaskLayer(mask, false);
    RecordingCache cache;
    layer.AddCache(&cache, false);
    layer.InvalidateContent({0, 0}, true);
    EXPECT_EQ(cache.log, (std::vector<std::string>{"rect 0,0-63,63", "rect 128,0-249,63"}));
    layer.RemoveCache(&cache, false, false);
}

// Tile indices come from division that truncates toward zero. x from -10 to 70 gives columns 0 and
// 1, not -1 to 1. The point (-3,130) gives {0, 130/64 = 2}.
TEST(Invalidation, UndoTilesTruncateTowardZero) {
    TestLayer layer(200, 200);
    CountingUndo undo;
    layer.undoRecorder = &undo;
    layer.RecordUndoTiles(TmpRect<int>(-10, 5, 70, 5));
    EXPECT_EQ(undo.tiles, (std::vector<TmpPoint<int>>{{0, 0}, {1, 0}}));
    undo.tiles.clear();
    layer.RecordUndoTile({-3, 130});
    EXPECT_EQ(undo.tiles, (std::vector<TmpPoint<int>>{{0, 2}}));
}

// The point (50,50) loses the child offset (10,20) and the mask offset (1,2), giving (39,28). The
// rect (50,50)-(60,60) becomes (39,28)-(49,38), and both are logged as pending on the child's
// mask.
TEST(Invalidation, WalkerReachesChildMaskThroughBothOffsets) {
    TestLayer top(500, 500, LayerKindGroup);
    auto* child = new TestLayer(100, 100);
    auto* childMask = new TestLayer(100, 100);
    child->SetMaskLayer(childMask, false);
    top.AddChild(child, false);
    child->offset = {10, 20};
    childMask->offset = {1, 2};
    RecordingCache maskCache;
    childMask->AddCache(&maskCache, false);
    top.MarkPendingPointDeep({50, 50}, true);
    top.InvalidateRectDeep(TmpRect<int>(50, 50, 60, 60), true);
    EXPECT_EQ(maskCache.log, (std::vector<std::string>{"pending 39,28-39,28", "pending 39,28-49,38"}));
    childMask->RemoveCache(&maskCache, false, false);
}

// Setting the mode on the child is logged by the child's cache and then by its parent's.
TEST(Invalidation, ProgressiveRedrawGoesUp) {
    TestLayer top(100, 100, LayerKindGroup);
    auto* child = new TestLayer(10, 10);
    top.AddChild(child, false);
    RecordingCache a, b;
    top.AddCache(&a, false);
    child->AddCache(&b, false);
    child->SetProgressiveRedraw(1);
    EXPECT_EQ(a.log, (std::vector<std::string>{"mode 1"}));
    EXPECT_EQ(b.log, (std::vector<std::string>{"mode 1"}));
    top.RemoveCache(&a, false, false);
    child->RemoveCache(&b, false, false);
}

// With a filter already among the group's children, adding even an empty child logs "all" for the
// group instead of the child's area.
TEST(Invalidation, AddingUnderAVisibleFilterInvalidatesTheWholeChild) {
    TestLayer group(200, 200, LayerKindGroup);
    group.AddChild(new TestLayer(200, 200, LayerKindFilter), false);
    RecordingCache cache;
    group.AddCache(&cache, false);
    auto* child = new TestLayer(50, 50);
    child->fill = kFillEmpty;
    group.AddChild(child, false);
    EXPECT_EQ(cache.log, (std::vector<std::string>{"all"}));
    group.RemoveCache(&cache, false, false);
}

}  // namespace invalidation_test
}  // namespace VQ
