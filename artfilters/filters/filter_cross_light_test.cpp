// The cross light: the measure, a single plus-shaped star worked from a
// fresh generator seeded with the variation, the rainbow over consecutive
// stars, the threshold edge, variations, damaged records, and the dialog's
// size mapping and threshold edits.
#include "artfilters/filters/filter_cross_light.h"

#include <gtest/gtest.h>

#include <memory>

#include <QLineEdit>
#include <QTest>

#include "artfilters/filters/filter_cross_light_dlg.h"
#include "artfilters/filters/light_filters_test_support.h"
#include "artfilters/framework/filter_runner.h"
#include "ui/controls/custom_slider.h"

namespace filter_cross_light_test {

using light_filters_testing::Grey;
using light_filters_testing::Rgba;

TEST(CrossMeasure, WhiteGreyAndSaturated) {
    EXPECT_EQ(FilterCrossLight::Measure(0xFFFF, 0xFFFF, 0xFFFF), 99);
    EXPECT_EQ(FilterCrossLight::Measure(0x8000, 0x8000, 0x8000), 50);
    EXPECT_EQ(FilterCrossLight::Measure(0x7FFF, 0x7FFF, 0x7FFF), 49);
    EXPECT_EQ(FilterCrossLight::Measure(0xFFFF, 0, 0), 49);  // full saturation halves it
    EXPECT_EQ(FilterCrossLight::Measure(0xFFFF, 0x8000, 0x8000), 75);
    EXPECT_EQ(FilterCrossLight::Measure(0, 0, 0), 0);
    // Brightness 100 mixes 90 per cent toward white.
    EXPECT_EQ(FilterCrossLight::Whiten(0, 100), static_cast<std::uint16_t>(65535 * 0.9));
    EXPECT_EQ(FilterCrossLight::Whiten(1000, 0), 1000);
}

TEST(CrossSizeMapping, BothWaysAtTheBreakpoints) {
    const int positions[] = {0, 49, 50, 75, 76, 100};
    const int sizes[] = {1, 99, 100, 200, 212, 500};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(CrossSizeFromPosition(positions[i]), sizes[i]);
        EXPECT_EQ(CrossPositionFromSize(sizes[i]), positions[i]);
    }
    EXPECT_EQ(CrossSizeFromPosition(CrossPositionFromSize(36)), 37);
    EXPECT_EQ(CrossSizeFromPosition(CrossPositionFromSize(150)), 148);
}

class Cross : public light_filters_testing::LightLayerTest {
protected:
    VQ::Filter* Make(int size, int pattern, int mode, int low = 90, int high = 100, int variation = 1) {
        std::int32_t r[kCrossRecordFields];
        std::copy(kCrossDefaults, kCrossDefaults + kCrossRecordFields, r);
        r[kClSize] = size;
        r[kClPattern] = pattern;
        r[kClMode] = mode;
        r[kClLow] = low;
        r[kClHigh] = high;
        r[kClVariation] = variation;
        return MakeCrossLightFilter(r);
    }
};

// One white pixel on black, size 30: no bright neighbours, so the length is
// the 14th number after seeding with 1 (16827) mod 10 + 1 = 8; the arms fade
// by 1/8 a step, worked through the light blend.
TEST_F(Cross, OnePlusShapedStarOnASingleBrightPixel) {
    Picture(16, 16, [](int x, int y) { return x == 8 && y == 8 ? Grey(0xFFFF) : Grey(0); });
    Run(Make(30, 0, 0));
    EXPECT_EQ(At(8, 8), Grey(0xFFFF));
    const std::uint16_t arm[8] = {50176, 36864, 25600, 16383, 9215, 4095, 1023, 0};
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        for (const QPoint p : {QPoint(8 - i, 8), QPoint(8 + i, 8), QPoint(8, 8 - i), QPoint(8, 8 + i)}) {
            if (p.x() < 16 && p.y() < 16) {
                EXPECT_EQ(At(p.x(), p.y()), Grey(arm[i - 1]));
            }
        }
    }
    EXPECT_EQ(At(9, 9), Grey(0));
    EXPECT_EQ(At(0, 0), Grey(0));
}

// Mid-grey points measured 50 with the threshold 40..60, size 0, rainbow per
// star: red, orange, yellow, light green, green, blue, magenta, red again,
// each screened onto 0x8000.
TEST_F(Cross, RainbowOrderOverConsecutiveStars) {
    Picture(16, 1, [](int x, int) { return x % 2 == 0 ? Grey(0x8000) : Grey(0); });
    Run(Make(0, 0, 3, 40, 60));
    const Rgba expected[8] = {{65281, 32769, 32769, 0xFFFF}, {65281, 49089, 32769, 0xFFFF},
                              {65281, 65281, 32769, 0xFFFF}, {42969, 65281, 42969, 0xFFFF},
                              {32769, 65281, 32769, 0xFFFF}, {32769, 32769, 65281, 0xFFFF},
                              {65281, 32769, 65281, 0xFFFF}, {65281, 32769, 32769, 0xFFFF}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(At(2 * i, 0), expected[i]);
        EXPECT_EQ(At(2 * i + 1, 0), Grey(0));
    }
}

TEST_F(Cross, WhiteMeasures99SoTheTopThresholdFindsNothing) {
    Picture(16, 16, [](int x, int y) { return (x + y) % 3 ? Grey(0xFFFF) : Grey(0x2000); });
    const std::vector<Rgba> before = All();
    Run(Make(30, 0, 4, 100, 100));
    EXPECT_EQ(All(), before);
    Run(Make(30, 0, 4, 99, 100));
    EXPECT_NE(All(), before);
}

// A transparent pixel never qualifies, however bright its colour.
TEST_F(Cross, TransparentPixelsDrawNoStar) {
    Picture(16, 16, [](int x, int y) { return x == 8 && y == 8 ? Grey(0xFFFF, 0) : Grey(0); });
    const std::vector<Rgba> before = All();
    Run(Make(30, 0, 0));
    EXPECT_EQ(All(), before);
}

// Clustered bright points: every pattern repeats; two variations differ.
TEST_F(Cross, PatternsRepeatAndVariationsDiffer) {
    const auto picture = [this] {
        Picture(32, 32, [](int x, int y) {
            const bool bright = (x >= 12 && x < 20 && y >= 12 && y < 20) || (x % 9 == 3 && y % 7 == 2);
            return bright ? Rgba{0xFFFF, 0xF000, 0xE000, 0xFFFF} : Grey(0x1000);
        });
    };
    for (int pattern = 0; pattern < 5; ++pattern)
        for (int mode = 0; mode < 5; ++mode) {
            SCOPED_TRACE(pattern * 10 + mode);
            picture();
            ExpectRepeatable([&] { return Make(20, pattern, mode); });
        }
    picture();
    Run(Make(20, 4, 0, 90, 100, 1));
    const std::vector<Rgba> first = All();
    picture();
    Run(Make(20, 4, 0, 90, 100, 2));
    EXPECT_NE(All(), first);
    EXPECT_FALSE(progressRanges.empty());
}

TEST(CrossRecord, DamagedFieldsAreHeldToTheDialogsRanges) {
    std::int32_t r[kCrossRecordFields];
    std::copy(kCrossDefaults, kCrossDefaults + kCrossRecordFields, r);
    r[kClSize] = 0x7FFFFFFF;
    r[kClPattern] = 9;
    r[kClMode] = -1;
    r[kClLow] = -40;
    r[kClHigh] = 1000;
    ClampCrossRecord(r);
    EXPECT_EQ(r[kClSize], 500);
    EXPECT_EQ(r[kClPattern], 4);
    EXPECT_EQ(r[kClMode], 0);
    EXPECT_EQ(r[kClLow], 0);
    EXPECT_EQ(r[kClHigh], 100);
    // Colour mode 2 takes colour 2; the thresholds in either order.
    r[kClMode] = 2;
    r[kClLow] = 80;
    r[kClHigh] = 20;
    SetCrossRecordColor(r, 2, 1, 2, 3, 0xFFFF);
    std::unique_ptr<FilterCrossLightWithData> f(MakeCrossLightFilter(r));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->low, 20);
    EXPECT_EQ(f->high, 80);
    EXPECT_EQ(f->color.c[2], 3);
    r[0] = 0;
    EXPECT_EQ(std::unique_ptr<FilterCrossLightWithData>(MakeCrossLightFilter(r)), nullptr);
}

TEST(CrossDialog, SizeSnapsAndThresholdsKeepTheirOrder) {
    std::unique_ptr<CFilterBase> command(CreateFilterForCommand(32826));
    auto* dialog = dynamic_cast<FilterCrossLightDlg*>(command.get());
    ASSERT_NE(dialog, nullptr);
    FilterColor red;
    red.red = 0xFFFF;
    command->SetColors(red, FilterColor(), FilterColor());
    dialog->show();
    const std::int32_t* r = dialog->Record();
    EXPECT_EQ(r[kClBrightness], 1);  // the record's 0 becomes 1 on opening
    EXPECT_EQ(CrossRecordColor(r, 1).c[0], 0xFFFF);
    dialog->SizeEdit()->setFocus();
    dialog->SizeEdit()->setText("36");
    EXPECT_EQ(r[kClSize], 36);
    emit dialog->SizeEdit()->editingFinished();
    EXPECT_EQ(dialog->SizeEdit()->text(), "37");
    EXPECT_EQ(r[kClSize], 37);
    dialog->LowEdit()->setText("95");
    dialog->HighEdit()->setText("50");
    EXPECT_EQ(r[kClHigh], 95);  // not below the low end
    dialog->LowEdit()->setText("60");
    dialog->HighEdit()->setText("70");
    dialog->LowEdit()->setText("80");
    EXPECT_EQ(r[kClLow], 70);  // not above the high end
    EXPECT_EQ(dialog->ThresholdSlider()->value[0], 70);
    EXPECT_EQ(dialog->ThresholdSlider()->value[1], 70);
    // Thumb 2's own drag code writes the high end only.
    dialog->ThresholdSlider()->value[0] = 10;
    dialog->ThresholdSlider()->value[1] = 90;
    dialog->ThresholdSlider()->NotifyParent(kSliderDragged0 + 1);
    EXPECT_EQ(r[kClLow], 70);
    EXPECT_EQ(r[kClHigh], 90);
    dialog->ThresholdSlider()->NotifyParent(kSliderDragEnd);
    EXPECT_EQ(r[kClLow], 10);
    EXPECT_EQ(dialog->LowEdit()->text(), "10");
    dialog->reject();
}

}  // namespace filter_cross_light_test
