// The program-wide allocator. Global operator new and delete of the whole
// process route here, so every allocation passes through the escalation:
// host release, the three emergency reserves (largest first), warning
// levels, then the out-of-memory error.

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/heap_try.h"
#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace {

void* DefaultMalloc(std::size_t n) { return std::malloc(n); }
void* DefaultRealloc(void* p, std::size_t n) { return std::realloc(p, n); }
void* DefaultAlignedAlloc(std::size_t alignment, std::size_t n) {
    return std::aligned_alloc(alignment, n);
}

// Everything here is constant-initialised: operator new runs during the
// static initialisation of other files, before any dynamic initialiser of
// this one could have run.
constinit VQGlobal::HeapFunctions gHeap = {&DefaultMalloc, &DefaultRealloc,
                                           &DefaultAlignedAlloc};

// Reserve slots and index are atomic so that two threads failing at once
// cannot give up the same reserve twice.
constinit std::atomic<void*> gReserves[VQGlobal::kReserveCount] = {nullptr, nullptr, nullptr};
constinit std::atomic<int> gReserveIndex{0};

// Showing a warning may allocate; a failure in there must not show the
// warning again or recurse without end.
constinit thread_local bool tInMemoryWarning = false;

void Warn(VQGlobal::Env* host, std::int32_t type, std::int32_t level, std::int32_t max) {
    if (!host || tInMemoryWarning) return;
    tInMemoryWarning = true;
    try {
        host->MemoryWarning(type, level, max);
    } catch (...) {
        // The allocator decides what happens next, not the warning display.
    }
    tInMemoryWarning = false;
}

// Takes the next reserve index; false when all three are gone.
bool ClaimReserveIndex(int& claimed) {
    int i = gReserveIndex.load();
    do {
        if (i >= VQGlobal::kReserveCount) return false;
    } while (!gReserveIndex.compare_exchange_weak(i, i + 1));
    claimed = i;
    return true;
}

template <class TryHeap>
void* AllocWithReserves(VQGlobal::Env* host, std::size_t n, TryHeap tryHeap) {
    if (void* p = tryHeap()) return p;
    for (;;) {
        if (host && host->ReleaseMemory(n) != 0) {
            if (void* p = tryHeap()) return p;
            continue;
        }
        int i = 0;
        if (!ClaimReserveIndex(i)) break;
        if (void* reserve = gReserves[i].exchange(nullptr)) {
            std::free(reserve);
        } else {
            Warn(host, 1, i + 1, VQGlobal::kReserveCount);
        }
        if (void* p = tryHeap()) return p;
    }
    Warn(host, 2, 0, 0);
    throw ErrNoMemory;
}

template <class TryHeap>
void* AllocWithoutReserves(VQGlobal::Env* host, std::size_t n, TryHeap tryHeap) {
    for (;;) {
        if (void* p = tryHeap()) return p;
        if (!host || host->ReleaseMemory(n) == 0) break;
    }
    Warn(host, 0, 0, 0);
    throw ErrNoMemory;
}

// Zero-byte requests still get a distinct block, and realloc to zero
// would free the block instead of resizing it.
std::size_t AtLeastOne(std::size_t n) { return n ? n : 1; }

struct ReserveExit {
    ~ReserveExit() {
        for (auto& reserve : gReserves) std::free(reserve.exchange(nullptr));
    }
} gReserveExit;

}  // namespace

void* VQGlobal::Alloc(std::size_t n) {
    n = AtLeastOne(n);
    return AllocWithReserves(host_, n, [n] { return gHeap.malloc(n); });
}

void* VQGlobal::Realloc(void* p, std::size_t n) {
    n = AtLeastOne(n);
    return AllocWithReserves(host_, n, [p, n] { return gHeap.realloc(p, n); });
}

void* VQGlobal::AllocAligned(std::size_t n, std::size_t alignment) {
    if (alignment <= alignof(std::max_align_t)) return Alloc(n);
    // aligned_alloc wants a whole number of alignment units.
    const std::size_t rounded = (AtLeastOne(n) + alignment - 1) & ~(alignment - 1);
    if (rounded < n) throw ErrNoMemory;
    return AllocWithReserves(host_, rounded,
                             [rounded, alignment] { return gHeap.alignedAlloc(alignment, rounded); });
}

void* VQGlobal::AllocWork(std::size_t n) {
    n = AtLeastOne(n);
    return AllocWithoutReserves(host_, n, [n] { return gHeap.malloc(n); });
}

void* VQGlobal::ReallocWork(void* p, std::size_t n) {
    n = AtLeastOne(n);
    return AllocWithoutReserves(host_, n, [p, n] { return gHeap.realloc(p, n); });
}

void* VQGlobal::AllocBuffer(std::size_t n) { return AllocWork(n); }

void* VQGlobal::MallocNoThrow(std::size_t n) { return gHeap.malloc(AtLeastOne(n)); }

void* TryReallocOnHeap(void* p, std::size_t n) { return gHeap.realloc(p, AtLeastOne(n)); }

void VQGlobal::Free(void* p) { std::free(p); }

void VQGlobal::Throw(int code) { throw static_cast<Err>(code); }

bool VQGlobal::AcquireReserves() {
    ReleaseReserves();
    void* blocks[kReserveCount] = {};
    for (int i = 0; i < kReserveCount; ++i) {
        blocks[i] = gHeap.malloc(kReserveSizes[i]);
        if (!blocks[i]) {
            for (void* b : blocks) std::free(b);
            return false;
        }
    }
    for (int i = 0; i < kReserveCount; ++i) gReserves[i].store(blocks[i]);
    gReserveIndex.store(0);
    return true;
}

void VQGlobal::ReleaseReserves() {
    for (auto& reserve : gReserves) std::free(reserve.exchange(nullptr));
}

int VQGlobal::GetReserveIndex() { return gReserveIndex.load(); }

bool VQGlobal::HoldsReserve(int i) {
    return i >= 0 && i < kReserveCount && gReserves[i].load() != nullptr;
}

VQGlobal::HeapFunctions VQGlobal::SetHeapFunctions(const HeapFunctions& heap) {
    HeapFunctions old = gHeap;
    gHeap = heap;
    return old;
}

VQGlobal::HeapFunctions VQGlobal::DefaultHeapFunctions() {
    return {&DefaultMalloc, &DefaultRealloc, &DefaultAlignedAlloc};
}

void VQGlobal::ResetAllocatorForTesting() {
    ReleaseReserves();
    gReserveIndex.store(0);
    host_ = nullptr;
}

}  // namespace VQ

// ---- Global operator new and delete ------------------------------------
// The engine's out-of-memory error replaces std::bad_alloc on purpose:
// callers catch VQ::Err.

void* operator new(std::size_t n) { return VQ::VQGlobal::Alloc(n); }
void* operator new[](std::size_t n) { return VQ::VQGlobal::Alloc(n); }

void* operator new(std::size_t n, std::align_val_t a) {
    return VQ::VQGlobal::AllocAligned(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return VQ::VQGlobal::AllocAligned(n, static_cast<std::size_t>(a));
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return VQ::VQGlobal::Alloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return VQ::VQGlobal::AllocAligned(n, static_cast<std::size_t>(a));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
    return operator new(n, a, t);
}

void operator delete(void* p) noexcept { VQ::VQGlobal::Free(p); }
void operator delete[](void* p) noexcept { VQ::VQGlobal::Free(p); }
void operator delete(void* p, std::size_t) noexcept { VQ::VQGlobal::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { VQ::VQGlobal::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { VQ::VQGlobal::Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { VQ::VQGlobal::Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { VQ::VQGlobal::Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { VQ::VQGlobal::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { VQ::VQGlobal::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { VQ::VQGlobal::Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    VQ::VQGlobal::Free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    VQ::VQGlobal::Free(p);
}
