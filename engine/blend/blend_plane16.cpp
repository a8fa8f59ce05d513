// The per-plane blend at 16 bits.

#include "engine/blend/blend_plane_steps.h"
#include "engine/blend/blend_shortcut.h"

namespace VQ {

// The table of a table type, or null; burn is dodge with the flag turned over.
const std::uint8_t* BlendTable16(int type, bool, bool* invert) {
    *invert = type == kBlendBurn;
    switch (type) {
    case kBlendDodge:
    // Burn shares the dodge table. It differs only in *invert, set above, which turns the
    // complement flag over for the lookup.
    case kBlendBurn: return VQGlobal::GetBlendTable(kBlendTableDodge);
    case kBlendMixByTop: return VQGlobal::GetBlendTable(kBlendTableContrast);
    case kBlendPower: return VQGlobal::GetBlendTable(kBlendTablePower);
    // Screen and the base-weighted mix get no table at 16 bits, so BlendPlane sends them on to the
    // sample kernels.
    default: return nullptr;
    }
}

// With the complement flag set, BlendPlane checks shortcut rules for this dual type, because
// complemented samples follow the dual's rules.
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
    // A shared block is let go first so that WritableData(false) yields fresh storage instead of
    // copying samples that will be overwritten.
    if (block.RefCount() > 1) block.Release();
    return block.WritableData(false);
}

bool BlendShortcut16(int type, PixBlk16& result, const PixBlk16& base, const PixBlk16& top) {
    return BlendShortcut(type, result, base, top, [](PixBlk16& b) { BlendPlaneSteps::ComplementInPlace(b); });
}

void BlendTableLookup16(const PixBlk16& base, const PixBlk16& top, PixBlk16& result,
                        const std::uint8_t* table, bool complement) {
    BlendPlaneSteps::TableLookup(base, top, result, table, complement);
}

void BlendPlane16(PixBlk16& result, const PixBlk16& base, const PixBlk16& top,
                  const BlendRecord& record, std::uint8_t complement) {
    BlendPlaneSteps::BlendPlane(result, base, top, record, complement, BlendTable16);
}

}  // namespace VQ
