/*
 * Checks the SSE blend kernels against hand-traced values and against the portable per-sample
 * reference. Each kernel call is given the sample count doubled, as a byte count. The compose
 * tests trace the group shortcuts and the ratio mix with worked numbers, then compare random and
 * structured groups with the reference, both into a separate array and over the base array. On x86
 * they also check that the floating-point control word is unchanged after the call. The
 * whole-colour tests run each tile kernel and its reference over the same copied planes and
 * require equal channels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/blend/sse_blend_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace VQ {
namespace sse_blend_kernels_test {

// Every array holds kN samples, and each kernel call passes kN * 2 bytes.
constexpr int kN = 4096;
using Samples = std::vector<std::uint16_t>;

Samples Filled(std::uint16_t v) { return Samples(kN, v); }

// Group 0 of m1 becomes (m1a, m1rest[1], m1rest[2], m1rest[0]) and group 0 of m2 becomes (m2a,
// m2rest, m2rest, m2rest), so one group's shortcut can be broken from outside sample 0. Only
// out[0] is returned.
std::uint16_t ComposeOne(std::uint16_t m1a, std::uint16_t m2a, std::uint16_t a, std::uint16_t b, std::uint16_t r,
                         const std::uint16_t m1rest[3], std::uint16_t m2rest) {
    Samples A = Filled(a), B = Filled(b), R = Filled(r), M1 = Filled(m1rest[0]), M2 = Filled(m2rest), out(kN);
    M1[0] = m1a;
    M1[1] = m1rest[1];
    M1[2] = m1rest[2];
    M2[0] = m2a;
    ComposeMasksSse16(out.data(), A.data(), B.data(), R.data(), M1.data(), M2.data(), kN * 2);
    return out[0];
}

TEST(SseBlendKernels, ComposeGroupShortcutsAndMix) {
    Samples A = Filled(2000), B = Filled(1000), R = Filled(5000), out(kN);
    Samples zero = Filled(0), full = Filled(65535);
    ComposeMasksSse16(out.data(), A.data(), B.data(), R.data(), zero.data(), zero.data(), kN * 2);
    EXPECT_EQ(out[0], 1000);  // no coverage at all still gives the top
    ComposeMasksSse16(out.data(), A.data(), B.data(), R.data(), full.data(), full.data(), kN * 2);
    EXPECT_EQ(out[0], 5000);
    // Group (0, 65535, 65535, 65535) under a full top takes the arithmetic.
    const std::uint16_t rest[3] = {65535, 65535, 65535};
    // Here m1[0] and m1[2] differ, so no shortcut applies. Sample 0 has halves 0 and 32767, so q
    // is 0 and the top side gives Product(b, 65535): 1000 for b = 1000, and 1 for b = 0 because
    // Product rounds up when x + y reaches 65535.
    EXPECT_EQ(ComposeOne(0, 65535, 2000, 1000, 5000, rest, 65535), 1000);
    EXPECT_EQ(ComposeOne(0, 65535, 2000, 0, 5000, rest, 65535), 1);
    Samples M1 = Filled(65535);
    M1[0] = 0;
    ComposeMasksSse16(out.data(), A.data(), B.data(), R.data(), M1.data(), full.data(), kN * 2);
    // Sample 1 has equal full halves, so q is 65535 and the result is Product(2000, 0) +
    // Product(5000, 65535) = 0 + 5000. With r all zero, Product(0, 65535) gives 1.
    EXPECT_EQ(out[1], 5000);
    Samples R0 = Filled(0);
    ComposeMasksSse16(out.data(), A.data(), B.data(), R0.data(), M1.data(), full.data(), kN * 2);
    EXPECT_EQ(out[1], 1);
    // Halved coverages 15000 / 30000: q = 32767.5 rounds to the even 32768.
    Samples B2 = Filled(200), R2 = Filled(300), X = Filled(30000), Y = Filled(60000);
    X[1] = 30001;  // breaks the group shortcut without changing the halves
    ComposeMasksSse16(out.data(), A.data(), B2.data(), R2.data(), X.data(), Y.data(), kN * 2);
    // q is 32768 and qc is 32767, and the top side wins: Product(200, 32767) = 99 plus
    // Product(300, 32768) = 150 gives 249.
    EXPECT_EQ(out[0], 249);
}

TEST(SseBlendKernels, ComposeMatchesReferenceAndRestoresControl) {
    std::mt19937 rng(5);
    // Mode 0 draws a random sample; any other mode draws 0 or 65535, so that whole groups can land
    // on the shortcuts.
    auto pick = [&](int mode) -> std::uint16_t {
        if (mode == 0) return static_cast<std::uint16_t>(rng());
        return (rng() & 1) ? 0 : 65535;
    };
    for (int round = 0; round < 6; ++round) {
        Samples a(kN), b(kN), r(kN), m1(kN), m2(kN), fast(kN), ref(kN);
        for (int i = 0; i < kN; ++i) {
            a[i] = pick(0), b[i] = pick(0), r[i] = pick(0);
            // Rounds 1, 2, 4 and 5 switch m1 between random and empty-or-full groups every four
            // samples. Odd rounds copy m1 into m2 to reach the r shortcut, and round 4 switches m2
            // every eight samples.
            m1[i] = pick(round % 3 == 0 ? 0 : (i / 4 + round) % 2);
            m2[i] = (round % 2) ? m1[i] : pick(round % 3 == 1 ? 0 : (i / 8) % 2);
        }
#if defined(__x86_64__) || defined(__i386__)
        const unsigned before = _mm_getcsr();
#endif
        ComposeMasksSse16(fast.data(), a.data(), b.data(), r.data(), m1.data(), m2.data(), kN * 2);
#if defined(__x86_64__) || defined(__i386__)
        EXPECT_EQ(_mm_getcsr(), before);
#endif
        SseBlendReference::ComposeMasks(ref.data(), a.data(), b.data(), r.data(), m1.data(), m2.data(), kN * 2);
        ASSERT_EQ(fast, ref) << "round " << round;
        // Writing over the base array gives the same result.
        ComposeMasksSse16(a.data(), a.data(), b.data(), r.data(), m1.data(), m2.data(), kN * 2);
        ASSERT_EQ(a, ref);
    }
}

TEST(SseBlendKernels, ProductsAndLuma) {
    // These match the worked numbers for Product: the added one makes a full sample times zero
    // equal 1, and 32768 squared gives 16385.
    EXPECT_EQ(SseBlendReference::Product(65535, 0), 1);
    EXPECT_EQ(SseBlendReference::Product(32768, 32768), 16385);
    Samples r = Filled(65535), g = Filled(65535), b = Filled(65535), out(kN);
    LumaTileSse16(out.data(), r.data(), g.data(), b.data(), kN * 2);
    // White luminance is 19659 + 38665 + 7209 = 65533; red alone gives 19659 in every sample, so
    // any index can be read.
    EXPECT_EQ(out[0], 65533);
    Samples zero = Filled(0);
    LumaTileSse16(out.data(), r.data(), zero.data(), zero.data(), kN * 2);
    EXPECT_EQ(out[7], 19659);
    MultiplyTileSse16(out.data(), r.data(), zero.data(), kN * 2);
    EXPECT_EQ(out[0], 1);
    ScreenTileSse16(out.data(), zero.data(), zero.data(), kN * 2);
    EXPECT_EQ(out[0], 0);
    MultiplyInverseTileSse16(out.data(), r.data(), zero.data(), kN * 2);
    EXPECT_EQ(out[0], 65535);
}

TEST(SseBlendKernels, WholeColourKernelsMatchReference) {
    using Kernel = void (*)(std::uint16_t*, std::uint16_t*, std::uint16_t*, const std::uint16_t*,
                            const std::uint16_t*, const std::uint16_t*, int);
    using Ref = void (*)(std::uint16_t* base3[3], const std::uint16_t* top3[3], int i);
    // Each packed tile kernel is paired with its per-sample reference; both work in place on the
    // base channels.
    const struct {
        Kernel kernel;
        Ref ref;
    } kernels[] = {{CappedAddTileSse16, SseBlendReference::CappedAdd},
                   {MultiplyScreenTileSse16, SseBlendReference::MultiplyScreen},
                   {ColorTileSse16, SseBlendReference::Color},
                   {LuminosityTileSse16, SseBlendReference::Luminosity}};
    std::mt19937 rng(9);
    Samples base[3], top[3];
    for (int c = 0; c < 3; ++c) {
        base[c].resize(kN), top[c].resize(kN);
        for (int i = 0; i < kN; ++i) {
            // Full base samples every seventh index and zero tops every fifth reach the caps and
            // clamps.
            base[c][i] = (i % 7 == 0) ? 65535 : static_cast<std::uint16_t>(rng());
            top[c][i] = (i % 5 == 0) ? 0 : static_cast<std::uint16_t>(rng());
        }
    }
    for (const auto& k : kernels) {
        Samples fast[3] = {base[0], base[1], base[2]}, ref[3] = {base[0], base[1], base[2]};
        k.kernel(fast[0].data(), fast[1].data(), fast[2].data(), top[0].data(), top[1].data(), top[2].data(), kN * 2);
        std::uint16_t* r3[3] = {ref[0].data(), ref[1].data(), ref[2].data()};
        const std::uint16_t* t3[3] = {top[0].data(), top[1].data(), top[2].data()};
        // The reference is run one index at a time over a separate copy of the same base.
        for (int i = 0; i < kN; ++i) k.ref(r3, t3, i);
        for (int c = 0; c < 3; ++c) ASSERT_EQ(fast[c], ref[c]) << "channel " << c;
    }
    // Capped add: green gains up to the brightest base channel.
    std::uint16_t br = 65535, bg = 0, bb = 0;
    const std::uint16_t tr = 0, tg = 65535, tb = 0;
    std::uint16_t* b3[3] = {&br, &bg, &bb};
    const std::uint16_t* t3[3] = {&tr, &tg, &tb};
    SseBlendReference::CappedAdd(b3, t3, 0);
    // The brightest base half is 32767, so green gains 32767 and doubles to 65534, and the low-bit
    // or makes it 65535.
    EXPECT_EQ(bg, 65535);
    // A top without chroma (cr = cb = 0) leaves the base's luminance in every channel.
    std::uint16_t cr = 30000, cg = 20000, cb = 10000;
    const std::uint16_t gray = 0;
    std::uint16_t* c3[3] = {&cr, &cg, &cb};
    const std::uint16_t* g3[3] = {&gray, &gray, &gray};
    const std::uint16_t luma = SseBlendReference::Luma(30000, 20000, 10000);
    SseBlendReference::Color(c3, g3, 0);
    // A zero top has zero red and blue differences, so Rebuild puts the base luminance into all
    // three channels.
    EXPECT_TRUE(cr == luma && cg == luma && cb == luma);
}

}  // namespace sse_blend_kernels_test
}  // namespace VQ
