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
#include <cmath>
#include <functional>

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
#include "engine/tools/drafter.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "ui/help_route.h"

namespace palette_wnd_test {

using palettes_testing::SaveGrab;

// Fixture: a fresh command bar for each test, with its palette pane and a counter of the tool
// rebuilds the pane causes.
class PaletteWnd : public palettes_testing::PalettesTest {
protected:
    void SetUp() override {
        PalettesTest::SetUp();
        // Resets the shared palette state, so lists and last choices left by an earlier test do
        // not carry over.
        ThePaletteState() = PaletteState();
        bar = std::make_unique<CCommandBar>();
        // Each rebuild bumps the counter; tests compare it before and after a click to see whether
        // a choice went through.
        bar->onToolChanged = [this] { ++rebuilt; };
        pane = bar->PalettePane();
        bar->show();
        // Mode 1590 with tool 1006 is the starting state of every test; the first test expects the
        // brush preview, not the line preview, here.
        bar->SetMode(1590);
        bar->SetTool(1006);
    }
    void TearDown() override {
        // The bar, and with it the pane and its popups, goes before the shared environment is torn
        // down.
        bar.reset();
        PalettesTest::TearDown();
    }
    DataColorParaBase& Colour() { return *bar->CurrentColour(); }
    // Compares only the red, green and blue channels of the record's first colour; IsSecond does
    // the same for the second.
    bool IsDraw(const VQ::WRGBColor& c) {
        const VQ::WRGBColor d = Colour().GetDrawRGB();
        return d.red == c.red && d.green == c.green && d.blue == c.blue;
    }
    bool IsSecond(const VQ::WRGBColor& c) {
        const VQ::WRGBColor d = Colour().GetSecondRGB();
        return d.red == c.red && d.green == c.green && d.blue == c.blue;
    }
    // A left click at (3, 3), inside even a small swatch; its press and release together make one
    // choice.
    void Release(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3)); }

    std::unique_ptr<CCommandBar> bar;
    CPaletteWnd* pane = nullptr;
    int rebuilt = 0;
};

// Channels are 16-bit, with 65535 as full intensity, so the swatch checks below can test red
// alone.
const VQ::WRGBColor kBlack(0, 0, 0), kWhite(65535, 65535, 65535);

TEST_F(PaletteWnd, SwatchesAndBlackAndWhite) {
    ASSERT_NE(bar->CurrentColour(), nullptr);
    EXPECT_TRUE(pane->BrushPreview()->isVisible());
    EXPECT_FALSE(pane->LinePreview()->isVisible());
    EXPECT_EQ(pane->ActiveSwatch(), CPaletteWnd::kFrontSwatch);
    const int before = rebuilt;
    // Clicking the swatch that is already active must not rebuild the tool.
    Release(pane->Swatch(CPaletteWnd::kFrontSwatch));  // already active: nothing
    EXPECT_EQ(rebuilt, before);
    // The back swatch (white) becomes the first colour, black the second.
    Release(pane->Swatch(CPaletteWnd::kBackSwatch));
    EXPECT_EQ(pane->ActiveSwatch(), CPaletteWnd::kBackSwatch);
    EXPECT_TRUE(IsDraw(kWhite));
    EXPECT_TRUE(IsSecond(kBlack));
    // A swatch change exchanges the record's two colours with exactly one rebuild.
    EXPECT_EQ(rebuilt, before + 1);
    // Black and white with the back swatch active: black first, the front turns white.
    pane->Button(CPaletteWnd::kBlackWhite)->click();
    EXPECT_TRUE(IsDraw(kBlack));
    EXPECT_TRUE(IsSecond(kWhite));
    // With the back swatch active, black and white makes the back swatch black (red 0) and the
    // front white.
    EXPECT_EQ(pane->FrontColour().red, 65535);
    EXPECT_EQ(pane->BackColour().red, 0);
    Release(pane->Swatch(CPaletteWnd::kFrontSwatch));
    // With the front swatch active, the same button gives front black and back white.
    pane->Button(CPaletteWnd::kBlackWhite)->click();
    EXPECT_TRUE(IsDraw(kBlack));
    EXPECT_EQ(pane->FrontColour().red, 0);
    EXPECT_EQ(pane->BackColour().red, 65535);
    SaveGrab(pane->grab().toImage(), "palette_pane_raster");
}

TEST_F(PaletteWnd, Opacity) {
    // Each case gives the typed text, the record opacity it must give at once, and the text after
    // focus leaves: 150 is held to 65535 and shown as 100, -5 to 0, and 40 gives 40 * 65535 / 100
    // = 26214.
    struct Case {
        const char* typed;
        int opacity;
        const char* shownAfterLeaving;
    } cases[] = {{"150", 65535, "100"}, {"-5", 0, "0"}, {"40", 40 * 65535 / 100, "40"}};
    for (const Case& c : cases) {
        pane->OpacityEdit()->setText(c.typed);
        EXPECT_EQ(Colour().GetOpacity(), c.opacity) << c.typed;
        // Typing sets the typing flag; the focus-out event below clears it and rewrites the edit
        // with the held percent.
        EXPECT_TRUE(PaletteOpacityTyping());
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(pane->OpacityEdit(), &leave);
        EXPECT_EQ(pane->OpacityEdit()->text(), c.shownAfterLeaving) << c.typed;
        EXPECT_FALSE(PaletteOpacityTyping());
    }
    // The slider keeps the last typed value, rounded: (40 * 65535 + 50) / 100 = 26214, the same as
    // the record here.
    EXPECT_EQ(pane->OpacitySlider()->value[0], (40 * 65535 + 50) / 100);

    // A drag to the middle shows 49 or 50 and applies only at the release.
    FCustomSimpleSlider2* slider = pane->OpacitySlider();
    // Display and record both start at full opacity, so the press at right - 1 lands on the full
    // end of the track.
    pane->SetOpacityDisplay(0, 65535);
    Colour().SetOpacity(65535);
    const FCustomSimpleSlider::Layout l = slider->ComputeLayout();
    const int y = (l.inner.top + l.inner.bottom) / 2;
    const int middle = (l.inner.left + l.inner.right) / 2;
    // The slider's ground is the pane colour.
    EXPECT_EQ(slider->grab().toImage().pixelColor(0, l.inner.top), QColor(0xC1, 0xD3, 0xE1));
    ui_testing::Press(slider, QPoint(l.inner.right - 1, y));
    ui_testing::Move(slider, QPoint(middle, y));
    // During the drag only the figure label follows; the middle of the track maps to about half,
    // so 49 or 50, while the record stays at 65535.
    const int shown = pane->OpacityFigure()->text().toInt();
    EXPECT_TRUE(shown == 49 || shown == 50) << shown;
    EXPECT_EQ(Colour().GetOpacity(), 65535);
    ui_testing::Release(slider, QPoint(middle, y));
    // At the release the record takes the slider's value, within 2000 of 32768.
    EXPECT_EQ(Colour().GetOpacity(), slider->value[0]);
    EXPECT_NEAR(Colour().GetOpacity(), 32768, 2000);
}

// Returns the first visible top-level popup of any kind, or null; tests poll it until a chosen
// popup has closed.
CPopupSelectBase* ShownPopup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<CPopupSelectBase*>(w); p && p->isVisible()) return p;
    return nullptr;
}

TEST_F(PaletteWnd, ColourPopupChoosesAndMarksOnlyListEntries) {
    PaletteState& state = ThePaletteState();
    // Entry 7's colour is made current, so the popup has one list entry it can mark.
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
        // QPointer turns null only once the widget is destroyed, so the test polls until the close
        // has finished.
        QTRY_VERIFY_WITH_TIMEOUT(pane->ColourPopup() == nullptr, 10000);
    }
    pane->Button(CPaletteWnd::kColourButton)->click();
    ASSERT_NE(pane->ColourPopup(), nullptr);
    SaveGrab(pane->ColourPopup()->grab().toImage(), "palette_colour_popup");
    CcColorSampleList* grid = pane->ColourPopup()->ColourPage()->Grid();
    // Press and release on the centre of cell 20 pick that cell's colour.
    QTest::mousePress(grid, Qt::LeftButton, {}, grid->CellRect(20).center());
    QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->CellRect(20).center());
    const PaletteColorEntry chosen = state.colours[20];
    EXPECT_TRUE(IsDraw(VQ::WRGBColor(chosen.red, chosen.green, chosen.blue)));
    // Choosing cell 20 also sets the draw colour and repaints the current swatch, and the popup
    // then closes by itself.
    EXPECT_EQ(state.lastChoice[PaletteState::ColourButton], 20);
    EXPECT_EQ(pane->Swatch(CPaletteWnd::kCurrentSwatch)->Fill()->GetColor()[0], chosen.red);
    QTRY_VERIFY_WITH_TIMEOUT(ShownPopup() == nullptr, 10000);
}

TEST_F(PaletteWnd, BrushAndLinePopups) {
    pane->Button(CPaletteWnd::kBrushButton)->click();
    ASSERT_NE(pane->BrushPopup(), nullptr);
    CcBrushList* list = pane->BrushPopup()->Page()->List();
    // The brush list opens with entry 4 marked; cell 9 gives size 200 in the preview and the
    // record and becomes the current entry.
    EXPECT_EQ(list->GetCurSel(), 4);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->CellRect(9).center());
    EXPECT_EQ(pane->BrushPreview()->Size(), 200.0f);
    EXPECT_EQ(bar->SoftBrush().GetSize(), 200);
    EXPECT_EQ(pane->SoftBrushes().GetCurrent(), 9);
    QTRY_VERIFY_WITH_TIMEOUT(pane->BrushPopup() == nullptr && ShownPopup() == nullptr, 10000);

    // "新規にﾌﾞﾗｼﾊﾟﾀｰﾝを作成する": "初期値" then OK selects the size-16 brush.
    pane->Button(CPaletteWnd::kBrushButton)->click();
    ASSERT_NE(pane->BrushPopup(), nullptr);
    // Queued before the click, because the new brush dialog runs inside the click call; the
    // zero-delay timer fires in the dialog's own event loop, presses the defaults button and
    // accepts.
    QTimer::singleShot(0, pane, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<CNewBrushDlg*>(w)) {
                dialog->DefaultsButton()->click();
                dialog->accept();
            }
    });
    pane->BrushPopup()->Page()->NewButton()->click();
    // The default brush of size 16 is entry 4, so the current entry goes back there.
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
    // In mode 1593 the brush button opens no popup at all.
    bar->SetMode(1593);
    pane->Button(CPaletteWnd::kBrushButton)->click();
    EXPECT_EQ(ShownPopup(), nullptr);
}

// The shape layer: the pane changes the selected figures of a real engine's
// vector edit context and follows them.
class PaletteFigures : public PaletteWnd {
protected:
    void SetUp() override {
        PaletteWnd::SetUp();
        // The pane finds the selection through the drafter's layer; the host callbacks hand out
        // the label's address as undo owner and count change marks.
        engine.drafter->layer = &vectors;
        pane->selectionHost.engine = [this]() -> VQ::Pinsel* { return &engine; };
        pane->selectionHost.label = [this]() -> VQ::Pinsel::Owner { return &label; };
        pane->selectionHost.changed = [this] { ++changed; };
        bar->SetMode(1592);
        bar->SetTool(1061);
        // A figure with a red outline of width 3 and a blue fill at 40 %, selected.
        auto pt = [this](float x, float y) {
            auto* p = new VQ::FStroke::Pt(&vectors, {x, y});
            vectors.Insert(p);
            return p;
        };
        figure = new VQ::FStroke::UnitBez(pt(10, 10), pt(20, 20), pt(30, 30), pt(40, 40), &vectors);
        vectors.Insert(figure);
        auto* colour = new VQ::FStroke::AttrColor;
        colour->SetLine(new VQ::FStroke::CatColor(VQ::FColor(kRed)));
        colour->SetFill(new VQ::FStroke::CatColor(VQ::FColor(kBlue)));
        // Half widths of 1.5 each make the line width of 3 that the first test reads back.
        colour->firstHalfWidth = colour->secondHalfWidth = 1.5f;
        colour->opacity = 0.4f;
        vectors.Insert(colour);
        figure->SetAttr(colour, 0);
        // Selects the figure; what SetActive returns is deleted at once, here and at the later
        // calls.
        delete vectors.SetActive(figure, false, false);
    }
    void TearDown() override {
        // Clears the callbacks so the pane, destroyed with the bar below, cannot call back into
        // this fixture.
        pane->selectionHost = {};
        // Drops the recorded undo groups and unbinds the layer before the bar and the members go.
        engine.groups.clear();
        engine.drafter->layer = nullptr;
        PaletteWnd::TearDown();
    }
    VQ::FStroke::AttrColor& FigureColour() { return static_cast<VQ::FStroke::AttrColor&>(*figure->GetAttribute(0)); }
    // True only for a plain colour paint with matching channels; a null paint or any other kind
    // gives false.
    static bool Paints(const VQ::FStroke::Cat* paint, const VQ::WRGBColor& c) {
        const auto* plain = dynamic_cast<const VQ::FStroke::CatColor*>(paint);
        return plain && plain->rgb.red == c.red && plain->rgb.green == c.green && plain->rgb.blue == c.blue;
    }
    static bool Same(const VQ::WRGBColor& a, const VQ::WRGBColor& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }

    static inline const VQ::WRGBColor kRed{65535, 0, 0}, kBlue{0, 0, 65535}, kGreen{0, 65535, 0};
    VQ::testing_tools::HostEngine engine;
    VQ::FStroke::Basis vectors{nullptr, -1};
    VQ::FStroke::UnitBez* figure = nullptr;
    // Only its address matters: the undo steps must carry it as their owner.
    int label = 0;
    int changed = 0;
};

TEST_F(PaletteFigures, FollowsTheSelectionTheFillBeforeTheLine) {
    // After an idle refresh the blue fill, not the red line, sets the current colour, the front
    // swatch and the record; opacity 0.4 shows as 40 and gives static_cast<int>(0.4f * 65535.0) =
    // 26214, and half widths of 1.5 + 1.5 give width 3.
    bar->IdleRefresh();
    EXPECT_TRUE(Same(pane->CurrentColour(), kBlue));
    EXPECT_TRUE(Same(pane->FrontColour(), kBlue));
    EXPECT_TRUE(IsDraw(kBlue));
    EXPECT_EQ(pane->OpacityFigure()->text(), "40");
    EXPECT_EQ(Colour().GetOpacity(), static_cast<int>(0.4f * 65535.0));
    EXPECT_EQ(pane->LinePreview()->GetWidth(), 3.0f);
    EXPECT_EQ(bar->LineRecord().GetSize(), 3);
    EXPECT_TRUE(engine.groups.empty()) << "reading changes nothing";

    // While the user types, the figures keep what is typed; the record
    // still follows the selection.
    pane->OpacityEdit()->setText("70");
    // While the edit is typed into, a refresh keeps 70 in the label but moves the record to 0.2,
    // that is 13107; after focus leaves, the next refresh shows 20.
    FigureColour().opacity = 0.2f;
    pane->RefreshFromSelection();
    EXPECT_EQ(pane->OpacityFigure()->text(), "70");
    EXPECT_EQ(Colour().GetOpacity(), static_cast<int>(0.2f * 65535.0));
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(pane->OpacityEdit(), &leave);
    pane->RefreshFromSelection();
    EXPECT_EQ(pane->OpacityFigure()->text(), "20");

    // Values from a damaged file are held to their ranges; NaN is left out.
    struct Damaged {
        float opacity, halfWidth;
        const char* shown;
        float width;
    } const damaged[] = {{5.0f, 1e30f, "100", 10000.0f}, {-1.0f, -3.0f, "0", 0.0f},
                         {std::nanf(""), std::nanf(""), "0", 0.0f}};
    for (const Damaged& d : damaged) {
        FigureColour().opacity = d.opacity;
        FigureColour().firstHalfWidth = FigureColour().secondHalfWidth = d.halfWidth;
        pane->RefreshFromSelection();
        EXPECT_EQ(pane->OpacityFigure()->text(), d.shown) << d.opacity;
        EXPECT_EQ(pane->LinePreview()->GetWidth(), d.width) << d.halfWidth;
        EXPECT_EQ(bar->LineRecord().GetSize(), static_cast<int>(d.width));
    }

    // Other modes leave the pane as it is.
    bar->SetMode(1590);
    const VQ::WRGBColor shown = pane->CurrentColour();
    ASSERT_FALSE(Same(shown, kBlue));
    pane->RefreshFromSelection();
    EXPECT_TRUE(Same(pane->CurrentColour(), shown));
    EXPECT_EQ(pane->OpacityFigure()->text(), "100");
}

TEST_F(PaletteFigures, EachChoiceIsOneUndoStepOfTheSelection) {
    FCustomSimpleSlider2* slider = pane->OpacitySlider();
    const FCustomSimpleSlider::Layout l = slider->ComputeLayout();
    const int y = (l.inner.top + l.inner.bottom) / 2;
    // Each case makes one choice on the selected figure; the loop then expects one undo group
    // owned by the label, one change mark and the figure's new state.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> done;
    } const cases[] = {
        {"colour", [&] { pane->ApplyColor(CPaletteWnd::kColourButton, kGreen); },
         [&] { return Paints(FigureColour().line, kGreen) && Paints(FigureColour().fill, kGreen); }},
        {"back swatch", [&] { Release(pane->Swatch(CPaletteWnd::kBackSwatch)); },
         [&] { return Paints(FigureColour().fill, kWhite); }},
        {"black and white", [&] { pane->Button(CPaletteWnd::kBlackWhite)->click(); },
         [&] { return Paints(FigureColour().fill, kBlack) && Paints(FigureColour().line, kBlack); }},
        {"typed opacity", [&] { pane->OpacityEdit()->setText("25"); },
         [&] { return std::abs(FigureColour().opacity - 0.25f) < 1e-6f; }},
        {"slider", [&] {
             // Dragged from the full end to near the left end; the check inside confirms that no
             // group appears before the release.
             ui_testing::Press(slider, QPoint(l.inner.right - 1, y));
             ui_testing::Move(slider, QPoint(l.inner.left + 2, y));
             EXPECT_EQ(engine.groups.size(), 0u) << "applied only at the release";
             ui_testing::Release(slider, QPoint(l.inner.left + 2, y));
         },
         [&] { return FigureColour().opacity == static_cast<float>(slider->value[0]) / 65535.0f; }},
        {"line width", [&] {
             pane->Button(CPaletteWnd::kBrushButton)->click();
             ASSERT_NE(pane->LinePopup(), nullptr);
             CcBrushList* lines = pane->LinePopup()->Page()->List();
             // Line cell 3, width 8, writes half widths of 4 to the figure.
             QTest::mouseClick(lines, Qt::LeftButton, {}, lines->CellRect(3).center());
         },
         [&] { return FigureColour().firstHalfWidth == 4.0f && FigureColour().secondHalfWidth == 4.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Groups are cleared before each case, so the count shows that one choice makes exactly
        // one step.
        engine.groups.clear();
        const int marked = changed;
        c.act();
        ASSERT_EQ(engine.groups.size(), 1u);
        EXPECT_EQ(engine.owners.back(), &label);
        EXPECT_EQ(changed, marked + 1);
        EXPECT_TRUE(c.done());
    }
    QTRY_VERIFY_WITH_TIMEOUT(ShownPopup() == nullptr, 10000);
    // Undone one by one, newest first, the figure is as it was.
    engine.groups.clear();
    // After the cases the fill is black; green is applied as one group, Undo(true) brings black
    // back, and Undo(false) applies green again.
    pane->ApplyColor(CPaletteWnd::kColourButton, kGreen);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups[0]->Undo(true);
    EXPECT_TRUE(Paints(FigureColour().fill, kBlack));
    engine.groups[0]->Undo(false);
    EXPECT_TRUE(Paints(FigureColour().fill, kGreen));

    // Nothing is selected, or the raster mode: the records change, the
    // figures do not.
    engine.groups.clear();
    // With nothing selected the colour still reaches the record but makes no group; after
    // reselecting, mode 1590 also leaves the fill green.
    delete vectors.DeactivateAll(false);
    pane->ApplyColor(CPaletteWnd::kColourButton, kRed);
    EXPECT_TRUE(IsDraw(kRed));
    delete vectors.SetActive(figure, false, false);
    bar->SetMode(1590);
    pane->ApplyColor(CPaletteWnd::kColourButton, kBlue);
    pane->OpacityEdit()->setText("10");
    EXPECT_TRUE(engine.groups.empty());
    EXPECT_TRUE(Paints(FigureColour().fill, kGreen));
    // Without a layer bound nothing happens either.
    bar->SetMode(1592);
    // With the drafter's layer unbound, mode 1592 adds no group either; the layer is bound again
    // for teardown.
    engine.drafter->layer = nullptr;
    pane->ApplyColor(CPaletteWnd::kColourButton, kRed);
    EXPECT_TRUE(engine.groups.empty());
    engine.drafter->layer = &vectors;
}

TEST_F(PaletteFigures, FillsANewFrameAttributeAndAnswersItsHelp) {
    // Green and line cell 3 (width 8) set what the new frame attribute should take.
    pane->ApplyColor(CPaletteWnd::kColourButton, kGreen);
    pane->Button(CPaletteWnd::kBrushButton)->click();
    ASSERT_NE(pane->LinePopup(), nullptr);
    CcBrushList* lines = pane->LinePopup()->Page()->List();
    QTest::mouseClick(lines, Qt::LeftButton, {}, lines->CellRect(3).center());  // width 8
    QTRY_VERIFY_WITH_TIMEOUT(ShownPopup() == nullptr, 10000);
    struct Case {
        const char* typed;
        float opacity;
    } const cases[] = {{"150", 1.0f}, {"-5", 0.0f}, {"35", 0.35f}};
    // Each typed opacity is held to 0 to 1 in the attribute: 150 gives 1, -5 gives 0, 35 gives
    // 0.35; the line is green, there is no fill, each half is 4 and only the opacity bit is in the
    // change mask.
    for (const Case& c : cases) {
        pane->OpacityEdit()->setText(c.typed);
        VQ::FStroke::AttrColor attribute;
        pane->FillColorAttribute(attribute);
        EXPECT_TRUE(Paints(attribute.line, kGreen)) << c.typed;
        EXPECT_EQ(attribute.fill, nullptr);
        EXPECT_FLOAT_EQ(attribute.firstHalfWidth, 4.0f);
        EXPECT_FLOAT_EQ(attribute.secondHalfWidth, 4.0f);
        EXPECT_FLOAT_EQ(attribute.opacity, c.opacity) << c.typed;
        EXPECT_EQ(attribute.changeMask, VQ::FStroke::AttrColor::MaskOpacity);
    }
    // Every point of the pane, its buttons included, answers dialog 133.
    const std::uint32_t help = help_route::kWindowHelpBase + 133;
    for (QWidget* w : std::initializer_list<QWidget*>{pane->Button(CPaletteWnd::kColourButton),
                                                      pane->Swatch(CPaletteWnd::kFrontSwatch), pane->OpacitySlider()})
        EXPECT_EQ(help_route::HitTestHelpId(w, w->rect().center()), help) << w->objectName().toStdString();
    EXPECT_EQ(help_route::HitTestHelpId(pane, QPoint(2, 50)), help);
}

}  // namespace palette_wnd_test
