#pragma once
// Coverage-block steps used while building a layer's alpha per tile.

#include "engine/pixels/pix_blk.h"

namespace VQ {

// The sample at (x, y) of a stored block, or its uniform value.
inline std::uint16_t GetSample(const PixBlk16& block, int x, int y) { return block.GetPixel(x, y); }

// Multiplies a coverage block by another, sharing the other's storage when
// this one is uniform 0xFFFF.
void MultiplyMask(PixBlk16& target, const PixBlk16& other);

// Sets target to the buffer's samples (or to the value when there is no
// buffer) where the mask is set, blending where it is partly set.
void CopyUnderMask(PixBlk16& target, const std::uint16_t* buffer, std::uint16_t value, const PixBlk16& mask);

}  // namespace VQ
