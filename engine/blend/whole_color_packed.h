#pragma once
// The inner loops of the packed whole-colour kernels over 4096-sample arrays.
// Each has a portable form that states the packed arithmetic sample by
// sample and, on x86, an SSE2 twin that must give the same bytes (a test
// compares them over random arrays).

#include <cstdint>

namespace VQ::WholeColorPacked {

#define VQ_WHOLE_COLOR_PACKED_SIGNATURES                                                                   \
    /* Packed luminance: halved samples times 9830, 19333, 3605 (of 32768), widened back. */          \
    void Luma16(std::uint16_t* dest, const std::uint16_t* r, const std::uint16_t* g,                    \
                const std::uint16_t* b);                                                                 \
    /* r += 2 min(t / 2, max of the halved base), saturated; in place. */                                \
    void CappedAdd16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,     \
                     const std::uint16_t* tg, const std::uint16_t* tb);                                  \
    /* Half-precision rebuild from luminance y and the chroma of (cr, cb) about cy:                       \
       crh = cr / 2 - cy / 2; R, B = 2 clamp(y / 2 + crh); G from the quarter-scale green. */            \
    void RebuildHalf16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* y,    \
                       const std::uint16_t* cr, const std::uint16_t* cb, const std::uint16_t* cy);       \
    /* CMYK mixing weight: Luma16 of the light values (complements) of c, m, y less               \
       4q + (q >> 12) with q = (k / 2)^2 >> 16, not below 0. */                                         \
    void CmykWeight16(std::uint16_t* dest, const std::uint16_t* c, const std::uint16_t* m,              \
                      const std::uint16_t* y, const std::uint16_t* k);                                   \
    /* (76 R + 151 G + 29 B) >> 8. */                                                                    \
    void Luma8(std::uint8_t* dest, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b); \
    /* r = min(r + min(t, max of the base), 255); in place. */                                            \
    void CappedAdd8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,          \
                    const std::uint8_t* tg, const std::uint8_t* tb);

VQ_WHOLE_COLOR_PACKED_SIGNATURES

namespace Portable {
VQ_WHOLE_COLOR_PACKED_SIGNATURES
}  // namespace Portable

#undef VQ_WHOLE_COLOR_PACKED_SIGNATURES

}  // namespace VQ::WholeColorPacked
