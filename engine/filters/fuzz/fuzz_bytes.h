#pragma once
// The fuzz input read as little-endian values; past its end every read gives 0.

#include <cstddef>
#include <cstdint>

struct FuzzBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0, at = 0;
    std::uint8_t U8() { return at < size ? data[at++] : 0; }
    std::int32_t I32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{U8()} << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    // Small values most of the time, any value now and then.
    std::int32_t Small() {
        const std::uint8_t b = U8();
        if (b == 0xFF) return I32();
        return static_cast<std::int32_t>(b % 72) - 4;
    }
    bool More() const { return at < size; }
};
