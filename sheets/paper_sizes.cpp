/*
 * Holds the fixed tables behind the standard paper-size list and the sheet-selection dialog, and
 * answers lookups on them. Paper sizes are copied out by index, and an index out of range falls
 * back to the free size. A turn code is looked up by turn (row) and code minus one (column). The
 * layout table is handed out whole with its row count. Arrow keys step round the 24 category tabs.
 */
#include "sheets/paper_sizes.h"

#include <iterator>

#include "sheets/sheets_texts.h"

namespace {

// One row of the paper table; the name is a text constant and the sides are millimetres.
struct PaperRow {
    const char* name;
    float width;
    float height;
};

constexpr PaperRow kPaperSizes[] = {
    {VQ::Texts::PaperFree, 200, 200},     {VQ::Texts::PaperA4, 210, 297},
    {VQ::Texts::PaperA4Wide, 297, 210},   {VQ::Texts::PaperA5, 148, 210},
    {VQ::Texts::PaperA5Wide, 210, 148},   {VQ::Texts::PaperB4, 257, 364},
    {VQ::Texts::PaperB4Wide, 364, 257},   {VQ::Texts::PaperB5, 182, 257},
    {VQ::Texts::PaperB5Wide, 257, 182},   {VQ::Texts::PaperPostcard, 100, 148},
    // A business card is 55 x 91 mm.
    {VQ::Texts::PaperPostcardWide, 148, 100}, {VQ::Texts::PaperCard, 55, 91},
    {VQ::Texts::PaperCardWide, 91, 55},
};

// Rows follow the SheetTurn values and columns the codes 1 to 4; for example, Mirrored with code 2
// reads row 1, column 1, giving -4.
constexpr std::int8_t kTurnCodes[3][4] = {
    {4, 1, 2, 3},
    {-3, -4, -1, -2},
    {-4, -3, -2, -1},
};

// Each row is a control id and its left, top, right and bottom in client pixels; the first row is
// the dialog itself.
constexpr DialogControlRect kLayout[] = {
    {0, -3, -22, 590, 441},     {1, 12, 405, 100, 426},     {2, 488, 405, 576, 426},
    {5022, 12, 96, 70, 108},    {5023, 12, 335, 156, 395},  {5006, 79, 93, 342, 113},
    {5016, 12, 125, 341, 293},  {5013, 28, 360, 140, 380},  {5021, 170, 335, 342, 395},
    {5000, 180, 363, 194, 375}, {5014, 196, 354, 249, 386}, {5019, 228, 363, 251, 375},
    {5001, 259, 363, 273, 375}, {5015, 275, 354, 329, 386}, {5020, 306, 363, 329, 375},
    {5007, 355, 93, 575, 313},  {5009, 355, 315, 575, 384}, {5024, 417, 321, 568, 333},
    {5025, 417, 336, 568, 348}, {5026, 417, 351, 568, 363}, {5027, 417, 366, 568, 378},
    {5028, 357, 321, 415, 333}, {5029, 357, 336, 415, 348}, {5030, 357, 351, 415, 363},
    {5031, 357, 366, 415, 378}, {5002, 12, 305, 121, 326},  {5003, 123, 305, 232, 326},
    {5004, 385, 405, 473, 426}, {5012, 12, 11, 575, 80},
};

// Left, up, right, down for the tab categories 0 to 6.

}  // namespace

int GetStandardPaperSizeCount() { return static_cast<int>(std::size(kPaperSizes)); }

PaperSizeEntry GetStandardPaperSize(int index) {
    // Any bad index, however far out and including INT_MIN, clamps to entry 0 rather than reading
    // past the table.
    if (index < 0 || index >= GetStandardPaperSizeCount()) index = 0;
    const PaperRow& row = kPaperSizes[index];
    PaperSizeEntry entry;
    entry.width = row.width;
    entry.height = row.height;
    entry.name.Assign(row.name);
    return entry;
}

std::int32_t RemapTurnCode(SheetTurn turn, std::int32_t code) {
    // Zero and the negative codes that are already mirrored pass through unchanged.
    if (code < 1 || code > 4) return code;
    return kTurnCodes[static_cast<int>(turn)][code - 1];
}

const DialogControlRect* SheetDialogLayout(int* count) {
    // The count is optional; with a null pointer, only the table is returned.
    if (count) *count = static_cast<int>(std::size(kLayout));
    return kLayout;
}

int CategoryTabAfterKey(int category, ArrowKey key) {
    // Every category has a tab: left and up go to the one before, right and
    // down to the one after, round from the last to the first.
    constexpr int kTabs = 24;
    // A value outside the tabs, such as the 0x8000 of a damaged file, comes back as it is.
    if (category < 0 || category >= kTabs) return category;
    const bool back = key == ArrowKey::Left || key == ArrowKey::Up;
    // Going back adds 23 rather than subtracting 1, which keeps the sum positive for %; for
    // example, 0 gives 23 and 16 gives 15.
    return (category + (back ? kTabs - 1 : 1)) % kTabs;
}
