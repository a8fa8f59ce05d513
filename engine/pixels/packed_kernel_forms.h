#pragma once
// The individual forms behind the kernels of packed_kernels.h, for the
// dispatcher and for the tests that hold the forms against each other.
//
// ScalarForm: the scalar contract.
// PackedForm: the packed contract written as plain portable code; it is the
//   reference the fast forms must match bit for bit.
// PackedFormSse2: the packed contract with SSE2 intrinsics; present only where
//   the compiler targets SSE2 (always on x86-64).
// PackedFormAvx2: the masked lerps of the packed contract, sixteen 16-bit or
//   thirty-two 8-bit samples a step; compiled for AVX2 function by function
//   and run only where BlockArithKernels::RunsAvx2() says so.

#include <cstdint>

namespace VQ {

namespace ScalarForm {
#include "engine/pixels/packed_kernel_signatures.inc"
}  // namespace ScalarForm

namespace PackedForm {
#include "engine/pixels/packed_kernel_signatures.inc"
}  // namespace PackedForm

#if defined(__SSE2__)
#define VQ_HAVE_PACKED_SSE2 1
namespace PackedFormSse2 {
#include "engine/pixels/packed_kernel_signatures.inc"
}  // namespace PackedFormSse2
#endif

#if defined(VQ_HAVE_PACKED_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VQ_HAVE_PACKED_AVX2 1
namespace PackedFormAvx2 {
void LerpToColorMasked16(std::uint16_t* buf, std::uint16_t c, const std::uint16_t* mask, int n);
void LerpToSourceMasked16(std::uint16_t* dst, const std::uint16_t* src,
                          const std::uint16_t* mask, int n);
void LerpToColorMasked16From(std::uint16_t* out, const std::uint16_t* base, std::uint16_t c,
                             const std::uint16_t* mask, int n);
void LerpToSourceMasked16From(std::uint16_t* out, const std::uint16_t* base, const std::uint16_t* src,
                              const std::uint16_t* mask, int n);
void LerpToColorMasked8(std::uint8_t* buf, std::uint8_t c, const std::uint8_t* mask, int n);
void LerpToSourceMasked8(std::uint8_t* dst, const std::uint8_t* src,
                         const std::uint8_t* mask, int n);
}  // namespace PackedFormAvx2
#endif

}  // namespace VQ
