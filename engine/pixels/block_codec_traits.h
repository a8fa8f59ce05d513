#pragma once
// What the 8-bit and 16-bit twins of the block codec differ in. Shared by the
// encoder and the decoder only.

#include <cstdint>
#include <type_traits>

namespace VQ::block_codec {

inline constexpr std::uint8_t kSplit = 1;
inline constexpr std::uint8_t kLeaf = 0;
inline constexpr std::uint8_t kMethodRaw = 0;
inline constexpr std::uint8_t kMethodDelta = 1;
inline constexpr std::uint8_t kMethodMask = 2;
inline constexpr std::uint8_t kMethodPlanar = 3;
inline constexpr std::uint8_t kMethodTwoLevelMask = 4;
inline constexpr std::uint8_t kMethodUniform = 127;

constexpr int MaskBytes(int n) { return (n + 7) / 8; }

template <class T>
struct Twin {
    static_assert(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>);
    static constexpr int kS = static_cast<int>(sizeof(T));
    // Widest code of the delta and planar bit streams.
    static constexpr int kMaxWidth = kS == 1 ? 7 : 15;

    // Bytes of `codes` packed codes of b bits: whole bytes for 8-bit data,
    // whole little-endian words for 16-bit data.
    static constexpr int CodeBytes(int codes, int b) {
        return kS == 1 ? (codes * b + 7) / 8 : 2 * ((codes * b + 15) / 16);
    }
    static void Store(std::uint8_t* p, T v) {
        p[0] = static_cast<std::uint8_t>(v);
        if constexpr (kS == 2) p[1] = static_cast<std::uint8_t>(v >> 8);
    }
    static T Load(const std::uint8_t* p) {
        if constexpr (kS == 1) return p[0];
        else return static_cast<T>(p[0] | (p[1] << 8));
    }
};

}  // namespace VQ::block_codec
