/*
 * Tests the engine's undo grouping through HostEngine, which keeps every group the engine files
 * with the host along with its owner. It also tests the child-insert records. FlipRecord entries
 * toggle a shared state on each Undo, which shows how many ran, and count their own deletion. The
 * ChildRecords fixture builds a parent with three children that the records take out and put back.
 */
#include <gtest/gtest.h>

#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/drafter.h"
#include "engine/tools/pinsel.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/tools/undo_child_records.h"
#include "engine/vector/undo_path.h"

namespace VQ {
namespace {

using testing_tools::FlipRecord;
using testing_tools::HostEngine;

// label's address serves only as an owner token, and every record's Undo flips state.
class UndoGroups : public ::testing::Test {
protected:
    // Each record shares the fixture's counters and is owned by whichever group receives it.
    FlipRecord* Record() { return new FlipRecord(state, deleted); }

    HostEngine engine;
    int state = 0;
    int deleted = 0;
    int label = 0;
};

// BeginUndoGroup answers the new depth. Closing an empty group answers null and files nothing with
// the host.
TEST_F(UndoGroups, EmptyNestedGroupsReachNobody) {
    EXPECT_EQ(engine.BeginUndoGroup(&label), 1);
    EXPECT_EQ(engine.BeginUndoGroup(&label), 2);
    EXPECT_EQ(engine.EndUndoGroup(true), nullptr);
    EXPECT_EQ(engine.EndUndoGroup(true), nullptr);
    EXPECT_TRUE(engine.groups.empty());
    EXPECT_FALSE(engine.IsUndoGroupOpen());
}

// The inner group closes empty and is dropped, so the outer group holds just r. Its owner stays
// the first label even though the nested Begin passed null.
TEST_F(UndoGroups, EmptyInnerGroupIsNotKept) {
    FlipRecord* r = Record();
    engine.BeginUndoGroup(&label);
    engine.AddUndo(r);
    engine.BeginUndoGroup(nullptr);  // a nested call keeps the first owner
    engine.EndUndoGroup(true);
    engine.EndUndoGroup(true);
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(engine.owners[0], &label);
    ASSERT_EQ(engine.groups[0]->Count(), 1);
    EXPECT_EQ(engine.groups[0]->At(0), r);
}

// false returns the inner group to the caller instead of nesting it, and the depth drops back to
// 1.
TEST_F(UndoGroups, InnerGroupWithoutHandOverGoesToTheCaller) {
    engine.BeginUndoGroup(&label);
    engine.BeginUndoGroup(&label);
    FlipRecord* r = Record();
    engine.AddUndo(r);
    std::unique_ptr<FBitmap::UndoAry> inner(engine.EndUndoGroup(false));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->At(0), r);
    EXPECT_EQ(engine.groupDepth, 1);
    // The outer group is now empty and vanishes.
    EXPECT_EQ(engine.EndUndoGroup(true), nullptr);
    EXPECT_TRUE(engine.groups.empty());
}

// At the outermost level false also returns the group, stamped with editKind, and the host
// receives nothing.
TEST_F(UndoGroups, OutermostWithoutHandOverGoesToTheCaller) {
    engine.editKind = 6;
    engine.BeginUndoGroup(&label);
    engine.AddUndo(Record());
    std::unique_ptr<FBitmap::UndoAry> group(engine.EndUndoGroup(false));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->kind, 6);
    EXPECT_TRUE(engine.groups.empty());
    EXPECT_FALSE(engine.IsUndoGroupOpen());
}

// A nested group closed with true becomes one record of the outer group, at its place between a
// and c.
TEST_F(UndoGroups, NestedGroupsKeepTheRecordOrder) {
    FlipRecord* a = Record();
    FlipRecord* b = Record();
    FlipRecord* c = Record();
    engine.BeginUndoGroup(&label);
    engine.AddUndo(a);
    engine.BeginUndoGroup(&label);
    engine.AddUndo(b);
    engine.EndUndoGroup(true);
    engine.AddUndo(c);
    engine.EndUndoGroup(true);
    ASSERT_EQ(engine.groups.size(), 1u);
    FBitmap::UndoAry& group = *engine.groups[0];
    ASSERT_EQ(group.Count(), 3);
    EXPECT_EQ(group.At(0), a);
    auto* inner = dynamic_cast<FBitmap::UndoAry*>(group.At(1));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->At(0), b);
    EXPECT_EQ(group.At(2), c);
}

// A null record, a record added with no group open, and an End with none open all change nothing.
// loose lives on the stack, so the engine must not take it. An empty group record added inside a
// group is not kept, so that group also ends empty.
TEST_F(UndoGroups, EmptyGroupRecordIsDeletedAndUnbalancedCallsChangeNothing) {
    engine.AddUndo(nullptr);
    FlipRecord loose(state, deleted);
    engine.AddUndo(&loose);  // no group open: stays with the caller
    EXPECT_EQ(engine.EndUndoGroup(true), nullptr);
    engine.BeginUndoGroup(&label);
    engine.AddUndo(new FBitmap::UndoAry);  // freed, or ASan tells
    EXPECT_EQ(engine.EndUndoGroup(true), nullptr);
    EXPECT_TRUE(engine.groups.empty());
}

// Each group Undo runs all three flips, taking state from 0 to 1. The second Undo runs them again
// and IsDone turns true, so Undo alternates between undo and redo.
TEST_F(UndoGroups, GroupIsStampedWithTheEditKindAndUndoesTwice) {
    engine.editKind = 3;
    engine.BeginUndoGroup(&label);
    engine.AddUndo(Record());
    engine.AddUndo(Record());
    engine.AddUndo(Record());
    engine.EndUndoGroup(true);
    ASSERT_EQ(engine.groups.size(), 1u);
    FBitmap::UndoAry& group = *engine.groups[0];
    EXPECT_EQ(group.kind, 3);
    group.Undo(true);
    EXPECT_EQ(state, 1);  // three flips
    EXPECT_FALSE(group.IsDone());
    group.Undo(true);
    EXPECT_EQ(state, 0);
    EXPECT_TRUE(group.IsDone());
}

// HandOverOpenGroup files the open group with the host even from depth 2. The next Begin then
// answers 1 and takes the new owner.
TEST_F(UndoGroups, LaterBeginStartsAfreshAfterAHandOver) {
    engine.BeginUndoGroup(&label);
    engine.BeginUndoGroup(&label);
    engine.AddUndo(Record());
    engine.HandOverOpenGroup();
    EXPECT_EQ(engine.groups.size(), 1u);
    int other = 0;
    EXPECT_EQ(engine.BeginUndoGroup(&other), 1);
    EXPECT_EQ(engine.groupOwner, &other);
    engine.AddUndo(Record());
    engine.EndUndoGroup(true);
    ASSERT_EQ(engine.groups.size(), 2u);
    EXPECT_EQ(engine.owners[1], &other);
}

// A vector undo record whose memory size of 40 lets the test see the wrapper report it.
class ToggleVectorUndo : public FStroke::UndoAry {
public:
    explicit ToggleVectorUndo(int& state) : state_(state) {}
    void Undo() override { state_ ^= 1; }
    int GetMemorySize() override { return 40; }

private:
    int& state_;
};

// Through the engine's drafter, the record reaches the host wrapped as an UndoPath in a group of
// its own. The null push files nothing, so only one group exists.
TEST_F(UndoGroups, VectorUndoArrivesWrappedInOneGroup) {
    engine.drafter->PushUndo(&label, new ToggleVectorUndo(state));
    engine.drafter->PushUndo(&label, nullptr);
    ASSERT_EQ(engine.groups.size(), 1u);
    EXPECT_EQ(engine.owners[0], &label);
    ASSERT_EQ(engine.groups[0]->Count(), 1);
    auto* path = dynamic_cast<FBitmap::UndoPath*>(engine.groups[0]->At(0));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetMemorySize(), 40);
    engine.groups[0]->Undo(true);
    EXPECT_EQ(state, 1);

    // A Drafter made on its own files nothing with this engine.
    FStroke::Drafter plain;
    plain.PushUndo(&label, new ToggleVectorUndo(state));  // dropped, or ASan tells
}

// ---- child records -------------------------------------------------------------

class ChildRecords : public ::testing::Test {
protected:
    // Three 8x8 groups become children 0, 1 and 2 of a 64x64 parent.
    void SetUp() override {
        for (FBitmap*& c : children) {
            c = new FBitmapGroup(8, 8, 0);
            parent.AddChild(c, false);
        }
    }

    FBitmapGroup parent{64, 64, 0};
    FBitmap* children[3] = {};
};

// The record names children[1]. The first Undo takes it out, and the second puts it back at index
// 1.
TEST_F(ChildRecords, InsertedChildLeavesAndReturnsToItsPlace) {
    FBitmap::UndoChildIns record(&parent, 1);
    record.Undo(true);
    EXPECT_EQ(parent.GetChildCount(), 2);
    EXPECT_EQ(parent.Find(children[1]), -1);
    // The memory size counts at least the record itself.
    EXPECT_GT(record.GetMemorySize(), static_cast<int>(sizeof(record)) - 1);
    record.Undo(true);
    EXPECT_EQ(parent.GetChild(1), children[1]);
}

// The default index -1 names the last child, children[2].
TEST_F(ChildRecords, AppendedChildNamedByMinusOne) {
    FBitmap::UndoChildAdd record(&parent);
    record.Undo(true);
    EXPECT_EQ(parent.GetChildCount(), 2);
    EXPECT_EQ(parent.Find(children[2]), -1);
    record.Undo(true);
    EXPECT_EQ(parent.GetChild(2), children[2]);
}

// After the Undo the record holds children[0], and deleting the record frees it. children[1] has
// meanwhile moved up to index 0.
TEST_F(ChildRecords, HeldChildIsFreedWithTheRecord) {
    {
        auto* record = new FBitmap::UndoChildIns(&parent, 0);
        record->Undo(true);
        delete record;  // owns the held child: freed, or ASan tells
    }
    EXPECT_EQ(parent.GetChildCount(), 2);
    EXPECT_EQ(parent.GetChild(0), children[1]);
}

// Index 7 names none of the three children and a null parent names no child, so Undo on either
// record changes nothing.
TEST_F(ChildRecords, IndexNamingNoChildGivesAnInertRecord) {
    FBitmap::UndoChildIns record(&parent, 7);
    record.Undo(true);
    EXPECT_EQ(parent.GetChildCount(), 3);
    FBitmap::UndoChildAdd none(nullptr);
    none.Undo(true);
}

}  // namespace
}  // namespace VQ
