// The palette pane in the command bar, on the bar's records: swatches, black and white,
// opacity, the colour, brush and line popups and the new brush dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "palettes/bar/command_bar.h"
#include "palettes/bar/palette_state.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/colours/brush_lists.h"
#include "palettes/colours/colour_fill.h"
#include "palettes/colours/colour_pages.h"
#include "palettes/colours/colour_sample_list.h"
#include "palettes/colours/palette_previews.h"
#include "palettes/colours/popup_selectors.h"
#include "palettes/testing/palettes_test_env.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/custom_slider.h"
#include "ui/testing/control_events.h"

namespace palette_wnd_test {

using palettes_testing::SaveGrab;

class PaletteWnd : public palettes_testing::PalettesTest {
protected:
    void SetUp() override {
        PalettesTest::SetUp();
        ThePaletteState() = PaletteState();
        bar = std::make_unique<CCommandBar>();
        bar->onToolChanged = [this] { ++rebuilt; };
        pane = bar->PalettePane();
        bar->show();
        bar->SetMode(1590);
        bar->SetTool(1006);
    }
    void TearDown() override {
        bar.reset();
        PalettesTest::TearDown();
    }
    DataColorParaBase& Colour() { return *bar->CurrentColour(); }
    bool IsDraw(const VQ::WRGBColor& c) {
        const VQ::WRGBColor d = Colour().GetDrawRGB();
        return d.red == c.red && d.green == c.green && d.blue == c.blue;
    }
    bool IsSecond(const VQ::WRGBColor& c) {
        const VQ::WRGBColor d = Colour().GetSecondRGB();
        return d.red == c.red && d.green == c.green && d.blue == c.blue;
    }
    void Release(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3)); }

    std::unique_ptr<CCommandBar> bar;
    CPaletteWnd* pane = nullptr;
    int rebuilt = 0;
};

const VQ::WRGBColor kBlack(0, 0, 0), kWhite(65535, 65535, 65535);

TEST_F(PaletteWnd, SwatchesAndBlackAndWhite) {
    ASSERT_NE(bar->CurrentColour(), nullptr);
    EXPECT_TRUE(pane->BrushPreview()->isVisible());
    EXPECT_FALSE(pane->LinePreview()->isVisible());
    EXPECT_EQ(pane->ActiveSwatch(), CPaletteWnd::kFrontSwatch);
    const int before = rebuilt;
    Release(pane->Swatch(CPaletteWnd::kFrontSwatch));  // already active: nothing
    EXPECT_EQ(rebuilt, before);
    // The back swatch (white) becomes the first colour, black the second.
    Release(pane->Swatch(CPaletteWnd::kBackSwatch));
    EXPECT_EQ(pane->ActiveSwatch(), CPaletteWnd::kBackSwatch);
    EXPECT_TRUE(IsDraw(kWhite));
    EXPECT_TRUE(IsSecond(kBlack));
    EXPECT_EQ(rebuilt, before + 1);
    // Black and white with the back swatch active: black first, the front turns white.
    pane->Button(CPaletteWnd::kBlackWhite)->click();
    EXPECT_TRUE(IsDraw(kBlack));
    EXPECT_TRUE(IsSecond(kWhite));
    EXPECT_EQ(pane->FrontColour().red, 65535);
    EXPECT_EQ(pane->BackColour().red, 0);
    Release(pane->Swatch(CPaletteWnd::kFrontSwatch));
    pane->Button(CPaletteWnd::kBlackWhite)->click();
    EXPECT_TRUE(IsDraw(kBlack));
    EXPECT_EQ(pane->FrontColour().red, 0);
    EXPECT_EQ(pane->BackColour().red, 65535);
    SaveGrab(pane->grab().toImage(), "palette_pane_raster");
}

TEST_F(PaletteWnd, Opacity) {
    struct Case {
        const char* typed;
        int opacity;
        const char* shownAfterLeaving;
    } cases[] = {{"150", 65535, "100"}, {"-5", 0, "0"}, {"40", 40 * 65535 / 100, "40"}};
    for (const Case& c : cases) {
        pane->OpacityEdit()->setText(c.typed);
        EXPECT_EQ(Colour().GetOpacity(), c.opacity) << c.typed;
        EXPECT_TRUE(PaletteOpacityTyping());
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(pane->OpacityEdit(), &leave);
        EXPECT_EQ(pane->OpacityEdit()->text(), c.shownAfterLeaving) << c.typed;
        EXPECT_FALSE(PaletteOpacityTyping());
    }
    EXPECT_EQ(pane->OpacitySlider()->value[0], (40 * 65535 + 50) / 100);

    // A drag to the middle shows 49 or 50 and applies only at the release.
    FCustomSimpleSlider2* slider = pane->OpacitySlider();
    pane->SetOpacityDisplay(0, 65535);
    Colour().SetOpacity(65535);
    const FCustomSimpleSlider::Layout l = slider->ComputeLayout();
    const int y = (l.inner.top + l.inner.bottom) / 2;
    const int middle = (l.inner.left + l.inner.right) / 2;
    // The slider's ground is the pane colour.
    EXPECT_EQ(slider->grab().toImage().pixelColor(0, l.inner.top), QColor(0xC1, 0xD3, 0xE1));
    ui_testing::Press(slider, QPoint(l.inner.right - 1, y));
    ui_testing::Move(slider, QPoint(middle, y));
    const int shown = pane->OpacityFigure()->text().toInt();
    EXPECT_TRUE(shown == 49 || shown == 50) << shown;
    EXPECT_EQ(Colour().GetOpacity(), 65535);
    ui_testing::Release(slider, QPoint(middle, y));
    EXPECT_EQ(Colour().GetOpacity(), slider->value[0]);
    EXPECT_NEAR(Colour().GetOpacity(), 32768, 2000);
}

CPopupSelectBase* ShownPopup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<CPopupSelectBase*>(w); p && p->isVisible()) return p;
    return nullptr;
}

TEST_F(PaletteWnd, ColourPopupChoosesAndMarksOnlyListEntries) {
    PaletteState& state = ThePaletteState();
    const PaletteColorEntry eighth = state.colours[7];
    pane->ApplyColor(CPaletteWnd::kColourButton, VQ::WRGBColor(eighth.red, eighth.green, eighth.blue));
    struct Case {
        LastChoiceIndex last;
        int marked;
    } cases[] = {{7, 7}, {static_cast<LastChoiceIndex>(0x80000003u), -1}, {200, -1}, {20, -1}};
    for (const Case& c : cases) {
        state.lastChoice[PaletteState::ColourButton] = c.last;
        pane->Button(CPaletteWnd::kColourButton)->click();
        ASSERT_NE(pane->ColourPopup(), nullptr);
        EXPECT_EQ(pane->ColourPopup()->ColourPage()->Samples().GetCurSel(), c.marked) << c.last;
        pane->ColourPopup()->close();
        QTRY_VERIFY_WITH_TIMEOUT(pane->ColourPopup() == nullptr, 10000);
    }
    pane->Button(CPaletteWnd::kColourButton)->click();
    ASSERT_NE(pane->ColourPopup(), nullptr);
    SaveGrab(pane->ColourPopup()->grab().toImage(), "palette_colour_popup");
    CcColorSampleList* grid = pane->ColourPopup()->ColourPage()->Grid();
    QTest::mousePress(grid, Qt::LeftButton, {}, grid->CellRect(20).center());
    QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->CellRect(20).center());
    const PaletteColorEntry chosen = state.colours[20];
    EXPECT_TRUE(IsDraw(VQ::WRGBColor(chosen.red, chosen.green, chosen.blue)));
    EXPECT_EQ(state.lastChoice[PaletteState::ColourButton], 20);
    EXPECT_EQ(pane->Swatch(CPaletteWnd::kCurrentSwatch)->Fill()->GetColor()[0], chosen.red);
    QTRY_VERIFY_WITH_TIMEOUT(ShownPopup() == nullptr, 10000);
}

TEST_F(PaletteWnd, BrushAndLinePopups) {
    pane->Button(CPaletteWnd::kBrushButton)->click();
    ASSERT_NE(pane->BrushPopup(), nullptr);
    CcBrushList* list = pane->BrushPopup()->Page()->List();
    EXPECT_EQ(list->GetCurSel(), 4);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->CellRect(9).center());
    EXPECT_EQ(pane->BrushPreview()->Size(), 200.0f);
    EXPECT_EQ(bar->SoftBrush().GetSize(), 200);
    EXPECT_EQ(pane->SoftBrushes().GetCurrent(), 9);
    QTRY_VERIFY_WITH_TIMEOUT(pane->BrushPopup() == nullptr && ShownPopup() == nullptr, 10000);

    // "新規にﾌﾞﾗｼﾊﾟﾀｰﾝを作成する": "初期値" then OK selects the size-16 brush.
    pane->Button(CPaletteWnd::kBrushButton)->click();
    ASSERT_NE(pane->BrushPopup(), nullptr);
    QTimer::singleShot(0, pane, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<CNewBrushDlg*>(w)) {
                dialog->DefaultsButton()->click();
                dialog->accept();
            }
    });
    pane->BrushPopup()->Page()->NewButton()->click();
    EXPECT_EQ(pane->SoftBrushes().GetCurrent(), 4);
    EXPECT_EQ(pane->BrushPreview()->Size(), 16.0f);
    EXPECT_EQ(bar->SoftBrush().GetSize(), 16);
    QTRY_VERIFY_WITH_TIMEOUT(ShownPopup() == nullptr, 10000);

    // The shape layer opens the line popup; the text layer nothing.
    bar->SetMode(1592);
    bar->SetTool(1062);
    EXPECT_TRUE(pane->LinePreview()->isVisible());
    pane->Button(CPaletteWnd::kBrushButton)->click();
    ASSERT_NE(pane->LinePopup(), nullptr);
    CcBrushList* lines = pane->LinePopup()->Page()->List();
    QTest::mouseClick(lines, Qt::LeftButton, {}, lines->CellRect(3).center());
    EXPECT_EQ(bar->LineRecord().GetSize(), 8);
    EXPECT_EQ(pane->LinePreview()->GetWidth(), 8.0f);
    QTRY_VERIFY_WITH_TIMEOUT(ShownPopup() == nullptr, 10000);
    SaveGrab(pane->grab().toImage(), "palette_pane_shape");
    bar->SetMode(1593);
    pane->Button(CPaletteWnd::kBrushButton)->click();
    EXPECT_EQ(ShownPopup(), nullptr);
}

}  // namespace palette_wnd_test
