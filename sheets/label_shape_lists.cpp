/*
 * Maps between the label-shape and hole-size lists and the values stored for a label. An index
 * outside either list falls back to entry 0. Name searches compare against the table: rows 0 to 7
 * are searched for most codes, and rows 8 onward for kShapeOther. Hole diameters are matched by
 * building the entry's text, so 41.0 becomes "41mm" and finds row 1.
 */
#include "sheets/label_shape_lists.h"

#include <cstdio>
#include <string>

#include "sheets/sheet_dialog_texts.h"

namespace {

namespace T = VQ::Texts;

// The first eight rows form the basic-shape list, the rest (code 6) the
// outline-shape list; each outline index appears once among them.
constexpr LabelShapeEntry kShapes[kLabelShapeCount] = {
    {T::ShapeCdDvd, 256, 2},        {T::ShapeCdSquare, 257, 0},   {T::ShapeCdRoundSquare, 258, 1},
    {T::ShapeCdBarrel, 260, 22},    {T::Shape8cmCd, 261, 2},      {T::ShapeSquare, 1, 0},
    {T::ShapeRoundSquare, 2, 1},    {T::ShapeEllipse, 3, 2},      {T::ShapeStar1, 6, 4},
    {T::ShapeStar2, 6, 20},         {T::ShapeFlower, 6, 5},       {T::ShapeBalloon, 6, 6},
    {T::ShapeDiamond1, 6, 12},      {T::ShapeDiamond2, 6, 7},     {T::ShapeZigzag1, 6, 9},
    {T::ShapeZigzag2, 6, 10},       {T::ShapeMarble1, 6, 13},     {T::ShapeMarble2, 6, 11},
    {T::ShapeDuck, 6, 15},          {T::ShapeCat, 6, 16},         {T::ShapeRabbit, 6, 17},
    {T::ShapeBear, 6, 18},          {T::ShapeCloud, 6, 19},       {T::ShapeHeart1, 6, 14},
    {T::ShapeHeart2, 6, 8},         {T::ShapeHeart3, 6, 21},      {T::ShapeBarrel, 6, 22},
    {T::ShapeMdLabel, 6, 23},       {T::ShapeIndex, 6, 24},       {T::ShapeIndexTall, 6, 28},
    {T::ShapeCardSide, 6, 25},      {T::ShapeCardTop, 6, 26},     {T::ShapeTicket, 6, 27},
    {T::ShapeHalfMoon, 6, 29},      {T::ShapeTrapezoid, 6, 30},
};
constexpr int kBasicShapeCount = 8;

constexpr const char* kHoleSizes[kHoleSizeCount] = {"42mm", "41mm", "24mm", "22mm"};

}  // namespace

// An index outside 0 to 34 gives row 0 rather than failing, so LabelShape(35) and LabelShape(-1)
// both return the first entry.
const LabelShapeEntry& LabelShape(int i) { return kShapes[i < 0 || i >= kLabelShapeCount ? 0 : i]; }

const char* HoleSizeName(int i) { return kHoleSizes[i < 0 || i >= kHoleSizeCount ? 0 : i]; }

// Reads digits until the first non-digit, so "42mm" gives 4, then 42, then stops at 'm'. An empty
// or non-digit start gives 0.
int HoleSizeNumber(std::string_view name) {
    int value = 0;
    for (char c : name) {
        // Once value passes 100000 no more digits are added, so the result stays at most 1000009
        // and cannot overflow an int.
        if (c < '0' || c > '9' || value > 100000) break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Only the first row with that name counts, and several rows share code 6.
std::int32_t ShapeCodeOfName(std::string_view name) {
    for (const LabelShapeEntry& e : kShapes)
        if (name == e.name) return e.code;
    return kShapeNone;
}

// A name from the other list gives -1. For example, ShapeStar1 gives 4 with kShapeOther but -1
// with any other code.
std::int32_t OutlineIndexOfName(std::string_view name, std::int32_t code) {
    const int first = code == kShapeOther ? kBasicShapeCount : 0;
    const int last = code == kShapeOther ? kLabelShapeCount : kBasicShapeCount;
    for (int i = first; i < last; ++i)
        if (name == kShapes[i].name) return kShapes[i].outlineIndex;
    return -1;
}

// For example, code 2 finds row 6 (ShapeRoundSquare), and code 256 finds row 0.
int ShapeRowOfLabel(const LabelRect& label) {
    if (label.shape == kShapeOther) {
        for (int i = kBasicShapeCount; i < kLabelShapeCount; ++i)
            if (kShapes[i].outlineIndex == label.shapeIndex) return i;
        return -1;
    }
    for (int i = 0; i < kLabelShapeCount; ++i)
        if (kShapes[i].code == label.shape) return i;
    return -1;
}

int HoleRowOfDiameter(float diameter) {
    // Whole millimetres as "%d" of the float would show them; a diameter no
    // int can hold matches nothing.
    if (!(diameter > -1e6f && diameter < 1e6f)) return -1;
    // The cast truncates toward zero, so 41.9 gives 41 and row 1, and 0.5 or -0.5 give 0.
    int mm = static_cast<int>(diameter);
    // A diameter under one millimetre either way is shown as the 41mm entry.
    if (mm == 0) mm = kDefaultHoleDiameter;
    const std::string wanted = std::to_string(mm) + "mm";
    for (int i = 0; i < kHoleSizeCount; ++i)
        if (wanted == kHoleSizes[i]) return i;
    return -1;
}
