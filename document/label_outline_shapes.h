#pragma once
// The program's own label outline shapes, one per outline index of the shape
// lists (0 to 30), built from plain geometry: rectangles, ellipses, stars,
// scalloped and zigzag rims, hearts, simple animal silhouettes and the card,
// ticket and tab forms. Each is a closed path in a kOutlineBox square.
#include <string>

#include "engine/vector/fstroke_basis.h"

namespace VQ {
class FBitmapRoot;
}

inline constexpr int kOutlineShapeCount = 31;
inline constexpr int kOutlineBox = 1000;

// A new vector layer holding the outline of that index (null outside 0..30).
VQ::FStroke::Basis* MakeOutlineShape(int index);
// A root of the shape's size whose first vector layer is the outline, as the
// outline table reads it.
VQ::FBitmapRoot* MakeOutlineShapeTree(int index);
// Writes "LabelFormatN.INI" files 0..30 into a folder (system path); false
// when one could not be written.
bool WriteOutlineShapeFiles(const std::string& systemFolder);
