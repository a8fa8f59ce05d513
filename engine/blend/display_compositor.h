#pragma once
// The display compositor: a layer (usually a group) flattened into one
// 64 x 64 display tile at a reduced scale, at 8 or 16 bits. It is reached
// through the FBitmap members CompositeDisplayTile8/16 and
// GetReducedAlphaTile8/16 (fbitmap.h); this header holds what the rest of
// the engine needs besides them.
//
// Partial composites of runs of unchanged children are kept in the layer's
// display cache per top-left source tile and scale. The 16-bit instance
// keys them by the scale itself; the 8-bit instance keeps its entries
// widened to 16 bits under the negated scale, so the two depths never
// serve each other's tiles nor consume each other's change bits.
//
// Process-wide scratch state (the reduction buffers) is shared: one display
// composition at a time, on the drawing thread.

#include "engine/core/geometry.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

class FBitmap;

// The 8-bit compositor as the full-size tile compositor calls it for trees
// whose root asks for 8-bit compositing: p is the tile's top-left in whole
// source pixels. Installed by InstallBlendKernels().
void CompositeDisplayTile8AtPixel(FBitmap& layer, PixBlk8Planes& planesOut, PixBlk8& alphaOut, TmpPoint<int> p,
                                  int factor, float scale, bool storeInCache);

// alpha.MultiplyMask(mask), to the bit; a mask of only empty and full
// samples (a layer's edge) is applied as a bitwise and.
void MultiplyDisplayMask8(PixBlk8& alpha, const PixBlk8& mask);

// sourcePos moved into a child placed at offset, in 16.16; a position
// beyond the 16.16 range throws ErrBadData.
TmpPoint<int> SourcePosInChild(TmpPoint<int> sourcePos, TmpPoint<int> offset);

}  // namespace VQ
