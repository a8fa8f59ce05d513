/*
 * Checks that a triple built from a colour holds three uniform 16-bit planes with no storage and
 * no dirty state. It also checks that DestroyElements on aligned buffers of 8-bit blocks, 16-bit
 * blocks and triples drops every reference their elements hold, while the buffer keeps its memory
 * and its element count.
 */
#include <gtest/gtest.h>

#include "engine/core/aligned_buffer.h"
#include "engine/core/color_values.h"
#include "engine/pixels/pix_blk.h"

namespace {

TEST(PixBlk16Triple, FromColourGivesCleanUniformPlanes) {
    const VQ::PixBlk16Triple t(VQ::WRGBColor(0x1234, 0xFFFF, 0, 0x8000));
    EXPECT_EQ(t.red.Uniform(), 0x1234);
    EXPECT_EQ(t.green.Uniform(), 0xFFFF);
    EXPECT_EQ(t.blue.Uniform(), 0);
    for (const VQ::PixBlk16* b : {&t.red, &t.green, &t.blue}) {
        EXPECT_FALSE(b->HasStorage());
        EXPECT_FALSE(b->IsDirty());
        EXPECT_EQ(b->Depth(), 16);
    }
}

template <class Block>
Block Stored() {
    // WritableData(true) gives the block its own storage, so assigning it into the buffers shares
    // that storage and raises its reference count.
    Block b;
    b.WritableData(true)[0] = 1;
    return b;
}

// Releasing the elements of block buffers drops their references and keeps
// the buffer's memory for the next use.
TEST(BlockBuffers, DestroyElementsReleasesEveryBlock) {
    const VQ::PixBlk8 b8 = Stored<VQ::PixBlk8>();
    const VQ::PixBlk16 b16 = Stored<VQ::PixBlk16>();

    VQ::AlignedBuffer<VQ::PixBlk8> blocks8(3);
    VQ::AlignedBuffer<VQ::PixBlk16> blocks16(3);
    VQ::AlignedBuffer<VQ::PixBlk16Triple> triples(2);
    EXPECT_TRUE(triples[1].green.IsEmpty());
    blocks8[2] = b8;
    blocks16[0] = b16;
    triples[1].blue = b16;
    // b8 is held by itself and blocks8[2]; b16 by itself, blocks16[0] and triples[1].blue.
    EXPECT_EQ(b8.RefCount(), 2);
    EXPECT_EQ(b16.RefCount(), 3);

    const void* before = triples.Data();
    blocks8.DestroyElements();
    blocks16.DestroyElements();
    triples.DestroyElements();
    EXPECT_EQ(b8.RefCount(), 1);
    EXPECT_EQ(b16.RefCount(), 1);
    // The same data pointer shows the buffer's memory was kept, not freed and reallocated.
    EXPECT_EQ(triples.Data(), before);
    EXPECT_EQ(triples.Count(), 2);
    EXPECT_TRUE(blocks8[2].IsEmpty());
    EXPECT_EQ(blocks8[2].Depth(), 8);
}

}  // namespace
