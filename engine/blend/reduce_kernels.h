#pragma once
// Kernels that shrink one 64 x 64 8-bit tile by a power of two n (2 to 32)
// into a (64 / n) x (64 / n) area of a 64-wide output block. Each n x n cell
// gives four samples, at (0, 0), (n/2, 0), (0, n/2) and (n/2, n/2): the whole
// cell at n = 2, a sparse 2 x 2 pattern of it above.
//
//   plain:  floor((s1 + s2 + s3 + s4) / 4)
//   masked: only samples whose mask byte (same position) is not 0 count;
//           floor(sum / count) for a count of 1 to 4, 0 for a count of 0.
//
// Empty samples are left out of the masked average so that a half-covered
// cell keeps the colour of its covered pixels instead of fading to black.

#include <cstdint>

namespace VQ {

// dst: top-left of the output area, rows 64 bytes apart; src and mask: whole
// 64 x 64 tiles.
using ReduceKernel = void (*)(std::uint8_t* dst, const std::uint8_t* src);
using ReduceKernelMasked = void (*)(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask);

void ReduceKernel2(std::uint8_t* dst, const std::uint8_t* src);
void ReduceKernel4(std::uint8_t* dst, const std::uint8_t* src);
void ReduceKernel8(std::uint8_t* dst, const std::uint8_t* src);
void ReduceKernel16(std::uint8_t* dst, const std::uint8_t* src);
void ReduceKernel32(std::uint8_t* dst, const std::uint8_t* src);

void ReduceKernel2Masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask);
void ReduceKernel4Masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask);
void ReduceKernel8Masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask);
void ReduceKernel16Masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask);
void ReduceKernel32Masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask);

// The packed forms of factor 2 (SSE2 where available, else the plain forms);
// bit for bit the results of the formulas above.
void ReduceKernel2Mmx(std::uint8_t* dst, const std::uint8_t* src);
void ReduceKernel2MaskedMmx(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask);

// The kernel for factor n (2, 4, 8, 16 or 32; null for any other), the packed
// form at factor 2 while the engine's MMX flag is set.
ReduceKernel PlainReduceKernel(int n);
ReduceKernelMasked MaskedReduceKernel(int n);

}  // namespace VQ
