#pragma once
// Replaces the allocator's heap while alive: requests whose size lies in
// [minSize, maxSize] fail a given number of times (or always), after the
// first `skip` of them succeeded; all other requests go to the standard
// heap. One at a time.

#include <cstddef>
#include <cstdint>

#include "engine/core/vq_global.h"

namespace VQ::Testing {

class FailingHeap {
public:
    static constexpr int kAlways = -1;

    explicit FailingHeap(std::size_t minSize, int failures = kAlways,
                         std::size_t maxSize = SIZE_MAX, int skip = 0);
    ~FailingHeap();
    FailingHeap(const FailingHeap&) = delete;
    FailingHeap& operator=(const FailingHeap&) = delete;

    // Requests in the size range seen so far, failed or not.
    int Attempts() const;
    int FailuresLeft() const;

    // Gives up the allocator's emergency reserves (the next start takes
    // them again), so that one failed request ends in the out-of-memory
    // error instead of being met from a reserve.
    static void GiveUpReserves();

private:
    VQGlobal::HeapFunctions previous_;
};

}  // namespace VQ::Testing
