/*
 * Checks arrangement, locking and mesh pattern changes on a layer of selected straight segments.
 * Each test builds its units, runs one Basis call, and then reads point positions, flags and the
 * selection. Undo lists are flipped to show that each change is reverted and reapplied. The
 * distribution cases each use a fresh layer, so the moves of one case do not carry into the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/mesh_pattern.h"

namespace VQ::FStroke {
namespace {

using FPoint = TmpPoint<float>;

class ArrangeTest : public ::testing::Test {
protected:
    static Pt* NewPt(Basis& l, FPoint at) {
        auto* p = new Pt(&l, at);
        l.Insert(p);
        return p;
    }
    // A straight segment from (x, y) to (x + 5, y + 10), selected.
    static UnitBez* NewPath(Basis& l, float x, float y) {
        // The control points lie at thirds of the chord, so the curve is a straight line and its
        // bounds are exactly the box from (x, y) to (x + 5, y + 10).
        auto* u = new UnitBez(NewPt(l, {x, y}), NewPt(l, {x + 1, y + 10.0f / 3}), NewPt(l, {x + 4, y + 20.0f / 3}),
                              NewPt(l, {x + 5, y + 10}), &l);
        l.Insert(u);
        // SetActive selects the new unit; the caller owns the object it returns, and it is deleted
        // at once.
        delete l.SetActive(u, false, false);
        return u;
    }
    UnitBez* NewPath(float x, float y) { return NewPath(layer, x, y); }
    static FPoint Start(const UnitBez* u) { return u->GetPoint(0)->GetPosition(0); }

    Basis layer;
};

// Align kind 3 moves every left edge to the selection's left edge at x 10. Path a is already
// there, so only b and c are recorded. The second Flip reapplies the move, so a further call finds
// nothing to move and returns null.
TEST_F(ArrangeTest, AlignLeftMovesOnlyThePathsThatAreOff) {
    UnitBez* a = NewPath(10, 0);
    UnitBez* b = NewPath(20, 30);
    UnitBez* c = NewPath(30, 60);
    std::unique_ptr<UndoAry> undo(layer.ArrangeUnits(3, nullptr, true));
    ASSERT_TRUE(undo);
    EXPECT_EQ(Start(a), (FPoint{10, 0}));
    EXPECT_EQ(Start(b), (FPoint{10, 30}));
    EXPECT_EQ(Start(c), (FPoint{10, 60}));
    EXPECT_EQ(undo->Count(), 3);  // two point records and the guide record
    undo->Flip();
    EXPECT_EQ(Start(b), (FPoint{20, 30}));
    EXPECT_EQ(Start(c), (FPoint{30, 60}));
    // Already aligned: nothing moves and nothing is returned.
    undo->Flip();
    EXPECT_EQ(layer.ArrangeUnits(3, nullptr, true), nullptr);
}

// Path a spans x 0..5, y 40..50, and path b spans x 50..55, y 20..30, inside a 0..100 reference.
// For kind 5, for example, both centres go to y 50, so both starts land at y 45.
TEST_F(ArrangeTest, DistributionsAndCentring) {
    struct Case {
        int arrangement;
        std::vector<FPoint> starts;  // expected, in creation order
    };
    const TmpRect<float> ref(0, 0, 100, 100);
    const Case cases[] = {
        {1, {{0, 0}, {50, 0}}},
        {2, {{0, 90}, {50, 90}}},
        {4, {{95, 40}, {95, 20}}},
        {5, {{0, 45}, {50, 45}}},
        {6, {{47.5f, 40}, {47.5f, 20}}},
        {7, {{0, 90}, {50, 0}}},    // sorted by centre: the lower path goes last
        {9, {{0, 40}, {50, 20}}},   // first and last centres stay: nothing moves
        {11, {{22.5f, 55}, {72.5f, 35}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrangement);
        Basis own;
        UnitBez* a = NewPath(own, 0, 40);
        UnitBez* b = NewPath(own, 50, 20);
        // With wantUndo false the call returns null, and deleting null does nothing.
        delete own.ArrangeUnits(c.arrangement, &ref, false);
        EXPECT_EQ(Start(a), c.starts[0]);
        EXPECT_EQ(Start(b), c.starts[1]);
    }
    // One path: distributing centres puts it at the reference's centre.
    UnitBez* one = NewPath(0, 0);
    delete layer.ArrangeUnits(9, &ref, false);
    // A single path 10 high, with its centre at 5, moves to the reference centre at 50, so its
    // start sits at y 45.
    EXPECT_EQ(Start(one), (FPoint{0, 45}));
}

TEST_F(ArrangeTest, LockThenUnlockLeavesTheUnitsSelectedAndUnlocked) {
    UnitBez* a = NewPath(0, 0);
    UnitBez* b = NewPath(20, 0);
    std::unique_ptr<UndoAry> locking(layer.SetUnitsLocked(true, true));
    ASSERT_TRUE(locking);
    EXPECT_TRUE(a->IsLocked());
    EXPECT_TRUE(b->IsLocked());
    EXPECT_TRUE(layer.ActiveObjects().IsEmpty());
    // Locking deselected both units, so a second lock finds no selection and returns null.
    EXPECT_EQ(layer.SetUnitsLocked(true, true), nullptr);  // nothing selected

    std::unique_ptr<UndoAry> unlocking(layer.SetUnitsLocked(false, true));
    ASSERT_TRUE(unlocking);
    EXPECT_FALSE(a->IsLocked());
    EXPECT_FALSE(b->IsLocked());
    EXPECT_EQ(layer.ActiveObjects().Count(), 2);
    EXPECT_EQ(layer.SetUnitsLocked(false, true), nullptr);  // none locked

    // Flipping the unlock list locks the units again, and flipping the lock list then restores the
    // unlocked state and the selection.
    unlocking->Flip();
    EXPECT_TRUE(a->IsLocked());
    locking->Flip();
    EXPECT_FALSE(a->IsLocked());
    EXPECT_EQ(layer.ActiveObjects().Count(), 2);
}

TEST_F(ArrangeTest, ChangeMeshPatternTakesAPresetGridAndUndoes) {
    // A one-by-one mesh is given frame and anchor points on the corners of the rectangle from x 10
    // to 70 and y 20 to 50.
    auto* mesh = new UnitMesh(1, 1, &layer);
    layer.Insert(mesh);
    const FPoint frame[4] = {{10, 20}, {70, 20}, {70, 50}, {10, 50}};
    for (int i = 0; i < 4; ++i) delete mesh->SetPoint(i, NewPt(layer, frame[i]), false);
    for (int r = 0; r <= 1; ++r)
        for (int c = 0; c <= 1; ++c)
            delete mesh->SetPoint(mesh->NodeIndex(r, c, UnitMesh::Anchor),
                                  NewPt(layer, {10.0f + 60.0f * c, 20.0f + 30.0f * r}), false);
    delete layer.SetActive(mesh, false, false);

    // The same source direction again changes nothing.
    std::unique_ptr<UndoAry> same(layer.SetMeshSourceDirection(mesh->sourceDirection, false, true));
    ASSERT_TRUE(same);
    // The guide record is added even though no mesh changed.
    EXPECT_EQ(same->Count(), 1);  // only the guide record

    const auto wave = MeshPattern::Build(58, 1.0f);
    ASSERT_TRUE(wave);
    std::unique_ptr<UndoAry> undo(layer.ChangeMeshPattern(wave->cols, wave->rows, wave->points.data(), false, false,
                                                          false, true, true));
    ASSERT_TRUE(undo);
    EXPECT_EQ(mesh->columns, 6);
    EXPECT_EQ(mesh->rows, 1);
    // The crest of the wave lies 0.3 of the frame's height below its top.
    const Pt* crest = mesh->GetPoint(mesh->NodeIndex(0, 1, UnitMesh::Anchor));
    ASSERT_TRUE(crest);
    // An x of 20 is one sixth of the way across the 60-wide frame from x 10, and a y of 29 is 20 +
    // 0.3 * 30.
    EXPECT_NEAR(crest->GetPosition(0).x, 20.0f, 1e-3f);
    EXPECT_NEAR(crest->GetPosition(0).y, 29.0f, 1e-3f);
    undo->Flip();
    EXPECT_EQ(mesh->columns, 1);
    undo->Flip();
    EXPECT_EQ(mesh->columns, 6);
}

}  // namespace
}  // namespace VQ::FStroke
