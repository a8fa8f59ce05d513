/*
 * Tests for the plane-set operations. Ramp gives a block with its own storage and distinct
 * samples, so tests can check sharing by comparing Storage pointers and mixing by reading samples.
 * Planes builds a set with one Add per block, in order.
 */
#include "engine/filters/plane_set_ops.h"

#include <gtest/gtest.h>

namespace VQ {
namespace {

// Sample (x, y) is base + x + 64y, so (63, 63) holds base + 4095. WritableData is called before
// SetPixel writes.
PixBlk16 Ramp(std::uint16_t base) {
    PixBlk16 b;
    b.WritableData(false);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) b.SetPixel(x, y, static_cast<std::uint16_t>(base + x + 64 * y));
    return b;
}

PixBlk16Planes Planes(std::initializer_list<PixBlk16> blocks) {
    PixBlk16Planes p;
    for (const PixBlk16& b : blocks) p.Add(b);
    return p;
}

// Copying a two-handle source over three handles: the first shares the ramp's storage and dirty
// flag, and the third is emptied.
TEST(PlaneSets, CopySharesUsedBlocksAndEmptiesTheRest) {
    PixBlk16 ramp = Ramp(0);
    ramp.SetDirty(true);
    PixBlk16Planes source = Planes({ramp, PixBlk16(7)});
    PixBlk16Planes copy = Planes({Ramp(1), Ramp(2), Ramp(3)});
    CopyPlanes(copy, source);
    EXPECT_EQ(copy.count, 2);
    EXPECT_EQ(copy.plane[0].Storage(), ramp.Storage());
    EXPECT_TRUE(copy.plane[0].IsDirty());
    EXPECT_EQ(copy.plane[1].Uniform(), 7);
    EXPECT_TRUE(copy.plane[2].IsEmpty());
}

// Plane 1 must still share kept's storage after assigning a one-handle set. Self-assignment leaves
// the count at 1.
TEST(PlaneSets, AssignLeavesHandlesPastTheCount) {
    PixBlk16Planes source = Planes({PixBlk16(5)});
    PixBlk16 kept = Ramp(9);
    PixBlk16Planes target = Planes({Ramp(1), kept});
    AssignPlanes(target, source);
    EXPECT_EQ(target.count, 1);
    EXPECT_EQ(target.plane[0].Uniform(), 5);
    EXPECT_FALSE(target.plane[0].HasStorage());
    EXPECT_EQ(target.plane[1].Storage(), kept.Storage());
    AssignPlanes(target, target);
    EXPECT_EQ(target.count, 1);
}

// The flat block of 3 has storage until collapsing turns it into uniform 3 without storage, while
// the ramp keeps its storage. A default set has no handles, so collapsing it answers false.
TEST(PlaneSets, EmptyCollapseAndDirty) {
    PixBlk16 flat(3);
    flat.WritableData(true);
    PixBlk16Planes planes = Planes({flat, Ramp(0)});
    EXPECT_TRUE(CollapseAllPlanes(planes));
    EXPECT_FALSE(planes.plane[0].HasStorage());
    EXPECT_EQ(planes.plane[0].Uniform(), 3);
    EXPECT_TRUE(planes.plane[1].HasStorage());
    SetPlanesDirty(planes, true);
    EXPECT_TRUE(planes.plane[0].IsDirty() && planes.plane[1].IsDirty());
    SetPlanesEmpty(planes);
    EXPECT_TRUE(planes.plane[0].IsEmpty() && planes.plane[1].IsEmpty());
    PixBlk16Planes none;
    EXPECT_FALSE(CollapseAllPlanes(none));
}

// Out-of-range counts on both sides: 99 becomes 4 in the copy, and −5 makes SetPlanesEmpty touch
// nothing.
TEST(PlaneSets, BadCountsAreClamped) {
    PixBlk16Planes planes = Planes({PixBlk16(1)});
    planes.count = 99;
    SetPlanesDirty(planes, true);
    PixBlk16Planes copy;
    CopyPlanes(copy, planes);
    EXPECT_EQ(copy.count, 4);
    planes.count = -5;
    EXPECT_EQ(UsedPlaneCount(planes), 0);
    SetPlanesEmpty(planes);
}

// Weight 0 keeps the destination, and 0xFFFF shares the source blocks. The 0x8000 block with
// storage mixes half way: plane 0 goes from 100 toward 4195, giving about 2147; plane 1 goes from
// 0 toward 0xFFFF, giving about 0x8000.
TEST(PlaneSets, BlendTowardByUniformAndMixedWeights) {
    PixBlk16 ramp = Ramp(100);
    PixBlk16Planes source = Planes({ramp, PixBlk16(0xFFFF)});

    PixBlk16Planes keep = Planes({PixBlk16(1), PixBlk16(2)});
    BlendPlanesToward(keep, source, PixBlk16(0));
    EXPECT_EQ(keep.plane[0].Uniform(), 1);

    PixBlk16Planes full = Planes({PixBlk16(1), PixBlk16(2)});
    BlendPlanesToward(full, source, PixBlk16(0xFFFF));
    EXPECT_EQ(full.plane[0].Storage(), ramp.Storage());  // shared, not copied
    EXPECT_EQ(full.plane[1].Uniform(), 0xFFFF);

    PixBlk16 half(0x8000);
    half.WritableData(true);
    PixBlk16Planes mixed = Planes({PixBlk16(100), PixBlk16(0)});
    BlendPlanesToward(mixed, source, half);
    EXPECT_NE(mixed.plane[0].Storage(), ramp.Storage());
    EXPECT_NEAR(mixed.plane[0].GetPixel(63, 63), 100 + (63 + 64 * 63) / 2, 1);
    EXPECT_NEAR(mixed.plane[1].GetPixel(0, 0), 0x8000, 1);
}

}  // namespace
}  // namespace VQ
