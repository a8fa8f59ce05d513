// The point kernels that read one set of arrays and write another give the
// in-place kernels' samples and leave their sources as they were.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/filters/point_kernels.h"

namespace VQ {
namespace point_kernels_from_test {

// Checks each form that reads from one set of arrays and writes to another against the in-place
// portable kernel. It uses both keepGrey settings and rows of 1, 9 and 4096 + 3 pixels, so rows
// end part way through groups of 2, 4 and 8 pixels.
TEST(PointKernelsFrom, MonoFromGivesTheInPlaceSamples) {
    std::mt19937 rng(9);
    for (bool keepGrey : {false, true}) {
        for (int n : {1, 9, 4096 + 3}) {
            std::vector<std::uint16_t> source[3];
            for (auto& p : source) p.resize(static_cast<std::size_t>(n));
            // Every fourth pixel gets the same value i * 7 in all three planes, so it is grey and
            // keepGrey has pixels to keep. The rest are random from the fixed seed, so runs
            // repeat.
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c)
                    source[c][static_cast<std::size_t>(i)] =
                        i % 4 == 0 ? static_cast<std::uint16_t>(i * 7) : static_cast<std::uint16_t>(rng());
            // kept is a snapshot of the sources. It is compared after every call to show the
            // sources were only read.
            const std::vector<std::uint16_t> kept[3] = {source[0], source[1], source[2]};
            std::vector<std::uint16_t> inPlace[3] = {source[0], source[1], source[2]};
            // The in-place portable result is the expected answer for all three forms below.
            MonoRowPortable(n, inPlace[0].data(), inPlace[1].data(), inPlace[2].data(), 0xFFFF, 0x9000, 0x3000,
                            keepGrey);
            using From = void (*)(int, const std::uint16_t*, const std::uint16_t*, const std::uint16_t*,
                                  std::uint16_t*, std::uint16_t*, std::uint16_t*, std::uint16_t, std::uint16_t,
                                  std::uint16_t, bool);
            // MonoRowFrom is included, so whichever form the build picks must match too.
            for (From from : {From{MonoRowFromPortable}, From{MonoRowFromSse2}, From{MonoRowFrom}}) {
                // Filled with a value the kernel must overwrite everywhere.
                std::vector<std::uint16_t> out[3];
                for (auto& p : out) p.assign(static_cast<std::size_t>(n), 0xABCD);
                from(n, source[0].data(), source[1].data(), source[2].data(), out[0].data(), out[1].data(),
                     out[2].data(), 0xFFFF, 0x9000, 0x3000, keepGrey);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(out[c], inPlace[c]) << "plane " << c << ", n " << n << ", keep grey " << keepGrey;
                    EXPECT_EQ(source[c], kept[c]);
                }
            }
        }
    }
}

}  // namespace point_kernels_from_test
}  // namespace VQ
