// The zoom blur: a radial pixel worked by hand, the sharp centre at clear
// rate 100, strength 1 at every precision (the sample count never zero),
// the guarded circular case, a transparent area, damaged records, and the
// dialog's kind switch and sketch drag.
#include "artfilters/filters/filter_dash.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QPushButton>
#include <QCheckBox>

#include "artfilters/filters/filter_dash_dlg.h"
#include "artfilters/filters/light_filters_test_support.h"
#include "artfilters/framework/filter_runner.h"
#include "ui/controls/custom_slider.h"

namespace filter_dash_test {

using light_filters_testing::Grey;
using light_filters_testing::Rgba;

class Zoom : public light_filters_testing::LightLayerTest {
protected:
    VQ::Filter* Make(int strength, int clear, int precision, int kind, int angle) {
        const std::int32_t record[kDashRecordFields] = {kDashRecordId, strength, clear, precision, kind, angle};
        return MakeDashFilter(record);
    }
    void Ramp(int side) {
        Picture(side, side, [](int x, int y) { return Rgba{static_cast<std::uint16_t>(x * 1000), static_cast<std::uint16_t>(y * 1000), 0x4000, 0xFFFF}; });
    }
};

// 16 x 16, strength 100, no sharp centre: at (0, 8) d = 8, V = 8 x 5.333 /
// 22.63 = 1.886, one step of 1.886 pixels toward the centre: the samples at
// x = 0 and x = 2 average to 1000, at every precision (E = 1).
TEST_F(Zoom, ARadialPixelAveragesItsSamplesTowardTheCentre) {
    for (int precision : {0, 1, 2}) {
        SCOPED_TRACE(precision);
        Ramp(16);
        Run(Make(100, 0, precision, 0, 0));
        EXPECT_EQ(At(0, 8), (Rgba{1000, 8000, 0x4000, 0xFFFF}));
        EXPECT_EQ(At(8, 8), (Rgba{8000, 8000, 0x4000, 0xFFFF}));  // the centre
    }
}

TEST_F(Zoom, ClearRate100KeepsAllButTheCorners) {
    Ramp(16);
    const std::vector<Rgba> before = All();
    Run(Make(100, 100, 1, 0, 0));
    EXPECT_EQ(At(8, 0), before[8]);
    EXPECT_EQ(At(0, 8), before[8 * 16]);
    EXPECT_NE(At(0, 0), before[0]);  // d = 11.3: a sample 0.55 pixels inward
}

// Strength 1 takes two samples less than a pixel apart: on 32 x 32 the
// same pixel twice, at every precision (low precision's N / 4 would be no
// samples at all).
TEST_F(Zoom, StrengthOneLeavesEachPixelAtEveryPrecision) {
    for (int precision : {0, 1, 2}) {
        SCOPED_TRACE(precision);
        Ramp(32);
        const std::vector<Rgba> before = All();
        Run(Make(1, 0, precision, 0, 0));
        EXPECT_EQ(All(), before);
    }
}

// Circular with the sharp centre reaching the area's edge: no room for an
// arc, so nothing changes.
TEST_F(Zoom, ACircularZoomWithoutRoomBeyondTheCentreChangesNothing) {
    Ramp(16);
    const std::vector<Rgba> before = All();
    Run(Make(100, 100, 2, 1, 90));
    EXPECT_EQ(All(), before);
}

TEST_F(Zoom, TransparentStaysTransparentAndRunsRepeat) {
    Picture(16, 16, [](int, int) { return Grey(0x5000, 0); });
    const std::vector<Rgba> before = All();
    Run(Make(100, 0, 2, 0, 0));
    EXPECT_EQ(All(), before);
    for (const auto& [kind, angle] : {std::pair{0, 0}, std::pair{0, 30}, std::pair{1, 45}}) {
        SCOPED_TRACE(kind * 100 + angle);
        Picture(24, 20, [](int x, int y) {
            return Rgba{static_cast<std::uint16_t>(x * 2500), static_cast<std::uint16_t>(y * 3000),
                        static_cast<std::uint16_t>((x * y) * 97), static_cast<std::uint16_t>(x > 20 ? 0 : 0xFFFF)};
        });
        ExpectRepeatable([&, kind = kind, angle = angle] { return Make(80, 10, 2, kind, angle); });
    }
}

TEST(ZoomRecord, DamagedFieldsAreHeldToTheDialogsRanges) {
    std::int32_t record[kDashRecordFields] = {kDashRecordId, 0, 1000, 7, -3, 500};
    ClampDashRecord(record);
    EXPECT_EQ((std::vector<std::int32_t>(record, record + 6)), (std::vector<std::int32_t>{kDashRecordId, 1, 100, 2, 0, 45}));
    const std::int32_t circular[kDashRecordFields] = {kDashRecordId, 50, 50, 1, 9, -9};
    std::unique_ptr<FilterDashWithData> filter(MakeDashFilter(circular));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->mode, FilterDash::kCircular);
    EXPECT_EQ(filter->angle, 1);
    const std::int32_t straight[kDashRecordFields] = {kDashRecordId, 50, 50, 1, 0, 0};
    filter.reset(MakeDashFilter(straight));
    EXPECT_EQ(filter->mode, FilterDash::kRadial);
    const std::int32_t twisted[kDashRecordFields] = {kDashRecordId, 50, 50, 1, 0, -20};
    filter.reset(MakeDashFilter(twisted));
    EXPECT_EQ(filter->mode, FilterDash::kTwisted);
    for (int n : {0, 1, 3}) EXPECT_EQ(FilterDash::SampleSteps(n, 0), 1) << n;
    EXPECT_EQ(FilterDash::SampleSteps(9, 0), 2);
    EXPECT_EQ(FilterDash::SampleSteps(9, 1), 4);
    EXPECT_EQ(FilterDash::SampleSteps(9, 2), 9);
}

class RecordingDashDlg : public FilterDashDlg {
public:
    RecordingDashDlg() : FilterDashDlg(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { runs.push_back({record ? record[2] : -1, mode}); }
    std::vector<std::pair<int, int>> runs;
};

TEST(ZoomDialog, KindSwitchSetsTheAngleAndTheSketchDragSetsTheClearRate) {
    std::copy(std::begin(kDashDefaults), std::end(kDashDefaults), FilterDashDlg::SharedRecord());
    RecordingDashDlg dialog;
    dialog.show();
    dialog.CircularButton()->click();
    EXPECT_EQ(dialog.Record()[4], 1);
    EXPECT_EQ(dialog.Record()[5], 45);
    EXPECT_EQ(dialog.Edit(FilterDashDlg::kAngle)->text(), "45");
    EXPECT_EQ(dialog.Slider(FilterDashDlg::kAngle)->minimum, 1);
    EXPECT_EQ(dialog.Edit(FilterDashDlg::kAngle)->maxLength(), 2);
    dialog.RadialButton()->click();
    EXPECT_EQ(dialog.Record()[5], 0);
    EXPECT_EQ(dialog.Slider(FilterDashDlg::kAngle)->minimum, -45);
    // Typed clear rates are held to 100.
    QLineEdit* clear = dialog.Edit(FilterDashDlg::kClearRate);
    clear->setFocus();
    clear->selectAll();
    QTest::keyClicks(clear, "150");
    EXPECT_EQ(dialog.Record()[2], 100);
    // The sketch: half way out is 50 (or just under), beyond the circle 100.
    dialog.PreviewBox()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.TimerPending(); }, 5000));
    QWidget* sketch = dialog.Sketch();
    const QPoint c(sketch->width() / 2, sketch->height() / 2);
    QTest::mousePress(sketch, Qt::LeftButton, {}, c + QPoint(200, 0));
    EXPECT_EQ(dialog.Record()[2], 100);
    QTest::mouseMove(sketch, c + QPoint(0, 24));
    EXPECT_FALSE(dialog.TimerPending());
    QTest::mouseRelease(sketch, Qt::LeftButton, {}, c + QPoint(0, 24));
    EXPECT_EQ(dialog.Record()[2], 50);
    EXPECT_EQ(clear->text(), "50");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.TimerPending(); }, 5000));
    EXPECT_EQ(dialog.runs.back(), (std::pair<int, int>{50, kFilterRun}));
    dialog.PrecisionCombo()->setCurrentIndex(2);
    EXPECT_EQ(dialog.Record()[3], 2);
    dialog.DefaultsButton()->click();
    EXPECT_EQ(dialog.Record()[2], 50);
    EXPECT_EQ(dialog.Record()[3], 1);
    dialog.CancelButton()->click();
    std::unique_ptr<CFilterBase> command(CreateFilterForCommand(32824));
    EXPECT_NE(dynamic_cast<CFilterDash*>(command.get()), nullptr);
}

}  // namespace filter_dash_test
