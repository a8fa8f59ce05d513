#include <gtest/gtest.h>

#include <vector>

#include "engine/pixels/pix_blk.h"
#include "engine/testing/failing_heap.h"

namespace VQ {
namespace {

uint32_t gTick = 0;
uint32_t FixedTick() { return gTick; }

// Every test starts from empty pools and the real tick; emptied pages go at
// once unless a test keeps some.
class PixBlkPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        PixBlkPool::Pool16().ResetForTest();
        PixBlkPool::Pool8().ResetForTest();
        PixBlkPool::Pool16().SetKeptEmptyPages(0);
        PixBlkPool::Pool8().SetKeptEmptyPages(0);
    }
    void TearDown() override {
        blocks.clear();
        PixBlkPool::SetTickSourceForTest(nullptr);
        PixBlkPool::Pool16().ResetForTest();
        PixBlkPool::Pool8().ResetForTest();
        PixBlkPool::Pool16().SetKeptEmptyPages(kept16_);
        PixBlkPool::Pool8().SetKeptEmptyPages(kept8_);
    }
    const int kept16_ = PixBlkPool::Pool16().KeptEmptyPages();
    const int kept8_ = PixBlkPool::Pool8().KeptEmptyPages();
    PixBlkPool& pool = PixBlkPool::Pool16();
    PixBlkPool::Stats Stats() const { return pool.GetStats(); }

    // Gives n new blocks storage, each with its own samples.
    void Take(int n) {
        for (int i = 0; i < n; ++i) {
            blocks.emplace_back(0);
            uint16_t* p = blocks.back().WritableData(false);
            for (int k = 0; k < 4096; ++k) p[k] = static_cast<uint16_t>(blocks.size() * 31 + k);
        }
    }
    // Releases the held blocks whose samples lie in data page entry `entry`,
    // at most `limit` of them.
    int ReleaseInPage(int entry, int limit = 1 << 30) {
        PixBlkPage* page = pool.DataPageAt(entry);
        int n = 0;
        for (PixBlk16& b : blocks) {
            if (n == limit) break;
            if (b.HasStorage() && b.Storage()->dataPage == page) {
                b.SetUniform(0);
                ++n;
            }
        }
        return n;
    }
    // Parks 32 records on the free list so later releases give slots back.
    void FillFreeList() {
        std::vector<PixBlk16> tmp(32);
        for (PixBlk16& b : tmp) b.MakeWritable(false);
    }
    void ExpectSamplesIntact() {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (!blocks[i].HasStorage()) continue;
            EXPECT_EQ(blocks[i].Data()[0], static_cast<uint16_t>((i + 1) * 31)) << i;
            EXPECT_EQ(blocks[i].Data()[4095], static_cast<uint16_t>((i + 1) * 31 + 4095)) << i;
        }
    }

    std::vector<PixBlk16> blocks;
};

TEST_F(PixBlkPoolTest, FirstAcquireRefillsThirtyTwoRecords) {
    Take(1);
    PixBlkPool::Stats s = Stats();
    EXPECT_EQ(s.dataPages, 1);
    EXPECT_EQ(s.usedSlots, 32);
    EXPECT_EQ(s.recordPages, 1);
    EXPECT_EQ(s.usedRecords, 32);
    EXPECT_EQ(s.freeList, 31);
    // Records come lowest index first and the last pushed is taken first.
    EXPECT_EQ(blocks[0].Storage()->index, 31);
    EXPECT_EQ(blocks[0].Storage()->slot, 31);
    EXPECT_EQ(PixBlkPool::Pool8().GetStats().dataPages, 0);
}

TEST_F(PixBlkPoolTest, SampleAreasAreAlignedAndDistinct) {
    Take(40);
    for (PixBlk16& b : blocks) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Data()) % 32, 0u);
        EXPECT_EQ(static_cast<uint8_t*>(b.Storage()->Samples()) - b.Storage()->dataPage->alignedData,
                  b.Storage()->slot * 8192);
    }
    ExpectSamplesIntact();
}

TEST_F(PixBlkPoolTest, ReleasedRecordsWaitOnTheFreeListAndComeBackFirst) {
    Take(1);
    PixBlkStorage* s = blocks[0].Storage();
    blocks[0].Release();
    EXPECT_EQ(Stats().freeList, 32);
    EXPECT_EQ(s->refCount, 0);
    EXPECT_NE(s->dataPage, nullptr);
    Take(1);
    EXPECT_EQ(blocks[1].Storage(), s);
    EXPECT_EQ(Stats().usedSlots, 32);
}

TEST_F(PixBlkPoolTest, ReleaseWithAFullFreeListGivesSlotsAndRecordsBack) {
    Take(64);
    EXPECT_EQ(Stats().freeList, 0);
    EXPECT_EQ(Stats().usedSlots, 64);
    blocks.clear();
    PixBlkPool::Stats s = Stats();
    EXPECT_EQ(s.freeList, 32);
    EXPECT_EQ(s.usedSlots, 32);
    EXPECT_EQ(s.usedRecords, 32);
    EXPECT_EQ(s.dataPages, 1);
}

TEST_F(PixBlkPoolTest, EmptiedPageIsDestroyedAndNewPagesTakeNullEntriesFromTheEnd) {
    Take(128 * 3);  // pages in entries 0, 1, 2, all full
    Take(32);       // entry 3 gets 32 used slots
    ASSERT_EQ(Stats().dataPageEntries, 4);
    blocks.resize(128 * 3);  // those 32 wait on the free list now
    EXPECT_EQ(Stats().freeList, 32);

    EXPECT_EQ(ReleaseInPage(0), 128);
    EXPECT_EQ(ReleaseInPage(1), 128);
    PixBlkPool::Stats s = Stats();
    EXPECT_EQ(s.dataPageEntries, 4);  // the list is not shortened
    EXPECT_EQ(s.dataPages, 2);
    EXPECT_EQ(pool.DataPageAt(0), nullptr);
    EXPECT_EQ(pool.DataPageAt(1), nullptr);

    // 32 from the free list, then the 96 free slots of entry 3.
    Take(32 + 96);
    EXPECT_EQ(Stats().dataPages, 2);
    Take(1);  // a new page: the last null entry
    EXPECT_EQ(pool.DataPageIndex(blocks.back().Storage()->dataPage), 1);
    Take(31 + 128);
    EXPECT_EQ(pool.DataPageIndex(blocks.back().Storage()->dataPage), 0);
    Take(128);
    EXPECT_EQ(pool.DataPageIndex(blocks.back().Storage()->dataPage), 4);
    ExpectSamplesIntact();
}

TEST_F(PixBlkPoolTest, KeptEmptyPagesAreReusedUpToTheBoundAndFreedWhenIdle) {
    EXPECT_GT(kept16_, 0);  // the engine keeps some by default
    EXPECT_GT(kept8_, 0);
    pool.SetKeptEmptyPages(2);
    Take(128 * 4);  // entries 0..3, all full
    FillFreeList();
    for (int entry = 0; entry < 4; ++entry) ReleaseInPage(entry);
    PixBlkPool::Stats s = Stats();
    EXPECT_EQ(s.dataPages, 3);  // the first two emptied stay, the next two go; the parked records' page
    EXPECT_EQ(s.emptyPages, 2);
    EXPECT_NE(pool.DataPageAt(0), nullptr);
    EXPECT_NE(pool.DataPageAt(1), nullptr);
    EXPECT_EQ(pool.DataPageAt(2), nullptr);
    PixBlkPage* kept = pool.DataPageAt(0);

    // New blocks fill the kept pages before any new one is made.
    blocks.clear();
    Take(32 + 128 + 1);
    s = Stats();
    EXPECT_EQ(s.dataPages, 3);
    EXPECT_EQ(s.emptyPages, 0);
    EXPECT_EQ(blocks.back().Storage()->dataPage, pool.DataPageAt(1));
    EXPECT_EQ(blocks[40].Storage()->dataPage, kept);
    ExpectSamplesIntact();

    // Emptied again it is kept again; the idle compaction frees it.
    blocks.clear();
    EXPECT_EQ(Stats().emptyPages, 1);
    EXPECT_TRUE(CompactBlockPages(1000));
    EXPECT_EQ(Stats().emptyPages, 0);
    EXPECT_EQ(Stats().dataPages, 1);

    // The count went down with the freed pages: two are kept again.
    Take(128 * 3);
    FillFreeList();
    blocks.clear();
    s = Stats();
    EXPECT_EQ(s.emptyPages, 2);
    EXPECT_EQ(s.dataPages, 3);
}

TEST_F(PixBlkPoolTest, RecordsAreReusedLowestIndexFirst) {
    Take(96);
    FillFreeList();
    // Give records 0..31 back (the first refill's records were taken last to first).
    for (PixBlk16& b : blocks)
        if (b.Storage()->index < 32) b.SetUniform(0);
    EXPECT_EQ(Stats().usedRecords, 96);
    Take(32 + 1);  // empties the free list, then a refill reuses records 0..31
    EXPECT_EQ(blocks.back().Storage()->index, 31);
    EXPECT_EQ(Stats().recordPages, 1);
}

TEST_F(PixBlkPoolTest, CompactionWithOnePartialPageDoesNothing) {
    Take(1);
    EXPECT_FALSE(CompactBlockPages(5));
    EXPECT_EQ(Stats().dataPages, 1);
}

// Page entry 0 with 10 used slots, entry 1 with 100, entry 2 with 32 parked records.
class PixBlkCompactTest : public PixBlkPoolTest {
protected:
    void SetUp() override {
        PixBlkPoolTest::SetUp();
        Take(256);
        FillFreeList();
        ASSERT_EQ(ReleaseInPage(0, 118), 118);
        ASSERT_EQ(ReleaseInPage(1, 28), 28);
        ASSERT_EQ(pool.DataPageAt(0)->used, 10);
        ASSERT_EQ(pool.DataPageAt(1)->used, 100);
        ASSERT_EQ(pool.DataPageAt(2)->used, 32);
        ASSERT_EQ(Stats().freeList, 32);
    }
};

TEST_F(PixBlkCompactTest, TenBlocksMoveIntoTheFullerPageAndTheEmptyPageGoes) {
    EXPECT_TRUE(CompactBlockPages(1000));
    EXPECT_EQ(pool.DataPageAt(0), nullptr);
    EXPECT_EQ(pool.DataPageAt(1)->used, 110);
    EXPECT_EQ(Stats().dataPages, 2);
    EXPECT_EQ(Stats().usedSlots, 142);
    ExpectSamplesIntact();
    for (PixBlk16& b : blocks) {
        if (b.HasStorage()) {
            EXPECT_EQ(b.Storage()->dataPage->back[b.Storage()->slot], b.Storage());
        }
    }

    // Next step: the parked records' page feeds the fuller page until it is full.
    EXPECT_TRUE(CompactBlockPages(1000));
    EXPECT_EQ(pool.DataPageAt(1)->used, 128);
    EXPECT_EQ(pool.DataPageAt(2)->used, 14);
    EXPECT_FALSE(CompactBlockPages(1000));

    // Parked records still work after their samples moved.
    blocks.clear();
    Take(40);
    ExpectSamplesIntact();
}

TEST_F(PixBlkCompactTest, PassedDeadlineStopsAfterOneBlock) {
    PixBlkPool::SetTickSourceForTest(FixedTick);
    gTick = 100;
    EXPECT_TRUE(pool.Compact(50));
    EXPECT_EQ(pool.DataPageAt(0)->used, 9);
    EXPECT_EQ(pool.DataPageAt(1)->used, 101);
    ExpectSamplesIntact();
}

TEST_F(PixBlkCompactTest, DeadlineAcrossTickWrapStillAllowsTheBudget) {
    PixBlkPool::SetTickSourceForTest(FixedTick);
    gTick = 0xFFFFFFF0u;  // deadline wraps past zero
    EXPECT_TRUE(CompactBlockPages(100));
    EXPECT_EQ(pool.DataPageAt(0), nullptr);
    EXPECT_EQ(pool.DataPageAt(1)->used, 110);
}

TEST_F(PixBlkPoolTest, FailedPageAllocationLeavesSharedBlocksIntact) {
    Take(128);  // one full page, empty free list
    PixBlk16 copy(blocks[5]);
    const std::size_t pageBytes = 128 * 8192 + 32;
    {
        Testing::FailingHeap heap(pageBytes, Testing::FailingHeap::kAlways, pageBytes);
        EXPECT_THROW(copy.MakeUnique(), Err);
        PixBlk16 fresh(7);
        EXPECT_THROW(fresh.MakeWritable(true), Err);
        EXPECT_FALSE(fresh.HasStorage());
        EXPECT_EQ(fresh.Uniform(), 7);
    }
    EXPECT_EQ(copy.Storage(), blocks[5].Storage());
    EXPECT_EQ(copy.RefCount(), 2);
    PixBlkPool::Stats s = Stats();
    EXPECT_EQ(s.usedRecords, 128);  // records taken for the refill went back
    EXPECT_EQ(s.freeList, 0);
    EXPECT_EQ(s.dataPages, 1);
    copy.MakeUnique();  // works again once memory is there
    EXPECT_NE(copy.Storage(), blocks[5].Storage());
    EXPECT_EQ(copy.Data()[4095], blocks[5].Data()[4095]);
    ExpectSamplesIntact();
}

TEST_F(PixBlkPoolTest, EightBitPoolUsesHalfSizeAreas) {
    PixBlk8 a(0x1100);
    a.MakeWritable(true);
    PixBlkPool::Stats s = PixBlkPool::Pool8().GetStats();
    EXPECT_EQ(s.dataPages, 1);
    EXPECT_EQ(s.freeList, 31);
    EXPECT_EQ(PixBlkPool::Pool8().AreaBytes(), 4096);
    EXPECT_EQ(Stats().dataPages, 0);
}

TEST_F(PixBlkPoolTest, TeardownFreesEverythingAndLaterReleasesAreHarmless) {
    Take(5);
    pool.Teardown();
    EXPECT_EQ(Stats().dataPageEntries, 0);
    EXPECT_EQ(Stats().recordPages, 0);
    // Handles still holding storage drop it without touching freed pages.
    for (PixBlk16& b : blocks) b.Release();
    blocks.clear();
}

}  // namespace
}  // namespace VQ
