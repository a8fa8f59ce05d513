#pragma once
// Per-sample arithmetic of the packed and scalar kernel forms. The packed
// steps mirror 16-bit lanes: halving keeps operands below 32768 so that a
// signed high multiply is exact, and the widening shifts refill the low bits
// that the halving and the 14- or 13-bit scale dropped.

#include <cstdint>

namespace VQ::PackedArithmetic {

// x / 2 rounded so that 65535 - w and w halve to a sum of 32767 or 32768.
constexpr std::uint32_t Half(std::uint32_t x) { return x < 32768 ? x >> 1 : (x + 1) >> 1; }

// High half of a 16 x 16 product; operands stay in 0..32767.
constexpr std::uint32_t MulHi(std::uint32_t a, std::uint32_t b) { return (a * b) >> 16; }

// A 16-bit mask or sample as a weight of full scale 16384.
constexpr std::uint32_t Q14(std::uint32_t m) {
    std::uint32_t q = m >> 2;
    return q > 8191 ? q + 1 : q;
}

constexpr std::uint16_t Widen14(std::uint32_t t) {
    return static_cast<std::uint16_t>((t << 2) | ((t & 0xFFFF) >> 12));
}
constexpr std::uint16_t Widen13(std::uint32_t t) {
    return static_cast<std::uint16_t>((t << 3) | ((t & 0xFFFF) >> 10));
}

// s + floor((c - s) * m' / 65536) with m' = m + (m >> 15): exact at both ends.
constexpr std::uint16_t Lerp16(std::uint32_t s, std::uint32_t c, std::uint32_t m) {
    std::int64_t d = static_cast<std::int64_t>(c) - static_cast<std::int64_t>(s);
    std::int64_t step = (d * static_cast<std::int64_t>(m + (m >> 15))) >> 16;  // floor
    return static_cast<std::uint16_t>(static_cast<std::int64_t>(s) + step);
}
constexpr std::uint8_t Lerp8(std::uint32_t s, std::uint32_t c, std::uint32_t m) {
    std::int32_t d = static_cast<std::int32_t>(c) - static_cast<std::int32_t>(s);
    std::int32_t step = (d * static_cast<std::int32_t>(m + (m >> 7))) >> 8;  // floor
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(s) + step);
}

constexpr std::uint16_t Scale16(std::uint32_t s, std::uint32_t k) {
    std::uint32_t t = (s * k) >> 16;
    return static_cast<std::uint16_t>(t + (t >> 15));
}

// Packed lerp of one 16-bit sample by one weight (w in 1..65534).
constexpr std::uint16_t PackedLerp16(std::uint32_t s, std::uint32_t c, std::uint32_t w) {
    return Widen14(MulHi(c >> 1, Half(w)) + MulHi(s >> 1, Half(65535 - w)));
}

// Packed masked lerp of one sample inside a group whose masks are mixed.
constexpr std::uint16_t PackedMaskedLerp16(std::uint32_t s, std::uint32_t c, std::uint32_t m) {
    std::uint32_t q = Q14(m);
    return Widen13(MulHi(c >> 1, q) + MulHi(s >> 1, 16384 - q));
}

// Packed scaling of one sample by k (k or the mask sample).
constexpr std::uint16_t PackedScale16(std::uint32_t s, std::uint32_t k) {
    return Widen13(MulHi(k >> 1, Q14(s)));
}

// 8-bit one-weight lerp with the weights split as W + IW = 256.
constexpr std::uint8_t PackedLerp8(std::uint32_t s, std::uint32_t c, std::uint32_t w) {
    std::uint32_t iw = 255 - w;
    return static_cast<std::uint8_t>(((s * (iw + (iw >> 7))) >> 8) + ((c * (w + (w >> 7))) >> 8));
}

// 8-bit masked lerp: (c * M + s * (256 - M)) >> 8, the same in both forms.
constexpr std::uint8_t MaskedLerp8(std::uint32_t s, std::uint32_t c, std::uint32_t m) {
    std::uint32_t M = m + (m >> 7);
    return static_cast<std::uint8_t>((c * M + s * (256 - M)) >> 8);
}

}  // namespace VQ::PackedArithmetic
