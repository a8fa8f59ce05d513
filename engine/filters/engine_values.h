#pragma once
// The engine's small value types as the filters use them: integer points and
// rectangles (engine/core/geometry.h), aligned sample buffers and scratch
// sample buffers with inline room for 32 samples.

#include <cstdint>

#include "engine/core/aligned_buffer.h"
#include "engine/core/geometry.h"
#include "engine/core/scratch_buffer.h"

namespace VQ {

// Up to 32 samples inline; more come from an aligned heap block.
using ScratchSamples = ScratchBuffer<std::uint16_t, 32>;
using AlignedSamples = AlignedBuffer<std::uint16_t>;

// Edges included, whatever order the corners are in; false when invalid.
bool Contains(const TmpRect<int>& rect, TmpPoint<int> point);

// Corners scaled by the point's factors, the valid bit unchanged: turns a
// rectangle of 64 x 64 block indices into pixel coordinates. Products
// saturate at the int range.
TmpRect<int>& MultiplyBy(TmpRect<int>& rect, TmpPoint<int> factors);

}  // namespace VQ
