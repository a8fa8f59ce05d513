// The palette pane's rules between its stored lists and its controls.
#include <gtest/gtest.h>

#include "palettes/bar/palette_choices.h"
#include "palettes/records/brush_data.h"

namespace palette_choices_test {

// Each case pairs a remembered choice and a shown colour with the expected mark; index 7 is the
// eighth entry and 164 the last of 165.
TEST(PaletteChoices, ColourMarkReadsOnlyEntriesOfTheList) {
    PaletteState state;
    const PaletteColorEntry eighth = state.colours[7];
    const PaletteColorEntry last = state.colours[164];
    struct Case {
        const char* what;
        LastChoiceIndex choice;
        PaletteColorEntry active;
        LastChoiceIndex marked;
    } cases[] = {
        {"the eighth colour, shown", 7, eighth, 7},
        {"the eighth colour, another shown", 7, last, -1},
        {"the last entry", 164, last, 164},
        {"one beyond the list", 165, last, -1},
        {"200", 200, last, -1},
        {"a gradation code", static_cast<LastChoiceIndex>(0x80000003u), eighth, -1},
        {"none", -1, eighth, -1},
    };
    // The gradation code lies outside 0..164, so like 165 and 200 it reads no entry.
    for (const Case& c : cases)
        EXPECT_EQ(ColourMark(c.choice, state.colours, c.active.red, c.active.green, c.active.blue), c.marked) << c.what;
    // An empty list marks nothing, even for choice 0.
    EXPECT_EQ(ColourMark(0, {}, 0, 0, 0), -1);
}

TEST(PaletteChoices, BrushAndLineListsRoundTrip) {
    PaletteState state;
    // Brush 2 gets distinct values so each field can be checked after the round trip; the other
    // nine keep the default sizes.
    state.softBrushes[2] = {33, 60, 45, 20, 80};
    ArrayBrushParaSoft brushes;
    FillSoftBrushList(state.softBrushes, state.selectedSoftBrush, brushes);
    ASSERT_EQ(brushes.GetCount(), 10);
    // 4 is the default soft brush selection the state starts with.
    EXPECT_EQ(brushes.GetCurrent(), 4);
    const auto* third = dynamic_cast<DataBrushParaSoft*>(brushes.At(2));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetAngle(), 45);
    const std::vector<PaletteSoftBrush> back = SoftBrushesOf(brushes);
    ASSERT_EQ(back.size(), 10u);
    EXPECT_EQ(back[2].size, 33);
    EXPECT_EQ(back[2].flatness, 60);
    EXPECT_EQ(back[2].formValue, 20);
    EXPECT_EQ(back[2].hardness, 80);
    EXPECT_EQ(back[9].size, state.softBrushes[9].size);

    ArrayBrushParaLine lines;
    FillLineList(state.lines, 12, lines);  // a selection beyond the list: none
    EXPECT_EQ(lines.GetCurrent(), -1);
    // The ten default widths come back even though no entry is current.
    EXPECT_EQ(LineWidthsOf(lines), state.lines);
    // Refilling removes the ten earlier entries first.
    FillLineList({5, 6}, 1, lines);
    EXPECT_EQ(LineWidthsOf(lines), (std::vector<std::int32_t>{5, 6}));
    EXPECT_EQ(lines.GetCurrent(), 1);
    // A line list holds no soft brushes, so the dynamic_cast filter returns nothing.
    EXPECT_TRUE(SoftBrushesOf(lines).empty());
}

}  // namespace palette_choices_test
