#pragma once
// The row passes of zoomed outlines and preview masks. Outlines are never
// interpolated: reduction ors the source bits under a half-pixel rule (a
// span's first pixel counts when the output covers at least half of it, the
// last when it covers more than half); enlargement repeats the nearest bit
// and the outline is then found again at screen resolution. Preview masks
// take the nearest sample.

#include <cstdint>

#include "engine/display/scale_positions.h"

namespace VQ {

// One output row of count samples (0 or 0xFFFF) from one row of source
// samples: spans when the axis reduces, else enlarge steps.
void ResampleRowXOutline(const std::uint16_t* row, std::uint16_t* out, int count, const ReduceSpan* spans,
                         const HorizontalEnlargeStep* steps);
void ResampleRowXNearest(const std::uint16_t* row, std::uint16_t* out, int count, const ReduceSpan* spans,
                         const HorizontalEnlargeStep* steps);
// The 64 x 64 edge of a 66 x 66 coverage: set where the sample one row and
// one column in is set and one of its four neighbours is clear.
void OutlineFromCoverage(const std::uint16_t* coverage, std::uint16_t* out);
// Outline and preview tiles share engine-wide state: they are made on the
// user-interface thread (the first thread that makes one) only.
void AssertOutlineThread();

}  // namespace VQ
