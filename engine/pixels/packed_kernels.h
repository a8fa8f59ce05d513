#pragma once
// Sample-run kernels under block blending, widening and coverage arithmetic.
//
// The lerp, masked fill/copy and scaling kernels have two forms with different
// low bits: a packed form (taken when VQGlobal::UseMMX() is set) and a scalar
// form. Both are exact contracts; each call picks the form from the flag.
//
// Counts: the unstrided lerp kernels take n = groups of 8 samples (a 64 x 64
// block is 512 groups); the other kernels take sample counts and widths.
// Counts, widths and heights below 1 do nothing. In-place buffers and a
// separate source may be identical but must not partially overlap, except in
// the strided copy, which walks in the order its pixel step gives.

#include <cstdint>

namespace VQ {

// Stores value into n consecutive 32-bit words (dst need only be 2-aligned);
// a 16-bit sample v fills as v * 65537, a byte b as b * 16843009. Returns dst.
void* FillWords(void* dst, std::uint32_t value, int n);

// dst[i] = src[i] * 257 for i < n; returns n / 32 (the packed groups).
int ExpandBytesToWords(std::uint16_t* dst, const std::uint8_t* src, int n);

// Lerp by one weight w. The 16-bit kernels take w in 1..65534; 0 leaves the
// samples and 65535 gives c (or src) exactly in both forms.
void LerpToColor16(std::uint16_t* buf, std::uint16_t c, std::uint16_t w, int n);
void LerpToSource16(std::uint16_t* dst, const std::uint16_t* src, std::uint16_t w, int n);
void LerpToColor8(std::uint8_t* buf, std::uint8_t c, std::uint8_t w, int n);
void LerpToSource8(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t w, int n);

// Lerp by a per-sample mask (8n samples and mask samples).
void LerpToColorMasked16(std::uint16_t* buf, std::uint16_t c, const std::uint16_t* mask, int n);
void LerpToSourceMasked16(std::uint16_t* dst, const std::uint16_t* src,
                          const std::uint16_t* mask, int n);
void LerpToColorMasked8(std::uint8_t* buf, std::uint8_t c, const std::uint8_t* mask, int n);
void LerpToSourceMasked8(std::uint8_t* dst, const std::uint8_t* src,
                         const std::uint8_t* mask, int n);
// The same lerps out of place: out gets exactly what the kernels above leave
// in a buffer that held base, so a shared block need not be copied first.
// out may be base itself; src and mask must not overlap out otherwise.
void LerpToColorMasked16From(std::uint16_t* out, const std::uint16_t* base, std::uint16_t c,
                             const std::uint16_t* mask, int n);
void LerpToSourceMasked16From(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* src,
                              const std::uint16_t* mask, int n);

// Rectangle of width x height: dst moves toward v (src) by the mask. Every
// pointer walks by pixelStep (+1 or -1) along a row, so with -1 the pointers
// name each row's rightmost sample; row steps are in samples and may be negative.
void FillMasked16Strided(std::uint16_t* dst, std::uint16_t v, const std::uint16_t* mask,
                         int width, int height, int pixelStep, int dstRowStep,
                         int maskRowStep);
void CopyMasked16Strided(std::uint16_t* dst, const std::uint16_t* src,
                         const std::uint16_t* mask, int width, int height, int pixelStep,
                         int dstRowStep, int srcRowStep, int maskRowStep);

// Multiplies 16-bit samples by k / 65535 (or by the mask sample), n samples.
void Scale16ByConstant(std::uint16_t* buf, std::uint16_t k, int n);
void Scale16ByMask(std::uint16_t* buf, const std::uint16_t* mask, int n);
void Scale16ByMaskStrided(std::uint16_t* buf, const std::uint16_t* mask, int width,
                          int height, int bufRowStep, int maskRowStep);

}  // namespace VQ
