/*
 * Tests 8-bit plane sets and blocks. Planes share reference-counted storage on Reset, Add,
 * assignment and copy, and MultiplyMask settles uniform operands without touching samples.
 * SetGrayFromTriple applies integer gray weights, and an aligned buffer of blocks starts empty and
 * gives back its references.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/aligned_buffer.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

PixBlk8 Stored8(std::uint8_t v) {
    // Multiplying by 257 repeats the byte in both halves, 5 giving 0x0505; MakeWritable(true) then
    // stores samples of that value.
    PixBlk8 b(static_cast<std::uint16_t>(v * 257));
    b.MakeWritable(true);
    return b;
}

TEST(PixBlk8Planes, ResetAddAndAssignShareBlocks) {
    EXPECT_EQ(&PixBlk8::EmptyBlock(), &PixBlk8::EmptyBlock());
    EXPECT_TRUE(PixBlk8::EmptyBlock().IsEmpty());
    PixBlk8Planes p;
    p.Reset(0);
    EXPECT_EQ(p.count, 0);
    p.Reset(3);
    ASSERT_EQ(p.count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(p.At(i)->IsEmpty());
    p.Reset(9);
    // Reset clamps 9 to the four planes the set holds, and Add on a full set returns -1.
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(p.Add(PixBlk8()), -1);

    const PixBlk8 a = Stored8(5);
    PixBlk8Planes q;
    EXPECT_EQ(q.Add(a), 0);
    EXPECT_EQ(q.Add(a), 1);
    // a and the two planes hold the same storage, three references in all.
    EXPECT_EQ(a.RefCount(), 3);
    p = q;
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(p.plane[1].Storage(), a.Storage());
    // Assignment adds q's two references; the copy below adds two more until it leaves scope.
    EXPECT_EQ(a.RefCount(), 5);
    p = p;  // self-assignment changes nothing
    EXPECT_EQ(a.RefCount(), 5);
    {
        const PixBlk8Planes copy(q);
        EXPECT_EQ(copy.count, 2);
        EXPECT_EQ(a.RefCount(), 7);
    }
    EXPECT_EQ(a.RefCount(), 5);
}

TEST(PixBlk8, MultiplyMaskDecidesUniformCasesWithoutSamples) {
    const PixBlk8 s = Stored8(200);
    struct Case {
        PixBlk8 self, other;
        int want;         // the first sample, or -1: shares the other's storage
        bool stored;
    } cases[] = {
        {Stored8(100), PixBlk8(0), 0, false},
        {Stored8(100), PixBlk8(0xFFFF), 100, true},
        {PixBlk8(0xFFFF), PixBlk8(0x8000), 0x80, false},
        {PixBlk8(0), s, 0, false},
        {PixBlk8(0xFFFF), s, -1, true},
        {Stored8(100), s, 78, true},  // MUL(100, 200) through 16 bits: 25700 x 51400 >> 16
    };
    for (Case& c : cases) {
        // For the 0x8000 uniform on a full block the sample read back is 0x80, the high byte of
        // the kept product.
        c.self.MultiplyMask(c.other);
        EXPECT_EQ(c.self.HasStorage(), c.stored);
        if (c.want < 0) EXPECT_EQ(c.self.Storage(), s.Storage());
        else EXPECT_EQ(c.self.GetPixel(3, 3), c.want);
    }
}

TEST(PixBlk8, GrayFromTripleUsesTheIntegerWeights) {
    PixBlk8 gray;
    gray.SetGrayFromTriple(PixBlk8(0xFFFF), PixBlk8(0), PixBlk8(0));
    EXPECT_FALSE(gray.HasStorage());
    EXPECT_EQ(gray.Uniform(), 0x4B4B);  // (76 x 65535) >> 8 = 0x4BFF, stored as its byte
    const PixBlk8 g = Stored8(100);
    gray.SetGrayFromTriple(PixBlk8(0xFFFF), g, PixBlk8(0x1010));
    EXPECT_EQ(gray.GetPixel(5, 5), (76 * 255 + 151 * 100 + 29 * 16) >> 8);
    // The receiver may be one of the inputs.
    PixBlk8 r = Stored8(255);
    r.SetGrayFromTriple(r, r, g);
    // With r as both red and green their weights add, 76 + 151 = 227, and g stays unchanged.
    EXPECT_EQ(r.GetPixel(0, 0), (227 * 255 + 29 * 100) >> 8);
    EXPECT_EQ(g.GetPixel(0, 0), 100);

    PixBlk16 luma;
    luma.SetLuma(PixBlk16(0xFFFF), PixBlk16(0), PixBlk16(0));
    EXPECT_EQ(luma.Uniform(), 0x4BFF);
}

TEST(PixBlk8, AlignedHandleBuffersStartEmptyAndReleaseTheirBlocks) {
    AlignedBuffer<PixBlk8> buffer;
    buffer.Allocate(5);
    ASSERT_EQ(buffer.Count(), 5);
    // The buffer's data is 32-byte aligned, and each element starts as an empty 8-bit block.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Data()) % 32, 0u);
    for (const PixBlk8& b : buffer) {
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(b.Depth(), 8);
    }
    const PixBlk8 s = Stored8(9);
    buffer[2] = s;
    EXPECT_EQ(s.RefCount(), 2);
    // DestroyElements drops the references but keeps the count; Free drops them and empties the
    // buffer.
    buffer.DestroyElements();
    EXPECT_EQ(s.RefCount(), 1);
    EXPECT_EQ(buffer.Count(), 5);
    buffer[4] = s;
    buffer.Free();
    EXPECT_EQ(s.RefCount(), 1);
    EXPECT_EQ(buffer.Count(), 0);
    EXPECT_EQ(buffer.Data(), nullptr);
}

}  // namespace
}  // namespace VQ
