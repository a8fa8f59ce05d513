#pragma once
// Blend type codes and the record that travels with every tile blend.

#include <cstdint>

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

// The eleven words handed with every tile blend. The module parameter data
// is an address, so that word is pointer-sized here.
struct BlendRecord {
    BlendType type = kBlendCopy;
    std::int32_t moduleIndex = -1;
    const void* moduleData = nullptr;
    std::int32_t moduleDataLength = 0;
    std::int32_t tileX = 0;
    std::int32_t tileY = 0;
    std::int32_t tileWidth = 64;
    std::int32_t tileHeight = 64;
    std::int32_t layerValue1 = 0;
    std::int32_t layerValue2 = 0;
    float scale = 1.0f;
};

inline BlendRecord MakeBlendRecord(BlendType type, std::int32_t moduleIndex = -1) {
    BlendRecord r;
    r.type = type;
    r.moduleIndex = moduleIndex;
    return r;
}

}  // namespace VQ
