#pragma once
// The change mask of a region built once and used for all that the encoder
// asks of it: whether the region is uniform (one set bit), what the mask
// method costs (its set bits), and the mask method's payload (the mask, then
// the samples at its set bits), without scanning the samples again.
//
// Masks as the codec writes them: ceil(n / 8) bytes, sample i at bit
// 7 - i % 8 of byte i / 8, the bit of sample 0 set and a bit for every sample
// that differs from its predecessor; unused low bits of the last byte clear.

#include <cstdint>

namespace VQ::codec_encode {

// Writes the mask of n >= 1 samples and returns its set bits, in the form
// the processor flags allow (the same mask and count as BuildChangeMask8 /
// BuildChangeMask16 of codec_kernels.h).
int ChangeMask(int n, const std::uint8_t* samples, std::uint8_t* mask);
int ChangeMask(int n, const std::uint16_t* samples, std::uint8_t* mask);

// The same with AVX2, 32 samples a step, for processors that have it
// (BlockArithKernels::CpuHasAvx2).
int ChangeMask8Avx2(int n, const std::uint8_t* samples, std::uint8_t* mask);
int ChangeMask16Avx2(int n, const std::uint16_t* samples, std::uint8_t* mask);

// Writes the samples at the set bits of the mask of n samples, in order (16-bit
// ones as little-endian pairs); returns the bytes written.
int WriteMaskValues(int n, const std::uint8_t* samples, const std::uint8_t* mask, std::uint8_t* out);
int WriteMaskValues(int n, const std::uint16_t* samples, const std::uint8_t* mask, std::uint8_t* out);

}  // namespace VQ::codec_encode
