/*
 * Compares two zero-terminated byte strings with ASCII case folded, while double-byte characters
 * must match exactly, as pairs.
 */
#include "engine/vector/text_codes.h"

namespace VQ::FStroke {

namespace {

std::uint8_t FoldAscii(std::uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + 32) : b; }

}  // namespace

bool SameTextNoCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    const auto* p = reinterpret_cast<const std::uint8_t*>(a);
    const auto* q = reinterpret_cast<const std::uint8_t*>(b);
    for (;;) {
        // A lead byte followed by the terminator ends both strings together, so that counts as a
        // match.
        if (IsLeadByte(*p)) {
            if (*p != *q || p[1] != q[1]) return false;
            if (p[1] == 0) return true;
            p += 2;
            q += 2;
            continue;
        }
        // 'A' (65) folds to 'a' (97), so "Abc" and "aBC" match.
        if (FoldAscii(*p) != FoldAscii(*q)) return false;
        if (*p == 0) return true;
        ++p;
        ++q;
    }
}

}  // namespace VQ::FStroke
