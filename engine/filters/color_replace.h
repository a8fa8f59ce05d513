#pragma once
// The colour-replace kernels over one 64 x 64 block: replace by a key
// region (general and opaque forms), fill from a region, and the pixel
// similarity they share. Samples are 16-bit; planes are 4096 samples.

#include <cstdint>

namespace VQ {

// (a * b) >> 16, rounded up from 0x8000.
inline std::uint16_t MulSample(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t p = (a * b) >> 16;
    return static_cast<std::uint16_t>(p >= 0x8000 ? p + 1 : p);
}

// 0xFFFF for identical pixels of n channels.
std::uint16_t PixelSimilarity(const std::uint16_t* a, const std::uint16_t* b, int n);

// The arrays: n block planes and its alpha (changed), the key planes and
// alpha, the replacement planes and alpha (null: none; null alpha: opaque),
// the selection (null: full).
void ReplaceByKey(int bytesPerPlane, int n, std::uint16_t** planes, std::uint16_t* alpha,
                  const std::uint16_t* const* key, const std::uint16_t* keyAlpha, const std::uint16_t* const* repl,
                  const std::uint16_t* replAlpha, const std::uint16_t* selection, std::uint16_t keyValue,
                  float tolerance);
void ReplaceByKeyOpaque(int bytesPerPlane, int n, std::uint16_t** planes, std::uint16_t* alpha,
                        const std::uint16_t* const* key, const std::uint16_t* const* repl,
                        const std::uint16_t* selection, std::uint16_t keyValue, float tolerance);
void FillFromRegion(int bytesPerPlane, int n, std::uint16_t** planes, std::uint16_t* alpha,
                    const std::uint16_t* const* repl, const std::uint16_t* replAlpha, const std::uint16_t* selection,
                    std::uint16_t keyValue);

}  // namespace VQ
