// The program's colour dialog reached through the real main window: the
// command bar's colour button and a gradation editor's swatch run it, the
// chosen colour comes back; the palette's state survives a quit and a start
// in block 133; the multi-colour presets are the palette's.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/generated_ids.h"
#include "app/commands/gradation_n_command.h"
#include "app/frame/main_frame.h"
#include "dialogs/gradation_dlgs.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/palette_state.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/colours/colour_pages.h"
#include "palettes/colours/popup_selectors.h"
#include "ui/controls/cmd_buttons.h"
#include "palettes/colours/colour_sample_list.h"
#include "palettes/colours/new_colour_dlg.h"

namespace colour_choice_reach_test {

using namespace app_testing;

// Grabs the widget as it is drawn now and writes it as a PNG named name under APP_TEST_OUTPUT_DIR;
// a failed write is a non-fatal failure naming the file.
void Save(QWidget& w, const char* name) {
    const QString out = QString::fromLatin1(APP_TEST_OUTPUT_DIR) + "/" + QString::fromLatin1(name);
    EXPECT_TRUE(w.grab().save(out, "PNG")) << name;
}

// Clicks grid entry i of the open dialog and OK.
void ChooseEntry(CColorChoice& dialog, int index, const char* grab) {
    // Press and release at the centre of cell index select that entry; the grab is taken before OK
    // so the picture shows the selection, and OK is found by its text, so the dialog stays open if
    // no button reads "OK".
    CcColorSampleList* grid = dialog.Grid();
    const QPoint at = grid->CellRect(index).center();
    QTest::mousePress(grid, Qt::LeftButton, {}, at);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, at);
    Save(dialog, grab);
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "OK") b->click();
}

class ColourChoiceReach : public ShellTest {
protected:
    // Each test starts the program, makes a new sheet and shows the window at 900x700, then
    // renders so the widgets have their sizes before any click.
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Render();
    }
};

// The palette's colour popup: "新規に色を作成する" runs the colour dialog
// on the palette's colours, opened on the current black (entry 15).
TEST_F(ColourChoiceReach, PaletteNewColourRunsTheDialog) {
    CCommandBar* bar = Frame().CommandBar();
    ASSERT_NE(bar, nullptr);
    bar->SelectPane()->Button(1006)->click();
    CPaletteWnd* pane = bar->PalettePane();
    ASSERT_NE(pane, nullptr);
    QTest::mouseClick(pane->Button(CPaletteWnd::kColourButton), Qt::LeftButton);
    ASSERT_NE(pane->ColourPopup(), nullptr);
    // -2 is a value GetCurSel is not expected to give, so a dialog that never opened fails the
    // check against 15.
    int seenSelection = -2;
    // The handler is set up before the click that opens the dialog, and it picks entry 4, whose
    // colour the checks below expect to be full red.
    WhenModal<CColorChoice>([&](CColorChoice& d) {
        seenSelection = d.GetCurSel();
        ChooseEntry(d, 4, "colour_choice_bar.png");
    });
    pane->ColourPopup()->ColourPage()->NewButton()->click();
    EXPECT_EQ(seenSelection, 15);
    // Channels are 16-bit, so full red is 65535 here but 255 in the 8-bit pixel checked at the
    // end.
    const VQ::WRGBColor c = bar->CurrentColour()->GetDrawRGB();
    EXPECT_EQ(c.red, 65535);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 0);
    EXPECT_EQ(ThePaletteState().lastChoice[PaletteState::ColourButton], 4);
    // The popup closes after the choice, not at once; the pane is grabbed only once it has gone,
    // so the swatch is not hidden.
    QTRY_VERIFY_WITH_TIMEOUT(pane->ColourPopup() == nullptr, 10000);
    const QImage shown = pane->grab().toImage();
    Save(*pane, "colour_choice_palette_pane.png");
    EXPECT_EQ(shown.pixel(pane->Swatch(CPaletteWnd::kCurrentSwatch)->geometry().center()), qRgb(255, 0, 0));
}

TEST_F(ColourChoiceReach, GradationSwatchRunsTheDialog) {
    bool chose = false;
    // Two handlers nest: clicking the gradation dialog's first swatch opens the colour dialog,
    // which the first handler answers with entry 2 while the outer handler waits for chose.
    WhenModal<CColorChoice>([&](CColorChoice& d) {
        chose = true;
        ChooseEntry(d, 2, "colour_choice_gradation.png");  // green
    });
    WhenModal<ToolGradation2Dlg>([&](ToolGradation2Dlg& g) {
        QWidget* swatch = g.findChild<QWidget*>(QString::number(ToolGradation2Dlg::kFirstSwatch));
        ASSERT_NE(swatch, nullptr);
        QTest::mouseClick(swatch, Qt::LeftButton, {}, swatch->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(chose, 30000);
        const VQ::GradColor16 c = g.Model().StopColour(0);
        EXPECT_EQ(c.green, 65535);
        EXPECT_EQ(c.red + c.blue, 0);
        Save(g, "colour_choice_gradation_dialog.png");
        // Rejecting the dialog ends the command once the stop colour has been checked.
        g.reject();
    });
    Frame().RunCommand(cmd::kInsertGradationCircle);
    EXPECT_TRUE(chose);
}

TEST_F(ColourChoiceReach, PaletteStateComesBackAfterAQuit) {
    PaletteState& palette = ThePaletteState();
    // lines become 3, 6, …, 30, so lines[2] must read 9 after the restart.
    for (int k = 0; k < 10; ++k) palette.lines[static_cast<std::size_t>(k)] = 3 * (k + 1);
    palette.lastChoice[PaletteState::TextColour] = kLastChoicePreset + 2;
    palette.colours[20] = {100, 200, 300, 0xFFFF};
    Stop();
    // The in-memory state is reset to defaults between Stop and Start, so the values checked below
    // can only have come back from what was stored.
    ThePaletteState() = PaletteState();
    ASSERT_TRUE(Start());
    const PaletteState& again = ThePaletteState();
    EXPECT_EQ(again.lines[2], 9);
    EXPECT_EQ(again.lastChoice[PaletteState::TextColour], kLastChoicePreset + 2);
    EXPECT_EQ(again.colours[20].blue, 300);
    const DialogPosRecord* record = app->dialogPos.Find(PaletteState::kBlobId);
    ASSERT_NE(record, nullptr);
    EXPECT_GT(record->data.size(), 2256u);
    // The Insert menu's multi-colour gradations are the palette's presets.
    const std::vector<VQ::GradDefinition> presets = gradation_n_command::Presets();
    // Both lists must match in length and, entry by entry in order, in their stops.
    ASSERT_EQ(presets.size(), again.PresetDefinitions().size());
    for (std::size_t i = 0; i < presets.size(); ++i)
        EXPECT_TRUE(presets[i].stops.Equals(again.PresetDefinitions()[i].stops)) << i;
}

}  // namespace colour_choice_reach_test
