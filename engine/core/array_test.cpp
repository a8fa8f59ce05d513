/*
 * Each test builds arrays through the public calls and checks the counts, capacities, indexes and
 * element orders that follow. The cases cover growth and reserve arithmetic, the copy rule for
 * empty sources, and clamped or ignored indexes. Pointer arrays are checked both for storing bare
 * addresses and for deleting owned objects. Backward, forward and empty walks cover the iterator.
 */
#include "engine/core/array.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/geometry.h"

namespace {

// Each destruction bumps the shared counter, so the test can see that DeleteAll reached the
// derived destructor through a base pointer.
struct Node {
    explicit Node(int* deletions) : deleted(deletions) {}
    virtual ~Node() { ++*deleted; }
    int* deleted;
};

TEST(Array, GrowsByItsStepPlusOne) {
    struct Case {
        std::int32_t growStep;
        int adds;
        std::int32_t wantCapacity;
    };
    const Case cases[] = {
        {16, 0, 0},   // nothing allocated yet
        {16, 1, 17},  // 0 + 16 + 1
        {16, 17, 17},
        {16, 18, 34},  // 17 + 16 + 1
        {0, 3, 3},     // a zero step grows one at a time
        {4, 6, 10},    // 5, then 5 + 4 + 1
    };
    for (const Case& c : cases) {
        // A fresh array per case, so capacities never carry over between cases.
        VQ::Array<int*> a;
        a.SetGrowStep(c.growStep);
        for (int i = 0; i < c.adds; ++i) EXPECT_EQ(a.Add(nullptr), i);
        EXPECT_EQ(a.Capacity(), c.wantCapacity) << "step " << c.growStep << ", adds " << c.adds;
    }
}

TEST(Array, ReserveAndSizedConstruction) {
    VQ::Array<VQ::TmpPoint<float>> a(5, -1);  // a negative step means 16
    EXPECT_EQ(a.Capacity(), 5);
    EXPECT_EQ(a.GrowStep(), 16);
    a.Add({1, 2});
    a.Reserve(4);  // fits: 1 + 4 <= 5
    EXPECT_EQ(a.Capacity(), 5);
    a.Reserve(5);  // 1 + 5 + 16
    EXPECT_EQ(a.Capacity(), 22);
    EXPECT_EQ(a[0], (VQ::TmpPoint<float>{1, 2}));
}

TEST(Array, FindAnswersFirstIndexOrMinusOne) {
    int x = 0, y = 0;
    VQ::Array<int*> a;
    EXPECT_EQ(a.Find(&x), -1);  // no storage
    a.Add(&y);
    a.Add(&x);
    a.Add(&x);
    EXPECT_EQ(a.Find(&x), 1);
    EXPECT_EQ(a.Find(nullptr), -1);
}

TEST(Array, CopyIsExactAndEmptySourceKeepsElements) {
    VQ::Array<int> source(0, 7);
    for (int i = 0; i < 3; ++i) source.Add(i * 10);
    VQ::Array<int> target;
    target.Add(99);
    target = source;
    EXPECT_EQ(target.Count(), 3);
    EXPECT_EQ(target.Capacity(), 3);
    EXPECT_EQ(target.GrowStep(), 7);
    EXPECT_EQ(std::vector<int>(target.begin(), target.end()), (std::vector<int>{0, 10, 20}));

    VQ::Array<int> empty(0, 3);
    target = empty;
    EXPECT_EQ(target.Count(), 3);
    EXPECT_EQ(target[2], 20);
    EXPECT_EQ(target.GrowStep(), 3);
}

TEST(Array, InsertRemoveAndSelfAdd) {
    VQ::Array<int> a(0, 0);
    a.Add(1);
    // With step 0, capacity 1 becomes 2 here, and Add copies a[0] before the old block goes.
    a.Add(a[0]);  // the element lives in the block that grows
    // Trace: [1,1], insert at 0 gives [0,1,1], index 99 clamps to 3 giving [0,1,1,3], RemoveAt(1)
    // gives [0,1,3], and index 7 changes nothing.
    a.Insert(0, 0);
    a.Insert(99, 3);
    a.RemoveAt(1);
    a.RemoveAt(7);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{0, 1, 3}));
}

TEST(Array, DeleteAllDeletesThroughVirtualDestructors) {
    int deleted = 0;
    VQ::Array<Node*> a;
    a.Add(new Node(&deleted));
    a.Add(new Node(&deleted));
    a.DeleteAll();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Data(), nullptr);
}

TEST(ArrayIterator, WalksBothWaysAndStopsOnEmptyArrays) {
    VQ::Array<double> empty;
    // Backward from -1 on an empty array starts at index -1, so HasNext fails at once.
    EXPECT_FALSE(VQ::ArrayIterator(&empty, -1, true).HasNext());
    VQ::ArrayIterator forwardEmpty(&empty, -1, false);
    EXPECT_EQ(forwardEmpty.Index(), 0);
    EXPECT_FALSE(forwardEmpty.HasNext());

    VQ::Array<double> a;
    for (double v : {1.0, 2.0, 3.0}) a.Add(v);
    std::vector<double> backward, forward;
    for (VQ::ArrayIterator it(&a, -1, true); it.HasNext();) backward.push_back(it.Next());
    // Starting at index 1 skips the first element.
    for (VQ::ArrayIterator it(&a, 1, false); it.HasNext();) forward.push_back(it.Next());
    EXPECT_EQ(backward, (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(forward, (std::vector<double>{2, 3}));
}

}  // namespace
