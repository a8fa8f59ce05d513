// The AVX2 escape count against the portable one on residual patterns, and
// the AVX2 analysis, which counts as it makes the residuals, on regions
// whose rows mix differences along them that fit 16 bits and that do not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/codec_encode_planar.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

namespace codec_encode_count_test {

using namespace VQ;

// Residuals of one pattern: small (within the narrowest width), escaping
// (beyond the widest), extremes of the saturated range, every width's two
// sides of its bound, and noise of every bit length.
std::vector<std::int16_t> Pattern(const std::string& kind, int count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::int16_t> r(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        int v = 0;
        if (kind == "small") v = static_cast<int>(rng() % 3) - 1;
        else if (kind == "escaping") v = (rng() & 1 ? 1 : -1) * static_cast<int>(16384 + rng() % 16384);
        else if (kind == "extremes") v = i % 3 == 0 ? -32768 : i % 3 == 1 ? 32767 : -32767;
        else if (kind == "bounds") {
            // 2^(b-1) - 1 and 2^(b-1), either sign, for each width b.
            const int b = 2 + (i / 4) % 15;
            const int bound = (1 << (b - 1)) - (i % 2 == 0 ? 1 : 0);
            v = i % 4 < 2 ? bound : -bound;
        } else {
            const int bits = static_cast<int>(rng() % 17);
            v = static_cast<int>(rng() & ((1u << bits) - 1)) * (rng() & 1 ? 1 : -1);
        }
        r[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
    }
    return r;
}

TEST(CodecEncodeCount, AllWidthsCountedAsThePortableCount) {
    if (!BlockArithKernels::CpuHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    // Shorter than a step, a step and one, a fold of sixteen steps and more,
    // the 64 x 64 region, and the most a region holds.
    const int kCounts[] = {1, 15, 16, 17, 31, 255, 256, 257, 1000, 4095, 4096};
    for (const char* kind : {"small", "escaping", "extremes", "bounds", "noise"})
        for (const int count : kCounts) {
            SCOPED_TRACE(testing::Message() << kind << " " << count);
            const std::vector<std::int16_t> r = Pattern(kind, count, 3);
            const std::vector<std::int32_t> full(r.begin(), r.end());
            int want[16] = {}, got[16] = {};
            codec_encode::CountPlanarEscapes16(count, full.data(), want);
            std::fill(got, got + 16, -1);
            codec_encode::CountPlanarEscapes16NarrowAvx2(count, r.data(), got);
            for (int b = 2; b <= 15; ++b) EXPECT_EQ(got[b], want[b]) << "width " << b;
        }
}

// Samples whose differences along the rows fit 16 bits except at cliffs
// (a sample flipped to the far end) in some rows, or only in the top row,
// or in every row from the second on; or noise over the whole range, whose
// differences along the rows mostly do not fit.
std::vector<std::uint16_t> Region(const std::string& kind, int w, int h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint16_t> s(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 20000 + 37 * x + 53 * y + static_cast<int>(rng() % 512);
            const bool cliff = kind == "cliffs"     ? (y % 5 == 3 && x % 7 == 2)
                               : kind == "topcliff" ? (y == 0 && x == w / 2)
                               : kind == "lowrows"  ? (y > 0 && x % 3 == 0)
                                                    : false;
            if (cliff) v = 65535 - v / 4;
            if (kind == "noise") v = static_cast<int>(rng() & 0xFFFF);
            s[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint16_t>(std::clamp(v, 0, 65535));
        }
    return s;
}

TEST(CodecEncodeCount, AnalysisMakesTheResidualsAndCountsOfThePortableOne) {
    if (!BlockArithKernels::CpuHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    const int kShapes[][2] = {{64, 64}, {17, 9}, {33, 5}, {17, 17}, {256, 16}, {100, 7}, {48, 1}};
    for (const char* kind : {"smooth", "cliffs", "topcliff", "lowrows", "noise"})
        for (const auto& shape : kShapes) {
            const int w = shape[0], h = shape[1], count = w * h - 1;
            SCOPED_TRACE(testing::Message() << kind << " " << w << " x " << h);
            const std::vector<std::uint16_t> s = Region(kind, w, h, 4);
            std::vector<std::int16_t> wantR(static_cast<std::size_t>(count), 0x5A5A), gotR(wantR.size(), 0x3C3C);
            int want[16] = {}, got[16] = {};
            codec_encode::PlanarAnalysis16Narrow(w, h, s.data(), wantR.data(), want);
            std::fill(got, got + 16, -1);
            codec_encode::PlanarAnalysis16NarrowAvx2(w, h, s.data(), gotR.data(), got);
            ASSERT_EQ(gotR, wantR);
            for (int b = 2; b <= 15; ++b) EXPECT_EQ(got[b], want[b]) << "width " << b;
        }
}

}  // namespace codec_encode_count_test

#endif
