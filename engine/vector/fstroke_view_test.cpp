/*
 * Checks the vector layer view: how it joins and leaves its layer, its normalised dirty area and
 * the margin for point markers, how feedback shapes are copied into the shown and draw-once lists,
 * the merged areas DiffGuides reports between two guide lists, and how the view's guide copies
 * follow a layer that has the real guide shapes installed. Rectangles are compared exactly, so
 * every expected number comes from the marker square of -3..5 screen pixels at scale 1.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/vector/bezier_guide_maker.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_view.h"
#include "engine/vector/guide_shapes.h"

namespace VQ::FStroke {
namespace {

using FRect = TmpRect<float>;
using FPoint = TmpPoint<float>;

// Owns what it holds and deletes it on destruction, so view copies and test guides are freed even
// when an assertion ends a test early.
template <typename T>
struct OwnedList : Array<T*> {
    OwnedList() : Array<T*>(0, kArrayGrowStep) {}
    ~OwnedList() {
        for (T* s : *this) delete s;
    }
};
using ShapeList = OwnedList<GStroke>;
using GuideList = OwnedList<Guide>;

TEST(ViewTest, RegistersOnceAndLeavesTheLayerWhenDestroyed) {
    Basis layer;
    // The view takes its flag from this layer value when it registers.
    layer.viewFlag = 4;
    View other;
    layer.views.Add(&other);
    {
        // Registering appends after the entry already there, copies the layer's flag and asks for
        // a full refresh.
        View view(&layer, 1);
        EXPECT_EQ(view.flag, 4);
        EXPECT_EQ(view.dirtyAll, 1);
        EXPECT_FALSE(view.dirtyRect.IsValid());
        view.dirtyAll = 0;
        view.Register(&layer);  // again: only marked
        EXPECT_EQ(view.dirtyAll, 1);
        ASSERT_EQ(layer.views.Count(), 2);
        EXPECT_EQ(layer.views[1], &view);
    }
    ASSERT_EQ(layer.views.Count(), 1);
    EXPECT_EQ(layer.views[0], &other);
    // other was listed by hand and dies before layer, which is declared first; clearing the list
    // keeps the layer's destructor from reaching the dead view.
    layer.views.RemoveAll();

    // Deleting the layer first makes it clear the view's layer pointer, so the view's later
    // release has no layer to leave.
    auto* gone = new Basis;
    View orphan(gone, 0);
    delete gone;
    EXPECT_EQ(orphan.layer, nullptr);  // outlives its layer safely
}

TEST(ViewTest, DirtyAreaGrowsNormalisedAndIsTakenOnce) {
    View view;
    view.AddDirtyRect(FRect());
    EXPECT_FALSE(view.dirtyRect.IsValid());
    // A reversed rectangle is normalised before it joins: (10,10,0,0) becomes (0,0,10,10), and the
    // union with (5,5,16,6) then only widens x to 16.
    view.AddDirtyRect(FRect(10, 10, 0, 0));
    EXPECT_EQ(view.dirtyRect, FRect(0, 0, 10, 10));
    view.AddDirtyRect(FRect(5, 5, 16, 6));
    EXPECT_EQ(view.dirtyRect, FRect(0, 0, 16, 10));

    // margin starts valid so that the second take visibly resets it to invalid.
    FRect taken, margin(1, 1, 1, 1);
    view.TakeDirtyRect(taken, &margin);
    EXPECT_EQ(taken, FRect(0, 0, 16, 10));
    EXPECT_EQ(margin, FRect(-3, -3, 5, 5));
    // The first take invalidated the stored area, so nothing is left.
    view.TakeDirtyRect(taken, &margin);
    EXPECT_FALSE(taken.IsValid());
    EXPECT_FALSE(margin.IsValid());
    view.TakeDirtyRect(taken, nullptr);
    EXPECT_FALSE(taken.IsValid());
}

TEST(ViewTest, FeedbackShapesAreCopiedAndMovedToTheDrawOnceList) {
    View view;
    std::unique_ptr<GStrokeRect> marker(MakeHandleMarker({20, 30}, 1, -1));
    GStrokeLine line({0, 0}, {4, 4});
    // AddObject answers the draw-once count: each non-null shape adds one copy there and one to
    // shown, so the line counts twice and nullptr leaves 3.
    EXPECT_EQ(view.AddObject(marker.get()), 1);
    EXPECT_EQ(view.AddObject(&line), 2);
    EXPECT_EQ(view.AddObject(&line), 3);
    EXPECT_EQ(view.AddObject(nullptr), 3);
    EXPECT_NE(view.shown[0], marker.get());
    EXPECT_TRUE(view.shown[0]->IsSame(*marker));  // the copy keeps its placement
    // RebuildItems clones the three shown shapes after the three already pending, so the marker's
    // copy lands at index 3.
    view.RebuildItems();
    EXPECT_EQ(view.shown.Count(), 0);
    ASSERT_EQ(view.drawOnce.Count(), 6);
    EXPECT_TRUE(view.drawOnce[3]->IsSame(*marker));
    // With no drawing kind, the base DrawPending only deletes the list.
    view.DrawPending();
    EXPECT_EQ(view.drawOnce.Count(), 0);
}

// The bounds of a handle marker at scale 1: its -3..5 screen square moved to the point.
FRect MarkerAt(float x, float y) { return FRect(x - 3, y - 3, x + 5, y + 5); }

TEST(ViewTest, DiffGuidesGivesTheChangedAreasMerged) {
    struct Case {
        const char* name;
        std::vector<FPoint> before, after;
        std::vector<FRect> expected;
    };
    // Moving (10,10) to (12,11) joins (7,7,15,15) and (9,8,17,16) into (7,7,17,16); markers at
    // (0,0), (16,0) and (8,0) give (-3,-3,5,5), (13,-3,21,5) and (5,-3,13,5), which end as one
    // (-3,-3,21,5).
    const Case cases[] = {
        {"equal lists", {{10, 10}, {50, 50}}, {{10, 10}, {50, 50}}, {}},
        {"one marker added", {{10, 10}}, {{10, 10}, {50, 50}}, {MarkerAt(50, 50)}},
        {"moved a little: one area", {{10, 10}}, {{12, 11}}, {FRect(7, 7, 17, 16)}},
        {"moved far: two areas", {{10, 10}}, {{100, 10}}, {MarkerAt(10, 10), MarkerAt(100, 10)}},
        // Same columns, one directly below the other.
        {"stacked markers join", {}, {{10, 10}, {10, 19}}, {FRect(7, 7, 15, 24)}},
        // A third rectangle joins only after the first two merged.
        {"chains merge", {}, {{0, 0}, {16, 0}, {8, 0}}, {FRect(-3, -3, 21, 5)}},
    };
    for (const Case& c : cases) {
        // One point per place, so equal places give the same guide.
        Basis layer;
        // Declared after layer and before the guide lists, so the guides go first, then the
        // points, then the layer they were made on.
        std::vector<std::unique_ptr<Pt>> points;
        auto markers = [&](const std::vector<FPoint>& at, GuideList& out) {
            for (FPoint p : at) {
                Pt* found = nullptr;
                for (const auto& q : points)
                    if (q->GetPosition(0) == p) found = q.get();
                if (!found) found = points.emplace_back(std::make_unique<Pt>(&layer, p)).get();
                // Every guide here uses look 1; the last check shows that another look makes
                // another guide.
                out.Add(new GuidePt(found, 1));
            }
        };
        GuideList before, after;
        markers(c.before, before);
        markers(c.after, after);
        Array<FRect> out(0, kArrayGrowStep);
        View::DiffGuides(before, after, out);
        // ASSERT stops at the first case with the wrong count, so the indexed checks never read
        // past out; the name tells which case failed.
        ASSERT_EQ(out.Count(), static_cast<std::int32_t>(c.expected.size())) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(out[i], c.expected[i]) << c.name;
    }

    // Guides without bounds give no area.
    GuideList none, empty;
    const TmpPoint<float> nowhere[4] = {};
    empty.Add(new GuideBez(nullptr, nowhere));
    // The guide's own shape is deleted before the swap so it is not leaked; the empty polygon
    // leaves the guide with no bounds.
    delete empty[0]->shape;
    empty[0]->shape = new GStrokePolygon(TmpPolygon<float>(), 0);
    Array<FRect> out(0, kArrayGrowStep);
    View::DiffGuides(none, empty, out);
    EXPECT_EQ(out.Count(), 0);

    // The same point with another look is another guide; a moved point too.
    Basis layer;
    Pt point(&layer, {10, 10});
    GuideList marked, plain;
    marked.Add(new GuidePt(&point, 1));
    plain.Add(new GuidePt(&point, 0));
    // out is still empty from the call above, so the count seen is this call's alone.
    View::DiffGuides(marked, plain, out);
    // The removed and added guides have equal bounds, so their two areas merge into one.
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out[0], MarkerAt(10, 10));
}

// A layer with one selected point and the real guide shapes installed.
class ViewGuideTest : public ::testing::Test {
protected:
    ViewGuideTest() {
        InstallGuideShapeMakers();
        point = new Pt(&layer, {20, 20});
        layer.Insert(point);
        // Selecting the point gives the layer's guide list one marker for it.
        delete layer.SetActive(point, false, true);
    }
    // savedBezier is initialised before the constructor body runs, so it holds the maker from
    // before InstallGuideShapeMakers, and this puts it back for later tests.
    ~ViewGuideTest() override { InstalledBezierGuideMaker() = savedBezier; }
    BezierGuideMaker savedBezier = InstalledBezierGuideMaker();
    Basis layer;
    Pt* point = nullptr;
};

TEST_F(ViewGuideTest, GuideChangesReachTheDirtyArea) {
    // Constructing on the layer asks for a full refresh, so the first take copies the layer's one
    // guide and reports its whole marker.
    View view(&layer, 0);
    FRect taken, margin;
    view.TakeDirtyRect(taken, &margin);
    EXPECT_EQ(taken, MarkerAt(20, 20));
    EXPECT_EQ(margin, FRect(-3, -3, 5, 5));
    ASSERT_EQ(view.guideCopies.Count(), 1);
    // The view holds its own copy, not the layer's guide.
    EXPECT_NE(view.guideCopies[0], layer.guides[0]);

    // Nothing asked for a refresh: the copies stay.
    view.TakeDirtyRect(taken, nullptr);
    EXPECT_FALSE(taken.IsValid());

    layer.notifyObjects = 0;  // only the guide difference counts here
    point->SetPosition({60, 20}, 0);
    layer.Invalidate(true);
    // The old marker (17,17,25,25) and the new one (57,17,65,25) are two areas of the diff; the
    // dirty area unions them into (17,17,65,25), and the refresh clears dirtyAll.
    view.TakeDirtyRect(taken, nullptr);
    EXPECT_EQ(taken, FRect(17, 17, 65, 25));
    EXPECT_EQ(view.dirtyAll, 0);

    // A second view uses the list the first one caused to be built.
    View second(&layer, 0);
    second.TakeDirtyRect(taken, nullptr);
    EXPECT_EQ(taken, MarkerAt(60, 20));
}

TEST_F(ViewGuideTest, CollectGuideShapesMeetsTheRectangleBordersIncluded) {
    View view(&layer, 0);
    // Running the refresh the constructor asked for fills guideCopies, which CollectGuideShapes
    // reads.
    view.RefreshStrokes();
    ShapeList all, touching, missing, invalid;
    view.CollectGuideShapes(all, nullptr);
    // Normalised to (25,25,30,30), it meets the marker (17,17,25,25) only at (25,25); away starts
    // one pixel past it.
    const FRect border(30, 30, 25, 25);  // reversed, touches the marker's corner
    const FRect away(26, 26, 30, 30);
    const FRect none;
    view.CollectGuideShapes(touching, &border);
    view.CollectGuideShapes(missing, &away);
    // An invalid rect selects nothing, unlike a null one, which selects all.
    view.CollectGuideShapes(invalid, &none);
    ASSERT_EQ(all.Count(), 1);
    EXPECT_EQ(all[0]->ScaledBounds(1.0), MarkerAt(20, 20));
    EXPECT_EQ(touching.Count(), 1);
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_EQ(invalid.Count(), 0);
}

}  // namespace
}  // namespace VQ::FStroke
