#pragma once
// Growing and shrinking 16-bit masks by whole pixels through a soft product
// of each pixel's four neighbours.

#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// out takes, per sample, the product of the four neighbour blocks normalised
// to their own range: m + (M - m) * nL * nR * nU * nD with n = (v - m) / (M - m)
// in steps of 1/4096, m and M the least and greatest of the four. The least
// neighbour's n is 0, so this is the minimum of the four: a 0 / 0xFFFF mask
// keeps a sample set only where all four are set. out may be any input.
void NeighbourProduct(PixBlk16& out, const PixBlk16& left, const PixBlk16& right, const PixBlk16& up,
                      const PixBlk16& down);

// A new layer, owned by the caller, holding the one-channel mask layer grown
// (or, with shrink, shrunk) by passes neighbour products; with 0 passes a
// plain duplicate. Pixels outside the layer count as unselected. The result
// keeps the mask's offset and its own mask. A cancel from the progress
// passes to the caller after the intermediate layers are deleted. Null when
// the layer is not a tiled one-channel layer or a layer cannot be made.
FBitmap* MaskNeighbourPasses(FBitmap& mask, int passes, bool shrink, Progress* progress);

}  // namespace VQ
