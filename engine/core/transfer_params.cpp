/*
 * Makes per-tile copies of a blend record and writes and reads its eleven-word serial form. Read
 * takes all words into locals and checks them before assigning, so a rejected record leaves the
 * receiver as it was.
 */
#include "engine/core/transfer_params.h"

#include <cmath>

#include "engine/core/archive.h"
#include "engine/core/err.h"

TransferParams TransferParams::ForTile(std::int32_t x, std::int32_t y, std::int32_t destWidth,
                                       std::int32_t destHeight) const {
    TransferParams t = *this;
    // Wraps like the 32-bit shift it stands for; never undefined.
    t.tileOriginX = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << 16);
    t.tileOriginY = static_cast<std::int32_t>(static_cast<std::uint32_t>(y) << 16);
    t.layerWidth = destWidth;
    t.layerHeight = destHeight;
    return t;
}

void TransferParams::Write(VQ::ARCBase& ar) const {
    ar.WriteInt(blendType);
    ar.WriteInt(moduleIndex);
    // The two module parameter words always go out as 0, which Read requires.
    ar.WriteInt(0);
    ar.WriteInt(0);
    ar.WriteInt(tileOriginX);
    ar.WriteInt(tileOriginY);
    ar.WriteInt(tileWidth);
    ar.WriteInt(tileHeight);
    ar.WriteInt(layerWidth);
    ar.WriteInt(layerHeight);
    ar.WriteFloat(scale);
}

void TransferParams::Read(VQ::ARCBase& ar) {
    std::int32_t w[10];
    for (std::int32_t& v : w) ar.ReadInt(v);
    float s = 0;
    ar.ReadFloat(s);
    // Blend type and tile origins are not checked; the tile size must be exactly 64, and the scale
    // finite and positive.
    const bool sane = w[1] >= -1 && w[2] == 0 && w[3] == 0 && w[6] == kTileSize &&
                      w[7] == kTileSize && w[8] >= 0 && w[9] >= 0 && std::isfinite(s) && s > 0;
    if (!sane) throw VQ::ErrBadData;
    blendType = w[0];
    moduleIndex = w[1];
    moduleParam1 = 0;
    moduleParam2 = 0;
    tileOriginX = w[4];
    tileOriginY = w[5];
    tileWidth = w[6];
    tileHeight = w[7];
    layerWidth = w[8];
    layerHeight = w[9];
    scale = s;
}
