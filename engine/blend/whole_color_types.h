#pragma once
// Whole-colour blend types (1024..1032): each result channel may depend on
// all three channels of base and top. These are the per-pixel reference
// definitions at 16 and 8 bits; the tile engines' scalar kernels apply them
// pixel by pixel, and their packed kernels are checked against them.
//
// Every operation overwrites the base channels (r, g, b) with the result and
// only reads the top channels (tr, tg, tb).
//
//   Y  = (4915 R + 9666 G + 1803 B) >> 14        (0.30, 0.59, 0.11 of 16384)
//   cr = R - Y, cb = B - Y,  K = |(cr, cb)| through the square-root table
//   colour(Y, cr, cb): R = Y + cr, B = Y + cb,
//                      G = Y - trunc((8330 cr + 3054 cb) / 16384), clamped
//   L  = (76 R + 151 G + 29 B) >> 8 of the top,   w = L + (L >> 15)
//   mix(x, y, w) = x + floor((y - x) w / 65536)
// At 8 bits: K from the 8-bit table, w = L + (L >> 7), mix by 256 and the
// products from the engine's multiply table.

#include <cstdint>

#include "engine/blend/blend_record.h"

namespace VQ {

// ---- 16 bits ----------------------------------------------------------------
void PixelGray16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                 std::uint16_t tg, std::uint16_t tb);
void PixelHue16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                std::uint16_t tg, std::uint16_t tb);
void PixelSaturation16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                       std::uint16_t tg, std::uint16_t tb);
void PixelColor16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                  std::uint16_t tg, std::uint16_t tb);
void PixelLuminosity16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                       std::uint16_t tg, std::uint16_t tb);
void PixelCappedAdd16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                      std::uint16_t tg, std::uint16_t tb);
void PixelCappedSubtract16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                           std::uint16_t tg, std::uint16_t tb);
void PixelMultiplyScreen16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                           std::uint16_t tg, std::uint16_t tb);
void PixelAddSubtractMix16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                           std::uint16_t tg, std::uint16_t tb);

// ---- 8 bits -----------------------------------------------------------------
void PixelGray8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr, std::uint8_t tg,
                std::uint8_t tb);
void PixelHue8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr, std::uint8_t tg,
               std::uint8_t tb);
void PixelSaturation8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr,
                      std::uint8_t tg, std::uint8_t tb);
void PixelColor8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr, std::uint8_t tg,
                 std::uint8_t tb);
void PixelLuminosity8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr,
                      std::uint8_t tg, std::uint8_t tb);
void PixelCappedAdd8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr,
                     std::uint8_t tg, std::uint8_t tb);
void PixelCappedSubtract8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr,
                          std::uint8_t tg, std::uint8_t tb);
void PixelMultiplyScreen8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr,
                          std::uint8_t tg, std::uint8_t tb);
void PixelAddSubtractMix8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr,
                          std::uint8_t tg, std::uint8_t tb);

using WholeColorPixel16 = void (*)(std::uint16_t&, std::uint16_t&, std::uint16_t&, std::uint16_t,
                                   std::uint16_t, std::uint16_t);
using WholeColorPixel8 = void (*)(std::uint8_t&, std::uint8_t&, std::uint8_t&, std::uint8_t,
                                  std::uint8_t, std::uint8_t);
// The operation of a whole-colour type; null for any other code (the base stays).
WholeColorPixel16 WholeColorPixelOp16(BlendType type);
WholeColorPixel8 WholeColorPixelOp8(BlendType type);

// Building blocks the packed tile kernels share with the reference.
namespace WholeColorArith {
int Luma16(int r, int g, int b);       // Y, the same formula at 8 bits
int MixLuma(int r, int g, int b);      // L, and the exact 8-bit packed luminance
// Y as the 16-bit packed kernels compute it: halved samples, 15-bit weights
// 9830, 19333, 3605, widened back; white gives 65531.
int PackedLuma16(int r, int g, int b);
// The hue (1025) and saturation (1026) arithmetic with given luminances.
void Hue16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr, std::uint16_t tb,
           int baseY, int topY);
void Saturation16(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                  std::uint16_t tb, int baseY, int topY);
void Hue8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr, std::uint8_t tb,
          int baseY, int topY);
void Saturation8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t tr, std::uint8_t tb,
                 int baseY, int topY);
}  // namespace WholeColorArith

}  // namespace VQ
