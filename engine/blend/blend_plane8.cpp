// The per-plane blend at 8 bits: the 16-bit steps with exact product tables
// for the scalar form, the shifted product for the packed form, and two more
// table types (screen and the base-weighted mix) when the packed form is off.

#include "engine/blend/blend_plane_steps.h"
#include "engine/blend/blend_shortcut.h"

namespace VQ {

namespace {

const std::uint8_t* TableFor8(int type, bool mmx, bool* invert) {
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

}  // namespace

std::uint8_t* OverwritableSamples(PixBlk8& block) {
    if (block.RefCount() > 1) block.Release();
    return block.WritableData(false);
}

bool BlendShortcut8(int type, PixBlk8& result, const PixBlk8& base, const PixBlk8& top) {
    return BlendShortcut(type, result, base, top, [](PixBlk8& b) { BlendPlaneSteps::ComplementInPlace(b); });
}

void BlendTableLookup8(const PixBlk8& base, const PixBlk8& top, PixBlk8& result,
                       const std::uint8_t* table, bool complement) {
    BlendPlaneSteps::TableLookup(base, top, result, table, complement);
}

void BlendPlane8(PixBlk8& result, const PixBlk8& base, const PixBlk8& top, const BlendRecord& record,
                 std::uint8_t complement) {
    BlendPlaneSteps::BlendPlane(result, base, top, record, complement, TableFor8);
}

}  // namespace VQ
