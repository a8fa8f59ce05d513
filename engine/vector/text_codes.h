#pragma once
// The 16-bit text codes of styled text: a double-byte character of the
// Japanese multi-byte code page is lead byte x 256 + trail byte, a one-byte
// character its byte value.

#include <cstdint>

namespace VQ::FStroke {

inline bool IsLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Byte-wise comparison that folds ASCII letter case. Trail bytes of
// double-byte characters fall in the letter range and are never folded, so
// two different Japanese names never compare equal. Null equals only null.
bool SameTextNoCase(const char* a, const char* b);

}  // namespace VQ::FStroke
