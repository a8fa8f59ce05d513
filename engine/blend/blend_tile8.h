#pragma once
// The 8-bit tile blend: one 8-bit tile of a layer (the top) blended onto an
// 8-bit destination tile (the base) by the blend record, then mixed in by
// the base coverage M1 and the top coverage M2. Tiles of different colour
// spaces meet in the destination's space or through red-green-blue triples.

#include <cstdint>

#include "engine/blend/blend_record.h"
#include "engine/core/fcolors.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// The per-plane operation of the separable path (BlendPlane8 in use).
using BlendPlane8Op = void (*)(PixBlk8& result, const PixBlk8& base, const PixBlk8& top,
                               const BlendRecord& record, std::uint8_t complement);

// Type 1 with an empty copy mask does nothing. Per-channel types (and
// modules that work channel by channel) take the separable path with
// BlendPlane8, every other code the whole-colour path.
void BlendTile8(PixBlk8Planes& dst, const FColors& dstColours, const PixBlk8Planes& top,
                const FColors& topColours, const PixBlk8& copyMask, const BlendRecord& record,
                const PixBlk8& m1, const PixBlk8& m2);

// Pads the destination with empty planes up to its channel count, copies
// under the copy mask for type 1 (and copies everything where the base has
// no coverage), otherwise blends plane by plane: in the destination's own
// gray or RGB space, on ink complements when both tiles are CMYK, with the
// top converted into a gray or RGB destination's space, or else through
// red-green-blue triples.
void BlendTile8Separable(PixBlk8Planes& dst, const FColors& dstColours, const PixBlk8Planes& top,
                         const FColors& topColours, const PixBlk8& copyMask,
                         const BlendRecord& record, const PixBlk8& m1, const PixBlk8& m2,
                         BlendPlane8Op op);

// The whole-colour path. An empty top coverage changes nothing; an empty
// base coverage (or a destination space without planes) makes a plain copy.
// RGB destinations blend with rgbEngine, CMYK onto CMYK with the CMYK engine
// (unless a module takes no ink planes), everything else through RGB triples
// converted back into the destination's space. Each result is mixed in by
// the two coverages.
using BlendColorRGB8Engine = void (*)(PixBlk8& outR, PixBlk8& outG, PixBlk8& outB, const PixBlk8& baseR,
                                      const PixBlk8& baseG, const PixBlk8& baseB, const PixBlk8& topR,
                                      const PixBlk8& topG, const PixBlk8& topB, BlendType type,
                                      int moduleIndex, const void* moduleData, std::int32_t moduleLength);
void BlendTile8Color(PixBlk8Planes& dst, const FColors& dstColours, const PixBlk8Planes& top,
                     const FColors& topColours, const PixBlk8& copyMask, BlendColorRGB8Engine rgbEngine,
                     const BlendRecord& record, const PixBlk8& m1, const PixBlk8& m2);

}  // namespace VQ
