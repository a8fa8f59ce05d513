#pragma once
// A colour of four 16-bit components: red, green, blue and a fourth (alpha).

#include <cstdint>

struct ColorW16 {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    std::uint16_t fourth = 0;

    // One grey value, fully opaque.
    void SetGrey(std::uint16_t grey) {
        red = green = blue = grey;
        fourth = 0xFFFF;
    }
    friend bool operator==(const ColorW16&, const ColorW16&) = default;
};
