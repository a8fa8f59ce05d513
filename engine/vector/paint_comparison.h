#pragma once
// Paint values compared for what they paint. A paint value read from a file
// gets a colour table object of its own, so a comparison that wants the same
// table object would call every gradation read back changed.

#include "engine/core/paint_value.h"

namespace VQ::FStroke {

// a == b under a's comparison flags, except that a table compared by
// identity also matches another table of the same content (mode, count,
// flag, parameters and every colour). Two absent values are the same, one
// absent value is not.
bool SamePaint(const PaintValue* a, const PaintValue* b);

}  // namespace VQ::FStroke
