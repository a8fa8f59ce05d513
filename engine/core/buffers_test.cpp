/*
 * Tests the engine's buffer and ownership helpers: AlignedBuffer's 32-byte alignment, resizing,
 * copying and element lifetimes; ScratchBuffer's move between inline storage and the heap;
 * SplitScratchBuffer's overflow past its inline part; and OwnPtr's deletion through a base
 * pointer. Handle counts its live instances, so the tests can check when elements are constructed
 * and destroyed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>

#include "engine/core/aligned_buffer.h"
#include "engine/core/owned_ptr.h"
#include "engine/core/scratch_buffer.h"

namespace {

// True when the address is a multiple of 32 bytes.
bool Aligned32(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 32 == 0; }

// A handle that counts live instances, standing in for block handles.
struct Handle {
    // Shared by every test. Copies count as live too, while assignment leaves the count unchanged.
    static inline int live = 0;
    int value = 0;
    Handle() { ++live; }
    Handle(const Handle& o) : value(o.value) { ++live; }
    Handle& operator=(const Handle&) = default;
    ~Handle() { --live; }
};

TEST(AlignedBuffer, DataIsAlignedForEverySize) {
    // Sizes just around 32, plus large odd counts, check the alignment even where the byte size is
    // not a multiple of 32.
    for (std::int32_t n : {1, 3, 31, 32, 33, 4096, 65537}) {
        VQ::AlignedBuffer<char> bytes(n);
        VQ::AlignedBuffer<std::uint16_t> samples(n);
        VQ::AlignedBuffer<std::int64_t> wide(n);
        EXPECT_TRUE(Aligned32(bytes.Data())) << n;
        EXPECT_TRUE(Aligned32(samples.Data())) << n;
        EXPECT_TRUE(Aligned32(wide.Data())) << n;
        EXPECT_EQ(samples.Count(), n);
        std::memset(wide.Data(), 0xFF, wide.ByteSize());  // the whole count is usable
    }
    // A zero count allocates nothing, and Data() is null.
    VQ::AlignedBuffer<char> none(0);
    EXPECT_EQ(none.Data(), nullptr);
}

TEST(AlignedBuffer, ResizeKeepsContentsOnlyForTheSameCount) {
    VQ::AlignedBuffer<char> b(8);
    b.CopyFrom("abcdefgh");
    const char* before = b.Data();
    // Resizing to the same count keeps both the block and its bytes. After growing to 9, only the
    // count is checked.
    b.Resize(8);
    EXPECT_EQ(b.Data(), before);
    EXPECT_EQ(std::memcmp(b.Data(), "abcdefgh", 8), 0);
    b.Resize(9);
    EXPECT_EQ(b.Count(), 9);

    VQ::AlignedBuffer<char> copy(b);
    EXPECT_EQ(copy.Count(), 9);
    EXPECT_TRUE(Aligned32(copy.Data()));
}

TEST(AlignedBuffer, ElementObjectsAreBuiltResetAndReleased) {
    {
        VQ::AlignedBuffer<Handle> handles(5);
        EXPECT_EQ(Handle::live, 5);
        handles[2].value = 7;
        // DestroyElements keeps the count, but the element reads back as a fresh Handle with value
        // 0. Allocate(2) then leaves exactly two Handles live.
        handles.DestroyElements();
        EXPECT_EQ(handles.Count(), 5);
        EXPECT_EQ(handles[2].value, 0);
        handles.Allocate(2);
        EXPECT_EQ(Handle::live, 2);
    }
    EXPECT_EQ(Handle::live, 0);
}

TEST(ScratchBuffer, InlineUpToNThenAlignedHeap) {
    // Built on the heap because the inline part alone takes 184320 × 2 = 368640 bytes.
    auto big = std::make_unique<VQ::ScratchBuffer<std::uint16_t, 184320>>();
    big->Reserve(184320);
    EXPECT_FALSE(big->OnHeap());
    EXPECT_TRUE(Aligned32(big->Data()));
    big->Reserve(184321);
    EXPECT_TRUE(big->OnHeap());
    EXPECT_TRUE(Aligned32(big->Data()));
    // Writing to index 184320 relies on the heap block holding all 184321 reserved elements.
    big->Data()[184320] = 1;
    big->Reserve(10);  // the heap block goes again
    EXPECT_FALSE(big->OnHeap());
}

TEST(SplitScratchBuffer, ElementsBeyondTheInlinePartOverflow) {
    VQ::SplitScratchBuffer<int, 4> list;
    for (int i = 0; i < 10; ++i) list.Add(i * i);
    EXPECT_EQ(list.Count(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(*list.At(i), i * i);
}

TEST(OwnPtr, DeletesThroughTheVirtualDestructor) {
    struct Base {
        virtual ~Base() = default;
    };
    struct Derived : Base {
        explicit Derived(int* n) : count(n) {}
        ~Derived() override { ++*count; }
        int* count;
    };
    int deleted = 0;
    {
        VQ::OwnPtr<Base> p(new Derived(&deleted));
        // Reset deletes the old Derived through Base's virtual destructor before taking the new
        // one. Destroying the empty OwnPtr deletes nothing, so the count ends at 2.
        p.Reset(new Derived(&deleted));
        EXPECT_EQ(deleted, 1);
        VQ::OwnPtr<Base> none;
    }
    EXPECT_EQ(deleted, 2);
}

}  // namespace
