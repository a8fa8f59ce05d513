// The light and directional filters through the real main window on a CD
// label whose background was loaded with File > load background: each from
// its menu item, its picture control driven with real mouse events, a live
// preview, Cancel, OK as one undo step, and the stored record on reopening.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/art_filter_reach_support.h"
#include "app/commands/filter_help_ids.h"
#include "app/furniture/status_bar.h"
#include "artfilters/filters/direction_dial.h"
#include "artfilters/filters/filter_cross_light_dlg.h"
#include "artfilters/filters/filter_dash_dlg.h"
#include "artfilters/filters/filter_emboss_dlg.h"
#include "artfilters/filters/filter_lens_flare_dlg.h"
#include "artfilters/filters/filter_motion_blur_dlg.h"
#include "artfilters/filters/filter_wind_dlg.h"
#include "ui/controls/custom_slider.h"

namespace light_filters_reach_test {

using namespace art_filter_reach;

class LightFiltersReach : public ArtFiltersReach {
protected:
    LightFiltersReach() { grabFolder = "light_filters"; }

    // Like PreviewCancelOkReopen, for a dialog whose picture is its main
    // control: drive(dialog) changes the settings with real mouse events.
    template <class Dlg>
    void DrivenPreviewCancelOkReopen(int id, const std::string& name, const std::function<void(Dlg&)>& drive,
                                     const std::function<QString(Dlg&)>& shown) {
        DriveCancelOkReopen<Dlg>(
            id, name, {}, drive, [](Dlg& d) -> QCheckBox& { return *d.PreviewBox(); }, shown,
            [](Dlg& d) { return !d.TimerPending(); });
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    }
};

// Drags on a round picture from one offset to another, seen from its centre.
inline void DragOn(QWidget* picture, QPoint centre, QPoint from, QPoint to) {
    QTest::mousePress(picture, Qt::LeftButton, {}, centre + from);
    QTest::mouseMove(picture, centre + (from + to) / 2);
    QTest::mouseMove(picture, centre + to);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, centre + to);
}

TEST_F(LightFiltersReach, EmbossFromTheMenuWithItsDial) {
    StartLabel();
    SaveView("label_before");
    // Up-left by default; dragged round to the right.
    DrivenPreviewCancelOkReopen<FilterEmbossDlg>(
        cmd::kFilterEmboss, "emboss",
        [](FilterEmbossDlg& d) {
            DirectionDial* dial = d.Picture();
            DragOn(dial, dial->Centre(), QPoint(0, -30), QPoint(30, 0));
            EXPECT_EQ(d.Record()[1], 2);
        },
        [](FilterEmbossDlg& d) { return QString::number(d.Picture()->HandAngle()); });
    EXPECT_EQ(FilterEmbossDlg::SharedRecord()[1], 2);
}

TEST_F(LightFiltersReach, WindFromTheMenuWithItsPad) {
    StartLabel();
    // Streaks to the right at strength 60: the pad pressed right of its
    // centre, the slider dragged.
    PreviewCancelOkReopen<FilterWindDlg>(
        cmd::kFilterWind, "wind",
        [](FilterWindDlg& d) {
            DirectionDial* pad = d.Picture();
            DragOn(pad, pad->Centre(), QPoint(0, 25), QPoint(25, 0));
            EXPECT_EQ(d.Record()[2], 2);
        },
        [](FilterWindDlg& d) -> FCustomSimpleSlider& { return *d.Slider(0); }, 60,
        [](FilterWindDlg& d) -> QCheckBox& { return *d.PreviewBox(); },
        [](FilterWindDlg& d) { return d.Edit(0)->text() + "," + QString::number(d.Picture()->HandAngle()); });
    EXPECT_EQ(FilterWindDlg::SharedRecord()[1], 60);
    EXPECT_EQ(FilterWindDlg::SharedRecord()[2], 2);
}

TEST_F(LightFiltersReach, MotionBlurFromTheMenuWithItsDirectionPicture) {
    StartLabel();
    // Smeared along the diagonal picked up-left of the centre, strength 30.
    PreviewCancelOkReopen<FilterMotionBlurDlg>(
        cmd::kFilterMotionBlur, "motion_blur",
        [](FilterMotionBlurDlg& d) {
            DirectionDial* picture = d.Picture();
            DragOn(picture, picture->Centre(), QPoint(30, 0), QPoint(-30, -30));
            EXPECT_EQ(d.Record()[2], 45);
        },
        [](FilterMotionBlurDlg& d) -> FCustomSimpleSlider& { return *d.Slider(0); }, 30,
        [](FilterMotionBlurDlg& d) -> QCheckBox& { return *d.PreviewBox(); },
        [](FilterMotionBlurDlg& d) { return d.Edit(0)->text() + "," + QString::number(d.Picture()->HandAngle()); });
    EXPECT_EQ(FilterMotionBlurDlg::SharedRecord()[1], 30);
    EXPECT_EQ(FilterMotionBlurDlg::SharedRecord()[2], 45);
}

TEST_F(LightFiltersReach, ZoomBlurFromTheMenuWithItsSketch) {
    StartLabel();
    // Circular at high precision; the sharp centre dragged in the sketch to
    // a third of its radius, the strength dragged to 80.
    PreviewCancelOkReopen<FilterDashDlg>(
        cmd::kFilterZoomBlur, "zoom",
        [](FilterDashDlg& d) {
            QTest::mouseClick(d.CircularButton(), Qt::LeftButton, {}, QPoint(4, d.CircularButton()->height() / 2));
            EXPECT_EQ(d.Record()[5], 45);
            d.PrecisionCombo()->setCurrentIndex(2);
            QWidget* sketch = d.Sketch();
            const QPoint c(sketch->width() / 2, sketch->height() / 2);
            DragOn(sketch, c, QPoint(40, 0), QPoint(16, 0));
            EXPECT_EQ(d.Record()[2], 33);  // 16 of a radius of 47.5
        },
        [](FilterDashDlg& d) -> FCustomSimpleSlider& { return *d.Slider(FilterDashDlg::kStrength); }, 80,
        [](FilterDashDlg& d) -> QCheckBox& { return *d.PreviewBox(); },
        [](FilterDashDlg& d) {
            return d.Edit(FilterDashDlg::kStrength)->text() + "," + d.Edit(FilterDashDlg::kClearRate)->text() + "," +
                   d.Edit(FilterDashDlg::kAngle)->text() + "," + QString::number(d.CircularButton()->isChecked());
        });
    EXPECT_EQ(FilterDashDlg::SharedRecord()[1], 80);
    EXPECT_EQ(FilterDashDlg::SharedRecord()[4], 1);
}

// A long run (zoom at high precision over the whole label) goes on after
// OK with the status bar's progress, which ends with it.
TEST_F(LightFiltersReach, ZoomAtHighPrecisionShowsAndEndsItsProgress) {
    StartLabel();
    const std::int32_t record[kDashRecordFields] = {kDashRecordId, 100, 0, 2, 0, 20};
    std::copy(std::begin(record), std::end(record), FilterDashDlg::SharedRecord());
    WhenModal<FilterDashDlg>([&](FilterDashDlg& d) { Click<QPushButton>(d, 1); });
    Frame().Action(cmd::kFilterZoomBlur)->trigger();
    ExpectProgressShownAndEnded("zoom_twisted_high");
}

// Closing the program while such a run goes on stops the run before the
// label's layers go.
TEST_F(LightFiltersReach, ClosingDuringALongRunStopsItFirst) {
    StartLabel();
    const std::int32_t record[kDashRecordFields] = {kDashRecordId, 100, 0, 2, 0, 20};
    std::copy(std::begin(record), std::end(record), FilterDashDlg::SharedRecord());
    WhenModal<FilterDashDlg>([&](FilterDashDlg& d) { Click<QPushButton>(d, 1); });
    Frame().Action(cmd::kFilterZoomBlur)->trigger();
    ASSERT_TRUE(Frame().View()->WorkerFilterRunning());
    Stop();
}

TEST_F(LightFiltersReach, LensFlareFromTheMenuWithItsMarkers) {
    StartLabel();
    // The second point dragged on the darkened thumbnail from 80, 80 to
    // about 60, 40 per cent; the brightness dragged to 70.
    PreviewCancelOkReopen<FilterLensFlareDlg>(
        cmd::kFilterBacklight, "lens_flare",
        [](FilterLensFlareDlg& d) {
            QTest::mouseClick(d.DefaultsButton(), Qt::LeftButton);
            EXPECT_TRUE(WaitFor([&] { return !d.ThumbnailPending(); }));
            const QRect t = d.ThumbnailRect();
            EXPECT_LT(t.width(), d.Area()->width() + 1);
            const QPoint corner = t.topLeft();
            const QPoint from(t.width() * 8 / 10, t.height() * 8 / 10), to(t.width() * 6 / 10, t.height() * 4 / 10);
            QTest::mousePress(d.Area(), Qt::LeftButton, {}, corner + from);
            EXPECT_EQ(d.Grabbed(), 2);
            QTest::mouseMove(d.Area(), corner + (from + to) / 2);
            QTest::mouseMove(d.Area(), corner + to);
            QTest::mouseRelease(d.Area(), Qt::LeftButton, {}, corner + to);
            EXPECT_NEAR(LensFlareFloat(d.Record(), kLfX2), 60.0f, 1.0f);
            EXPECT_NEAR(LensFlareFloat(d.Record(), kLfY2), 40.0f, 1.5f);
        },
        [](FilterLensFlareDlg& d) -> FCustomSimpleSlider& { return *d.Slider(0); }, 70,
        [](FilterLensFlareDlg& d) -> QCheckBox& { return *d.PreviewBox(); },
        [](FilterLensFlareDlg& d) {
            return d.Edit(0)->text() + "," + QString::number(LensFlareFloat(d.Record(), kLfX2), 'f', 1);
        });
    EXPECT_EQ(FilterLensFlareDlg::SharedRecord()[kLfBrightness], 70);
    EXPECT_NEAR(LensFlareFloat(FilterLensFlareDlg::SharedRecord(), kLfX2), 60.0f, 1.0f);
}

TEST_F(LightFiltersReach, CrossLightFromTheMenuWithItsSizeAndThreshold) {
    StartLabel();
    // Eight-direction stars in rainbows along the rays; the threshold's low
    // thumb typed up to 95, the size slider dragged to position 6 (13).
    PreviewCancelOkReopen<FilterCrossLightDlg>(
        cmd::kFilterCross, "cross_light",
        [](FilterCrossLightDlg& d) {
            d.PatternCombo()->setCurrentIndex(3);
            d.ModeCombo()->setCurrentIndex(4);
            d.LowEdit()->setText("95");
            EXPECT_EQ(d.ThresholdSlider()->value[0], 95);
        },
        [](FilterCrossLightDlg& d) -> FCustomSimpleSlider& { return *d.SizeSlider(); }, 6,
        [](FilterCrossLightDlg& d) -> QCheckBox& { return *d.PreviewBox(); },
        [](FilterCrossLightDlg& d) {
            return d.SizeEdit()->text() + "," + d.LowEdit()->text() + "," + d.PatternCombo()->currentText();
        });
    EXPECT_EQ(FilterCrossLightDlg::SharedRecord()[kClSize], 13);
    EXPECT_EQ(FilterCrossLightDlg::SharedRecord()[kClLow], 95);
    EXPECT_EQ(FilterCrossLightDlg::SharedRecord()[kClPattern], 3);
}

}  // namespace light_filters_reach_test
