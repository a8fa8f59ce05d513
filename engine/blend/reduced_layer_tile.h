#pragma once
// The fetch callbacks that feed a layer's tiles to the reduced-tile renderer,
// and (as members of VQ::FBitmap, declared in fbitmap.h) the rendering of one
// layer's own pixels at a reduced scale. Every callback starts from an empty
// block, so a tile it cannot deliver comes back uniform 0.

#include "engine/blend/reduced_tile.h"

namespace VQ {

// The layer's alpha: its alpha source's tile when it has one and delivers;
// without an alpha source its visible mask layer's tile; otherwise the
// coverage of its bounds rectangle times its default alpha.
void FetchAlphaTile8(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int user);
// The same built at 16 bits and narrowed (the 16-bit display set).
void FetchAlphaTileVia16(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int user);
// The 8-bit tile of a layer that exists and is visible.
void FetchPlaneTile8(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int user);
// The high bytes of channel `user` of a visible layer's channel blocks.
void FetchChannelTile8(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int user);
// Coverage of the layer's bounds rectangle: 255 inside, 0 outside.
void FetchBoundsTile(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int user);
void FetchBoundsTileVia16(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int user);

}  // namespace VQ
