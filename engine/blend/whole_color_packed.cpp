// Portable forms of the packed whole-colour loops.

#include "engine/blend/whole_color_packed.h"

#include <algorithm>

#include "engine/blend/whole_color_types.h"

namespace VQ::WholeColorPacked {

namespace {
// Every loop here runs exactly this many times, so each array argument must hold at least 4096
// samples; the count is fixed, not passed.
constexpr int kSamples = 4096;
// Clamps to the signed 16-bit range, so the int arithmetic below saturates where the SSE2 twin's
// signed saturating adds and subtracts do.
int Saturate16(int v) { return std::clamp(v, -32768, 32767); }
}  // namespace

namespace Portable {

void Luma16(std::uint16_t* dest, const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b) {
    for (int i = 0; i < kSamples; ++i)
        dest[i] = static_cast<std::uint16_t>(WholeColorArith::PackedLuma16(r[i], g[i], b[i]));
}

// Base (40000, 10000, 0) has halved maximum m = 20000; top 60000 halves to 30000, is capped at
// 20000 and doubled to 40000, giving r 65535 (clamped from 80000), g 50000 and b 40000; an odd top
// sample loses its low bit.
void CappedAdd16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
                 const std::uint16_t* tg, const std::uint16_t* tb) {
    std::uint16_t* base[3] = {r, g, b};
    const std::uint16_t* top[3] = {tr, tg, tb};
    for (int i = 0; i < kSamples; ++i) {
        // The cap is taken from all three base samples before any channel of pixel i is written,
        // so updating r in place cannot change the cap used for g and b.
        const int m = std::max({r[i] >> 1, g[i] >> 1, b[i] >> 1});
        for (int c = 0; c < 3; ++c)
            base[c][i] = static_cast<std::uint16_t>(std::min(base[c][i] + 2 * std::min(top[c][i] >> 1, m), 65535));
    }
}

// With y 65531, cr and cb 32768 and cy 32764: crh = cbh = 16384 - 16382 = 2, so rh = bh = 32765 +
// 2 = 32767 and R = B = 65534; the chroma term (2 * 16661 >> 16) + (2 * 6109 >> 16) is 0, so gq =
// 16382 and G = 65528 + 3 = 65531.
void RebuildHalf16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* y,
                   const std::uint16_t* cr, const std::uint16_t* cb, const std::uint16_t* cy) {
    for (int i = 0; i < kSamples; ++i) {
        // cr[i] and cb[i] are read before r[i] and b[i] are written, which lets a caller pass the
        // output planes as the chroma source.
        const int crh = (cr[i] >> 1) - (cy[i] >> 1), cbh = (cb[i] >> 1) - (cy[i] >> 1);
        const int rh = Saturate16((y[i] >> 1) + crh);
        const int bh = Saturate16((y[i] >> 1) + cbh);
        const int gq = Saturate16((y[i] >> 2) - Saturate16(((crh * 16661) >> 16) + ((cbh * 6109) >> 16)));
        r[i] = static_cast<std::uint16_t>(2 * std::clamp(rh, 0, 32767));
        b[i] = static_cast<std::uint16_t>(2 * std::clamp(bh, 0, 32767));
        const int q = std::clamp(gq, 0, 16383);
        // Widens the quarter-scale green to full scale: q = 16383 gives 65532 + 3 = 65535, and q =
        // 0 gives 0.
        g[i] = static_cast<std::uint16_t>(4 * q + (q >> 12));
    }
}

void CmykWeight16(std::uint16_t* dest, const std::uint16_t* c, const std::uint16_t* m, const std::uint16_t* y,
                  const std::uint16_t* k) {
    for (int i = 0; i < kSamples; ++i) {
        const int light = WholeColorArith::PackedLuma16(65535 - c[i], 65535 - m[i], 65535 - y[i]);
        const int half = k[i] >> 1;
        // Full k gives half 32767 and q = 32767 * 32767 >> 16 = 16382, so 4 * 16382 + 3 = 65531 is
        // taken off; k = 0 takes nothing off.
        const int q = (half * half) >> 16;
        dest[i] = static_cast<std::uint16_t>(std::max(light - (4 * q + (q >> 12)), 0));
    }
}

void Luma8(std::uint8_t* dest, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b) {
    for (int i = 0; i < kSamples; ++i)
        dest[i] = static_cast<std::uint8_t>(WholeColorArith::MixLuma(r[i], g[i], b[i]));
}

void CappedAdd8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                const std::uint8_t* tg, const std::uint8_t* tb) {
    for (int i = 0; i < kSamples; ++i) PixelCappedAdd8(r[i], g[i], b[i], tr[i], tg[i], tb[i]);
}

}  // namespace Portable

#if !(defined(__x86_64__) || defined(__i386__))
// Off x86 the dispatched names forward to the portable forms; on x86 the SSE2 file defines them
// instead, so each name has one definition per build.
void Luma16(std::uint16_t* dest, const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b) {
    Portable::Luma16(dest, r, g, b);
}
void CappedAdd16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* tr,
                 const std::uint16_t* tg, const std::uint16_t* tb) {
    Portable::CappedAdd16(r, g, b, tr, tg, tb);
}
void RebuildHalf16(std::uint16_t* r, std::uint16_t* g, std::uint16_t* b, const std::uint16_t* y,
                   const std::uint16_t* cr, const std::uint16_t* cb, const std::uint16_t* cy) {
    Portable::RebuildHalf16(r, g, b, y, cr, cb, cy);
}
void CmykWeight16(std::uint16_t* dest, const std::uint16_t* c, const std::uint16_t* m, const std::uint16_t* y,
                  const std::uint16_t* k) {
    Portable::CmykWeight16(dest, c, m, y, k);
}
void Luma8(std::uint8_t* dest, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b) {
    Portable::Luma8(dest, r, g, b);
}
void CappedAdd8(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, const std::uint8_t* tr,
                const std::uint8_t* tg, const std::uint8_t* tb) {
    Portable::CappedAdd8(r, g, b, tr, tg, tb);
}
#endif

}  // namespace VQ::WholeColorPacked
