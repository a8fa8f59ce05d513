#pragma once
// Kernels built on the integer and single-precision SSE instructions: the
// block compositor's per-sample merge, the SSE products of the per-plane
// multiply, base-times-inverse-top and screen, and the whole-colour helpers.
// All take 16-bit sample arrays and a byte count (callers pass 8192); they
// process groups of 8 (products) or 4 samples and ignore a partial group.
//
// The product is P(x, y) = ((x * y) >> 16) + 1 when the saturating sum
// x + y is 65535, else + 0. Luminance is
// Y = min(min(r*19660>>16 + g*38666>>16, 65535) + b*7210>>16, 65535).
//
// The compositor and the two float whole-colour kernels need the SSE control
// register with flush-to-zero and all exceptions masked; they set it on entry
// and put the caller's value back before they return.

#include <cstdint>

namespace VQ {

// out = the compositor rule: top B where the base coverage M1 is 0, base A
// where the top coverage M2 is 0, R where both agree, and in between R mixed
// with the top (M1 < M2) or the base by the ratio of the halved coverages in
// single precision. out may be the base array.
void ComposeMasksSse16(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b,
                       const std::uint16_t* r, const std::uint16_t* m1, const std::uint16_t* m2,
                       int bytes);

// The same rule sixteen samples a step with AVX2, giving the same samples;
// only for processors that have it (ComposeMasksFast16 chooses).
void ComposeMasksAvx2_16(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b,
                         const std::uint16_t* r, const std::uint16_t* m1, const std::uint16_t* m2, int bytes);
using ComposeMasksKernel16 = void (*)(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b,
                                      const std::uint16_t* r, const std::uint16_t* m1, const std::uint16_t* m2,
                                      int bytes);
// The AVX2 form where the processor has it, else the SSE form.
ComposeMasksKernel16 ComposeMasksFast16();

void LumaTileSse16(std::uint16_t* out, const std::uint16_t* red, const std::uint16_t* green,
                   const std::uint16_t* blue, int bytes);
// P(b, t), P(b, 65535 - t) and 65535 - P(65535 - t, 65535 - b).
void MultiplyTileSse16(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* top, int bytes);
void MultiplyInverseTileSse16(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* top,
                              int bytes);
void ScreenTileSse16(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* top, int bytes);

// Whole-colour kernels: they write over the three base arrays.
void CappedAddTileSse16(std::uint16_t* br, std::uint16_t* bg, std::uint16_t* bb, const std::uint16_t* tr,
                        const std::uint16_t* tg, const std::uint16_t* tb, int bytes);
void MultiplyScreenTileSse16(std::uint16_t* br, std::uint16_t* bg, std::uint16_t* bb,
                             const std::uint16_t* tr, const std::uint16_t* tg, const std::uint16_t* tb,
                             int bytes);
void ColorTileSse16(std::uint16_t* br, std::uint16_t* bg, std::uint16_t* bb, const std::uint16_t* tr,
                    const std::uint16_t* tg, const std::uint16_t* tb, int bytes);
void LuminosityTileSse16(std::uint16_t* br, std::uint16_t* bg, std::uint16_t* bb,
                         const std::uint16_t* tr, const std::uint16_t* tg, const std::uint16_t* tb,
                         int bytes);

// Per-sample definitions (the portable reference of the kernels above).
namespace SseBlendReference {
std::uint16_t Product(std::uint32_t x, std::uint32_t y);
std::uint16_t Luma(std::uint32_t r, std::uint32_t g, std::uint32_t b);
// One group of four: out[0..3] from the four arrays' first four samples.
void ComposeGroup(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b,
                  const std::uint16_t* r, const std::uint16_t* m1, const std::uint16_t* m2);
void ComposeMasks(std::uint16_t* out, const std::uint16_t* a, const std::uint16_t* b,
                  const std::uint16_t* r, const std::uint16_t* m1, const std::uint16_t* m2, int bytes);
void CappedAdd(std::uint16_t* base3[3], const std::uint16_t* top3[3], int i);
void MultiplyScreen(std::uint16_t* base3[3], const std::uint16_t* top3[3], int i);
void Color(std::uint16_t* base3[3], const std::uint16_t* top3[3], int i);
void Luminosity(std::uint16_t* base3[3], const std::uint16_t* top3[3], int i);
}  // namespace SseBlendReference

}  // namespace VQ
