#pragma once
// Points, rectangles with a valid flag, polygons and small integer helpers.
// Coordinates are engine pixels; y points down.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/core/array.h"

namespace VQ {

// Integer division rounding toward minus infinity (b above 0).
constexpr int FloorDiv(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The largest integer not above v, saturated to the int range (NaN gives 0).
int FloorToInt(float v);

// -1, 0 or 1 as a is below, equal to or above b.
constexpr int CompareInt(int a, int b) { return (a > b) - (a < b); }

template <class T>
struct TmpPoint {
    T x{};
    T y{};

    constexpr TmpPoint() = default;
    constexpr TmpPoint(T px, T py) : x(px), y(py) {}

    constexpr TmpPoint operator+(const TmpPoint& p) const { return {x + p.x, y + p.y}; }
    constexpr TmpPoint operator-(const TmpPoint& p) const { return {x - p.x, y - p.y}; }
    constexpr TmpPoint& operator+=(const TmpPoint& p) {
        x += p.x;
        y += p.y;
        return *this;
    }
    constexpr TmpPoint& operator-=(const TmpPoint& p) {
        x -= p.x;
        y -= p.y;
        return *this;
    }
    constexpr bool operator==(const TmpPoint&) const = default;
};

// Inclusive corners, not necessarily ordered, and a valid flag: an invalid
// rectangle stands for no area whatever its corners hold.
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
    constexpr void SetValid(bool valid) {
        flags = valid ? static_cast<std::uint8_t>(flags | kValid) : static_cast<std::uint8_t>(flags & ~kValid);
    }
    constexpr bool operator==(const TmpRect&) const = default;

    constexpr void Set(T ax1, T ay1, T ax2, T ay2) {
        x1 = ax1;
        y1 = ay1;
        x2 = ax2;
        y2 = ay2;
        SetValid(true);
    }
    constexpr void SetToPoint(const TmpPoint<T>& p) { Set(p.x, p.y, p.x, p.y); }

    // abs(x2 - x1) + 1, saturated.
    constexpr std::int32_t Width() const
        requires std::is_integral_v<T>
    {
        return Extent(x1, x2);
    }
    constexpr std::int32_t Height() const
        requires std::is_integral_v<T>
    {
        return Extent(y1, y2);
    }

    // A valid rectangle moves; an invalid one becomes the point.
    constexpr void Offset(const TmpPoint<T>& p) {
        if (!IsValid()) {
            SetToPoint(p);
            return;
        }
        x1 += p.x;
        y1 += p.y;
        x2 += p.x;
        y2 += p.y;
    }
    constexpr TmpRect& operator-=(const TmpPoint<T>& p) {
        x1 -= p.x;
        y1 -= p.y;
        x2 -= p.x;
        y2 -= p.y;
        return *this;
    }

    // Orders the corners of a valid rectangle.
    constexpr void Normalize() {
        if (!IsValid()) return;
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
    }
    constexpr TmpRect Normalized() const {
        TmpRect r = *this;
        r.Normalize();
        return r;
    }
    constexpr void AssignNormalized(const TmpRect& source, bool normalize) {
        *this = source;
        if (normalize) Normalize();
    }

    // Grows to include r. This rectangle's own corners are taken as ordered.
    constexpr void Union(const TmpRect& r) {
        if (!r.IsValid()) return;
        if (!IsValid()) {
            *this = r;
            return;
        }
        const TmpRect o = r.Normalized();
        x1 = std::min(x1, o.x1);
        y1 = std::min(y1, o.y1);
        x2 = std::max(x2, o.x2);
        y2 = std::max(y2, o.y2);
    }

    // Both valid and overlapping, edges included.
    constexpr bool Intersects(const TmpRect& r) const {
        if (!IsValid() || !r.IsValid()) return false;
        const TmpRect a = Normalized();
        const TmpRect b = r.Normalized();
        return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
    }

    // Becomes the intersection (normalised) and answers whether it is valid.
    constexpr bool Intersect(const TmpRect& r) {
        if (!Intersects(r)) {
            SetValid(false);
            return false;
        }
        const TmpRect a = Normalized();
        const TmpRect b = r.Normalized();
        Set(std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2));
        return true;
    }

    // Pixel rectangle to the inclusive range of cells it touches. Cell sizes
    // must be positive; others leave the rectangle alone.
    constexpr void FloorDiv(int cellWidth, int cellHeight)
        requires std::is_integral_v<T>
    {
        if (!IsValid() || cellWidth <= 0 || cellHeight <= 0) return;
        x1 = VQ::FloorDiv(x1, cellWidth);
        x2 = VQ::FloorDiv(x2, cellWidth);
        y1 = VQ::FloorDiv(y1, cellHeight);
        y2 = VQ::FloorDiv(y2, cellHeight);
    }

private:
    static constexpr std::int32_t Extent(T a, T b) {
        const std::int64_t d = a > b ? std::int64_t{a} - b : std::int64_t{b} - a;
        return static_cast<std::int32_t>(std::min<std::int64_t>(d + 1, INT32_MAX));
    }
};

// Points with a flag byte that travels with them through copies and
// flattening.
template <class T>
class TmpPolygon : public Array<TmpPoint<T>> {
    using Base = Array<TmpPoint<T>>;

public:
    TmpPolygon() = default;
    TmpPolygon(std::int32_t capacity, std::int32_t growStep) : Base(capacity, growStep) {}
    TmpPolygon(const TmpPolygon&) = default;
    TmpPolygon(TmpPolygon&&) noexcept = default;
    TmpPolygon& operator=(const TmpPolygon& other) {
        Base::operator=(other);
        flag = other.flag;
        return *this;
    }

    void Offset(const TmpPoint<T>& p) {
        for (TmpPoint<T>& q : *this) q += p;
    }

    // Bounding rectangle of the points; invalid at (0, 0, 0, 0) without any.
    void GetBounds(TmpRect<T>& rect) const {
        rect = TmpRect<T>();
        for (const TmpPoint<T>& p : *this) {
            if (!rect.IsValid()) {
                rect.SetToPoint(p);
                continue;
            }
            rect.x1 = std::min(rect.x1, p.x);
            rect.y1 = std::min(rect.y1, p.y);
            rect.x2 = std::max(rect.x2, p.x);
            rect.y2 = std::max(rect.y2, p.y);
        }
    }

    // Even-odd rule over the closed outline. An edge counts when it crosses
    // the point's row half-open (one end at or above, the other below) and
    // its crossing lies strictly left of the point.
    bool Contains(const TmpPoint<T>& p) const {
        const std::int32_t n = this->Count();
        int crossings = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            const TmpPoint<T>& a = (*this)[i];
            const TmpPoint<T>& b = (*this)[i + 1 < n ? i + 1 : 0];
            if (a.y == b.y) continue;
            if (!((a.y <= p.y && b.y > p.y) || (a.y > p.y && b.y <= p.y))) continue;
            const T x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x < p.x) ++crossings;
        }
        return (crossings & 1) != 0;
    }

    std::uint8_t flag = 0;
};

// A list of polygons: the contours of a glyph or a path.
template <class T>
class TmpPolyPolygon : public Array<TmpPolygon<T>> {
public:
    using Array<TmpPolygon<T>>::Array;

    // Union of the polygons' bounds; invalid when no polygon has a point.
    void GetBounds(TmpRect<T>& rect) const {
        rect = TmpRect<T>();
        for (const TmpPolygon<T>& polygon : *this) {
            TmpRect<T> bounds;
            polygon.GetBounds(bounds);
            rect.Union(bounds);
        }
    }

    void Offset(const TmpPoint<T>& p) {
        for (TmpPolygon<T>& polygon : *this) polygon.Offset(p);
    }
};

// The range of 64-pixel view tiles that a pixel rectangle covers at a view
// scale, clipped to a grid of columns x rows. The far corners round up, and
// 1e-6 absorbs the error of scales such as 1/3. False (tiles invalid) when
// the rectangle is invalid or misses the grid.
bool ViewTileRange(double scale, const TmpRect<int>& pixels, int columns, int rows, TmpRect<int>& tiles);

}  // namespace VQ
