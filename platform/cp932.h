#pragma once
// Text of the system is CP932 (Windows code page 932) bytes; UTF-8 appears only
// at the edges (widgets, file names, font lookup). All conversions follow glibc
// iconv "CP932", whose table matches Windows: 0x5C is the backslash, 0x7E the
// tilde and 0x8160 is U+FF5E (not the wave dash U+301C). They run on tables
// asked of iconv once, at first use, so a damaged byte costs no more than a
// good one; the results are iconv's, bad bytes included.
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// First byte of a double-byte character: 0x81-0x9F and 0xE0-0xFC.
constexpr bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
// Second byte of a double-byte character: 0x40-0x7E and 0x80-0xFC.
constexpr bool IsTrailByte(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Bytes taken by the character at pos: 2 for a lead byte with a byte after it,
// otherwise 1 (a lead byte at the very end counts alone). 0 when pos is past the end.
size_t Cp932CharLength(std::string_view s, size_t pos);

// Lead-aware searches for a single-byte character (such as '\\' or ']'):
// a trail byte that equals c is never reported. npos when absent.
size_t FindCp932Char(std::string_view s, char c, size_t from = 0);
size_t FindLastCp932Char(std::string_view s, char c);

// Conversions for text. Never fail: a CP932 byte sequence that does not decode
// becomes U+FFFD (one per bad byte, or one for an unmapped lead/trail pair);
// a UTF-8 character CP932 cannot hold, and every invalid UTF-8 byte, becomes '?'
// (as Windows' default character). NUL bytes pass through.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// Exact conversions: nullopt when any byte does not convert.
std::optional<std::string> Cp932ToUtf8Strict(std::string_view cp932);
std::optional<std::string> Utf8ToCp932Strict(std::string_view utf8);

// Length of the well-formed UTF-8 sequence at pos (1-4), or 0 when the bytes
// there are not one (overlong forms, surrogates and values above U+10FFFF are bad).
size_t Utf8CharLength(std::string_view s, size_t pos);

// Case-insensitive comparison folding ASCII letters only, to upper case (so '_'
// sorts after the letters), then by CP932 bytes. Trail bytes of double-byte
// characters are compared as they are, whatever they look like.
std::strong_ordering CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);

// Case mapping of ASCII letters only; double-byte characters are copied whole.
std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);

}  // namespace platform
