// Freezes the compositor kernel's exact outputs (low bits included) so that a
// faster form of it can be proven to change nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "engine/blend/sse_blend_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace VQ {
namespace sse_blend_kernels_compose_frozen_test {

constexpr int kN = 4096;
using Samples = std::vector<std::uint16_t>;

struct Hash {
    std::uint64_t h = 1469598103934665603ull;
    void Add(const Samples& s) {
        for (std::uint16_t v : s) {
            h = (h ^ (v & 0xFFu)) * 1099511628211ull;
            h = (h ^ (v >> 8)) * 1099511628211ull;
        }
    }
};

struct Block {
    Samples a = Samples(kN), b = Samples(kN), r = Samples(kN), m1 = Samples(kN), m2 = Samples(kN);
};

// The form under test: the SSE form, then the AVX2 form where it runs.
ComposeMasksKernel16 gKernel = &ComposeMasksSse16;

std::vector<std::pair<const char*, ComposeMasksKernel16>> Forms() {
    std::vector<std::pair<const char*, ComposeMasksKernel16>> forms{{"sse", &ComposeMasksSse16}};
    if (ComposeMasksFast16() != &ComposeMasksSse16) forms.push_back({"avx2", ComposeMasksFast16()});
    return forms;
}

// Runs the kernel into a separate array and over the base array; both must agree.
void Run(const Block& in, Hash& hash) {
    Samples out(kN), inPlace = in.a;
    gKernel(out.data(), in.a.data(), in.b.data(), in.r.data(), in.m1.data(), in.m2.data(), kN * 2);
    gKernel(inPlace.data(), inPlace.data(), in.b.data(), in.r.data(), in.m1.data(), in.m2.data(), kN * 2);
    ASSERT_EQ(out, inPlace);
    hash.Add(out);
}

constexpr std::uint16_t kEdges[] = {0, 1, 2, 3, 32766, 32767, 32768, 32769, 65533, 65534, 65535};

std::uint16_t Colour(std::mt19937& rng) {
    const unsigned k = rng() % 8;
    if (k == 0) return 0;
    if (k == 1) return 65535;
    if (k == 2) return kEdges[rng() % std::size(kEdges)];
    return static_cast<std::uint16_t>(rng());
}

// Coverage groups of four as compositing meets them: empty, full, equal pairs,
// equal halves with other low bits, one sample off a shortcut, edges, random.
void FillGroup(std::mt19937& rng, std::uint16_t* m1, std::uint16_t* m2) {
    const unsigned kind = rng() % 10;
    const std::uint16_t u = static_cast<std::uint16_t>(rng()), v = static_cast<std::uint16_t>(rng());
    for (int k = 0; k < 4; ++k) {
        const std::uint16_t x = static_cast<std::uint16_t>(rng()), y = static_cast<std::uint16_t>(rng());
        switch (kind) {
        case 0: m1[k] = 0, m2[k] = (k & 1) ? u : v; break;
        case 1: m1[k] = (k & 1) ? u : v, m2[k] = 0; break;
        case 2: m1[k] = m2[k] = (k & 1) ? u : v; break;
        case 3: m1[k] = 65535, m2[k] = x; break;
        case 4: m1[k] = x, m2[k] = 65535; break;
        case 5: m1[k] = x, m2[k] = static_cast<std::uint16_t>(x ^ (rng() & 1)); break;
        case 6: m1[k] = kEdges[rng() % std::size(kEdges)], m2[k] = kEdges[rng() % std::size(kEdges)]; break;
        case 7: m1[k] = m2[k] = u, m1[k] = k == 3 ? static_cast<std::uint16_t>(u ^ 1) : u; break;
        case 8: m1[k] = m2[k] = 0, m2[k] = k == 2 ? y : 0; break;
        default: m1[k] = x, m2[k] = y; break;
        }
    }
}

std::uint64_t FrozenHash() {
    Hash hash;
    std::mt19937 rng(2024);
    // Structured and random blocks, with whole runs of one group kind too.
    for (int round = 0; round < 48; ++round) {
        Block in;
        for (int i = 0; i < kN; ++i) in.a[i] = Colour(rng), in.b[i] = Colour(rng), in.r[i] = Colour(rng);
        for (int i = 0; i < kN; i += 4) {
            std::mt19937 groupRng(round < 24 ? rng() : round * 7919u + static_cast<unsigned>(i % 64));
            FillGroup(groupRng, &in.m1[i], &in.m2[i]);
        }
        Run(in, hash);
    }
    // Dense sweep: every coverage value against a spread of partners, both ways.
    Block in;
    for (int i = 0; i < kN; ++i) in.a[i] = Colour(rng), in.b[i] = Colour(rng), in.r[i] = Colour(rng);
    const std::uint16_t partners[] = {0, 1, 2, 3, 255, 256, 4095, 16383, 16384, 21845, 32766, 32767, 32768,
                                      32769, 43690, 49151, 65532, 65533, 65534, 65535};
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint16_t p : partners) {
            for (int start = 0; start < 65536; start += kN) {
                for (int i = 0; i < kN; ++i) {
                    const std::uint16_t s = static_cast<std::uint16_t>(start + i);
                    (pass ? in.m2 : in.m1)[i] = s;
                    (pass ? in.m1 : in.m2)[i] = p;
                }
                Run(in, hash);
            }
        }
    }
    // Near-equal ratios, where single-precision rounding is closest to a tie.
    for (int d = -3; d <= 3; ++d) {
        for (int start = 0; start < 65536; start += kN) {
            for (int i = 0; i < kN; ++i) {
                const int s = start + i;
                in.m1[i] = static_cast<std::uint16_t>(s);
                in.m2[i] = static_cast<std::uint16_t>(std::clamp(s + d * 2, 0, 65535));
            }
            Run(in, hash);
        }
    }
    // Random halved pairs across the whole range.
    for (int round = 0; round < 64; ++round) {
        for (int i = 0; i < kN; ++i) in.m1[i] = static_cast<std::uint16_t>(rng()), in.m2[i] = static_cast<std::uint16_t>(rng());
        Run(in, hash);
    }
    return hash.h;
}

TEST(SseComposeFrozen, OutputsStayBitIdentical) {
    for (const auto& [name, kernel] : Forms()) {
        SCOPED_TRACE(name);
        gKernel = kernel;
#if defined(__x86_64__) || defined(__i386__)
        const unsigned before = _mm_getcsr();
#endif
        EXPECT_EQ(FrozenHash(), 15930673993021823645ull);
#if defined(__x86_64__) || defined(__i386__)
        EXPECT_EQ(_mm_getcsr(), before);
#endif
    }
    gKernel = &ComposeMasksSse16;
}

// Odd lengths: the AVX2 steps hand their tail to the SSE form.
TEST(SseComposeFrozen, EveryFormAgreesOnOddLengths) {
    std::mt19937 rng(77);
    Block in;
    for (int i = 0; i < kN; ++i) in.a[i] = Colour(rng), in.b[i] = Colour(rng), in.r[i] = Colour(rng);
    for (int i = 0; i < kN; i += 4) FillGroup(rng, &in.m1[i], &in.m2[i]);
    for (int n : {4, 12, 20, 36, 4092}) {
        Samples want(kN, 7), got(kN, 7);
        ComposeMasksSse16(want.data(), in.a.data(), in.b.data(), in.r.data(), in.m1.data(), in.m2.data(), n * 2);
        for (const auto& [name, kernel] : Forms()) {
            kernel(got.data(), in.a.data(), in.b.data(), in.r.data(), in.m1.data(), in.m2.data(), n * 2);
            EXPECT_EQ(want, got) << name << " n " << n;
        }
    }
}

// A full base under tops that are whole groups of 0 or full, partial, or
// near the middle, over colours at their ends: the group shortcuts and the
// mix must agree between the forms exactly there.
TEST(SseComposeFrozen, EveryFormAgreesUnderAFullBase) {
    std::mt19937 rng(91);
    Block in;
    std::fill(in.m1.begin(), in.m1.end(), 65535);
    for (int round = 0; round < 64; ++round) {
        for (int i = 0; i < kN; ++i) {
            in.a[i] = (rng() & 3) == 0 ? 0 : Colour(rng);
            in.b[i] = Colour(rng);
            in.r[i] = (rng() & 3) == 0 ? 65535 : Colour(rng);
        }
        for (int i = 0; i < kN; i += 4) {
            // Kind 5: each top empty or full on its own, a group that takes no shortcut.
            const unsigned kind = rng() % 6;
            for (int k = 0; k < 4; ++k)
                in.m2[i + k] = kind == 0   ? 0
                               : kind == 1 ? 65535
                               : kind == 2 ? static_cast<std::uint16_t>(32700 + rng() % 400)
                               : kind == 5 ? static_cast<std::uint16_t>((rng() & 1) ? 65535 : 0)
                                           : static_cast<std::uint16_t>(rng());
        }
        Samples want(kN), got(kN);
        ComposeMasksSse16(want.data(), in.a.data(), in.b.data(), in.r.data(), in.m1.data(), in.m2.data(), kN * 2);
        for (const auto& [name, kernel] : Forms()) {
            kernel(got.data(), in.a.data(), in.b.data(), in.r.data(), in.m1.data(), in.m2.data(), kN * 2);
            ASSERT_EQ(want, got) << name << " round " << round;
        }
    }
#if defined(__x86_64__) || defined(__i386__)
    // Every top coverage under a wholly full base (the opaque-base loop), in
    // both rounding modes, so each mode's exception window is crossed.
    const unsigned saved = _mm_getcsr();
    for (unsigned rounding : {0x0000u, 0x6000u}) {
        _mm_setcsr((saved & ~0x6000u) | rounding);
        for (int start = 0; start < 65536; start += kN) {
            for (int i = 0; i < kN; ++i) {
                in.m2[i] = static_cast<std::uint16_t>(start + i);
                in.a[i] = Colour(rng), in.r[i] = (i & 7) == 0 ? 65535 : Colour(rng);
            }
            Samples want(kN), got(kN);
            ComposeMasksSse16(want.data(), in.a.data(), in.b.data(), in.r.data(), in.m1.data(), in.m2.data(), kN * 2);
            for (const auto& [name, kernel] : Forms()) {
                kernel(got.data(), in.a.data(), in.b.data(), in.r.data(), in.m1.data(), in.m2.data(), kN * 2);
                ASSERT_EQ(want, got) << name << " rounding " << rounding << " start " << start;
            }
        }
    }
    _mm_setcsr(saved);
#endif
}

#if defined(__x86_64__) || defined(__i386__)
// A caller's own control word (flags raised, no flush to zero, rounding toward
// zero) comes back unchanged, and the kernel rounds by that mode as before.
TEST(SseComposeFrozen, CallerControlWordKeptAndHonoured) {
    const unsigned saved = _mm_getcsr();
    const unsigned caller = (saved & ~0x8040u & ~0x6000u) | 0x6000u | 0x0001u;
    for (const auto& [name, kernel] : Forms()) {
        SCOPED_TRACE(name);
        gKernel = kernel;
        _mm_setcsr(caller);
        const std::uint64_t h = FrozenHash();
        const unsigned after = _mm_getcsr();
        _mm_setcsr(saved);
        EXPECT_EQ(after, caller);
        EXPECT_EQ(h, 1423726869912964579ull);
    }
    gKernel = &ComposeMasksSse16;
}
#endif

}  // namespace sse_blend_kernels_compose_frozen_test
}  // namespace VQ
