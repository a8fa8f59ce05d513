#pragma once
// Whole-colour blend engines for one 64 x 64 RGB tile: the base planes (the
// destination below) and the top planes (the layer being composited) give
// three result blocks; coverage is the caller's business. Each call picks,
// from the engine's flags, between a shortcut for six uniform inputs, the
// packed kernels (16 bits: with the SSE kernels where the SSE flag is set)
// and the scalar kernels, which apply the per-pixel reference operations.
//
// On return the outputs hold all 4096 results (uniform where all are equal);
// the inputs are unchanged, and what the outputs held before does not matter.
// An output may be the same block as an input.

#include <cstdint>

#include "engine/blend/blend_record.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// Type 4096 goes to the blend module with the module index and its
// parameter data; a code outside 1024..1032 gives the base.
void BlendColorRGB16(PixBlk16& outR, PixBlk16& outG, PixBlk16& outB, const PixBlk16& baseR,
                     const PixBlk16& baseG, const PixBlk16& baseB, const PixBlk16& topR,
                     const PixBlk16& topG, const PixBlk16& topB, BlendType type, int moduleIndex,
                     const void* moduleData, std::int32_t moduleLength);
void BlendColorRGB8(PixBlk8& outR, PixBlk8& outG, PixBlk8& outB, const PixBlk8& baseR,
                    const PixBlk8& baseG, const PixBlk8& baseB, const PixBlk8& topR,
                    const PixBlk8& topG, const PixBlk8& topB, BlendType type, int moduleIndex,
                    const void* moduleData, std::int32_t moduleLength);

// ---- packed tile kernels ------------------------------------------------------
// Each works in place on three 4096-sample arrays holding the base (r, g, b)
// and reads three top arrays.

// Luminance of 4096 pixels: with the SSE flag the SSE luminance, with the MMX
// flag the packed one, else (76 R + 151 G + 29 B) >> 8.
void LumaTile16(std::uint16_t* dest, const std::uint16_t* r, const std::uint16_t* g,
                const std::uint16_t* b);
void ComplementPlanes16(std::uint16_t* a, std::uint16_t* b, std::uint16_t* c);

using WholeColorTile16 = void (*)(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b,
                                  const std::uint16_t* tr, const std::uint16_t* tg,
                                  const std::uint16_t* tb);
void HueTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
               const std::uint16_t* tg, const std::uint16_t* tb);
void SaturationTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
                      const std::uint16_t* tg, const std::uint16_t* tb);
void ColorTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
                 const std::uint16_t* tg, const std::uint16_t* tb);
void LuminosityTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
                      const std::uint16_t* tg, const std::uint16_t* tb);
void CappedAddTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
                     const std::uint16_t* tg, const std::uint16_t* tb);
void CappedSubtractTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b,
                          const std::uint16_t* tr, const std::uint16_t* tg, const std::uint16_t* tb);
void MultiplyScreenTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b,
                          const std::uint16_t* tr, const std::uint16_t* tg, const std::uint16_t* tb);
void AddSubtractMixTile16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b,
                          const std::uint16_t* tr, const std::uint16_t* tg, const std::uint16_t* tb);

// (76 R + 151 G + 29 B) >> 8, exact in both forms.
void LumaTile8(std::uint8_t* dest, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b);
void ComplementPlanes8(std::uint8_t* a, std::uint8_t* b, std::uint8_t* c);

using WholeColorTile8 = void (*)(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b,
                                 const std::uint8_t* tr, const std::uint8_t* tg,
                                 const std::uint8_t* tb);
void HueTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
              const std::uint8_t* tg, const std::uint8_t* tb);
void ColorTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                const std::uint8_t* tg, const std::uint8_t* tb);
void LuminosityTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                     const std::uint8_t* tg, const std::uint8_t* tb);
void CappedAddTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                    const std::uint8_t* tg, const std::uint8_t* tb);
void CappedSubtractTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                         const std::uint8_t* tg, const std::uint8_t* tb);
void MultiplyScreenTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                         const std::uint8_t* tg, const std::uint8_t* tb);
void AddSubtractMixTile8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                         const std::uint8_t* tg, const std::uint8_t* tb);

}  // namespace VQ
