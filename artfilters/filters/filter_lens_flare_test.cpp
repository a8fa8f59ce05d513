// The lens flare: the state derived from the settings, the light blend on
// sample pairs, white and transparent layers, the short-ray guard, damaged
// records, progress and repeatability, and the dialog's hit test.
#include "artfilters/filters/filter_lens_flare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <QTest>

#include "artfilters/filters/filter_lens_flare_dlg.h"
#include "artfilters/filters/light_filters_test_support.h"
#include "artfilters/framework/filter_runner.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace filter_lens_flare_test {

using light_filters_testing::Grey;
using light_filters_testing::Rgba;

std::int32_t Bits(float v) { return std::bit_cast<std::int32_t>(v); }

TEST(LensFlareGeometry, TruncatedPositionsRadiiAndStrength) {
    FilterLensFlare f;
    f.SetParams(1, 20.0f, 20.0f, 80.0f, 80.0f, 1.0f, 100, 0);
    LensFlareGeometry g = f.Geometry(1000, 500);
    EXPECT_EQ(g.cx, 199);  // 1000 x 20 x 0.0099999998
    EXPECT_EQ(g.cy, 99);
    EXPECT_EQ(g.p2x, 799);
    EXPECT_EQ(g.r, 9);  // 1000 x 1 x 0.0099999998
    EXPECT_EQ(g.q, 100);
    f.SetParams(1, 20.0f, 20.0f, 80.0f, 80.0f, 2.0f, 1, 0);
    g = f.Geometry(500, 500);
    EXPECT_EQ(g.r, 9);
    EXPECT_EQ(g.q, 41);
    // R = 10: the halo's 2.8 and the ring's 0.3 in single precision.
    f.SetParams(1, 20.0f, 20.0f, 80.0f, 80.0f, 10.0f, 50, 0);
    g = f.Geometry(100, 40);
    EXPECT_EQ(g.r, 9);  // 100 x 10 x 0.0099999998
    g = f.Geometry(101, 40);
    EXPECT_EQ(g.r, 10);
    EXPECT_EQ(g.rh, 27);
    EXPECT_EQ(g.rr, 6);
    EXPECT_EQ(g.q, (6 * (50 - 25)) / 5 + 40);
    EXPECT_EQ(g.progressTotal, static_cast<int>(10 * 5.6 + 1 + 21 + 3));
    // A 32 x 32 area at size 30: R = 9, trunc(9 x 5.6 + 1 + 19 + 3) steps.
    f.SetParams(1, 20.0f, 20.0f, 80.0f, 80.0f, 30.0f, 100, 0);
    EXPECT_EQ(f.Geometry(32, 32).progressTotal, 73);
}

TEST(LensFlareGeometry, SettingsAreClamped) {
    FilterLensFlare f;
    f.SetParams(1, 0, 0, 0, 0, 0.5f, 0, 5);
    EXPECT_EQ(f.size_, 1.0f);
    EXPECT_EQ(f.brightness_, 1);
    EXPECT_EQ(f.shape_, 2);
    f.SetParams(1, 0, 0, 0, 0, 250.0f, 101, 0);
    EXPECT_EQ(f.size_, 100.0f);
    EXPECT_EQ(f.brightness_, 100);
}

TEST(LensFlareProfile, FlatTopGaussianAndFloor) {
    const std::vector<std::uint32_t> t = FilterLensFlare::GlowProfile(100);
    ASSERT_EQ(t.size(), 257u);
    EXPECT_EQ(t[0], 65535u);
    EXPECT_EQ(t[63], 65535u);
    EXPECT_EQ(t[126], static_cast<std::uint32_t>(65535 * std::exp(-0.5) + 0.001));
    EXPECT_EQ(t[252], 255u);
    EXPECT_EQ(FilterLensFlare::GlowProfile(1)[0], 158u * 255u);
}

// Worked from the blend's rule: screen, then toward the light or the
// destination by the ratio of the alphas; 0xC000-range alphas go through
// the reciprocal table.
TEST(LightBlend, SamplePairs) {
    struct Case {
        std::uint16_t d, da, l;
        float t;
        std::uint16_t la, result, alpha;
    };
    const Case cases[] = {
        {0x8000, 0xFFFF, 0xFFFF, 0.5f, 32767, 40959, 0xFFFF},  // opaque: D toward the screen by E = 32767
        {0x1000, 0x4000, 0xFFFF, 0.75f, 49151, 60415, 53247},  // Da < La, La with the top bit set
        {0x1000, 0x4000, 0x8000, 0.75f, 49151, 30890, 53247},
        {0xF000, 0x9000, 0x2000, 0.25f, 16383, 61497, 44031},  // La < Da, Da with the top bit set
        {1234, 0, 0xFFFF, 0.5f, 32767, 0xFFFF, 32766},         // transparent: the light's colour and alpha
        {0, 0xFFFF, 0xFFFF, 1.0f, 0xFFFF, 0xFFFF, 0xFFFF},
        {0x3000, 0x5000, 0xFFFF, 0.0f, 0, 0x3000, 0x5000},  // no light
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(LightAlpha(c.t), c.la);
        EXPECT_EQ(LightBlendChannel(c.d, c.da, c.l, c.la, c.t), c.result);
        EXPECT_EQ(LightBlendAlpha(c.da, c.la), c.alpha);
    }
}

class LensFlare : public light_filters_testing::LightLayerTest {
protected:
    VQ::Filter* Make(int brightness = 100, int shape = 0, float size = 30.0f, float x1 = 20.0f) {
        std::int32_t record[kLensFlareRecordFields];
        std::copy(kLensFlareDefaults, kLensFlareDefaults + kLensFlareRecordFields, record);
        record[kLfBrightness] = brightness;
        record[kLfShape] = shape;
        record[kLfSize] = Bits(size);
        record[kLfX1] = Bits(x1);
        return MakeLensFlareFilter(record);
    }
};

// Screening onto opaque white leaves white, whatever the light.
TEST_F(LensFlare, WhiteStaysWhiteBlackLightsUp) {
    Picture(32, 32, [](int, int) { return Grey(0xFFFF); });
    const std::vector<Rgba> before = All();
    Run(Make());
    EXPECT_EQ(All(), before);
    Picture(32, 32, [](int, int) { return Grey(0); });
    Run(Make());
    // The light source at 6, 6: the glow's full white there, dark far off.
    EXPECT_EQ(At(6, 6), Grey(0xFFFF));
    EXPECT_LT(At(31, 0)[0], At(8, 8)[0]);
    EXPECT_EQ(At(31, 0)[3], 0xFFFF);
}

// The filter works on colour layers only, so the engine runs it on a grey
// layer through RGB: the layer stays grey and takes the light.
TEST_F(LensFlare, GreyLayerTakesTheLightThroughRgb) {
    width = height = 24;
    root.reset(VQ::NewRootLayer(width, height));
    VQ::FBitmap* grey = VQ::FBitmap::CreateNBit(width, height, 0, 16, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) grey->SetValueRaw({x, y}, static_cast<std::uint16_t>(x * 2000 + y), false);
    root->AddChild(grey, true);
    Run(Make());
    EXPECT_EQ(Layer().colorSpace.Mode(), VQ::ColorModeGray);
    EXPECT_GT(Layer().GetValueRaw({6, 6}), 60000);  // the light source
}

TEST_F(LensFlare, TransparentAreaTakesLightAndItsAlpha) {
    // Transparent but for two corners, so that the content (from which the
    // positions are measured) is the whole layer.
    Picture(32, 32, [](int x, int y) { return (x + y == 0 || x + y == 62) ? Grey(0, 0xFFFF) : Grey(0, 0); });
    Run(Make());
    // The glow's full strength at the source: colour kind 1's white, opaque.
    EXPECT_EQ(At(6, 6), Grey(0xFFFF));
}

// A light source far outside still reaches in through glow and halo.
TEST_F(LensFlare, LightSourceOutsideLightsTheEdge) {
    Picture(32, 32, [](int, int) { return Grey(0); });
    Run(Make(100, 0, 30.0f, 110.0f));
    EXPECT_GT(At(31, 6)[0], 0);
}

// 8 x 8 at brightness 1: (M div 2) x 1 div 100 is 0, no room for a random
// part of the ray length; the rays take the shortest length instead of a
// division by zero.
TEST_F(LensFlare, TinyAreaAtLowBrightnessDrawsShortRays) {
    Picture(8, 8, [](int, int) { return Grey(0); });
    Run(Make(1));
    EXPECT_GT(At(1, 1)[0], 0);
}

TEST_F(LensFlare, ReportsProgressAndRepeatsForEachShape) {
    Picture(32, 32, [](int x, int y) { return Grey(static_cast<std::uint16_t>((x * 5 + y * 3) % 7 * 8000)); });
    for (int shape = 0; shape < 3; ++shape) {
        SCOPED_TRACE(shape);
        progressRanges.clear();
        ExpectRepeatable([&] { return Make(100, shape); });
        ASSERT_FALSE(progressRanges.empty());
    }
}

TEST_F(LensFlare, AStopEndsTheRunAndLeavesTheLayer) {
    Picture(32, 32, [](int, int) { return Grey(0); });
    const std::vector<Rgba> before = All();
    onMessage = [](artfilters_testing::QueueHost& host, int m, std::intptr_t, std::intptr_t) {
        if (m == kFilterMsgProgress) host.SetStop();
    };
    Run(Make());
    EXPECT_EQ(All(), before);
}

TEST(LensFlareRecord, DamagedFieldsAreHeldToTheDialogsRanges) {
    std::int32_t record[kLensFlareRecordFields];
    std::copy(kLensFlareDefaults, kLensFlareDefaults + kLensFlareRecordFields, record);
    record[kLfColorKind] = 7;
    record[kLfBrightness] = 0x7FFFFFFF;
    record[kLfShape] = -3;
    record[kLfSize] = Bits(std::numeric_limits<float>::quiet_NaN());
    record[kLfX2] = Bits(std::numeric_limits<float>::infinity());
    record[kLfY2] = Bits(-3.0e30f);
    ClampLensFlareRecord(record);
    EXPECT_EQ(record[kLfColorKind], 2);
    EXPECT_EQ(record[kLfBrightness], 100);
    EXPECT_EQ(record[kLfShape], 0);
    EXPECT_EQ(LensFlareFloat(record, kLfSize), 30.0f);
    EXPECT_EQ(LensFlareFloat(record, kLfX2), 80.0f);
    EXPECT_EQ(LensFlareFloat(record, kLfY2), 80.0f);
    std::unique_ptr<VQ::Filter> none(MakeLensFlareFilter(nullptr));
    EXPECT_EQ(none, nullptr);
    record[0] = 3245;
    std::unique_ptr<VQ::Filter> other(MakeLensFlareFilter(record));
    EXPECT_EQ(other, nullptr);
}

// A 200 x 100 thumbnail: the light source at (40, 20), the second point at
// (160, 80), the glow circle's radius 60 (size 30) or 10 (size 5).
TEST(LensFlareHit, PrioritiesAndMoves) {
    std::int32_t record[kLensFlareRecordFields];
    std::copy(kLensFlareDefaults, kLensFlareDefaults + kLensFlareRecordFields, record);
    EXPECT_EQ(LensFlareHitTest(record, {40, 20}, 200, 100), 1);
    EXPECT_EQ(LensFlareHitTest(record, {160, 80}, 200, 100), 2);
    EXPECT_EQ(LensFlareHitTest(record, {100, 20}, 200, 100), 3);
    EXPECT_EQ(LensFlareHitTest(record, {40, 76}, 200, 100), 3);  // 56 from the source
    EXPECT_EQ(LensFlareHitTest(record, {120, 50}, 200, 100), 0);
    // The size beats the light source within reach of both.
    record[kLfSize] = Bits(5.0f);
    EXPECT_EQ(LensFlareHitTest(record, {50, 20}, 200, 100), 3);
    // The second point beats the light source.
    record[kLfSize] = Bits(30.0f);
    record[kLfX2] = Bits(25.0f);
    record[kLfY2] = Bits(20.0f);
    EXPECT_EQ(LensFlareHitTest(record, {46, 20}, 200, 100), 2);
    // Past the thumbnail the points stop at 0 and 100.
    LensFlareMoveItem(record, 2, {-30, 150}, 200, 100);
    EXPECT_EQ(LensFlareFloat(record, kLfX2), 0.0f);
    EXPECT_EQ(LensFlareFloat(record, kLfY2), 100.0f);
    LensFlareMoveItem(record, 3, {140, 20}, 200, 100);
    EXPECT_EQ(LensFlareFloat(record, kLfSize), 50.0f);
    // No thumbnail at all: no division by zero.
    EXPECT_EQ(LensFlareHitTest(record, {0, 0}, 0, 0), 3);
}

// Without a painting environment the thumbnail is the whole preview area.
TEST(LensFlareDialog, WithoutEnvironmentTheThumbnailFillsTheArea) {
    std::unique_ptr<CFilterBase> command(CreateFilterForCommand(32825));
    auto* dialog = dynamic_cast<FilterLensFlareDlg*>(command.get());
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    EXPECT_EQ(dialog->ThumbnailSize(), dialog->Area()->size());
    EXPECT_FALSE(dialog->ThumbnailPending());
    dialog->reject();
}

}  // namespace filter_lens_flare_test
