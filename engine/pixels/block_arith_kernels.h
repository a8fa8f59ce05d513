#pragma once
// Whole-run loops behind the block arithmetic, in the portable form that
// defines the results and, where the compiler targets SSE2, a fast form that
// must give the same samples. n counts samples (a multiple of 4 for 16-bit
// runs and of 8 for 8-bit runs; a block is 4096).

#include <cstdint>

#include "engine/core/vq_global.h"

namespace VQ::BlockArithKernels {

// 65535 x 65535 -> 65535: t := (a x b) >> 16, then t + (t >> 15).
constexpr std::uint16_t Mul16(std::uint32_t a, std::uint32_t b) {
    std::uint32_t t = (a * b) >> 16;
    return static_cast<std::uint16_t>(t + (t >> 15));
}

// 1 - (1 - a)(1 - b) on the 0..65535 scale.
constexpr std::uint16_t Union16(std::uint32_t a, std::uint32_t b) {
    std::uint32_t t = ((65535 - a) * (65535 - b)) >> 16;
    t += t >> 15;
    return static_cast<std::uint16_t>(65535 - t);
}

// Packed multiply by a value: a 14-bit product whose top two bits refill the low two.
constexpr std::uint16_t PackedMul16(std::uint32_t s, std::uint32_t f) {
    std::uint32_t t = ((s >> 1) * (f >> 1)) >> 16;
    return static_cast<std::uint16_t>((t << 2) | (t >> 12));
}

// Packed 8-bit multiply by the byte c.
constexpr std::uint8_t PackedMul8(std::uint32_t x, std::uint32_t c) {
    return static_cast<std::uint8_t>((x * (c + (c >> 7))) >> 8);
}

// a / b on the 0..65535 scale, 65535 when a >= b; divisors of 0x8000 and
// more go through the reciprocal table.
inline std::uint16_t Ratio16(std::uint32_t a, std::uint32_t b) {
    if (a >= b) return 0xFFFF;
    if (b >= 0x8000) return static_cast<std::uint16_t>(a + ((a * VQGlobal::reciprocalTable[b - 0x8000]) >> 16));
    return static_cast<std::uint16_t>(a * 65535u / b);
}

// The 8-bit quotient table: a < b ? floor(a x 255 / b) : 255.
inline std::uint8_t Ratio8(std::uint32_t a, std::uint32_t b) { return VQGlobal::divideTable[a * 256 + b]; }

// The merge of a blended run into its destination. Per sample, with
// coverages x (destination) and y (source): x = y gives the blended sample b;
// otherwise the colour of the larger coverage (d where x > y, s where x < y)
// moves toward b by smaller / larger. 0 and full coverages fall out of that
// rule (ratio 0, or the smaller coverage itself), which is why most samples
// of real coverage need no quotient. out may be any of the inputs.
using Merge16Kernel = void (*)(std::uint16_t* out, const std::uint16_t* d, const std::uint16_t* s,
                               const std::uint16_t* b, const std::uint16_t* x, const std::uint16_t* y, int n);
using Merge8Kernel = void (*)(std::uint8_t* out, const std::uint8_t* d, const std::uint8_t* s,
                              const std::uint8_t* b, const std::uint8_t* x, const std::uint8_t* y, int n);

// The fastest merge forms this processor runs, chosen on first use; all give
// the portable results.
Merge16Kernel BestMerge16();
Merge8Kernel BestMerge8();

// out[i] = Lerp16(u[i], v[i], w[i]): the merge where one side is opaque (a
// full destination coverage moves d toward b by y; a full source coverage
// moves s toward b by x). out may be u or v.
using LerpRun16Kernel = void (*)(std::uint16_t* out, const std::uint16_t* u, const std::uint16_t* v,
                                 const std::uint16_t* w, int n);
LerpRun16Kernel BestLerpRun16();

// Whether the processor has AVX2 (asked once), and whether it and the
// engine's SSE switch allow the AVX2 forms.
bool CpuHasAvx2();
bool RunsAvx2();

namespace Portable {
void Merge16(std::uint16_t* out, const std::uint16_t* d, const std::uint16_t* s, const std::uint16_t* b,
             const std::uint16_t* x, const std::uint16_t* y, int n);
// n a multiple of 16 for the fast forms.
void Merge8(std::uint8_t* out, const std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* b,
            const std::uint8_t* x, const std::uint8_t* y, int n);
void LerpRun16(std::uint16_t* out, const std::uint16_t* u, const std::uint16_t* v, const std::uint16_t* w, int n);
// Multiply by a value f (not 0, not 65535), packed form: every sample.
void MultiplyValuePacked16(std::uint16_t* p, std::uint16_t f, int n);
// Scalar form: pairs of 0 stay, pairs of 65535 become f, others Mul16.
void MultiplyValueScalar16(std::uint16_t* p, std::uint16_t f, int n);
void MultiplyValuePacked8(std::uint8_t* p, std::uint8_t c, int n);
// Fours of 0 stay, fours of 255 become c, others through the product table.
void MultiplyValueScalar8(std::uint8_t* p, std::uint8_t c, int n);
// s := s x o with the pair tests of the block multiply.
void MultiplyBlock16(std::uint16_t* s, const std::uint16_t* o, int n);
// s := union(s, o) with the pair tests of the block union.
void UnionBlock16(std::uint16_t* s, const std::uint16_t* o, int n);
}  // namespace Portable

#if defined(__SSE2__)
#define VQ_HAVE_BLOCK_ARITH_SSE2 1
namespace Sse2 {
void MultiplyValuePacked16(std::uint16_t* p, std::uint16_t f, int n);
void MultiplyValuePacked8(std::uint8_t* p, std::uint8_t c, int n);
void MultiplyBlock16(std::uint16_t* s, const std::uint16_t* o, int n);
void UnionBlock16(std::uint16_t* s, const std::uint16_t* o, int n);
void Merge16(std::uint16_t* out, const std::uint16_t* d, const std::uint16_t* s, const std::uint16_t* b,
             const std::uint16_t* x, const std::uint16_t* y, int n);
void Merge8(std::uint8_t* out, const std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* b,
            const std::uint8_t* x, const std::uint8_t* y, int n);
void LerpRun16(std::uint16_t* out, const std::uint16_t* u, const std::uint16_t* v, const std::uint16_t* w, int n);
}  // namespace Sse2
#endif

// AVX2 forms, compiled for that instruction set function by function and run
// only where RunsAvx2() says so.
#if defined(VQ_HAVE_BLOCK_ARITH_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VQ_HAVE_BLOCK_ARITH_AVX2 1
namespace Avx2 {
void Merge16(std::uint16_t* out, const std::uint16_t* d, const std::uint16_t* s, const std::uint16_t* b,
             const std::uint16_t* x, const std::uint16_t* y, int n);
void LerpRun16(std::uint16_t* out, const std::uint16_t* u, const std::uint16_t* v, const std::uint16_t* w, int n);
}  // namespace Avx2
#endif

// The forms the block operations use: the fast form where there is one.
#if defined(VQ_HAVE_BLOCK_ARITH_SSE2)
namespace Fast = Sse2;
#else
namespace Fast = Portable;
#endif

}  // namespace VQ::BlockArithKernels
