// The per-plane blend at 8 bits: the 16-bit steps with exact product tables
// for the scalar form, the shifted product for the packed form, and two more
// table types (screen and the base-weighted mix) when the packed form is off.

#include "engine/blend/blend_arith.h"
#include "engine/blend/blend_kernels.h"
#include "engine/blend/blend_module.h"
#include "engine/blend/blend_plane.h"
#include "engine/blend/blend_shortcut.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace {

constexpr int kSamples = PixBlk8::kSamples;

const std::uint8_t* TableFor(int type, bool mmx, bool* invert) {
    *invert = false;
    switch (type) {
    case kBlendScreen:
        if (mmx) return nullptr;
        *invert = true;
        return VQGlobal::GetBlendTable(kBlendTableProduct);
    case kBlendMixByBase: return mmx ? nullptr : VQGlobal::GetBlendTable(kBlendTableMix);
    case kBlendDodge: return VQGlobal::GetBlendTable(kBlendTableDodge);
    case kBlendBurn:
        *invert = true;
        return VQGlobal::GetBlendTable(kBlendTableDodge);
    case kBlendMixByTop: return VQGlobal::GetBlendTable(kBlendTableContrast);
    case kBlendPower: return VQGlobal::GetBlendTable(kBlendTablePower);
    default: return nullptr;
    }
}

void ComplementInPlace(PixBlk8& block) {
    if (!block.HasStorage()) {
        block.SetUniform(static_cast<std::uint16_t>((255u - (block.Uniform() >> 8)) * 257u));
        return;
    }
    std::uint8_t* p = block.UniqueData();
    for (int i = 0; i < kSamples; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
}

}  // namespace

std::uint8_t* OverwritableSamples(PixBlk8& block) {
    if (block.RefCount() > 1) block.Release();
    return block.WritableData(false);
}

bool BlendShortcut8(int type, PixBlk8& result, const PixBlk8& base, const PixBlk8& top) {
    return BlendShortcut(type, result, base, top, [](PixBlk8& b) { ComplementInPlace(b); });
}

void BlendTableLookup8(const PixBlk8& base, const PixBlk8& top, PixBlk8& result,
                       const std::uint8_t* table, bool complement) {
    if (!base.HasStorage() && !top.HasStorage()) {
        const std::uint8_t v = BlendArith::TableByte(table, complement, base.Uniform() >> 8, top.Uniform() >> 8);
        result.SetUniform(static_cast<std::uint16_t>(v * 257u));
        return;
    }
    alignas(32) std::uint8_t baseBuffer[kSamples];
    alignas(32) std::uint8_t topBuffer[kSamples];
    const std::uint8_t* b = base.Pixels(baseBuffer);
    const std::uint8_t* t = top.Pixels(topBuffer);
    TableRun8(table, complement, OverwritableSamples(result), b, t, kSamples);
}

void BlendPlane8(PixBlk8& result, const PixBlk8& base, const PixBlk8& top, const BlendRecord& record,
                 std::uint8_t complement) {
    const int type = record.blendType;
    bool flag = complement != 0;
    if (type == kBlendNone) return;
    if (type == kBlendCopy) {
        result = top;
        return;
    }
    if (type == kBlendModule) {
        ModuleBlendPlane8(record.moduleIndex, base, top, result, ModuleData(record), record.moduleParam2,
                          complement);
        return;
    }
    const bool mmx = VQGlobal::UseMMX();
    bool invert = false;
    if (const std::uint8_t* table = TableFor(type, mmx, &invert)) {
        BlendTableLookup8(base, top, result, table, invert ? !flag : flag);
        return;
    }
    const bool kernelType = (type >= 2 && type <= 10) || type == 15;
    if (!kernelType) return;
    if (!base.HasStorage() && !top.HasStorage()) {
        // Computed on the stored 16-bit uniform values; the high byte is kept.
        result.SetUniform(BlendArith::Reference16(type, flag, base.Uniform(), top.Uniform()));
        return;
    }
    if (mmx && type != 15 && BlendShortcut8(flag ? DualBlendType(type) : type, result, base, top)) return;
    alignas(32) std::uint8_t baseBuffer[kSamples];
    alignas(32) std::uint8_t topBuffer[kSamples];
    const std::uint8_t* b = base.Pixels(baseBuffer);
    const std::uint8_t* t = top.Pixels(topBuffer);
    BlendRun8(type, flag, mmx, OverwritableSamples(result), b, t, kSamples);
}

}  // namespace VQ
