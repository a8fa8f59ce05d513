#pragma once
// The record of one blend: the blend type, the external blend module taking
// part (if any) and the geometry of the tile being blended. Callers build it
// on the stack just before a composition; the composer hands a per-tile copy
// to the blend kernels, so nothing a kernel or the composer writes into its
// copy ever reaches the caller's record.

#include <cstdint>

namespace VQ {
class ARCBase;
}

struct TransferParams {
    static constexpr std::int32_t kTileSize = 64;

    // Blend-type codes with a meaning of their own outside the blend table.
    static constexpr std::int32_t kBlendNormal = 1;
    static constexpr std::int32_t kBlendWholeColorFirst = 1024;
    static constexpr std::int32_t kBlendModule = 4096;
    static constexpr std::int32_t kBlendErase = -1;    // composing a layer into a layer only
    static constexpr std::int32_t kBlendReplace = -2;  // composing a layer into a layer only

    TransferParams(std::int32_t blendType = kBlendNormal, std::int32_t moduleIndex = -1,
                   std::intptr_t moduleParam1 = 0, std::int32_t moduleParam2 = 0,
                   std::int32_t layerWidth = 0, std::int32_t layerHeight = 0)
        : blendType(blendType),
          moduleIndex(moduleIndex),
          moduleParam1(moduleParam1),
          moduleParam2(moduleParam2),
          layerWidth(layerWidth),
          layerHeight(layerHeight) {}

    // The copy a composer hands to the kernels for the tile at (x, y) of a
    // destination of the given size: position as 16.16 fixed point, every
    // other field as the caller set it.
    TransferParams ForTile(std::int32_t x, std::int32_t y, std::int32_t destWidth,
                           std::int32_t destHeight) const;

    // Codes below 1024 blend channel by channel; 4096 asks the module.
    bool IsPerChannelType() const { return blendType < kBlendWholeColorFirst; }
    bool UsesModule() const { return blendType == kBlendModule; }

    bool operator==(const TransferParams&) const = default;

    // Serial form: eleven little-endian words in field order (the scale as a
    // float). A settings address means nothing outside this process, so it
    // is written as 0, and a record read back carries none.
    static constexpr std::int32_t kSerialBytes = 44;
    void Write(VQ::ARCBase& ar) const;
    // Throws VQ::ErrBadData for a record no composer could have built: a
    // tile size other than 64 x 64, a negative destination size, a module
    // index below -1, module parameters without a module, or a scale that
    // is not a positive finite number. The receiver is unchanged then.
    void Read(VQ::ARCBase& ar);

    std::int32_t blendType;
    std::int32_t moduleIndex;    // -1: none
    // The address of the layer's blend-module settings: pointer-wide, since
    // it holds an address.
    std::intptr_t moduleParam1;
    std::int32_t moduleParam2;   // size in bytes of those settings
    std::int32_t tileOriginX = 0;  // 16.16 fixed point
    std::int32_t tileOriginY = 0;
    std::int32_t tileWidth = kTileSize;
    std::int32_t tileHeight = kTileSize;
    std::int32_t layerWidth;     // of the area the blend refers to
    std::int32_t layerHeight;
    float scale = 1.0f;
};

namespace VQ {
using ::TransferParams;
}
