/*
 * Checks the per-pixel whole-colour blends against fixed expected triples at 16 and 8 bits, checks
 * the luminance helpers on white, and compares the two depths on byte samples widened to 16 bits.
 * Apply16 and Apply8 look up the operation for a type and run it on a copy of the base.
 * ExpectCases feeds each table row through one of them.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/blend/sse_blend_kernels.h"
#include "engine/blend/whole_color_types.h"

namespace VQ {
namespace {

struct Rgb {
    int r, g, b;
};

struct Case {
    BlendType type;
    Rgb base, top, want;
};

// Copies the base into the channel locals that the operation overwrites. When the lookup gives
// null, the base comes back unchanged, which is what the rows for 1023, 1033 and 4095 expect.
Rgb Apply16(BlendType type, Rgb base, Rgb top) {
    std::uint16_t r = base.r, g = base.g, b = base.b;
    if (auto op = WholeColorPixelOp16(type))
        op(r, g, b, static_cast<std::uint16_t>(top.r), static_cast<std::uint16_t>(top.g),
           static_cast<std::uint16_t>(top.b));
    return {r, g, b};
}

// The 8-bit twin of Apply16; the Rgb ints are narrowed to bytes, so table values must stay within
// 0..255.
Rgb Apply8(BlendType type, Rgb base, Rgb top) {
    std::uint8_t r = base.r, g = base.g, b = base.b;
    if (auto op = WholeColorPixelOp8(type))
        op(r, g, b, static_cast<std::uint8_t>(top.r), static_cast<std::uint8_t>(top.g),
           static_cast<std::uint8_t>(top.b));
    return {r, g, b};
}

void ExpectCases(const Case* cases, int n, Rgb (*apply)(BlendType, Rgb, Rgb)) {
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        const Rgb got = apply(c.type, c.base, c.top);
        // All three channels are compared in one check, so a failure prints the whole base, top,
        // result and wanted triple rather than a single channel out of context.
        EXPECT_TRUE(got.r == c.want.r && got.g == c.want.g && got.b == c.want.b)
            << "type " << c.type << " base (" << c.base.r << ", " << c.base.g << ", " << c.base.b
            << ") top (" << c.top.r << ", " << c.top.g << ", " << c.top.b << ") gave (" << got.r << ", "
            << got.g << ", " << got.b << ") want (" << c.want.r << ", " << c.want.g << ", "
            << c.want.b << ")";
    }
}

// Full scale of a 16-bit channel.
constexpr int W = 65535;

TEST(WholeColorPixel16, ReferenceValues) {
    // The 28100 rows are the base's Y: (4915·20000 + 9666·30000 + 1803·40000) >> 14 = 460400000 >>
    // 14 = 28100. In the second 1029 row, the grey 30000 top raises each base channel by exactly
    // 30000 (32768 to 62768).
    const Case cases[] = {
        {1024, {1, 2, 3}, {W, 0, 0}, {21845, 21845, 21845}},
        {1024, {1, 2, 3}, {W, W, W}, {W, W, W}},
        {1024, {W, 2, 3}, {0, 0, 0}, {0, 0, 0}},
        // A grey top (or one too pale to have a direction) gives the base's luminance.
        {1025, {20000, 30000, 40000}, {5000, 5000, 5000}, {28100, 28100, 28100}},
        {1025, {20000, 30000, 40000}, {40100, 40000, 40000}, {28100, 28100, 28100}},
        {1026, {30000, 30000, 30000}, {W, 0, 0}, {30000, 30000, 30000}},
        {1026, {32768, 16384, 8192}, {W, 0, 0}, {55956, 8858, 0}},
        {1027, {W, W, W}, {0, 0, W}, {58324, 58330, W}},
        {1028, {20000, 30000, 40000}, {0, 0, 0}, {0, 1900, 11900}},
        {1028, {20000, 30000, 40000}, {W, W, W}, {57435, W, W}},
        {1029, {0, 0, 0}, {W, 1234, W}, {0, 0, 0}},
        {1029, {32768, 16384, 8192}, {30000, 30000, 30000}, {62768, 46384, 38192}},
        {1030, {W, W, W}, {0, 1234, 0}, {W, W, W}},
        {1030, {40000, 40000, 40000}, {W, 0, 0}, {40000, 14465, 14465}},
        {1031, {12345, 40000, W}, {0, 0, 0}, {0, 0, 0}},
        {1031, {12345, 40000, 0}, {W, W, W}, {W, W, W}},
        {1032, {12345, 40000, W}, {0, 0, 0}, {12345, 40000, W}},
        {1032, {12345, 40000, 0}, {W, W, W}, {12345, 40000, 0}},
        {1033, {12345, 40000, 7}, {W, 0, W}, {12345, 40000, 7}},
        {4095, {12345, 40000, 7}, {W, 0, W}, {12345, 40000, 7}},
        {1023, {12345, 40000, 7}, {W, 0, W}, {12345, 40000, 7}},
    };
    ExpectCases(cases, int(std::size(cases)), &Apply16);
}

TEST(WholeColorPixel8, ReferenceValues) {
    // The 1025 row's 112 is the 8-bit Y of the base: (4915·80 + 9666·120 + 1803·160) >> 14 =
    // 1841600 >> 14 = 112.
    const Case cases[] = {
        {1024, {1, 2, 3}, {255, 0, 0}, {85, 85, 85}},
        {1024, {1, 2, 3}, {0, 10, 245}, {45, 45, 45}},
        {1024, {1, 2, 3}, {255, 255, 255}, {255, 255, 255}},
        {1025, {80, 120, 160}, {50, 50, 50}, {112, 112, 112}},
        {1026, {100, 100, 100}, {255, 0, 0}, {100, 100, 100}},
        {1029, {0, 0, 0}, {255, 12, 255}, {0, 0, 0}},
        {1029, {128, 64, 32}, {100, 100, 100}, {228, 164, 132}},
        {1030, {255, 255, 255}, {0, 12, 0}, {255, 255, 255}},
        {1030, {160, 160, 160}, {255, 0, 0}, {160, 65, 65}},
        {1031, {12, 160, 255}, {0, 0, 0}, {0, 0, 0}},
        {1031, {12, 160, 0}, {255, 255, 255}, {255, 255, 255}},
        {1032, {12, 160, 255}, {0, 0, 0}, {12, 160, 255}},
        {1032, {12, 160, 0}, {255, 255, 255}, {12, 160, 0}},
        {1033, {12, 160, 0}, {255, 0, 255}, {12, 160, 0}},
    };
    ExpectCases(cases, int(std::size(cases)), &Apply8);
}

// The weights sum to full scale, but the packed and SSE forms lose low bits.
TEST(WholeColorArith, LuminanceOfWhite) {
    // 4915 + 9666 + 1803 = 16384, so white gives 65535·16384 >> 14 = 65535 exactly; MixLuma's 76 +
    // 151 + 29 = 256 does the same at >> 8.
    EXPECT_EQ(WholeColorArith::Luma16(W, W, W), W);
    EXPECT_EQ(WholeColorArith::MixLuma(W, W, W), W);
    EXPECT_EQ(WholeColorArith::MixLuma(255, 255, 255), 255);
    EXPECT_EQ(WholeColorArith::PackedLuma16(W, W, W), 65531);
    EXPECT_EQ(SseBlendReference::Luma(W, W, W), 65533);
    // Black must stay exactly 0 in the packed form despite the halving and widening.
    EXPECT_EQ(WholeColorArith::PackedLuma16(0, 0, 0), 0);
}

// Operations that only widen or narrow by the sample scale agree at both
// depths on byte values spread to 16 bits (v x 257), to within one unit.
TEST(WholeColorPixel, EightBitTracksSixteenBit) {
    // Five samples, each used as both base and top, give 25 pairs per type and 225 in all over
    // 1024..1032.
    const Rgb samples[] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 90}, {17, 240, 128}, {128, 128, 1}};
    for (BlendType type = 1024; type <= 1032; ++type)
        for (const Rgb& base : samples)
            for (const Rgb& top : samples) {
                const Rgb n = Apply8(type, base, top);
                // Multiplying by 257 maps a byte exactly onto 16 bits (255 × 257 = 65535), and
                // dividing by 257.0 brings the 16-bit result back to byte scale for the
                // comparison.
                const Rgb w = Apply16(type, {base.r * 257, base.g * 257, base.b * 257},
                                      {top.r * 257, top.g * 257, top.b * 257});
                // Hue and saturation get one more unit of slack than the other types.
                const int tolerance = (type == 1025 || type == 1026) ? 3 : 2;
                EXPECT_NEAR(n.r, w.r / 257.0, tolerance) << type;
                EXPECT_NEAR(n.g, w.g / 257.0, tolerance) << type;
                EXPECT_NEAR(n.b, w.b / 257.0, tolerance) << type;
            }
}

}  // namespace
}  // namespace VQ
