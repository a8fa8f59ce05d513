#pragma once
// The per-plane blend's steps as the 16 and 8-bit forms share them. Each form
// supplies only its choice of table types; the sample kernels, the module
// call and the complement follow from the block type.

#include <cstdint>

#include "engine/blend/blend_arith.h"
#include "engine/blend/blend_kernels.h"
#include "engine/blend/blend_module.h"
#include "engine/blend/blend_plane.h"
#include "engine/core/vq_global.h"

namespace VQ::BlendPlaneSteps {

template <class Blk>
constexpr bool kByteSamples = sizeof(typename Blk::Sample) == 1;

// run(result samples, base samples, top samples, count) over the whole tile.
// The operands' samples are taken first: the result may share them.
template <class Blk, class Run>
void RunOnSamples(Blk& result, const Blk& base, const Blk& top, Run run) {
    using T = typename Blk::Sample;
    alignas(32) T baseBuffer[Blk::kSamples];
    alignas(32) T topBuffer[Blk::kSamples];
    const T* b = base.Pixels(baseBuffer);
    const T* t = top.Pixels(topBuffer);
    run(OverwritableSamples(result), b, t, Blk::kSamples);
}

// Every sample turned into its complement; a uniform block stays uniform.
template <class Blk>
void ComplementInPlace(Blk& block) {
    using T = typename Blk::Sample;
    if (!block.HasStorage()) {
        if constexpr (kByteSamples<Blk>)
            block.SetUniform(static_cast<std::uint16_t>((255u - (block.Uniform() >> 8)) * 257u));
        else
            block.SetUniform(static_cast<std::uint16_t>(65535u - block.Uniform()));
        return;
    }
    T* p = block.UniqueData();
    for (int i = 0; i < Blk::kSamples; ++i) p[i] = static_cast<T>(~p[i]);
}

template <class Blk>
void TableLookup(const Blk& base, const Blk& top, Blk& result, const std::uint8_t* table, bool complement) {
    if (!base.HasStorage() && !top.HasStorage()) {
        const std::uint8_t v = BlendArith::TableByte(table, complement, base.Uniform() >> 8, top.Uniform() >> 8);
        result.SetUniform(static_cast<std::uint16_t>(v * 257u));
        return;
    }
    RunOnSamples(result, base, top, [&](auto* r, auto* b, auto* t, int n) {
        if constexpr (kByteSamples<Blk>) TableRun8(table, complement, r, b, t, n);
        else TableRun16(table, complement, r, b, t, n);
    });
}

// tableFor(type, mmx, &invert) answers the table of a type this form looks
// up (invert: the complement flag is turned over), or null.
template <class Blk, class TableFor>
void BlendPlane(Blk& result, const Blk& base, const Blk& top, const BlendRecord& record, std::uint8_t complement,
                TableFor tableFor) {
    const int type = record.blendType;
    bool flag = complement != 0;
    if (type == kBlendNone) return;
    if (type == kBlendCopy) {
        result = top;
        return;
    }
    if (type == kBlendModule) {
        if constexpr (kByteSamples<Blk>)
            ModuleBlendPlane8(record.moduleIndex, base, top, result, ModuleData(record), record.moduleParam2,
                              complement);
        else
            ModuleBlendPlane16(record.moduleIndex, base, top, result, ModuleData(record), record.moduleParam2,
                               complement);
        return;
    }
    const bool mmx = VQGlobal::UseMMX();
    bool invert = false;
    if (const std::uint8_t* table = tableFor(type, mmx, &invert)) {
        TableLookup(base, top, result, table, invert ? !flag : flag);
        return;
    }
    const bool kernelType = (type >= 2 && type <= 10) || type == 15;
    if (!kernelType) return;
    if (!base.HasStorage() && !top.HasStorage()) {
        // Computed on the stored 16-bit uniform values; an 8-bit block keeps the high byte.
        result.SetUniform(BlendArith::Reference16(type, flag, base.Uniform(), top.Uniform()));
        return;
    }
    const int shortcutType = flag ? DualBlendType(type) : type;
    if constexpr (kByteSamples<Blk>) {
        if (mmx && type != 15 && BlendShortcut8(shortcutType, result, base, top)) return;
    } else {
        if (mmx && type != 15 && BlendShortcut16(shortcutType, result, base, top)) return;
    }
    RunOnSamples(result, base, top, [&](auto* r, auto* b, auto* t, int n) {
        if constexpr (kByteSamples<Blk>) BlendRun8(type, flag, mmx, r, b, t, n);
        else BlendRun16(type, flag, mmx, VQGlobal::UseSSE(), r, b, t, n);
    });
}

}  // namespace VQ::BlendPlaneSteps
