#pragma once
// Blend type codes and the record that travels with every tile blend.

#include <cstdint>

#include "engine/core/transfer_params.h"

namespace VQ {

// A layer's blend type: 0..15 per channel, 1024..1032 whole colour, 4096 a
// registered blend module; any other code leaves the base as it is.
using BlendType = std::int32_t;

enum : BlendType {
    kBlendNone = 0,
    kBlendCopy = 1,
    kBlendMultiply = 2,
    kBlendBaseTimesInverseTop = 3,
    kBlendScreen = 4,
    kBlendLighten = 5,
    kBlendDarken = 6,
    kBlendAdd = 7,
    kBlendSubtract = 8,
    kBlendMixByBase = 9,
    kBlendDimmedMultiply = 10,
    kBlendDodge = 11,
    kBlendBurn = 12,
    kBlendMixByTop = 13,
    kBlendPower = 14,
    kBlendDifference = 15,
    kBlendLastPerChannel = 15,
    kBlendFirstWholeColor = 1024,
    kBlendLastWholeColor = 1032,
    kBlendModule = 4096,
};

// The eleven words handed with every tile blend are the transfer record
// the composer builds: one record from the caller down to the kernels.
using BlendRecord = TransferParams;

inline BlendRecord MakeBlendRecord(BlendType type, std::int32_t moduleIndex = -1) {
    return BlendRecord(type, moduleIndex);
}

// The module's parameter data: word 2 holds its address.
inline const void* ModuleData(const BlendRecord& record) {
    return reinterpret_cast<const void*>(record.moduleParam1);
}

}  // namespace VQ
