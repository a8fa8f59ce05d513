#pragma once
// Small coverage operations on 16-bit blocks shared by the tile walks of
// path filling and shape copies, and by the compositor and its sampled twin.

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

// Applies the layer's own alpha (opacity, companion, bounds) to a composite.
inline void ApplyOwnAlpha(PixBlk16& alpha, const PixBlk16& own) {
    if (!own.HasStorage()) {
        const std::uint16_t v = own.Uniform();
        if (v == 0)
            alpha = PixBlk16(0);
        else if (v != 0xFFFF)
            alpha.MultiplyByValue(v);
        return;
    }
    if (alpha.IsEmpty()) return;
    if (alpha.IsFullUniform())
        alpha = own;
    else
        alpha.MultiplyByBlock(own);
}

}  // namespace VQ
