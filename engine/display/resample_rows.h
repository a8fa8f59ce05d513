#pragma once
// The row passes of the view's resampler. A source row sits in the work
// area: four planes (alpha, then the three colours) one plane stride apart,
// rows one row stride apart. The vertical pass makes one interleaved row
// (alpha, colour 1, 2, 3 per pixel); the horizontal pass turns it into one
// row of the four 64 x 64 destination planes, 4096 samples apart.
//
// Reduction weighs a span's first source pixel 16 - U sixteenths, each
// interior pixel 16 and the last W, and multiplies by the reciprocal
// 4096 / footprint before a shift by 12. With alpha, a transparent pixel
// weighs nothing for the colour, so it lends no colour.

#include <cstdint>

#include "engine/display/scale_positions.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// The engine's 16-bit product with rounding toward the full value.
inline std::uint32_t Product16(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = (a * b) >> 16;
    return t + (t >> 15);
}
// The engine's byte-product table entry floor(i j / 255).
inline std::uint32_t ByteProduct(std::uint32_t i, std::uint32_t j) { return i * j / 255; }

// Vertical average of one output row over count columns, colours only (the
// alpha is uniform); src is the first colour plane at the span's first row.
void AverageRows16(std::uint16_t* row, const std::uint16_t* src, int planeStride, int rowStride, int count,
                   const ReduceSpan& span);
void AverageRows8(std::uint8_t* row, const std::uint8_t* src, int planeStride, int rowStride, int count,
                  const ReduceSpan& span);
// The same with alpha; src is the alpha plane.
void AverageRowsAlpha16(std::uint16_t* row, const std::uint16_t* src, int planeStride, int rowStride, int count,
                        const ReduceSpan& span);
void AverageRowsAlpha8(std::uint8_t* row, const std::uint8_t* src, int planeStride, int rowStride, int count,
                       const ReduceSpan& span);

// One averaged output pixel from the interleaved row at src into dst (the
// alpha plane of the destination; colours at 1 to 3 strides), colours only.
void AverageSpan16(const std::uint16_t* src, std::uint16_t* dst, int stride, const ReduceSpan& span);
void AverageSpan8(const std::uint8_t* src, std::uint8_t* dst, int stride, const ReduceSpan& span);

// Horizontal pass over 64 output pixels: spans when the axis reduces, else
// enlarge steps (the entry of the first output pixel). dst is the output
// row in the destination alpha plane, planes 4096 samples apart.
void ResampleRowX16(const std::uint16_t* row, std::uint16_t* dst, const ReduceSpan* spans,
                    const HorizontalEnlargeStep* steps);
void ResampleRowX8(const std::uint8_t* row, std::uint8_t* dst, const ReduceSpan* spans,
                   const HorizontalEnlargeStep* steps);
void ResampleRowXAlpha16(const std::uint16_t* row, std::uint16_t* dst, const ReduceSpan* spans,
                         const HorizontalEnlargeStep* steps);
void ResampleRowXAlpha8(const std::uint8_t* row, std::uint8_t* dst, const ReduceSpan* spans,
                        const HorizontalEnlargeStep* steps);

// Copies a 64 x 64 plane into the work area at a row stride; a uniform
// block is expanded (an 8-bit one to its high byte).
void CopyBlockToWork16(const PixBlk16& block, std::uint16_t* work, int rowStride);
void CopyBlockToWork8(const PixBlk8& block, std::uint8_t* work, int rowStride);
// The same for an 8-bit route fed by 16-bit blocks: each sample's high byte.
void CopyBlock16ToWork8(const PixBlk16& block, std::uint8_t* work, int rowStride);

// Repeats each of the (64 / n)^2 source pixels at src (alpha plane; colours
// one plane stride apart) as an n x n square into the four outputs. True
// when n is 2, 4, 8 or 16; false, writing nothing, for any other factor.
bool EnlargeTile16(int n, std::uint16_t* alpha, std::uint16_t* c1, std::uint16_t* c2, std::uint16_t* c3,
                   const std::uint16_t* src, int planeStride, int rowStride);
bool EnlargeTile8(int n, std::uint8_t* alpha, std::uint8_t* c1, std::uint8_t* c2, std::uint8_t* c3,
                  const std::uint8_t* src, int planeStride, int rowStride);
// The factor-2 square of one plane, portable and SIMD; the engine's MMX
// switch chooses the SIMD form where it is built.
void EnlargePlane2x16(std::uint16_t* out, const std::uint16_t* src, int rowStride);
void EnlargePlane2x8(std::uint8_t* out, const std::uint8_t* src, int rowStride);
void EnlargePlane2x16Simd(std::uint16_t* out, const std::uint16_t* src, int rowStride);
void EnlargePlane2x8Simd(std::uint8_t* out, const std::uint8_t* src, int rowStride);

}  // namespace VQ
