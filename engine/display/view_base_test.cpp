// The view base: path views following the tree's vector layers, guide hit
// tests and the input adaptor lending grid and snap to the tool engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/cache_view.h"
#include "engine/display/display_conversion.h"
#include "engine/display/path_views.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/guide_shapes.h"

namespace VQ {
namespace {

// Each test gets a fresh 256 x 256 root, and the display state is reset after the base fixture's
// own setup.
class ViewBaseTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        ResetDisplayStateForTesting();
    }
    FBitmapRoot root{256, 256};
};

// Counts how often the view appears in the layer's view list; 1 means it is registered exactly
// once.
int ViewsOn(const FStroke::Basis& layer, const FStroke::View* view) {
    int n = 0;
    for (FStroke::View* v : layer.views) n += v == view;
    return n;
}

TEST_F(ViewBaseTest, PathViewsFollowTheVectorLayers) {
    auto* a = new FStroke::Basis;
    auto* b = new FStroke::Basis;
    root.AddVectorLayer(a);
    root.AddVectorLayer(b);
    // Made at scale 2, yet its first path views report 1.0, while a path view added later through
    // the cache list takes the view's 2.0.
    CacheView view(&root, 2.0, false, true);
    ASSERT_EQ(view.PathViews().size(), 2u);
    EXPECT_EQ(view.PathViews()[0]->layer, a);
    EXPECT_EQ(view.PathViews()[1]->layer, b);
    EXPECT_EQ(ViewsOn(*a, view.PathViews()[0].get()), 1);
    EXPECT_EQ(view.PathViews()[0]->scale, 1.0);  // made with the view
    // Registering again only marks the view.
    view.PathViews()[0]->dirtyAll = 0;
    view.PathViews()[0]->Register(a);
    EXPECT_EQ(ViewsOn(*a, view.PathViews()[0].get()), 1);
    EXPECT_EQ(view.PathViews()[0]->dirtyAll, 1);

    // The tree tells the views on its cache list when layers come and go.
    root.AddCache(&view, false);
    auto* c = new FStroke::Basis;
    // Cleared so the tile test below shows that adding a layer marks tiles for repaint.
    view.RepaintMap().SetAllBits(false);
    root.AddVectorLayer(c);
    ASSERT_EQ(view.PathViews().size(), 3u);
    EXPECT_EQ(view.PathViews()[2]->layer, c);
    EXPECT_EQ(view.PathViews()[2]->scale, 2.0);
    EXPECT_TRUE(view.RepaintMap().TestTile({3, 3}));
    // Removing a drops its path view and its registration, so deleting a afterwards leaves no view
    // pointing at it.
    root.RemoveVectorLayerPtr(a);
    ASSERT_EQ(view.PathViews().size(), 2u);
    EXPECT_EQ(view.PathViews()[0]->layer, b);
    EXPECT_TRUE(a->views.Count() == 0);
    delete a;
    view.RemovePathView(nullptr);  // ignored
    view.InsertPathView(0, c);
    EXPECT_EQ(view.PathViews()[0]->layer, c);
    // Only the first matching view goes: after the insert the list is c, b, c, and removing c
    // leaves b, c.
    view.RemovePathView(c);
    EXPECT_EQ(view.PathViews()[0]->layer, b);
    EXPECT_EQ(view.PathViews()[1]->layer, c);
    // Takes the local view off the root's list before it goes out of scope.
    root.RemoveCache(&view, false, false);
}

// Only placed, tagged guides are hit, and a handle keeps its screen size: the square reaches 4
// screen pixels from its centre, which at zoom 2 is 2 document units, so 98 to 102.
TEST_F(ViewBaseTest, HitTestGuidesFindsFixedSizeHandlesAtTheZoom) {
    auto* row = new FBitmap::GuideRow;
    auto* free = new GStrokeRect(TmpRect<float>(0, 0, 200, 200), 0);
    free->tag = 9;  // not fixed-size: never hit
    row->Add(new ShapeGuide(free));
    auto* untagged = new GStrokeRect(TmpRect<float>(-4, -4, 4, 4), 0);
    untagged->Place({50, 50}, -1);
    row->Add(new ShapeGuide(untagged));
    auto* handle = new GStrokeRect(TmpRect<float>(-4, -4, 4, 4), 0);
    handle->Place({100, 100}, 7);
    row->Add(new ShapeGuide(handle));
    root.guideRows.Add(row);
    CacheView view(&root, 2.0, false, true);
    EXPECT_EQ(view.HitTestGuides({98, 98}), 7);
    EXPECT_EQ(view.HitTestGuides({102, 102}), 7);
    EXPECT_EQ(view.HitTestGuides({100, 101.5f}), 7);
    // Just past the 2-unit half side.
    EXPECT_EQ(view.HitTestGuides({102.1f, 100}), -1);
    EXPECT_EQ(view.HitTestGuides({50, 50}), -1);
    EXPECT_EQ(view.HitTestGuides({150, 150}), -1);
}

// Snapshots grid, snap and path view at every event, so the test can tell what the view lent
// during each call from what is left after it.
class RecordingTarget : public ViewInputTarget {
public:
    void SetViewState(float x, float y, bool s, PathViewTmp* p) override {
        gridX = x;
        gridY = y;
        snap = s;
        pathView = p;
    }
    void ButtonDown(int first, TmpPoint<float> p, int pressure, bool, int hit) override { Note("down", first, p, pressure, hit); }
    void ButtonUp(int first, TmpPoint<float> p, int pressure, bool, int hit) override { Note("up", first, p, pressure, hit); }
    void Move(int first, TmpPoint<float> p, int pressure, bool, int hit) override { Note("move", first, p, pressure, hit); }
    void KeyDown(int key, int, int) override { Note("keydown", key, {}, 0, 0); }
    void KeyUp(int key, int, int) override { Note("keyup", key, {}, 0, 0); }

    struct Seen {
        std::string op;
        int first;
        TmpPoint<float> p;
        int pressure, hit;
        float gridX, gridY;
        bool snap;
        PathViewTmp* pathView;
    };
    std::vector<Seen> seen;
    float gridX = 1, gridY = 1;
    bool snap = false;
    PathViewTmp* pathView = nullptr;

private:
    void Note(const char* op, int first, TmpPoint<float> p, int pressure, int hit) {
        seen.push_back({op, first, p, pressure, hit, gridX, gridY, snap, pathView});
    }
};

TEST_F(ViewBaseTest, EventsReachTheToolEngineWithTheViewsGridAndSnap) {
    root.AddVectorLayer(new FStroke::Basis);
    auto* row = new FBitmap::GuideRow;
    auto* handle = new GStrokeRect(TmpRect<float>(-4, -4, 4, 4), 0);
    handle->Place({20, 20}, 3);
    row->Add(new ShapeGuide(handle));
    root.guideRows.Add(row);
    CacheView view(&root, 1.0, false, true);
    view.gridX = view.gridY = 16.0f;
    view.snap = true;
    RecordingTarget engine;
    view.ButtonUp(engine, 1, {5, 5}, 100, false);  // no button held: dropped
    EXPECT_TRUE(engine.seen.empty());
    // At zoom 1 the point (21, 19) lies within the handle's 4 pixels of (20, 20), so the press
    // carries hit 3; the move to (40, 40) misses and carries -1.
    view.ButtonDown(engine, 1, {21, 19}, 300, false);
    view.MouseMove(engine, 1, {40, 40}, 200, false);
    view.KeyDown(engine, 65, 1, 0);
    view.KeyUp(engine, 65, 1, 0);
    // This release does not change LastPoint, which stays at the move's (40, 40).
    view.ButtonUp(engine, 1, {41, 41}, 0, false);
    ASSERT_EQ(engine.seen.size(), 5u);
    const char* ops[] = {"down", "move", "keydown", "keyup", "up"};
    for (int i = 0; i < 5; ++i) {
        const auto& s = engine.seen[i];
        EXPECT_EQ(s.op, ops[i]);
        EXPECT_EQ(s.gridX, 16.0f);
        EXPECT_EQ(s.gridY, 16.0f);
        EXPECT_TRUE(s.snap);
        // The lent path view is the one for the root's only vector layer.
        EXPECT_EQ(s.pathView, view.PathViews()[0].get());
    }
    EXPECT_EQ(engine.seen[0].hit, 3);
    EXPECT_EQ(engine.seen[0].pressure, 300);
    EXPECT_EQ(engine.seen[1].hit, -1);
    EXPECT_EQ(engine.seen[2].first, 65);
    // Afterwards the engine is back to 1 x 1, no snap, no path view.
    EXPECT_EQ(engine.gridX, 1.0f);
    EXPECT_EQ(engine.gridY, 1.0f);
    EXPECT_FALSE(engine.snap);
    EXPECT_EQ(engine.pathView, nullptr);
    EXPECT_FALSE(view.IsButtonHeld());
    EXPECT_EQ(view.LastPoint(), (TmpPoint<float>{40, 40}));
}

// The qualified calls bypass any override in CacheView: reduce 4 gives 1/4 = 0.25, and enlarge 3
// with reduce 1 gives 3.0.
TEST_F(ViewBaseTest, BaseScaleOutlinesAndShowPaths) {
    CacheView view(&root, 1.0, false, true);
    CacheViewBase& base = view;
    base.reduce = 4;
    EXPECT_EQ(base.CacheViewBase::GetScale(), 0.25);
    base.reduce = 1;
    base.enlarge = 3;
    EXPECT_EQ(base.CacheViewBase::GetScale(), 3.0);
    GStrokeLine line({0, 0}, {5, 5});
    line.Place({9, 9}, 4);
    // AddOutline returns the new count and keeps duplicates; each copy takes the anchor and tag
    // given by Place.
    EXPECT_EQ(view.AddOutline(line), 1);
    EXPECT_EQ(view.AddOutline(line), 2);
    EXPECT_EQ(view.GetOutlines()[1]->anchor, (TmpPoint<float>{9, 9}));
    EXPECT_EQ(view.GetOutlines()[1]->tag, 4);
    view.ClearOutlines();
    EXPECT_EQ(view.GetOutlines().Count(), 0);
    view.RepaintMap().SetAllBits(false);
    view.SetShowPaths(true);  // no change: nothing
    EXPECT_FALSE(view.RepaintMap().TestTile({0, 0}));
    // Changing the setting marks tile {0, 0} for repaint.
    view.SetShowPaths(false);
    EXPECT_TRUE(view.RepaintMap().TestTile({0, 0}));
}

TEST_F(ViewBaseTest, PathViewsCollectTheSegmentsMeetingARectangle) {
    auto* layer = new FStroke::Basis;
    root.AddVectorLayer(layer);
    auto pt = [&](float x, float y) {
        auto* p = new FStroke::Pt(layer, {x, y});
        layer->Insert(p);
        return p;
    };
    // One path of two segments: the second lies far from the first.
    FStroke::Pt* joint = pt(9, 0);
    // The first segment runs from (0, 0) to the joint (9, 0); the second runs from the joint to
    // (200, 0), sharing that point.
    layer->Insert(new FStroke::UnitBez(pt(0, 0), pt(3, 0), pt(6, 0), joint, layer));
    layer->Insert(new FStroke::UnitBez(joint, pt(100, 0), pt(150, 0), pt(200, 0), layer));
    CacheView view(&root, 1.0, false, true);
    PathViewTmp& paths = *view.PathViews()[0];
    TmpPolygon<float> points(0, 16);
    // The box meets only the first segment, which gives its four points with the joint last; the
    // second never comes near.
    paths.CollectPaths(points, TmpRect<float>(-1, -1, 1, 1));
    ASSERT_EQ(points.Count(), 4);  // only the segment near the rectangle
    EXPECT_EQ(points[3], (TmpPoint<float>{9, 0}));
    // Corners (160, 10) and (150, -10) still make the box 150 .. 160 by -10 .. 10, which meets
    // only the second segment, whose first point is the joint.
    paths.CollectPaths(points, TmpRect<float>(160, 10, 150, -10));  // corners in any order
    ASSERT_EQ(points.Count(), 4);
    EXPECT_EQ(points[0], (TmpPoint<float>{9, 0}));
    // A box meeting nothing leaves the list empty, so each call replaces what the previous one put
    // there.
    paths.CollectPaths(points, TmpRect<float>(300, 300, 310, 310));
    EXPECT_EQ(points.Count(), 0);

    // Whole segments up to the list's capacity.
    for (int i = 0; i < 2600; ++i)
        layer->Insert(new FStroke::UnitBez(pt(0, 1), pt(1, 1), pt(2, 1), pt(3, 1), layer));
    paths.CollectPaths(points, TmpRect<float>(0, 0, 10, 10));
    EXPECT_EQ(points.Count(), PathViewTmp::kMaxPoints);
}

}  // namespace
}  // namespace VQ
