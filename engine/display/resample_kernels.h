#pragma once
// Interpolation kernels of the view's resampler. Weights are sixteenths of a
// source pixel; each fraction has its own kernel so that the weights are
// constants inside it. Colour and alpha are resampled apart: a transparent
// pixel lends its weight to the alpha but none to the colour.

#include <cstdint>

namespace VQ {

// Vertical kernel: blends, for count columns, the pixel at src with the one
// offset samples further into one interleaved destination pixel (alpha, then
// the three colour planes). With alpha, src lies in the alpha plane and the
// colour planes follow at 1, 2 and 3 strides; colour-only kernels start in
// the first colour plane and leave the destination alpha alone.
using VerticalKernel16 = void (*)(std::uint16_t* dst, const std::uint16_t* src, int stride, int offset, int count);
using VerticalKernel8 = void (*)(std::uint8_t* dst, const std::uint8_t* src, int stride, int offset, int count);
// Horizontal kernel: one output pixel from the pass cursor.
using HorizontalKernel = void (*)();

// Where the horizontal pass stands: the interleaved source pixel (the next
// one four samples on) and the destination alpha sample (colour planes at 1,
// 2 and 3 strides), for either depth. Resampling runs on the user-interface
// thread only, one tile at a time, so one engine-wide cursor serves.
struct HorizontalPassCursor {
    const std::uint16_t* source16 = nullptr;
    std::uint16_t* destination16 = nullptr;
    const std::uint8_t* source8 = nullptr;
    std::uint8_t* destination8 = nullptr;
    int stride = 4096;
};
HorizontalPassCursor& ResampleCursor();

struct VerticalKernels {
    VerticalKernel16 alpha16;
    VerticalKernel16 colour16;
    VerticalKernel8 alpha8;
    VerticalKernel8 colour8;
};

struct HorizontalKernels {
    HorizontalKernel alpha16;
    HorizontalKernel colour16;
    HorizontalKernel alpha8;
    HorizontalKernel colour8;
};

inline constexpr int kFractions = 16;

// The kernels of fraction k (0..15) for smooth enlargement; out-of-range
// fractions are clamped.
const VerticalKernels& VerticalKernelsAt(int k);
const HorizontalKernels& HorizontalKernelsAt(int k);
// The kernels that repeat the nearest (first) pixel, for smoothing off.
const VerticalKernels& NearestVerticalKernels();
const HorizontalKernels& NearestHorizontalKernels();

}  // namespace VQ
