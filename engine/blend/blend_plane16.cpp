// The per-plane blend at 16 bits.

#include "engine/blend/blend_arith.h"
#include "engine/blend/blend_kernels.h"
#include "engine/blend/blend_module.h"
#include "engine/blend/blend_plane.h"
#include "engine/blend/blend_shortcut.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace {

constexpr int kSamples = PixBlk16::kSamples;

// The table of a table type, or null.
const std::uint8_t* TableFor(int type) {
    switch (type) {
    case kBlendDodge:
    case kBlendBurn: return VQGlobal::GetBlendTable(kBlendTableDodge);
    case kBlendMixByTop: return VQGlobal::GetBlendTable(kBlendTableContrast);
    case kBlendPower: return VQGlobal::GetBlendTable(kBlendTablePower);
    default: return nullptr;
    }
}

void ComplementInPlace(PixBlk16& block) {
    if (!block.HasStorage()) {
        block.SetUniform(static_cast<std::uint16_t>(65535u - block.Uniform()));
        return;
    }
    std::uint16_t* p = block.UniqueData();
    for (int i = 0; i < kSamples; ++i) p[i] = static_cast<std::uint16_t>(~p[i]);
}

}  // namespace

int DualBlendType(int type) {
    switch (type) {
    case 2: return 4;
    case 4: return 2;
    case 5: return 6;
    case 6: return 5;
    default: return 0;
    }
}

std::uint16_t* OverwritableSamples(PixBlk16& block) {
    if (block.RefCount() > 1) block.Release();
    return block.WritableData(false);
}

bool BlendShortcut16(int type, PixBlk16& result, const PixBlk16& base, const PixBlk16& top) {
    return BlendShortcut(type, result, base, top, [](PixBlk16& b) { ComplementInPlace(b); });
}

void BlendTableLookup16(const PixBlk16& base, const PixBlk16& top, PixBlk16& result,
                        const std::uint8_t* table, bool complement) {
    if (!base.HasStorage() && !top.HasStorage()) {
        const std::uint8_t v = BlendArith::TableByte(table, complement, base.Uniform() >> 8, top.Uniform() >> 8);
        result.SetUniform(static_cast<std::uint16_t>(v * 257u));
        return;
    }
    alignas(32) std::uint16_t baseBuffer[kSamples];
    alignas(32) std::uint16_t topBuffer[kSamples];
    const std::uint16_t* b = base.Pixels(baseBuffer);
    const std::uint16_t* t = top.Pixels(topBuffer);
    TableRun16(table, complement, OverwritableSamples(result), b, t, kSamples);
}

void BlendPlane16(PixBlk16& result, const PixBlk16& base, const PixBlk16& top,
                  const BlendRecord& record, std::uint8_t complement) {
    const int type = record.blendType;
    bool flag = complement != 0;
    if (type == kBlendNone) return;
    if (type == kBlendCopy) {
        result = top;
        return;
    }
    if (type == kBlendModule) {
        ModuleBlendPlane16(record.moduleIndex, base, top, result, ModuleData(record),
                           record.moduleParam2, complement);
        return;
    }
    if (const std::uint8_t* table = TableFor(type)) {
        if (type == kBlendBurn) flag = !flag;
        BlendTableLookup16(base, top, result, table, flag);
        return;
    }
    const bool kernelType = (type >= 2 && type <= 10) || type == 15;
    if (!kernelType) return;
    if (!base.HasStorage() && !top.HasStorage()) {
        result.SetUniform(BlendArith::Reference16(type, flag, base.Uniform(), top.Uniform()));
        return;
    }
    const bool mmx = VQGlobal::UseMMX();
    if (mmx && type != 15 && BlendShortcut16(flag ? DualBlendType(type) : type, result, base, top)) return;
    alignas(32) std::uint16_t baseBuffer[kSamples];
    alignas(32) std::uint16_t topBuffer[kSamples];
    const std::uint16_t* b = base.Pixels(baseBuffer);
    const std::uint16_t* t = top.Pixels(topBuffer);
    BlendRun16(type, flag, mmx, VQGlobal::UseSSE(), OverwritableSamples(result), b, t, kSamples);
}

}  // namespace VQ
