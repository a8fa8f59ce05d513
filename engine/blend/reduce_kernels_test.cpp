/*
 * Checks every plain and masked reduction kernel, including the packed factor-2 pair, against a
 * four-tap formula written independently. Random tiles come from a fixed seed so failures repeat,
 * and masks cycle through dense, sparse-zero and mostly-empty kinds. A hand-worked factor-2 cell
 * shows the masked average ignoring an empty sample. A last test switches the engine's processor
 * flags to check which kernel each factor selects, then restores them.
 */
#include "engine/blend/reduce_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "engine/core/vq_global.h"

namespace VQ {
namespace reduce_kernels_test {

using Tile = std::array<std::uint8_t, 4096>;

// Pairs the two kernels of one factor so each form runs over the same random tiles.
struct KernelForm {
    int n;
    ReduceKernel plain;
    ReduceKernelMasked masked;
};

// Factor 2 appears twice so that the portable and packed forms are held to the same formula.
const KernelForm kForms[] = {
    {2, &ReduceKernel2, &ReduceKernel2Masked},       {2, &ReduceKernel2Mmx, &ReduceKernel2MaskedMmx},
    {4, &ReduceKernel4, &ReduceKernel4Masked},       {8, &ReduceKernel8, &ReduceKernel8Masked},
    {16, &ReduceKernel16, &ReduceKernel16Masked},    {32, &ReduceKernel32, &ReduceKernel32Masked},
};

// The four taps of a cell, written out independently of the kernels.
void ExpectedCell(const Tile& src, const Tile* mask, int n, int x, int y, std::uint8_t& plain, std::uint8_t& masked) {
    // Recomputes one output cell from its four taps: the plain value uses all of them, the masked
    // value only those whose mask byte is non-zero.
    const int h = n / 2;
    const int at[4] = {(y * n) * 64 + x * n, (y * n) * 64 + x * n + h, (y * n + h) * 64 + x * n,
                       (y * n + h) * 64 + x * n + h};
    unsigned sum = 0, count = 0, all = 0;
    for (int k : at) {
        all += src[k];
        if (mask && !(*mask)[k]) continue;
        sum += src[k];
        ++count;
    }
    // The plain value ignores the mask entirely.
    plain = static_cast<std::uint8_t>(all / 4);
    // A cell with no covered tap must come out 0.
    masked = count ? static_cast<std::uint8_t>(sum / count) : 0;
}

Tile RandomTile(std::mt19937& rng, int kind) {
    Tile t;
    std::uniform_int_distribution<int> byte(0, 255), coin(0, 3);
    for (auto& v : t) {
        switch (kind) {
        case 0: v = static_cast<std::uint8_t>(byte(rng)); break;
        // Kind 1 zeroes about one byte in four; kind 2 is 255 about one time in four and otherwise
        // 0.
        case 1: v = coin(rng) == 0 ? 0 : static_cast<std::uint8_t>(byte(rng)); break;  // sparse zeros
        default: v = coin(rng) == 0 ? 255 : 0; break;                                  // mostly empty
        }
    }
    return t;
}

TEST(ReduceKernels, EveryFormMatchesTheFourTapFormulaOnRandomTiles) {
    std::mt19937 rng(41);
    for (const KernelForm& form : kForms) {
        for (int round = 0; round < 6; ++round) {
            const Tile src = RandomTile(rng, 0);
            // round % 3 gives each form two rounds of each mask kind.
            const Tile mask = RandomTile(rng, round % 3);
            Tile plain{}, masked{};
            form.plain(plain.data(), src.data());
            form.masked(masked.data(), src.data(), mask.data());
            const int side = 64 / form.n;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    std::uint8_t p, m;
                    ExpectedCell(src, &mask, form.n, x, y, p, m);
                    ASSERT_EQ(plain[y * 64 + x], p) << "n " << form.n << " cell " << x << "," << y;
                    ASSERT_EQ(masked[y * 64 + x], m) << "n " << form.n << " cell " << x << "," << y;
                }
            }
            // Outside its area the kernel writes nothing.
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    if (x >= side || y >= side) {
                        ASSERT_EQ(plain[y * 64 + x], 0);
                    }
                }
            }
        }
    }
}

TEST(ReduceKernels, FactorTwoCellWithOneEmptySample) {
    // Alpha 0, 255, 255, 255 over colour 9, 30, 60, 90: the plain alpha is
    // floor(765 / 4), the colour averages the three covered samples only.
    Tile alpha{}, colour{};
    const int taps[4] = {0, 1, 64, 65};
    const std::uint8_t a[4] = {0, 255, 255, 255}, c[4] = {9, 30, 60, 90};
    for (int k = 0; k < 4; ++k) {
        alpha[taps[k]] = a[k];
        colour[taps[k]] = c[k];
    }
    Tile full = colour;
    for (int k = 1; k < 4; ++k) full[taps[k]] = 255;
    for (const bool packed : {false, true}) {
        Tile outAlpha{}, outColour{}, outFull{};
        (packed ? ReduceKernel2Mmx : ReduceKernel2)(outAlpha.data(), alpha.data());
        (packed ? ReduceKernel2MaskedMmx : ReduceKernel2Masked)(outColour.data(), colour.data(), alpha.data());
        (packed ? ReduceKernel2MaskedMmx : ReduceKernel2Masked)(outFull.data(), full.data(), alpha.data());
        // Plain alpha: (0 + 255 + 255 + 255) / 4 = 765 / 4 = 191.
        EXPECT_EQ(outAlpha[0], 191) << packed;
        // Masked colour skips the 9 under alpha 0: (30 + 60 + 90) / 3 = 60.
        EXPECT_EQ(outColour[0], 60) << packed;
        // Three covered 255 samples average to exactly 255 rather than fading toward the uncovered
        // one.
        EXPECT_EQ(outFull[0], 255) << packed;
    }
}

TEST(ReduceKernels, MmxFlagSelectsThePackedFormAtFactorTwoOnly) {
    // The flags are saved here and restored at the end so later tests see the original processor
    // settings.
    const bool mmx = VQGlobal::UseMMX(), sse = VQGlobal::UseSSE();
    VQGlobal::SetProcessorFlags(true, sse);
    EXPECT_EQ(PlainReduceKernel(2), &ReduceKernel2Mmx);
    EXPECT_EQ(MaskedReduceKernel(2), &ReduceKernel2MaskedMmx);
    EXPECT_EQ(PlainReduceKernel(4), &ReduceKernel4);
    VQGlobal::SetProcessorFlags(false, sse);
    EXPECT_EQ(PlainReduceKernel(2), &ReduceKernel2);
    EXPECT_EQ(MaskedReduceKernel(2), &ReduceKernel2Masked);
    // Factors outside the supported set give no kernel.
    EXPECT_EQ(PlainReduceKernel(3), nullptr);
    EXPECT_EQ(MaskedReduceKernel(64), nullptr);
    VQGlobal::SetProcessorFlags(mmx, sse);
}

}  // namespace reduce_kernels_test
}  // namespace VQ
