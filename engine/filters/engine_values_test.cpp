/*
 * Tests the value helpers. Contains is checked with reversed corners, its edges and the valid
 * flag. MultiplyBy is checked when scaling block indices, on an invalid rectangle and at int
 * saturation. The scratch buffer is checked for switching to the heap past 32 samples, and both
 * buffers for 32-byte alignment.
 */
#include "engine/filters/engine_values.h"

#include <gtest/gtest.h>

#include <climits>

namespace VQ {
namespace {

TEST(EngineValues, ContainsTakesEitherCornerOrderAndEdges) {
    const TmpRect<int> reversed(10, 10, 0, 0);
    struct Case {
        TmpPoint<int> p;
        bool inside;
    };
    // Opposite corners such as (0, 10) and (10, 0) lie on the edges and count as inside; one step
    // past an edge does not.
    for (const Case& c : {Case{{5, 5}, true}, Case{{0, 10}, true}, Case{{10, 0}, true}, Case{{11, 5}, false},
                          Case{{5, -1}, false}})
        EXPECT_EQ(Contains(reversed, c.p), c.inside) << c.p.x << "," << c.p.y;
    TmpRect<int> invalid = reversed;
    invalid.SetValid(false);
    EXPECT_FALSE(Contains(invalid, {5, 5}));
    invalid.Normalize();
    // Normalize leaves an invalid rectangle's corners in their stored order, so x1 stays 10.
    EXPECT_EQ(invalid.x1, 10);  // an invalid rectangle keeps its corners
}

TEST(EngineValues, MultiplyByScalesBlockIndicesToPixels) {
    TmpRect<int> blocks(0, 0, 2, 1);
    EXPECT_EQ(MultiplyBy(blocks, {64, 64}), TmpRect<int>(0, 0, 128, 64));
    TmpRect<int> invalid;
    invalid.x2 = 3;
    // An invalid rectangle is still scaled: x2 goes from 3 to 6 and the flag stays off.
    MultiplyBy(invalid, {2, 2});
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.x2, 6);
    // INT_MIN * 64 and INT_MAX * 64 saturate to the ends of the int range instead of wrapping.
    TmpRect<int> huge(INT_MIN, 0, INT_MAX, 1);
    MultiplyBy(huge, {64, 64});
    EXPECT_EQ(huge.x1, INT_MIN);
    EXPECT_EQ(huge.x2, INT_MAX);
}

TEST(EngineValues, ScratchSamplesUseTheHeapOnlyPast32) {
    ScratchSamples small;
    small.Reserve(32);
    EXPECT_FALSE(small.OnHeap());
    ScratchSamples large;
    large.Reserve(33);
    EXPECT_TRUE(large.OnHeap());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.Data()) % 32, 0u);
    AlignedSamples aligned;
    aligned.Allocate(5);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned.Data()) % 32, 0u);
}

}  // namespace
}  // namespace VQ
