// AVX2 forms of the 16-bit run kernels: the SSE2 forms' lane operations on
// sixteen samples a step (blend_lanes_avx2.h), stored.

#include "engine/core/avx2_region.h"
#include "engine/blend/blend_kernels.h"
#include "engine/blend/blend_lanes_avx2.h"
#include "engine/pixels/block_arith_kernels.h"

#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)

#include <immintrin.h>

VQ_AVX2_REGION_BEGIN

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

VQ_AVX2_REGION_END

#else

namespace VQ {
bool BlendRun16Avx2(int, bool, bool, bool, std::uint16_t*, const std::uint16_t*, const std::uint16_t*, int) {
    return false;
}
}  // namespace VQ

#endif
