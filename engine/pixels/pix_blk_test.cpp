/*
 * Tests for the block handle. A block is either a uniform 16-bit value or reference-counted shared
 * storage of 4096 samples, and a dirty flag tracks writes. The tests cover where Pixels gets its
 * samples, how 8-bit blocks fold the value to its high byte, and copy-on-write through shared
 * storage. They also cover when a dirty block collapses back to uniform, how SetPixel allocates
 * lazily, the single shared empty block, and the plane set and triple built on the handle.
 */
#include "engine/pixels/pix_blk.h"

#include <gtest/gtest.h>

#include <vector>

namespace VQ {
namespace {

// Fills every sample with a pattern that differs per block.
void Pattern16(PixBlk16& b, uint16_t seed) {
    // Every sample is written next, so no fill is asked for.
    uint16_t* p = b.WritableData(false);
    for (int i = 0; i < 4096; ++i) p[i] = static_cast<uint16_t>(seed + i * 7);
}

TEST(PixBlkHandle, NewBlocksAreUniformAndPixelsComeFromTheRightPlace) {
    PixBlk16 empty(0), full(0xFFFF), grey(0x1234);
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.Depth(), 16);
    EXPECT_FALSE(empty.IsDirty());
    uint16_t buf[4096] = {};
    // Uniform 0 and 0xFFFF return shared constant arrays. Any other value fills the caller's
    // buffer and returns it.
    EXPECT_EQ(empty.Pixels(buf), PixBlk16::ZeroPixels());
    EXPECT_EQ(full.Pixels(buf), PixBlk16::FullPixels());
    const uint16_t* g = grey.Pixels(buf);
    EXPECT_EQ(g, buf);
    EXPECT_EQ(buf[0], 0x1234);
    EXPECT_EQ(buf[4095], 0x1234);
    EXPECT_EQ(PixBlk16::FullPixels()[4095], 0xFFFF);
    EXPECT_EQ(PixBlk16::ZeroPixels()[17], 0);

    // A default 8-bit block is empty, and 0x40FF reads as samples of 0x40.
    PixBlk8 e8, g8(0x40FF);
    uint8_t b8[4096];
    EXPECT_EQ(e8.Depth(), 8);
    EXPECT_EQ(e8.Pixels(b8), PixBlk8::ZeroPixels());
    EXPECT_EQ(PixBlk8(0xFFFF).Pixels(b8), PixBlk8::FullPixels());
    EXPECT_EQ(PixBlk8::FullPixels()[100], 0xFF);
    EXPECT_EQ(g8.Pixels(b8)[4095], 0x40);
}

TEST(PixBlkHandle, EightBitBlocksKeepOnlyTheHighByte) {
    // The low byte is replaced by the high byte: 0x80FF becomes 0x8080.
    EXPECT_EQ(PixBlk8(0x80FF).Uniform(), 0x8080);
    PixBlk8 b;
    b.SetUniform(0x12FF);
    EXPECT_EQ(b.Uniform(), 0x1212);
    EXPECT_EQ(b.UniformSample(), 0x12);
    uint8_t* p = b.WritableData(true);
    EXPECT_EQ(p[0], 0x12);
    EXPECT_EQ(p[4095], 0x12);
}

TEST(PixBlkHandle, CopiesShareStorageAndWritesCopyOnWrite) {
    PixBlk16 a(0);
    Pattern16(a, 5);
    a.SetDirty(false);
    // A copy shares storage, adds one reference and keeps the source's clean flag.
    PixBlk16 b(a);
    EXPECT_EQ(b.Storage(), a.Storage());
    EXPECT_EQ(a.RefCount(), 2);
    EXPECT_FALSE(b.IsDirty());

    PixBlkStorage* old = a.Storage();
    // Unsharing gives b new storage with the same samples and marks it dirty, and a's count drops
    // to 1.
    b.MakeUnique();
    EXPECT_NE(b.Storage(), old);
    EXPECT_EQ(a.Storage(), old);
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_TRUE(b.IsDirty());
    EXPECT_EQ(b.Data()[100], a.Data()[100]);
    b.SetPixel(3, 0, 0xABCD);
    EXPECT_EQ(b.GetPixel(3, 0), 0xABCD);
    EXPECT_EQ(a.GetPixel(3, 0), static_cast<uint16_t>(5 + 3 * 7));

    // A sole holder copies nothing but still becomes dirty.
    a.SetDirty(false);
    a.MakeUnique();
    EXPECT_EQ(a.Storage(), old);
    EXPECT_TRUE(a.IsDirty());
}

TEST(PixBlkHandle, AssignmentSelfAssignmentAndShareStorage) {
    PixBlk16 a(0);
    Pattern16(a, 1);
    PixBlk16 b(0x4444);
    b = a;
    EXPECT_EQ(a.RefCount(), 2);
    EXPECT_EQ(b.Uniform(), a.Uniform());
    b = b;  // self-assignment
    EXPECT_EQ(a.RefCount(), 2);
    // Sharing the storage a handle already holds adds no reference.
    b.ShareStorage(a);  // already shared
    EXPECT_EQ(a.RefCount(), 2);
    // AddRef returns the new count. No handle owns this extra reference, so it is given back
    // through the pool below.
    EXPECT_EQ(b.AddRef(), 3);
    a.Release();
    EXPECT_FALSE(a.HasStorage());
    EXPECT_EQ(b.RefCount(), 2);
    PixBlk16::Pool().Release(b.Storage());  // the reference AddRef took
    EXPECT_EQ(b.RefCount(), 1);

    PixBlk16 c(0x7777);
    c.SetDirty(true);
    // ShareStorage takes only the storage, so c's uniform value and dirty flag stay.
    c.ShareStorage(b);
    EXPECT_EQ(c.Uniform(), 0x7777);  // value and flag stay
    EXPECT_TRUE(c.IsDirty());
    EXPECT_EQ(c.Storage(), b.Storage());
    // AddRef without storage returns -1.
    EXPECT_EQ(PixBlk16(0).AddRef(), -1);

    // Assigning from a uniform block drops the storage.
    c = PixBlk16(0x0101);
    EXPECT_FALSE(c.HasStorage());
    EXPECT_EQ(c.Uniform(), 0x0101);
    EXPECT_EQ(b.RefCount(), 1);
}

TEST(PixBlkHandle, AssignmentFromAHandleHeldOnlyThroughTheSameStorage) {
    PixBlk16 a(0);
    Pattern16(a, 9);
    PixBlk16 copy(a);
    copy = a;  // same storage: nothing changes
    EXPECT_EQ(a.RefCount(), 2);
}

TEST(PixBlkHandle, MakeWritable) {
    PixBlk16 a(0x2222);
    // Giving a uniform block storage marks it dirty.
    a.MakeWritable(false);
    EXPECT_TRUE(a.HasStorage());
    EXPECT_TRUE(a.IsDirty());

    PixBlk8 b(0x33FF);
    // Asking for a fill writes the uniform sample 0x33 into all 4096 samples.
    b.MakeWritable(true);
    EXPECT_EQ(b.Data()[0], 0x33);
    EXPECT_EQ(b.Data()[4095], 0x33);

    // A stored block is left alone, dirty flag included.
    b.SetDirty(false);
    PixBlkStorage* s = b.Storage();
    b.MakeWritable(true);
    EXPECT_EQ(b.Storage(), s);
    EXPECT_FALSE(b.IsDirty());
}

TEST(PixBlkHandle, CollapseRules) {
    PixBlk16 a(0x5555);
    a.MakeWritable(true);
    a.SetDirty(false);
    EXPECT_FALSE(a.CollapseIfUniform());  // clean: not examined
    EXPECT_TRUE(a.HasStorage());

    a.SetDirty(true);
    // A dirty block whose samples all match becomes uniform with that sample, and the flag is
    // cleared.
    EXPECT_TRUE(a.CollapseIfUniform());
    EXPECT_FALSE(a.HasStorage());
    EXPECT_EQ(a.Uniform(), 0x5555);
    EXPECT_FALSE(a.IsDirty());

    PixBlk16 b(0x5555);
    // The pixel differs from the uniform value, so SetPixel creates dirty storage. The failed
    // collapse still clears the flag.
    b.SetPixel(63, 63, 1);
    EXPECT_FALSE(b.CollapseIfUniform());
    EXPECT_TRUE(b.HasStorage());
    EXPECT_FALSE(b.IsDirty());

    PixBlk8 c(0x7700);
    c.MakeWritable(true);
    // An 8-bit sample of 0x77 becomes the uniform value 0x7777.
    EXPECT_TRUE(c.CollapseIfUniform());
    EXPECT_EQ(c.Uniform(), 0x7777);

    // A block without storage returns false but still clears the flag.
    PixBlk16 none(3);
    none.SetDirty(true);
    EXPECT_FALSE(none.CollapseIfUniform());
    EXPECT_FALSE(none.IsDirty());
}

TEST(PixBlkHandle, CollapseOfSharedBlocksByDepth) {
    // 16-bit examines the shared area in place; 8-bit unshares first.
    PixBlk16 a(0);
    a.MakeWritable(true);
    a.SetPixel(1, 1, 9);
    PixBlk16 a2(a);
    EXPECT_FALSE(a.CollapseIfUniform());
    EXPECT_EQ(a.Storage(), a2.Storage());

    PixBlk8 b(0);
    uint8_t* p = b.WritableData(true);
    p[70] = 9;
    PixBlk8 b2(b);
    // The 8-bit block takes its own copy before examining it, so b2 is left as the sole holder.
    EXPECT_FALSE(b.CollapseIfUniform());
    EXPECT_NE(b.Storage(), b2.Storage());
    EXPECT_EQ(b2.RefCount(), 1);

    // A shared uniform area collapses and leaves the other holder with it.
    PixBlk16 c(0x9999);
    c.MakeWritable(true);
    PixBlk16 c2(c);
    // Collapsing drops c's reference, so c2 holds the storage alone.
    EXPECT_TRUE(c.CollapseIfUniform());
    EXPECT_EQ(c2.RefCount(), 1);
}

TEST(PixBlkHandle, CollapseIfUniformAreaIgnoresSamplesOutside) {
    struct Case {
        int w, h;
        bool collapses;
    } cases[] = {{10, 10, true}, {11, 10, false}, {10, 11, false}, {0, 5, true}, {64, 64, false}};
    for (const Case& k : cases) {
        PixBlk16 b(0x100);
        b.MakeWritable(true);
        b.SetPixel(10, 0, 7);   // just right of a 10-wide area
        b.SetPixel(0, 10, 7);   // just below a 10-high area
        EXPECT_EQ(b.CollapseIfUniformArea(k.w, k.h), k.collapses) << k.w << "x" << k.h;
        EXPECT_EQ(b.HasStorage(), !k.collapses);
        if (k.collapses) {
            EXPECT_EQ(b.Uniform(), 0x100);
        }
        // The flag is cleared whether or not the block collapses.
        EXPECT_FALSE(b.IsDirty());
    }
}

TEST(PixBlkHandle, SetPixel) {
    PixBlk16 b(0x10);
    // Writing the uniform value itself allocates nothing.
    b.SetPixel(5, 5, 0x10);  // same as the uniform value
    EXPECT_FALSE(b.HasStorage());
    b.SetPixel(5, 6, 0x20);
    ASSERT_TRUE(b.HasStorage());
    EXPECT_EQ(b.Data()[6 * 64 + 5], 0x20);
    EXPECT_EQ(b.Data()[0], 0x10);
    EXPECT_TRUE(b.IsDirty());
    // Coordinates outside 0..63 leave the samples unchanged.
    b.SetPixel(64, 0, 1);  // outside: ignored
    b.SetPixel(-1, 0, 1);
    EXPECT_EQ(b.Data()[0], 0x10);
}

TEST(PixBlkHandle, EmptyBlockIsOneSharedEmptyBlock) {
    const PixBlk16& e = PixBlk16::EmptyBlock();
    EXPECT_EQ(&e, &PixBlk16::EmptyBlock());
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_FALSE(e.IsDirty());
}

TEST(PixBlkPlanes, AddResetAndLimit) {
    PixBlk16Planes set;
    // An entry beyond count reads as the empty block. Add shares storage and returns the entry's
    // index, or -1 once four entries are used.
    EXPECT_EQ(set.count, 0);
    EXPECT_TRUE(set.At(3)->IsEmpty());
    PixBlk16 a(0);
    Pattern16(a, 2);
    EXPECT_EQ(set.Add(a), 0);
    EXPECT_EQ(set.At(0)->Storage(), a.Storage());
    for (int i = 1; i < 4; ++i) EXPECT_EQ(set.Add(PixBlk16(0x100 * i)), i);
    EXPECT_EQ(set.Add(a), -1);  // no fifth plane
    EXPECT_EQ(set.count, 4);
    EXPECT_EQ(a.RefCount(), 2);

    // Reset(2) sets count to 2 and empties entry 0, which drops a's share. Entry 3, beyond the new
    // count, keeps 0x300.
    set.Reset(2);
    EXPECT_EQ(set.count, 2);
    EXPECT_TRUE(set.At(0)->IsEmpty());
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(set.At(3)->Uniform(), 0x300);  // beyond count, kept
}

TEST(PixBlkTriple, Constructors) {
    // Each channel takes its own value and starts clean. The one-value form gives green that
    // value, and every channel is 16-bit.
    PixBlk16Triple rgb(1, 2, 3);
    EXPECT_EQ(rgb.red.Uniform(), 1);
    EXPECT_EQ(rgb.green.Uniform(), 2);
    EXPECT_EQ(rgb.blue.Uniform(), 3);
    EXPECT_FALSE(rgb.blue.IsDirty());
    PixBlk16Triple grey(0x8000);
    EXPECT_EQ(grey.green.Uniform(), 0x8000);
    EXPECT_EQ(grey.blue.Depth(), 16);
}

}  // namespace
}  // namespace VQ
