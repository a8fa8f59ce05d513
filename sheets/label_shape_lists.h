#pragma once
// The label shapes and CD hole sizes the user-sheet editor offers: each name
// stands for a shape code (how the label is painted, bit 0x100 a CD with a
// centre hole) and an outline index (which outline shape clips it). Code 6
// names take their outline index from the outline-shape list, the others from
// the basic-shape list. Names are CP932 and compared byte for byte.
#include <cstdint>
#include <string_view>

#include "document/sheet_records.h"

struct LabelShapeEntry {
    const char* name;
    std::int32_t code;
    std::int32_t outlineIndex;
};

inline constexpr int kLabelShapeCount = 35;
inline constexpr int kHoleSizeCount = 4;
// The hole entry shown for a diameter of 0.
inline constexpr int kDefaultHoleDiameter = 41;

// Entry i of the shape list (0 to 34), in the order "形状" shows them.
const LabelShapeEntry& LabelShape(int i);
// "42mm", "41mm", "24mm", "22mm".
const char* HoleSizeName(int i);
// The leading digits of a hole entry (0 when there are none).
int HoleSizeNumber(std::string_view name);

// Shape code of the first entry named so, kShapeNone when there is none.
std::int32_t ShapeCodeOfName(std::string_view name);
// Outline index of the name: from the outline-shape list for code 6, the
// basic-shape list otherwise; -1 when that list has no such name.
std::int32_t OutlineIndexOfName(std::string_view name, std::int32_t code);
// The shape-list row that shows a label area: code 6 by its outline index,
// any other code the first row with that code; -1 when nothing matches.
int ShapeRowOfLabel(const LabelRect& label);
// The hole-list row that shows a diameter in whole millimetres (0 stands
// for 41); -1 when none of the four matches.
int HoleRowOfDiameter(float diameter);
