// The change mask 32 samples a step with AVX2 (the first step one by one):
// equal lanes against the samples one to the left, the bytes of each group of eight reversed so that
// the move mask lands each group's first sample on its byte's high bit, as
// the mask wants. Compiled for AVX2 function by function and run only where
// the processor has it.

#include "engine/pixels/codec_encode_mask.h"

#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

#include <bit>
#include <cstring>

namespace VQ::codec_encode {

namespace {

#define VQ_ENCODE_MASK_AVX2 __attribute__((target("avx2")))

// Bits of 32 equal-or-not lanes (0 or -1 bytes, in sample order) as four mask
// bytes: set where the sample changes.
VQ_ENCODE_MASK_AVX2 inline std::uint32_t MaskBits(__m256i equal) {
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(equal, reverse)));
}

// The first 32 samples one by one: sample 0 has no predecessor to load.
template <class T>
std::uint32_t FirstBits(const T* s) {
    std::uint32_t bits = 0x80u;
    for (int j = 1; j < 32; ++j)
        if (s[j] != s[j - 1]) bits |= 1u << ((j / 8) * 8 + 7 - j % 8);
    return bits;
}

template <class T>
int ChangeMaskTail(int done, int n, const T* s, std::uint8_t* mask, int count) {
    std::memset(mask + done / 8, 0, static_cast<std::size_t>((n + 7) / 8 - done / 8));
    for (int i = done; i < n; ++i)
        if (i == 0 || s[i] != s[i - 1]) {
            mask[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
            ++count;
        }
    return count;
}

}  // namespace

VQ_ENCODE_MASK_AVX2 int ChangeMask8Avx2(int n, const std::uint8_t* s, std::uint8_t* mask) {
    int count = 0;
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        std::uint32_t bits;
        if (i == 0) {
            bits = FirstBits(s);
        } else {
            const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
            const __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i - 1));
            bits = MaskBits(_mm256_cmpeq_epi8(cur, prev));
        }
        count += std::popcount(bits);
        std::memcpy(mask + i / 8, &bits, 4);
    }
    return ChangeMaskTail(i, n, s, mask, count);
}

VQ_ENCODE_MASK_AVX2 int ChangeMask16Avx2(int n, const std::uint16_t* s, std::uint8_t* mask) {
    int count = 0;
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        std::uint32_t bits;
        if (i == 0) {
            bits = FirstBits(s);
        } else {
            const __m256i cur0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
            const __m256i cur1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 16));
            const __m256i prev0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i - 1));
            const __m256i prev1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 15));
            // packs works within 128-bit halves: put the four quarters back in order.
            const __m256i equal = _mm256_permute4x64_epi64(
                _mm256_packs_epi16(_mm256_cmpeq_epi16(cur0, prev0), _mm256_cmpeq_epi16(cur1, prev1)), 0xD8);
            bits = MaskBits(equal);
        }
        count += std::popcount(bits);
        std::memcpy(mask + i / 8, &bits, 4);
    }
    return ChangeMaskTail(i, n, s, mask, count);
}

}  // namespace VQ::codec_encode

#endif
