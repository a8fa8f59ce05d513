// Unpacking of 16-bit codes sixteen at a time with AVX2: each half of the
// vector takes the W bytes of eight codes, a byte shuffle puts the three
// bytes holding each code into its 32-bit lane, and a shift per lane and a
// mask leave the code. Compiled for AVX2 function by function and run only
// where the processor has it.

#include "engine/pixels/codec_kernels.h"

#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

namespace VQ {

namespace {

#define VQ_UNPACK_AVX2 __attribute__((target("avx2")))

// Shuffle and shift of eight codes of W bits starting on a byte boundary.
template <int W>
struct UnpackPlan {
    alignas(32) std::int8_t shuffle[32];
    alignas(32) std::int32_t shift[8];
    constexpr UnpackPlan() : shuffle{}, shift{} {
        for (int half = 0; half < 2; ++half) {
            for (int i = 0; i < 4; ++i) {
                const int code = half * 4 + i;
                const int at = code * W / 8;
                for (int k = 0; k < 4; ++k)
                    shuffle[half * 16 + i * 4 + k] = static_cast<std::int8_t>(k < 3 ? at + k : -1);
                shift[code] = code * W % 8;
            }
        }
    }
};

}  // namespace

template <int W>
VQ_UNPACK_AVX2 void UnpackBits16Avx2(std::uint16_t* codes, const std::uint8_t* packedWords, int count) {
    static_assert(W >= 1 && W <= 15);
    static constexpr UnpackPlan<W> kPlan{};
    const int total = 2 * ((count * W + 15) / 16);
    // Lanes 0..3 read bytes of the first 16 loaded, lanes 4..7 (codes 4..7
    // of the eight) as well: the shuffle works within 128-bit halves, so
    // both halves get the same 16 bytes and pick their own codes.
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPlan.shuffle));
    const __m256i shift = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPlan.shift));
    const __m256i mask = _mm256_set1_epi32((1 << W) - 1);
    int j = 0;
    // Eight codes take W bytes; each step of sixteen reads 16 bytes at each of two places.
    for (; j + 16 <= count; j += 16) {
        const int at = j * W / 8;
        if (at + W + 16 > total) break;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packedWords + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packedWords + at + W));
        const __m256i lo = _mm256_and_si256(
            _mm256_srlv_epi32(_mm256_shuffle_epi8(_mm256_set_m128i(a, a), shuffle), shift), mask);
        const __m256i hi = _mm256_and_si256(
            _mm256_srlv_epi32(_mm256_shuffle_epi8(_mm256_set_m128i(b, b), shuffle), shift), mask);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + j), packed);
    }
    if (j < count) {
        // The rest from the portable form, which starts on a word boundary:
        // j is a multiple of 16, so bit j W is.
        kUnpackBits16[W](codes + j, packedWords + j * W / 8, count - j);
    }
}

#define VQ_UNPACK_AVX2_INSTANCE(W) template void UnpackBits16Avx2<W>(std::uint16_t*, const std::uint8_t*, int);
VQ_UNPACK_AVX2_INSTANCE(1) VQ_UNPACK_AVX2_INSTANCE(2) VQ_UNPACK_AVX2_INSTANCE(3) VQ_UNPACK_AVX2_INSTANCE(4)
VQ_UNPACK_AVX2_INSTANCE(5) VQ_UNPACK_AVX2_INSTANCE(6) VQ_UNPACK_AVX2_INSTANCE(7) VQ_UNPACK_AVX2_INSTANCE(8)
VQ_UNPACK_AVX2_INSTANCE(9) VQ_UNPACK_AVX2_INSTANCE(10) VQ_UNPACK_AVX2_INSTANCE(11)
VQ_UNPACK_AVX2_INSTANCE(12) VQ_UNPACK_AVX2_INSTANCE(13) VQ_UNPACK_AVX2_INSTANCE(14)
VQ_UNPACK_AVX2_INSTANCE(15)
#undef VQ_UNPACK_AVX2_INSTANCE

const std::array<UnpackBits16Fn, 16> kUnpackBits16Avx2 = {
    nullptr,               &UnpackBits16Avx2<1>,  &UnpackBits16Avx2<2>,  &UnpackBits16Avx2<3>,
    &UnpackBits16Avx2<4>,  &UnpackBits16Avx2<5>,  &UnpackBits16Avx2<6>,  &UnpackBits16Avx2<7>,
    &UnpackBits16Avx2<8>,  &UnpackBits16Avx2<9>,  &UnpackBits16Avx2<10>, &UnpackBits16Avx2<11>,
    &UnpackBits16Avx2<12>, &UnpackBits16Avx2<13>, &UnpackBits16Avx2<14>, &UnpackBits16Avx2<15>};

}  // namespace VQ

#else

namespace VQ {
const std::array<UnpackBits16Fn, 16> kUnpackBits16Avx2 = kUnpackBits16;
}  // namespace VQ

#endif
