// The SSE2 forms of the point kernels give the portable forms' samples.

#include "engine/filters/point_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace VQ {
namespace point_kernels_test {

// Runs the portable, SSE2 and chosen in-place forms on identical copies of the same planes and
// requires identical samples for every tint, row length and plane.
TEST(PointKernels, MonoSse2GivesThePortableSamples) {
    std::mt19937 rng(74);
    const std::uint16_t edges[] = {0, 1, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
    struct Tint {
        std::uint16_t r, g, b;
    };
    // The first, third and fourth tints have three equal components, so keepGrey is on for them
    // and off for the mixed tint.
    const Tint tints[] = {{0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0x8000, 0}, {0x1234, 0x1234, 0x1234}, {0, 0, 0}};
    for (const Tint& t : tints) {
        const bool keepGrey = t.r == t.g && t.g == t.b;
        // Rows of 7, 8 and 9 pixels sit just below, at and past a multiple of 8. The 4096 + 5 row
        // also ends part way through a group.
        for (int n : {1, 7, 8, 9, 64, 4096 + 5}) {
            std::vector<std::uint16_t> planes[3];
            for (auto& p : planes) p.resize(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                // Every fifth pixel is grey, all three planes equal to v. Where i is a multiple of
                // 3, v cycles through the edge values at the ends and middle of the 16-bit range.
                const bool grey = i % 5 == 0;
                const std::uint16_t v = i % 3 == 0 ? edges[(i / 3) % 6] : static_cast<std::uint16_t>(rng());
                // Non-grey pixels at multiples of 7 take a different edge value in each plane,
                // offset by c; the rest are random.
                for (int c = 0; c < 3; ++c)
                    planes[c][static_cast<std::size_t>(i)] =
                        grey ? v : (i % 7 == 0 ? edges[(i + c) % 6] : static_cast<std::uint16_t>(rng()));
            }
            std::vector<std::uint16_t> portable[3] = {planes[0], planes[1], planes[2]};
            std::vector<std::uint16_t> sse2[3] = {planes[0], planes[1], planes[2]};
            std::vector<std::uint16_t> chosen[3] = {planes[0], planes[1], planes[2]};
            MonoRowPortable(n, portable[0].data(), portable[1].data(), portable[2].data(), t.r, t.g, t.b, keepGrey);
            MonoRowSse2(n, sse2[0].data(), sse2[1].data(), sse2[2].data(), t.r, t.g, t.b, keepGrey);
            MonoRow(n, chosen[0].data(), chosen[1].data(), chosen[2].data(), t.r, t.g, t.b, keepGrey);
            for (int c = 0; c < 3; ++c) {
                EXPECT_TRUE(portable[c] == sse2[c]) << "plane " << c << ", n " << n << ", tint " << t.r;
                EXPECT_TRUE(portable[c] == chosen[c]) << "plane " << c << ", n " << n;
            }
        }
    }
}

// The reference itself on known pixels: white tint keeps a grey pixel,
// tints a coloured one by its luminance.
TEST(PointKernels, MonoPortableFollowsTheLuminance) {
    // Pixel 0 is grey at 0x4000 and stays unchanged under the white tint with keepGrey. Pixel 1 is
    // pure red.
    std::uint16_t r[2] = {0x4000, 0xFFFF}, g[2] = {0x4000, 0}, b[2] = {0x4000, 0};
    MonoRowPortable(2, r, g, b, 0xFFFF, 0xFFFF, 0xFFFF, true);
    EXPECT_EQ(r[0], 0x4000);
    // Only red counts in f: 76 * 0xFFFF = 4980660, and >> 8 gives 19455. Then t = (0xFFFF * 19455)
    // >> 16 = 19454, and t >> 15 is 0, so the expected sample is 19454.
    const std::uint32_t f = (76u * 0xFFFF) >> 8;
    const std::uint32_t t = (0xFFFFu * f) >> 16;
    EXPECT_EQ(r[1], t + (t >> 15));
    // All three tint components are equal, so the three planes get the same sample.
    EXPECT_EQ(g[1], r[1]);
    EXPECT_EQ(b[1], r[1]);
}

}  // namespace point_kernels_test
}  // namespace VQ
