// Variable-kernel convolution: grid sums against the direct convolution,
// the scalar and packed forms, interpolation, large and negative kernels,
// and the Gaussian.

#include "engine/filters/filter_matrix2.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/core/vq_global.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/filters/filter_dot.h"

namespace VQ {
namespace filter_matrix2_test {

// A hand-made band: stride 64, 48 rows, one channel or three.
struct Band {
    // Sixty-four samples per row and 48 rows hold the 31-by-25 test area with its kernel windows.
    // Those windows reach three columns and two rows each side, so they span columns 9 to 45 and
    // rows 10 to 38.
    static constexpr int kStride = 64;
    static constexpr int kRows = 48;
    std::vector<std::uint16_t> mask, alpha, outAlpha;
    std::vector<std::uint16_t> in[3], out[3];
    int channels;
    Band(std::mt19937& random, int channelCount, bool holes) : channels(channelCount) {
        // Each buffer holds every full row plus eight spare samples.
        const std::size_t n = kStride * kRows + 8;
        mask.resize(n);
        alpha.resize(n);
        // outAlpha starts at zero. out starts as a copy of the input, so a sample the filter
        // leaves alone keeps its input value.
        outAlpha.assign(n, 0);
        std::uniform_int_distribution<int> small(0, 200), coin(0, 7);
        for (std::size_t i = 0; i < n; ++i) {
            // With holes, about one sample in eight is unselected and, drawn separately, about one
            // in eight is transparent. Opaque alpha runs from 1 to 201 and colours from 0 to 200.
            mask[i] = holes && coin(random) == 0 ? 0 : 0xFFFF;
            alpha[i] = holes && coin(random) == 0 ? 0 : static_cast<std::uint16_t>(small(random) + 1);
        }
        for (int c = 0; c < 3; ++c) {
            in[c].resize(n);
            for (auto& v : in[c]) v = static_cast<std::uint16_t>(small(random));
            out[c] = in[c];
        }
    }
    // Runs every row of the area (x1..x2, y1..y2).
    void Run(FilterMatrix2& f, const TmpRect<int>& area) {
        f.Begin(nullptr);
        f.rowCacheValid = 0;
        for (int y = area.y1; y <= area.y2; ++y) {
            // r is the offset of the row's first output sample, at column x1. The same offset
            // indexes mask, alpha, every channel and outAlpha, because all buffers share one
            // layout.
            const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(y) * kStride + area.x1;
            // All three channel pointers are filled even when channels is 1.
            std::uint16_t* i[3];
            std::uint16_t* o[3];
            for (int c = 0; c < 3; ++c) {
                i[c] = in[c].data() + r;
                o[c] = out[c].data() + r;
            }
            // One flag byte per column of the stride, each set to 1.
            std::vector<std::uint8_t> flags(kStride, 1);
            const TmpPoint<int> pos(area.x1, y);
            // pos carries the row's absolute start, (x1, y).
            f.RunBand(nullptr, &area, kStride, area.Width(), &pos, mask.data() + r, channels, i, alpha.data() + r, o,
                      outAlpha.data() + r, flags.data(), nullptr);
        }
    }
    // The direct sum over the thinned kernel (halved samples for packed).
    std::int64_t Direct(const FilterMatrix2& f, int channel, int x, int y, bool packed) const {
        // The window's first row is top rows above y and its first column left columns before x. A
        // tap is skipped when its sample is unselected or transparent. A negative channel sums
        // alpha instead of colour. With packed, each sample loses its lowest bit, so 201 counts as
        // 200.
        const std::vector<std::int32_t> k = f.ThinnedKernel();
        std::int64_t s = 0;
        for (int r = 0; r < f.rows; ++r)
            for (int c = 0; c < f.columns; ++c) {
                const std::size_t i = static_cast<std::size_t>(y + r - f.top) * kStride + (x + c - f.left);
                if (mask[i] == 0 || alpha[i] == 0) continue;
                const std::int64_t v = channel < 0 ? alpha[i] : in[channel][i];
                s += k[static_cast<std::size_t>(r) * f.columns + c] * (packed ? (v >> 1) * 2 : v);
            }
        return s;
    }
};

// Weights are row-major and run from 0 to 3. With samples of at most 200, a 5-by-7 kernel sums to
// at most 35 × 3 × 200 = 21000, which is below the 0xFFFF bound in the check.
std::vector<std::int16_t> RandomKernel(std::mt19937& random, int rows, int columns) {
    std::uniform_int_distribution<int> w(0, 3);
    std::vector<std::int16_t> k(static_cast<std::size_t>(rows) * columns);
    for (auto& v : k) v = static_cast<std::int16_t>(w(random));
    return k;
}

TEST(VariableKernel, GridSamplesEqualTheDirectConvolutionAndTheRestInterpolates) {
    std::mt19937 random(7);
    const TmpRect<int> area(12, 12, 12 + 30, 12 + 24);  // 31 x 25: whole cells of 3 plus one
    for (int form : {FilterMatrix2::kScalar, FilterMatrix2::kPackedPortable, FilterMatrix2::kPackedSse2}) {
        for (int expansion : {1, 2, 3}) {
            Band band(random, 3, true);
            const std::vector<std::int16_t> kernel = RandomKernel(random, 5, 7);
            FilterMatrix2 f(2, 2);
            f.form = static_cast<FilterMatrix2::Form>(form);
            f.expansionMode = expansion;
            f.SetKernelAndInvalidate(2, 2, 3, 3, 1, kernel.data(), 0, 0);  // no division
            band.Run(f, area);
            const bool packed = form != FilterMatrix2::kScalar;
            // Grid samples start at area.x1 and area.y1 and step by 3: columns 12, 15, …, 42 and
            // rows 12, 15, …, 36. The 31-by-25 area ends exactly on these.
            for (int y = area.y1; y <= area.y2; y += 3) {
                for (int x = area.x1; x <= area.x2; x += 3) {
                    for (int c = 0; c < 3; ++c) {
                        const std::int64_t direct = band.Direct(f, c, x, y, packed);
                        // packed is passed so the reference halves samples for the two packed
                        // forms, as Direct does.
                        ASSERT_EQ(band.out[c][y * Band::kStride + x], std::min<std::int64_t>(direct, 0xFFFF))
                            << form << " " << expansion << " at " << x << "," << y;
                    }
                }
            }
            // Between grid columns and rows: the interpolation rule.
            for (int y = area.y1; y <= area.y2; y += 3) {
                // p is the grid column three to the right of x1, and q is the next grid column. p
                // + 1 lies a third of the way from p to q, and p + 2 two thirds. With aP = 30 and
                // aQ = 60, alpha at p + 1 must be (60 + 60) / 3 = 40.
                const int p = y * Band::kStride + area.x1 + 3, q = p + 3;
                const std::uint32_t aP = band.outAlpha[p], aQ = band.outAlpha[q];
                // Pairs with a transparent end are not checked.
                if (aP == 0 || aQ == 0) continue;
                EXPECT_EQ(band.outAlpha[p + 1], (1 * aQ + 2 * aP) / 3);
                EXPECT_EQ(band.out[0][p + 2], (2u * band.out[0][q] + 1u * band.out[0][p]) / 3);
            }
            // In the vertical case, p sits on grid row y1 at column x1 + 6 and q three rows below.
            // The sample just under p must lie a third of the way toward q in channel 1.
            const int p = area.y1 * Band::kStride + area.x1 + 6, q = p + 3 * Band::kStride;
            if (band.outAlpha[p] != 0 && band.outAlpha[q] != 0) {
                EXPECT_EQ(band.out[1][p + Band::kStride], (1u * band.out[1][q] + 2u * band.out[1][p]) / 3);
            }
        }
    }
}

TEST(VariableKernel, PackedFormsAgreeOnRandomTiles) {
    std::mt19937 random(11);
    // Full 16-bit samples and coefficients, with zeros about one time in four, drive the sums to
    // their extremes.
    std::uniform_int_distribution<int> any(0, 0xFFFF), coef(-32768, 32767), coin(0, 3);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::uint16_t> mask(64 * 64 + 8), alpha(64 * 64 + 8), ch[4];
        for (std::size_t i = 0; i < mask.size(); ++i) {
            mask[i] = coin(random) == 0 ? 0 : static_cast<std::uint16_t>(any(random));
            alpha[i] = coin(random) == 0 ? 0 : static_cast<std::uint16_t>(any(random));
        }
        for (auto& c : ch) {
            c.resize(mask.size());
            for (auto& v : c) v = static_cast<std::uint16_t>(any(random));
        }
        std::vector<std::int16_t> kernel(9 * 11);
        for (auto& v : kernel) v = coin(random) == 0 ? 0 : static_cast<std::int16_t>(coef(random));
        FilterMatrix2 f;
        f.form = FilterMatrix2::kPackedPortable;
        // Nine rows by eleven columns of weights.
        f.SetKernelAndInvalidate(4, 4, 5, 5, 1, kernel.data(), 1, 0);
        // PrepareKernels runs before k0 is handed to either accumulator.
        f.PrepareKernels(64);
        // Mask, alpha and every channel start at the same offset of five rows and five columns, so
        // both accumulators read the same samples.
        const std::uint16_t* channels[4] = {ch[0].data() + 5 * 64 + 5, ch[1].data() + 5 * 64 + 5,
                                            ch[2].data() + 5 * 64 + 5, ch[3].data() + 5 * 64 + 5};
        // For each channel count from 1 to 4, both accumulators get identical inputs, and their
        // KernelSums must compare equal.
        for (int count = 1; count <= 4; ++count) {
            KernelSums portable, sse;
            AccumulatePackedPortable(f.k0, mask.data() + 5 * 64 + 5, alpha.data() + 5 * 64 + 5, channels, count,
                                     portable);
            // When AccumulatePackedSse2 returns false, the test ends as skipped rather than
            // failed.
            if (!AccumulatePackedSse2(f.k0, mask.data() + 5 * 64 + 5, alpha.data() + 5 * 64 + 5, channels, count,
                                      sse))
                GTEST_SKIP() << "no SSE2 in this build";
            ASSERT_EQ(portable, sse) << round << " " << count;
        }
    }
}

TEST(VariableKernel, NegativeWeightsAndCoefficientsPastSixteenBits) {
    // Positive partial sums pass 2^31 while the kernel sums to 1.
    const std::int16_t kernel[4] = {32767, 32767, -32767, -32766};
    for (int form : {FilterMatrix2::kScalar, FilterMatrix2::kPackedPortable}) {
        FilterMatrix2 f;
        f.form = static_cast<FilterMatrix2::Form>(form);
        // Extents 0, 0, 1, 2 give one row and four columns: one column left of the output and two
        // to the right.
        f.SetKernelAndInvalidate(0, 0, 1, 2, 2, kernel, 2, 1);
        std::vector<std::uint16_t> mask(64, 0xFFFF), alpha(64, 0xFFFF), in(64, 0), out(64, 0), outAlpha(64, 0);
        // The output at x = 10 covers x = 9 to 12. The two positive taps meet the 0xFFFF samples,
        // giving 2 × 32767 × 65535 = 4,294,770,690, past 2^31. The negative taps meet zeros, so
        // the result clamps to 0xFFFF.
        in[9] = in[10] = 0xFFFF;
        std::uint16_t* i[1] = {in.data() + 10};
        std::uint16_t* o[1] = {out.data() + 10};
        std::uint8_t flags[64] = {};
        const TmpRect<int> area(10, 0, 13, 0);
        const TmpPoint<int> pos(10, 0);
        // Begin precedes RunBand, as in Band::Run.
        f.Begin(nullptr);
        ASSERT_TRUE(f.RunBand(nullptr, &area, 64, 4, &pos, mask.data() + 10, 1, i, alpha.data() + 10, o,
                              outAlpha.data() + 10, flags, nullptr));
        EXPECT_EQ(out[10], 0xFFFF) << form;
        // The difference kernel needs 65534: the packed form steps back.
        EXPECT_EQ(f.PreparedForm(), FilterMatrix2::kScalar);
    }
    // No kernel: false, nothing written.
    FilterMatrix2 none;
    // One sample serves as mask, input, alpha, output and output alpha of a 1-by-1 area.
    std::uint16_t sample = 5;
    std::uint16_t* p[1] = {&sample};
    const TmpRect<int> area(0, 0, 0, 0);
    const TmpPoint<int> pos(0, 0);
    EXPECT_FALSE(none.RunBand(nullptr, &area, 1, 1, &pos, &sample, 1, p, &sample, p, &sample, nullptr, nullptr));
}

TEST(VariableKernel, GaussianAmplitudesAndReach) {
    // The amplitude falls in steps: 64 at radius 2, 32 at 3, 16 from 5 to just under 10, and 10 at
    // 10.
    EXPECT_EQ(FilterOutFocus3::Amplitude(2.0f), 64);
    EXPECT_EQ(FilterOutFocus3::Amplitude(3.0f), 32);
    EXPECT_EQ(FilterOutFocus3::Amplitude(5.0f), 16);
    EXPECT_EQ(FilterOutFocus3::Amplitude(9.9f), 16);
    EXPECT_EQ(FilterOutFocus3::Amplitude(10.0f), 10);
    FilterOutFocus3 g;
    g.radius = 4.0f;
    g.BuildKernel();
    // n is the reach for radius 4. The kernel has n rows above the centre and 2n + 1 columns.
    const int n = FilterOutFocus3::Reach(4.0f);
    EXPECT_EQ(g.top, n);
    EXPECT_EQ(g.columns, 2 * n + 1);
    // The centre tap is q / e, the kernel symmetric and falling.
    const int centre = n * g.columns + n;
    // 32 / 2.7182817 is about 11.77, stored as 11.
    EXPECT_EQ(g.weights[centre], static_cast<std::int16_t>(32.0f / 2.7182817f));
    EXPECT_EQ(g.weights[centre - 1], g.weights[centre + 1]);
    EXPECT_GE(g.weights[centre], g.weights[centre + 2]);
    EXPECT_EQ(g.weights[0], 0);  // the corner lies past the reach
    // A radius of 1e9 gives a reach of 1024.
    EXPECT_EQ(FilterOutFocus3::Reach(1e9f), 1024);
}

class GaussianLayerTest : public testing_layers::TiledLayerTest {
protected:
    // Filters are installed before a 320-by-200, 16-bit layer is made, put under the root, and set
    // as the engine's target and guide layer.
    void SetUp() override {
        TiledLayerTest::SetUp();
        InstallEngineFilters();
        layer = FBitmap::CreateNBit(320, 200, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
    }
    // The root has the same size as the layer.
    FBitmapRoot root{320, 200};
    FBitmap* layer = nullptr;
    testing_tools::HostEngine engine;
};

TEST_F(GaussianLayerTest, LargeRadiiBlurWithoutOverflowInEveryForm) {
    for (int form : {FilterMatrix2::kScalar, FilterMatrix2::kPackedPortable, FilterMatrix2::kPackedSse2}) {
        // Each form starts from the same picture: 0x2000 on the left and 0xE000 from column 160
        // on, which puts one vertical edge down the middle.
        Fill(*layer, 0x2000);
        FillRect(*layer, 160, 0, 319, 199, 0xE000);
        FilterOutFocus3 g(5, 5);
        g.form = static_cast<FilterMatrix2::Form>(form);
        g.radius = 50.0f;
        g.expansionMode = 1;
        g.BuildKernel();
        // 10000 / 16 * 4 is 2500 in integer arithmetic.
        EXPECT_GT(g.size, 10000 / 16 * 4);  // past the old fixed packed buffers
        Array<FBitmap*> masks{0, 4};
        ASSERT_TRUE(g.Begin(&engine));
        g.Run(&engine, masks, nullptr, nullptr);
        // Far from the edge flat stays flat; across it the values rise.
        EXPECT_NEAR(At(*layer, 10, 100), 0x2000, 2) << form;
        EXPECT_NEAR(At(*layer, 310, 100), 0xE000, 2) << form;
        // Columns 10 and 310 lie 150 columns from the edge at 160 and must stay within 2 of their
        // level. Columns 140, 159 and 180 lie within 20 of the edge and must rise strictly from
        // left to right while staying between the two levels.
        const int a = At(*layer, 140, 100), b = At(*layer, 159, 100), c = At(*layer, 180, 100);
        EXPECT_LT(0x2000, a) << form;
        EXPECT_LT(a, b) << form;
        EXPECT_LT(b, c) << form;
        EXPECT_LT(c, 0xE000) << form;
    }
}

}  // namespace filter_matrix2_test
}  // namespace VQ
