#pragma once
// Small coverage operations on 16-bit blocks shared by the tile walks of
// path filling and shape copies.

#include <algorithm>
#include <cstdint>

#include "engine/pixels/pix_blk.h"

namespace VQ {

// Scales a coverage block by an opacity; 0 empties it, full leaves it.
inline void MultiplyByValueOrClear(PixBlk16& block, std::uint16_t v) {
    if (v == 0)
        block.SetUniform(0);
    else if (v != 0xFFFF)
        block.MultiplyByValue(v);
}

// Every sample (or the uniform value) becomes at most v.
inline void ClampMax(PixBlk16& block, std::uint16_t v) {
    if (v == 0) {
        block.SetUniform(0);
        return;
    }
    if (v == 0xFFFF) return;
    if (!block.HasStorage()) {
        block.SetUniform(std::min(block.Uniform(), v));
        return;
    }
    std::uint16_t* s = block.UniqueData();
    for (int i = 0; i < PixBlk16::kSamples; ++i) s[i] = std::min(s[i], v);
    block.SetDirty(true);
}

}  // namespace VQ
