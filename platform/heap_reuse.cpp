#include "platform/heap_reuse.h"

#include <malloc.h>

namespace platform {

bool KeepFreedMemoryForReuse() {
    // The largest threshold the library allows: band buffers and block
    // pages (a few MB each) come from the heap, not from fresh mappings.
    constexpr int kLargestHeapRequest = 32 << 20;
    const bool mapped = mallopt(M_MMAP_THRESHOLD, kLargestHeapRequest) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes) == 1;
    return mapped && trimmed;
}

}  // namespace platform
