/*
 * Tests that Size counts the terminating NUL and that assigning null returns a string to the state
 * without a buffer. They also check that a string can be given its own text, or a tail of it, and
 * keep the right result, that copies own separate buffers, and that a moved-from string is left
 * with size 0.
 */
#include "engine/core/vq_string.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(String, AssignCountsTheNul) {
    VQ::String s;
    EXPECT_EQ(s.Size(), 0);
    EXPECT_STREQ(s.Text(), "");

    // An empty text still gets a one-byte buffer holding only the NUL, unlike the default string,
    // which has none.
    s.Assign("");
    EXPECT_EQ(s.Size(), 1);
    EXPECT_EQ(s.Capacity(), 1);
    ASSERT_NE(s.Data(), nullptr);
    EXPECT_EQ(s.Data()[0], '\0');

    s.Assign("\x83\x89\x83\x78\x83\x8B");  // three double-byte characters
    EXPECT_EQ(s.Size(), 7);
    EXPECT_EQ(s.Length(), 6);

    s.Assign(static_cast<const char*>(nullptr));
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Data(), nullptr);
}

TEST(String, AssigningItsOwnTextIsSafe) {
    VQ::String s("label");
    s.Assign(s.Data());
    EXPECT_EQ(s, "label");
    s.Assign(s.Data() + 2);
    EXPECT_EQ(s, "bel");
    s = s;
    EXPECT_EQ(s, "bel");
}

TEST(String, CopiesAreDeepAndKeepTheBufferlessState) {
    VQ::String a("abc");
    VQ::String b(a);
    a.Assign("xyz");
    EXPECT_EQ(b, "abc");

    VQ::String none;
    b = none;
    EXPECT_EQ(b.Data(), nullptr);

    VQ::String moved(std::move(a));
    EXPECT_EQ(moved, "xyz");
    EXPECT_EQ(a.Size(), 0);  // NOLINT(bugprone-use-after-move): moved-from state is defined
}

}  // namespace
