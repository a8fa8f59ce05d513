/*
 * Builds the change mask with the AVX2 or portable builder the processor flags allow. It then
 * writes the samples at the mask's set bits through one walker that takes a store callback, so
 * 8-bit samples go out as single bytes and 16-bit ones as little-endian pairs.
 */
#include "engine/pixels/codec_encode_mask.h"

#include <bit>
#include <cstring>

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/codec_kernels.h"

namespace VQ::codec_encode {

namespace {

// Mask bytes eight at a time: a word of eight zero bytes is passed over
// whole, and in a byte-swapped word sample k of the eight bytes sits at bit
// 63 - k.
template <class T, class Store>
int WriteValuesOf(int n, const T* s, const std::uint8_t* mask, std::uint8_t* out, Store store) {
    // Mask bytes, one per eight samples: n = 20 gives 3.
    const int bytes = (n + 7) / 8;
    std::uint8_t* v = out;
    int k = 0;
    for (; k + 8 <= bytes; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, mask + k, 8);
        if (!word) continue;
        // After the swap, byte m's high bit sits at bit 63 - 8m, so the leading-zero count is the
        // sample's offset among the 64: bit 6 of byte 1 gives j = 9.
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        const T* at = s + 8 * k;
        while (word) {
            const int j = std::countl_zero(word);
            v = store(v, at[j]);
            word &= ~(std::uint64_t{1} << (63 - j));
        }
    }
    // Leftover bytes one at a time: 0x20 has two leading zeros, so it picks sample 8k + 2.
    for (; k < bytes; ++k)
        for (unsigned bits = mask[k]; bits;) {
            const int j = std::countl_zero(static_cast<std::uint8_t>(bits));
            v = store(v, s[8 * k + j]);
            bits &= ~(0x80u >> j);
        }
    // Bytes written, not samples.
    return static_cast<int>(v - out);
}

}  // namespace

int ChangeMask(int n, const std::uint8_t* samples, std::uint8_t* mask) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (BlockArithKernels::RunsAvx2()) return ChangeMask8Avx2(n, samples, mask);
#endif
    return BuildChangeMask8(n, samples, mask);
}

int ChangeMask(int n, const std::uint16_t* samples, std::uint8_t* mask) {
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    if (BlockArithKernels::RunsAvx2()) return ChangeMask16Avx2(n, samples, mask);
#endif
    return BuildChangeMask16(n, samples, mask);
}

int WriteMaskValues(int n, const std::uint8_t* samples, const std::uint8_t* mask, std::uint8_t* out) {
    return WriteValuesOf(n, samples, mask, out, [](std::uint8_t* p, std::uint8_t value) {
        *p = value;
        return p + 1;
    });
}

int WriteMaskValues(int n, const std::uint16_t* samples, const std::uint8_t* mask, std::uint8_t* out) {
    return WriteValuesOf(n, samples, mask, out, [](std::uint8_t* p, std::uint16_t value) {
        // Low byte first.
        p[0] = static_cast<std::uint8_t>(value);
        p[1] = static_cast<std::uint8_t>(value >> 8);
        return p + 2;
    });
}

}  // namespace VQ::codec_encode
