// The motion blur: strength to weight, the sweep at the octant edges, the
// half-and-half recursion of strength 1, the shear of a diagonal, a
// transparent area, damaged records, and the direction picture's rule and
// dragging through the dialog.
#include "artfilters/filters/filter_motion_blur.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QCheckBox>

#include "artfilters/filters/direction_dial.h"
#include "artfilters/filters/filter_motion_blur_dlg.h"
#include "artfilters/filters/light_filters_test_support.h"
#include "artfilters/framework/filter_runner.h"

namespace filter_motion_blur_test {

using light_filters_testing::Grey;
using light_filters_testing::Rgba;

class MotionBlur : public light_filters_testing::LightLayerTest {
protected:
    VQ::Filter* Make(std::int32_t strength, std::int32_t direction) {
        const std::int32_t record[kMotionBlurRecordFields] = {kMotionBlurRecordId, strength, direction};
        return MakeMotionBlurFilter(record);
    }
};

TEST(MotionBlurWeight, StrengthToK14) {
    const std::pair<int, int> cases[] = {{1, 8192}, {13, 630}, {50, 163}, {51, 107},
                                         {80, 68},  {81, 40},  {100, 32}, {0x7FFFFFFF, 32}};
    for (const auto& [strength, k14] : cases) EXPECT_EQ(FilterMotionBlur::K14For(strength), k14) << strength;
}

TEST(MotionBlurSweep, LinesAndOrderAtTheOctantEdges) {
    struct Case {
        float degrees;
        bool rows, highFirst;
        int step;
    };
    const Case cases[] = {
        {0, true, true, -1},     {44.9f, true, true, -1},  {45, false, false, +1}, {90, false, false, -1},
        {134.9f, false, false, -1}, {135, true, false, -1}, {180, true, false, +1}, {225, false, true, -1},
        {270, false, true, +1},  {315, true, true, +1},    {359.9f, true, true, +1},
    };
    for (const Case& c : cases) {
        const MotionSweep s = FilterMotionBlur::SweepFor(c.degrees);
        EXPECT_EQ(s.rows, c.rows) << c.degrees;
        EXPECT_EQ(s.highFirst, c.highFirst) << c.degrees;
        EXPECT_EQ(s.step, c.step) << c.degrees;
    }
    EXPECT_FLOAT_EQ(FilterMotionBlur::SweepFor(0).slope, 0.0f);
    EXPECT_NEAR(FilterMotionBlur::SweepFor(315).slope, 1.0f, 1e-5);
    EXPECT_NEAR(FilterMotionBlur::SweepFor(60).slope, 0.57735f, 1e-5);
}

// Direction 90 sweeps rows from the bottom up with no shear: the bottom row
// stays, and each row above is the mean of its source and the row below's
// output.
TEST_F(MotionBlur, StrengthOneTakesHalfOfTheSourceFromTheBottomUp) {
    Picture(8, 8, [](int, int y) { return Grey(static_cast<std::uint16_t>(y * 4000)); });
    Run(Make(1, 90));
    for (int x : {0, 3, 7}) {
        EXPECT_EQ(At(x, 7), Grey(28000));
        EXPECT_EQ(At(x, 6), Grey(26000));
        EXPECT_EQ(At(x, 5), Grey(23000));
        EXPECT_EQ(At(x, 4), Grey(19500));
    }
}

// A stop asked for at the first progress message ends the run within a
// few lines; what was done stays (the top row would have taken a share of
// the rows below).
TEST_F(MotionBlur, AStopEndsTheRunAtTheNextLine) {
    Picture(8, 8, [](int, int y) { return Grey(static_cast<std::uint16_t>(y * 4000)); });
    onMessage = [](artfilters_testing::QueueHost& host, int m, std::intptr_t, std::intptr_t) {
        if (m == kFilterMsgProgress) host.SetStop();
    };
    Run(Make(1, 90));
    EXPECT_EQ(At(3, 6), Grey(26000));
    EXPECT_EQ(At(3, 0), Grey(0));
}

// Direction 45 sweeps rows upward shearing a position per line: a bright
// bottom pixel smears up and to the left.
TEST_F(MotionBlur, ADiagonalShearsAPositionPerLine) {
    Picture(8, 8, [](int x, int y) { return Grey(x == 5 && y == 7 ? 0xFFFF : 0); });
    Run(Make(1, 45));
    EXPECT_EQ(At(5, 7), Grey(0xFFFF));
    EXPECT_GT(At(4, 6)[0], 30000);
    EXPECT_GT(At(3, 5)[0], 14000);
    EXPECT_EQ(At(6, 6), Grey(0));
    EXPECT_EQ(At(5, 6), Grey(0));
}

TEST_F(MotionBlur, TransparentStaysTransparentAndAlphaSmearsLikeColour) {
    Picture(8, 8, [](int, int) { return Grey(0x4000, 0); });
    const std::vector<Rgba> before = All();
    Run(Make(40, 123));
    EXPECT_EQ(All(), before);
    // Opaque bottom half, transparent top (one opaque corner keeps it inside
    // the content the run is limited to): the alpha above the edge takes a
    // half step per row at strength 1, as a colour would.
    Picture(8, 8, [](int x, int y) { return y >= 4 || (x == 7 && y == 0) ? Grey(0x8000) : Grey(0, 0); });
    Run(Make(1, 90));
    EXPECT_EQ(At(2, 3)[3], 0x7FFF);
    EXPECT_EQ(At(2, 2)[3], 0x3FFF);
    EXPECT_EQ(At(2, 3)[0], 0x8000);
}

TEST_F(MotionBlur, TheSamePictureGivesTheSameBytes) {
    Picture(24, 20, [](int x, int y) {
        return Rgba{static_cast<std::uint16_t>(x * 2500), static_cast<std::uint16_t>(y * 3000),
                    static_cast<std::uint16_t>((x * y) * 97), static_cast<std::uint16_t>(x > 20 ? 0 : 0xFFFF)};
    });
    ExpectRepeatable([this] { return Make(30, 200); });
}

TEST(MotionBlurRecord, DamagedFieldsAreHeldToTheDialogsRanges) {
    std::int32_t record[kMotionBlurRecordFields] = {kMotionBlurRecordId, -4, 100000};
    ClampMotionBlurRecord(record);
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(record[2], 359);
    const std::int32_t wild[kMotionBlurRecordFields] = {kMotionBlurRecordId, 500, -0x7FFFFFFF};
    std::unique_ptr<FilterMotionBlurWithData> filter(MakeMotionBlurFilter(wild));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->k14, 32);
    EXPECT_FLOAT_EQ(filter->sweepAngle, 270.0f);
    const std::int32_t other[kMotionBlurRecordFields] = {3197, 20, 0};
    EXPECT_EQ(MakeMotionBlurFilter(other), nullptr);
}

TEST(MotionBlurPicture, DirectionIsTheAngleToTheCentreInWholeDegrees) {
    const QPoint c(48, 48);
    EXPECT_EQ(MotionDirectionAt(c, {8, 48}), 0);
    EXPECT_EQ(MotionDirectionAt(c, {48, 8}), 90);
    EXPECT_EQ(MotionDirectionAt(c, {88, 48}), 180);
    EXPECT_EQ(MotionDirectionAt(c, {48, 88}), 270);
    EXPECT_EQ(MotionDirectionAt(c, {8, 8}), 45);
    EXPECT_EQ(MotionDirectionAt(c, {8, 49}), 359);  // 358.57 rounds up
    EXPECT_EQ(MotionDirectionAt(c, {48 - 40, 48 + 0}), 0);
}

class RecordingMotionDlg : public FilterMotionBlurDlg {
public:
    RecordingMotionDlg() : FilterMotionBlurDlg(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override {
        runs.push_back({record ? record[2] : -1, mode});
    }
    std::vector<std::pair<int, int>> runs;
};

TEST(MotionBlurPicture, DraggingSetsTheDirectionAndPreviewsAfterTheRelease) {
    std::copy(std::begin(kMotionBlurDefaults), std::end(kMotionBlurDefaults), FilterMotionBlurDlg::SharedRecord());
    RecordingMotionDlg dialog;
    dialog.show();
    dialog.PreviewBox()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.TimerPending(); }, 5000));
    DirectionDial* picture = dialog.Picture();
    const QPoint c = picture->Centre();
    QTest::mousePress(picture, Qt::LeftButton, {}, c + QPoint(-30, 0));
    EXPECT_EQ(dialog.Record()[2], 0);
    QTest::mouseMove(picture, c + QPoint(0, -30));
    EXPECT_FALSE(dialog.TimerPending());
    QTest::mouseRelease(picture, Qt::LeftButton, {}, c + QPoint(0, -30));
    EXPECT_EQ(dialog.Record()[2], 90);
    EXPECT_DOUBLE_EQ(picture->HandAngle(), 0.0);  // straight up, toward the mouse
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.TimerPending(); }, 5000));
    EXPECT_EQ(dialog.runs.back(), (std::pair<int, int>{90, kFilterRun}));
    dialog.DefaultsButton()->click();
    EXPECT_EQ(dialog.Record()[1], 13);
    EXPECT_EQ(dialog.Edit(0)->text(), "13");
    dialog.CancelButton()->click();
    EXPECT_EQ(dialog.runs.back(), (std::pair<int, int>{-1, kFilterCancel}));
    std::unique_ptr<CFilterBase> command(CreateFilterForCommand(32823));
    EXPECT_NE(dynamic_cast<CFilterMotionBlur*>(command.get()), nullptr);
}

}  // namespace filter_motion_blur_test
