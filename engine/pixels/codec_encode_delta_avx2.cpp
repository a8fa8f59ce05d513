// The undo delta sixteen samples a step with AVX2: each step also compares
// the delta with the one a sample to the left (the differences formed again
// from loads one sample back: two loads and a subtraction cost less than a
// shift across the register's halves, and the fresh stores are not read
// back) and gathers the bytes' differences.
// Compiled for AVX2 function by function and run only where the processor
// has it.

#include "engine/pixels/codec_encode_delta.h"

#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

#include <type_traits>

namespace VQ::codec_encode {

namespace {

#define VQ_ENCODE_DELTA_AVX2 __attribute__((target("avx2")))

// before - after, wrapped, sixteen samples.
VQ_ENCODE_DELTA_AVX2 inline __m256i Difference(const std::uint16_t* before, const std::uint16_t* after) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(before));
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(after));
    return _mm256_sub_epi16(b, a);
}

}  // namespace

VQ_ENCODE_DELTA_AVX2 DeltaFacts FormDelta16Avx2(int n, const std::uint16_t* before, const std::uint16_t* after,
                                                std::uint16_t* out) {
    if (n < 17) return FormDelta16(n, before, after, out);
    // The first sixteen one by one: sample 0 has no predecessor to load.
    DeltaFacts facts = FormDelta16(16, before, after, out);
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
    __m256i bytes = _mm256_setzero_si256();
    __m256i equal = _mm256_setzero_si256();  // negative counts of samples equal to their predecessor
    int i = 16;
    const auto steps = [&](auto gatherBytes) __attribute__((target("avx2"))) {
        for (; i + 16 <= n; i += 16) {
            const __m256i raw = Difference(before + i, after + i);
            const __m256i d = _mm256_xor_si256(raw, flip);
            // The flip is the same for both, so the raw differences compare.
            const __m256i left = Difference(before + i - 1, after + i - 1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), d);
            if constexpr (decltype(gatherBytes)::value)
                bytes = _mm256_or_si256(bytes, _mm256_xor_si256(d, _mm256_srli_epi16(d, 8)));
            equal = _mm256_add_epi16(equal, _mm256_cmpeq_epi16(raw, left));
        }
    };
    // Bytes that differ among the first sixteen settle the answer: most
    // deltas need not gather theirs.
    if (facts.equalBytes)
        steps(std::true_type{});
    else
        steps(std::false_type{});
    // A lane counts one sample a step, far within its 16 bits.
    const __m256i sums = _mm256_madd_epi16(equal, _mm256_set1_epi16(1));
    __m128i q = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    q = _mm_add_epi32(q, _mm_shuffle_epi32(q, 0x4E));
    q = _mm_add_epi32(q, _mm_shuffle_epi32(q, 0xB1));
    facts.changes += (i - 16) + _mm_cvtsi128_si32(q);
    const __m256i lowBytes = _mm256_and_si256(bytes, _mm256_set1_epi16(0xFF));
    bool equalBytes = facts.equalBytes && _mm256_testz_si256(lowBytes, lowBytes);
    std::uint16_t previous = out[i - 1];
    for (; i < n; ++i) {
        const auto v = static_cast<std::uint16_t>(before[i] - after[i] + 0x8000u);
        out[i] = v;
        equalBytes = equalBytes && (v >> 8) == (v & 0xFFu);
        facts.changes += v != previous;
        previous = v;
    }
    facts.equalBytes = equalBytes;
    return facts;
}

}  // namespace VQ::codec_encode

#endif
