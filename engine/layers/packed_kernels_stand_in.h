#pragma once
// Stand-in for the pixel kernels (scalar forms only) until engine/pixels is
// merged; the signatures are the kernels' own. Removed on that merge.

#include <cstdint>

namespace VQ {

void* FillWords(void* dst, std::uint32_t value, int n);
void LerpToColor16(std::uint16_t* buf, std::uint16_t c, std::uint16_t w, int n);
void LerpToSource16(std::uint16_t* dst, const std::uint16_t* src, std::uint16_t w, int n);
void LerpToColorMasked16(std::uint16_t* buf, std::uint16_t c, const std::uint16_t* mask, int n);
void LerpToSourceMasked16(std::uint16_t* dst, const std::uint16_t* src, const std::uint16_t* mask, int n);
void FillMasked16Strided(std::uint16_t* dst, std::uint16_t v, const std::uint16_t* mask, int width, int height,
                         int pixelStep, int dstRowStep, int maskRowStep);
void CopyMasked16Strided(std::uint16_t* dst, const std::uint16_t* src, const std::uint16_t* mask, int width,
                         int height, int pixelStep, int dstRowStep, int srcRowStep, int maskRowStep);
void Scale16ByConstant(std::uint16_t* buf, std::uint16_t k, int n);
void Scale16ByMask(std::uint16_t* buf, const std::uint16_t* mask, int n);
void Scale16ByMaskStrided(std::uint16_t* buf, const std::uint16_t* mask, int width, int height, int bufRowStep,
                          int maskRowStep);

}  // namespace VQ
