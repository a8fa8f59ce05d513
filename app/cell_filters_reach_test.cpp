// The cell and mapping filters through the real main window on a CD label
// whose background was loaded with File > load background: each from its
// menu item with its dialog driven by real mouse events (kind buttons,
// dials), the preview on the label, Cancel, OK as one undo step.
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "app/art_filter_reach_support.h"
#include "app/filter_help_ids.h"
#include "artfilters/filters/filter_glass_dlg.h"
#include "artfilters/filters/filter_spread_dlg.h"

namespace cell_filters_reach_test {

using namespace art_filter_reach;

class CellFiltersReach : public ArtFiltersReach {
protected:
    void SetUp() override {
        ArtFiltersReach::SetUp();
        grabFolder = "cell_filters";
    }
    // Clicks a widget where it is, as the user would.
    static void ClickAt(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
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

}  // namespace cell_filters_reach_test
