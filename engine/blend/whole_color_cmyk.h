#pragma once
// Whole-colour blend engines for one 64 x 64 CMYK tile: four ink planes of
// the base and four of the top give four result blocks; coverage is the
// caller's business. Samples are ink (0 none, full scale full ink); the light
// values (complements) of C, M and Y play the parts of R, G and B.
//
//   1024  X = max - max(0, X2 - X1),           K = min(K1 + K2, max)
//   1025  hue of the ink triples as they stand,  K1
//   1026  saturation of the ink triples,        K1
//   1027  colour of the light triples,          K1
//   1028  luminosity of the light triples,      K2
//   1029  capped subtract of the inks (the capped add of the light values)
//   1030  capped add of the inks                K1
//   1031  mix(screen, mul, w) on all four planes: ink multiplies where the
//         top is light, screens where it is dark
//   1032  mix(1029, 1030, w),                   K1
// with w from the top's CMYK weight
//   W  = max - (76 C2 + 151 M2 + 29 Y2) / 256 - mul(K2, K2)       (16 bits)
//   W8 = (76 ~C2 + 151 ~M2 + 29 ~Y2) / 256 - (K2 / 2)^2 / 64     (8 bits)
// at least 0, widened as L is. Any other code gives the base.
//
// On return the outputs hold all 4096 results (uniform where all equal);
// the inputs are unchanged; what the outputs held before does not matter.

#include <cstdint>

#include "engine/blend/blend_record.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// Type 4096 goes to the blend module's four-plane operator.
void BlendColorCMYK16(PixBlk16& outC, PixBlk16& outM, PixBlk16& outY, PixBlk16& outK,
                      const PixBlk16& baseC, const PixBlk16& baseM, const PixBlk16& baseY,
                      const PixBlk16& baseK, const PixBlk16& topC, const PixBlk16& topM,
                      const PixBlk16& topY, const PixBlk16& topK, BlendType type, int moduleIndex,
                      const void* moduleData, std::int32_t moduleLength);
void BlendColorCMYK8(PixBlk8& outC, PixBlk8& outM, PixBlk8& outY, PixBlk8& outK,
                     const PixBlk8& baseC, const PixBlk8& baseM, const PixBlk8& baseY,
                     const PixBlk8& baseK, const PixBlk8& topC, const PixBlk8& topM,
                     const PixBlk8& topY, const PixBlk8& topK, BlendType type, int moduleIndex,
                     const void* moduleData, std::int32_t moduleLength);

// ---- per-pixel reference rules ---------------------------------------------------
// Overwrite the base inks (c, m, y, k) with the result; read the top inks.
using CmykPixel16 = void (*)(std::uint16_t& c, std::uint16_t& m, std::uint16_t& y, std::uint16_t& k,
                             std::uint16_t tc, std::uint16_t tm, std::uint16_t ty, std::uint16_t tk);
using CmykPixel8 = void (*)(std::uint8_t& c, std::uint8_t& m, std::uint8_t& y, std::uint8_t& k,
                            std::uint8_t tc, std::uint8_t tm, std::uint8_t ty, std::uint8_t tk);
// Null for a code outside 1024..1032.
CmykPixel16 CmykPixelOp16(BlendType type);
CmykPixel8 CmykPixelOp8(BlendType type);

void PixelCmykSubtract16(std::uint16_t& c, std::uint16_t& m, std::uint16_t& y, std::uint16_t& k,
                         std::uint16_t tc, std::uint16_t tm, std::uint16_t ty, std::uint16_t tk);
int CmykMixWeight16(int tc, int tm, int ty, int tk);  // W
int CmykMixWeight8(int tc, int tm, int ty, int tk);   // W8

// ---- scalar kernels ---------------------------------------------------------------
// The per-pixel rule over 4096 pixels; out holds the base on entry.
void CmykKernel16(CmykPixel16 op, std::uint16_t* const out[4], const std::uint16_t* const top[4]);
void CmykKernel8(CmykPixel8 op, std::uint8_t* const out[4], const std::uint8_t* const top[4]);

// ---- packed tile kernels ------------------------------------------------------
// In place on the four result arrays (holding the base), reading the four top
// arrays. Low bits may differ from the reference rules.
using CmykTile16 = void (*)(std::uint16_t* const out[4], const std::uint16_t* const top[4]);
using CmykTile8 = void (*)(std::uint8_t* const out[4], const std::uint8_t* const top[4]);
// The packed kernel of a type, or null where the scalar kernel runs.
CmykTile16 CmykTileOp16(BlendType type);
CmykTile8 CmykTileOp8(BlendType type);

// Packed luminance of the light values less 4q + q / 4096 with
// q = (K / 2)^2 / 65536, not below 0.
void CmykMixWeightTile16(std::uint16_t* dest, const std::uint16_t* const top[4]);
// Exactly W8.
void CmykMixWeightTile8(std::uint8_t* dest, const std::uint8_t* const top[4]);

void CmykColorTile16(std::uint16_t* const out[4], const std::uint16_t* const top[4]);
void CmykLuminosityTile16(std::uint16_t* const out[4], const std::uint16_t* const top[4]);
void CmykMultiplyScreenTile16(std::uint16_t* const out[4], const std::uint16_t* const top[4]);
void CmykAddSubtractMixTile16(std::uint16_t* const out[4], const std::uint16_t* const top[4]);
void CmykSaturationTile8(std::uint8_t* const out[4], const std::uint8_t* const top[4]);
void CmykColorTile8(std::uint8_t* const out[4], const std::uint8_t* const top[4]);
void CmykLuminosityTile8(std::uint8_t* const out[4], const std::uint8_t* const top[4]);
void CmykMultiplyScreenTile8(std::uint8_t* const out[4], const std::uint8_t* const top[4]);
void CmykAddSubtractMixTile8(std::uint8_t* const out[4], const std::uint8_t* const top[4]);

}  // namespace VQ
