#pragma once
// A generated layer's samples as the plain reference loops read them: three
// flat 16-bit planes, or 8-bit 0xAARRGGBB pixels.

#include <cstdint>
#include <vector>

// Planes one after the other, sample(x, y, plane) for a side x side layer.
template <class Fn>
std::vector<std::uint16_t> FlatPlanes(int side, Fn sample) {
    const std::int64_t pixels = std::int64_t{side} * side;
    std::vector<std::uint16_t> v(static_cast<std::size_t>(pixels * 3));
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                v[static_cast<std::size_t>(c * pixels + std::int64_t{y} * side + x)] = sample(x, y, c);
    return v;
}

// Opaque 8-bit pixels made of each sample's high byte.
template <class Fn>
std::vector<std::uint32_t> FlatArgb32(int side, Fn sample) {
    std::vector<std::uint32_t> v(static_cast<std::size_t>(std::int64_t{side} * side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            v[static_cast<std::size_t>(std::int64_t{y} * side + x)] =
                0xFF000000u | (std::uint32_t{sample(x, y, 0)} >> 8 << 16) | (std::uint32_t{sample(x, y, 1)} >> 8 << 8) |
                (std::uint32_t{sample(x, y, 2)} >> 8);
    return v;
}
