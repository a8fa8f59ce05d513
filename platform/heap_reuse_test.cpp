#include "platform/heap_reuse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace heap_reuse_test {

// Fresh pages from the system come zeroed (and are faulted in one by one);
// memory the process kept still holds what was written into it.
TEST(HeapReuse, AFreedBandBufferIsHandedBackWithItsPages) {
    if (!platform::KeepFreedMemoryForReuse()) GTEST_SKIP() << "the allocator here keeps its own policy";
    constexpr std::size_t kBand = std::size_t{12} << 20;  // a band buffer of a 2000 px picture
    for (int run = 0; run < 3; ++run) {
        auto* p = static_cast<unsigned char*>(std::malloc(kBand));
        ASSERT_NE(p, nullptr);
        if (run > 0) EXPECT_EQ(p[kBand / 2], 0xA5) << "run " << run << " got fresh pages";
        std::memset(p, 0xA5, kBand);
        // Kept: a store into memory about to be freed may otherwise be dropped.
        asm volatile("" : : "r"(p) : "memory");
        std::free(p);
    }
}

}  // namespace heap_reuse_test
