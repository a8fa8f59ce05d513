// The palette pane's text row in the command bar, without a label: its
// buttons, menus and previews, the popup's marks for remembered choices,
// the gradation editor behind "new gradation", and what a new text gets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QPushButton>
#include <QTimer>

#include "engine/core/paint_value.h"
#include "engine/vector/attribute_summary.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/palette_state.h"
#include "palettes/bar/palette_text_row.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/colours/colour_fill.h"
#include "palettes/colours/colour_pages.h"
#include "palettes/colours/colour_sample_list.h"
#include "palettes/colours/decoration_dlgs.h"
#include "palettes/colours/palette_previews.h"
#include "palettes/colours/popup_selectors.h"
#include "palettes/testing/palettes_test_env.h"
#include "ui/colour_choice.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/gradation_editor_route.h"
#include "ui/testing/test_scoped_timer.h"

namespace palette_text_row_test {

using palettes_testing::SaveGrab;
using Row = PaletteTextRow;

// Builds a two-stop gradation with the given angle; these tests tell gradations apart only by
// angle, so the fixture's four presets carry angles 0, 10, 20 and 30.
VQ::GradDefinition Ramp(std::uint16_t from, std::uint16_t to, std::int32_t angle = 0) {
    VQ::GradDefinition d;
    d.angle = angle;
    d.stops.Add(VQ::GradStop{from, 0, 0, 0, 0});
    d.stops.Add(VQ::GradStop{to, to, 0, 1000, 0});
    return d;
}

// Builds a real command bar and puts it in mode 1593 with tool 1070, the one mode in which the
// pane shows its text row; rebuilt counts the bar's tool-change callbacks.
class TextRow : public palettes_testing::PalettesTest {
protected:
    void SetUp() override {
        PalettesTest::SetUp();
        // ThePaletteState hands out shared state that outlives each test, so it is reset first;
        // otherwise one test's remembered choices and edited presets would reach the next.
        ThePaletteState() = PaletteState();
        for (int i = 0; i < 4; ++i) {
            const VQ::GradDefinition d = Ramp(static_cast<std::uint16_t>(1000 * i), 60000, 10 * i);
            ThePaletteState().presets[static_cast<std::size_t>(i)].SetDefinition(&d);
        }
        bar = std::make_unique<CCommandBar>();
        bar->onToolChanged = [this] { ++rebuilt; };
        pane = bar->PalettePane();
        row = pane->TextRow();
        bar->show();
        // The mode comes before the tool because the pane shows the text row only while the mode
        // is 1593.
        bar->SetMode(1593);
        bar->SetTool(1070);
    }
    // Removes any gradation editor a test installed so it can't answer for a later test, and ends
    // the polling timers before the bar and its widgets are destroyed.
    void TearDown() override {
        gradation_editor::SetEditor({});
        ui_testing::EndTestScopedTimers();
        bar.reset();
        PalettesTest::TearDown();
    }

    std::unique_ptr<CCommandBar> bar;
    CPaletteWnd* pane = nullptr;
    PaletteTextRow* row = nullptr;
    int rebuilt = 0;
};

// The menu's item with the text, clicked once the menu is up.
QTimer* ClickMenuItemWhenShown(const QString& text, QPoint* shownAt) {
    // Clicking the menu button returns only once its menu is done, so the item is found and
    // clicked from this 10 ms timer while the menu runs; the timer stops itself after the click,
    // which callers check with isActive.
    QTimer* timer = ui_testing::TestScopedTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text, shownAt] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu || !menu->isVisible()) continue;
            for (QAction* a : menu->actions())
                if (a->text() == text) {
                    // The menu's place is recorded before the click so callers can check where it
                    // opened.
                    if (shownAt) *shownAt = menu->pos();
                    timer->stop();
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    return;
                }
        }
    });
    timer->start();
    return timer;
}

void ClickMenuButton(CMenuButton* b) {
    // The button takes a press only after the pointer hovered it.
    QTest::mouseMove(b, QPoint(5, 5));
    // A move event is also sent straight to the button, so it sees the pointer over it before the
    // press.
    QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), b->mapToGlobal(QPointF(6, 6)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(b, &move);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, 6));
}

// Eight controls: four buttons in one row and four previews under them, each 45 pixels wide.
TEST_F(TextRow, ShownOnlyInTheTextLayerAtItsPlaces) {
    for (int id = Row::kTextButton; id <= Row::kUnderlineButton; ++id) {
        EXPECT_TRUE(row->Button(id)->isVisible()) << id;
        // The buttons sit 46 pixels apart, so the underline button, three after the text button,
        // starts at 1 + 46 * 3 = 139.
        EXPECT_EQ(row->Button(id)->geometry(), QRect(1 + 46 * (id - Row::kTextButton), 4, 45, 17)) << id;
        EXPECT_EQ(row->Button(id)->GetBitmapId(), id);
    }
    const int lefts[] = {1, 47, 93, 139};
    for (int id = Row::kTextPreview; id <= Row::kUnderlinePreview; ++id)
        EXPECT_EQ(row->Preview(id)->geometry(), QRect(lefts[id - Row::kTextPreview], 25, 45, 20)) << id;
    // The defaults: text colour switchable and on, the others off; shadow 7 and 7, thickness 1.
    EXPECT_TRUE(row->TextPreview()->IsSwitchable());
    EXPECT_TRUE(row->TextPreview()->IsOn());
    EXPECT_FALSE(row->ShadowPreview()->IsOn());
    EXPECT_EQ(row->ShadowPreview()->offsetX, 7);
    EXPECT_EQ(row->EdgingPreview()->Thickness(), 1);
    EXPECT_FALSE(row->UnderlinePreview()->IsOn());
    EXPECT_FALSE(pane->Button(CPaletteWnd::kColourButton)->isVisible());
    SaveGrab(pane->grab().toImage(), "palette_pane_text");
    // The button's picture: its normal cell drawn, not the pane's ground.
    const QImage button = row->Button(Row::kShadowButton)->grab().toImage();
    // This is the colour the pane's paintEvent fills its ground with, so a button showing it drew
    // nothing of its own.
    EXPECT_NE(button.pixelColor(20, 8), QColor(193, 211, 225));
    // Mode 1590 hides all eight controls of the text row.
    bar->SetMode(1590);
    bar->SetTool(1006);
    for (int id = Row::kTextButton; id <= Row::kUnderlinePreview; ++id)
        EXPECT_FALSE((id <= Row::kUnderlineButton ? static_cast<QWidget*>(row->Button(id)) : row->Preview(id))->isVisible())
            << id;
}

TEST_F(TextRow, MenusSetThePreviewsAndCustomDialogsStartFromThem) {
    // The real menu, one pixel below the button's lower left corner.
    QPoint shownAt;
    CMenuButton* shadowButton = row->Button(Row::kShadowButton);
    // The shadow menu's item is found by its text and clicked once the menu is up.
    QTimer* far = ClickMenuItemWhenShown(QString::fromUtf8("遠"), &shownAt);
    ClickMenuButton(shadowButton);
    EXPECT_FALSE(far->isActive());
    // The menu opens at the button's lower left corner in global coordinates, that is at (0,
    // height) mapped out of the button.
    EXPECT_EQ(shownAt, shadowButton->mapToGlobal(QPoint(0, shadowButton->height())));
    EXPECT_TRUE(row->ShadowPreview()->IsOn());
    EXPECT_EQ(row->ShadowPreview()->offsetX, 30);
    EXPECT_EQ(row->ShadowPreview()->offsetY, 30);
    QTimer* thick = ClickMenuItemWhenShown(QString::fromUtf8("太"), nullptr);
    ClickMenuButton(row->Button(Row::kUnderlineButton));
    EXPECT_FALSE(thick->isActive());
    EXPECT_TRUE(row->UnderlinePreview()->IsOn());
    EXPECT_EQ(row->UnderlinePreview()->Thickness(), 10);

    // A thickness of -1 marks a shadow command, whose x and y offsets are checked instead of a
    // thickness.
    struct Case {
        int command;
        int x, y, thickness;  // what the preview shows after
    } cases[] = {{Row::kShadowNear, 7, 7, -1}, {Row::kShadowMiddle, 15, 15, -1}, {Row::kEdgingThin, 0, 0, 1},
                 {Row::kEdgingMiddle, 0, 0, 4}, {Row::kEdgingThick, 0, 0, 10}, {Row::kUnderlineMiddle, 0, 0, 4}};
    for (const Case& c : cases) {
        row->Command(c.command);
        if (c.thickness < 0) {
            EXPECT_EQ(row->ShadowPreview()->offsetX, c.x) << c.command;
            EXPECT_EQ(row->ShadowPreview()->offsetY, c.y) << c.command;
        } else {
            // Commands below kUnderlineThin in the enum belong to the edging preview.
            CcEdgeFrame* p = c.command < Row::kUnderlineThin ? row->EdgingPreview() : row->UnderlinePreview();
            EXPECT_EQ(p->Thickness(), c.thickness) << c.command;
            EXPECT_TRUE(p->IsOn());
        }
    }

    // The custom dialogs start with the preview's values; OK takes theirs,
    // cancel nothing.
    const auto answer = [](bool ok, int a, int b, int* seenA, int* seenB) {
        QTimer* timer = ui_testing::TestScopedTimer();
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [=] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* s = dynamic_cast<CShadowCustomDlg*>(modal)) {
                timer->stop();
                *seenA = s->X();
                *seenB = s->Y();
                s->SetOffsets(a, b);
                ok ? s->accept() : s->reject();
            } else if (auto* e = dynamic_cast<CEdgeCustomDlg*>(modal)) {
                timer->stop();
                *seenA = e->Thickness();
                e->SetThickness(a);
                ok ? e->accept() : e->reject();
            }
        });
        timer->start();
    };
    int seenA = 0, seenB = 0;
    answer(true, 12, -5, &seenA, &seenB);
    row->Command(Row::kShadowCustom);
    // The dialog opened with 15 and 15, because the last shadow command in the cases was the
    // middle one.
    EXPECT_EQ(seenA, 15);
    EXPECT_EQ(seenB, 15);
    EXPECT_EQ(row->ShadowPreview()->offsetX, 12);
    EXPECT_EQ(row->ShadowPreview()->offsetY, -5);
    answer(false, 40, 40, &seenA, &seenB);
    row->Command(Row::kShadowCustom);
    // Cancelled, so the offsets keep the 12 and -5 of the accepted dialog before.
    EXPECT_EQ(row->ShadowPreview()->offsetX, 12);
    answer(true, 6, 0, &seenA, &seenB);
    row->Command(Row::kEdgingCustom);
    // The edging dialog opened on 10, left by the thick command, the last edging command in the
    // cases.
    EXPECT_EQ(seenA, 10);
    EXPECT_EQ(row->EdgingPreview()->Thickness(), 6);
    answer(false, 9, 0, &seenA, &seenB);
    row->Command(Row::kUnderlineCustom);
    // The underline dialog opened on 4 from the middle command; cancelled, the preview keeps 4,
    // not 9.
    EXPECT_EQ(seenA, 4);
    EXPECT_EQ(row->UnderlinePreview()->Thickness(), 4);
    SaveGrab(pane->grab().toImage(), "palette_text_row_menus");
}

// A plain PaletteState, without the fixture, with only the fourth preset defined; each case gives
// the remembered choice and what the preview shows.
TEST(TextPopupIndexRules, MarksOnlyWhatThePreviewShows) {
    PaletteState state;
    const VQ::GradDefinition a = Ramp(0, 65535), b = Ramp(0, 65535, 45);
    state.presets[3].SetDefinition(&a);
    const PaletteColorEntry eighth = state.colours[7];
    // The fill is built from the eighth entry's own channels, so the first case sees a preview
    // whose colour equals entry 7.
    CColorSimple colour(eighth.red | static_cast<std::uint32_t>(eighth.green) << 16, eighth.blue | 0xFFFF0000u);
    CColorVemoGrad shownA, shownB, shownEmpty;
    shownA.preset.SetDefinition(&a);
    shownB.preset.SetDefinition(&b);
    // Preset choices are held as kLastChoicePreset plus the preset's index, here the fourth
    // preset.
    const LastChoiceIndex fourth = kLastChoicePreset + 3;
    struct Case {
        const char* what;
        LastChoiceIndex last;
        CColorBase* fill;
        LastChoiceIndex marked;
    } cases[] = {
        {"the eighth colour shown", 7, &colour, 7},
        {"another colour remembered", 8, &colour, -1},
        {"black remembered, nothing shown", 15, nullptr, 15},
        {"black remembered, a gradation shown", 15, &shownA, 15},
        {"a colour beyond the list", 200, &colour, -1},
        {"the fourth preset shown", fourth, &shownA, fourth},
        {"another gradation shown", fourth, &shownB, -1},
        {"a colour shown", fourth, &colour, -1},
        {"an empty gradation shown", fourth, &shownEmpty, -1},
        {"an empty preset", kLastChoicePreset + 5, &shownA, -1},
        {"a preset beyond the 48", kLastChoicePreset + 48, &shownA, -1},
        {"none", -1, &colour, -1},
        {"a negative that is no preset", -7, &colour, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(TextPopupIndex(c.last, c.fill, state.colours, state.presets), c.marked) << c.what;
}

// The edging preview starts with no fill, so its popup marks entry 15, black.
TEST_F(TextRow, PopupChoicesReachThePreviewAndTheRememberedChoice) {
    PaletteState& state = ThePaletteState();
    row->OpenPopup(Row::kEdgingButton);
    auto* popup = dynamic_cast<CPopupColorSelectDlg2*>(pane->ColourPopup());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->ColourPage()->Samples().GetCurSel(), 15);  // black, the preview's none
    CcColorSampleList* grads = popup->GradPage()->Grid();
    // Press and release on the third cell of the gradation grid picks the third preset, the one
    // with angle 20.
    QTest::mousePress(grads, Qt::LeftButton, {}, grads->CellRect(2).center());
    QTest::mouseRelease(grads, Qt::LeftButton, {}, grads->CellRect(2).center());
    EXPECT_EQ(state.lastChoice[PaletteState::EdgingColour], kLastChoicePreset + 2);
    ASSERT_NE(row->EdgingPreview()->Fill()->GetPreset(), nullptr);
    EXPECT_EQ(row->EdgingPreview()->Fill()->GetPreset()->Definition()->angle, 20);
    EXPECT_TRUE(row->EdgingPreview()->IsOn());
    // Choosing on a page makes the popup close; the wait lasts until the pane no longer holds it.
    QTRY_VERIFY_WITH_TIMEOUT(pane->ColourPopup() == nullptr, 10000);

    // Opened again, the third preset is marked; changed underneath, nothing.
    row->OpenPopup(Row::kEdgingButton);
    popup = dynamic_cast<CPopupColorSelectDlg2*>(pane->ColourPopup());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GradPage()->Samples().GetCurSel(), 2);
    // With a preset remembered and shown, the colour page marks nothing while the gradation page
    // marks the third preset.
    EXPECT_EQ(popup->ColourPage()->Samples().GetCurSel(), -1);
    SaveGrab(popup->grab().toImage(), "palette_text_popup");
    CcColorSampleList* grid = popup->ColourPage()->Grid();
    QTest::mousePress(grid, Qt::LeftButton, {}, grid->CellRect(7).center());
    QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->CellRect(7).center());
    EXPECT_EQ(state.lastChoice[PaletteState::EdgingColour], 7);
    EXPECT_EQ(row->EdgingPreview()->Fill()->GetKind(), CColorBase::KindSimple);
    // Picking cell 7 gives the preview a plain colour whose red equals entry 7's red, and makes 7
    // the remembered choice.
    EXPECT_EQ(row->EdgingPreview()->Fill()->GetColor()[0], state.colours[7].red);
    QTRY_VERIFY_WITH_TIMEOUT(pane->ColourPopup() == nullptr, 10000);
    // The text colour's popup marks by its own remembered choice.
    row->OpenPopup(Row::kTextButton);
    ASSERT_NE(pane->ColourPopup(), nullptr);
    EXPECT_EQ(pane->ColourPopup()->ColourPage()->Samples().GetCurSel(), 15);
    pane->ColourPopup()->close();
    QTRY_VERIFY_WITH_TIMEOUT(pane->ColourPopup() == nullptr, 10000);
}

TEST_F(TextRow, NewColourRunsTheColourDialogFromThePreviewsColour) {
    PaletteState& state = ThePaletteState();
    const PaletteColorEntry fifth = state.colours[4];
    // Colour 4 is chosen first so that the shadow preview shows the fifth entry and remembers
    // index 4.
    row->ChoseColour(Row::kShadowButton, 4);
    colour_choice::Request seen;
    bool ok = false;
    // The hook stands in for the colour dialog: while ok is false it cancels; otherwise it writes
    // a colour into entry 100 of the palette copy, sets the final index to 100 and returns that
    // colour. The previous hook is put back at the end.
    const colour_choice::Chooser before = colour_choice::SetChooser([&](colour_choice::Request& r) {
        seen = r;
        if (!ok) return std::optional<colour_choice::Colour>();
        (*r.palette)[100] = {1, 2, 3, 0xFFFF};
        r.initialIndex = 100;
        return std::optional<colour_choice::Colour>(colour_choice::Colour{1, 2, 3, 0xFFFF});
    });
    // The dialog starts on the preview's colour, its entry selected; cancel
    // changes nothing.
    row->ChoseColour(Row::kShadowButton, -1);
    EXPECT_EQ(seen.initial.red, fifth.red);
    EXPECT_EQ(seen.initial.green, fifth.green);
    EXPECT_EQ(seen.initialIndex, 4);
    // Cancelled: the remembered shadow choice is still 4.
    EXPECT_EQ(state.lastChoice[PaletteState::ShadowColour], 4);
    // A target showing a gradation starts on black; OK keeps the dialog's
    // colours and index and applies its colour.
    row->ChoseGradation(Row::kUnderlineButton, 0);
    ok = true;
    row->ChoseColour(Row::kUnderlineButton, -1);
    EXPECT_EQ(seen.initial.red, 0);
    EXPECT_EQ(seen.initialIndex, -1);  // a gradation remembered
    // On OK the dialog's palette copy is written back, so entry 100 now holds the returned colour
    // and becomes the remembered choice.
    EXPECT_EQ(state.colours[100].red, 1);
    EXPECT_EQ(state.lastChoice[PaletteState::UnderlineColour], 100);
    EXPECT_EQ(row->UnderlinePreview()->Fill()->GetColor()[2], 3);
    // A colour index past the list is no choice.
    row->ChoseColour(Row::kUnderlineButton, 165);
    EXPECT_EQ(state.lastChoice[PaletteState::UnderlineColour], 100);
    colour_choice::SetChooser(before);
}

TEST_F(TextRow, NewGradationRunsTheEditorOnThePresets) {
    PaletteState& state = ThePaletteState();
    gradation_editor::Request seen;
    std::vector<VQ::GradDefinition> seenList;
    VQ::GradDefinition seenCurrent;
    bool ok = false;
    // The hook stands in for the gradation editor: it records the request and copies of the preset
    // list and current gradation; on OK it sets the second preset's angle to 77, appends a fifth
    // preset with angle 123, turns the current gradation to 33 and reports index 4.
    gradation_editor::SetEditor([&](gradation_editor::Request& r) -> std::optional<std::int32_t> {
        seen = r;
        seenList = *r.presets;
        seenCurrent = *r.current;
        if (!ok) return std::nullopt;
        // An edit of the second preset, a registration after the last, and
        // the current gradation turned.
        (*r.presets)[1].angle = 77;
        r.presets->push_back(Ramp(5, 50000, 123));
        r.current->angle = 33;
        return 4;
    });
    // Nothing shown: the editor starts on the first preset, nothing selected.
    row->OpenPopup(Row::kTextButton);
    auto* popup = dynamic_cast<CPopupColorSelectDlg2*>(pane->ColourPopup());
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(popup->GradPage()->NewButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(pane->ColourPopup() == nullptr, 10000);
    // Only the four presets the fixture defined reach the editor, and with nothing shown it starts
    // on the first one, angle 0, with no selection.
    EXPECT_EQ(seenList.size(), 4u);
    EXPECT_EQ(seen.selected, -1);
    EXPECT_EQ(seenCurrent.angle, 0);
    EXPECT_EQ(seen.parent, pane);
    EXPECT_EQ(state.presets[1].Definition()->angle, 10);  // cancel: nothing
    EXPECT_EQ(row->TextPreview()->Fill(), nullptr);

    // The third preset chosen for the text colour, then the editor: it
    // starts there, and OK replaces the presets and applies its gradation.
    row->ChoseGradation(Row::kTextButton, 2);
    ASSERT_EQ(state.lastChoice[PaletteState::TextColour], kLastChoicePreset + 2);
    ok = true;
    row->ChoseGradation(Row::kTextButton, -1);
    EXPECT_EQ(seen.selected, 2);
    EXPECT_EQ(seenCurrent.angle, 20);
    // OK replaced the presets: the second was edited, the appended one became the fifth and
    // nothing follows it.
    EXPECT_EQ(state.presets[1].Definition()->angle, 77);
    ASSERT_NE(state.presets[4].Definition(), nullptr);
    EXPECT_EQ(state.presets[4].Definition()->angle, 123);
    EXPECT_EQ(state.presets[5].Definition(), nullptr);
    // The remembered choice follows the editor's returned index 4, but the preview shows the
    // editor's current gradation, angle 33, not the fifth preset's 123.
    EXPECT_EQ(state.lastChoice[PaletteState::TextColour], kLastChoicePreset + 4);
    EXPECT_EQ(row->TextPreview()->Fill()->GetPreset()->Definition()->angle, 33);

    // Without an editor nothing happens.
    gradation_editor::SetEditor({});
    row->ChoseGradation(Row::kTextButton, -1);
    EXPECT_EQ(state.lastChoice[PaletteState::TextColour], kLastChoicePreset + 4);
}

TEST_F(TextRow, ANewTextTakesThePreviewsDecorations) {
    // The text colour preview on without a colour of its own gives none.
    VQ::FStroke::AttributeSummary bare;
    bare.style.setMask = 0;
    pane->FillTextStyle(bare);
    EXPECT_FALSE(bare.Has(CharStyle::MaskColor));
    EXPECT_TRUE(bare.Has(CharStyle::MaskShadow));
    // An empty preset chosen changes nothing.
    row->ChoseGradation(Row::kEdgingButton, 30);
    EXPECT_EQ(row->EdgingPreview()->Fill(), nullptr);
    EXPECT_EQ(ThePaletteState().lastChoice[PaletteState::EdgingColour], 15);

    const VQ::WRGBColor red(65535, 0, 0), blue(0, 0, 65535);
    row->ApplyColor(Row::kShadowButton, blue);
    row->Command(Row::kShadowMiddle);
    row->ApplyGradation(Row::kEdgingButton, ThePaletteState().presets[1]);
    row->Command(Row::kEdgingThick);
    row->ApplyColor(Row::kTextButton, red);
    SaveGrab(pane->grab().toImage(), "palette_text_row_decorated");

    VQ::FStroke::AttributeSummary summary;
    pane->FillTextStyle(summary);
    const CharStyle& s = summary.style;
    EXPECT_TRUE(summary.Has(CharStyle::MaskColor));
    EXPECT_EQ(s.textColor.red, 65535);
    EXPECT_EQ(s.textPaint, nullptr);
    EXPECT_EQ(s.shadowOn, 1);
    // The middle shadow's offsets of 15 arrive as 0.15 in both directions.
    EXPECT_FLOAT_EQ(s.shadowFirst, 0.15f);
    EXPECT_FLOAT_EQ(s.shadowSecond, 0.15f);
    EXPECT_EQ(s.shadowColor.blue, 65535);
    EXPECT_EQ(s.edgeOn, 1);
    // The thick edging gives width 10, and its gradation travels as paint data that starts with
    // the six bytes VQGR01 and reads back as the second preset, angle 10.
    EXPECT_FLOAT_EQ(s.edgeWidth, 10.0f);
    ASSERT_NE(s.edgePaint, nullptr);
    int size = 0;
    const char* data = s.edgePaint->GetData(&size);
    ASSERT_GT(size, 6);
    EXPECT_EQ(std::string(data, 6), "VQGR01");
    EXPECT_EQ(VQ::VemoGrad::FromPaintValue(*s.edgePaint).Definition()->angle, 10);
    EXPECT_EQ(s.underlineOn, 0);

    // The text colour switched off by a click: no colour given; the others
    // switch the same way.
    QTest::mouseClick(row->TextPreview(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(row->ShadowPreview(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(row->UnderlinePreview(), Qt::LeftButton, {}, QPoint(5, 5));
    VQ::FStroke::AttributeSummary after;
    pane->FillTextStyle(after);
    EXPECT_FALSE(after.Has(CharStyle::MaskColor));
    EXPECT_EQ(after.style.shadowOn, 0);
    EXPECT_EQ(after.style.underlineOn, 1);
    EXPECT_FLOAT_EQ(after.style.underlineThickness, 1.0f);
    // The shadow, edge and underline bits stay set when a decoration is off, so a new text gets
    // the off state rather than none.
    EXPECT_TRUE(after.Has(CharStyle::MaskShadow | CharStyle::MaskEdge | CharStyle::MaskUnderline));
}

}  // namespace palette_text_row_test
