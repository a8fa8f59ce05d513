/*
 * Drives the allocator's escalation through a heap that fails on demand and a host that records
 * its calls. It checks how many heap attempts each path makes, the order of release requests,
 * reserve give-ups and warnings, and which reserves remain. Each fixture test starts from a reset
 * allocator, calls Init with or without reserves, and scopes a FailingHeap around the allocations
 * meant to fail. Further tests cover realloc ownership, zero-size requests, global operator new, a
 * warning that itself runs out of memory, and a failed start-up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/core/core_texts.h"
#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"
#include "engine/testing/failing_heap.h"
#include "engine/testing/recording_host.h"

namespace {

using VQ::VQGlobal;
using VQ::Testing::FailingHeap;
using VQ::Testing::HostCall;
using VQ::Testing::RecordingHost;

// A size nothing else in the test process asks for.
constexpr std::size_t kSize = 777777;

// Types 0, 1 and 2 are what the allocator passes for a failed work allocation, an empty reserve
// slot and the final give-up of a reserve-backed call.
HostCall Warning(int type, int level, int max) { return {"MemoryWarning", {type, level, max}, ""}; }
// ReleaseMemory receives the requested byte count, so the expected record carries kSize.
HostCall Release() { return {"ReleaseMemory", {static_cast<std::int64_t>(kSize)}, ""}; }

// Returns the engine error code thrown by f, or 0 when f returns normally; other exception types
// pass through.
template <class F>
int ErrorOf(F&& f) {
    try {
        f();
    } catch (VQ::Err e) {
        return e;
    }
    return 0;
}

class Allocator : public ::testing::Test {
protected:
    // Reset in both SetUp and TearDown, otherwise the allocator's host pointer would outlive this
    // fixture's RecordingHost, and any later allocation in the process, including global operator
    // new, would call into a destroyed object.
    void SetUp() override { VQGlobal::ResetAllocatorForTesting(); }
    void TearDown() override { VQGlobal::ResetAllocatorForTesting(); }

    std::vector<HostCall> Warnings() const { return host.CallsOf("MemoryWarning"); }

    RecordingHost host;
};

TEST_F(Allocator, ReservesAreGivenUpLargestFirstThenCriticalError) {
    // Trace: the first attempt fails, release yields nothing, and reserve 0 is freed; the same
    // happens for reserves 1 and 2. The fourth attempt fails, the claim finds the index spent, and
    // the call ends with warning type 2. That gives four releases, because release is asked before
    // every claim, including the failing one.
    VQGlobal::Init(&host, VQGlobal::kInitReserves);
    ASSERT_EQ(VQGlobal::GetReserveIndex(), 0);
    {
        FailingHeap heap(kSize, 4, kSize);
        EXPECT_EQ(ErrorOf([] { VQGlobal::Alloc(kSize); }), VQ::ErrNoMemory);
        EXPECT_EQ(heap.Attempts(), 4);
    }
    EXPECT_EQ(host.calls, (std::vector<HostCall>{Release(), Release(), Release(), Release(),
                                                 Warning(2, 0, 0),
                                                 {"ErrorBox", {}, VQ::Texts::MemoryCritical}}));
    EXPECT_EQ(VQGlobal::GetReserveIndex(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(VQGlobal::HoldsReserve(i));

    // Once the reserves are gone every failure goes straight to the critical text.
    host.calls.clear();
    {
        // With the index at 3, only the first attempt is made before the claim fails.
        FailingHeap heap(kSize, 1, kSize);
        EXPECT_EQ(ErrorOf([] { VQGlobal::Alloc(kSize); }), VQ::ErrNoMemory);
        EXPECT_EQ(heap.Attempts(), 1);
    }
    EXPECT_EQ(Warnings(), (std::vector<HostCall>{Warning(2, 0, 0)}));
}

TEST_F(Allocator, AllocationSucceedsAfterGivingUpSomeReserves) {
    VQGlobal::Init(&host, VQGlobal::kInitReserves);
    // Attempts 1 and 2 fail and free reserves 0 and 1, and attempt 3 succeeds. Reserve 2 stays
    // held, and no warning appears because both claimed slots were full.
    FailingHeap heap(kSize, 2, kSize);
    void* p = VQGlobal::Alloc(kSize);
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, kSize);
    VQGlobal::Free(p);
    EXPECT_EQ(heap.Attempts(), 3);
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(VQGlobal::GetReserveIndex(), 2);
    EXPECT_FALSE(VQGlobal::HoldsReserve(0));
    EXPECT_FALSE(VQGlobal::HoldsReserve(1));
    EXPECT_TRUE(VQGlobal::HoldsReserve(2));
}

TEST_F(Allocator, WithoutReservesEachStepWarnsItsLevel) {
    // With no reserves acquired, each claimed slot is empty, so levels 1 to 3 each warn (1, level,
    // 3) before the final type-2 warning. The heap still gets one attempt per level.
    VQGlobal::Init(&host, 0);
    FailingHeap heap(kSize, FailingHeap::kAlways, kSize);
    EXPECT_EQ(ErrorOf([] { VQGlobal::Alloc(kSize); }), VQ::ErrNoMemory);
    EXPECT_EQ(heap.Attempts(), 4);
    EXPECT_EQ(Warnings(), (std::vector<HostCall>{Warning(1, 1, 3), Warning(1, 2, 3),
                                                 Warning(1, 3, 3), Warning(2, 0, 0)}));
    const auto boxes = host.CallsOf("ErrorBox");
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_NE(boxes[1].text.find("=2 / 3\n"), std::string::npos);
    EXPECT_EQ(boxes[3].text, VQ::Texts::MemoryCritical);
}

TEST_F(Allocator, WorkAllocationLeavesTheReservesAlone) {
    VQGlobal::Init(&host, VQGlobal::kInitReserves);
    // Unary plus turns each captureless lambda into a plain function pointer, so both fit one
    // initializer list. AllocBuffer forwards to AllocWork, so both must give one attempt, one
    // release, then the type-0 warning.
    for (auto alloc : {+[] { VQGlobal::AllocWork(kSize); }, +[] { VQGlobal::AllocBuffer(kSize); }}) {
        host.calls.clear();
        FailingHeap heap(kSize, FailingHeap::kAlways, kSize);
        EXPECT_EQ(ErrorOf(alloc), VQ::ErrNoMemory);
        EXPECT_EQ(heap.Attempts(), 1);
        EXPECT_EQ(host.calls, (std::vector<HostCall>{Release(), Warning(0, 0, 0),
                                                     {"ErrorBox", {}, VQ::Texts::MemoryShort}}));
    }
    EXPECT_EQ(VQGlobal::GetReserveIndex(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(VQGlobal::HoldsReserve(i));
}

TEST_F(Allocator, HostReleaseIsRetriedBeforeReserves) {
    VQGlobal::Init(&host, VQGlobal::kInitReserves);
    // Each nonzero answer makes the allocator retry the heap before touching a reserve: fail,
    // release, fail, release, succeed, which is 3 attempts with the index still 0.
    host.releaseMemoryAnswers = {1, 1};
    {
        FailingHeap heap(kSize, 2, kSize);
        VQGlobal::Free(VQGlobal::Alloc(kSize));
        EXPECT_EQ(heap.Attempts(), 3);
    }
    EXPECT_EQ(VQGlobal::GetReserveIndex(), 0);

    host.releaseMemoryAnswers = {1};
    {
        FailingHeap heap(kSize, 1, kSize);
        VQGlobal::Free(VQGlobal::AllocWork(kSize));
        EXPECT_EQ(heap.Attempts(), 2);
    }
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(Allocator, WithoutHostNothingIsShown) {
    // Without a host there is no release request, and Warn returns early. The work call stops
    // after one attempt, while the reserve-backed call still spends all three reserves and adds
    // four attempts to the same heap's count.
    VQGlobal::Init(nullptr, VQGlobal::kInitReserves);
    FailingHeap heap(kSize, FailingHeap::kAlways, kSize);
    EXPECT_EQ(ErrorOf([] { VQGlobal::AllocWork(kSize); }), VQ::ErrNoMemory);
    EXPECT_EQ(heap.Attempts(), 1);
    EXPECT_EQ(VQGlobal::GetReserveIndex(), 0);
    EXPECT_EQ(ErrorOf([] { VQGlobal::Alloc(kSize); }), VQ::ErrNoMemory);
    EXPECT_EQ(heap.Attempts(), 5);
    EXPECT_EQ(VQGlobal::GetReserveIndex(), 3);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Allocator, ReallocKeepsTheBlockThroughEscalationAndFailure) {
    VQGlobal::Init(&host, VQGlobal::kInitReserves);
    auto* p = static_cast<char*>(VQGlobal::Alloc(16));
    std::memcpy(p, "fifteen letters", 16);
    {
        // The first realloc attempt fails, reserve 0 is given up, and the second attempt succeeds,
        // carrying the contents into the larger block.
        FailingHeap heap(kSize, 1, kSize);
        p = static_cast<char*>(VQGlobal::Realloc(p, kSize));
    }
    EXPECT_STREQ(p, "fifteen letters");
    EXPECT_EQ(VQGlobal::GetReserveIndex(), 1);
    {
        FailingHeap heap(2 * kSize, FailingHeap::kAlways, 2 * kSize);
        // A failing realloc leaves the original block in place, so p is still valid after the
        // error.
        EXPECT_EQ(ErrorOf([&] { VQGlobal::ReallocWork(p, 2 * kSize); }), VQ::ErrNoMemory);
    }
    EXPECT_STREQ(p, "fifteen letters");  // still owned by the caller
    // A zero size is raised to 1, so the block is resized to one byte rather than freed.
    p = static_cast<char*>(VQGlobal::Realloc(p, 0));
    ASSERT_NE(p, nullptr);
    VQGlobal::Free(p);
    VQGlobal::Free(nullptr);
}

// Runs on the real heap; each zero-byte request is raised to one byte and so gets its own block.
TEST_F(Allocator, ZeroBytesGiveDistinctBlocks) {
    void* a = VQGlobal::Alloc(0);
    void* b = VQGlobal::Alloc(0);
    void* c = VQGlobal::AllocWork(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(c, nullptr);
    VQGlobal::Free(a);
    VQGlobal::Free(b);
    VQGlobal::Free(c);
}

TEST_F(Allocator, MallocNoThrowJustFails) {
    VQGlobal::Init(&host, VQGlobal::kInitReserves);
    FailingHeap heap(kSize, FailingHeap::kAlways, kSize);
    // MallocNoThrow makes one heap call with no release, reserve or warning step.
    EXPECT_EQ(VQGlobal::MallocNoThrow(kSize), nullptr);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(VQGlobal::GetReserveIndex(), 0);
}

// sizeof(Wide) is 256, a multiple of the 128-byte alignment, which exceeds
// alignof(std::max_align_t) and so takes AllocAligned's aligned path.
struct alignas(128) Wide {
    char bytes[200];
};

TEST_F(Allocator, OperatorNewGoesThroughTheEscalation) {
    VQGlobal::Init(&host, 0);
    {
        FailingHeap heap(kSize, FailingHeap::kAlways, kSize);
        // Through a volatile pointer so that the pair cannot be optimised away.
        static char* volatile sink;
        // The 4 attempts and 4 warnings are the first try plus three empty reserve levels, as with
        // a direct Alloc.
        EXPECT_EQ(ErrorOf([] { sink = new char[kSize]; delete[] sink; }), VQ::ErrNoMemory);
        EXPECT_EQ(heap.Attempts(), 4);
        EXPECT_EQ(Warnings().size(), 4u);
        // The reserve stages are used up; nothrow new gets the critical text only.
        EXPECT_EQ(new (std::nothrow) char[kSize], nullptr);
        EXPECT_EQ(Warnings().back(), Warning(2, 0, 0));
        EXPECT_EQ(Warnings().size(), 5u);
    }

    auto* w = new Wide[3];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % 128, 0u);
    delete[] w;
    auto* one = new Wide;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(one) % 128, 0u);
    delete one;
    // AllocAligned rounds the 100 bytes up to one 4096-byte unit, which is why the failing heap
    // below is keyed on 4096.
    void* raw = operator new(100, std::align_val_t(4096));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(raw) % 4096, 0u);
    VQGlobal::Free(raw);
    {
        FailingHeap heap(4096, FailingHeap::kAlways, 4096);
        EXPECT_EQ(ErrorOf([] { VQGlobal::Free(operator new(100, std::align_val_t(4096))); }),
                  VQ::ErrNoMemory);
        EXPECT_EQ(operator new(100, std::align_val_t(4096), std::nothrow), nullptr);
    }
}

// A host whose error box itself needs memory that is not there.
class AllocatingHost : public RecordingHost {
public:
    // Every box now makes a kSize allocation that fails under the test's heap and throws out of
    // the host call.
    void ErrorBox(const char* text) override {
        RecordingHost::ErrorBox(text);
        VQGlobal::Free(VQGlobal::Alloc(kSize));
    }
};

TEST_F(Allocator, AWarningIsNeverShownFromInsideAWarning) {
    // The outer call's first empty level warns (1, 1, 3). The box's inner allocation then claims
    // levels 2 and 3 while warnings are suppressed, and its error is caught inside the allocator's
    // warning step. The outer call finds the index spent and ends with (2, 0, 0).
    AllocatingHost allocating;
    VQGlobal::Init(&allocating, 0);
    FailingHeap heap(kSize, FailingHeap::kAlways, kSize);
    EXPECT_EQ(ErrorOf([] { VQGlobal::Alloc(kSize); }), VQ::ErrNoMemory);
    // The failing allocation inside the first warning used up the other
    // levels silently; the outer one then ends with the critical text.
    EXPECT_EQ(allocating.CallsOf("MemoryWarning"),
              (std::vector<HostCall>{Warning(1, 1, 3), Warning(2, 0, 0)}));
    EXPECT_EQ(allocating.CallsOf("ErrorBox").size(), 2u);
}

// Reports the start-up box on stderr so that the parent process sees it.
class StderrHost : public VQGlobal::Env {
public:
    // Reduces the text to "critical" or "other" so that the death test can match a fixed pattern
    // on the child's stderr.
    void ErrorBox(const char* text) override {
        std::fprintf(stderr, "ErrorBox: %s\n",
                     std::strcmp(text, VQ::Texts::MemoryCritical) == 0 ? "critical" : "other");
    }
};

TEST(AllocatorDeathTest, MissingReserveAtStartUpIsReportedAndFails) {
    // The threadsafe style re-runs the test binary for the child, so the child starts from a fresh
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With every 2000000-byte request refused, the test expects Init with reserves to report the
    // critical text and end the process with code 1.
    EXPECT_EXIT(
        {
            StderrHost host;
            FailingHeap heap(2000000, FailingHeap::kAlways, 2000000);
            VQGlobal::Init(&host, VQGlobal::kInitReserves);
        },
        ::testing::ExitedWithCode(1), "ErrorBox: critical");
}

}  // namespace
