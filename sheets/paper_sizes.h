#pragma once
// The standard paper sizes offered for a new user sheet, and the fixed tables
// of the sheet-selection dialog: the turn-code remapping used when a sheet is
// turned, the pixel layout of its controls and the arrow keys of its
// category strip.
#include <cstdint>

#include "engine/core/vq_string.h"

struct PaperSizeEntry {
    float width = 0;   // millimetres
    float height = 0;  // millimetres
    VQ::String name;   // CP932
};

// 13: the free size, then each size upright and turned ("...：横").
int GetStandardPaperSizeCount();
// A copy of entry index; an index below 0 or past the table gives entry 0
// (the free size, 200 x 200).
PaperSizeEntry GetStandardPaperSize(int index);

// What a label's turn code (shapeCode2, 1 to 4) becomes when the sheet is
// turned; negative codes are mirrored forms. Codes outside 1 to 4 stay.
enum class SheetTurn { Turned = 0, Mirrored = 1, MirroredTurned = 2 };
std::int32_t RemapTurnCode(SheetTurn turn, std::int32_t code);

// One row of the sheet-selection dialog's layout: a control moved to
// (left, top, right, bottom) of the client area; id 0 is the dialog itself.
struct DialogControlRect {
    int id;
    int left;
    int top;
    int right;
    int bottom;
};
// The rows in order (the information rows 5024 to 5031 expanded).
const DialogControlRect* SheetDialogLayout(int* count);

// The category the arrow keys go to from a tab category (0 to 23); from any
// other value the keys change nothing and the value is given back.
enum class ArrowKey { Left = 0, Up = 1, Right = 2, Down = 3 };
int CategoryTabAfterKey(int category, ArrowKey key);
