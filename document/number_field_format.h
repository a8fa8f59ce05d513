#pragma once
// The settings a serial-number field ("-number" text) carries in its text
// attribute's data block, and the text they give a number. The field dialog
// writes the same blob; printing and the sheet pictures only read it.
//
// Blob (little-endian): "VQNF01", 0x01, 0x00; int32 P, P bytes of prefix
// ending with a zero; int32 S, S bytes of suffix ending with a zero; int32
// start, digits, padding; int32 -1, -1. Empty texts make a 38-byte blob.
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::int32_t kNumberFieldMaxDigits = 8;

struct NumberFieldSettings {
    std::string prefix;  // CP932
    std::string suffix;
    std::int32_t start = 1;
    std::int32_t digits = 4;
    std::int32_t padding = 1;  // 0 none, 1 zeros, 2 spaces

    // False, the members unchanged, for another magic or a blob whose
    // lengths run past its end. A length of 0 or less reads as an empty
    // text; a text ends at its first zero byte.
    bool LoadBlob(const std::uint8_t* data, std::size_t size);
    std::vector<std::uint8_t> SaveBlob() const;
    // The printf form: prefix and suffix with every '%' doubled around
    // "%0Nd" (zeros), "%Nd" (spaces) or "%d".
    std::string BuildFormat() const;
    // The field's text for a number, as the format gives it. The width is
    // kept within 0..kNumberFieldMaxDigits, so a damaged blob cannot ask for
    // a huge text.
    std::string Format(std::int64_t number) const;
    std::string FormatStart() const { return Format(start); }
};
