/*
 * Fails heap requests on a schedule while a FailingHeap is alive. The constructor stores the size
 * range, skip count and failure budget in file-level globals, then installs three wrappers that
 * ask ShouldFail before using the standard heap. The destructor reinstates the saved functions.
 */
#include "engine/testing/failing_heap.h"

#include <cstdlib>

#include "engine/core/err.h"

namespace VQ::Testing {

namespace {

std::size_t gMinSize = 0;
std::size_t gMaxSize = 0;
int gFailuresLeft = 0;
int gAttempts = 0;
int gSkipLeft = 0;

bool ShouldFail(std::size_t n) {
    if (n < gMinSize || n > gMaxSize) return false;
    ++gAttempts;
    if (gSkipLeft > 0) {
        --gSkipLeft;
        return false;
    }
    // A negative budget (kAlways) never counts down. FailingHeap(100, 2, SIZE_MAX, 1) passes the
    // first request of 100 bytes or more, fails the next two, then passes the rest.
    if (gFailuresLeft == 0) return false;
    if (gFailuresLeft > 0) --gFailuresLeft;
    return true;
}

void* Malloc(std::size_t n) { return ShouldFail(n) ? nullptr : std::malloc(n); }
void* Realloc(void* p, std::size_t n) { return ShouldFail(n) ? nullptr : std::realloc(p, n); }
void* AlignedAlloc(std::size_t alignment, std::size_t n) {
    return ShouldFail(n) ? nullptr : std::aligned_alloc(alignment, n);
}

}  // namespace

FailingHeap::FailingHeap(std::size_t minSize, int failures, std::size_t maxSize, int skip) {
    gSkipLeft = skip;
    gMinSize = minSize;
    gMaxSize = maxSize;
    gFailuresLeft = failures;
    gAttempts = 0;
    previous_ = VQGlobal::SetHeapFunctions({&Malloc, &Realloc, &AlignedAlloc});
}

FailingHeap::~FailingHeap() { VQGlobal::SetHeapFunctions(previous_); }

int FailingHeap::Attempts() const { return gAttempts; }

// Each request that fails once takes one reserve. The allocator is called
// directly: an optimiser may drop a new/delete pair, and the request with it.
void FailingHeap::GiveUpReserves() {
    for (int i = 0; i < VQGlobal::kReserveCount; ++i) {
        try {
            // Each pass installs a heap that fails only its first request of any size, and leaving
            // the try block restores the outer functions.
            FailingHeap heap(0, 1);
            VQGlobal::Free(VQGlobal::Alloc(16));
        } catch (Err) {
            return;  // none left
        }
    }
}
int FailingHeap::FailuresLeft() const { return gFailuresLeft; }

}  // namespace VQ::Testing
