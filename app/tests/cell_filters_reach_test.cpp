// The cell and mapping filters through the real main window on a CD label
// whose background was loaded with File > load background: each from its
// menu item with its dialog driven by real mouse events (kind buttons,
// dials, the kaleidoscope's thumbnail), the preview on the label, Cancel,
// OK as one undo step, and the progress of a long stained-glass run.
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "app/tests/art_filter_reach_support.h"
#include "app/commands/filter_help_ids.h"
#include "app/furniture/status_bar.h"
#include "artfilters/filters/filter_glass_dlg.h"
#include "artfilters/filters/filter_kaleidoscope_dlg.h"
#include "artfilters/filters/filter_mozaic_dlg.h"
#include "artfilters/filters/filter_spread_dlg.h"
#include "artfilters/filters/filter_stained_glass_dlg.h"
#include "artfilters/filters/mozaic_pattern.h"
#include "document/user_folders.h"
#include "platform/win_path.h"

namespace cell_filters_reach_test {

using namespace art_filter_reach;

class CellFiltersReach : public ArtFiltersReach {
protected:
    void SetUp() override {
        ArtFiltersReach::SetUp();
        grabFolder = "cell_filters";
    }
    // Clicks a widget where it is, as the user would.
    // Near the left edge: a check box takes clicks only on its box and text.
    static void ClickAt(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(std::min(6, w->width() / 2), w->height() / 2));
    }
};

TEST_F(CellFiltersReach, GlassKindsSwitchRowsAndPreviewEachKind) {
    StartLabel();
    SaveView("glass_before");
    const auto slider = [](FilterGlassDlg& d) -> FCustomSimpleSlider& { return *d.Slider(0); };
    const auto box = [](FilterGlassDlg& d) -> QCheckBox& { return *d.PreviewBox(); };
    const auto shown = [](FilterGlassDlg& d) { return d.Edit(0)->text(); };
    PreviewCancelOkReopen<FilterGlassDlg>(
        cmd::kFilterGlass, "glass_sphere",
        [](FilterGlassDlg& d) {
            ClickAt(d.KindButton(2));
            EXPECT_TRUE(d.Edit(1)->isVisible());
            EXPECT_FALSE(d.Edit(2)->isVisible());
        },
        slider, 90, box, shown);

    // Every kind previews on the label while the dialog is open; Cancel.
    const std::vector<std::uint16_t> before = Bytes();
    WhenModal<FilterGlassDlg>([&](FilterGlassDlg& d) {
        ClickAt(d.PreviewBox());
        for (int kind = 0; kind < kGlassKinds; ++kind) {
            SCOPED_TRACE(kind);
            const std::vector<std::uint16_t> previous = Bytes();
            ClickAt(d.KindButton(kind));
            EXPECT_TRUE(d.KindButton(kind)->isChecked());
            int lo, hi;
            for (int row = 0; row < 4; ++row)
                EXPECT_EQ(d.Edit(row)->isVisible(), GlassValueRange(kind, row + 1, &lo, &hi)) << row;
            EXPECT_TRUE(WaitFor([&] { return Idle() && Bytes() != previous; }));
            SaveGrab(d.grab().toImage(), "glass_dialog_kind" + std::to_string(kind));
            SaveView("glass_kind" + std::to_string(kind));
        }
        Click<QPushButton>(d, 2);
    });
    Frame().Action(cmd::kFilterGlass)->trigger();
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    EXPECT_TRUE(Bytes() == before);
    EXPECT_EQ(label->undo.UndoCount(), 1);
}

TEST_F(CellFiltersReach, TilingRatioAndDialFromTheMenu) {
    StartLabel();
    SaveView("tiling_before");
    PreviewCancelOkReopen<FilterSpreadDlg>(
        cmd::kFilterTile, "tiling",
        [](FilterSpreadDlg& d) {
            // A drag on the dial from straight up to the right: 30 degrees.
            const QRect sq = d.Dial()->Square();
            const QPoint c((2 * sq.left() + sq.width()) / 2, (2 * sq.top() + sq.height()) / 2);
            QTest::mousePress(d.Dial(), Qt::LeftButton, {}, {c.x(), sq.top() + 3});
            QTest::mouseMove(d.Dial(), {c.x() + 20, c.y() - 35});
            QTest::mouseRelease(d.Dial(), Qt::LeftButton, {}, {c.x() + 20, c.y() - 35});
            EXPECT_EQ(FilterSpreadDlg::SharedRecord()[2], 30);
        },
        [](FilterSpreadDlg& d) -> FCustomSimpleSlider& { return *d.Slider(0); }, 30,
        [](FilterSpreadDlg& d) -> QCheckBox& { return *d.PreviewBox(); },
        [](FilterSpreadDlg& d) { return d.Edit(0)->text() + "/" + QString::number(d.Record()[2]); });
}

TEST_F(CellFiltersReach, StainedGlassFromTheMenuShowsItsProgress) {
    StartLabel();
    SaveView("stained_glass_before");
    PreviewCancelOkReopen<FilterStainedGlassDlg>(
        cmd::kFilterStainedGlass, "stained_glass",
        [](FilterStainedGlassDlg& d) {
            if (!d.FluctuationBox()->isChecked()) ClickAt(d.FluctuationBox());
            EXPECT_TRUE(d.FluctuationBox()->isChecked());
            EXPECT_EQ(d.Record()[3], 1);
        },
        [](FilterStainedGlassDlg& d) -> FCustomSimpleSlider& { return *d.Slider(0); }, 25,
        [](FilterStainedGlassDlg& d) -> QCheckBox& { return *d.PreviewBox(); },
        [](FilterStainedGlassDlg& d) { return d.Edit(0)->text(); });

    // Small panes, OK with the preview off: the run goes on after the
    // dialog with the status bar's progress, which ends with it.
    FilterStainedGlassDlg::SharedRecord()[1] = 4;
    WhenModal<FilterStainedGlassDlg>([&](FilterStainedGlassDlg& d) { Click<QPushButton>(d, 1); });
    const int steps = label->undo.UndoCount();
    Frame().Action(cmd::kFilterStainedGlass)->trigger();
    bool shown = false;
    ASSERT_TRUE(WaitFor([&] {
        shown |= Frame().StatusBar()->ProgressShown();
        return shown || Idle();
    }));
    EXPECT_TRUE(shown);
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    EXPECT_FALSE(Frame().StatusBar()->ProgressShown());
    EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    SaveView("stained_glass_small_panes");
}

TEST_F(CellFiltersReach, KaleidoscopeWedgeOnTheThumbnailAndTheDial) {
    StartLabel();
    SaveView("kaleidoscope_before");
    PreviewCancelOkReopen<FilterKaleidoscopeDlg>(
        cmd::kFilterKaleidoscope, "kaleidoscope",
        [&](FilterKaleidoscopeDlg& d) {
            // The thumbnail shows the label with the wedge highlighted.
            const QImage& thumb = d.Thumbnail();
            ASSERT_FALSE(thumb.isNull());
            EXPECT_GT(thumb.width(), 50);
            // Dragging on the thumbnail towards its lower right corner.
            const QRect sq = d.Picture()->Square();
            const QPoint c = sq.center();
            QTest::mousePress(d.Picture(), Qt::LeftButton, {}, c + QPoint(0, -30));
            QTest::mouseMove(d.Picture(), c + QPoint(30, 30));
            QTest::mouseRelease(d.Picture(), Qt::LeftButton, {}, c + QPoint(30, 30));
            const float onPicture = KaleidoAngle(d.Record());
            EXPECT_GT(onPicture, 100.0f);
            EXPECT_LT(onPicture, 150.0f);
            SaveGrab(d.grab().toImage(), "kaleidoscope_dialog_wedge_picture");
            // And on the dial, to the left.
            const QRect dial = d.Dial()->Square();
            QTest::mousePress(d.Dial(), Qt::LeftButton, {}, {dial.left() + 3, (dial.top() + dial.bottom()) / 2});
            QTest::mouseRelease(d.Dial(), Qt::LeftButton, {}, {dial.left() + 3, (dial.top() + dial.bottom()) / 2});
            EXPECT_FLOAT_EQ(KaleidoAngle(d.Record()), -90.0f - d.Sector() / 2);
            SaveGrab(d.grab().toImage(), "kaleidoscope_dialog_wedge_dial");
        },
        [](FilterKaleidoscopeDlg& d) -> FCustomSimpleSlider& { return *d.Slider(0); }, 3,
        [](FilterKaleidoscopeDlg& d) -> QCheckBox& { return *d.PreviewBox(); },
        [](FilterKaleidoscopeDlg& d) { return d.Edit(0)->text(); });
}

TEST_F(CellFiltersReach, MosaicSevenKindsFromTheMenuOnTheShippedPatterns) {
    StartLabel();
    // The polygon and gradation kinds read the files the program ships (the
    // materials tool's, beside the program in the build tree).
    const fs::path env = fs::path(*platform::ToRealPath(GetProgramFolder())) / "Env";
    for (const char* name : {"Polygon.moz", "Grad.moz"})
        fs::copy_file(fs::path(APP_TEST_OUTPUT_DIR) / "Env" / name, env / name, fs::copy_options::overwrite_existing);
    MozPattern shipped;
    ASSERT_TRUE(LoadMozPattern(GetProgramFolder(), false, 25, shipped));
    ASSERT_TRUE(LoadMozPattern(GetProgramFolder(), true, 42, shipped));
    SaveView("mosaic_before");
    PreviewCancelOkReopen<FilterMozaicDlg>(
        cmd::kFilterMosaic, "mosaic_squares", [](FilterMozaicDlg& d) { ClickAt(d.KindButton(0)); },
        [](FilterMozaicDlg& d) -> FCustomSimpleSlider& { return *d.Slider(0); }, 30,
        [](FilterMozaicDlg& d) -> QCheckBox& { return *d.PreviewBox(); },
        [](FilterMozaicDlg& d) { return d.Edit(0)->text(); });

    // Every kind previews on the label while the dialog is open; Cancel.
    const std::vector<std::uint16_t> before = Bytes();
    const int steps = label->undo.UndoCount();
    WhenModal<FilterMozaicDlg>([&](FilterMozaicDlg& d) {
        ClickAt(d.PreviewBox());
        for (int kind = 1; kind < kMozaicKinds; ++kind) {
            SCOPED_TRACE(kind);
            const std::vector<std::uint16_t> previous = Bytes();
            ClickAt(d.KindButton(kind));
            EXPECT_TRUE(d.KindButton(kind)->isChecked());
            EXPECT_EQ(d.Edit(1)->isVisible(), kind >= 5);
            EXPECT_TRUE(WaitFor([&] { return Idle() && Bytes() != previous; }));
            SaveGrab(d.grab().toImage(), "mosaic_dialog_kind" + std::to_string(kind));
            SaveView("mosaic_kind" + std::to_string(kind));
        }
        ClickAt(d.KindButton(0));
        Click<QPushButton>(d, 2);
    });
    Frame().Action(cmd::kFilterMosaic)->trigger();
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    EXPECT_TRUE(Bytes() == before);
    EXPECT_EQ(label->undo.UndoCount(), steps);
}

}  // namespace cell_filters_reach_test
