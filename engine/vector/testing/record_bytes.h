/*
 * Builds record bytes by hand and reads integers back, all little-endian, for comparison with what
 * Written captures from an archive writer. PutFloat passes a float's bit pattern through PutInt.
 */
#pragma once
// Building and reading vector records byte by byte in tests.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/core/archive.h"

namespace VQ::FStroke::testing_vector {

using Bytes = std::vector<std::uint8_t>;

inline void PutInt(Bytes& b, std::int32_t v) {
    // 0x01020304 is emitted as 04 03 02 01. Shifting the unsigned form keeps negative values well
    // defined, so -1 gives four 0xFF bytes.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
inline void PutInts(Bytes& b, std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) PutInt(b, v);
}
inline void PutFloat(Bytes& b, float f) {
    std::int32_t v;
    std::memcpy(&v, &f, 4);
    PutInt(b, v);
}
inline void PutBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The bytes an archive writer produces.
template <class WriteFn>
Bytes Written(WriteFn write) {
    BuffArc arc(64, 64);
    write(arc);
    return Bytes(arc.Data(), arc.Data() + arc.Size());
}

inline std::int32_t IntAt(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    // The inverse of PutInt: the bytes at at, at+1, at+2 and at+3 go to bits 0, 8, 16 and 24.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{b[at + i]} << (8 * i);
    return static_cast<std::int32_t>(v);
}

}  // namespace VQ::FStroke::testing_vector
