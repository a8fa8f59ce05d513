// The AVX2 planar analysis of 16-bit regions against the portable one: the
// 64-wide rows' form (differences along the rows, tested for fitting 16 bits
// four rows at a time and made again where they do not) and the general
// form beside it, on regions whose differences along the rows do not fit
// 16 bits at chosen places.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/codec_encode_planar.h"

namespace codec_encode_wide_test {

using namespace VQ;

struct Place {
    int x;
    int y;
};

// w x h samples: smooth (small residuals), photo (waves and grain), classes
// (noise of amplitude 2^(y % 16): escapes at every width), ends (0 and 65535
// in turn: saturated residuals), bands (rows of 0 and of 65535 in turn),
// wraps (a negative's delta wrapping along a diagonal: differences beyond 16
// bits in every row but the first few), then 40000 added (wrapping) at every
// place given: differences along the rows beyond 16 bits there.
std::vector<std::uint16_t> Region(const std::string& kind, int w, int h, const std::vector<Place>& jumps,
                                  std::uint32_t seed = 3) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> grain(0.0, 180.0);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::uint16_t> s(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 20000 + 90.0 * x + 130.0 * y;
            if (kind == "photo")
                v = 30000 + 12000 * std::sin(x / 9.0) + 8000 * std::cos(y / 13.0) + 40.0 * x + grain(rng);
            else if (kind == "classes") v = 32768 + uniform(-(1 << (y % 16)), (1 << (y % 16)) - 1);
            else if (kind == "ends") v = (x + y / 3) % 2 ? 65535 : 0;
            else if (kind == "bands") v = y % 2 ? 65535 : 0;
            else if (kind == "wraps")
                v = (2 * (4000 + 150 * (x + y) + (x * 73 + y * 151) % 97 * 24) + 0x8001) % 65536;
            s[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
        }
    for (const Place& p : jumps)
        if (p.x < w && p.y < h) s[static_cast<std::size_t>(p.y * w + p.x)] += 40000;
    return s;
}

// Same residuals and the same escapes at every width as the portable form.
void ExpectSameAnalysis(int w, int h, const std::vector<std::uint16_t>& s) {
    const int count = w * h - 1;
    std::vector<std::int16_t> want(static_cast<std::size_t>(count), 0x5A5A), got(want.size(), 0x3C3C);
    int wantEscapes[16] = {}, gotEscapes[16] = {};
    codec_encode::PlanarAnalysis16Narrow(w, h, s.data(), want.data(), wantEscapes);
    codec_encode::PlanarAnalysis16NarrowAvx2(w, h, s.data(), got.data(), gotEscapes);
    ASSERT_EQ(got, want);
    for (int b = 2; b <= 15; ++b) EXPECT_EQ(gotEscapes[b], wantEscapes[b]) << "width " << b;
}

const int kWidths[] = {17, 63, 64, 65, 256};
const int kHeights[] = {1, 2, 3, 4, 5, 7, 8, 9, 48, 49, 50, 52, 63, 64};

TEST(CodecEncodeWide, SameAnalysisOnRegionsOfEveryKindAndShape) {
    if (!BlockArithKernels::CpuHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    for (const char* kind : {"smooth", "photo", "classes", "ends", "bands", "wraps"})
        for (int w : kWidths)
            for (int h : kHeights) {
                SCOPED_TRACE(testing::Message() << kind << " " << w << " x " << h);
                ExpectSameAnalysis(w, h, Region(kind, w, h, {}));
            }
}

TEST(CodecEncodeWide, SameAnalysisWhereDifferencesAlongTheRowsDoNotFit) {
    if (!BlockArithKernels::CpuHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    // One place each: the top row; the first rows of four and those after
    // (the last row of four, whose differences the next four start from);
    // the last rows, also of a height not a multiple of four; the row's
    // first sample, the left column, the lane two steps share, the last
    // step only and the row's end.
    std::vector<std::vector<Place>> cases = {
        {{10, 0}},  {{10, 1}},  {{20, 3}},  {{20, 4}},  {{5, 7}},   {{30, 8}},  {{40, 62}}, {{40, 63}},
        {{1, 12}},  {{0, 13}},  {{48, 14}}, {{47, 15}}, {{55, 21}}, {{63, 22}}, {{62, 0}},  {{60, 2}},
        {{9, 5}, {50, 6}},      {{33, 16}, {33, 17}, {33, 18}, {33, 19}, {33, 20}},
    };
    // And down a column: from the second row to the last, and from row 10
    // to row 40 (rows of four made through the exact form one after
    // another, then from the differences along them again).
    std::vector<Place> wholeColumn, partColumn;
    for (int y = 1; y < 64; ++y) wholeColumn.push_back({40, y});
    for (int y = 10; y <= 40; ++y) partColumn.push_back({20, y});
    cases.push_back(wholeColumn);
    cases.push_back(partColumn);
    for (const auto& jumps : cases)
        for (const char* kind : {"smooth", "photo"})
            for (int w : kWidths)
                for (int h : {4, 8, 23, 63, 64}) {
                    SCOPED_TRACE(testing::Message() << kind << " " << w << " x " << h << " at " << jumps[0].x << ","
                                                    << jumps[0].y);
                    ExpectSameAnalysis(w, h, Region(kind, w, h, jumps));
                }
}

TEST(CodecEncodeWide, SameAnalysisOnRandomRegionsWithScatteredJumps) {
    if (!BlockArithKernels::CpuHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    std::mt19937 rng(29);
    for (int round = 0; round < 300; ++round) {
        const int w = round % 3 ? 64 : kWidths[round % 5];
        const int h = 1 + static_cast<int>(rng() % 64);
        std::vector<Place> jumps(rng() % 4);
        for (Place& p : jumps) {
            p.x = static_cast<int>(rng() % static_cast<unsigned>(w));
            p.y = static_cast<int>(rng() % static_cast<unsigned>(h));
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << w << " x " << h);
        const auto seed = static_cast<std::uint32_t>(round);
        ExpectSameAnalysis(w, h, Region(round % 2 ? "photo" : "classes", w, h, jumps, seed));
    }
}

TEST(CodecEncodeWide, CountsEveryResidualValueAsThePortableCount) {
    if (!BlockArithKernels::CpuHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    // Every 16-bit value once, then in runs that end off a step.
    std::vector<std::int16_t> values;
    for (int v = -32768; v <= 32767; ++v) values.push_back(static_cast<std::int16_t>(v));
    std::vector<std::int32_t> wide(values.begin(), values.end());
    for (int count : {65536, 65535, 4095, 17, 16, 5}) {
        SCOPED_TRACE(count);
        int want[16] = {}, got[16] = {};
        const int start = (65536 - count) / 2;
        codec_encode::CountPlanarEscapes16(count, wide.data() + start, want);
        codec_encode::CountPlanarEscapes16NarrowAvx2(count, values.data() + start, got);
        for (int b = 2; b <= 15; ++b) EXPECT_EQ(got[b], want[b]) << "width " << b;
    }
}

}  // namespace codec_encode_wide_test
