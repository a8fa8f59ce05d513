// Undo rings: capacity, undo and redo with their byte sums, the program-wide
// budget across rings, and the purge.
#include "document/undo_history.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An entry of a fixed size that counts its undo calls and its deletion.
struct Probe {
    // Plain counters, so several entries can report into one probe.
    int undos = 0;
    int deleted = 0;
};

class SizedEntry : public UTovUndoBase {
public:
    // Sets the base size field, which the base GetSize returns.
    SizedEntry(std::int64_t bytes, Probe* probe) : probe_(probe) { size = bytes; }
    ~SizedEntry() override {
        if (probe_) ++probe_->deleted;
    }
    void Undo() override {
        if (probe_) ++probe_->undos;
    }

private:
    Probe* probe_;
};

class UndoTest : public ::testing::Test {
protected:
    // The budget is process-wide: it is raised to 2^40 bytes so no test trims unless it sets its
    // own, and restored afterwards.
    void SetUp() override {
        saved_ = UndoBudget();
        SetUndoBudget(std::int64_t{1} << 40);
    }
    void TearDown() override { SetUndoBudget(saved_); }

private:
    std::int64_t saved_ = 0;
};

TEST_F(UndoTest, RingKeepsAtMost1999Entries) {
    Probe first, rest;
    UndoStack stack;
    stack.Push(new SizedEntry(10, &first));
    for (int i = 1; i < 1999; ++i) stack.Push(new SizedEntry(10, &rest));
    EXPECT_EQ(stack.UndoCount(), 1999);
    EXPECT_EQ(first.deleted, 0);
    // This push would fill every slot, so the first entry is dropped and 1999 remain, 19990 bytes.
    stack.Push(new SizedEntry(10, &rest));
    EXPECT_EQ(first.deleted, 1);
    EXPECT_EQ(stack.UndoCount(), 1999);
    EXPECT_EQ(stack.undoBytes, 19990);
    int undone = 0;
    while (stack.CanUndo()) {
        stack.Undo();
        ++undone;
    }
    EXPECT_EQ(undone, 1999);
    EXPECT_EQ(stack.undoBytes, 0);
    // Undone entries move to the redo side: they leave undoBytes but stay in totalBytes.
    EXPECT_EQ(stack.totalBytes, 19990);
}

TEST_F(UndoTest, UndoPushRedoAndSums) {
    Probe a, b, c;
    UndoStack stack;
    stack.Push(new SizedEntry(100, &a));
    stack.Push(new SizedEntry(50, &b));
    EXPECT_TRUE(stack.Undo());  // one step remains
    EXPECT_EQ(b.undos, 1);
    // Undoing b takes its 50 out of undoBytes (150 - 50 = 100); totalBytes keeps both.
    EXPECT_EQ(stack.undoBytes, 100);
    EXPECT_EQ(stack.totalBytes, 150);
    EXPECT_TRUE(stack.CanRedo());
    EXPECT_FALSE(stack.Redo());  // no redo left afterwards
    EXPECT_EQ(b.undos, 2);       // Redo undoes the undo
    EXPECT_EQ(stack.undoBytes, 150);
    EXPECT_FALSE(stack.Redo());
    stack.Undo();
    stack.Push(new SizedEntry(30, &c));  // discards the redo entry
    EXPECT_EQ(b.deleted, 1);
    // b's 50 left with the redo side and c's 30 came in: 100 + 30.
    EXPECT_EQ(stack.totalBytes, 130);
    EXPECT_FALSE(stack.CanRedo());
    stack.Push(nullptr);
    EXPECT_EQ(stack.UndoCount(), 2);
}

TEST_F(UndoTest, BudgetTrimsOldestAcrossStacksInCreationOrder) {
    SetUndoBudget(1000);
    Probe p1, p2;
    UndoStack one, two;
    one.Push(new SizedEntry(300, &p1));  // oldest
    two.Push(new SizedEntry(300, &p2));
    one.Push(new SizedEntry(300, &p1));
    EXPECT_EQ(p1.deleted + p2.deleted, 0);  // 900 fits
    two.Push(new SizedEntry(300, &p2));     // 1200: trim to at most 750 x 4 / 3
    // The oldest entry of one goes (900 left, still above 750), then the oldest of two (600),
    // where 600 x 4 / 3 = 800 fits.
    EXPECT_EQ(p1.deleted, 1);
    EXPECT_EQ(p2.deleted, 1);
    EXPECT_EQ(one.undoBytes + two.undoBytes, 600);
    EXPECT_EQ(one.UndoCount(), 1);
    EXPECT_EQ(two.UndoCount(), 1);
}

TEST_F(UndoTest, EntryLargerThanBudgetStaysAlone) {
    SetUndoBudget(1000);
    Probe p;
    UndoStack other, stack;
    other.Push(new SizedEntry(10, &p));
    stack.Push(new SizedEntry(10, &p));
    // 5020 in all: other's entry (age 1) and this stack's first (age 2) go; the 5000 entry is this
    // stack's only one and is kept, and with no other candidate the trim stops.
    stack.Push(new SizedEntry(5000, &p));
    EXPECT_EQ(stack.UndoCount(), 1);
    EXPECT_EQ(stack.undoBytes, 5000);
    EXPECT_EQ(other.UndoCount(), 0);
}

TEST_F(UndoTest, BudgetBeyond32Bits) {
    SetUndoBudget(std::int64_t{16} << 30);  // 16 GiB
    Probe p;
    UndoStack stack;
    for (int i = 0; i < 12; ++i) stack.Push(new SizedEntry(std::int64_t{1} << 30, &p));
    EXPECT_EQ(p.deleted, 0);
    EXPECT_EQ(stack.undoBytes, std::int64_t{12} << 30);
    // 18 GiB is over 16: each drop removes 1 GiB until 12 GiB x 4 / 3 = 16 GiB fits, six drops,
    // with sums beyond 32 bits throughout.
    stack.Push(new SizedEntry(std::int64_t{6} << 30, &p));  // 18 GiB: trim to 12 GiB
    EXPECT_EQ(stack.undoBytes, std::int64_t{12} << 30);
    EXPECT_EQ(p.deleted, 6);
}

TEST_F(UndoTest, PurgeEmptiesEveryStack) {
    Probe p;
    UndoStack one, two;
    one.Push(new SizedEntry(1, &p));
    one.Push(new SizedEntry(1, &p));
    one.Undo();
    two.Push(new SizedEntry(1, &p));
    PurgeAllUndo();
    // Three deletions: one's undo entry, its redo entry and two's entry.
    EXPECT_EQ(p.deleted, 3);
    EXPECT_FALSE(one.CanUndo());
    EXPECT_FALSE(one.CanRedo());
    EXPECT_EQ(one.totalBytes + two.totalBytes, 0);
}

TEST_F(UndoTest, RegistryFollowsStackLifetimes) {
    const int before = UndoStackRegistry().Count();
    {
        auto a = std::make_unique<UndoStack>();
        UndoStack b;
        EXPECT_EQ(UndoStackRegistry().Count(), before + 2);
        a.reset();
        // Removal keeps order: with a gone, b moves down to a's index.
        EXPECT_EQ(UndoStackRegistry()[before], &b);
    }
    EXPECT_EQ(UndoStackRegistry().Count(), before);
}

TEST_F(UndoTest, GroupUndoesBackwardAndRedoesForward) {
    std::vector<int> order;
    struct Step : UTovUndoBase {
        Step(std::vector<int>& o, int id) : order(o), id(id) { size = id; }
        void Undo() override { order.push_back(-id); }
        void Redo() override { order.push_back(id); }
        std::vector<int>& order;
        int id;
    };
    auto* group = new UTovUndoArray;
    group->Add(new Step(order, 1));
    group->Add(new Step(order, 2));
    // Add ignores the null, so the group holds two steps of sizes 1 and 2.
    group->Add(nullptr);
    EXPECT_EQ(group->GetSize(), 3);
    UndoStack stack;
    stack.Push(group);
    stack.Undo();
    stack.Redo();
    EXPECT_EQ(order, (std::vector<int>{-2, -1, 1, 2}));
    // Each construction takes a larger age.
    EXPECT_TRUE(UTovUndoBase().created < UTovUndoBase().created);
}

}  // namespace
