// The standard paper sizes and the sheet dialog's fixed tables.
#include "sheets/paper_sizes.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"
#include "sheets/testing/sheets_test_env.h"

namespace {

// The fixture comes from the sheets test environment; the table tests further down need none of it
// and use plain TEST.
class PaperSizeTest : public sheets_testing::SheetsTest {};

TEST_F(PaperSizeTest, TableInOrderWithLandscapeForms) {
    ASSERT_EQ(GetStandardPaperSizeCount(), 13);
    // Expected names are in UTF-8, while the entries hold CP932, so each name is converted before
    // comparing.
    const struct {
        const char* name;
        float width, height;
    } expected[] = {{"ﾌﾘｰｻｲｽﾞ", 200, 200}, {"A4", 210, 297},      {"A4：横", 297, 210},  {"A5", 148, 210},
                    {"A5：横", 210, 148},        {"B4", 257, 364},      {"B4：横", 364, 257},  {"B5", 182, 257},
                    {"B5：横", 257, 182},        {"葉書", 100, 148},    {"葉書：横", 148, 100}, {"名刺", 55, 91},
                    {"名刺：横", 91, 55}};
    for (int i = 0; i < 13; ++i) {
        const PaperSizeEntry e = GetStandardPaperSize(i);
        EXPECT_EQ(platform::Cp932ToUtf8(e.name.Text()), expected[i].name) << i;
        EXPECT_EQ(e.width, expected[i].width) << i;
        EXPECT_EQ(e.height, expected[i].height) << i;
    }
    // Entries 1 to 12 come in upright and turned pairs, so i steps by 2 from 1; entry 0, the free
    // size, has no pair.
    for (int i = 1; i < 13; i += 2) {
        const PaperSizeEntry upright = GetStandardPaperSize(i), wide = GetStandardPaperSize(i + 1);
        EXPECT_EQ(upright.width, wide.height);
        EXPECT_EQ(upright.height, wide.width);
    }
}

TEST_F(PaperSizeTest, OutOfRangeGivesTheFreeSize) {
    // INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    for (int index : {-1, 13, 1000, -2147483647 - 1}) {
        const PaperSizeEntry e = GetStandardPaperSize(index);
        EXPECT_EQ(platform::Cp932ToUtf8(e.name.Text()), "ﾌﾘｰｻｲｽﾞ");
        EXPECT_EQ(e.width, 200);
        EXPECT_EQ(e.height, 200);
    }
}

TEST(SheetTablesTest, TurnCodes) {
    // Expected codes for 1 to 4 under each turn, one array per SheetTurn row.
    const std::int32_t turned[] = {4, 1, 2, 3}, mirrored[] = {-3, -4, -1, -2}, both[] = {-4, -3, -2, -1};
    for (int p = 1; p <= 4; ++p) {
        EXPECT_EQ(RemapTurnCode(SheetTurn::Turned, p), turned[p - 1]);
        EXPECT_EQ(RemapTurnCode(SheetTurn::Mirrored, p), mirrored[p - 1]);
        EXPECT_EQ(RemapTurnCode(SheetTurn::MirroredTurned, p), both[p - 1]);
    }
    // Codes outside 1 to 4, including already mirrored negative ones, come back unchanged.
    EXPECT_EQ(RemapTurnCode(SheetTurn::Turned, 0), 0);
    EXPECT_EQ(RemapTurnCode(SheetTurn::Mirrored, -3), -3);
}

TEST(SheetTablesTest, DialogLayoutRows) {
    int count = 0;
    const DialogControlRect* rows = SheetDialogLayout(&count);
    ASSERT_EQ(count, 29);
    // The dialog row runs from -3 to 590, which makes it 593 pixels wide.
    EXPECT_EQ(rows[0].right - rows[0].left, 593);
    for (int i = 0; i < count; ++i) {
        // The eight information rows form two columns of four, 15 pixels apart; for example, 5029
        // gives n = 1, so top 336 and bottom 348.
        if (rows[i].id >= 5024 && rows[i].id <= 5031) {
            const int n = (rows[i].id - 5024) % 4;
            EXPECT_EQ(rows[i].top, 321 + 15 * n) << rows[i].id;
            EXPECT_EQ(rows[i].bottom, 333 + 15 * n) << rows[i].id;
        }
    }
}

TEST(SheetTablesTest, ArrowKeysOnTheCategoryStrip) {
    EXPECT_EQ(CategoryTabAfterKey(0, ArrowKey::Left), 23);
    EXPECT_EQ(CategoryTabAfterKey(6, ArrowKey::Right), 7);
    EXPECT_EQ(CategoryTabAfterKey(23, ArrowKey::Down), 0);
    EXPECT_EQ(CategoryTabAfterKey(16, ArrowKey::Up), 15);
    EXPECT_EQ(CategoryTabAfterKey(3, ArrowKey::Up), 2);
    EXPECT_EQ(CategoryTabAfterKey(3, ArrowKey::Down), 4);
    // Values that are not tabs, including 0x8000 and -1, come back unchanged.
    for (int other : {24, 0x8000, -1}) EXPECT_EQ(CategoryTabAfterKey(other, ArrowKey::Right), other);
}

}  // namespace
