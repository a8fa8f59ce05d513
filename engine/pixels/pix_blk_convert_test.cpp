/*
 * Tests the conversions and whole-block reshapes of the 8-bit and 16-bit pixel blocks: depth
 * changes, shifted copies within and across depths, assembly from quarters, rectangle coverage,
 * flips, quarter turns, threshold and histogram. Each test builds its blocks from scratch, mostly
 * from the Pattern block, whose distinct values let a check name the exact source position of a
 * result. Many checks also follow whether the result keeps storage or collapses to a single
 * uniform value, and whether the dirty flag is set.
 */
#include <gtest/gtest.h>

#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

// Sample (x, y) of the pattern: distinct for every position.
uint16_t At(int x, int y) { return static_cast<uint16_t>(y * 64 + x + 1); }

// Builds a stored 64×64 block in which each sample holds At(x, y), so values run from 1 at (0, 0)
// to 4096 at (63, 63). No sample is zero, so a zero in a result marks an area the copy did not
// reach. Every sample is written, so the block does not depend on what the storage held before.
PixBlk16 Pattern() {
    PixBlk16 b(0);
    uint16_t* p = b.WritableData(false);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) p[y * 64 + x] = At(x, y);
    return b;
}

// Narrowing the uniform 0x12FF keeps the high byte 0x12. The 8-bit block reports its uniform value
// with that byte repeated, 0x1212, and widening gives back the same 0x1212.
TEST(PixBlkConvert, DepthConversionOfUniformBlocks) {
    PixBlk16 src(0x12FF);
    PixBlk8 b8;
    b8.FromPixBlk16(src);
    EXPECT_FALSE(b8.HasStorage());
    EXPECT_EQ(b8.Uniform(), 0x1212);
    EXPECT_TRUE(b8.IsDirty());

    PixBlk16 w;
    w.FromPixBlk8(b8);
    EXPECT_EQ(w.Uniform(), 0x1212);
    EXPECT_TRUE(w.IsDirty());  // the source's flag
    // Clearing the source's flag shows that FromPixBlk8 copies the dirty flag rather than always
    // setting it.
    b8.SetDirty(false);
    w.FromPixBlk8(b8);
    EXPECT_FALSE(w.IsDirty());
}

// Narrowing takes the high byte without rounding: 0x80FF becomes 0x80, not 0x81. Widening
// multiplies by 257, so 0x80 becomes 0x8080.
TEST(PixBlkConvert, WidenRepeatsTheByteAndNarrowKeepsTheHighByte) {
    PixBlk16 src(0);
    src.SetPixel(0, 0, 0x80FF);
    src.SetPixel(1, 0, 0x7F00);
    PixBlk8 b8(src);
    ASSERT_TRUE(b8.HasStorage());
    EXPECT_EQ(b8.Data()[0], 0x80);
    EXPECT_EQ(b8.Data()[1], 0x7F);
    EXPECT_EQ(b8.Data()[2], 0);
    PixBlk16 back;
    back.FromPixBlk8(b8);
    EXPECT_EQ(back.Data()[0], 0x8080);
    EXPECT_EQ(back.Data()[1], 0x7F7F);
    EXPECT_TRUE(back.IsDirty());
}

// With a shift of 10, dst(X, Y) = src(X + 10, Y). For X = 53 the source column is 63. From X = 54
// on, the source falls outside, so dst keeps 0x5000. dst is first given storage, so the kept area
// is stored samples rather than a uniform value.
TEST(PixBlkConvert, ShiftedCopyMovesTheOverlapAndKeepsTheRest) {
    PixBlk16 src = Pattern();
    PixBlk16 dst(0x5000);
    dst.MakeWritable(true);
    src.CopyShifted(dst, 10, 0);
    for (int y : {0, 63}) {
        EXPECT_EQ(dst.GetPixel(0, y), At(10, y));
        EXPECT_EQ(dst.GetPixel(53, y), At(63, y));
        EXPECT_EQ(dst.GetPixel(54, y), 0x5000);
        EXPECT_EQ(dst.GetPixel(63, y), 0x5000);
    }
    PixBlk16 up(0);
    src.CopyShifted(up, -5, -7);  // d(X, Y) = s(X - 5, Y - 7)
    EXPECT_EQ(up.GetPixel(5, 7), At(0, 0));
    // (63, 63) reads from (63 − 5, 63 − 7) = (58, 56). Column 4 maps to source column −1, so it
    // keeps the 0 it started with.
    EXPECT_EQ(up.GetPixel(63, 63), At(58, 56));
    EXPECT_EQ(up.GetPixel(4, 63), 0);
}

// These results hold only if each sample is read before an overlapping write replaces it, in both
// the forward and the backward shift.
TEST(PixBlkConvert, ShiftedCopyOntoItself) {
    PixBlk16 b = Pattern();
    b.CopyShifted(b, 3, 2);
    EXPECT_EQ(b.GetPixel(0, 0), At(3, 2));
    EXPECT_EQ(b.GetPixel(60, 61), At(63, 63));
    b = Pattern();
    b.CopyShifted(b, -3, -2);
    EXPECT_EQ(b.GetPixel(3, 2), At(0, 0));
    EXPECT_EQ(b.GetPixel(63, 63), At(60, 61));
}

// A shift of a full 64 in either direction leaves no overlap, so the destination stays uniform
// with no storage. A zero shift makes the destination share the source's storage instead of
// copying it.
TEST(PixBlkConvert, ShiftOutOfRangeAndZeroShift) {
    PixBlk16 src = Pattern();
    PixBlk16 dst(0x77);
    src.CopyShifted(dst, 64, 0);
    src.CopyShifted(dst, 0, -64);
    EXPECT_FALSE(dst.HasStorage());
    EXPECT_EQ(dst.Uniform(), 0x77);
    src.CopyShifted(dst, 0, 0);
    EXPECT_EQ(dst.Storage(), src.Storage());

    // The 8-bit destination form makes the receiver dirty even out of range.
    PixBlk8 d8(0x1100);
    d8.CopyShiftedFrom16(src, 70, 0);
    EXPECT_TRUE(d8.IsDirty());
    // 0x1100 keeps only its high byte, which is reported repeated as 0x1111.
    EXPECT_EQ(d8.Uniform(), 0x1111);
}

// dst is stored, but every sample still equals 0x4000 after the copy, so it collapses back to a
// uniform block without storage.
TEST(PixBlkConvert, ShiftedCopyThatEndsUniformCollapses) {
    PixBlk16 src(0x4000), dst(0x4000);
    dst.MakeWritable(true);  // stored, same value outside the overlap
    src.CopyShifted(dst, 20, 20);
    EXPECT_FALSE(dst.HasStorage());
    EXPECT_EQ(dst.Uniform(), 0x4000);

    PixBlk16 same(0x4000);
    src.CopyShifted(same, 5, 5);  // equal uniform values: nothing happens
    EXPECT_FALSE(same.IsDirty());
}

// A cross-depth copy narrows or widens each sample just as the whole-block conversions do. With dy
// = 1, d16(0, 62) takes d8(0, 63) times 257. Row 63 has no source row, so it stays 0.
TEST(PixBlkConvert, ShiftedCopiesAcrossDepths) {
    PixBlk16 src = Pattern();
    PixBlk8 d8(0);
    src.CopyShiftedTo8(d8, 1, 0);
    EXPECT_EQ(d8.GetPixel(0, 63), At(1, 63) >> 8);
    PixBlk16 d16(0);
    d8.CopyShiftedTo16(d16, 0, 1);
    EXPECT_EQ(d16.GetPixel(0, 62), (At(1, 63) >> 8) * 257);
    EXPECT_EQ(d16.GetPixel(0, 63), 0);
    PixBlk8 e8(0);
    // With dy = 10, rows 0 to 53 read source rows 10 to 63 and get the high byte 0xAB. Row 54
    // would read row 64, so it keeps 0.
    e8.CopyShiftedFrom16(PixBlk16(0xABCD), 0, 10);
    EXPECT_EQ(e8.GetPixel(5, 53), 0xAB);
    EXPECT_EQ(e8.GetPixel(5, 54), 0);
}

// Quarters are ordered top-left, top-right, bottom-left, bottom-right. A null pointer makes that
// quarter uniform with values[i]. A non-null pointer supplies 32×32 samples in rows, so (63, 31)
// reads q1[31 * 32 + 31] = 1023. Once the block is stored, Uniform() reads 0.
TEST(PixBlkConvert, FromQuarters) {
    uint16_t q1[32 * 32];
    for (int i = 0; i < 32 * 32; ++i) q1[i] = static_cast<uint16_t>(i);
    const uint16_t* quarters[4] = {nullptr, q1, nullptr, nullptr};
    const uint16_t values[4] = {0x1111, 0, 0x3333, 0x4444};
    PixBlk16 b(0x9999);
    b.FromQuarters(quarters, values);
    ASSERT_TRUE(b.HasStorage());
    EXPECT_EQ(b.Uniform(), 0);
    EXPECT_TRUE(b.IsDirty());
    EXPECT_EQ(b.GetPixel(31, 31), 0x1111);
    EXPECT_EQ(b.GetPixel(32, 0), 0);
    EXPECT_EQ(b.GetPixel(63, 31), 32 * 32 - 1);
    EXPECT_EQ(b.GetPixel(0, 32), 0x3333);
    EXPECT_EQ(b.GetPixel(63, 63), 0x4444);

    const uint8_t* none[4] = {};
    PixBlk8 b8;
    b8.FromQuarters(none, values);
    EXPECT_EQ(b8.GetPixel(40, 40), 0x44);
    EXPECT_TRUE(b8.HasStorage());
}

// origin is the block's top-left corner in picture coordinates. Rectangles include both end
// points, so (70, 130, 70, 130) covers only local pixel (6, 2). Covered pixels become full and all
// others become 0.
TEST(PixBlkConvert, RectangleCoverage) {
    const TmpPoint<int> origin(64, 128);
    PixBlk16 b(0x1234);
    b.FromRect(origin, TmpRect<int>(70, 130, 70, 130));  // one pixel
    ASSERT_TRUE(b.HasStorage());
    EXPECT_TRUE(b.IsDirty());
    EXPECT_EQ(b.GetPixel(6, 2), 0xFFFF);
    EXPECT_EQ(b.GetPixel(7, 2), 0);
    EXPECT_EQ(b.GetPixel(6, 3), 0);

    struct Case {
        TmpRect<int> rect;
        uint16_t uniform;
    } cases[] = {
        {TmpRect<int>(64, 128, 127, 191), 0xFFFF},  // exactly the block
        {TmpRect<int>(0, 0, 1000, 1000), 0xFFFF},
        {TmpRect<int>(128, 128, 200, 191), 0},      // right of the block
        {TmpRect<int>(64, 0, 127, 127), 0},         // above
        {TmpRect<int>(), 0},                        // not valid
    };
    // A rectangle that covers the whole block, or none of it, leaves a uniform block without
    // storage and does not set dirty, even on a block that had storage before.
    for (const Case& c : cases) {
        PixBlk8 e(0x5500);
        e.MakeWritable(true);
        e.FromRect(origin, c.rect);
        EXPECT_FALSE(e.HasStorage()) << c.rect.x1;
        EXPECT_EQ(e.Uniform(), c.uniform) << c.rect.x1;
        EXPECT_FALSE(e.IsDirty());
    }
    PixBlk8 part;
    // In local terms this rectangle spans x from 0 to 1 and only row 0, because its bottom edge,
    // 128, equals the origin's y.
    part.FromRect(origin, TmpRect<int>(0, 0, 65, 128));  // two columns of row 0
    EXPECT_EQ(part.GetPixel(1, 0), 0xFF);
    EXPECT_EQ(part.GetPixel(2, 0), 0);
    EXPECT_EQ(part.GetPixel(0, 1), 0);
}

TEST(PixBlkConvert, FlipsAndQuarterTurns) {
    PixBlk16 b = Pattern();
    b.FlipHorizontal();
    EXPECT_EQ(b.GetPixel(0, 5), At(63, 5));
    b = Pattern();
    b.FlipVertical();
    EXPECT_EQ(b.GetPixel(2, 0), At(2, 63));

    // One turn sends (x, y) to (63 − y, x), so (2, 5) goes to (58, 2). Three turns send it to (y,
    // 63 − x) = (5, 61), and two turns to (61, 58). Turn counts are taken modulo 4, so 5 acts as 1
    // and −1 acts as 3.
    struct Case {
        int turns, x, y, toX, toY;
    } cases[] = {{1, 2, 5, 58, 2}, {5, 2, 5, 58, 2}, {3, 2, 5, 5, 61},
                 {-1, 2, 5, 5, 61}, {2, 2, 5, 61, 58}, {4, 2, 5, 2, 5}};
    for (const Case& c : cases) {
        PixBlk16 r = Pattern();
        r.Rotate90(c.turns);
        EXPECT_EQ(r.GetPixel(c.toX, c.toY), At(c.x, c.y)) << c.turns;
    }
    PixBlk16 u(0x10);
    u.Rotate90(1);
    EXPECT_FALSE(u.HasStorage());
}

// A sample at or above the threshold becomes 0xFFFF, and one below it becomes 0. The sample equal
// to 0x8000 becomes full, so block c ends all full and collapses.
TEST(PixBlkConvert, Threshold) {
    PixBlk16 u(0x7FFF);
    u.Threshold(0x8000);
    EXPECT_EQ(u.Uniform(), 0);
    PixBlk16 b(0x9000);
    b.SetPixel(1, 1, 0x10);
    b.Threshold(0x8000);
    EXPECT_EQ(b.GetPixel(0, 0), 0xFFFF);
    EXPECT_EQ(b.GetPixel(1, 1), 0);
    PixBlk16 c(0x9000);
    c.SetPixel(1, 1, 0x8000);
    c.Threshold(0x8000);
    EXPECT_FALSE(c.HasStorage());  // all became full: collapsed
    EXPECT_EQ(c.Uniform(), 0xFFFF);
}

// Each sample is binned by its high byte, and the return value is the number of samples counted.
// counts is never cleared between calls: bin 0x12 goes from 4096 to 4098 across the two calls on
// u. A null mask counts every sample; otherwise only samples where the mask is non-zero are
// counted.
TEST(PixBlkConvert, Histogram) {
    int counts[256] = {};
    PixBlk16 u(0x1234);
    EXPECT_EQ(u.Histogram(counts, nullptr), 4096);
    EXPECT_EQ(counts[0x12], 4096);

    PixBlk16 any(0x0001);  // a uniform non-zero mask counts everything
    PixBlk16 b(0x0100);
    b.SetPixel(0, 0, 0xFF00);
    EXPECT_EQ(b.Histogram(counts, &any), 4096);
    EXPECT_EQ(counts[0xFF], 1);
    EXPECT_EQ(counts[0x01], 4095);

    PixBlk16 zero(0);
    EXPECT_EQ(b.Histogram(counts, &zero), 0);

    PixBlk16 m(0);
    m.SetPixel(0, 0, 1);
    m.SetPixel(9, 9, 1);
    EXPECT_EQ(b.Histogram(counts, &m), 2);
    EXPECT_EQ(counts[0xFF], 2);
    EXPECT_EQ(u.Histogram(counts, &m), 2);
    EXPECT_EQ(counts[0x12], 4098);
}

}  // namespace
}  // namespace VQ
