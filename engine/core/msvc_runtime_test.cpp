/*
 * Pins the runtime helpers to known outputs: the generator's first draws in each thread and after
 * seeding, MulDiv's rounding and failure cases, and TruncToInt at the edges of the int32 range.
 * Generator tests run in fresh threads, so their draws start from state 1 and leave the test
 * thread's state untouched.
 */
#include "engine/core/msvc_runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

std::vector<int> FirstDraws(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(VQ::MsRand());
    return v;
}

TEST(MsRand, EveryThreadStartsFromSeedOne) {
    std::vector<int> a, b;
    // The second thread draws once first and then sees the same sequence shifted by one, which
    // shows it does not share state with the earlier thread.
    std::thread([&] { a = FirstDraws(3); }).join();
    std::thread([&] {
        VQ::MsRand();
        b = FirstDraws(2);
    }).join();
    EXPECT_EQ(a, (std::vector<int>{41, 18467, 6334}));
    EXPECT_EQ(b, (std::vector<int>{18467, 6334}));
}

TEST(MsRand, SeedRestartsTheSequence) {
    std::thread([] {
        VQ::MsSrand(1);
        EXPECT_EQ(FirstDraws(3), (std::vector<int>{41, 18467, 6334}));
        VQ::MsSrand(0);
        EXPECT_EQ(VQ::MsRand(), 38);  // 2531011 >> 16
        // Every draw stays within 15 bits however long the sequence runs.
        for (int i = 0; i < 100000; ++i) ASSERT_LE(VQ::MsRand(), 0x7FFF);
    }).join();
}

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t a, b, c, expected;
    };
    // The case kMin, 2, 4 needs the 64-bit product -2^32 before dividing down to -2^30. Likewise,
    // 46341 squared exceeds int32, yet the result fits.
    const Case cases[] = {
        {10, 10, 3, 33},       // 33.33
        {10, 10, 6, 17},       // 16.67
        {5, 1, 2, 3},          // 2.5 up
        {-5, 1, 2, -3},        // -2.5 away from zero
        {5, -1, 2, -3},
        {5, 1, -2, -3},
        {-5, -1, -2, -3},
        {-7, 1, 2, -4},        // -3.5
        {7, 1, 4, 2},          // 1.75
        {-7, 1, 4, -2},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {-2, 1, 3, -1},
        {0, 123, 7, 0},
        {1, 1, 0, -1},         // zero divisor
        {0, 0, 0, -1},
        {kMax, kMax, kMax, kMax},  // product needs 62 bits
        {kMin, kMin, kMin, -1},    // 2^31 does not fit
        {kMin, 2, 4, kMin / 2},
        {kMax, 2, 1, -1},          // overflow of the result
        {65536, 65536, 2, -1},
        {300000, 300000, 100000, 900000},
        {46341, 46341, 46341, 46341},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VQ::MulDiv(c.a, c.b, c.c), c.expected)
            << "MulDiv(" << c.a << ", " << c.b << ", " << c.c << ")";
    }
}

TEST(TruncToInt, TowardZeroAndIndefiniteOutOfRange) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(VQ::TruncToInt(2.99), 2);
    EXPECT_EQ(VQ::TruncToInt(-2.99), -2);
    EXPECT_EQ(VQ::TruncToInt(-0.5f), 0);
    EXPECT_EQ(VQ::TruncToInt(2147483647.9), 2147483647);
    // -2147483648.9 truncates to INT32_MIN as an in-range value. 2147483648.0 and the float 1e20
    // are out of range and give the same value through the failure path.
    EXPECT_EQ(VQ::TruncToInt(-2147483648.9), kMin);
    EXPECT_EQ(VQ::TruncToInt(2147483648.0), kMin);
    EXPECT_EQ(VQ::TruncToInt(1e20f), kMin);
    EXPECT_EQ(VQ::TruncToInt(std::nan("")), kMin);
}

}  // namespace
