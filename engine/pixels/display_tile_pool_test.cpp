/*
 * Tests the tile entry pools: the count a fresh pool asks for, how SetSize turns a byte budget and
 * an entry count into linked entries, what resizing and teardown do to stored blocks and owner
 * back-pointers, move-to-front relinking, and per-entry byte charging. The two walk helpers follow
 * the older and newer links so a test can hold the list against the array order given by At. The
 * last two tests use program-wide objects: the display pool sized through SetDisplayTileCacheSize,
 * and the shared aligned tile buffers.
 */
#include "engine/pixels/display_tile_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using VQ::DisplayTileEntry;
using VQ::PixBlk16;
using VQ::PixBlk8;
using VQ::TileEntryPool;
using VQ::ViewTileEntry;

// Follows older links from Head and stops after 101 entries, so a looped list ends the walk and
// fails the size check instead of hanging.
template <class Entry>
std::vector<Entry*> WalkFromHead(const TileEntryPool<Entry>& pool) {
    std::vector<Entry*> order;
    for (Entry* e = pool.Head(); e && order.size() <= 100; e = e->older) order.push_back(e);
    return order;
}

// The same walk from Tail along newer links; with the forward walk it checks both link directions.
template <class Entry>
std::vector<Entry*> WalkFromTail(const TileEntryPool<Entry>& pool) {
    std::vector<Entry*> order;
    for (Entry* e = pool.Tail(); e && order.size() <= 100; e = e->newer) order.push_back(e);
    return order;
}

// Writing one sample through WritableData gives the block storage of its own, the kind of block
// the pool charges for and must release.
PixBlk8 StoredBlock8() {
    PixBlk8 b;
    b.WritableData(true)[0] = 1;
    return b;
}

PixBlk16 StoredBlock16() {
    PixBlk16 b;
    b.WritableData(true)[0] = 1;
    return b;
}

// A fresh pool reports the default asked-for count of 10000 but holds no entries and no budget
// until SetSize is called.
TEST(TileEntryPool, StartsAskedForTenThousandWithNoBudgetAndNoEntries) {
    VQ::ViewTilePool view;
    VQ::DisplayTilePool display;
    EXPECT_EQ(view.Count(), 10000);
    EXPECT_EQ(view.Budget(), 0);
    EXPECT_EQ(view.EntryCount(), 0);
    EXPECT_EQ(view.Head(), nullptr);
    EXPECT_EQ(display.Count(), 10000);
    EXPECT_EQ(display.EntryCount(), 0);
}

// Traced cases: a count of 1 with budget 20 << 14 gives 2 entries, so one is raised to two. A
// budget of 1 with count 2 still gives 2 entries, so any positive budget is enough. A zero or
// negative budget, or a count not above zero, gives no entries, while Count echoes the asked count
// as given, even -3. Budget is always echoed, and nothing is charged yet.
TEST(TileEntryPool, SizeRules) {
    struct Case {
        std::int32_t budget, count;
        std::int32_t wantEntries, wantCount;
    };
    const Case cases[] = {
        {655360, 40, 40, 40},
        {20 << 14, 1, 2, 2},   // one entry counts as two
        {0, 40, 0, 40},        // no budget: nothing is cached
        {100, 0, 0, 0},
        {-5, 10, 0, 10},
        {100, -3, 0, -3},
        {1, 2, 2, 2},
    };
    for (const Case& c : cases) {
        VQ::DisplayTilePool pool;
        pool.SetSize(c.budget, c.count);
        SCOPED_TRACE(testing::Message() << "budget " << c.budget << ", count " << c.count);
        EXPECT_EQ(pool.EntryCount(), c.wantEntries);
        EXPECT_EQ(pool.Count(), c.wantCount);
        EXPECT_EQ(pool.Budget(), c.budget);
        EXPECT_EQ(pool.BytesCharged(), 0);
        const auto forward = WalkFromHead(pool);
        const auto backward = WalkFromTail(pool);
        ASSERT_EQ(static_cast<int>(forward.size()), c.wantEntries);
        ASSERT_EQ(static_cast<int>(backward.size()), c.wantEntries);
        // Entry 0 is the head and the last entry the tail, so the two walks must match the array
        // order from opposite ends.
        for (int i = 0; i < c.wantEntries; ++i) {
            EXPECT_EQ(forward[i], pool.At(i));   // array order, entry 0 most recent
            EXPECT_EQ(backward[i], pool.At(c.wantEntries - 1 - i));
        }
    }
}

// Resizing to a new count rebuilds the entries: the stored block loses the pool's reference (2
// back to 1), and the owner slot pointing at entry 2 is set to null.
TEST(TileEntryPool, ResizingReleasesBlocksAndClearsOwnerSlots) {
    VQ::DisplayTilePool pool;
    pool.SetSize(1 << 20, 4);
    DisplayTileEntry* ownerSlot = pool.At(2);
    pool.At(2)->owner = &ownerSlot;
    const PixBlk16 kept = StoredBlock16();
    pool.At(2)->blocks16[0] = kept;
    pool.At(3)->blocks8[4] = StoredBlock8();
    // Two references: the test's copy and the one held by entry 2.
    ASSERT_EQ(kept.RefCount(), 2);

    pool.SetSize(1 << 20, 6);
    EXPECT_EQ(ownerSlot, nullptr);
    EXPECT_EQ(kept.RefCount(), 1);
    EXPECT_EQ(pool.EntryCount(), 6);
    EXPECT_EQ(pool.At(2)->owner, nullptr);
    EXPECT_FALSE(pool.At(2)->blocks16[0].HasStorage());
}

// A repeat SetSize with the same budget and count keeps the entries and the owner slot, and
// recounts BytesCharged from what the entries hold, replacing the 12345 charged by hand. One
// stored 8-bit block costs 4096 and one writable mask 512; the uniform block adds nothing.
TEST(TileEntryPool, SameSizeKeepsEntriesAndCountsTheBytesTheyHold) {
    VQ::ViewTilePool pool;
    pool.SetSize(20 << 14, 40);
    ViewTileEntry* first = pool.At(0);
    ViewTileEntry* slot = first;
    first->owner = &slot;
    first->blocks[1] = StoredBlock8();
    first->blocks[2] = PixBlk8(0x8080);    // uniform blocks cost nothing
    first->masks[1].MakeWritable();
    pool.Charge(12345);

    pool.SetSize(20 << 14, 40);
    EXPECT_EQ(pool.At(0), first);
    EXPECT_EQ(slot, first);
    EXPECT_TRUE(first->blocks[1].HasStorage());
    EXPECT_EQ(pool.BytesCharged(), 4096 + 512);

    // After Release and another same-size SetSize, nothing is charged and the owner slot is null.
    first->Release();
    pool.SetSize(20 << 14, 40);
    EXPECT_EQ(pool.BytesCharged(), 0);
    EXPECT_EQ(slot, nullptr);
}

// Teardown releases blocks and clears owner slots as a resize does, then leaves the pool ignoring
// later SetSize calls; a second Teardown is allowed.
TEST(TileEntryPool, TeardownReleasesOnceAndIgnoresLaterSizing) {
    VQ::ViewTilePool pool;
    pool.SetSize(1 << 16, 3);
    ViewTileEntry* slot = pool.At(1);
    pool.At(1)->owner = &slot;
    const PixBlk8 kept = StoredBlock8();
    pool.At(1)->blocks[0] = kept;
    pool.Teardown();
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(kept.RefCount(), 1);
    EXPECT_EQ(pool.EntryCount(), 0);
    pool.SetSize(1 << 16, 8);
    EXPECT_EQ(pool.EntryCount(), 0);
    pool.Teardown();
}

// Three cases are covered: moving the tail, whose newer neighbour becomes the tail; moving a
// middle entry; and moving the head, which leaves the order unchanged.
TEST(TileEntryPool, MoveToFrontRelinksHeadAndTail) {
    VQ::DisplayTilePool pool;
    pool.SetSize(1 << 16, 4);
    DisplayTileEntry* e[4] = {pool.At(0), pool.At(1), pool.At(2), pool.At(3)};
    pool.MoveToFront(e[3]);   // the tail: its newer neighbour becomes the tail
    EXPECT_EQ(WalkFromHead(pool), (std::vector<DisplayTileEntry*>{e[3], e[0], e[1], e[2]}));
    EXPECT_EQ(pool.Tail(), e[2]);
    pool.MoveToFront(e[1]);
    EXPECT_EQ(WalkFromHead(pool), (std::vector<DisplayTileEntry*>{e[1], e[3], e[0], e[2]}));
    pool.MoveToFront(e[1]);   // the head stays
    EXPECT_EQ(WalkFromTail(pool), (std::vector<DisplayTileEntry*>{e[2], e[0], e[3], e[1]}));
}

// ChargedBytes counts each stored 16-bit block at 8192 and each stored 8-bit block at 4096, and
// the uniform 0xFFFF block at nothing: 2 * 8192 + 4096 = 20480.
TEST(TileEntryPool, DisplayEntriesChargeByDepth) {
    DisplayTileEntry e;
    e.blocks16[0] = StoredBlock16();
    e.blocks16[4] = StoredBlock16();
    e.blocks16[1] = PixBlk16(0xFFFF);
    e.blocks8[2] = StoredBlock8();
    EXPECT_EQ(e.ChargedBytes(), 2 * 8192 + 4096);
    e.Release();
    EXPECT_EQ(e.ChargedBytes(), 0);
}

// A size of 20 gives a budget of 655360 (20 * 32768) and 40 entries, two per unit. A size of 65536
// would need 2^31 bytes, so the budget saturates at the int32 maximum while the entries stay at
// 131072. A size of 0 leaves no entries.
TEST(SetDisplayTileCacheSize, SizesTheProgramPool) {
    VQ::DisplayTilePool& pool = VQ::DisplayTilePool::Instance();
    VQ::SetDisplayTileCacheSize(20);
    EXPECT_EQ(pool.Budget(), 655360);
    EXPECT_EQ(pool.EntryCount(), 40);
    // Values whose products leave 32 bits saturate instead of wrapping to a
    // small or negative budget.
    VQ::SetDisplayTileCacheSize(65536);
    EXPECT_EQ(pool.Budget(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(pool.EntryCount(), 131072);
    VQ::SetDisplayTileCacheSize(0);
    EXPECT_EQ(pool.EntryCount(), 0);
}

// The source and alpha buffers are distinct program-wide objects. DestroyElements drops the
// blocks' references but keeps the element count of 9.
TEST(SharedTileBuffers, HoldBlocksUntilReleased) {
    VQ::AlignedBuffer<PixBlk8>& source = VQ::SourceTileBuffer8();
    EXPECT_NE(&source, &VQ::AlphaTileBuffer8());
    EXPECT_EQ(source.Count(), 0);
    source.Allocate(9);
    const PixBlk8 kept = StoredBlock8();
    source[4] = kept;
    EXPECT_EQ(kept.RefCount(), 2);
    source.DestroyElements();
    EXPECT_EQ(kept.RefCount(), 1);
    EXPECT_EQ(source.Count(), 9);
    source.Free();
}

}  // namespace
