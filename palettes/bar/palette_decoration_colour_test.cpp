// The first decoration a new user switches on, through the palette's text
// row: shadow and edging previews start without a fill, drawn black, and the
// decoration they give is black too, never the text's own colour (which
// would blot a text out).
#include <gtest/gtest.h>

#include <QTest>

#include "engine/vector/attribute_summary.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/palette_state.h"
#include "palettes/bar/palette_text_row.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/colours/palette_previews.h"
#include "palettes/testing/palettes_test_env.h"

namespace palette_decoration_colour_test {

class DecorationColour : public palettes_testing::PalettesTest {
protected:
    void SetUp() override {
        PalettesTest::SetUp();
        ThePaletteState() = PaletteState();
        bar = std::make_unique<CCommandBar>();
        pane = bar->PalettePane();
        row = pane->TextRow();
        bar->show();
        bar->SetMode(1593);
        bar->SetTool(1070);
    }
    void TearDown() override {
        bar.reset();
        PalettesTest::TearDown();
    }
    std::unique_ptr<CCommandBar> bar;
    CPaletteWnd* pane = nullptr;
    PaletteTextRow* row = nullptr;
};

TEST_F(DecorationColour, ShadowAndEdgingStartBlackWhateverTheTextsColour) {
    EXPECT_EQ(row->ShadowPreview()->Fill(), nullptr);
    EXPECT_EQ(row->EdgingPreview()->Fill(), nullptr);
    // Switched on by a click on each preview.
    QTest::mouseClick(row->ShadowPreview(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(row->EdgingPreview(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(row->ShadowPreview()->IsOn());
    ASSERT_TRUE(row->EdgingPreview()->IsOn());
    palettes_testing::SaveGrab(pane->grab().toImage(), "palette_decorations_first_on");
    // A red text whose decorations carry its own colour.
    VQ::FStroke::AttributeSummary summary;
    CharStyle& s = summary.style;
    s.textColor = ColorW16{65535, 0, 0, 0xFFFF};
    s.shadowColor = s.textColor;
    s.edgeColor = s.textColor;
    pane->FillTextStyle(summary);
    ASSERT_EQ(s.shadowOn, 1);
    ASSERT_EQ(s.edgeOn, 1);
    for (const ColorW16* c : {&s.shadowColor, &s.edgeColor}) {
        EXPECT_EQ(c->red, 0);
        EXPECT_EQ(c->green, 0);
        EXPECT_EQ(c->blue, 0);
        EXPECT_EQ(c->fourth, 0xFFFF);
    }
    EXPECT_EQ(s.shadowPaint, nullptr);
    EXPECT_EQ(s.edgePaint, nullptr);
}

}  // namespace palette_decoration_colour_test
