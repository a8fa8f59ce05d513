/*
 * Tests for the vector undo records: the array's flip order, null handling and merge rules, and
 * how the selection, name, flag, point, unit-state and guide records restore a small layer built
 * from one point and one segment unit.
 */
#include "engine/vector/fstroke_undo.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/testing/test_units.h"

namespace VQ::FStroke {
namespace {

using testing_vector::TestUnit;

// Appends its letter on each Flip, so the log string shows the order in which an array flips its
// records.
struct Logged : Undo {
    Logged(std::string& log, char name) : log(log), name(name) {}
    void Flip() override { log += name; }
    std::string& log;
    char name;
};

// A move whose Flip does nothing: it needs no layer, yet dynamic_cast still sees an UndoMove for
// the merge rules.
struct LoggedMove : UndoMove {
    void Flip() override {}
};

TEST(UndoArrays, FlipRunsBackwardThenForward) {
    std::string log;
    UndoAry ary;
    ary.Add(new Logged(log, 'X'));
    ary.Add(nullptr);
    ary.Add(new Logged(log, 'Y'));
    ary.Add(new Logged(log, 'Z'));
    ary.Flip();
    ary.Flip();
    ary.Undo();  // the name the layer tree uses
    // backward starts true, so the first Flip runs Z, Y, X, the second X, Y, Z and Undo reverses
    // again; the null was never stored, and GetMemorySize falls back to the base size of 4.
    EXPECT_EQ(log, "ZYXXYZZYX");
    EXPECT_EQ(ary.Count(), 3);
    EXPECT_EQ(ary.GetMemorySize(), 4);
}

TEST(UndoArrays, OnlyMovesMergeIntoAnArrayEndingInAMove) {
    std::string log;
    UndoAry empty;
    Logged other(log, 'o');
    // An empty array takes any non-null record; an array ending in a move takes only a move, or an
    // array holding exactly one move.
    EXPECT_TRUE(empty.CanMerge(&other));
    EXPECT_FALSE(empty.CanMerge(nullptr));

    Basis layer;
    UndoAry endsActive;
    endsActive.Add(new UndoActive(nullptr, &layer));
    LoggedMove move;
    EXPECT_FALSE(endsActive.CanMerge(&move));

    UndoAry endsMove;
    endsMove.Add(new LoggedMove);
    EXPECT_TRUE(endsMove.CanMerge(&move));
    EXPECT_FALSE(endsMove.CanMerge(&other));
    UndoAry one;
    one.Add(new LoggedMove);
    EXPECT_TRUE(endsMove.CanMerge(&one));
    one.Add(new LoggedMove);
    EXPECT_FALSE(endsMove.CanMerge(&one));
}

TEST(UndoArrays, MergingAnArrayTakesItsRecordsAndDeletesIt) {
    auto* two = new UndoAry;
    two->Add(new LoggedMove);
    two->Add(new LoggedMove);
    UndoAry ary;
    ary.Add(new LoggedMove);
    // Merge takes over both moves and deletes the emptied source array, so it must not be freed
    // here.
    ary.Merge(two);  // ASan reports a leak or double free if ownership goes wrong
    EXPECT_EQ(ary.Count(), 3);
    ary.Merge(new LoggedMove);
    EXPECT_EQ(ary.Count(), 4);
}

class SelectionUndoTest : public ::testing::Test {
protected:
    SelectionUndoTest() {
        p = new Pt(nullptr);
        layer.Insert(p);
        unit = new TestUnit(nullptr, KindUnitBez, {p});
        layer.Insert(unit);
    }
    Basis layer;
    Pt* p;
    TestUnit* unit;
};

TEST_F(SelectionUndoTest, ActivationFlipsBetweenDeactivatedAndExclusivelyActive) {
    std::unique_ptr<UndoAry> records(layer.SetActive(p, true, true));
    ASSERT_EQ(records->Count(), 1);
    // The record holds only p; the Flip that deactivates p leaves the unit that was added outside
    // it.
    layer.active.Add(unit);  // selected again behind the record's back
    records->Flip();
    ASSERT_EQ(layer.active.Count(), 1);
    EXPECT_EQ(layer.active[0], unit);
    records->Flip();
    ASSERT_EQ(layer.active.Count(), 1);
    EXPECT_EQ(layer.active[0], p);  // the exclusive activation dropped the unit
}

TEST_F(SelectionUndoTest, ExclusiveActivationRecordsWhatItRemoved) {
    delete layer.SetActive(p, false, true);
    std::unique_ptr<UndoAry> records(layer.SetActive(unit, true, true));
    ASSERT_EQ(layer.active.Count(), 1);
    EXPECT_EQ(layer.active[0], unit);
    records->Flip();
    ASSERT_EQ(layer.active.Count(), 1);
    EXPECT_EQ(layer.active[0], p);
    // After the restore the unit is no longer active, so deactivating it yields no record.
    EXPECT_EQ(layer.Deactivate(unit, true), nullptr);
}

TEST_F(SelectionUndoTest, DeactivateAllRestoresTheWholeList) {
    delete layer.SetActive(unit, false, false);
    delete layer.SetActive(p, false, false);
    std::unique_ptr<Undo> record(layer.DeactivateAll(true));
    EXPECT_EQ(layer.active.Count(), 0);
    EXPECT_EQ(layer.DeactivateAll(true), nullptr);
    record->Flip();
    EXPECT_EQ(layer.active.Count(), 1);  // exclusively: the point displaces its unit
    record->Flip();
    EXPECT_EQ(layer.active.Count(), 0);
}

TEST_F(SelectionUndoTest, NameFlagAndPointRecordsExchangeTheirValues) {
    unit->SetName("-insField");
    // The record copies the name now, before SetName replaces it.
    UndoChgName name(unit, unit->name);
    unit->SetName(nullptr);
    name.Flip();
    EXPECT_STREQ(unit->name, "-insField");
    name.Flip();
    EXPECT_EQ(unit->name, nullptr);

    unit->flags = 1;
    UndoUnitFlg flags(unit, 0);
    flags.Flip();
    EXPECT_EQ(unit->flags, 0);
    flags.Flip();
    EXPECT_EQ(unit->flags, 1);

    Pt q(nullptr, {0, 0});
    UndoPtModify moves;
    moves.Add(p->SaveState());
    moves.Add(q.SaveState());
    // q is snapshotted twice at the same position; the two Flips still bring it back to 0 and then
    // to 1.
    moves.Add(q.SaveState());
    q.SetPosition({1, 0}, 0);
    p->SetPosition({2, 0}, 0);
    moves.Flip();
    EXPECT_EQ(q.position.x, 0);
    EXPECT_EQ(p->position.x, 0);
    moves.Flip();
    EXPECT_EQ(q.position.x, 1);
    EXPECT_EQ(p->position.x, 2);
}

TEST_F(SelectionUndoTest, UnitStateAndGuideRecords) {
    Pt other(nullptr);
    auto* before = new TestUnit(nullptr, KindUnitBez, {});
    before->points = {&other};
    UndoUnitEmptyMember swap(unit, before);
    swap.Flip();
    EXPECT_EQ(unit->points[0], &other);
    swap.Flip();
    EXPECT_EQ(unit->points[0], p);

    // changed is cleared first so that only the Flip's Invalidate(true) can set it.
    layer.changed = 0;
    UndoGuideDirty guides(&layer);
    guides.Flip();
    EXPECT_TRUE(layer.changed);
}

}  // namespace
}  // namespace VQ::FStroke
