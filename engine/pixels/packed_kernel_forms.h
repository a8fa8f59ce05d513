#pragma once
// The individual forms behind the kernels of packed_kernels.h, for the
// dispatcher and for the tests that hold the forms against each other.
//
// ScalarForm: the scalar contract.
// PackedForm: the packed contract written as plain portable code; it is the
//   reference the fast forms must match bit for bit.
// PackedFormSse2: the packed contract with SSE2 intrinsics; present only where
//   the compiler targets SSE2 (always on x86-64).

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

}  // namespace VQ
