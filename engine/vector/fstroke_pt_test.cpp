/*
 * Tests how a point's handle and anchor roles follow the Bezier and mesh units that reference it,
 * when SetPosition marks units dirty, how Storage undoes and redoes a move, and what Clone keeps.
 * Points are built without an owner and attached to TestUnit objects of a given kind and point
 * list.
 */
#include "engine/vector/fstroke_pt.h"

#include <gtest/gtest.h>

#include "engine/vector/testing/test_units.h"

namespace VQ::FStroke {
namespace {

using testing_vector::TestUnit;

TEST(Points, HandlesAndAnchorsFollowTheUnitsThatUseThem) {
    Pt p[7] = {Pt(nullptr), Pt(nullptr), Pt(nullptr), Pt(nullptr), Pt(nullptr), Pt(nullptr), Pt(nullptr)};
    Pt shared(nullptr);
    // shared is handle 1 of first and handle 2 of second, so its anchors are p[0] and p[5], in
    // that order.
    TestUnit first(nullptr, KindUnitBez, {&p[0], &shared, &p[1], &p[2]});
    TestUnit second(nullptr, KindUnitBez, {&p[3], &p[4], &shared, &p[5]});
    EXPECT_TRUE(shared.IsHandle());
    BaseList anchors(0, 16);
    shared.AnchorsOf(anchors);
    ASSERT_EQ(anchors.Count(), 2);
    EXPECT_EQ(anchors[0], &p[0]);
    EXPECT_EQ(anchors[1], &p[5]);

    // p[0] is an end, not a handle, and its only handle is shared.
    EXPECT_FALSE(p[0].IsHandle());
    BaseList handles(0, 16);
    p[0].HandlesOf(handles);
    ASSERT_EQ(handles.Count(), 1);
    EXPECT_EQ(handles[0], &shared);

    // A point that no unit refers to has no role and adds nothing.
    Pt unused(nullptr);
    BaseList none(0, 16);
    unused.AnchorsOf(none);
    unused.HandlesOf(none);
    EXPECT_FALSE(unused.IsHandle());
    EXPECT_EQ(none.Count(), 0);
}

TEST(Points, MeshPointsComeInGroupsOfAnAnchorAndFourHandles) {
    std::vector<Pt*> pts;
    std::vector<std::unique_ptr<Pt>> owned;
    for (int i = 0; i < 12; ++i) {
        owned.push_back(std::make_unique<Pt>(nullptr));
        pts.push_back(owned.back().get());
    }
    TestUnit mesh(nullptr, KindUnitMesh, pts);
    struct Case {
        int index;
        bool handle;
    } cases[] = {{0, false}, {3, false}, {4, false}, {5, true}, {8, true}, {9, false}, {10, true}};
    for (const Case& c : cases) EXPECT_EQ(pts[c.index]->IsHandle(), c.handle) << c.index;

    BaseList anchors(0, 16);
    // pts[7] belongs to the group starting at 4.
    pts[7]->AnchorsOf(anchors);
    ASSERT_EQ(anchors.Count(), 1);
    EXPECT_EQ(anchors[0], pts[4]);
    // The last group is cut short: only the handles that exist.
    BaseList handles(0, 16);
    pts[9]->HandlesOf(handles);
    ASSERT_EQ(handles.Count(), 2);
    EXPECT_EQ(handles[1], pts[11]);
}

TEST(Points, SetPositionMarksUnitsOnlyForARealMoveOfTheMainPosition) {
    Pt p(nullptr, {1, 1});
    TestUnit unit(nullptr, KindUnitBez, {&p});
    // Moving only provisional leaves the unit unmarked. Setting main to its current value changes
    // nothing, so provisional stays (5, 5).
    p.SetPosition({5, 5}, 1);
    EXPECT_EQ(unit.dirty, 0);
    EXPECT_EQ(p.provisional, (TmpPoint<float>{5, 5}));
    p.SetPosition({1, 1}, 0);
    EXPECT_EQ(p.provisional, (TmpPoint<float>{5, 5}));
    EXPECT_EQ(unit.dirty, 0);
    // A real move marks the unit twice and pulls provisional along with it.
    p.SetPosition({2, 3}, 0);
    EXPECT_EQ(unit.dirty, 2);
    EXPECT_EQ(p.GetPosition(0), (TmpPoint<float>{2, 3}));
    EXPECT_EQ(p.GetPosition(1), (TmpPoint<float>{2, 3}));
}

TEST(Points, StorageFlipsUndoAndRedoAMove) {
    Pt p(nullptr, {1, 1});
    // The snapshot holds main (1, 1) and provisional (4, 4); the move then sets both to (7, 8).
    p.SetPosition({4, 4}, 1);
    TestUnit unit(nullptr, KindUnitBez, {&p});
    std::unique_ptr<Pt::Storage> saved(p.SaveState());
    p.SetPosition({7, 8}, 0);
    unit.dirty = 0;
    // The first flip restores the snapshot and marks the unit twice; the second flip returns both
    // positions to (7, 8).
    saved->Flip();
    EXPECT_EQ(p.position, (TmpPoint<float>{1, 1}));
    EXPECT_EQ(p.provisional, (TmpPoint<float>{4, 4}));
    EXPECT_EQ(unit.dirty, 2);
    saved->Flip();
    EXPECT_EQ(p.position, (TmpPoint<float>{7, 8}));
    EXPECT_EQ(p.provisional, (TmpPoint<float>{7, 8}));
}

TEST(Points, CloneCopiesTheMainPositionOnly) {
    Pt p(nullptr, {1, 2});
    p.SetName("n");
    p.SetPosition({3, 3}, 1);
    // The clone drops the name, the owner and the provisional (3, 3); its bounds collapse to the
    // point (1, 2).
    std::unique_ptr<Base> c(p.Clone());
    auto* q = static_cast<Pt*>(c.get());
    EXPECT_EQ(q->name, nullptr);
    EXPECT_EQ(q->owner, nullptr);
    EXPECT_EQ(q->provisional, (TmpPoint<float>{1, 2}));
    EXPECT_EQ(q->GetBounds().x1, 1);
    EXPECT_TRUE(q->GetBounds().IsValid());
}

}  // namespace
}  // namespace VQ::FStroke
