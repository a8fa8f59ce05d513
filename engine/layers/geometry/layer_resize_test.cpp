/*
 * Checks resizing of tiled layers against worked numbers: the position tables of one axis, the
 * size rules and shortcuts, each kernel through whole resizes, nearest and indexed layers, the
 * display scaler hook, cancellation through progress, and the preview row filler. Row and RowOf
 * build and read back single-row 16-bit layers so that most expectations are whole rows.
 * PlanarPicture and its two tap classes rebuild the separable resize from the public kernels,
 * first across the rows and then down the columns. A full resize of generated layers is then
 * compared with that rebuild sample by sample.
 */
#include "engine/layers/geometry/layer_resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/core/color_values.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/progress.h"

namespace VQ {
namespace layer_resize_test {

// Every layer test below runs under this fixture and uses its Fill and FillRect helpers.
class ResizeTest : public testing_layers::TiledLayerTest {};

// Builds a one-channel 16-bit layer, one row high and as wide as values, with each value written
// raw at its x.
std::unique_ptr<FBitmap> Row(const std::vector<std::uint16_t>& values) {
    auto layer = std::make_unique<FBitmap16Bit>(static_cast<int>(values.size()), 1, 1);
    for (int x = 0; x < layer->width; ++x) layer->SetValueRaw({x, 0}, values[static_cast<std::size_t>(x)], false);
    return layer;
}

// Reads row y back raw from left to right, so a whole row can be compared with one vector.
std::vector<std::uint16_t> RowOf(FBitmap& layer, int y = 0) {
    std::vector<std::uint16_t> out;
    for (int x = 0; x < layer.width; ++x) out.push_back(layer.GetValueRaw({x, y}));
    return out;
}

// ---- position tables ----------------------------------------------------------------

struct TableCase {
    // n destination and m source samples, as passed to ResizePositions.
    int n, m;
    float scale;
    // Holds n + 1 entries, so the loop below also checks the sentinel.
    std::vector<ResizePosition> expected;  // with the sentinel
};

// Enlarging 2 to 5 steps the source by 1 / 4, so the weight of sample 0 drops by 64 at each step
// until destination 4 lands on sample 1. Shrinking 5 to 2 gives each destination 2.5 sources, so
// entry 1 starts half-way through sample 2 (weight 128). At scale 0.3 the step is 3.33: entry 1
// keeps two thirds of sample 3 (171), and the fourth step, at 10, lies past sample 9 and is held
// there.
TEST(ResizePositionsTest, EntriesFollowTheAxisDirection) {
    const TableCase cases[] = {
        {5, 2, 0.0f, {{0, 256}, {0, 192}, {0, 128}, {0, 64}, {1, 256}, {1, 0}}},  // enlarging: ends meet
        {2, 5, 0.0f, {{0, 256}, {2, 128}, {4, 0}}},                               // shrinking
        {3, 3, 0.0f, {{0, 256}, {1, 256}, {2, 256}, {2, 0}}},                     // same count
        {3, 6, 0.5f, {{0, 256}, {2, 256}, {4, 256}, {5, 0}}},                     // stepped by 1 / scale
        // A scale that overshoots the source stays on its last sample.
        {4, 10, 0.3f, {{0, 256}, {3, 171}, {6, 86}, {9, 256}, {9, 0}}},
    };
    for (const TableCase& c : cases) {
        const ResizePositions table(c.n, c.m, c.scale);
        // DestCount leaves out the sentinel, so it must equal n.
        ASSERT_EQ(table.DestCount(), c.n);
        for (int i = 0; i <= c.n; ++i) {
            const ResizePosition& want = c.expected[static_cast<std::size_t>(i)];
            EXPECT_EQ(table[i].index, want.index) << c.n << " from " << c.m << ", entry " << i;
            EXPECT_EQ(table[i].weight, want.weight) << c.n << " from " << c.m << ", entry " << i;
        }
    }
}

// ---- sizes and shortcuts ------------------------------------------------------------

TEST_F(ResizeTest, AScaleReplacesTheSizeRoundedUp) {
    auto layer = std::make_unique<FBitmap16Bit>(101, 7, 1);
    layer->SetValueRaw({3, 3}, 1000, false);
    // The width scale 0.5 replaces the requested 999: 101 × 0.5 = 50.5 rounds up to 51. The height
    // scale is 0, so the height keeps its requested 999.
    std::unique_ptr<FBitmap> half(layer->Resize(999, 999, false, 0, nullptr, 0.5f, 0.0f));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->width, 51);
    EXPECT_EQ(half->height, 999);
}

// A zero width, a negative height and a negative scale each make Resize return null.
TEST_F(ResizeTest, SizesThatAreNotPositiveGiveNothing) {
    auto layer = Row({1, 2, 3});
    EXPECT_EQ(layer->Resize(0, 1, false, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(layer->Resize(2, -4, false, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(layer->Resize(2, 2, false, 0, nullptr, -1.0f, 0), nullptr);
}

// A layer and a mask that are each uniform give a result filled with the same values, even at 300
// x 20 with the cubic type.
TEST_F(ResizeTest, UniformLayersFillWithoutResampling) {
    auto layer = std::make_unique<FBitmap16Bit>(70, 70, 1);
    Fill(*layer, 4321);
    layer->SetMaskLayer(new FBitmap16Bit(70, 70, 1), false);
    Fill(*layer->mask, 0x8000);
    std::unique_ptr<FBitmap> big(layer->Resize(300, 20, true, 3, nullptr, 0, 0));
    ASSERT_TRUE(big && big->mask);
    ChannelValues v;
    ASSERT_TRUE(big->GetUniformValue(v));
    EXPECT_EQ(v.values[0], 4321);
    ASSERT_TRUE(big->mask->GetUniformValue(v));
    EXPECT_EQ(v.values[0], 0x8000);

    // With the mask zero everywhere, the colour patch of 9 carries no weight, and the whole result
    // is uniform 0.
    Fill(*layer->mask, 0);
    FillRect(*layer, 3, 3, 5, 5, 9);
    std::unique_ptr<FBitmap> empty(layer->Resize(30, 20, true, 0, nullptr, 0, 0));
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->GetUniformValue(v));
    EXPECT_EQ(v.values[0], 0);
}

// An unchanged size copies the samples and the mask, even with the third argument false.
TEST_F(ResizeTest, SameSizeIsACopyWithTheMask) {
    auto layer = Row({5, 6, 7});
    layer->SetMaskLayer(new FBitmap16Bit(3, 1, 1), false);
    layer->mask->SetValueRaw({1, 0}, 77, false);
    std::unique_ptr<FBitmap> copy(layer->Resize(3, 1, false, 0, nullptr, 0, 0));
    ASSERT_TRUE(copy && copy->mask);
    EXPECT_EQ(RowOf(*copy), (std::vector<std::uint16_t>{5, 6, 7}));
    EXPECT_EQ(copy->mask->GetValueRaw({1, 0}), 77);
}

// ---- kernels through whole resizes ---------------------------------------------------

TEST_F(ResizeTest, LinearEnlargingEndsOnTheSourceEnds) {
    // Uses the table of the {5, 2} case: the weight of sample 0 falls by 64 each step, which gives
    // 1000 in quarters.
    auto layer = Row({0, 1000});
    std::unique_ptr<FBitmap> wide(layer->Resize(5, 1, false, 0, nullptr, 0, 0));
    ASSERT_TRUE(wide);
    EXPECT_EQ(RowOf(*wide), (std::vector<std::uint16_t>{0, 250, 500, 750, 1000}));
}

TEST_F(ResizeTest, ShrinkingAveragesWithFractionalEnds) {
    auto layer = Row({0, 100, 200, 300, 400});
    // For destination 0 the weights are 256, 256 and 128: (0 × 256 + 100 × 256 + 200 × 128) / 640
    // = 80.
    std::unique_ptr<FBitmap> narrow(layer->Resize(2, 1, false, 0, nullptr, 0, 0));
    ASSERT_TRUE(narrow);
    // (0 + 100 + 200 / 2) / 2.5 and (200 / 2 + 300 + 400) / 2.5.
    EXPECT_EQ(RowOf(*narrow), (std::vector<std::uint16_t>{80, 320}));
}

TEST_F(ResizeTest, ColumnsResampleLikeRows) {
    // The same samples down one column, both directions.
    auto column = std::make_unique<FBitmap16Bit>(1, 5, 1);
    for (int y = 0; y < 5; ++y) column->SetValueRaw({0, y}, static_cast<std::uint16_t>(y * 100), false);
    std::unique_ptr<FBitmap> shorter(column->Resize(1, 2, false, 0, nullptr, 0, 0));
    ASSERT_TRUE(shorter);
    EXPECT_EQ(shorter->GetValueRaw({0, 0}), 80);
    EXPECT_EQ(shorter->GetValueRaw({0, 1}), 320);
    std::unique_ptr<FBitmap> taller(column->Resize(1, 9, false, 0, nullptr, 0, 0));
    ASSERT_TRUE(taller);
    // Five samples into nine steps the source by 0.5, so each destination lies half-way between
    // neighbours: y × 50 up to 400.
    for (int y = 0; y < 9; ++y) EXPECT_EQ(taller->GetValueRaw({0, y}), y * 50) << y;
}

TEST_F(ResizeTest, LongAveragesAndOvershootingScalesStayInRange) {
    // 600 samples into one: the weighted sum passes 32 bits.
    std::vector<std::uint16_t> values(600, 60000);
    values[0] = 0;
    auto layer = Row(values);
    // 599 × 60000 × 256 is about 9.2e9, well above 2^32.
    std::unique_ptr<FBitmap> one(layer->Resize(1, 1, false, 0, nullptr, 0, 0));
    ASSERT_TRUE(one);
    // 599 × 60000 / 600 = 59900.
    EXPECT_EQ(one->GetValueRaw({0, 0}), 59900);

    // 10 x 0.31 rounds up to 4; the last step (9.7) lies beyond the last sample.
    auto ten = Row({0, 1, 2, 3, 4, 5, 6, 7, 8, 900});
    for (int type : {0, 3}) {
        // Width and height 0 are ignored because both scales are given; the height scale 1.0 keeps
        // the single row.
        std::unique_ptr<FBitmap> r(ten->Resize(0, 0, false, type, nullptr, 0.31f, 1.0f));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->width, 4);
        // The last destination is held on sample 9, so both linear and cubic must give exactly
        // 900.
        EXPECT_EQ(r->GetValueRaw({3, 0}), 900) << type;
    }
}

TEST_F(ResizeTest, CubicStaysWithinItsNeighboursAndHitsTheEnds) {
    auto layer = Row({0, 0, 60000, 60000, 1000});
    // Five samples into 17 step by 0.25, so destinations 0, 4, 8, 12 and 16 fall exactly on the
    // source samples.
    std::unique_ptr<FBitmap> wide(layer->Resize(17, 1, false, 3, nullptr, 0, 0));
    ASSERT_TRUE(wide);
    const std::vector<std::uint16_t> row = RowOf(*wide);
    EXPECT_EQ(row.front(), 0);
    EXPECT_EQ(row.back(), 1000);
    // Rising between source 1 and 2 (destinations 4..8) without overshoot.
    for (int i = 4; i < 8; ++i) EXPECT_LE(row[static_cast<std::size_t>(i)], row[static_cast<std::size_t>(i + 1)]);
    // No value may pass 60000, the largest source sample.
    for (std::uint16_t v : row) EXPECT_LE(v, 60000);
}

TEST_F(ResizeTest, ATravellingMaskKeepsColourAtTransparentEdges) {
    // Opaque red beside transparent black.
    FBitmapRGB layer(2, 1, 1, 16, true);
    ChannelValues red;
    red.Fill(3, 0);
    red.values[0] = 60000;
    layer.SetPixelRaw({0, 0}, red, false);
    layer.SetMaskLayer(new FBitmap16Bit(2, 1, 1), false);
    layer.mask->SetValueRaw({0, 0}, 0xFFFF, false);
    for (int type : {0, 3}) {
        // Destination 1 is half-way between the two pixels. The mask-weighted colour takes only
        // the opaque red, while the mask itself comes out part-way.
        std::unique_ptr<FBitmap> wide(layer.Resize(3, 1, true, type, nullptr, 0, 0));
        ASSERT_TRUE(wide && wide->mask);
        ChannelValues mid;
        wide->GetPixelRaw({1, 0}, mid);
        EXPECT_EQ(mid.values[0], 60000) << type;
        EXPECT_EQ(mid.values[1], 0) << type;
        const std::uint16_t alpha = wide->mask->GetValueRaw({1, 0});
        EXPECT_GT(alpha, 0) << type;
        EXPECT_LT(alpha, 0xFFFF) << type;
    }
    // Without the mask the colours mix.
    std::unique_ptr<FBitmap> plain(layer.Resize(3, 1, false, 0, nullptr, 0, 0));
    ChannelValues mid;
    plain->GetPixelRaw({1, 0}, mid);
    EXPECT_EQ(mid.values[0], 30000);
}

// The whole separable resize worked out sample by sample through the
// public kernels: across each source row (edges repeated, the mask 0 beyond
// the layer), then down the resampled rows (edge rows repeated).
struct PlanarPicture {
    // Samples are at (c × height + y) × width + x. For example, at width 3 and height 2, channel 1
    // at (2, 0) is (2 + 0) × 3 + 2 = 8.
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint16_t> samples;  // channel-major, then rows
    std::vector<std::uint16_t> mask;     // empty when unmasked
    std::uint16_t& At(int c, int x, int y) {
        return samples[static_cast<std::size_t>((c * height + y) * width + x)];
    }
    std::uint16_t& MaskAt(int x, int y) { return mask[static_cast<std::size_t>(y * width + x)]; }
};

// Each call reads one row y of the picture; S repeats the edge samples past either end, while A
// gives 0 there, so a sample outside the row adds no weight.
class PictureRowTaps : public ResizeTaps {
public:
    PictureRowTaps(PlanarPicture& p, int y) : p_(p), y_(y) {}
    std::uint16_t S(int c, int j) const override { return p_.At(c, std::clamp(j, 0, p_.width - 1), y_); }
    std::uint16_t A(int j) const override { return j >= 0 && j < p_.width ? p_.MaskAt(j, y_) : 0; }

private:
    PlanarPicture& p_;
    int y_;
};

// Reads one column x. Here the mask is clamped like the samples, because the rows it reads are the
// output of the across pass, not the edge of the layer.
class PictureColumnTaps : public ResizeTaps {
public:
    PictureColumnTaps(PlanarPicture& p, int x) : p_(p), x_(x) {}
    std::uint16_t S(int c, int j) const override { return p_.At(c, x_, std::clamp(j, 0, p_.height - 1)); }
    std::uint16_t A(int j) const override { return p_.MaskAt(x_, std::clamp(j, 0, p_.height - 1)); }

private:
    PlanarPicture& p_;
    int x_;
};

// One pass along rows (across) of p into a picture of n columns.
PlanarPicture ResampledAcross(PlanarPicture& p, int n) {
    // Keeps the height and channel count, and allocates a mask only when the source has one.
    PlanarPicture out{n, p.height, p.channels, {}, {}};
    out.samples.resize(static_cast<std::size_t>(n) * p.height * p.channels);
    if (!p.mask.empty()) out.mask.resize(static_cast<std::size_t>(n) * p.height);
    // The table pairs n destination columns with the source width, with no scale.
    const ResizePositions at(n, p.width, 0.0f);
    for (int y = 0; y < p.height; ++y) {
        const PictureRowTaps taps(p, y);
        for (int i = 0; i < n; ++i) {
            // When shrinking, destination i averages from its own entry to the next one. The next
            // entry's index is the last sample, and its weight is the share AreaAverage leaves out
            // of that sample. For 2 from 5, destination 0 passes k 0, w 256, k2 2 and w2 128.
            // std::max keeps k2 from falling below k.
            const int k = at[i].index, w = at[i].weight;
            const ResizeSample s =
                n < p.width ? AreaAverage(taps, p.channels, !p.mask.empty(), k, w, std::max(k, at[i + 1].index),
                                          at[i + 1].weight)
                            : ResizeLinear(taps, p.channels, !p.mask.empty(), k, w);
            for (int c = 0; c < p.channels; ++c) out.At(c, i, y) = s.channel[c];
            if (!p.mask.empty()) out.MaskAt(i, y) = s.mask;
        }
    }
    return out;
}

// The same as ResampledAcross, but down each column into n rows, using the height as the source
// count.
PlanarPicture ResampledDown(PlanarPicture& p, int n) {
    PlanarPicture out{p.width, n, p.channels, {}, {}};
    out.samples.resize(static_cast<std::size_t>(n) * p.width * p.channels);
    if (!p.mask.empty()) out.mask.resize(static_cast<std::size_t>(n) * p.width);
    const ResizePositions at(n, p.height, 0.0f);
    for (int x = 0; x < p.width; ++x) {
        const PictureColumnTaps taps(p, x);
        for (int j = 0; j < n; ++j) {
            const int k = at[j].index, w = at[j].weight;
            const ResizeSample s =
                n < p.height ? AreaAverage(taps, p.channels, !p.mask.empty(), k, w, std::max(k, at[j + 1].index),
                                           at[j + 1].weight)
                             : ResizeLinear(taps, p.channels, !p.mask.empty(), k, w);
            for (int c = 0; c < p.channels; ++c) out.At(c, x, j) = s.channel[c];
            if (!p.mask.empty()) out.MaskAt(x, j) = s.mask;
        }
    }
    return out;
}

// The fixed seed makes the noise the same on every run.
TEST_F(ResizeTest, LinearAndAreaResizesEqualTheKernelsSampleBySample) {
    // Runs of equal samples beside noise, masks with clear, full and faint
    // (below 256) stretches: every branch of the colour weighting.
    std::mt19937 rng(5);
    // Blocks of 9 × 7 where (x / 9 + y / 7) % 3 is 0 hold 20000, so runs of equal samples meet
    // noise.
    auto sample = [&](int x, int y) -> std::uint16_t {
        if ((x / 9 + y / 7) % 3 == 0) return 20000;
        return static_cast<std::uint16_t>(rng());
    };
    // Stripes of 5 × 4 cycle through clear, full, faint (rng() % 300, often below 256) and
    // full-range random masks.
    auto alpha = [&](int x, int y) -> std::uint16_t {
        switch ((x / 5 + y / 4) % 5) {
            case 0: return 0;
            case 1: return 0xFFFF;
            case 2: return static_cast<std::uint16_t>(rng() % 300);
            default: return static_cast<std::uint16_t>(rng());
        }
    };
    struct Kind {
        int channels, bits;
        bool masked;
    };
    // Channels, bits per sample and whether a mask is attached.
    const Kind kinds[] = {{1, 16, true}, {3, 8, false}, {3, 8, true}, {3, 16, true}};
    // The source is 70 x 45. These sizes shrink both axes, enlarge both, mix the two ways, and
    // stretch far across while shrinking down; 70 x 45 itself is skipped below.
    const TmpPoint<int> sizes[] = {{131, 97}, {33, 20}, {131, 20}, {33, 97}, {70, 45}, {200, 11}};
    // Both forms of the row kernels: plain, and the processor's vector form
    // where it has one; the flags go back however the test ends.
    struct FlagsBack {
        // The destructor puts back the processor flags found at the start, even when an ASSERT
        // leaves the test early.
        bool mmx = VQGlobal::UseMMX(), sse = VQGlobal::UseSSE();
        ~FlagsBack() { VQGlobal::SetProcessorFlags(mmx, sse); }
    } flagsBack;
    std::vector<std::pair<bool, Kind>> forms;
    for (const bool vector : {false, true})
        for (const Kind& kind : kinds) forms.push_back({vector, kind});
    for (const auto& [vector, kind] : forms) {
        // Both MMX and SSE are on or both off, so every kind runs through the plain row kernels
        // and the vector ones.
        VQGlobal::SetProcessorFlags(vector, vector);
        const int w = 70, h = 45;
        std::unique_ptr<FBitmap> layer;
        if (kind.channels == 1)
            layer = std::make_unique<FBitmap16Bit>(w, h, 1);
        else
            layer = std::make_unique<FBitmapRGB>(w, h, 1, kind.bits, true);
        PlanarPicture source{w, h, kind.channels, {}, {}};
        source.samples.resize(static_cast<std::size_t>(w) * h * kind.channels);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ChannelValues v;
                v.count = kind.channels;
                for (int c = 0; c < kind.channels; ++c) v.values[c] = sample(x, y);
                layer->SetPixelRaw({x, y}, v, false);
                // Reading the pixel back gives the reference what an 8-bit layer really holds, not
                // the 16-bit value that was written.
                layer->GetPixelRaw({x, y}, v);  // as stored (8 bits keep the high byte)
                for (int c = 0; c < kind.channels; ++c) source.At(c, x, y) = v.values[c];
            }
        if (kind.masked) {
            layer->SetMaskLayer(new FBitmap16Bit(w, h, 1), false);
            source.mask.resize(static_cast<std::size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    layer->mask->SetValueRaw({x, y}, alpha(x, y), false);
                    source.MaskAt(x, y) = alpha(x, y);
                }
            // alpha draws new random numbers on each call, so the two calls above need not agree.
            // The picture therefore takes its mask back from the layer.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) source.MaskAt(x, y) = layer->mask->GetValueRaw({x, y});
        }
        for (const TmpPoint<int> size : sizes) {
            if (size.x == w && size.y == h) continue;  // a plain copy
            PlanarPicture across = ResampledAcross(source, size.x);
            PlanarPicture want = ResampledDown(across, size.y);
            // Only linear and area paths are compared, matching the kernels ResampledAcross and
            // ResampledDown use.
            std::unique_ptr<FBitmap> got(layer->Resize(size.x, size.y, true, ResizeTypeLinear, nullptr, 0, 0));
            ASSERT_TRUE(got);
            // The result must have a mask exactly when the source does.
            ASSERT_EQ(got->mask != nullptr, kind.masked);
            // Counts every mismatch but reports only the first three in detail; the EXPECT below
            // gives the total.
            int wrong = 0;
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    ChannelValues v;
                    got->GetPixelRaw({x, y}, v);
                    for (int c = 0; c < kind.channels; ++c) {
                        std::uint16_t expected = want.At(c, x, y);
                        // An 8-bit result keeps only the high byte, widened by 257: 0x1234 becomes
                        // 0x12 × 257 = 0x1212.
                        if (kind.bits == 8) expected = static_cast<std::uint16_t>((expected >> 8) * 257);
                        if (v.values[c] != expected && wrong++ < 3)
                            ADD_FAILURE() << kind.channels << "x" << kind.bits << (kind.masked ? " masked" : "")
                                          << " to " << size.x << "x" << size.y << " at " << x << "," << y
                                          << " channel " << c << ": " << v.values[c] << " != " << expected;
                    }
                    if (kind.masked && got->mask->GetValueRaw({x, y}) != want.MaskAt(x, y) && wrong++ < 3)
                        ADD_FAILURE() << "mask to " << size.x << "x" << size.y << " at " << x << "," << y;
                }
            EXPECT_EQ(wrong, 0) << kind.channels << "x" << kind.bits << " to " << size.x << "x" << size.y
                                << (vector ? " (vector form)" : "");
        }
    }
}

// 4 × 1 into 8 × 2 with type 1: each source sample fills two columns, and row 1 repeats the single
// source row.
TEST_F(ResizeTest, NearestPicksSourceSamples) {
    auto layer = Row({10, 20, 30, 40});
    std::unique_ptr<FBitmap> wide(layer->Resize(8, 2, false, 1, nullptr, 0, 0));
    ASSERT_TRUE(wide);
    EXPECT_EQ(RowOf(*wide, 1), (std::vector<std::uint16_t>{10, 10, 20, 20, 30, 30, 40, 40}));
}

// Type 0 is asked for, yet the indexed layer is resampled by nearest.
TEST_F(ResizeTest, IndexedLayersAlwaysTakeNearest) {
    FBitmapIndex layer(4, 1, 1);
    for (int x = 0; x < 4; ++x) layer.SetValueRaw({x, 0}, static_cast<std::uint16_t>(x * 3 * 257), false);
    // Source values are entries × 257: 0, 771, 1542 and 2313.
    std::unique_ptr<FBitmap> wide(layer.Resize(8, 1, false, 0, nullptr, 0, 0));
    ASSERT_TRUE(wide);
    // Entries 0, 3, 6, 9 as 16-bit samples; blending would make new entries.
    EXPECT_EQ(RowOf(*wide), (std::vector<std::uint16_t>{0, 0, 771, 771, 1542, 1542, 2313, 2313}));
}

// Columns 0..74 hold 1000 and 75..149 hold 5000, across 64-wide tiles. The mask is full in rows
// 0..44 and 0 below them.
TEST_F(ResizeTest, TwoDimensionalResizesKeepFlatAreasFlat) {
    // Left half 1000, right half 5000, across tile edges; a partial mask.
    auto layer = std::make_unique<FBitmap16Bit>(150, 90, 1);
    FillRect(*layer, 0, 0, 74, 89, 1000);
    FillRect(*layer, 75, 0, 149, 89, 5000);
    layer->SetMaskLayer(new FBitmap16Bit(150, 90, 1), false);
    FillRect(*layer->mask, 0, 0, 149, 44, 0xFFFF);
    // Shrinking, enlarging and a mix, each both linear and cubic. The corners, the middle of the
    // top row and the middle of the bottom row lie in flat areas and must keep their exact values.
    for (const TmpPoint<int> size : {TmpPoint<int>(60, 40), TmpPoint<int>(300, 200), TmpPoint<int>(60, 200)}) {
        for (int type : {0, 3}) {
            std::unique_ptr<FBitmap> r(layer->Resize(size.x, size.y, true, type, nullptr, 0, 0));
            ASSERT_TRUE(r && r->mask);
            EXPECT_EQ(r->GetValueRaw({0, 0}), 1000);
            EXPECT_EQ(r->GetValueRaw({size.x - 1, 0}), 5000);
            EXPECT_EQ(r->mask->GetValueRaw({size.x / 2, 0}), 0xFFFF);
            EXPECT_EQ(r->mask->GetValueRaw({size.x / 2, size.y - 1}), 0);
        }
    }
}

// ---- the display scaler ---------------------------------------------------------------

// Paints each destination tile with its own origin, to show which tiles were asked for.
class OriginScaler : public ResizeTileScaler {
public:
    // Adding 1 makes the first tile's origin 0 read as 1, so it differs from an unwritten 0.
    void RenderTileRGB(TmpPoint<int> origin, PixBlk16& red, PixBlk16& green, PixBlk16& blue, PixBlk16& mask) override {
        red = PixBlk16(static_cast<std::uint16_t>(origin.x + 1));
        green = PixBlk16(static_cast<std::uint16_t>(origin.y + 1));
        blue = PixBlk16(7);
        mask = PixBlk16(0x4000);
    }
};

TEST_F(ResizeTest, RGBLayersOfTypeTwoGoThroughAnInstalledScaler) {
    FBitmapRGB layer(4, 3, 1, 16, true);
    ChannelValues c;
    c.Fill(3, 1000);
    layer.SetPixelRaw({1, 1}, c, false);
    layer.SetMaskLayer(new FBitmap16Bit(4, 3, 1), false);
    layer.mask->SetValueRaw({1, 1}, 0xFFFF, false);

    // The maker is a captureless lambda turned into a function pointer, so it can only record the
    // factor it was given through a static.
    static double askedX = 0;
    const ResizeTileScalerMaker previous = SetResizeTileScalerMaker([](FBitmap*, double sx, double) {
        askedX = sx;
        return static_cast<ResizeTileScaler*>(new OriginScaler);
    });
    // 4 → 100 gives scaleX 25. Pixel (70, 65) lies in the tile at (64, 64), so the scaler writes
    // red 65 and green 65 there.
    std::unique_ptr<FBitmap> scaled(layer.Resize(100, 70, true, 2, nullptr, 0, 0));
    std::unique_ptr<FBitmap> linear(layer.Resize(100, 70, true, 0, nullptr, 0, 0));
    // The previous maker goes back before any assertion can end the test, so later tests never see
    // OriginScaler.
    SetResizeTileScalerMaker(previous);
    ASSERT_TRUE(scaled && scaled->mask);
    EXPECT_EQ(askedX, 25.0);
    ChannelValues v;
    scaled->GetPixelRaw({70, 65}, v);
    EXPECT_EQ(v.values[0], 65);
    EXPECT_EQ(v.values[1], 65);
    EXPECT_EQ(scaled->mask->GetValueRaw({70, 65}), 0x4000);
    // Other types keep to the engine's own kernels.
    linear->GetPixelRaw({70, 65}, v);
    // Only OriginScaler writes blue 7, so the linear result must not come from it.
    EXPECT_NE(v.values[2], 7);

    // Without a scaler, type 2 is linear.
    std::unique_ptr<FBitmap> fallback(layer.Resize(100, 70, true, 2, nullptr, 0, 0));
    ChannelValues w;
    for (const TmpPoint<int> p : {TmpPoint<int>(30, 30), TmpPoint<int>(45, 20)}) {
        fallback->GetPixelRaw(p, v);
        linear->GetPixelRaw(p, w);
        EXPECT_EQ(v.values[0], w.values[0]);
        EXPECT_EQ(fallback->mask->GetValueRaw(p), linear->mask->GetValueRaw(p));
    }
}

// ---- progress -------------------------------------------------------------------------

class CancelAfter : public Progress {
public:
    // Allows the given number of steps; the next one throws ErrCancelled through VQGlobal::Throw.
    explicit CancelAfter(int steps) : left_(steps) {}
    void ProgressBegin(int, const char*) override { ++open; }
    void ProgressStep(int) override {
        // open counts ranges begun minus ranges ended. After a cancel it must be back at 0, so
        // Resize has to end its range while the error passes through.
        if (--left_ < 0) VQGlobal::Throw(ErrCancelled);
    }
    void ProgressEnd() override { --open; }
    int open = 0;

private:
    int left_;
};

// Both linear and nearest resize to 4 x 10, and each is cancelled on its fourth step; the error
// must reach the caller unchanged.
TEST_F(ResizeTest, ACancelPassesOnAndClosesTheRange) {
    auto layer = Row({1, 2, 3, 4});
    for (int type : {0, 1}) {
        CancelAfter progress(3);
        try {
            std::unique_ptr<FBitmap> r(layer->Resize(4, 10, false, type, &progress, 0, 0));
            FAIL() << "not cancelled";
        } catch (Err e) {
            EXPECT_EQ(e, ErrCancelled);
        }
        EXPECT_EQ(progress.open, 0);
    }
}

// ---- the preview row filler --------------------------------------------------------------

TEST_F(ResizeTest, RowsNearestMirrorsAndTakesARegion) {
    auto layer = std::make_unique<FBitmap16Bit>(10, 3, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>(y * 100 + x), false);
    // A negative width makes a canvas of width 10 that is filled mirrored. (0, 0) takes source x
    // 9, and (9, 2) takes x 0 of row 2.
    std::unique_ptr<FBitmap> canvas(layer->CreateResizeCanvas(-10, 3, false));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->width, 10);
    layer->ResizeRowsNearest(canvas.get(), -10, 3, 0, 2, false, nullptr);
    EXPECT_EQ(canvas->GetValueRaw({0, 0}), 9);
    EXPECT_EQ(canvas->GetValueRaw({9, 2}), 200);

    // Upside down, rows passed negated; a region given corner to corner.
    std::unique_ptr<FBitmap> small(layer->CreateResizeCanvas(2, -2, false));
    const TmpRect<int> region(5, 2, 2, 1);
    // The region spans x 2..5 and y 1..2. Two columns from four sources take x 2 and 4, and the
    // upside-down canvas puts row 2 on top: 202, 204, then 102.
    layer->ResizeRowsNearest(small.get(), 2, -2, 0, -1, false, &region);
    EXPECT_EQ(small->GetValueRaw({0, 0}), 202);
    EXPECT_EQ(small->GetValueRaw({1, 0}), 204);
    EXPECT_EQ(small->GetValueRaw({0, 1}), 102);

    // Rows outside the canvas do nothing.
    std::unique_ptr<FBitmap> untouched(layer->CreateResizeCanvas(4, 4, false));
    // Rows 4..9 all lie below the 4-high canvas, so it stays uniform.
    layer->ResizeRowsNearest(untouched.get(), 4, 4, 4, 9, false, nullptr);
    ChannelValues v;
    EXPECT_TRUE(untouched->GetUniformValue(v));
}

}  // namespace layer_resize_test
}  // namespace VQ
