// The painterly filters through the real main window on a CD label whose
// background is a picture loaded with File > load background: each from its
// menu item with its dialog (live preview from a dragged slider, lists and
// check boxes clicked, Cancel, OK as one undo step that undoes and redoes,
// the stored values on reopening), and the enablement of every entry of the
// filter menu by editing mode.
#include <QToolButton>

#include "app/tests/art_filter_reach_support.h"
#include "app/commands/filter_help_ids.h"
#include "artfilters/filters/filter_carpet_dlg.h"
#include "artfilters/filters/filter_gpen_dlg.h"
#include "artfilters/filters/filter_oilpicture_dlg.h"
#include "artfilters/filters/filter_pileup_dlg.h"
#include "artfilters/filters/filter_thorn_dlg.h"
#include "artfilters/filters/filter_wrinkles_dlg.h"
#include "app/furniture/status_bar.h"
#include "palettes/bar/mode_select.h"

namespace painterly_filters_reach_test {

using namespace art_filter_reach;

class PainterlyReach : public ArtFiltersReach {
protected:
    PainterlyReach() { grabFolder = "painterly_filters"; }

    // The filter's round of the shared base, with the view grabbed before,
    // and the label given back afterwards for the next filter.
    template <class Dlg>
    void Round(int id, const std::string& name, const std::function<void(Dlg&)>& setUp, int slider, int value,
               const std::function<QString(Dlg&)>& shown) {
        SaveView(name + "_before");
        PreviewCancelOkReopen<Dlg>(
            id, name, setUp, [slider](Dlg& d) -> FCustomSimpleSlider& { return *d.Slider(slider); }, value,
            [](Dlg& d) -> QCheckBox& { return *d.PreviewBox(); }, shown);
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        label->undo.Clear();
    }
};

TEST_F(PainterlyReach, OilPaintingFromTheMenu) {
    StartLabel();
    Round<FilterOilpictureDlg>(cmd::kFilterOilPaint, "oil", {}, 0, 9,
                               [](FilterOilpictureDlg& d) { return d.Edit(0)->text(); });
    EXPECT_EQ(FilterOilpictureDlg::SharedRecord()[1], 9);
}

TEST_F(PainterlyReach, ThornFromTheMenu) {
    StartLabel();
    Round<FilterThornDlg>(
        cmd::kFilterSpike, "thorn",
        [](FilterThornDlg& d) {
            // Outwards, chosen in the list with the keyboard.
            QComboBox* list = d.DirectionCombo();
            list->setFocus();
            while (list->currentIndex() != 0) QTest::keyClick(list, Qt::Key_Up);
        },
        0, 24,
        [](FilterThornDlg& d) { return d.Edit(0)->text() + "/" + QString::number(d.DirectionCombo()->currentIndex()); });
    EXPECT_EQ(FilterThornDlg::SharedRecord()[1], 24);
    EXPECT_EQ(FilterThornDlg::SharedRecord()[3], 0);
}

TEST_F(PainterlyReach, CarpetFromTheMenu) {
    StartLabel();
    Round<FilterCarpetDlg>(
        cmd::kFilterCarpet, "carpet", [](FilterCarpetDlg& d) { DragSlider(*d.Slider(1), 80); }, 0, 20,
        [](FilterCarpetDlg& d) { return d.Edit(0)->text() + "/" + d.Edit(1)->text(); });
    EXPECT_EQ(FilterCarpetDlg::SharedRecord()[1], 20);
    EXPECT_EQ(FilterCarpetDlg::SharedRecord()[2], 80);
}

TEST_F(PainterlyReach, PenDrawingFromTheMenu) {
    StartLabel();
    Round<FilterGPenDlg>(
        cmd::kFilterPenDrawing, "pen",
        [](FilterGPenDlg& d) {
            // Colour, horizontal: chosen in the lists with the keyboard.
            for (auto [list, index] : {std::pair{d.TypeCombo(), 1}, std::pair{d.DirectionCombo(), 3}}) {
                list->setFocus();
                while (list->currentIndex() != index) QTest::keyClick(list, Qt::Key_Down);
            }
            DragSlider(*d.Slider(0), 70);
        },
        1, 30,
        [](FilterGPenDlg& d) {
            return QString::number(d.TypeCombo()->currentIndex()) + "/" + d.Edit(0)->text() + "/" + d.Edit(1)->text() +
                   "/" + QString::number(d.DirectionCombo()->currentIndex());
        });
    const std::int32_t* r = FilterGPenDlg::SharedRecord();
    EXPECT_EQ((std::vector<int>{r[1], r[2], r[3], r[4]}), (std::vector<int>{1, 70, 30, 3}));
}

TEST_F(PainterlyReach, TornPaperFromTheMenu) {
    StartLabel();
    Round<FilterPileupDlg>(
        cmd::kFilterTornPaper, "torn_paper",
        [](FilterPileupDlg& d) {
            QComboBox* list = d.TypeCombo();
            list->setFocus();
            while (list->currentIndex() != 2) QTest::keyClick(list, Qt::Key_Down);
            QCheckBox* scatter = d.ScatterBox();
            if (!scatter->isChecked()) QTest::mouseClick(scatter, Qt::LeftButton, {}, QPoint(4, scatter->height() / 2));
            EXPECT_TRUE(scatter->isChecked());
        },
        0, 16,
        [](FilterPileupDlg& d) {
            return QString::number(d.TypeCombo()->currentIndex()) + "/" + d.Edit(0)->text() + "/" +
                   QString::number(d.ScatterBox()->isChecked());
        });
    const std::int32_t* r = FilterPileupDlg::SharedRecord();
    EXPECT_EQ((std::vector<int>{r[1], r[2], r[3]}), (std::vector<int>{2, 16, 1}));
    // The ground is the second tool colour the runner handed over.
    FilterColor second;
    WhenModal<FilterPileupDlg>([&](FilterPileupDlg& d) {
        second = d.SecondColor();
        Click<QPushButton>(d, 2);
    });
    Frame().Action(cmd::kFilterTornPaper)->trigger();
    ASSERT_TRUE(WaitFor([&] { return Idle(); }));
    const VQ::WRGBColor ground = PileupGround(r);
    EXPECT_EQ((std::vector<int>{ground.red, ground.green, ground.blue}),
              (std::vector<int>{second.red, second.green, second.blue}));
}

TEST_F(PainterlyReach, WrinklesFromTheMenu) {
    StartLabel();
    Round<FilterWrinklesDlg>(
        cmd::kFilterWrinkle, "wrinkles",
        [](FilterWrinklesDlg& d) {
            DragSlider(*d.Slider(0), 60);
            QCheckBox* smooth = d.SmoothBox();
            if (!smooth->isChecked()) QTest::mouseClick(smooth, Qt::LeftButton, {}, QPoint(4, smooth->height() / 2));
            EXPECT_TRUE(smooth->isChecked());
        },
        1, 5,
        [](FilterWrinklesDlg& d) {
            return d.Edit(0)->text() + "/" + d.Edit(1)->text() + "/" + QString::number(d.SmoothBox()->isChecked());
        });
    const std::int32_t* r = FilterWrinklesDlg::SharedRecord();
    EXPECT_EQ((std::vector<int>{r[1], r[2], r[4]}), (std::vector<int>{60, 5, 1}));
}

// Wrinkles at level 9 on the label, after OK with the preview off: the run
// goes on after the dialog with the status bar's progress, which ends with it.
TEST_F(PainterlyReach, ALongWrinklesRunShowsItsProgress) {
    StartLabel();
    std::int32_t* r = FilterWrinklesDlg::SharedRecord();
    r[1] = 120;
    r[2] = 9;
    r[4] = 1;
    WhenModal<FilterWrinklesDlg>([&](FilterWrinklesDlg& d) { Click<QPushButton>(d, 1); });
    Frame().Action(cmd::kFilterWrinkle)->trigger();
    ExpectProgressShownAndEnded("wrinkles_level9");
}

// Every entry of the filter menu on the background layer, and none in the
// text mode.
TEST_F(PainterlyReach, FilterMenuIsEnabledOnTheBackgroundAndNotInTheTextMode) {
    StartLabel();
    const int all[] = {32818, 32819, 32820, 32821, 32822, 32823, 32824, 32825, 32826, 32827, 32828, 32830,
                       32831, 32832, 32833, 32835, 32836, 32837, 32838, 32839, 32840, 32861, 32862};
    ASSERT_EQ(std::size(all), 23u);
    Frame().UpdateCommandUi();
    for (const int id : all) {
        EXPECT_TRUE(Frame().IsCommandEnabled(id)) << id;
        EXPECT_TRUE(Frame().Action(id)->isEnabled()) << id;
    }
    Frame().ModePane()->Button(mode::kText)->click();
    ASSERT_TRUE(WaitFor([&] { return Frame().State().editMode == mode::kText; }));
    Frame().UpdateCommandUi();
    for (const int id : all) {
        EXPECT_FALSE(Frame().IsCommandEnabled(id)) << id;
        EXPECT_FALSE(Frame().Action(id)->isEnabled()) << id;
    }
}

}  // namespace painterly_filters_reach_test
