/*
 * Tests for GradationRamp. Build makes a one-row ramp bitmap of the asked width whose layer kind
 * follows the channel count, or null for unusable colour pairs. EaseWeights fills per-pixel
 * weights shaped by a midpoint, SubBandWidths lays out and sums band widths by ratio and kind, and
 * ColorAt and HueAt mix two colours straight or along HSV/HLS hue arcs. The fixture installs
 * MakeTiledLayer as FBitmap's N-bit maker in SetUp and restores the previous maker in TearDown, so
 * every Build in a fixture test makes tiled layers.
 */
#include "engine/filters/gradation_ramp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace VQ {
namespace {

// One Add per listed value, in order, so the count equals the list length and an empty list gives
// no channels.
ChannelValues Values(std::initializer_list<std::uint16_t> v) {
    ChannelValues c;
    for (std::uint16_t x : v) c.Add(x);
    return c;
}

class GradationRampTest : public ::testing::Test {
protected:
    // The previous maker is kept so TearDown can put it back and later tests see the original.
    void SetUp() override { previous_ = FBitmap::SetNBitMaker(MakeTiledLayer); }
    void TearDown() override { FBitmap::SetNBitMaker(previous_); }

    // Reads row 0 column by column into one ChannelValues each; only the first row is checked
    // anywhere.
    static std::vector<ChannelValues> Row(FBitmap& ramp) {
        std::vector<ChannelValues> row(static_cast<std::size_t>(ramp.width));
        for (int x = 0; x < ramp.width; ++x) ramp.GetPixel({x, 0}, row[static_cast<std::size_t>(x)]);
        return row;
    }

private:
    FBitmap::NBitMaker previous_ = nullptr;
};

TEST_F(GradationRampTest, ColoursOfDifferentChannelCountsGiveNoRamp) {
    // Channel counts of 1 and 3 do not match, and two empty colours have nothing to mix; both give
    // null.
    EXPECT_EQ(GradationRamp::Build(Values({1}), Values({1, 2, 3}), false, 0.5f, 1.0f, 1, 0, 0, 512), nullptr);
    EXPECT_EQ(GradationRamp::Build(Values({}), Values({}), false, 0.5f, 1.0f, 1, 0, 0, 512), nullptr);
}

// The last pixel takes the first colour passed (60000) exactly, the first pixel stays near the
// second (1000), and no pixel is lower than its left neighbour.
TEST_F(GradationRampTest, OneStraightBandEndsExactlyOnTheToColour) {
    std::unique_ptr<FBitmap> ramp(
        GradationRamp::Build(Values({60000}), Values({1000}), false, 0.5f, 1.0f, 1, 0, 0, 512));
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->GetKind(), LayerKind16Bit);
    EXPECT_EQ(ramp->width, 512);
    EXPECT_EQ(ramp->height, 1);
    const auto row = Row(*ramp);
    EXPECT_EQ(row.back().values[0], 60000);
    EXPECT_LT(row.front().values[0], 1200);
    // ASSERT stops at the first falling pixel, and the streamed x names it.
    for (std::size_t x = 1; x < row.size(); ++x) ASSERT_GE(row[x].values[0], row[x - 1].values[0]) << x;
}

// Three channels give an RGB layer; two give a multi-plane layer with one plane per channel.
TEST_F(GradationRampTest, ResultKindFollowsTheChannelCount) {
    std::unique_ptr<FBitmap> rgb(GradationRamp::Build(Values({0, 0, 0}), Values({9, 9, 9}), false, 0.5f, 1.0f, 1,
                                                      0, 0, 16));
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->GetKind(), LayerKindRGB);
    std::unique_ptr<FBitmap> two(GradationRamp::Build(Values({0, 65535}), Values({65535, 0}), false, 0.5f, 1.0f, 1,
                                                      0, 0, 16));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetKind(), LayerKindMLT);
    ASSERT_EQ(two->GetPlaneCount(), 2);
    // The last pixel is the to-colour, channel by channel.
    EXPECT_EQ(two->GetPlane(0)->GetValue({15, 0}), 0);
    EXPECT_EQ(two->GetPlane(1)->GetValue({15, 0}), 65535);
}

// With 8 entries and midpoint 0.5 the weights rise to exactly 1.0 at the end. Midpoint 0 lifts the
// first weight to about 0.512, and midpoint 1 drops it to about 0.047. Reverse runs the same curve
// backwards, starting at 1.0 and ending at the forward first entry, 0.132.
TEST(GradationEaseWeights, MidpointShapesTheCurve) {
    float w[8];
    GradationRamp::EaseWeights(0.5f, w, 8, false);
    const float expected[8] = {0.132f, 0.274f, 0.414f, 0.561f, 0.696f, 0.829f, 0.953f, 1.0f};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(w[k], expected[k], 0.0015f) << k;
    EXPECT_EQ(w[7], 1.0f);

    GradationRamp::EaseWeights(0.0f, w, 8, false);
    EXPECT_NEAR(w[0], 0.512f, 0.002f);
    GradationRamp::EaseWeights(1.0f, w, 8, false);
    EXPECT_NEAR(w[0], 0.047f, 0.002f);

    GradationRamp::EaseWeights(0.5f, w, 8, true);
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_NEAR(w[7], 0.132f, 0.0015f);
}

// The preset -1 proves the single entry was written; it is 1.0 in both directions.
TEST(GradationEaseWeights, OnePixelSubBandHoldsTheToWeightBothWays) {
    for (bool reverse : {false, true}) {
        float w = -1.0f;
        GradationRamp::EaseWeights(0.5f, &w, 1, reverse);
        EXPECT_EQ(w, 1.0f);
    }
}

// Every one of the 37 entries starts at -1, so an unwritten entry fails the non-negative check
// even for midpoints far outside 0..1.
TEST(GradationEaseWeights, MidpointsOutsideTheRangeStillFillEveryEntry) {
    for (float mid : {-3.0f, 7.0f}) {
        std::vector<float> w(37, -1.0f);
        GradationRamp::EaseWeights(mid, w.data(), 37, false);
        for (float x : w) EXPECT_GE(x, 0.0f);
    }
}

// Base width 512 throughout. Kind 2 shrinks each band by the ratio, and kind 1 gives the same
// widths in reverse. Kind 4 is small at the ends and large in the middle, and kind 3 is the other
// way round. Kind 0 keeps all bands equal. Ratio 1.5 grows 512 to 768, and a non-positive ratio
// acts as 1.
TEST(GradationSubBands, WidthRules) {
    struct Case {
        int count;
        float ratio;
        int kind;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {4, 0.5f, 2, {512, 256, 128, 64}},
        {4, 0.5f, 1, {64, 128, 256, 512}},
        {3, 0.5f, 4, {256, 512, 256}},
        {4, 0.5f, 4, {256, 512, 512, 256}},
        {5, 0.5f, 3, {512, 256, 128, 256, 512}},
        {3, 0.5f, 0, {512, 512, 512}},
        {2, 1.5f, 2, {512, 768}},
        {3, -1.0f, 2, {512, 512, 512}},  // a non-positive ratio counts as 1
    };
    for (const Case& c : cases) {
        std::vector<int> w(static_cast<std::size_t>(c.count));
        // The returned total must equal the sum of the expected widths.
        const std::int64_t total = GradationRamp::SubBandWidths(w.data(), c.count, c.ratio, c.kind, 512);
        EXPECT_EQ(w, c.widths) << "kind " << c.kind << " count " << c.count;
        std::int64_t sum = 0;
        for (int x : c.widths) sum += x;
        EXPECT_EQ(total, sum);
    }
}

// Sixty-four bands growing tenfold each would go far past any int; SubBandWidths throws
// ErrNoMemory instead of returning widths.
TEST(GradationSubBands, RunawayGrowthIsRefusedNotAllocated) {
    std::vector<int> w(64);
    // Stays Err(0) when nothing is thrown, which makes the check fail.
    Err caught = Err(0);
    try {
        GradationRamp::SubBandWidths(w.data(), 64, 10.0f, 2, 512);
    } catch (Err e) {
        caught = e;
    }
    EXPECT_EQ(caught, ErrNoMemory);
}

TEST_F(GradationRampTest, MirroredBandsRunForwardAndBack) {
    std::unique_ptr<FBitmap> ramp(
        GradationRamp::Build(Values({65535}), Values({0}), true, 0.5f, 0.5f, 2, 2, 0, 512));
    ASSERT_NE(ramp, nullptr);
    // 960 = 512 + 256 + 128 + 64, the kind-2 widths at ratio 0.5.
    EXPECT_EQ(ramp->width, 960);
    const auto row = Row(*ramp);
    // Sub-bands 512, 256, 128, 64: each ends (or, backward, starts) on the to-colour.
    EXPECT_EQ(row[511].values[0], 65535);
    EXPECT_EQ(row[512].values[0], 65535);
    EXPECT_LT(row[767].values[0], 2000);
    EXPECT_LT(row[768].values[0], 10000);
    EXPECT_EQ(row[895].values[0], 65535);
    EXPECT_EQ(row[896].values[0], 65535);
    EXPECT_LT(row[959].values[0], 10000);
}

TEST(GradationColours, StraightMixingTruncates) {
    // 65535 × 0.5 = 32767.5, truncated to 32767.
    EXPECT_EQ(GradationRamp::ColorAt(Values({0}), Values({65535}), 0, 0.5f).values[0], 32767);
}

TEST(GradationColours, HsvShortAndLongArcs) {
    const ChannelValues red = Values({65535, 0, 0}), blue = Values({0, 0, 65535});
    // Half way the short arc reaches magenta (300 degrees), the long one green (120).
    const ChannelValues shortWay = GradationRamp::ColorAt(red, blue, GradationRamp::ModelHSVShort, 0.5f);
    EXPECT_EQ(shortWay.values[0], 65535);
    EXPECT_EQ(shortWay.values[1], 0);
    EXPECT_EQ(shortWay.values[2], 65535);
    const ChannelValues longWay = GradationRamp::ColorAt(red, blue, GradationRamp::ModelHSVLong, 0.5f);
    EXPECT_EQ(longWay.values[0], 0);
    EXPECT_EQ(longWay.values[1], 65535);
    EXPECT_EQ(longWay.values[2], 0);
    // At t = 1 the short arc has reached the second colour's full blue channel.
    EXPECT_EQ(GradationRamp::ColorAt(red, blue, GradationRamp::ModelHSVShort, 1.0f).values[2], 65535);
}

// Hues here run over 0..36000. An end flagged grey gives up its hue, so the result holds the other
// end's 5000 for every t.
TEST(GradationColours, GreyEndKeepsTheOtherHue) {
    for (float t : {0.0f, 0.3f, 1.0f}) {
        EXPECT_EQ(GradationRamp::HueAt(0, true, 5000, false, false, t), 5000);
        EXPECT_EQ(GradationRamp::HueAt(5000, false, 0, true, false, t), 5000);
    }
    // The long way turns a full circle from the coloured end's hue.
    EXPECT_EQ(GradationRamp::HueAt(0, true, 5000, false, true, 0.5f), 23000);
    EXPECT_EQ(GradationRamp::HueAt(0, true, 5000, false, true, 1.0f), 5000);
}

// Long arc 1000→3000: the way round is 34000 downward, and half of it gives 1000 − 17000 = −16000,
// wrapped to 20000. Equal hues on the long way turn the full circle: 2000 + 0.25 × 36000 = 11000.
TEST(GradationColours, HueRuleTable) {
    struct Case {
        int a, b;
        bool longWay;
        float t;
        int expected;
    };
    const Case cases[] = {
        {1000, 3000, false, 0.5f, 2000},
        {3000, 1000, false, 0.5f, 2000},
        {1000, 35000, false, 0.5f, 0},      // across 0: short arc falls
        {35000, 1000, false, 0.5f, 36000},  // rises through 36000, which stays
        {1000, 3000, true, 0.5f, 20000},
        {2000, 2000, true, 0.25f, 11000},   // equal hues turn a whole circle
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradationRamp::HueAt(c.a, false, c.b, false, c.longWay, c.t), c.expected)
            << c.a << " -> " << c.b << " long " << c.longWay;
}

// HLS mixing changes only the first three channels. The fourth keeps the first colour's 1234, and
// the count stays 4.
TEST(GradationColours, HlsKeepsChannelsBeyondTheThird) {
    const ChannelValues from = Values({65535, 0, 0, 1234}), to = Values({0, 0, 65535, 999});
    const ChannelValues c = GradationRamp::ColorAt(from, to, GradationRamp::ModelHLSShort, 0.5f);
    EXPECT_EQ(c.count, 4);
    EXPECT_EQ(c.values[3], 1234);
    // The ends come back close to the colours themselves.
    const ChannelValues end = GradationRamp::ColorAt(from, to, GradationRamp::ModelHLSShort, 1.0f);
    EXPECT_NEAR(end.values[2], 65535, 600);
    EXPECT_LT(end.values[0], 600);
}

}  // namespace
}  // namespace VQ
