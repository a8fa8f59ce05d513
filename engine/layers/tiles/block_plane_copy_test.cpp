/*
 * Tests the rectangle copies between pixel blocks and coverage planes at every depth pairing. Ramp
 * blocks and planes are filled with samples whose high and low bytes differ. One offset rectangle
 * is copied in each direction, and every sample is checked: inside against the converted source,
 * outside against the untouched fill. Further tests show that equal uniform operands gain no
 * samples, that shared samples are copied before a write, and that rectangles are clipped. One-bit
 * blocks go through the free functions, which threshold plane samples at half.
 */
#include "engine/layers/tiles/block_plane_copy.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/archive.h"

namespace block_plane_copy_test {

using VQ::CoveragePlane16;
using VQ::CoveragePlane8;
using VQ::PixBlk1;
using VQ::PixBlk16;
using VQ::PixBlk8;
using Pt = VQ::TmpPoint<int>;

// Samples whose high and low bytes differ, so a lost conversion shows.
std::uint16_t Ramp16(int x, int y) { return static_cast<std::uint16_t>((y * 64 + x) * 13 + 0x0101 * (x & 1) + 7); }
// Example: (2,3) gives 2*3 + 3*5 + 1 = 22; large positions wrap through the cast, as (63,63) gives
// 505, stored as 249.
std::uint8_t Ramp8(int x, int y) { return static_cast<std::uint8_t>(x * 3 + y * 5 + 1); }

// Fills all 4096 samples row-major at y*64+x, so GetPixel(x,y) on the result equals Ramp16(x,y).
PixBlk16 RampBlock16() {
    PixBlk16 b;
    std::uint16_t* d = b.WritableData(false);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) d[y * 64 + x] = Ramp16(x, y);
    return b;
}

PixBlk8 RampBlock8() {
    PixBlk8 b;
    std::uint8_t* d = b.WritableData(false);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) d[y * 64 + x] = Ramp8(x, y);
    return b;
}

// The width of the plane's uniform field picks Ramp8 or Ramp16, so one template fills both plane
// depths; rows have stride w.
template <class Plane>
Plane RampPlane(int w, int h) {
    Plane p(w, h);
    auto* d = p.WritableData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d[y * w + x] = static_cast<decltype(p.uniform)>(sizeof(p.uniform) == 1 ? Ramp8(x, y) : Ramp16(x, y));
    return p;
}

// These reproduce the header's depth rules for the expectations: Widen(0x12) is 0x1212 and
// Narrow(0x1234) is 0x12.
std::uint16_t Widen(std::uint8_t b) { return static_cast<std::uint16_t>(b * 257); }
std::uint8_t Narrow(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }

// A rectangle at offsets in both the block and the plane, touching neither's
// origin; the plane starts uniform so that the untouched part is checked too.
constexpr Pt kBlockPos{5, 9};
// The rectangle covers plane columns 3..13 and rows 2..8, and block columns 5..15 and rows 9..15;
// it fits in both, so these tests never clip.
constexpr Pt kPlanePos{3, 2};
constexpr int kW = 11, kH = 7;
constexpr int kPlaneW = 20, kPlaneH = 12;

// Half-open bounds: with pos (3,2), x=13 is inside and x=14 is outside.
bool InRect(int x, int y, Pt pos) { return x >= pos.x && x < pos.x + kW && y >= pos.y && y < pos.y + kH; }

TEST(BlockToPlane, CopiesTheRectangleWithEachConversion) {
    const PixBlk16 b16 = RampBlock16();
    const PixBlk8 b8 = RampBlock8();
    CoveragePlane16 p16_from16(kPlaneW, kPlaneH, 0x4321), p16_from8(kPlaneW, kPlaneH, 0x4321);
    CoveragePlane8 p8_from16(kPlaneW, kPlaneH, 0x43), p8_from8(kPlaneW, kPlaneH, 0x43);
    b16.CopyAreaToPlane16(kBlockPos, kPlanePos, kW, kH, p16_from16);
    b8.CopyAreaToPlane16(kBlockPos, kPlanePos, kW, kH, p16_from8);
    b16.CopyAreaToPlane8(kBlockPos, kPlanePos, kW, kH, p8_from16);
    b8.CopyAreaToPlane8(kBlockPos, kPlanePos, kW, kH, p8_from8);
    // Only the 16-to-16 plane's modified flag is checked; the other three are checked through
    // their samples alone.
    EXPECT_TRUE(p16_from16.modified);
    for (int y = 0; y < kPlaneH; ++y) {
        for (int x = 0; x < kPlaneW; ++x) {
            // Maps a plane sample back to its block source: plane (3,2) comes from block (5,9).
            const int bx = x - kPlanePos.x + kBlockPos.x, by = y - kPlanePos.y + kBlockPos.y;
            const bool in = InRect(x, y, kPlanePos);
            SCOPED_TRACE(testing::Message() << "plane sample " << x << "," << y);
            EXPECT_EQ(p16_from16.At(x, y), in ? Ramp16(bx, by) : 0x4321);
            EXPECT_EQ(p16_from8.At(x, y), in ? Widen(Ramp8(bx, by)) : 0x4321);
            EXPECT_EQ(p8_from16.At(x, y), in ? Narrow(Ramp16(bx, by)) : 0x43);
            EXPECT_EQ(p8_from8.At(x, y), in ? Ramp8(bx, by) : 0x43);
        }
    }
}

TEST(PlaneToBlock, CopiesTheRectangleWithEachConversionAndMarksDirty) {
    const auto p16 = RampPlane<CoveragePlane16>(kPlaneW, kPlaneH);
    const auto p8 = RampPlane<CoveragePlane8>(kPlaneW, kPlaneH);
    // The 8-bit blocks get their uniform value in 16-bit form, 0x4343, and the loop below expects
    // their samples outside the rectangle to read 0x43.
    PixBlk16 b16_from16(0x4321), b16_from8(0x4321);
    PixBlk8 b8_from16(0x4343), b8_from8(0x4343);
    b16_from16.CopyAreaFromPlane16(kPlanePos, kBlockPos, kW, kH, p16);
    b16_from8.CopyAreaFromPlane8(kPlanePos, kBlockPos, kW, kH, p8);
    b8_from16.CopyAreaFromPlane16(kPlanePos, kBlockPos, kW, kH, p16);
    b8_from8.CopyAreaFromPlane8(kPlanePos, kBlockPos, kW, kH, p8);
    // There are two loops because each brace list must hold pointers of a single block type.
    for (const auto* b : {&b16_from16, &b16_from8}) EXPECT_TRUE(b->IsDirty());
    for (const auto* b : {&b8_from16, &b8_from8}) EXPECT_TRUE(b->IsDirty());
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int px = x - kBlockPos.x + kPlanePos.x, py = y - kBlockPos.y + kPlanePos.y;
            const bool in = InRect(x, y, kBlockPos);
            SCOPED_TRACE(testing::Message() << "block sample " << x << "," << y);
            EXPECT_EQ(b16_from16.GetPixel(x, y), in ? Ramp16(px, py) : 0x4321);
            EXPECT_EQ(b16_from8.GetPixel(x, y), in ? Widen(Ramp8(px, py)) : 0x4321);
            EXPECT_EQ(b8_from16.GetPixel(x, y), in ? Narrow(Ramp16(px, py)) : 0x43);
            EXPECT_EQ(b8_from8.GetPixel(x, y), in ? Ramp8(px, py) : 0x43);
        }
    }
}

TEST(BlockPlaneCopy, UniformOperandsFillWithTheConvertedValue) {
    // Uniform block into a plane with samples: only the rectangle changes.
    auto plane = RampPlane<CoveragePlane8>(kPlaneW, kPlaneH);
    // 0xA0FF narrows to 0xA0 inside the rectangle, while the plane sample just left of it keeps
    // its ramp value.
    PixBlk16(0xA0FF).CopyAreaToPlane8(kBlockPos, kPlanePos, kW, kH, plane);
    EXPECT_EQ(plane.At(kPlanePos.x, kPlanePos.y), 0xA0);
    EXPECT_EQ(plane.At(kPlanePos.x - 1, kPlanePos.y), Ramp8(kPlanePos.x - 1, kPlanePos.y));

    // Uniform plane into a uniform block of another value: the block gets
    // storage and is not collapsed even when the whole block is covered.
    PixBlk16 block(0x1000);
    // 0x80 widens to 0x8080, which differs from 0x1000, so the whole block is written; the test
    // expects storage to remain even at full coverage.
    block.CopyAreaFromPlane8({0, 0}, {0, 0}, 64, 64, CoveragePlane8(64, 64, 0x80));
    EXPECT_TRUE(block.HasStorage());
    EXPECT_EQ(block.GetPixel(63, 63), 0x8080);
}

// Each case pairs uniform values that are equal once converted, and passes only if no samples,
// modified flag or dirty flag appear.
TEST(BlockPlaneCopy, EqualUniformsCreateNoSamples) {
    struct Case {
        const char* name;
        bool (*run)();
    };
    const Case cases[] = {
        {"16-bit block to 8-bit plane compares high bytes",
         [] {
             CoveragePlane8 p(kPlaneW, kPlaneH, 0x12);
             // 0x12FF narrows to 0x12, which is the plane's value, so the plane stays uniform.
             PixBlk16(0x12FF).CopyAreaToPlane8(kBlockPos, kPlanePos, kW, kH, p);
             return !p.data && !p.modified && p.uniform == 0x12;
         }},
        {"16-bit block to 16-bit plane",
         [] {
             CoveragePlane16 p(kPlaneW, kPlaneH, 0xFFFF);
             PixBlk16(0xFFFF).CopyAreaToPlane16(kBlockPos, kPlanePos, kW, kH, p);
             return !p.data && !p.modified;
         }},
        {"8-bit block to 16-bit plane",
         [] {
             CoveragePlane16 p(kPlaneW, kPlaneH, 0x5656);
             PixBlk8(0x5656).CopyAreaToPlane16(kBlockPos, kPlanePos, kW, kH, p);
             return !p.data;
         }},
        {"16-bit plane to 8-bit block compares high bytes",
         [] {
             PixBlk8 b(0x3434);
             // The plane's 0x3400 narrows to 0x34, which matches the 8-bit block given as 0x3434.
             b.CopyAreaFromPlane16(kPlanePos, kBlockPos, kW, kH, CoveragePlane16(kPlaneW, kPlaneH, 0x3400));
             return !b.HasStorage() && !b.IsDirty();
         }},
        {"8-bit plane to 8-bit block",
         [] {
             PixBlk8 b;
             // This expects a default-constructed 8-bit block to be equal to a plane of zeros.
             b.CopyAreaFromPlane8(kPlanePos, kBlockPos, kW, kH, CoveragePlane8(kPlaneW, kPlaneH, 0));
             return !b.HasStorage() && !b.IsDirty();
         }},
    };
    // A failing case reports its name.
    for (const Case& c : cases) EXPECT_TRUE(c.run()) << c.name;
}

// A byte widened into a 16-bit block is b x 257: a block whose value only
// shares the high byte is not already equal, so the rectangle is written.
TEST(BlockPlaneCopy, EightBitPlaneIntoSixteenBitBlockWritesTheWidenedValue) {
    PixBlk16 block(0x12FF);
    // 0x12 widens to 0x1212, not 0x12FF. The rectangle is written, and (0,0), outside it, keeps
    // 0x12FF.
    block.CopyAreaFromPlane8(kPlanePos, kBlockPos, kW, kH, CoveragePlane8(kPlaneW, kPlaneH, 0x12));
    EXPECT_EQ(block.GetPixel(kBlockPos.x, kBlockPos.y), 0x1212);
    EXPECT_EQ(block.GetPixel(0, 0), 0x12FF);
}

TEST(BlockPlaneCopy, SharedSamplesAreCopiedBeforeTheWrite) {
    PixBlk16 block = RampBlock16();
    // The copy shares the ramp samples. After the write, the copy must still hold the ramp with a
    // reference count of 1, so the written block took its own samples.
    const PixBlk16 other = block;
    block.CopyAreaFromPlane16({0, 0}, {0, 0}, 4, 4, CoveragePlane16(8, 8, 0));
    EXPECT_EQ(block.GetPixel(1, 1), 0);
    EXPECT_EQ(other.GetPixel(1, 1), Ramp16(1, 1));
    EXPECT_EQ(other.RefCount(), 1);

    auto plane = RampPlane<CoveragePlane16>(8, 8);
    // The same rule holds for a plane: the sharer keeps the ramp after the other plane is written.
    const CoveragePlane16 sharer = plane;
    PixBlk16(0).CopyAreaToPlane16({0, 0}, {0, 0}, 4, 4, plane);
    EXPECT_EQ(plane.At(1, 1), 0);
    EXPECT_EQ(sharer.At(1, 1), Ramp16(1, 1));
}

TEST(BlockPlaneCopy, RectanglesLeavingTheBlockOrThePlaneAreClipped) {
    // Past the block's right and bottom edges and before the plane's origin.
    const PixBlk16 block = RampBlock16();
    CoveragePlane16 plane(16, 16, 1);
    // Plane x -2 and y -1 skip two columns and one row, so the source starts at block (60,61). The
    // block's edges cut the rest to block columns 60..63 and rows 61..63. That maps to plane
    // (0,0)..(3,2), so (4,2) and (3,3) keep 1.
    block.CopyAreaToPlane16({58, 60}, {-2, -1}, 12, 9, plane);
    EXPECT_EQ(plane.At(0, 0), Ramp16(60, 61));
    EXPECT_EQ(plane.At(3, 2), Ramp16(63, 63));
    EXPECT_EQ(plane.At(4, 2), 1);
    EXPECT_EQ(plane.At(3, 3), 1);

    PixBlk8 small(0);
    // Block y -5 skips five rows, so block row 0 takes plane row 5, and only block columns 62..63
    // fit. Block (63,4) therefore takes plane (1,9).
    small.CopyAreaFromPlane8({0, 0}, {62, -5}, 10, 10, RampPlane<CoveragePlane8>(16, 16));
    EXPECT_EQ(small.GetPixel(62, 0), Ramp8(0, 5));
    EXPECT_EQ(small.GetPixel(63, 4), Ramp8(1, 9));
    EXPECT_EQ(small.GetPixel(61, 0), 0);

    PixBlk16 untouched(7);
    // A destination wholly past the right edge and a zero-width rectangle both copy nothing, so
    // the uniform block gains no storage and no dirty flag.
    untouched.CopyAreaFromPlane16({0, 0}, {64, 0}, 5, 5, CoveragePlane16(8, 8, 9));
    untouched.CopyAreaFromPlane16({0, 0}, {0, 0}, 0, 5, CoveragePlane16(8, 8, 9));
    EXPECT_FALSE(untouched.HasStorage());
    EXPECT_FALSE(untouched.IsDirty());
}

// ---- one-bit blocks ----

PixBlk1 Checker1() {
    // A bit is set where x^y is odd, so neighbouring samples always differ and the block cannot be
    // uniform.
    PixBlk1 b;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) b.SetPixel(x, y, ((x ^ y) & 1) != 0);
    return b;
}

TEST(OneBitBlockPlaneCopy, BitsBecomeEmptyOrFullSamples) {
    const PixBlk1 bits = Checker1();
    CoveragePlane8 p8(kPlaneW, kPlaneH, 0x33);
    CoveragePlane16 p16(kPlaneW, kPlaneH, 0x3333);
    // One-bit blocks have no member forms, so the free functions take the block first.
    VQ::CopyAreaToPlane8(bits, kBlockPos, kPlanePos, kW, kH, p8);
    VQ::CopyAreaToPlane16(bits, kBlockPos, kPlanePos, kW, kH, p16);
    for (int y = 0; y < kPlaneH; ++y) {
        for (int x = 0; x < kPlaneW; ++x) {
            const bool in = InRect(x, y, kPlanePos);
            const bool set = bits.GetPixel(x - kPlanePos.x + kBlockPos.x, y - kPlanePos.y + kBlockPos.y);
            EXPECT_EQ(p8.At(x, y), in ? (set ? 0xFF : 0) : 0x33) << x << "," << y;
            EXPECT_EQ(p16.At(x, y), in ? (set ? 0xFFFF : 0) : 0x3333) << x << "," << y;
        }
    }
}

TEST(OneBitBlockPlaneCopy, PlaneSamplesAreThresholdedAtHalf) {
    // Each plane holds one sample just below half and one at half. The test expects 0x7FFF and
    // 0x7F to clear a bit, and 0x8000 and 0x80 to set one.
    CoveragePlane16 p16(2, 1);
    p16.WritableData()[0] = 0x7FFF;
    p16.data[1] = 0x8000;
    CoveragePlane8 p8(2, 1);
    p8.WritableData()[0] = 0x7F;
    p8.data[1] = 0x80;
    for (int depth : {8, 16}) {
        PixBlk1 bits = Checker1();
        if (depth == 8)
            VQ::CopyAreaFromPlane8(bits, {0, 0}, {10, 20}, 2, 1, p8);
        else
            VQ::CopyAreaFromPlane16(bits, {0, 0}, {10, 20}, 2, 1, p16);
        EXPECT_FALSE(bits.GetPixel(10, 20)) << depth;
        EXPECT_TRUE(bits.GetPixel(11, 20)) << depth;
        // The neighbours to the right and below keep their checker bits, which shows the copy
        // stayed within its 2 x 1 rectangle.
        EXPECT_EQ(bits.GetPixel(12, 20), Checker1().GetPixel(12, 20)) << depth;
        EXPECT_EQ(bits.GetPixel(10, 21), Checker1().GetPixel(10, 21)) << depth;
    }
}

TEST(OneBitBlockPlaneCopy, UniformResultsStayWithoutData) {
    PixBlk1 set(0xFFFF);
    // 0x9000 is above half, so every bit stays set and the block keeps no data.
    VQ::CopyAreaFromPlane16(set, {0, 0}, {0, 0}, 8, 8, CoveragePlane16(8, 8, 0x9000));
    EXPECT_FALSE(set.HasData());
    EXPECT_TRUE(set.GetPixel(0, 0));

    // A filled rectangle over the whole block collapses back to a value.
    PixBlk1 bits = Checker1();
    // Clearing all 64 x 64 bits leaves a uniform result, stored as the value 0.
    VQ::CopyAreaFromPlane8(bits, {0, 0}, {0, 0}, 64, 64, CoveragePlane8(64, 64, 0));
    EXPECT_FALSE(bits.HasData());
    EXPECT_EQ(bits.Value(), 0);

    CoveragePlane8 plane(8, 8, 0xFF);
    // A set block copied onto a plane already full at 0xFF changes nothing, so the plane gets no
    // sample array.
    VQ::CopyAreaToPlane8(PixBlk1(0xFFFF), {0, 0}, {0, 0}, 8, 8, plane);
    EXPECT_FALSE(plane.data);
}

// A uniform one-bit block read from an archive may carry any non-zero value
// for "all set"; the copies treat it as set, as the block itself does.
TEST(OneBitBlockPlaneCopy, AnyNonZeroUniformValueCountsAsSet) {
    const std::uint8_t record[] = {0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0};
    VQ::MemArc archive(record, static_cast<std::int32_t>(sizeof record));
    PixBlk1 bits;
    bits.Read(archive);
    // These asserts confirm that the read produced a uniform, set block before any copy depends on
    // it.
    ASSERT_FALSE(bits.HasData());
    ASSERT_TRUE(bits.GetPixel(0, 0));

    CoveragePlane16 plane(4, 4, 0);
    VQ::CopyAreaToPlane16(bits, {0, 0}, {0, 0}, 4, 4, plane);
    EXPECT_EQ(plane.At(2, 2), 0xFFFF);

    // Writing one clear sample splits the uniform block, while (1,0) keeps the set value.
    VQ::CopyAreaFromPlane16(bits, {0, 0}, {0, 0}, 1, 1, CoveragePlane16(1, 1, 0));
    EXPECT_FALSE(bits.GetPixel(0, 0));
    EXPECT_TRUE(bits.GetPixel(1, 0));
}

}  // namespace block_plane_copy_test
