#include "engine/testing/failing_heap.h"

#include <cstdlib>

namespace VQ::Testing {

namespace {

std::size_t gMinSize = 0;
std::size_t gMaxSize = 0;
int gFailuresLeft = 0;
int gAttempts = 0;
int gPassLeft = 0;

bool ShouldFail(std::size_t n) {
    if (n < gMinSize || n > gMaxSize) return false;
    ++gAttempts;
    if (gPassLeft > 0) {
        --gPassLeft;
        return false;
    }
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

FailingHeap::FailingHeap(std::size_t minSize, int failures, std::size_t maxSize, int passFirst) {
    gMinSize = minSize;
    gMaxSize = maxSize;
    gFailuresLeft = failures;
    gAttempts = 0;
    gPassLeft = passFirst;
    previous_ = VQGlobal::SetHeapFunctions({&Malloc, &Realloc, &AlignedAlloc});
}

FailingHeap::~FailingHeap() { VQGlobal::SetHeapFunctions(previous_); }

int FailingHeap::Attempts() const { return gAttempts; }
int FailingHeap::FailuresLeft() const { return gFailuresLeft; }

}  // namespace VQ::Testing
