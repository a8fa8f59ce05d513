#pragma once
// The steps both whole-colour tile engines share; the depth's traits supply
// the uniform evaluation, the kernel choice and the module operator.

#include <cstdint>

#include "engine/blend/blend_record.h"

namespace VQ::WholeColorEngine {

// Traits: Blk, Sample, PixelOp (per-pixel reference of a type or null),
// Kernel (the packed tile kernel chosen by the engine's flags, or null for
// the scalar kernel), Uniform (sets one output from six uniform values)
// and Module (the three-plane module operator).
template <class Traits>
void BlendTile(typename Traits::Blk* const out[3], const typename Traits::Blk* const baseIn[3],
               const typename Traits::Blk* const topIn[3], BlendType type, int moduleIndex,
               const void* moduleData, std::int32_t moduleLength) {
    using Blk = typename Traits::Blk;
    using S = typename Traits::Sample;
    // Private handles: an output may be one of the inputs, and sharing keeps
    // the input samples alive and unchanged while the outputs are rewritten.
    const Blk base[3] = {*baseIn[0], *baseIn[1], *baseIn[2]};
    const Blk top[3] = {*topIn[0], *topIn[1], *topIn[2]};

    if (type == kBlendModule) {
        // A module that declines the call leaves its results as passed: the base.
        for (int c = 0; c < 3; ++c) *out[c] = base[c];
        const Blk* bp[3] = {&base[0], &base[1], &base[2]};
        const Blk* tp[3] = {&top[0], &top[1], &top[2]};
        Traits::Module(moduleIndex, bp, tp, out, moduleData, moduleLength);
        return;
    }

    const auto pixel = Traits::PixelOp(type);
    bool anyStorage = false;
    for (int c = 0; c < 3; ++c) anyStorage = anyStorage || base[c].HasStorage() || top[c].HasStorage();
    if (!anyStorage) {
        std::uint16_t v[3] = {base[0].Uniform(), base[1].Uniform(), base[2].Uniform()};
        if (pixel) Traits::Uniform(type, v, top[0].Uniform(), top[1].Uniform(), top[2].Uniform());
        for (int c = 0; c < 3; ++c) out[c]->SetUniform(v[c]);
        return;
    }
    if (!pixel) {
        for (int c = 0; c < 3; ++c) *out[c] = base[c];
        return;
    }

    alignas(32) S scratch[3][Blk::kSamples];
    const S* t[3];
    S* o[3];
    for (int c = 0; c < 3; ++c) t[c] = top[c].Pixels(scratch[c]);
    for (int c = 0; c < 3; ++c) {
        *out[c] = base[c];
        o[c] = out[c]->WritableData(true);
    }
    if (const auto kernel = Traits::Kernel(type)) {
        kernel(o[0], o[1], o[2], t[0], t[1], t[2]);
    } else {
        for (int i = 0; i < Blk::kSamples; ++i) pixel(o[0][i], o[1][i], o[2][i], t[0][i], t[1][i], t[2][i]);
    }
    for (int c = 0; c < 3; ++c) out[c]->CollapseIfUniform();
}

}  // namespace VQ::WholeColorEngine
