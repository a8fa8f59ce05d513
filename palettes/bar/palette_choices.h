#pragma once
// The palette pane's rules between its stored lists and its controls: which
// entry a colour popup may mark for a remembered choice, and the soft brush
// and line lists as the list controls and dialogs hold them.
#include <cstdint>
#include <vector>

#include "palettes/bar/palette_state.h"

class ArrayBrushParaBase;
class ArrayBrushParaSoft;
class ArrayBrushParaLine;

// The colour-list index to mark for a remembered choice: the choice when it
// is an index of the list whose entry has the given red, green and blue,
// else -1. A gradation code or an index beyond the list reads no entry.
LastChoiceIndex ColourMark(LastChoiceIndex last, const std::vector<PaletteColorEntry>& colours, std::uint16_t red,
                           std::uint16_t green, std::uint16_t blue);

// The lists replaced by the stored entries, the selection made current.
void FillSoftBrushList(const std::vector<PaletteSoftBrush>& brushes, std::int32_t selected, ArrayBrushParaSoft& list);
void FillLineList(const std::vector<std::int32_t>& widths, std::int32_t selected, ArrayBrushParaLine& list);
// The list's entries back in their stored form (entries of another kind skipped).
std::vector<PaletteSoftBrush> SoftBrushesOf(const ArrayBrushParaBase& list);
std::vector<std::int32_t> LineWidthsOf(const ArrayBrushParaBase& list);
