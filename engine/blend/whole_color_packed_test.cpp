/*
 * Checks that the dispatched packed loops write byte-identical results to the portable forms, and
 * that two fixed inputs give fixed outputs. Each comparison builds two Arrays from the same seed,
 * runs the dispatched form on one and the portable form on the other, and compares the written
 * planes with memcmp over 4096 samples. Fresh pairs are built for each function because the
 * in-place loops overwrite their inputs. Off x86 both names reach the same code, so only on x86 do
 * the compared forms differ.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/blend/whole_color_packed.h"

namespace VQ {
namespace whole_color_packed_test {

namespace P = WholeColorPacked;
constexpr int kN = 4096;

// Six arrays of random samples, one sample past an aligned start, with runs
// of 0 and full scale among them.
template <class S>
struct Arrays {
    std::vector<S> storage = std::vector<S>(6 * (kN + 8));
    S* a[6];
    explicit Arrays(unsigned seed) {
        std::mt19937 rng(seed);
        // full is the largest sample, 65535 or 255, so rng() % (full + 1) spans the whole range.
        const unsigned full = S(~S(0));
        for (int k = 0; k < 6; ++k) {
            // Starting one sample in, with a gap of 8 between arrays, keeps each array at an odd
            // sample offset within the storage.
            a[k] = storage.data() + k * (kN + 8) + 1;
            for (int i = 0; i < kN; ++i) {
                // Runs of 32 samples cycle through zeros, full scale and three random runs,
                // shifted by k so the planes differ: at i = 0, array 0 starts with zeros and array
                // 1 with full scale.
                const int run = (i / 32 + k) % 5;
                a[k][i] = S(run == 0 ? 0 : run == 1 ? full : rng() % (full + 1));
            }
        }
    }
};

template <class S>
bool Same(const S* x, const S* y) {
    return std::memcmp(x, y, kN * sizeof(S)) == 0;
}

TEST(WholeColorPacked, VectorFormsMatchPortable16) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        Arrays<std::uint16_t> x(seed), y(seed);
        P::Luma16(x.a[0], x.a[3], x.a[4], x.a[5]);
        P::Portable::Luma16(y.a[0], y.a[3], y.a[4], y.a[5]);
        EXPECT_TRUE(Same(x.a[0], y.a[0])) << "luma, seed " << seed;

        Arrays<std::uint16_t> c(seed), d(seed);
        P::CappedAdd16(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5]);
        P::Portable::CappedAdd16(d.a[0], d.a[1], d.a[2], d.a[3], d.a[4], d.a[5]);
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(Same(c.a[k], d.a[k])) << "capped add, seed " << seed;

        // In place, as the luminosity kernel calls it: the chroma comes from the outputs.
        Arrays<std::uint16_t> e(seed), f(seed);
        // Output r doubles as cr and output b as cb, the aliasing LuminosityTile16 relies on.
        P::RebuildHalf16(e.a[0], e.a[1], e.a[2], e.a[3], e.a[0], e.a[2], e.a[4]);
        P::Portable::RebuildHalf16(f.a[0], f.a[1], f.a[2], f.a[3], f.a[0], f.a[2], f.a[4]);
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(Same(e.a[k], f.a[k])) << "rebuild, seed " << seed;

        Arrays<std::uint16_t> w(seed), v(seed);
        P::CmykWeight16(w.a[0], w.a[2], w.a[3], w.a[4], w.a[5]);
        P::Portable::CmykWeight16(v.a[0], v.a[2], v.a[3], v.a[4], v.a[5]);
        EXPECT_TRUE(Same(w.a[0], v.a[0])) << "CMYK weight, seed " << seed;
    }
}

TEST(WholeColorPacked, VectorFormsMatchPortable8) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        Arrays<std::uint8_t> x(seed), y(seed);
        P::Luma8(x.a[0], x.a[3], x.a[4], x.a[5]);
        P::Portable::Luma8(y.a[0], y.a[3], y.a[4], y.a[5]);
        EXPECT_TRUE(Same(x.a[0], y.a[0])) << "luma, seed " << seed;
        Arrays<std::uint8_t> c(seed), d(seed);
        P::CappedAdd8(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5]);
        P::Portable::CappedAdd8(d.a[0], d.a[1], d.a[2], d.a[3], d.a[4], d.a[5]);
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(Same(c.a[k], d.a[k])) << "capped add, seed " << seed;
    }
}

// Values the packed arithmetic is known for.
TEST(WholeColorPacked, KnownValues) {
    std::vector<std::uint16_t> w(kN, 65535), z(kN, 0), out(kN);
    P::Luma16(out.data(), w.data(), w.data(), w.data());
    // Full scale on all three planes comes out 4 short, lost to truncation in each weighted part.
    EXPECT_EQ(out[0], 65531);
    // A white top's luminance on a mid-grey base: the luminosity rebuild.
    std::vector<std::uint16_t> r(kN, 32768), g(kN, 32768), b(kN, 32768), y(kN), cy(kN);
    P::Luma16(cy.data(), r.data(), g.data(), b.data());
    // cy is the base's luminance, 32764 in the packed arithmetic, so both chroma offsets are 2 and
    // the rebuilt pixel lands just below white.
    P::RebuildHalf16(r.data(), g.data(), b.data(), out.data(), r.data(), b.data(), cy.data());
    EXPECT_EQ(r[5], 65534);
    EXPECT_EQ(g[5], 65531);
    EXPECT_EQ(b[5], 65534);
}

}  // namespace whole_color_packed_test
}  // namespace VQ
