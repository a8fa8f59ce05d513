#pragma once
// The reduction behind FBitmap::RenderReducedRGB, open to its tests: with
// sampled set, a point-sampled copy of a leaf gray layer reads only the
// picked pixels; without, every source tile is composited whole and then
// picked. Both give the same copy.

#include "engine/core/geometry.h"

namespace VQ {

class FBitmap;

FBitmap* RenderReducedRGBByTiles(FBitmap& layer, int factor, const TmpRect<int>* region, bool pointSample,
                                 bool sampled);

}  // namespace VQ
