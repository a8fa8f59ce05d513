// SSE2 form of the factor-2 square enlargement: each source sample is
// doubled by unpacking a register with itself, and the doubled row is
// stored twice.
#include "engine/display/resample_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VQ {

#if defined(__SSE2__)

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

}  // namespace

void EnlargePlane2x16Simd(std::uint16_t* out, const std::uint16_t* src, int rowStride) {
    for (int r = 0; r < 32; ++r) {
        const std::uint16_t* s = src + static_cast<std::ptrdiff_t>(r) * rowStride;
        std::uint16_t* d = out + r * 128;
        for (int c = 0; c < 32; c += 8) {
            const __m128i v = Load(s + c);
            const __m128i lo = _mm_unpacklo_epi16(v, v), hi = _mm_unpackhi_epi16(v, v);
            Store(d + 2 * c, lo);
            Store(d + 2 * c + 8, hi);
            Store(d + 64 + 2 * c, lo);
            Store(d + 64 + 2 * c + 8, hi);
        }
    }
}

void EnlargePlane2x8Simd(std::uint8_t* out, const std::uint8_t* src, int rowStride) {
    for (int r = 0; r < 32; ++r) {
        const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(r) * rowStride;
        std::uint8_t* d = out + r * 128;
        for (int c = 0; c < 32; c += 16) {
            const __m128i v = Load(s + c);
            const __m128i lo = _mm_unpacklo_epi8(v, v), hi = _mm_unpackhi_epi8(v, v);
            Store(d + 2 * c, lo);
            Store(d + 2 * c + 16, hi);
            Store(d + 64 + 2 * c, lo);
            Store(d + 64 + 2 * c + 16, hi);
        }
    }
}

#else

void EnlargePlane2x16Simd(std::uint16_t* out, const std::uint16_t* src, int rowStride) {
    EnlargePlane2x16(out, src, rowStride);
}
void EnlargePlane2x8Simd(std::uint8_t* out, const std::uint8_t* src, int rowStride) {
    EnlargePlane2x8(out, src, rowStride);
}

#endif

}  // namespace VQ
