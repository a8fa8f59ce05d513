#pragma once
// Coverage arithmetic on 16-bit (0..65535) and 8-bit (0..255) values.
// The 8-bit products and quotients equal the engine's MUL and DIV tables,
// and the 16-bit quotient above 32767 its reciprocal table; computing them
// here gives the same values without reaching for the tables.

#include <cstdint>

namespace VQ::Coverage {

// (a * v) >> 16, corrected so that full times full stays full.
constexpr std::uint16_t Mul16(std::uint32_t a, std::uint32_t v) {
    const std::uint32_t c = (a * v) >> 16;
    return static_cast<std::uint16_t>(c + (c >> 15));
}

// d moved toward s by m: m = 65535 gives s, m = 0 gives d. Floor division.
constexpr std::uint16_t Mix16(std::uint16_t d, std::uint16_t s, std::uint16_t m) {
    const std::int64_t w = m + (m >> 15);
    return static_cast<std::uint16_t>(d + ((static_cast<std::int64_t>(s) - d) * w >> 16));
}

// Coverage of two independent coverages together: 1 - (1 - d)(1 - s).
constexpr std::uint16_t Union16(std::uint16_t d, std::uint16_t s) {
    return static_cast<std::uint16_t>(65535 - Mul16(65535u - d, 65535u - s));
}

// The reciprocal entry ((65535 * 65536) / u) mod 65536 for u >= 32768.
constexpr std::uint32_t Reciprocal16(std::uint32_t u) { return ((65535ull * 65536ull) / u) & 0xFFFF; }

// The part s / u of a union u that the newcomer s contributes.
constexpr std::uint16_t Share16(std::uint32_t s, std::uint32_t u) {
    if (s >= u) return 65535;
    if (u > 32767) return static_cast<std::uint16_t>(s + ((s * Reciprocal16(u)) >> 16));
    return static_cast<std::uint16_t>(s * 65535 / u);
}

constexpr std::uint8_t Mul8(std::uint32_t a, std::uint32_t v) { return static_cast<std::uint8_t>(a * v / 255); }

constexpr std::uint8_t Mix8(std::uint8_t d, std::uint8_t s, std::uint8_t m) {
    const std::int32_t w = m + (m >> 7);
    return static_cast<std::uint8_t>(d + ((static_cast<std::int32_t>(s) - d) * w >> 8));
}

constexpr std::uint8_t Union8(std::uint8_t d, std::uint8_t s) {
    return static_cast<std::uint8_t>(255 - Mul8(255u - d, 255u - s));
}

constexpr std::uint8_t Share8(std::uint32_t s, std::uint32_t u) {
    return s < u ? static_cast<std::uint8_t>(s * 255 / u) : 255;
}

constexpr std::uint8_t Add8(std::uint32_t d, std::uint32_t s) { return static_cast<std::uint8_t>(d + s > 255 ? 255 : d + s); }
constexpr std::uint8_t Sub8(std::uint8_t d, std::uint8_t s) { return d > s ? static_cast<std::uint8_t>(d - s) : 0; }

static_assert(Mul16(65535, 65535) == 65535);
static_assert(Mul16(65535, 1000) == 999);
static_assert(Union16(32768, 32768) == 49152);
static_assert(Share16(32768, 49152) == 43690);
static_assert(Union8(128, 128) == 192 && Share8(128, 192) == 170);

}  // namespace VQ::Coverage
