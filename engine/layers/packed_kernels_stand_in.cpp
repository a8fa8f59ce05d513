/*
 * Scalar 16-bit blending and scaling kernels over plain and strided buffers. The Lerp forms move
 * each destination value toward a constant or a source value by a 16-bit weight, either one shared
 * weight or one weight per value taken from a mask. The Scale forms multiply each value by a
 * 16-bit factor. The contiguous Lerp forms take n as a count of eight-value groups and touch 8*n
 * values, while the Scale forms touch n values.
 */
#include "engine/layers/packed_kernels_stand_in.h"

#include <cstring>

namespace VQ {

namespace {
std::uint16_t Lerp16(std::uint16_t s, std::uint16_t c, std::uint16_t m) {
    // Weights of 32768 and up gain one, so 65535 becomes 65536 and a full mask lands exactly on c:
    // s=0, c=65535, m=65535 gives 65535, while m=0 leaves s unchanged.
    const std::int64_t w = m + (m >> 15);
    return static_cast<std::uint16_t>(s + ((static_cast<std::int64_t>(c) - s) * w >> 16));
}
std::uint16_t Scale16(std::uint16_t s, std::uint16_t k) {
    const std::uint32_t t = (static_cast<std::uint32_t>(s) * k) >> 16;
    // Adding t>>15 lets a full factor keep a full value: 65535*65535>>16 is 65534, and adding one
    // gives 65535.
    return static_cast<std::uint16_t>(t + (t >> 15));
}
}  // namespace

void* FillWords(void* dst, std::uint32_t value, int n) {
    auto* p = static_cast<unsigned char*>(dst);
    // memcpy writes each 32-bit value without needing dst to be 4-byte aligned.
    for (int i = 0; i < n; ++i) std::memcpy(p + 4 * i, &value, 4);
    return dst;
}
void LerpToColor16(std::uint16_t* buf, std::uint16_t c, std::uint16_t w, int n) {
    for (int i = 0; i < 8 * n; ++i) buf[i] = Lerp16(buf[i], c, w);
}
void LerpToSource16(std::uint16_t* dst, const std::uint16_t* src, std::uint16_t w, int n) {
    for (int i = 0; i < 8 * n; ++i) dst[i] = Lerp16(dst[i], src[i], w);
}
void LerpToColorMasked16(std::uint16_t* buf, std::uint16_t c, const std::uint16_t* mask, int n) {
    for (int i = 0; i < 8 * n; ++i) buf[i] = Lerp16(buf[i], c, mask[i]);
}
void LerpToSourceMasked16(std::uint16_t* dst, const std::uint16_t* src, const std::uint16_t* mask, int n) {
    for (int i = 0; i < 8 * n; ++i) dst[i] = Lerp16(dst[i], src[i], mask[i]);
}
void FillMasked16Strided(std::uint16_t* dst, std::uint16_t v, const std::uint16_t* mask, int width, int height,
                         int pixelStep, int dstRowStep, int maskRowStep) {
    // All steps count 16-bit elements, and pixelStep spaces the values within a row for dst and
    // mask alike.
    for (int y = 0; y < height; ++y, dst += dstRowStep, mask += maskRowStep)
        for (int x = 0; x < width; ++x) dst[x * pixelStep] = Lerp16(dst[x * pixelStep], v, mask[x * pixelStep]);
}
void CopyMasked16Strided(std::uint16_t* dst, const std::uint16_t* src, const std::uint16_t* mask, int width,
                         int height, int pixelStep, int dstRowStep, int srcRowStep, int maskRowStep) {
    for (int y = 0; y < height; ++y, dst += dstRowStep, src += srcRowStep, mask += maskRowStep)
        for (int x = 0; x < width; ++x)
            dst[x * pixelStep] = Lerp16(dst[x * pixelStep], src[x * pixelStep], mask[x * pixelStep]);
}
void Scale16ByConstant(std::uint16_t* buf, std::uint16_t k, int n) {
    for (int i = 0; i < n; ++i) buf[i] = Scale16(buf[i], k);
}
void Scale16ByMask(std::uint16_t* buf, const std::uint16_t* mask, int n) {
    for (int i = 0; i < n; ++i) buf[i] = Scale16(buf[i], mask[i]);
}
void Scale16ByMaskStrided(std::uint16_t* buf, const std::uint16_t* mask, int width, int height, int bufRowStep,
                          int maskRowStep) {
    for (int y = 0; y < height; ++y, buf += bufRowStep, mask += maskRowStep)
        for (int x = 0; x < width; ++x) buf[x] = Scale16(buf[x], mask[x]);
}

}  // namespace VQ
