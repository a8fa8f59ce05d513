// AVX2 forms of the 16-bit run kernels: the SSE2 forms' lane operations on
// sixteen samples a step (blend_lanes_avx2.h), stored.

#include "engine/blend/blend_kernels.h"
#include "engine/blend/blend_lanes_avx2.h"
#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
// The lambdas pass vectors by value; all of them inline here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace VQ::BlendRunAvx2Lanes {

template <class F>
inline void Run16(std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t, int n, F f) {
    for (int i = 0; i + 16 <= n; i += 16) Store(r + i, f(Load(b + i), Load(t + i)));
}

bool Reference16RunAvx2(int type, bool c, std::uint16_t* r, const std::uint16_t* b, const std::uint16_t* t,
                        int n) {
    return Reference16Lanes(type, c, [&](auto lanes) { Run16(r, b, t, n, lanes); });
}

bool Packed16RunAvx2(int type, bool c, bool sse, std::uint16_t* r, const std::uint16_t* b,
                     const std::uint16_t* t, int n) {
    return Packed16Lanes(type, c, sse, [&](auto lanes) { Run16(r, b, t, n, lanes); });
}

}  // namespace VQ::BlendRunAvx2Lanes

namespace VQ {

bool BlendRun16Avx2(int type, bool complement, bool mmx, bool sse, std::uint16_t* r, const std::uint16_t* b,
                    const std::uint16_t* t, int n) {
    return (mmx && type != 15) ? BlendRunAvx2Lanes::Packed16RunAvx2(type, complement, sse, r, b, t, n)
                               : BlendRunAvx2Lanes::Reference16RunAvx2(type, complement, r, b, t, n);
}

}  // namespace VQ

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

#else

namespace VQ {
bool BlendRun16Avx2(int, bool, bool, bool, std::uint16_t*, const std::uint16_t*, const std::uint16_t*, int) {
    return false;
}
}  // namespace VQ

#endif
