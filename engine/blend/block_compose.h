#pragma once
// The block compositor: writes a destination block from the base A, the top
// B, the blend result R and the coverages M1 (base) and M2 (top). Where the
// coverages agree the destination gets R, where M1 is 0 the top, where M2 is
// 0 the base; in between R is mixed with the top (M1 < M2) or the base by the
// ratio of the smaller coverage to the larger. dst may be the base block.

#include "engine/pixels/pix_blk.h"

namespace VQ {

void ComposeBlend(PixBlk16& dst, const PixBlk16& a, const PixBlk16& b, const PixBlk16& r,
                  const PixBlk16& m1, const PixBlk16& m2);
void ComposeBlend(PixBlk8& dst, const PixBlk8& a, const PixBlk8& b, const PixBlk8& r,
                  const PixBlk8& m1, const PixBlk8& m2);

// The per-sample rule (exact integer form).
std::uint16_t ComposeSample16(std::uint32_t a, std::uint32_t b, std::uint32_t r, std::uint32_t m1,
                              std::uint32_t m2);
std::uint8_t ComposeSample8(std::uint32_t a, std::uint32_t b, std::uint32_t r, std::uint32_t m1,
                            std::uint32_t m2);
// x / y on the 0..65535 scale, 65535 when x >= y.
std::uint32_t CoverageRatio16(std::uint32_t x, std::uint32_t y);

}  // namespace VQ
