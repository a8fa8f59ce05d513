/*
 * Checks that inverting a uniform block gives 0xFFFF − v without taking storage. It also checks
 * that inverting a block whose storage is shared copies that storage first, leaving the other
 * holder unchanged. A further test covers MultiplyMask: a full block takes the other block's
 * storage, an empty one stays empty, and two uniform blocks multiply their values.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

TEST(PixBlkInvert, UniformBlocksStayWithoutStorage) {
    for (uint16_t v : {uint16_t{0}, uint16_t{0xFFFF}, uint16_t{0x1234}}) {
        PixBlk16 b(v);
        b.Invert();
        EXPECT_FALSE(b.HasStorage());
        EXPECT_EQ(b.Uniform(), 0xFFFF - v);
    }
}

// b is a copy of a. After Invert, the two must hold different storage, and a's samples must be
// unchanged. Each stored sample is XORed with 0xFFFF, so the fill value 0x0100 becomes 0xFEFF.
TEST(PixBlkInvert, SharedSamplesAreCopiedBeforeTheyChange) {
    PixBlk16 a(0x0100);
    uint16_t* p = a.WritableData(true);
    p[5] = 0;
    p[4095] = 0xFFFF;
    a.SetDirty(false);
    PixBlk16 b(a);
    b.Invert();
    EXPECT_NE(a.Storage(), b.Storage());
    EXPECT_EQ(a.GetPixel(5, 0), 0);  // the original keeps its samples
    EXPECT_EQ(b.GetPixel(5, 0), 0xFFFF);
    EXPECT_EQ(b.GetPixel(63, 63), 0);
    EXPECT_EQ(b.GetPixel(1, 1), 0xFEFF);
    EXPECT_TRUE(b.IsDirty());
}

TEST(PixBlkMultiplyMask, SharesOrMultipliesAsTheBlockMultiply) {
    PixBlk16 other(0x8000);
    other.WritableData(true)[0] = 0xFFFF;
    PixBlk16 full(0xFFFF);
    full.MultiplyMask(other);
    EXPECT_EQ(full.Storage(), other.Storage());  // full takes the other's samples
    PixBlk16 empty(0);
    empty.MultiplyMask(other);
    EXPECT_TRUE(empty.IsEmpty());
    // Half times half gives a quarter: 0x8000 multiplied by 0x8000 gives 0x4000.
    PixBlk16 half(0x8000);
    half.MultiplyMask(PixBlk16(0x8000));
    EXPECT_EQ(half.Uniform(), 0x4000);
    half.MultiplyMask(PixBlk16(0));
    EXPECT_TRUE(half.IsEmpty());
}

}  // namespace
}  // namespace VQ
