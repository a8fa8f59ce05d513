// Storage pages and free lists behind the block handles, and their idle compaction.

#include <cstring>
#include <new>

#include "engine/core/vq_global.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

// Passed as both constructor arguments of the two page lists and the free list.
constexpr int kPoolListCapacity = 2048;
// Refill clips its request to this value, which also sizes its record array on the stack.
constexpr int kMaxRefill = 1024;
// Emptied pages kept for reuse, per pool, until the idle compaction: a
// picture made and dropped label after label (printing, the sheet picture)
// takes back pages of about this size, which the heap may otherwise have
// handed back to the system and fault in afresh.
constexpr std::size_t kKeptEmptyBytes = std::size_t{16} << 20;

// When set through SetTickSourceForTest, this replaces the global tick count, so Compact's
// deadline can be driven by hand.
uint32_t (*gTickSource)() = nullptr;

uint32_t TickCount() { return gTickSource ? gTickSource() : VQGlobal::GetTickCount(); }

// The tick count wraps after 49 days; compare by signed distance so a wrapped
// deadline neither stops compaction at once nor lets it run without limit.
bool PastDeadline(uint32_t now, uint32_t deadline) {
    // Example: with now = 5 and deadline = 0xFFFFFFF0, the unsigned difference is 21, which is
    // positive, so the deadline has passed even though now is numerically smaller.
    return static_cast<int32_t>(now - deadline) > 0;
}

// Index 0 is the most significant bit of word 0, which is the same order NextClear and NextSet
// scan in.
uint32_t BitOf(int i) { return 0x80000000u >> (i % 32); }
void SetBit(uint32_t* map, int i) { map[i / 32] |= BitOf(i); }
void ClearBit(uint32_t* map, int i) { map[i / 32] &= ~BitOf(i); }

// Lowest clear bit at or after `from`, in map order; -1 when none.
int NextClear(const uint32_t* map, int words, int from) {
    // For from = 40, the scan starts in word 1 at bit 8, and later words start at bit 0. Words
    // with every bit set are skipped whole.
    for (int w = from / 32; w < words; ++w) {
        if (map[w] == 0xFFFFFFFFu) continue;
        for (int b = (w == from / 32 ? from % 32 : 0); b < 32; ++b) {
            if (!(map[w] & (0x80000000u >> b))) return w * 32 + b;
        }
    }
    return -1;
}

int NextSet(const uint32_t* map, int words, int from) {
    for (int w = from / 32; w < words; ++w) {
        if (map[w] == 0) continue;
        for (int b = (w == from / 32 ? from % 32 : 0); b < 32; ++b) {
            if (map[w] & (0x80000000u >> b)) return w * 32 + b;
        }
    }
    return -1;
}

// Rounds up to the next multiple of 32; for example, 0x1005 becomes 0x1020. Callers allocate 32
// extra bytes so that the aligned start still leaves room for the full area.
template <class T>
T* AlignUp32(void* p) {
    auto v = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<T*>((v + 31) & ~uintptr_t(31));
}

}  // namespace


// ---- pool ----

PixBlkPool::PixBlkPool(int areaBytes)
    : areaBytes_(areaBytes),
      keptEmptyPages_(static_cast<int>(kKeptEmptyBytes / (std::size_t(PixBlkPage::kSlots) * areaBytes))),
      dataPages_(kPoolListCapacity, kPoolListCapacity),
      recordPages_(kPoolListCapacity, kPoolListCapacity),
      freeList_(kPoolListCapacity, kPoolListCapacity) {}

// Teardown returns at once if it has already run, so destroying a pool after the exit teardown
// does no further work.
PixBlkPool::~PixBlkPool() { Teardown(); }

namespace {
// The pools outlive every other static: handles in statics destroyed after
// the exit routine must still find a pool that knows it is gone.
PixBlkPool* gPool16 = nullptr;
PixBlkPool* gPool8 = nullptr;

// The constructor creates both pools while statics are set up. The destructor tears them down but
// does not delete them, so a handle released later still reaches a pool whose tornDown_ makes
// Release return early.
struct PoolExit {
    PoolExit() {
        PixBlkPool::Pool16();
        PixBlkPool::Pool8();
    }
    ~PoolExit() {
        PixBlkPool::Pool8().Teardown();
        PixBlkPool::Pool16().Teardown();
    }
};
PoolExit gPoolExit;
}  // namespace

// Created on first use. gPoolExit's constructor makes that first use happen during static
// initialisation.
PixBlkPool& PixBlkPool::Pool16() {
    if (!gPool16) gPool16 = new PixBlkPool(8192);
    return *gPool16;
}

PixBlkPool& PixBlkPool::Pool8() {
    if (!gPool8) gPool8 = new PixBlkPool(4096);
    return *gPool8;
}

PixBlkPage* PixBlkPool::NewDataPage() {
    auto* page = static_cast<PixBlkPage*>(VQGlobal::AllocWork(sizeof(PixBlkPage)));
    // Zeroing clears usedMap, used and every pointer in the header before any slot is handed out.
    std::memset(page, 0, sizeof(PixBlkPage));
    try {
        page->rawData = static_cast<uint8_t*>(
            VQGlobal::AllocWork(std::size_t(PixBlkPage::kSlots) * areaBytes_ + 32));
        // back maps each slot to the storage record that owns it. Compact uses it to find and move
        // that record.
        page->back = static_cast<PixBlkStorage**>(
            VQGlobal::AllocWork(PixBlkPage::kSlots * sizeof(PixBlkStorage*)));
    } catch (...) {
        VQGlobal::Free(page->rawData);
        VQGlobal::Free(page);
        throw;
    }
    std::memset(page->back, 0, PixBlkPage::kSlots * sizeof(PixBlkStorage*));
    page->alignedData = AlignUp32<uint8_t>(page->rawData);
    page->owner = this;
    return page;
}

void PixBlkPool::DestroyDataPage(PixBlkPage* page) {
    VQGlobal::Free(page->back);
    VQGlobal::Free(page->rawData);
    VQGlobal::Free(page);
}

// Leaves a null hole rather than removing the entry, so other pages keep their indices. Refill
// fills these holes from the end of the list.
void PixBlkPool::DropDataPageEntry(PixBlkPage* page) {
    int i = dataPages_.Find(page);
    if (i >= 0) dataPages_[i] = nullptr;
    DestroyDataPage(page);
}

PixBlkRecordPage* PixBlkPool::NewRecordPage() {
    auto* page = static_cast<PixBlkRecordPage*>(VQGlobal::Alloc(sizeof(PixBlkRecordPage)));
    std::memset(page, 0, sizeof(PixBlkRecordPage));
    try {
        page->rawBlock =
            VQGlobal::AllocWork(std::size_t(PixBlkRecordPage::kRecords) * sizeof(PixBlkStorage) + 32);
    } catch (...) {
        VQGlobal::Free(page);
        throw;
    }
    page->records = AlignUp32<PixBlkStorage>(page->rawBlock);
    return page;
}

// Pops from the end of the free list, so the most recently released storage is reused first. The
// new holder starts with a reference count of 1.
PixBlkStorage* PixBlkPool::Acquire() {
    if (freeList_.Count() == 0) Refill(kRefillCount);
    PixBlkStorage* s = freeList_[freeList_.Count() - 1];
    freeList_.RemoveAt(freeList_.Count() - 1);
    s->refCount = 1;
    return s;
}

void PixBlkPool::Release(PixBlkStorage* s) {
    // After Teardown, pages and records are already freed, so nothing is touched.
    if (tornDown_) return;
    if (--s->refCount > 0) return;
    // Up to kFreeListMax storages go back onto the free list with their slot still attached.
    // Beyond that, the slot and the record are handed back.
    if (freeList_.Count() < kFreeListMax) {
        freeList_.Add(s);
        return;
    }
    PixBlkPage* page = s->dataPage;
    page->back[s->slot] = nullptr;
    ClearBit(page->usedMap, s->slot);
    // An emptied page is kept, and counted in emptyPages_, while fewer than keptEmptyPages_ are
    // kept. Otherwise it is destroyed at once.
    if (--page->used <= 0) {
        if (emptyPages_ < keptEmptyPages_)
            ++emptyPages_;
        else
            DropDataPageEntry(page);
    }
    s->dataPage = nullptr;
    s->samples = nullptr;
    ReturnRecord(s);
}

// Only frees the record's index. The record page itself stays allocated until Teardown.
void PixBlkPool::ReturnRecord(PixBlkStorage* s) {
    PixBlkRecordPage* rp = s->recordPage;
    ClearBit(rp->usedMap, s->index);
    --rp->used;
}

// Takes n unused records, lowest free index of the first page with room first.
int PixBlkPool::TakeRecords(PixBlkStorage** out, int n) {
    // Walks record pages from index 0, appending and creating pages as needed. Each record is
    // reset before it is handed out.
    int taken = 0;
    try {
        for (int i = 0; taken < n; ++i) {
            if (i == recordPages_.Count()) recordPages_.Add(nullptr);
            if (!recordPages_[i]) recordPages_[i] = NewRecordPage();
            PixBlkRecordPage* rp = recordPages_[i];
            int idx = 0;
            while (taken < n && rp->used < PixBlkRecordPage::kRecords) {
                // idx carries over, so each scan resumes after the index just taken.
                idx = NextClear(rp->usedMap, PixBlkRecordPage::kRecords / 32, idx);
                SetBit(rp->usedMap, idx);
                ++rp->used;
                PixBlkStorage* s = &rp->records[idx];
                s->recordPage = rp;
                s->index = static_cast<int16_t>(idx);
                s->slot = 0;
                s->dataPage = nullptr;
                s->samples = nullptr;
                s->refCount = 0;
                out[taken++] = s;
            }
        }
    } catch (...) {
        // Records taken before the failure go back, so a throw leaves the record pages as they
        // were.
        for (int k = 0; k < taken; ++k) ReturnRecord(out[k]);
        throw;
    }
    return taken;
}

// The record gets its slot's address and goes straight onto the free list, so Acquire can hand it
// out without more work.
void PixBlkPool::GiveSlot(PixBlkStorage* s, PixBlkPage* page, int slot) {
    SetBit(page->usedMap, slot);
    ++page->used;
    s->dataPage = page;
    s->slot = static_cast<int16_t>(slot);
    s->samples = page->alignedData + std::size_t(slot) * areaBytes_;
    page->back[slot] = s;
    freeList_.Add(s);
}

// For example, a request for 2000 is clipped to 1024. Free slots in existing pages are used before
// any new page is allocated.
void PixBlkPool::Refill(int n) {
    if (n > kMaxRefill) n = kMaxRefill;
    if (n <= 0) return;
    PixBlkStorage* recs[kMaxRefill];
    TakeRecords(recs, n);
    int next = 0;
    try {
        // Free slots of existing pages first, front to back.
        for (int i = 0; next < n && i < dataPages_.Count(); ++i) {
            PixBlkPage* page = dataPages_[i];
            if (!page) continue;
            // A page with 0 used slots is one of the kept empty pages. Taking slots from it
            // removes it from that count; the check runs before any slot is given.
            if (page->used == 0) --emptyPages_;  // a kept page back in use
            int slot = 0;
            while (next < n && page->used < PixBlkPage::kSlots) {
                slot = NextClear(page->usedMap, 4, slot);
                GiveSlot(recs[next++], page, slot);
            }
        }
        // Then new pages, reusing null entries from the end of the list.
        int cursor = dataPages_.Count() - 1;
        while (next < n) {
            PixBlkPage* page = NewDataPage();
            while (cursor >= 0 && dataPages_[cursor]) --cursor;
            try {
                if (cursor >= 0)
                    dataPages_[cursor--] = page;
                else
                    dataPages_.Add(page);
            } catch (...) {
                // The page is not yet in the list, so it is destroyed here before rethrowing.
                DestroyDataPage(page);
                throw;
            }
            // A new page has no used slots, so slots are taken in order without scanning.
            for (int slot = 0; next < n && slot < PixBlkPage::kSlots; ++slot)
                GiveSlot(recs[next++], page, slot);
        }
    } catch (...) {
        // Records that were not given a slot go back to their record pages. Those already given
        // one stay on the free list.
        for (int k = next; k < n; ++k) ReturnRecord(recs[k]);
        throw;
    }
}

// First destroys every page with no used slots, including kept ones. It then picks the partly used
// page with the fewest used slots as the source and the one with the most as the target, and moves
// samples until the target is full, the source is empty or the deadline passes. Example: a source
// with 3 used slots and a target with 5 free slots gives k = 3. Returns false only when pinned or
// when nothing was destroyed or moved.
bool PixBlkPool::Compact(uint32_t deadline) {
    if (IsPinned()) return false;
    bool destroyed = false;
    PixBlkPage* source = nullptr;
    PixBlkPage* target = nullptr;
    int fewest = 256, most = -1;
    for (int i = 0; i < dataPages_.Count(); ++i) {
        PixBlkPage* page = dataPages_[i];
        if (!page) continue;
        if (page->used <= 0) {
            dataPages_[i] = nullptr;
            DestroyDataPage(page);
            --emptyPages_;
            destroyed = true;
            continue;
        }
        if (page->used >= PixBlkPage::kSlots) continue;
        if (page->used < fewest) fewest = page->used, source = page;
        if (page->used > most) most = page->used, target = page;
    }
    // With a single partly used page, source and target are the same page, so nothing is moved.
    if (!source || !target || source == target) return destroyed;

    int k = PixBlkPage::kSlots - target->used;
    if (source->used < k) k = source->used;
    int t = 0, s = 0;
    for (int moved = 0; moved < k; ++moved) {
        t = NextClear(target->usedMap, 4, t);
        s = NextSet(source->usedMap, 4, s);
        if (t < 0 || s < 0) break;
        SetBit(target->usedMap, t);
        ++target->used;
        // Only the samples move. The record stays where it is, and its page, slot and samples
        // pointer are rewritten so that handles holding the record reach the new place.
        std::memcpy(target->alignedData + std::size_t(t) * areaBytes_,
                    source->alignedData + std::size_t(s) * areaBytes_, areaBytes_);
        PixBlkStorage* rec = source->back[s];
        target->back[t] = rec;
        source->back[s] = nullptr;
        rec->dataPage = target;
        rec->slot = static_cast<int16_t>(t);
        rec->samples = target->alignedData + std::size_t(t) * areaBytes_;
        ClearBit(source->usedMap, s);
        // A source emptied by the moves is destroyed outright, not counted as a kept empty page.
        if (--source->used <= 0) {
            DropDataPageEntry(source);
            break;
        }
        // The deadline is checked after each move, so at least one move happens once moving has
        // begun.
        if (PastDeadline(TickCount(), deadline)) break;
    }
    return true;
}

void PixBlkPool::Teardown() {
    if (tornDown_) return;
    // Set first, so that any Release from here on returns before touching freed pages.
    tornDown_ = true;
    for (int i = 0; i < dataPages_.Count(); ++i)
        if (dataPages_[i]) DestroyDataPage(dataPages_[i]);
    for (int i = 0; i < recordPages_.Count(); ++i) {
        if (!recordPages_[i]) continue;
        VQGlobal::Free(recordPages_[i]->rawBlock);
        VQGlobal::Free(recordPages_[i]);
    }
    dataPages_.Free();
    recordPages_.Free();
    freeList_.Free();
    emptyPages_ = 0;
}

// Clears the flag after the teardown, so the pool works again starting from empty lists.
void PixBlkPool::ResetForTest() {
    Teardown();
    tornDown_ = false;
}

void PixBlkPool::SetTickSourceForTest(uint32_t (*source)()) { gTickSource = source; }

PixBlkPool::Stats PixBlkPool::GetStats() const {
    Stats st{};
    // Counts every entry, including null holes; dataPages counts only the pages actually present.
    st.dataPageEntries = dataPages_.Count();
    for (int i = 0; i < dataPages_.Count(); ++i) {
        if (!dataPages_[i]) continue;
        ++st.dataPages;
        st.usedSlots += dataPages_[i]->used;
        if (dataPages_[i]->used <= 0) ++st.emptyPages;
    }
    for (int i = 0; i < recordPages_.Count(); ++i) {
        if (!recordPages_[i]) continue;
        ++st.recordPages;
        st.usedRecords += recordPages_[i]->used;
    }
    st.freeList = freeList_.Count();
    return st;
}

// Both pools share one deadline. Pool8 runs first, and Pool16 gets whatever time remains. Both
// calls are made before the results are combined, so a true result from Pool8 does not skip
// Pool16.
bool CompactBlockPages(int budgetMs) {
    uint32_t deadline = TickCount() + static_cast<uint32_t>(budgetMs);
    bool worked8 = PixBlkPool::Pool8().Compact(deadline);
    bool worked16 = PixBlkPool::Pool16().Compact(deadline);
    return worked8 || worked16;
}

}  // namespace VQ
