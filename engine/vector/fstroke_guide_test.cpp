/*
 * Tests guide identity and cloning, the markers and border curves BuildUnitGuides makes for Bezier
 * and mesh units, and the drag outlines and control-point lists of a small layer. The fixture
 * inserts every point and unit it creates into one Basis. It owns and deletes the guides and
 * shapes the tests collect, and offers helpers that read back marker anchors and count shapes by
 * kind. Selection is changed with SetActive and DeactivateAll without undo, and their return
 * values are passed straight to delete.
 */
#include "engine/vector/fstroke_guide.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"

namespace VQ::FStroke {
namespace {

using FPoint = TmpPoint<float>;

class UnitGuideTest : public ::testing::Test {
protected:
    ~UnitGuideTest() override {
        // Deletes what the tests collected. layer is destroyed afterwards, since members are
        // destroyed after the destructor body.
        for (GStroke* g : shapes) delete g;
        for (Guide* g : guides) delete g;
    }
    Pt* NewPt(FPoint at) {
        auto* p = new Pt(&layer, at);
        layer.Insert(p);
        return p;
    }
    UnitBez* NewBez(Pt* a, Pt* b, Pt* c, Pt* d) {
        auto* u = new UnitBez(a, b, c, d, &layer);
        layer.Insert(u);
        return u;
    }
    // A 1 x 1 mesh from (10, 20) to (40, 32) without handles.
    UnitMesh* NewMesh() {
        auto* mesh = new UnitMesh(1, 1, &layer);
        layer.Insert(mesh);
        const FPoint frame[4] = {{10, 20}, {40, 20}, {40, 32}, {10, 32}};
        // SetPoint returns the point it replaces, which is deleted here; the four frame corners go
        // into indices 0 to 3.
        for (int i = 0; i < 4; ++i) delete mesh->SetPoint(i, NewPt(frame[i]), false);
        // Anchor nodes sit on the frame corners: r and c of 0 or 1 give x of 10 or 40 and y of 20
        // or 32.
        for (int r = 0; r <= 1; ++r)
            for (int c = 0; c <= 1; ++c)
                delete mesh->SetPoint(mesh->NodeIndex(r, c, UnitMesh::Anchor),
                                      NewPt({10.0f + 30.0f * c, 20.0f + 12.0f * r}), false);
        return mesh;
    }
    std::vector<FPoint> MarkerPositions() const {
        std::vector<FPoint> out;
        for (Guide* g : guides)
            if (g->Kind() == Guide::KindPt) out.push_back(g->shape->anchor);
        return out;
    }
    int Count(std::int32_t kind) const {
        int n = 0;
        // Counts by shape kind, so rectangle markers and Bezier curves can be told apart. Every
        // guide here must still own its shape.
        for (Guide* g : guides) n += g->shape->Kind() == kind;
        return n;
    }

    Basis layer;
    Array<GStroke*> shapes{0, kArrayGrowStep};
    Array<Guide*> guides{0, kArrayGrowStep};
};

TEST_F(UnitGuideTest, IsSameAndCloneFollowPointsFlagsAndPositions) {
    Pt* p = NewPt({1, 2});
    Pt* q = NewPt({5, 6});
    GuidePt marker(p, 1);
    ASSERT_TRUE(marker.shape);
    EXPECT_EQ(marker.shape->anchor, (FPoint{1, 2}));
    // The same point with flag 0 differs, another point with the same flag differs, and a line
    // guide never equals a marker.
    EXPECT_FALSE(marker.IsSame(GuidePt(p, 0)));
    EXPECT_FALSE(marker.IsSame(GuidePt(q, 1)));
    EXPECT_TRUE(marker.IsSame(GuidePt(p, 1)));
    GuideLine line(p, q);
    EXPECT_FALSE(marker.IsSame(line));

    p->SetPosition({1.0f, 2.0001f}, 0);  // any move makes it another guide
    // The clone re-reads p, so it no longer equals marker; the line clone matches a fresh line
    // over the same points.
    std::unique_ptr<Guide> moved(marker.Clone());
    EXPECT_EQ(moved->Kind(), Guide::KindPt);
    EXPECT_FALSE(marker.IsSame(*moved));
    std::unique_ptr<Guide> movedLine(line.Clone());
    EXPECT_FALSE(line.IsSame(*movedLine));
    EXPECT_TRUE(movedLine->IsSame(GuideLine(p, q)));

    // A Bezier guide keeps its stored positions when cloned.
    UnitBez* bez = NewBez(p, q, NewPt({7, 7}), NewPt({9, 9}));
    GuideBez curve(bez, 0);
    // After p moves, the clone keeps the positions curve stored, while a new GuideBez reads p at
    // (50, 50).
    p->SetPosition({50, 50}, 0);
    std::unique_ptr<Guide> copy(curve.Clone());
    EXPECT_TRUE(curve.IsSame(*copy));
    EXPECT_FALSE(curve.IsSame(GuideBez(bez, 0)));
    EXPECT_EQ(copy->shape->Kind(), GStrokeKindBezier);
}

TEST_F(UnitGuideTest, UnitGuidesMarkBezierEndsAndMeshCornersOnce) {
    // a and b share the point (10, 0). The mesh is not selected, so it contributes no markers.
    Pt* shared = NewPt({10, 0});
    UnitBez* a = NewBez(NewPt({0, 0}), NewPt({3, 0}), NewPt({6, 0}), shared);
    UnitBez* b = NewBez(shared, NewPt({13, 0}), NewPt({16, 0}), NewPt({20, 0}));
    UnitMesh* mesh = NewMesh();
    delete layer.SetActive(a, false, false);
    delete layer.SetActive(b, false, false);
    layer.BuildUnitGuides(guides);
    // The shared end is marked once, and the order follows the units and their point indices.
    EXPECT_EQ(MarkerPositions(), (std::vector<FPoint>{{0, 0}, {10, 0}, {20, 0}}));

    // The selection lists brought up to date by another caller after a
    // change: the guides still follow the change, none is kept from before.
    delete layer.DeactivateAll(false);
    delete layer.SetActive(b, false, false);
    // The explicit rebuild runs before BuildUnitGuides, which rebuilds again; a's ends drop out.
    layer.RebuildSelectionLists();
    layer.BuildUnitGuides(guides);
    EXPECT_EQ(MarkerPositions(), (std::vector<FPoint>{{10, 0}, {20, 0}}));

    delete layer.DeactivateAll(false);
    delete layer.SetActive(mesh, false, false);
    layer.BuildUnitGuides(guides);
    // The mesh marks its four frame corners. No text is attached, so there are no border curves.
    EXPECT_EQ(MarkerPositions(), (std::vector<FPoint>{{10, 20}, {40, 20}, {40, 32}, {10, 32}}));
    EXPECT_EQ(Count(GStrokeKindBezier), 0);
}

TEST_F(UnitGuideTest, TextMeshesWithAnAlternateTextGetBorderCurves) {
    UnitMesh* mesh = NewMesh();
    auto* text = new AttrString;
    layer.Insert(text);
    mesh->SetAttr(text, 0);
    layer.BuildUnitGuides(guides);
    EXPECT_EQ(Count(GStrokeKindBezier), 0);  // no second text string

    text->SetAlternateText("path");
    // Once the text has changed, the layer is invalidated and the mesh selected, so markers and
    // curves both appear.
    layer.Invalidate(true);
    delete layer.SetActive(mesh, false, false);
    layer.BuildUnitGuides(guides);
    EXPECT_EQ(Count(GStrokeKindBezier), 4);  // one per side of the frame
    // The four corner markers are rectangle shapes.
    EXPECT_EQ(Count(GStrokeKindRect), 4);
    for (Guide* g : guides) {
        if (g->Kind() == Guide::KindBez) {
            // Every border curve refers back to the mesh it came from.
            EXPECT_EQ(static_cast<GuideBez*>(g)->unit, mesh);
        }
    }
}

TEST_F(UnitGuideTest, DragOutlinesUseProvisionalPositionsAndControlPointsFilterByRectangle) {
    Pt* start = NewPt({0, 0});
    UnitBez* bez = NewBez(start, NewPt({3, 0}), NewPt({6, 0}), NewPt({9, 0}));
    UnitMesh* mesh = NewMesh();
    // Only the provisional position of start moves, to (-5, -5); its main position stays (0, 0).
    start->SetPosition({-5, -5}, 1);
    delete layer.SetActive(bez, false, false);
    delete layer.SetActive(mesh, false, false);
    layer.BuildDragOutlines(shapes);
    ASSERT_EQ(shapes.Count(), 2);
    auto* curve = static_cast<GStrokeBezier*>(shapes[0]);
    ASSERT_EQ(curve->points.Count(), 4);
    // The drag curve starts at the provisional position, and the mesh outline is one curve through
    // its 13 boundary points.
    EXPECT_EQ(curve->points[0], (FPoint{-5, -5}));
    EXPECT_EQ(shapes[1]->Kind(), GStrokeKindBezier);
    EXPECT_EQ(static_cast<GStrokeBezier*>(shapes[1])->points.Count(), 13);

    TmpPolygon<float> controls(0, 16);
    const TmpRect<float> nearBez(-1, -1, 1, 1);
    // The rect touches only the Bezier; the mesh's bounds miss it, so only four control points are
    // added.
    layer.CollectUnitOutlines(controls, &nearBez);
    EXPECT_EQ(controls.Count(), 4);
    controls.RemoveAll();
    layer.CollectUnitOutlines(controls, nullptr);
    EXPECT_EQ(controls.Count(), 4 + 4 * 4);  // the mesh's four grid lines, one segment each
    controls.RemoveAll();
    const TmpRect<float> nowhere(100, 100, 120, 120);
    // A rect away from both units adds nothing.
    layer.CollectUnitOutlines(controls, &nowhere);
    EXPECT_EQ(controls.Count(), 0);
}

}  // namespace
}  // namespace VQ::FStroke
