#pragma once
// Puts the display pipeline's parts into the hooks the layer tree offers:
// layers keep their partial composites in the pooled display cache (under
// the display pool's budget, started at 20 units), and resize type 2 scales
// with the view's resampler. Idempotent; registering the first view calls
// it, and the application calls it at start-up.

#include "engine/layers/geometry/layer_resize.h"

namespace VQ {

void InstallDisplayHooks();

// The display tile pool's size once a view shows a tree (in units of 32 KB
// and two entries). The start size holds 40 partial composites, fewer than
// one screen has tiles, so every repaint missed the layers' display caches;
// this holds the composites of a full screen of tiles a few times over.
inline constexpr int kViewDisplayTileBudget = 1024;
// Grows the display tile pool to that size; a larger pool stays as it is.
void SizeDisplayTilePoolForViews();

// The resize scaler of type 2: the view resampler with smoothing on.
ResizeTileScaler* MakeViewResizeScaler(FBitmap* layer, double scaleX, double scaleY);

}  // namespace VQ
