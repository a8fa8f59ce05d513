#pragma once
// Per-sample arithmetic of the per-channel blend types, one function per
// kernel form. These are the reference definitions: the uniform-tile results,
// the portable kernels and the tests all come from them, and the vector
// kernels must match them bit for bit.
//
// b is the base sample, t the top sample; complement = 1 on ink planes, where
// each type is evaluated on complements and the result complemented back.

#include <cstdint>
#include <cstdlib>

#include "engine/core/vq_global.h"

namespace VQ::BlendArith {

// ---- 16-bit reference (uniform tiles and scalar kernels) -------------------

// x * y / 65535 with the high-half shortcut; exact at 65535 x 65535.
constexpr std::uint32_t Mul16(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t p = (x * y) >> 16;
    return p + (p >> 15);
}
constexpr std::uint32_t Screen16(std::uint32_t x, std::uint32_t y) {
    return 65535u - Mul16(65535u - x, 65535u - y);
}

// The multiply/screen mix weighted by the base; both shapes give one value
// because the two weights add up to 65536.
constexpr std::uint32_t MixByBase16(std::uint32_t b, std::uint32_t t) {
    const std::uint32_t m = Mul16(t, b);
    const std::uint32_t s = Screen16(t, b);
    return m + (((s - m) * (b + (b >> 15))) >> 16);
}

// Types 2..10 and 15; other codes give the base.
constexpr std::uint16_t Reference16(int type, bool complement, std::uint32_t b, std::uint32_t t) {
    const std::uint32_t nb = 65535u - b, nt = 65535u - t;
    std::uint32_t r = b;
    if (!complement) {
        switch (type) {
        case 2: r = Mul16(t, b); break;
        case 3: r = Mul16(b, nt); break;
        case 4: r = Screen16(t, b); break;
        case 5: r = b > t ? b : t; break;
        case 6: r = b < t ? b : t; break;
        case 7: r = b + t > 65535u ? 65535u : b + t; break;
        case 8: r = b > t ? b - t : 0; break;
        case 9: r = MixByBase16(b, t); break;
        case 10: r = (15u * Mul16(t, b)) >> 4; break;
        case 15: r = b > t ? b - t : t - b; break;
        default: break;
        }
    } else {
        switch (type) {
        case 2: r = Screen16(t, b); break;
        case 3: r = 65535u - Mul16(nb, t); break;
        case 4: r = Mul16(t, b); break;
        case 5: r = b < t ? b : t; break;
        case 6: r = b > t ? b : t; break;
        case 7: r = b + t > 65535u ? b + t - 65535u : 0; break;
        case 8: r = 65535u - (t > b ? t - b : 0); break;
        case 9: r = MixByBase16(b, t); break;
        case 10: r = 65535u - ((15u * Mul16(nt, nb)) >> 4); break;
        case 15: r = 65535u - (b > t ? b - t : t - b); break;
        default: break;
        }
    }
    return static_cast<std::uint16_t>(r);
}

// ---- 16-bit packed form: 15 x 14-bit products on signed lanes -------------

constexpr std::uint32_t Q14(std::uint32_t c) { return (c >> 2) + (c >= 32768u ? 1u : 0u); }

constexpr std::uint32_t PackedMul16(std::uint32_t a, std::uint32_t c) {
    const std::uint32_t q = ((a >> 1) * Q14(c)) >> 16;
    return ((q << 3) | (q >> 10)) & 0xFFFFu;
}

constexpr std::uint32_t PackedMixByBase16(std::uint32_t b, std::uint32_t t) {
    const std::uint32_t s2 = (65535u - PackedMul16(65535u - t, 65535u - b)) >> 1;
    const std::uint32_t q0 = ((t >> 1) * Q14(b)) >> 16;
    const std::uint32_t m2 = (q0 << 2) | (q0 >> 11);
    const std::uint32_t w = Q14(b);
    const std::uint32_t q = ((s2 * w) >> 16) + ((m2 * (16384u - w)) >> 16);
    return ((q << 3) | (q >> 10)) & 0xFFFFu;
}

// Types 2..10 (15 has no packed form).
constexpr std::uint16_t Packed16(int type, bool complement, std::uint32_t b, std::uint32_t t) {
    const std::uint32_t nb = 65535u - b, nt = 65535u - t;
    std::uint32_t r = b;
    // Maximum and minimum compare 15-bit values; ties keep the base.
    const bool topAbove = (t >> 1) > (b >> 1);
    const bool baseAbove = (b >> 1) > (t >> 1);
    if (!complement) {
        switch (type) {
        case 2: r = PackedMul16(t, b); break;
        case 3: r = PackedMul16(nt, b); break;
        case 4: r = 65535u - PackedMul16(nt, nb); break;
        case 5: r = topAbove ? t : b; break;
        case 6: r = baseAbove ? t : b; break;
        case 7: r = b + t > 65535u ? 65535u : b + t; break;
        case 8: r = b > t ? b - t : 0; break;
        case 9: r = PackedMixByBase16(b, t); break;
        case 10: {
            const std::uint32_t m = PackedMul16(t, b);
            r = m - (m >> 4);
            break;
        }
        default: break;
        }
    } else {
        switch (type) {
        case 2: r = 65535u - PackedMul16(nt, nb); break;
        case 3: r = 65535u - PackedMul16(t, nb); break;
        case 4: r = PackedMul16(t, b); break;
        case 5: r = baseAbove ? t : b; break;
        case 6: r = topAbove ? t : b; break;
        case 7: r = 65535u - (nb + nt > 65535u ? 65535u : nb + nt); break;
        case 8: r = 65535u - (nb > nt ? nb - nt : 0); break;
        case 9: r = PackedMixByBase16(b, t); break;
        case 10: {
            const std::uint32_t m = PackedMul16(nt, nb);
            r = 65535u - (m - (m >> 4));
            break;
        }
        default: break;
        }
    }
    return static_cast<std::uint16_t>(r);
}

// ---- 16-bit SSE product ----------------------------------------------------

// High half of the product, plus one when the saturating sum is full.
constexpr std::uint32_t SseMul16(std::uint32_t x, std::uint32_t y) {
    return ((x * y) >> 16) + (x + y >= 65535u ? 1u : 0u);
}
constexpr std::uint32_t SseScreen16(std::uint32_t b, std::uint32_t t) {
    return 65535u - SseMul16(65535u - t, 65535u - b);
}

// The sample a 16-bit kernel produces with the given processor flags, for
// types 2..10 and 15 (the table types are separate).
constexpr std::uint16_t Kernel16(int type, bool complement, bool mmx, bool sse, std::uint32_t b,
                                 std::uint32_t t) {
    if (!mmx || type == 15) return Reference16(type, complement, b, t);
    if (sse) {
        if ((type == 2 && !complement) || (type == 4 && complement))
            return static_cast<std::uint16_t>(SseMul16(b, t));
        if ((type == 4 && !complement) || (type == 2 && complement))
            return static_cast<std::uint16_t>(SseScreen16(b, t));
        if (type == 3 && !complement) return static_cast<std::uint16_t>(SseMul16(b, 65535u - t));
    }
    return Packed16(type, complement, b, t);
}

// ---- 8-bit -----------------------------------------------------------------

inline std::uint32_t Mul8(std::uint32_t x, std::uint32_t y) {
    return VQGlobal::multiplyTable[x * 256 + y];
}

// Types 2..10 and 15 through the product table.
inline std::uint8_t Reference8(int type, bool complement, std::uint32_t b, std::uint32_t t) {
    const std::uint32_t nb = 255u - b, nt = 255u - t;
    std::uint32_t r = b;
    if (!complement) {
        switch (type) {
        case 2: r = Mul8(b, t); break;
        case 3: r = Mul8(b, nt); break;
        case 4: r = 255u - Mul8(nb, nt); break;
        case 5: r = b > t ? b : t; break;
        case 6: r = b < t ? b : t; break;
        case 7: r = b + t > 255u ? 255u : b + t; break;
        case 8: r = b > t ? b - t : 0; break;
        case 9: {
            const std::uint32_t m = Mul8(b, t), s = 255u - Mul8(nb, nt);
            r = m + (((s - m) * (b + (b >> 7))) >> 8);
            break;
        }
        case 10: r = (15u * Mul8(b, t)) >> 4; break;
        case 15: r = b > t ? b - t : t - b; break;
        default: break;
        }
    } else {
        switch (type) {
        case 2: r = 255u - Mul8(nb, nt); break;
        case 3: r = 255u - Mul8(nb, t); break;
        case 4: r = Mul8(b, t); break;
        case 5: r = b < t ? b : t; break;
        case 6: r = b > t ? b : t; break;
        case 7: r = b + t > 255u ? b + t - 255u : 0; break;
        case 8: r = 255u - (t > b ? t - b : 0); break;
        case 9: return Reference8(9, false, b, t);
        case 10: r = 255u - ((15u * Mul8(nb, nt)) >> 4); break;
        case 15: r = 255u - (b > t ? b - t : t - b); break;
        default: break;
        }
    }
    return static_cast<std::uint8_t>(r);
}

// a x c / 256 with the top widened so that 255 is one; exact at both ends.
constexpr std::uint32_t PackedMul8(std::uint32_t a, std::uint32_t c) {
    return ((a + (a >> 7)) * c) >> 8;
}

// Types 2..10 (15 has no packed form).
constexpr std::uint8_t Packed8(int type, bool complement, std::uint32_t b, std::uint32_t t) {
    const std::uint32_t nb = 255u - b, nt = 255u - t;
    std::uint32_t r = b;
    switch (type) {
    case 2: r = complement ? 255u - PackedMul8(nt, nb) : PackedMul8(t, b); break;
    case 3: r = complement ? 255u - PackedMul8(t, nb) : PackedMul8(nt, b); break;
    case 4: r = complement ? PackedMul8(t, b) : 255u - PackedMul8(nt, nb); break;
    case 5: r = complement ? (b < t ? b : t) : (b > t ? b : t); break;
    case 6: r = complement ? (b > t ? b : t) : (b < t ? b : t); break;
    case 7: r = complement ? 255u - (nb + nt > 255u ? 255u : nb + nt) : (b + t > 255u ? 255u : b + t); break;
    case 8: r = complement ? 255u - (nb > nt ? nb - nt : 0) : (b > t ? b - t : 0); break;
    case 9: {
        const std::uint32_t m = PackedMul8(t, b), s = 255u - PackedMul8(nt, nb);
        r = m + (((s - m) * (b + (b >> 7))) >> 8);
        break;
    }
    case 10: {
        const std::uint32_t x = complement ? nt : t, y = complement ? nb : b;
        const std::uint32_t p = (x + (x >> 7)) * y;
        r = (p - (p >> 4)) >> 8;
        if (complement) r = 255u - r;
        break;
    }
    default: break;
    }
    return static_cast<std::uint8_t>(r);
}

inline std::uint8_t Kernel8(int type, bool complement, bool mmx, std::uint32_t b, std::uint32_t t) {
    if (!mmx || type == 15) return Reference8(type, complement, b, t);
    return Packed8(type, complement, b, t);
}

// ---- Table types -------------------------------------------------------------

// Without the flag T[b][t]; with it ~T[~b][~t].
inline std::uint8_t TableByte(const std::uint8_t* table, bool complement, std::uint32_t b,
                              std::uint32_t t) {
    if (!complement) return table[b * 256 + t];
    return static_cast<std::uint8_t>(255u - table[(255u - b) * 256 + (255u - t)]);
}

}  // namespace VQ::BlendArith
