// Placing free and grid sheets for every placement, and grid expansion.
#include "sheets/placed_sheet.h"

#include <gtest/gtest.h>

#include <memory>

#include "sheets/testing/sheets_test_env.h"

namespace {

// An A4 free sheet, 210 x 297, with one rectangle at (10, 20) of 50 x 30 whose shapeCode2 is code;
// the expected positions below are traced from these numbers.
std::unique_ptr<LFCDData> FreeSheet(std::int32_t code) {
    auto sheet = std::make_unique<LFCDData>();
    sheet->paperWidth = 210;
    sheet->paperHeight = 297;
    sheet->category = 0;
    auto* r = new LabelRect;
    r->shape = kShapeRect;
    r->x = 10;
    r->y = 20;
    r->width = 50;
    r->height = 30;
    r->shapeCode2 = code;
    sheet->AddRect(r);
    sheet->labelCount = 1;
    return sheet;
}

// An A4 grid whose first cell sits at (10, 20), with cells of 80 x 40, gaps of 5 across and 3
// down, shapeCode2 2 and extra 7; selection 1 makes SetCurrentSheet expand it into a free sheet.
std::unique_ptr<LFChainData> GridSheet(int columns, int rows, int selection) {
    auto grid = std::make_unique<LFChainData>();
    grid->paperWidth = 210;
    grid->paperHeight = 297;
    grid->left = 10;
    grid->top = 20;
    grid->columns = columns;
    grid->rows = rows;
    grid->columnGap = 5;
    grid->rowGap = 3;
    grid->rect.shape = kShapeRoundRect;
    grid->rect.width = 80;
    grid->rect.height = 40;
    grid->rect.shapeCode2 = 2;
    grid->rect.extra = 7;
    grid->labelCount = columns * rows;
    grid->selection = selection;
    return grid;
}

// Each test places into a fresh SheetChoiceState of its own, so nothing placed here reaches the
// program-wide state.
class PlacedSheetTest : public sheets_testing::SheetsTest {
protected:
    SheetChoiceState state;
};

// Traced with W = 210: turned, (10, 20, 50, 30) goes to (20, 210 - 60 = 150, 30, 50); mirrored, to
// (210 - 60 = 150, 20); mirrored then turned, (150, 20) goes to (20, 210 - 200 = 10); a turned
// paper becomes 297 x 210.
TEST_F(PlacedSheetTest, FreeSheetInEveryPlacement) {
    const struct {
        int placement;
        float paperWidth, paperHeight, x, y, width, height;
        std::int32_t code;
    } cases[] = {
        {0, 210, 297, 10, 20, 50, 30, 1},
        {1, 297, 210, 20, 150, 30, 50, 4},
        {2, 210, 297, 150, 20, 50, 30, -3},
        {3, 297, 210, 20, 10, 30, 50, -4},
    };
    for (const auto& c : cases) {
        auto sheet = FreeSheet(1);
        sheet->placement = c.placement;
        const auto* placed = dynamic_cast<const LFCDData*>(SetCurrentSheet(state, *sheet));
        ASSERT_NE(placed, nullptr);
        // Placement 0 answers the current free record itself, and every other placement answers
        // the separate placed copy.
        EXPECT_EQ(placed, c.placement == 0 ? &state.currentFree : &state.placedFree);
        EXPECT_EQ(placed->paperWidth, c.paperWidth) << c.placement;
        EXPECT_EQ(placed->paperHeight, c.paperHeight) << c.placement;
        const LabelRect& r = *placed->rects[0];
        EXPECT_EQ(r.x, c.x) << c.placement;
        EXPECT_EQ(r.y, c.y) << c.placement;
        EXPECT_EQ(r.width, c.width) << c.placement;
        EXPECT_EQ(r.height, c.height) << c.placement;
        EXPECT_EQ(r.shapeCode2, c.code) << c.placement;
        EXPECT_EQ(sheet->rects[0]->x, 10) << "the record handed in stays";
    }
}

TEST_F(PlacedSheetTest, TurnCodesFollowTheTableForEveryCode) {
    // Rows are placements and columns are codes minus one: turning takes each code to the next
    // lower one, with 1 going to 4; mirroring maps 1, 2, 3, 4 onto -3, -4, -1, -2.
    const std::int32_t expected[4][4] = {{1, 2, 3, 4}, {4, 1, 2, 3}, {-3, -4, -1, -2}, {-4, -3, -2, -1}};
    for (int placement = 0; placement < 4; ++placement) {
        for (int code = 1; code <= 4; ++code) {
            auto sheet = FreeSheet(code);
            sheet->placement = placement;
            const auto* placed = static_cast<const LFCDData*>(SetCurrentSheet(state, *sheet));
            EXPECT_EQ(placed->rects[0]->shapeCode2, expected[placement][code - 1]) << placement << " " << code;
        }
    }
}

TEST_F(PlacedSheetTest, ApplyingAgainGivesTheSamePlacedRecord) {
    auto sheet = FreeSheet(1);
    sheet->placement = 3;
    SetCurrentSheet(state, *sheet);
    // SetCurrentSheet keeps the state's own placement, so it is set here for ApplyPlacement to act
    // on; the second call gives the same (20, 10, -4) as the first because each call starts again
    // from the unplaced record.
    state.currentPlacement = 3;
    ApplyPlacement(state);
    ApplyPlacement(state);
    const auto& placed = static_cast<const LFCDData&>(*state.currentSheet);
    EXPECT_EQ(placed.rects[0]->x, 20);
    EXPECT_EQ(placed.rects[0]->y, 10);
    EXPECT_EQ(placed.rects[0]->shapeCode2, -4);
}

TEST_F(PlacedSheetTest, SetCurrentSheetKeepsTheStatePlacement) {
    state.currentPlacement = 2;
    auto sheet = FreeSheet(1);
    sheet->placement = 1;
    SetCurrentSheet(state, *sheet);
    EXPECT_EQ(state.currentPlacement, 2);
}

// Turned, left becomes the old top 20 and top becomes 210 - (10 + 165) = 35, with cell width,
// gaps, columns and rows swapped; mirrored, left becomes 35; mirrored then turned, (35, 20) goes
// to (20, 210 - 200 = 10).
TEST_F(PlacedSheetTest, GridInEveryPlacement) {
    // Block width 2 x (80 + 5) - 5 = 165.
    const struct {
        int placement;
        float paperWidth, left, top, width, columnGap;
        std::int32_t columns, rows, code;
    } cases[] = {
        {0, 210, 10, 20, 80, 5, 2, 3, 2},
        {1, 297, 20, 35, 40, 3, 3, 2, 1},
        {2, 210, 35, 20, 80, 5, 2, 3, -4},
        {3, 297, 20, 10, 40, 3, 3, 2, -3},
    };
    for (const auto& c : cases) {
        auto grid = GridSheet(2, 3, 0);
        grid->placement = c.placement;
        const auto* placed = dynamic_cast<const LFChainData*>(SetCurrentSheet(state, *grid));
        ASSERT_NE(placed, nullptr) << c.placement;
        EXPECT_EQ(placed->paperWidth, c.paperWidth) << c.placement;
        EXPECT_EQ(placed->left, c.left) << c.placement;
        EXPECT_EQ(placed->top, c.top) << c.placement;
        EXPECT_EQ(placed->rect.width, c.width) << c.placement;
        EXPECT_EQ(placed->columnGap, c.columnGap) << c.placement;
        EXPECT_EQ(placed->columns, c.columns) << c.placement;
        EXPECT_EQ(placed->rows, c.rows) << c.placement;
        EXPECT_EQ(placed->rect.shapeCode2, c.code) << c.placement;
    }
}

// Cells run across then down: x = 10 + 85 c gives 10, 95, 180 and y = 20 + 43 r gives 20, 63; each
// cell keeps the grid's shape, but extra is 0 rather than the grid's 7.
TEST_F(PlacedSheetTest, GridWithDifferentLabelsIsExpandedRowByRow) {
    auto grid = GridSheet(3, 2, 1);
    const auto* placed = dynamic_cast<const LFCDData*>(SetCurrentSheet(state, *grid));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->layout, kLayoutFree);
    ASSERT_EQ(placed->rects.Count(), 6);
    EXPECT_EQ(placed->labelCount, 6);
    const float xs[] = {10, 95, 180}, ys[] = {20, 63};
    for (int i = 0; i < 6; ++i) {
        const LabelRect& r = *placed->rects[i];
        EXPECT_EQ(std::string(r.name.Text()), "Data" + std::to_string(i + 1));
        EXPECT_EQ(r.number, i);
        EXPECT_EQ(r.extra, 0);
        EXPECT_EQ(r.x, xs[i % 3]) << i;
        EXPECT_EQ(r.y, ys[i / 3]) << i;
        EXPECT_EQ(r.shape, kShapeRoundRect);
    }
}

// The single cell (10, 20, 80, 40) is expanded first and then turned as a free area: x becomes 20,
// y becomes 210 - (10 + 80) = 120, and code 2 becomes 1.
TEST_F(PlacedSheetTest, ExpandedGridIsTurnedAsAFreeSheet) {
    auto grid = GridSheet(1, 1, 1);
    grid->placement = 1;
    const auto* placed = dynamic_cast<const LFCDData*>(SetCurrentSheet(state, *grid));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->rects[0]->x, 20);
    EXPECT_EQ(placed->rects[0]->y, 210 - 90);
    EXPECT_EQ(placed->rects[0]->shapeCode2, 1);
}

// The member form works on the state it was given, and a default-built one binds to the
// program-wide SheetChoice().
TEST_F(PlacedSheetTest, MemberFormsWorkOnTheirState) {
    PaperSelectPlacement dialog(state);
    auto sheet = FreeSheet(2);
    sheet->placement = 1;
    const auto* placed = static_cast<const LFCDData*>(dialog.SetCurrentSheet(*sheet));
    EXPECT_EQ(placed, &state.placedFree);
    EXPECT_EQ(placed->rects[0]->shapeCode2, 1);
    EXPECT_EQ(&PaperSelectPlacement().State(), &SheetChoice());
}

}  // namespace
