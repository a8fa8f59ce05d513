#pragma once
// Puts the display pipeline's parts into the hooks the layer tree offers:
// layers keep their partial composites in the pooled display cache (under
// the display pool's budget, started at 20 units), and resize type 2 scales
// with the view's resampler. Idempotent; registering the first view calls
// it, and the application calls it at start-up.

#include "engine/layers/geometry/layer_resize.h"

namespace VQ {

void InstallDisplayHooks();

// The resize scaler of type 2: the view resampler with smoothing on.
ResizeTileScaler* MakeViewResizeScaler(FBitmap* layer, double scaleX, double scaleY);

}  // namespace VQ
