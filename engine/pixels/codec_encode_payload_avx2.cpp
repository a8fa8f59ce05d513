// The 16-bit planar payload with AVX2: the codes of one width and their
// packing in one pass, the escaped samples picked afterwards from a map of
// where they are. Compiled for AVX2 function by function and run only where
// the processor has it.

#include "engine/pixels/codec_encode_planar.h"

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/block_codec.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace VQ::codec_encode {

namespace {

#define VQ_PLANAR_PAYLOAD_AVX2 __attribute__((target("avx2")))

// Byte shuffles that bring the 16-bit lanes of an 8-bit mask to the front,
// in order; the rest of the bytes zero.
struct NarrowPickOrder {
    alignas(16) std::uint8_t bytes[256][16];
    constexpr NarrowPickOrder() : bytes() {
        for (int m = 0; m < 256; ++m) {
            int j = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (m & (1 << lane)) {
                    bytes[m][2 * j] = static_cast<std::uint8_t>(2 * lane);
                    bytes[m][2 * j + 1] = static_cast<std::uint8_t>(2 * lane + 1);
                    ++j;
                }
            for (int k = 2 * j; k < 16; ++k) bytes[m][k] = 0x80;
        }
    }
};
constexpr NarrowPickOrder kNarrowPickOrder;

VQ_PLANAR_PAYLOAD_AVX2 inline __m256i PayloadLoad(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// Escapes in more than one code in kDenseEscapes are picked eight codes at
// a time; fewer one by one.
constexpr int kDenseEscapes = 8;

// The samples of the escaped codes (hits: sixteen codes a word) in order,
// at most escapes of them, from at on; answers the end. Few escapes: one
// after another, passing over words of 64 codes without one.
VQ_PLANAR_PAYLOAD_AVX2 std::uint8_t* PickSparse(const PlanarRegion& region, const std::uint16_t* hits, int escapes,
                                               std::uint8_t* at) {
    const int words = (region.w * region.h - 1 + 15) / 16;
    const SamplesInOrder sampleOf(region);
    int k = 0;
    std::uint64_t word;
    std::memcpy(&word, hits, 8);
    for (int e = 0; e < escapes; ++e, word &= word - 1) {
        while (!word) {
            k += 4;
            if (k >= words) return at;
            std::memcpy(&word, hits + k, 8);
        }
        const std::uint16_t sample = sampleOf(16 * k + std::countr_zero(word));
        at[0] = static_cast<std::uint8_t>(sample);
        at[1] = static_cast<std::uint8_t>(sample >> 8);
        at += 2;
    }
    return at;
}

// Many escapes: eight codes at a time, each eight picked from the samples
// where they lie in the region (the top row, each interior row), without a
// copy into coding order and without a branch per code.
VQ_PLANAR_PAYLOAD_AVX2 std::uint8_t* PickDense(const PlanarRegion& region, const std::uint16_t* hits, int escapes,
                                              std::uint8_t* at) {
    const int w = region.w, h = region.h;
    const std::uint16_t* s = region.samples;
    std::uint8_t* const end = at + 2 * escapes;
    const auto* hitBytes = reinterpret_cast<const std::uint8_t*>(hits);
    // Eight hits from code c on (the map has room to read past its end).
    const auto hitsAt = [hitBytes](int c) {
        std::uint32_t word;
        std::memcpy(&word, hitBytes + c / 8, 4);
        return (word >> (c % 8)) & 0xFFu;
    };
    const auto hitAt = [hits](int c) { return static_cast<unsigned>(hits[c / 16] >> (c % 16)) & 1u; };
    // Eight samples from from, those of the set bits of m stored from to on
    // as sixteen bytes (the next eight overwrite the rest).
    const auto pick = [](std::uint8_t* to, const std::uint16_t* from, unsigned m) __attribute__((target("avx2"))) {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kNarrowPickOrder.bytes[m]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(samples, order));
    };
    // One by one: a sample is stored wherever the next escape would go and
    // kept only when its code is one.
    const auto single = [&at, end](std::uint16_t sample, unsigned hit) {
        if (at >= end) return;
        at[0] = static_cast<std::uint8_t>(sample);
        at[1] = static_cast<std::uint8_t>(sample >> 8);
        at += 2 * hit;
    };
    // The codes from c0 whose count samples lie one after another from
    // from, 56 at a time: each eight goes where the escapes before it in the
    // 56 put it (counted apart, so the picks do not wait for one another),
    // and a last eight that ends with the row, the codes done masked off.
    // Near the end of the escapes, one by one.
    const auto run = [&](int c0, const std::uint16_t* from, int count) __attribute__((target("avx2"))) {
        int k = 0;
        if (count >= 8) {
            for (; k < count; k += 56) {
                const int length = std::min(56, count - k);
                std::uint64_t bits;
                std::memcpy(&bits, hitBytes + (c0 + k) / 8, 8);
                bits = (bits >> ((c0 + k) % 8)) & ((std::uint64_t{1} << length) - 1);
                const int total = std::popcount(bits);
                if (at + 2 * total + 16 > end) break;
                const int groups = length / 8;
                for (int g = 0; g < groups; ++g)
                    pick(at + 2 * std::popcount(bits & ((std::uint64_t{1} << (8 * g)) - 1)), from + k + 8 * g,
                         static_cast<unsigned>(bits >> (8 * g)) & 0xFFu);
                if (length % 8) {
                    const int done = k + 8 * groups, last = count - 8;
                    pick(at + 2 * std::popcount(bits & ((std::uint64_t{1} << (8 * groups)) - 1)), from + last,
                         hitsAt(c0 + last) & (0xFFu << (done - last)) & 0xFFu);
                }
                at += 2 * total;
            }
        }
        for (; k < count; ++k) single(from[k], hitAt(c0 + k));
    };
    run(0, s + 1, w - 1);
    for (int y = 1; y < h; ++y) single(s[y * w], hitAt(w - 2 + y));
    int c = (w - 1) + (h - 1);
    for (int y = 1; y < h && at < end; ++y, c += w - 1) run(c, s + y * w + 1, w - 1);
    return at;
}

// The codes of one width, packed, and the escaped samples after them.
template <int B>
VQ_PLANAR_PAYLOAD_AVX2 int PayloadOf(const std::int16_t* r, const PlanarRegion& region, int escapes,
                                    std::uint8_t* out) {
    const int count = region.w * region.h - 1;
    const int total = 2 * ((count * B + 15) / 16);
    std::uint8_t* at = out + total;
    const __m256i bias = _mm256_set1_epi16(static_cast<short>((1 << (B - 1)) - 1));
    const __m256i escape = _mm256_set1_epi16(static_cast<short>((1 << B) - 1));
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i firstWord = _mm256_setr_epi64x(-1, 0, -1, 0);
    constexpr int kQuad = 4 * B;
    // Where the escapes are, sixteen codes a word (and room to read whole
    // words of 64 codes).
    alignas(32) std::uint16_t hits[kMaxCodecSamples / 16 + 4] = {};
    int i = 0;
    for (; i + 16 <= count && (i / 8 + 1) * B + 16 <= total; i += 16) {
        // A residual off the width's range leaves the biased value outside
        // [0, 2^B - 2] either way: the unsigned minimum gives the code.
        const __m256i c = _mm256_min_epu16(_mm256_add_epi16(PayloadLoad(r + i), bias), escape);
        __m256i pairs;
        if constexpr (B <= 14) {
            pairs = _mm256_madd_epi16(c, _mm256_set1_epi32(1 | (1 << (B + 16))));
        } else {
            pairs = _mm256_or_si256(_mm256_and_si256(c, low16), _mm256_slli_epi32(_mm256_srli_epi32(c, 16), B));
        }
        const __m256i quads =
            _mm256_or_si256(_mm256_and_si256(pairs, low32), _mm256_slli_epi64(_mm256_srli_epi64(pairs, 32), 2 * B));
        // Each eight codes fill B bytes: the second four of the eight moved
        // up by 4B bits across the two words of each half. Sixteen bytes are
        // stored for each eight; the next eight overwrite the rest.
        const __m256i joined = _mm256_or_si256(
            _mm256_and_si256(quads, firstWord),
            _mm256_unpackhi_epi64(_mm256_slli_epi64(quads, kQuad), _mm256_srli_epi64(quads, 64 - kQuad)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i / 8 * B), _mm256_castsi256_si128(joined));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (i / 8 + 1) * B), _mm256_extracti128_si256(joined, 1));
        const auto bits = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_packs_epi16(_mm256_cmpeq_epi16(c, escape), zero)));
        hits[i / 16] = static_cast<std::uint16_t>((bits & 0xFFu) | ((bits >> 8) & 0xFF00u));
    }
    std::uint8_t* o = out + i / 8 * B;
    std::uint64_t acc = 0;
    int fill = 0;
    constexpr int kHalf = 1 << (B - 1);
    for (; i < count; ++i) {
        const int v = r[i];
        const bool inRange = v > -kHalf && v < kHalf;
        acc |= std::uint64_t{static_cast<std::uint16_t>(inRange ? v + kHalf - 1 : (1 << B) - 1)} << fill;
        for (fill += B; fill >= 8; fill -= 8, acc >>= 8) *o++ = static_cast<std::uint8_t>(acc);
        if (!inRange) hits[i / 16] = static_cast<std::uint16_t>(hits[i / 16] | 1u << (i % 16));
    }
    if (fill > 0) *o++ = static_cast<std::uint8_t>(acc);
    while (o < out + total) *o++ = 0;
    if (escapes > count / kDenseEscapes) {
        at = PickDense(region, hits, escapes, at);
    } else {
        at = PickSparse(region, hits, escapes, at);
    }
    return static_cast<int>(at - out);
}

template <int... W>
VQ_PLANAR_PAYLOAD_AVX2 int PayloadOfWidth(int b, const std::int16_t* r, const PlanarRegion& region, int escapes,
                                         std::uint8_t* out, std::integer_sequence<int, W...>) {
    int written = 0;
    ((b == W + 2 ? (written = PayloadOf<W + 2>(r, region, escapes, out), 0) : 0), ...);
    return written;
}

}  // namespace

VQ_PLANAR_PAYLOAD_AVX2 int PlanarPayload16NarrowAvx2(const std::int16_t* r, const PlanarRegion& region, int b,
                                                    int escapes, std::uint8_t* out) {
    return PayloadOfWidth(b, r, region, escapes, out, std::make_integer_sequence<int, 14>{});
}

}  // namespace VQ::codec_encode

#endif
