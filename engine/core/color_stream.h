#pragma once
// Little-endian field access used by the colour forms (colour records,
// colour spaces, palettes, paint values), with the bad-data error for
// lengths that cannot be right.

#include <cstdint>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"

namespace VQ::color_stream {

// Extension blocks that a reader skips are small; anything above this is damage.
inline constexpr std::int32_t kMaxSkip = 1 << 24;

inline std::int32_t ReadI32(ARCBase& ar) {
    std::uint8_t b[4];
    ar.Read(b, 4);
    return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                     std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
}

inline std::uint16_t ReadU16(ARCBase& ar) {
    std::uint8_t b[2];
    ar.Read(b, 2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

inline std::uint8_t ReadU8(ARCBase& ar) {
    std::uint8_t b;
    ar.Read(&b, 1);
    return b;
}

inline float ReadF32(ARCBase& ar) {
    std::uint32_t u = static_cast<std::uint32_t>(ReadI32(ar));
    float f;
    static_assert(sizeof f == 4);
    std::memcpy(&f, &u, 4);
    return f;
}

inline void WriteI32(ARCBase& ar, std::int32_t v) {
    std::uint32_t u = static_cast<std::uint32_t>(v);
    std::uint8_t b[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                         std::uint8_t(u >> 24)};
    ar.Write(b, 4);
}

inline void WriteU16(ARCBase& ar, std::uint16_t v) {
    std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    ar.Write(b, 2);
}

inline void WriteU8(ARCBase& ar, std::uint8_t v) { ar.Write(&v, 1); }

inline void WriteF32(ARCBase& ar, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    WriteI32(ar, static_cast<std::int32_t>(u));
}

inline void WriteZeros(ARCBase& ar, int n) {
    static const std::uint8_t zeros[16] = {};
    while (n > 0) {
        int k = n < 16 ? n : 16;
        ar.Write(zeros, k);
        n -= k;
    }
}

// Refuses a declared length that the archive cannot hold, when it can tell.
inline void RequireBytes(ARCBase& ar, std::int64_t n) {
    const std::int64_t left = ar.Remaining();
    if (n < 0 || (left >= 0 && n > left)) VQGlobal::Throw(ErrBadData);
}

// Skips n bytes of an extension; a negative or absurd length is bad data.
inline void SkipChecked(ARCBase& ar, std::int32_t n) {
    if (n > kMaxSkip) VQGlobal::Throw(ErrBadData);
    RequireBytes(ar, n);
    if (n > 0) ar.Skip(n);
}

// Reads a 4-byte length and skips that many bytes.
inline void SkipBlockChecked(ARCBase& ar) { SkipChecked(ar, ReadI32(ar)); }

}  // namespace VQ::color_stream
