#pragma once
// Fixed-point source positions of a scaled axis and the step tables that say
// how each output row or column is made: by which kernel and advance when the
// axis enlarges, from which span of source pixels when it reduces. Positions
// and weights are in sixteenths of a source pixel.

#include <cstdint>

#include "engine/core/aligned_buffer.h"
#include "engine/display/block_reduction.h"
#include "engine/display/resample_kernels.h"

namespace VQ {

// The scaled size of an axis of length L at scale s: the integer part of
// L s + 0.000001, plus one when the rest exceeds 0.00000101, so a product a
// hair above an integer does not gain a pixel. Negative and non-finite
// results give 0; results past the int range saturate.
int ScaledAxisSize(double scale, int length);

// Fills count entries mapping count output pixels onto length source
// pixels, then pads up to capacity entries with {length, 0}. Smooth
// enlargement pins the first and last output pixels onto the first and last
// source pixels. Never writes past capacity.
void BuildScalePositions(ScalePos* table, int count, int length, int capacity, bool smooth);

// One output row or column of an enlarging axis. fraction is the column's
// fraction (horizontal tables only); advance is in samples of the work area
// (vertical: 0 or the work width) or of the interleaved row (horizontal: 0 or
// 4).
struct VerticalEnlargeStep {
    VerticalKernels kernels{};
    std::int32_t advance = 0;
};
struct HorizontalEnlargeStep {
    HorizontalKernels kernels{};
    std::int32_t fraction = 0;
    std::int32_t advance = 0;
};

// One output pixel of a reducing axis covering source pixels V..X: the first
// weighs 16 - startFraction, each of the interior ones 16, the last
// endFraction. interior is -1 past the scaled size. weightOrAdvance is the
// reciprocal 4096 / footprint (horizontal; 0 past the scaled size) or the
// advance (X - V) x work width (vertical); advance is 4 (X - V) in the
// interleaved row (horizontal only).
struct ReduceSpan {
    std::int32_t startFraction = 0;
    std::int32_t endFraction = 0;
    std::int32_t interior = 0;
    std::int32_t weightOrAdvance = 0;
    std::int32_t advance = 0;
};

// The step tables of an axis over stepCount output pixels (a multiple of 64
// covering the scaled size); positions must hold stepCount + 1 entries.
// Enlarge tables get one extra entry in front of output pixel 0.
void BuildVerticalEnlargeSteps(AlignedBuffer<VerticalEnlargeStep>& steps, const ScalePos* positions, int stepCount,
                               bool smooth, int workWidth);
void BuildHorizontalEnlargeSteps(AlignedBuffer<HorizontalEnlargeStep>& steps, const ScalePos* positions,
                                 int stepCount, bool smooth);
void BuildReduceSpans(AlignedBuffer<ReduceSpan>& spans, const ScalePos* positions, int stepCount, int scaledSize,
                      bool horizontal, int workWidth);

}  // namespace VQ
