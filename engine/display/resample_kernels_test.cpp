/*
 * Checks the resampling kernels by running each one on a hand-built pair of pixels and comparing
 * the four samples it writes. RunVertical lays the pair out as two rows of four planes and calls a
 * vertical kernel directly. RunHorizontal puts the pair interleaved in one row, points the shared
 * resample cursor at it and calls a horizontal kernel, which takes its source, destination and
 * stride from that cursor. The cases cover alpha-weighted blending, 16-bit range limits,
 * colour-only kernels that keep the alpha slot, and the nearest kernels.
 */
#include "engine/display/resample_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using Pixel = std::array<int, 4>;  // alpha, then the three colour samples

// The distance between the planes of the test buffer. With kOffset 8, the second row of each plane
// fits inside the same 16 samples.
constexpr int kStride = 16;
constexpr int kOffset = 8;

// Runs the vertical kernel on one column whose two rows hold a and b.
template <class T, class Kernel>
Pixel RunVertical(Kernel kernel, const Pixel& a, const Pixel& b, bool withAlpha, int preset = 0) {
    std::vector<T> planes(4 * kStride, 0);
    for (int c = 0; c < 4; ++c) {
        planes[c * kStride] = static_cast<T>(a[c]);
        planes[c * kStride + kOffset] = static_cast<T>(b[c]);
    }
    // out[0] holds the preset, so a colour-only kernel, which writes only slots 1 to 3, can be
    // seen to leave it alone.
    std::array<T, 4> out = {static_cast<T>(preset), 0, 0, 0};
    // Colour-only kernels expect the first colour plane, so they enter the buffer one plane stride
    // further on. The last argument is the number of columns.
    kernel(out.data(), planes.data() + (withAlpha ? 0 : kStride), kStride, kOffset, 1);
    return {out[0], out[1], out[2], out[3]};
}

// Runs the horizontal kernel with the cursor on the interleaved pair a, b.
template <class T>
Pixel RunHorizontal(VQ::HorizontalKernel kernel, const Pixel& a, const Pixel& b, int preset = 0) {
    std::array<T, 8> row{};
    for (int c = 0; c < 4; ++c) {
        row[c] = static_cast<T>(a[c]);
        row[4 + c] = static_cast<T>(b[c]);
    }
    // Destination planes sit 3 samples apart here, so the four outputs are read back at 0, 3, 6
    // and 9.
    constexpr int stride = 3;
    std::array<T, 4 * stride> dst{};
    dst[0] = static_cast<T>(preset);
    // The horizontal kernels take no arguments. They read the stride and the pointers for their
    // depth from this shared cursor, so it must be filled before the call.
    VQ::HorizontalPassCursor& cursor = VQ::ResampleCursor();
    cursor.stride = stride;
    if constexpr (sizeof(T) == 2) {
        cursor.source16 = row.data();
        cursor.destination16 = dst.data();
    } else {
        cursor.source8 = row.data();
        cursor.destination8 = dst.data();
    }
    kernel();
    return {dst[0], dst[stride], dst[2 * stride], dst[3 * stride]};
}

// k is the fraction in sixteenths toward the second pixel. expected is one result that all four
// kernels must produce.
struct AlphaCase {
    int k;
    Pixel first, second, expected;
};

// A transparent pixel lends its weight to the alpha but none to the colour.
const AlphaCase kAlphaCases[] = {
    {8, {0, 0, 0, 0}, {255, 255, 0, 0}, {127, 255, 0, 0}},
    {4, {255, 100, 0, 200}, {255, 20, 40, 0}, {255, 80, 10, 150}},
    {8, {128, 10, 20, 30}, {64, 50, 60, 70}, {96, 30, 40, 50}},
    {3, {0, 9, 9, 9}, {0, 99, 99, 99}, {0, 0, 0, 0}},
    {0, {200, 5, 6, 7}, {255, 1, 1, 1}, {200, 5, 6, 7}},
    {15, {255, 0, 0, 0}, {255, 255, 255, 255}, {255, 239, 239, 239}},
    {5, {100, 200, 0, 0}, {50, 0, 100, 0}, {84, 137, 31, 0}},
    {1, {255, 0, 0, 0}, {0, 200, 200, 200}, {239, 0, 0, 0}},
};

// Example from the table: at k 1, an opaque black pixel and a transparent one give alpha 255 x 15
// / 16 = 239 and colour 0, because the transparent pixel adds no colour.
TEST(ResampleKernelTest, AlphaKernelsAgreeAcrossPassesAndDepths) {
    for (const AlphaCase& c : kAlphaCases) {
        const VQ::VerticalKernels& v = VQ::VerticalKernelsAt(c.k);
        const VQ::HorizontalKernels& h = VQ::HorizontalKernelsAt(c.k);
        EXPECT_EQ(RunVertical<std::uint16_t>(v.alpha16, c.first, c.second, true), c.expected) << "k " << c.k;
        EXPECT_EQ(RunVertical<std::uint8_t>(v.alpha8, c.first, c.second, true), c.expected) << "k " << c.k;
        EXPECT_EQ(RunHorizontal<std::uint16_t>(h.alpha16, c.first, c.second), c.expected) << "k " << c.k;
        EXPECT_EQ(RunHorizontal<std::uint8_t>(h.alpha8, c.first, c.second), c.expected) << "k " << c.k;
    }
}

// White blended with white must come back as white at every fraction, so no 16-bit product may
// leave its range. The horizontal colour kernel keeps the preset alpha of 0.
TEST(ResampleKernelTest, FullRangeSixteenBitSamplesDoNotOverflow) {
    const Pixel white = {65535, 65535, 65535, 65535};
    const Pixel half = {32768, 65535, 0, 65535};
    for (int k = 0; k < VQ::kFractions; ++k) {
        EXPECT_EQ(RunVertical<std::uint16_t>(VQ::VerticalKernelsAt(k).alpha16, white, white, true), white) << k;
        EXPECT_EQ(RunHorizontal<std::uint16_t>(VQ::HorizontalKernelsAt(k).colour16, white, white),
                  (Pixel{0, 65535, 65535, 65535}));
    }
    // At fraction 8 the alpha lands halfway: (65535 + 32768) / 2 rounds down to 49151.
    EXPECT_EQ(RunVertical<std::uint16_t>(VQ::VerticalKernelsAt(8).alpha16, white, half, true),
              (Pixel{49151, 65535, 32767, 65535}));
}

TEST(ResampleKernelTest, ColourOnlyKernelsLeaveTheAlphaAlone) {
    const Pixel a = {1, 160, 0, 32}, b = {2, 0, 160, 48};
    for (int k : {0, 4, 8, 15}) {
        // Expected colours are the plain blend with weights 16 - k and k. At k 4 the third colour
        // is (32 x 12 + 48 x 4) >> 4 = 36, and the alpha stays at the preset 77.
        const Pixel expected = {77, 160 * (16 - k) / 16, 160 * k / 16, (32 * (16 - k) + 48 * k) >> 4};
        EXPECT_EQ(RunVertical<std::uint16_t>(VQ::VerticalKernelsAt(k).colour16, a, b, false, 77), expected) << k;
        EXPECT_EQ(RunVertical<std::uint8_t>(VQ::VerticalKernelsAt(k).colour8, a, b, false, 77), expected) << k;
        EXPECT_EQ(RunHorizontal<std::uint16_t>(VQ::HorizontalKernelsAt(k).colour16, a, b, 77), expected) << k;
        EXPECT_EQ(RunHorizontal<std::uint8_t>(VQ::HorizontalKernelsAt(k).colour8, a, b, 77), expected) << k;
    }
}

TEST(ResampleKernelTest, NearestKernelsCopyTheFirstPixel) {
    const VQ::VerticalKernels& v = VQ::NearestVerticalKernels();
    const VQ::HorizontalKernels& h = VQ::NearestHorizontalKernels();
    const Pixel transparent = {0, 5, 6, 7}, other = {255, 9, 9, 9};
    // The vertical nearest alpha kernel zeroes the colour of a transparent first pixel, while the
    // horizontal one below copies it as given.
    EXPECT_EQ(RunVertical<std::uint16_t>(v.alpha16, transparent, other, true), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(RunVertical<std::uint8_t>(v.alpha8, {90, 5, 6, 7}, other, true), (Pixel{90, 5, 6, 7}));
    EXPECT_EQ(RunVertical<std::uint8_t>(v.colour8, transparent, other, false, 77), (Pixel{77, 5, 6, 7}));
    // The horizontal input already has colour 0 where alpha is 0.
    EXPECT_EQ(RunHorizontal<std::uint16_t>(h.alpha16, transparent, other), transparent);
    EXPECT_EQ(RunHorizontal<std::uint8_t>(h.colour8, transparent, other, 77), (Pixel{77, 5, 6, 7}));
    // At fraction 0 the vertical colour-only entries are the nearest kernels.
    EXPECT_EQ(VQ::VerticalKernelsAt(0).colour16, v.colour16);
    EXPECT_EQ(VQ::VerticalKernelsAt(0).colour8, v.colour8);
}

TEST(ResampleKernelTest, NearestVerticalKernelsNeverReadTheSecondRow) {
    // Only one row exists: a read at the offset would leave the buffer.
    std::vector<std::uint16_t> planes = {40, 1, 2, 3, 41, 4, 5, 6};
    std::array<std::uint16_t, 8> out{};
    // A row offset of 1 << 20 lies far outside the eight-sample buffer, so only a kernel that
    // reads nothing but the first row can pass. With plane stride 1, the alpha is 40.
    VQ::NearestVerticalKernels().alpha16(out.data(), planes.data(), 1, 1 << 20, 1);
    EXPECT_EQ(out[0], 40);
    // With plane stride 2 and two columns, the second pixel's alpha is planes[1] and its result
    // goes to out[4].
    VQ::NearestVerticalKernels().alpha16(out.data(), planes.data(), 2, 1 << 20, 2);
    EXPECT_EQ(out[4], 1);
}

}  // namespace
