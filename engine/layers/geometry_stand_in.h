#pragma once
// Stand-in for the engine's point and rectangle types until the core's
// geometry header is merged; same field names and the few operations used
// here. Removed when engine/core/geometry.h arrives.

#include <cstdint>
#include <utility>

namespace VQ {

template <class T>
struct TmpPoint {
    T x{};
    T y{};
    constexpr TmpPoint() = default;
    constexpr TmpPoint(T px, T py) : x(px), y(py) {}
    constexpr bool operator==(const TmpPoint&) const = default;
};

template <class T>
struct TmpRect {
    static constexpr std::uint8_t kValid = 1;
    T x1{};
    T y1{};
    T x2{};
    T y2{};
    std::uint8_t flags = 0;
    constexpr TmpRect() = default;
    constexpr TmpRect(T ax1, T ay1, T ax2, T ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2), flags(kValid) {}
    constexpr bool IsValid() const { return (flags & kValid) != 0; }
    constexpr void Normalize() {
        if (!IsValid()) return;
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
    }
};

}  // namespace VQ
