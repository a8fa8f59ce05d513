#pragma once
// Rendering one 64 x 64 display tile from the source tiles under it when the
// view is zoomed out. An integer factor n fetches the n x n source tiles and
// reduces them (powers of two 2 to 32 by 2 x 2 averaging kernels, other
// factors by taking the first sample of each cell); a free scale resamples the
// covered tiles by nearest sample or, for outline bit maps, by "any sample
// set". All work is done on 8-bit blocks; the 16-bit set widens the result.
//
// Positions are 16.16 fixed point (65536 = one source pixel); divisions floor
// toward minus infinity. A free scale steps trunc(65536 / scale) between two
// display pixels.
//
// The source tile buffer and the scratch blocks are process-wide and kept
// between calls: one reduction at a time, on the drawing thread.

#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

class FBitmap;

// Fills out with the 64 x 64 source tile whose top-left pixel is tile (a
// multiple of 64 in the layer's coordinates); user is passed through (the
// channel index for colour channels).
using FetchTile8 = void (*)(FBitmap* layer, PixBlk8& out, TmpPoint<int> tile, int user);

// Factors above this, or free scales stepping more than kMaxReductionStep,
// would take a display tile beyond the 16.16 position range.
inline constexpr int kMaxReductionFactor = 1024;
inline constexpr std::int64_t kMaxReductionStep = std::int64_t{65536} * kMaxReductionFactor;

// trunc(65536 / scale): the source distance between two display pixels.
// A scale that is not a positive finite number, or whose step leaves
// 1 .. kMaxReductionStep, throws ErrBadData.
std::int64_t ReductionStep(float scale);

// Geometry of the display tile at sourcePos. With a factor n (not 0) scale
// becomes 1/n, span 64 n and the last source pixel n (floor(first / n) + 64) - 1;
// with factor 0 the step decides. A factor below 0 or above
// kMaxReductionFactor throws ErrBadData.
void ReducedTileSourceRect(TmpPoint<int> sourcePos, int factor, float& scale, int& span,
                           TmpPoint<int>& firstPixel, TmpPoint<int>& lastPixel);

// The display tile at sourcePos into out. Integer factors (anyMode off) reduce
// the n x n tiles (maskTiles, parallel to them, only at powers of two); a
// factor of 0 or anyMode resamples the covered tiles at trunc(65536 / scale)
// (1/factor when a factor is given). maskTiles may be null.
void RenderReducedTile8(TmpPoint<int> sourcePos, int factor, float scale, FBitmap* layer, PixBlk8& out,
                        FetchTile8 fetch, const PixBlk8* maskTiles, bool anyMode, int user);
// The same, widened into a 16-bit block (each byte b becomes b x 257).
void RenderReducedTile16(TmpPoint<int> sourcePos, int factor, float scale, FBitmap* layer, PixBlk16& out,
                         FetchTile8 fetch, const PixBlk8* maskTiles, bool anyMode, int user);

// n x n tiles (row by row) reduced by the power of two n (2 to 32). While
// every tile seen is uniform with one value out stays uniform with it. A
// tile whose mask is uniform 0 is left out (its area unwritten); a mask with
// storage selects the masked kernel. Every mask empty: out uniform 0.
void ReduceTilesPow2(int n, const PixBlk8* tiles, const PixBlk8* maskTiles, PixBlk8& out);
// n x n tiles reduced by any factor n >= 1: out (X, Y) is the source pixel
// (n X, n Y) of the tile mosaic.
void ReduceTilesSampled(int n, const PixBlk8* tiles, PixBlk8& out);
// columns x rows tiles resampled at step from start (16.16, relative to the
// first tile's top-left): out (X, Y) is the source pixel at
// floor((start + (X, Y) step) / 65536).
void ResampleTilesNearest(std::int64_t step, TmpPoint<int> start, int columns, int rows, const PixBlk8* tiles,
                          PixBlk8& out);
// The same cells, 255 where any source pixel of the cell is not 0, else 0.
// A cell runs from its own position's pixel up to the next position's pixel
// (at least one pixel), so consecutive cells tile the source without gaps.
void ResampleTilesAny(std::int64_t step, TmpPoint<int> start, int columns, int rows, const PixBlk8* tiles,
                      PixBlk8& out);

}  // namespace VQ
