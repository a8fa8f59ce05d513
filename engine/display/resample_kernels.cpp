/*
 * Builds compile-time tables of resampling kernels: one set for each sixteenth fraction from 0 to
 * 15, plus a nearest-pixel set. Each set holds 16-bit and 8-bit variants, with alpha and
 * colour-only versions of each. Vertical kernels take their pointers as arguments and fill count
 * interleaved destination pixels. Horizontal kernels take no arguments and read the source,
 * destination and stride from the shared cursor returned by ResampleCursor, so the caller must
 * place the cursor before each call. Templating over the fraction makes the weights constants
 * inside every kernel.
 */
#include "engine/display/resample_kernels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace VQ {

HorizontalPassCursor& ResampleCursor() {
    // A function-local static, made on first use; every horizontal kernel reads this one object.
    static HorizontalPassCursor cursor;
    return cursor;
}

namespace {

// Both pixels share an alpha: plain weights, colours 0 where it is 0.
// Otherwise a transparent pixel weighs nothing for the colour; both weights
// are non-zero for 0 < k < 16 so the divisor is never 0.
template <class T, int K>
void BlendWithAlpha(const T* a, const T* b, T* out[4]) {
    static_assert(K > 0 && K < 16);
    const std::uint32_t a1 = a[0], a2 = b[0];
    *out[0] = static_cast<T>((a1 * (16 - K) + a2 * K) >> 4);
    if (a1 == a2) {
        for (int c = 1; c < 4; ++c)
            *out[c] = a1 ? static_cast<T>((std::uint32_t{a[c]} * (16 - K) + std::uint32_t{b[c]} * K) >> 4) : T{0};
        return;
    }
    const std::uint32_t w1 = a1 ? 16 - K : 0, w2 = a2 ? K : 0;
    for (int c = 1; c < 4; ++c)
        *out[c] = static_cast<T>((std::uint32_t{a[c]} * w1 + std::uint32_t{b[c]} * w2) / (w1 + w2));
}

template <class T, int K>
T BlendColour(T c1, T c2) {
    // With K = 8, colours 10 and 20 give (80 + 160) >> 4 = 15, the midpoint.
    return static_cast<T>((std::uint32_t{c1} * (16 - K) + std::uint32_t{c2} * K) >> 4);
}

// Copies the first pixel; the colours only where its alpha is not 0.
template <class T>
void CopyWithAlpha(const T* a, T* out[4]) {
    *out[0] = a[0];
    for (int c = 1; c < 4; ++c) *out[c] = a[0] ? a[c] : T{0};
}

template <class T, int K>
void VerticalAlpha(T* dst, const T* src, int stride, int offset, int count) {
    for (int i = 0; i < count; ++i) {
        const T* s = src + i;
        // For column i, the four planes are read a stride apart from the source and written as one
        // interleaved pixel, four samples per destination pixel.
        const T first[4] = {s[0], s[stride], s[2 * stride], s[3 * stride]};
        T* out[4] = {dst + 4 * i, dst + 4 * i + 1, dst + 4 * i + 2, dst + 4 * i + 3};
        if constexpr (K == 0) {
            CopyWithAlpha<T>(first, out);
        } else {
            const T* t = s + offset;
            const T second[4] = {t[0], t[stride], t[2 * stride], t[3 * stride]};
            BlendWithAlpha<T, K>(first, second, out);
        }
    }
}

// The nearest kernels copy the first pixel and never read the second row.
template <class T>
void VerticalNearestAlpha(T* dst, const T* src, int stride, int, int count) {
    VerticalAlpha<T, 0>(dst, src, stride, 0, count);
}

template <class T, int K>
void VerticalColour(T* dst, const T* src, int stride, int offset, int count) {
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
            const T* s = src + i + c * stride;
            // Writes only slots 1 to 3 of each destination pixel, so the alpha already there
            // stays.
            dst[4 * i + 1 + c] = K == 0 ? s[0] : BlendColour<T, K>(s[0], s[offset]);
        }
}

template <class T>
void VerticalNearestColour(T* dst, const T* src, int stride, int, int count) {
    VerticalColour<T, 0>(dst, src, stride, 0, count);
}

template <class T>
std::pair<const T*, T*> CursorPointers() {
    HorizontalPassCursor& cursor = ResampleCursor();
    // The sample size picks the pointer pair: 2-byte samples use the 16-bit fields of the cursor.
    if constexpr (sizeof(T) == 2)
        return {cursor.source16, cursor.destination16};
    else
        return {cursor.source8, cursor.destination8};
}

// The horizontal input already carries colour 0 wherever alpha is 0, so its
// copy kernels move all four samples.
template <class T, int K>
void HorizontalAlpha() {
    const auto [src, dst] = CursorPointers<T>();
    const int stride = ResampleCursor().stride;
    // The source is interleaved with the next pixel four samples on, but the destination is
    // planar, with planes a stride apart.
    T* out[4] = {dst, dst + stride, dst + 2 * stride, dst + 3 * stride};
    if constexpr (K == 0) {
        for (int c = 0; c < 4; ++c) *out[c] = src[c];
    } else {
        BlendWithAlpha<T, K>(src, src + 4, out);
    }
}

template <class T, int K>
void HorizontalColour() {
    const auto [src, dst] = CursorPointers<T>();
    const int stride = ResampleCursor().stride;
    // Writes only colour planes 1 to 3 and reads the second pixel's colour at src[4 + c].
    for (int c = 1; c < 4; ++c) dst[c * stride] = K == 0 ? src[c] : BlendColour<T, K>(src[c], src[4 + c]);
}

// A separate copy kernel for nearest enlargement, the same arithmetic as
// fraction 0.
template <class T>
void HorizontalNearestAlpha() {
    HorizontalAlpha<T, 0>();
}
template <class T>
void HorizontalNearestColour() {
    HorizontalColour<T, 0>();
}

template <int K>
constexpr VerticalKernels MakeVertical() {
    // At fraction 0 the colour-only entries are the nearest kernels themselves.
    if constexpr (K == 0)
        return {&VerticalAlpha<std::uint16_t, 0>, &VerticalNearestColour<std::uint16_t>,
                &VerticalAlpha<std::uint8_t, 0>, &VerticalNearestColour<std::uint8_t>};
    else
        return {&VerticalAlpha<std::uint16_t, K>, &VerticalColour<std::uint16_t, K>, &VerticalAlpha<std::uint8_t, K>,
                &VerticalColour<std::uint8_t, K>};
}

template <int K>
constexpr HorizontalKernels MakeHorizontal() {
    return {&HorizontalAlpha<std::uint16_t, K>, &HorizontalColour<std::uint16_t, K>, &HorizontalAlpha<std::uint8_t, K>,
            &HorizontalColour<std::uint8_t, K>};
}

template <std::size_t... K>
constexpr std::array<VerticalKernels, kFractions> VerticalTable(std::index_sequence<K...>) {
    // The index sequence expands to fractions 0 to 15, giving one kernel set per table entry.
    return {MakeVertical<static_cast<int>(K)>()...};
}
template <std::size_t... K>
constexpr std::array<HorizontalKernels, kFractions> HorizontalTable(std::index_sequence<K...>) {
    return {MakeHorizontal<static_cast<int>(K)>()...};
}

constexpr auto kVertical = VerticalTable(std::make_index_sequence<kFractions>{});
constexpr auto kHorizontal = HorizontalTable(std::make_index_sequence<kFractions>{});
constexpr VerticalKernels kVerticalNearest = {
    &VerticalNearestAlpha<std::uint16_t>, &VerticalNearestColour<std::uint16_t>, &VerticalNearestAlpha<std::uint8_t>,
    &VerticalNearestColour<std::uint8_t>};
constexpr HorizontalKernels kHorizontalNearest = {&HorizontalNearestAlpha<std::uint16_t>,
                                                  &HorizontalNearestColour<std::uint16_t>,
                                                  &HorizontalNearestAlpha<std::uint8_t>,
                                                  &HorizontalNearestColour<std::uint8_t>};

// A fraction of −3 reads entry 0, and 20 reads entry 15.
int ClampFraction(int k) { return std::clamp(k, 0, kFractions - 1); }

}  // namespace

const VerticalKernels& VerticalKernelsAt(int k) { return kVertical[ClampFraction(k)]; }
const HorizontalKernels& HorizontalKernelsAt(int k) { return kHorizontal[ClampFraction(k)]; }
const VerticalKernels& NearestVerticalKernels() { return kVerticalNearest; }
const HorizontalKernels& NearestHorizontalKernels() { return kHorizontalNearest; }

}  // namespace VQ
