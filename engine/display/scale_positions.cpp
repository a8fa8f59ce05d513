/*
 * Turns a zoom into fixed-point source positions and builds the step tables of each axis from
 * them. BuildScalePositions gives every output pixel a source index and a fraction in sixteenths.
 * The enlarge builders turn successive positions into a kernel choice and an advance.
 * BuildReduceSpans turns each pair of neighbouring positions into the span of source pixels one
 * output pixel covers.
 */
#include "engine/display/scale_positions.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace VQ {

int ScaledAxisSize(double scale, int length) {
    const double v = static_cast<double>(length) * scale + 0.000001;
    // The negated test also sends NaN to 0, and any product below 1 gives 0.
    if (!(v >= 1.0)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    const double whole = std::floor(v);
    const int size = static_cast<int>(whole);
    // Example: length 3 at scale 1/3 gives v about 0.000001 above 1, which is under the second
    // threshold, so the size stays 1. Length 100 at scale 0.3334 gives 33.34, so the size is 34.
    return v - whole > 0.00000101 && size < INT_MAX ? size + 1 : size;
}

void BuildScalePositions(ScalePos* table, int count, int length, int capacity, bool smooth) {
    if (!table || capacity <= 0) return;
    length = std::max(length, 0);
    const int filled = std::clamp(count, 0, capacity);
    // The denominator and numerator of e = i * span / steps.
    std::int64_t span = length, steps = count;
    // Smooth enlargement maps first to first and last to last. For length 3 and count 5, e = 2i /
    // 4, so output 1 sits at index 0, fraction 8, and output 4 at index 2, fraction 0.
    if (count > length && smooth) {
        span = length - 1;
        steps = count - 1;
    }
    for (int i = 0; i < filled; ++i) {
        ScalePos& entry = table[i];
        if (count == length) {
            entry = {i, 0};
        } else if (count > length && length <= 1) {
            entry = {0, 0};
        } else {
            const std::int64_t product = static_cast<std::int64_t>(i) * span;
            entry.index = static_cast<std::int32_t>(product / steps);
            // The fraction is the remainder in sixteenths, rounded down. Reducing 10 pixels to 4
            // puts output 1 at 10 / 4: index 2, fraction 16 x 2 / 4 = 8.
            entry.fraction = static_cast<std::int32_t>(16 * (product % steps) / steps);
        }
    }
    for (int i = filled; i < capacity; ++i) table[i] = {length, 0};
}

void BuildVerticalEnlargeSteps(AlignedBuffer<VerticalEnlargeStep>& steps, const ScalePos* positions, int stepCount,
                               bool smooth, int workWidth) {
    steps.Allocate(stepCount + 1);
    // Entry 0 sits in front of output pixel 0 and uses the fraction-0 kernels with a full row
    // advance.
    steps[0] = {VerticalKernelsAt(0), workWidth};
    std::int32_t running = positions[0].index;
    for (int k = 0; k < stepCount; ++k) {
        VerticalEnlargeStep& step = steps[k + 1];
        step.kernels = smooth ? VerticalKernelsAt(positions[k].fraction) : NearestVerticalKernels();
        step.advance = 0;
        // The running index rises by at most one per output, so each step advances by one source
        // row or not at all.
        if (positions[k + 1].index != running) {
            ++running;
            step.advance = workWidth;
        }
    }
}

void BuildHorizontalEnlargeSteps(AlignedBuffer<HorizontalEnlargeStep>& steps, const ScalePos* positions,
                                 int stepCount, bool smooth) {
    steps.Allocate(stepCount + 1);
    steps[0] = {HorizontalKernelsAt(0), 0, 4};
    std::int32_t running = positions[0].index;
    for (int k = 0; k < stepCount; ++k) {
        HorizontalEnlargeStep& step = steps[k + 1];
        step.kernels = smooth ? HorizontalKernelsAt(positions[k].fraction) : NearestHorizontalKernels();
        step.fraction = positions[k].fraction;
        step.advance = 0;
        if (positions[k + 1].index != running) {
            ++running;
            step.advance = 4;
        }
    }
}

void BuildReduceSpans(AlignedBuffer<ReduceSpan>& spans, const ScalePos* positions, int stepCount, int scaledSize,
                      bool horizontal, int workWidth) {
    spans.Allocate(stepCount);
    for (int j = 0; j < stepCount; ++j) {
        const ScalePos& from = positions[j];
        const ScalePos& to = positions[j + 1];
        const std::int32_t covered = to.index - from.index;
        ReduceSpan& span = spans[j];
        span.startFraction = from.fraction;
        span.endFraction = to.fraction;
        // covered counts the source pixels from this position to the next, and interior -1 marks a
        // span past the scaled size. Example: from {2, 4} to {5, 8} gives interior 2, footprint
        // 52, reciprocal 78 and horizontal advance 12.
        span.interior = j < scaledSize ? covered - 1 : -1;
        if (horizontal) {
            const std::int32_t footprint = 16 * span.interior + span.endFraction - span.startFraction + 16;
            span.weightOrAdvance = span.interior >= 0 && footprint > 0 ? 4096 / footprint : 0;
            span.advance = 4 * covered;
        } else {
            span.weightOrAdvance = covered * workWidth;
            span.advance = 0;
        }
    }
}

}  // namespace VQ
