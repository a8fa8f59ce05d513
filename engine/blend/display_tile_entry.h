#pragma once
// Where the display and the image export get the picture of one display tile
// of a layer tree: the FBitmap members RenderDisplayTile8/16 (colour as red,
// green and blue plus alpha) and RenderReducedRootMask16,
// RenderReducedSelection1 and RenderReducedActiveOutline1 (the root's
// overlays), declared in fbitmap.h, and the helpers below.
//
// Display positions are in display pixels (at factor 1 the same as source
// pixels); the tile stands for 64 n x 64 n source pixels at factor n, and
// advances trunc(65536 / scale) source units per display pixel at a free
// scale (factor 0).

#include "engine/core/geometry.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

class FBitmap;

// The 16.16 source position of the display tile at displayPos. A factor or
// scale the reduction refuses, or a position beyond the 16.16 range, throws
// ErrBadData.
TmpPoint<int> DisplayTileSourcePos(TmpPoint<int> displayPos, int factor, float scale);

// Fetch callbacks of the reduced overlays; layer is the tree's root. A layer
// that is not a root gives uniform 0.
// The root's preview coverage, narrowed to 8 bits.
void FetchPreviewTile(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int user);
// The root's selection outline bits as 255 (set) and 0.
void FetchOutlineTile(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int user);
// The root's active-children outline bits as 255 (set) and 0.
void FetchActiveOutlineTile(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int user);

}  // namespace VQ
