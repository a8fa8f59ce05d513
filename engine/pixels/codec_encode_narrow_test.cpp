// The 16-bit planar analysis and payload through 16-bit residuals: the
// portable form against the 32-bit residuals and counts, and the AVX2 forms
// against the portable ones over regions of every kind the encoder meets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/codec_encode_planar.h"
#include "engine/pixels/testing/payload_forms.h"

namespace codec_encode_narrow_test {

using namespace VQ;

// w x h samples of one kind: uniform; smooth (a gradient); photo (waves, an
// edge and grain); noise over the whole range (differences beyond 16 bits in
// most rows); ends (0 and 65535 in turn: the largest residuals); classes
// (each row's noise of amplitude 2^(y % 16): escapes at every width); bytes
// (every sample of equal low and high bytes).
std::vector<std::uint16_t> Region(const std::string& kind, int w, int h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> grain(0.0, 180.0);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::uint16_t> s(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 41000;
            if (kind == "smooth") v = 200.0 * x + 700.0 * y;
            else if (kind == "photo")
                v = 30000 + 12000 * std::sin(x / 9.0) + 8000 * std::cos(y / 13.0) + 90.0 * x +
                    (x + y > 70 ? 9000 : 0) + grain(rng);
            else if (kind == "noise") v = uniform(0, 65535);
            else if (kind == "ends") v = (x + y / 3) % 2 ? 65535 : 0;
            else if (kind == "classes") v = 32768 + uniform(-(1 << (y % 16)), (1 << (y % 16)) - 1);
            else if (kind == "bytes") v = uniform(0, 255) * 257;
            s[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
        }
    return s;
}

const char* const kKinds[] = {"uniform", "smooth", "photo", "noise", "ends", "classes", "bytes"};

// Regions the AVX2 analysis takes: rows of one step and one more, of whole
// steps and not, and the widest; single rows too.
const int kShapes[][2] = {{64, 64}, {32, 32}, {17, 9}, {24, 40}, {33, 2}, {48, 1}, {256, 16}, {100, 7}};
// The payload takes every region: narrow rows too, and a single column.
const int kPayloadShapes[][2] = {{64, 64}, {17, 9}, {24, 40}, {48, 1}, {256, 16}, {100, 7},
                                 {16, 16}, {9, 5}, {8, 8}, {2, 30}, {1, 40}};

// The encoder's choice from the counts: the smallest codes plus two bytes an
// escape, below two bytes a sample; ties to the wider width. 0: none.
int ChosenWidth(int count, const int escapes[16]) {
    int best = 4 * (count + 1), width = 0;
    for (int b = 15; b >= 2; --b) {
        const int size = 2 * escapes[b] + 2 * ((count * b + 15) / 16);
        if (size < best) {
            best = size;
            width = b;
        }
    }
    return width;
}

TEST(CodecEncodeNarrow, PortableAnalysisSaturatesTheFullResidualsAndCountsAsThey) {
    for (const char* kind : kKinds)
        for (const auto& shape : kShapes) {
            const int w = shape[0], h = shape[1], count = w * h - 1;
            SCOPED_TRACE(testing::Message() << kind << " " << w << " x " << h);
            const std::vector<std::uint16_t> s = Region(kind, w, h, 5);
            std::vector<std::int32_t> full(static_cast<std::size_t>(count));
            codec_encode::PlanarResiduals16(w, h, s.data(), full.data());
            int wantEscapes[16] = {}, gotEscapes[16] = {};
            codec_encode::CountPlanarEscapes16(count, full.data(), wantEscapes);
            std::vector<std::int16_t> r(full.size());
            codec_encode::PlanarAnalysis16Narrow(w, h, s.data(), r.data(), gotEscapes);
            codec_encode::SamplesInOrder samples({w, h, s.data()});
            for (int i = 0; i < count; ++i) {
                const auto k = static_cast<std::size_t>(i);
                ASSERT_EQ(r[k], std::clamp(full[k], -32768, 32767)) << "residual " << i;
                // The sample the residual stands for, in coding order.
                const int rows = h - 1, columns = w - 1;
                const int at = i < columns          ? i + 1
                               : i < columns + rows ? (i - columns + 1) * w
                                                    : ((i - columns - rows) / columns + 1) * w +
                                                          (i - columns - rows) % columns + 1;
                ASSERT_EQ(samples(i), s[static_cast<std::size_t>(at)]) << "sample " << i;
            }
            for (int b = 2; b <= 15; ++b) EXPECT_EQ(gotEscapes[b], wantEscapes[b]) << "width " << b;
        }
}

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

TEST(CodecEncodeNarrow, Avx2AnalysisMakesTheSameResidualsAndChoice) {
    if (!BlockArithKernels::CpuHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    for (const char* kind : kKinds)
        for (const auto& shape : kShapes)
            for (std::uint32_t seed : {5u, 6u}) {
                const int w = shape[0], h = shape[1], count = w * h - 1;
                SCOPED_TRACE(testing::Message() << kind << " " << w << " x " << h << " seed " << seed);
                const std::vector<std::uint16_t> s = Region(kind, w, h, seed);
                std::vector<std::int16_t> wantR(static_cast<std::size_t>(count), 0x5A5A), gotR(wantR.size(), 0x3C3C);
                int want[16] = {}, got[16] = {};
                codec_encode::PlanarAnalysis16Narrow(w, h, s.data(), wantR.data(), want);
                codec_encode::PlanarAnalysis16NarrowAvx2(w, h, s.data(), gotR.data(), got);
                ASSERT_EQ(gotR, wantR);
                const int width = ChosenWidth(count, want);
                ASSERT_EQ(ChosenWidth(count, got), width);
                if (width) {
                    EXPECT_EQ(got[width], want[width]);
                }
                // Counts left short only where the width cannot be chosen
                // even with them.
                for (int b = 2; b <= 15; ++b) {
                    EXPECT_LE(got[b], want[b]) << "width " << b;
                    if (got[b] == want[b]) continue;
                    const int least = 2 * got[b] + 2 * ((count * 2 + 15) / 16);
                    const int chosen = width ? 2 * want[width] + 2 * ((count * width + 15) / 16) : 4 * (count + 1);
                    EXPECT_GE(least, chosen) << "width " << b;
                    EXPECT_LT(b, width ? width : 16) << "width " << b;
                }
            }
}

TEST(CodecEncodeNarrow, Avx2PayloadWritesTheSameBytesAtEveryWidth) {
    if (!BlockArithKernels::CpuHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    for (const char* kind : kKinds)
        for (const auto& shape : kPayloadShapes)
            testing_pixels::ExpectPayloadFormsAgree(kind, shape[0], shape[1], Region(kind, shape[0], shape[1], 7).data());
}

#endif

}  // namespace codec_encode_narrow_test
