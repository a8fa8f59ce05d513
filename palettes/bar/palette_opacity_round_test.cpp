// The opacity figure through the palette pane, offscreen: every whole
// percent typed comes back as the same figure when the pane shows the tool's
// opacity again (after a mode change) or a figure's opacity (a selection).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cmath>

#include "palettes/bar/command_bar.h"
#include "palettes/bar/palette_state.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/testing/palettes_test_env.h"

namespace palette_opacity_round_test {

class PaletteOpacityRound : public palettes_testing::PalettesTest {
protected:
    void SetUp() override {
        PalettesTest::SetUp();
        ThePaletteState() = PaletteState();
        bar = std::make_unique<CCommandBar>();
        pane = bar->PalettePane();
        bar->show();
        bar->SetMode(1590);
        bar->SetTool(1006);
    }
    void TearDown() override {
        bar.reset();
        PalettesTest::TearDown();
    }
    std::unique_ptr<CCommandBar> bar;
    CPaletteWnd* pane = nullptr;
};

TEST_F(PaletteOpacityRound, EveryTypedPercentComesBackAsTyped) {
    for (int percent = 0; percent <= 100; ++percent) {
        QLineEdit* edit = pane->OpacityEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(percent));
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(edit, &leave);
        const int stored = bar->CurrentColour()->GetOpacity();
        // Shown again from the tool's record, as a mode change does.
        pane->SetOpacityDisplay(0, stored);
        EXPECT_EQ(pane->OpacityFigure()->text().toInt(), percent) << stored;
        // A figure holds the fraction: shown again from it.
        pane->SetOpacityDisplay(0, static_cast<int>(std::lround(percent * 0.01f * 65535.0)));
        EXPECT_EQ(pane->OpacityFigure()->text().toInt(), percent);
    }
    palettes_testing::SaveGrab(pane->grab().toImage(), "palette_opacity_typed");
}

}  // namespace palette_opacity_round_test
