#pragma once
// The 8-bit tile read the display uses: the same samples as
// TiledGrid::GetTile8 (the high bytes of a 16-bit grid), read from the
// blocks in place. A kept block under a tile aligned to the block grid is
// decoded aside (its 8-bit record as it is, a 16-bit one into a scratch of
// the stack narrowed as it is copied out) and stays kept; a tile off the
// grid unpacks the blocks it meets, as GetTile8 does, and narrows their rows
// straight into the tile, which takes fresh storage unfilled when the blocks
// cover it whole.

#include "engine/layers/tiles/tiled_grid.h"

namespace VQ {

// A tile wholly outside the grid leaves out alone; a 1-bit grid reads
// through GetTile8.
void ReadGridTile8(TiledGrid<PixBlk16>& grid, PixBlk8& out, TmpPoint<int> p);
void ReadGridTile8(TiledGrid<PixBlk8>& grid, PixBlk8& out, TmpPoint<int> p);
inline void ReadGridTile8(TiledGrid<PixBlk1>& grid, PixBlk8& out, TmpPoint<int> p) { grid.GetTile8(out, p); }

// The high bytes of n 16-bit samples.
void NarrowSamples16(const std::uint16_t* from, std::uint8_t* to, int n);

}  // namespace VQ
