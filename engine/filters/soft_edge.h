#pragma once
// Two tool-engine operations that sit on the filter machinery: the soft
// edge of painted shapes and selections, and the histogram of the layer
// being edited.

#include <cstdint>

#include "engine/tools/pinsel.h"

namespace VQ {

// The sampling steps of a soft edge of radius r: every (r div 10 + 1)-th
// pixel and row is convolved, the rest interpolated.
inline int SoftEdgeSteps(int radius) { return radius > 0 ? radius / 10 : 0; }

// Blurs the coverage layer in place with a Gaussian of the radius, through
// a filter composition that stands in as the engine's composition for the
// call. True unless an engine error (a cancel, memory) interrupted the
// blur; the engine's target, pending form and composition come back in
// every case.
bool SoftEdge(Pinsel* engine, Pinsel::Owner owner, FBitmap* layer, int radius);

// The histogram of the engine's target, limited by the root's selection, in
// the colour mode asked for (0: the layer's own); or of the floating layer
// being edited inside the target, in RGB. counts, histogramCount and
// sampleCount are FBitmap::Histogram's. False without a target.
bool LayerHistogram(Pinsel* engine, std::uint32_t* counts, int& histogramCount, int& sampleCount, bool perChannel,
                    bool showProgress, int colourMode);

// Installs the soft edge for the paint and selection compositions.
void InstallSoftEdge();

}  // namespace VQ
