// The blend and the coverage merge in one pass (BlendMergePlane16 and, for
// the planes of a tile, BlendMergePlanes16) must give
// exactly the samples of the blend followed by the merge, for every
// per-channel type, flag and form, over colours and top coverages at their
// edges, in both rounding modes; and where it has no form it must decline
// and change nothing.

#include <gtest/gtest.h>

#include "engine/blend/testing/kernel_forms_test_base.h"

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "engine/blend/blend_plane.h"
#include "engine/blend/blend_record.h"
#include "engine/blend/sse_blend_kernels.h"
#include "engine/core/fcolors.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/plane_bridge.h"

#include <xmmintrin.h>

namespace VQ {
namespace blend_merge_plane16_test {

using BlendMergePlane16Test = KernelFormsTest;
using Samples = std::vector<std::uint16_t>;

constexpr int kN = PixBlk16::kSamples;
constexpr std::uint16_t kEdges[] = {0, 1, 255, 256, 32767, 32768, 65279, 65280, 65534, 65535};

PixBlk16 Stored(const Samples& s) {
    PixBlk16 b;
    std::uint16_t* d = b.WritableData(false);
    for (int i = 0; i < kN; ++i) d[i] = s[i];
    return b;
}

Samples Read(const PixBlk16& b) {
    Samples buffer(kN);
    const std::uint16_t* p = b.Pixels(buffer.data());
    return Samples(p, p + kN);
}

std::uint16_t Colour(std::mt19937& rng) {
    const unsigned k = rng() % 8;
    if (k == 0) return 0;
    if (k == 1) return 65535;
    if (k == 2) return kEdges[rng() % std::size(kEdges)];
    return static_cast<std::uint16_t>(rng());
}

Samples Colours(std::mt19937& rng) {
    Samples s(kN);
    for (auto& v : s) v = Colour(rng);
    return s;
}

// Top coverages in groups of four as the merge meets them: all empty, all
// full, each sample empty or full on its own, near the middle (where the
// full-base quotient has its exceptions), random.
Samples Coverage(std::mt19937& rng) {
    Samples s(kN);
    for (int i = 0; i < kN; i += 4) {
        const unsigned kind = rng() % 5;
        for (int k = 0; k < 4; ++k)
            s[i + k] = kind == 0   ? 0
                       : kind == 1 ? 65535
                       : kind == 2 ? static_cast<std::uint16_t>((rng() & 1) ? 65535 : 0)
                       : kind == 3 ? static_cast<std::uint16_t>(32700 + rng() % 400)
                                   : static_cast<std::uint16_t>(rng());
    }
    return s;
}

// The compositor's two steps: the blend into a copy of the base, then the
// merge, by the SSE form of the merge kernel (which shares no step with the
// AVX2 form the fused runs take theirs from).
PixBlk16 BlendThenMerge(const PixBlk16& out, const PixBlk16& base, const PixBlk16& top, int type, bool flag,
                        const PixBlk16& baseCoverage, const PixBlk16& topCoverage) {
    PixBlk16 result(base), merged(out);
    BlendPlane16(result, base, top, MakeBlendRecord(type), flag);
    const PixBlk16::MergeKernel installed = PixBlk16::GetMergeKernelSse();
    PixBlk16::SetMergeKernelSse(&ComposeMasksSse16);
    merged.MergeBlended(base, top, result, baseCoverage, topCoverage);
    PixBlk16::SetMergeKernelSse(installed);
    return merged;
}

// Where the fused form must run: the program's form (SSE) on a machine with AVX2.
bool FusedRunsHere() { return BlockArithKernels::RunsAvx2(); }

void ExpectSame(const PixBlk16& want, const PixBlk16& got, const char* what) {
    EXPECT_EQ(want.HasStorage(), got.HasStorage()) << what;
    EXPECT_EQ(Read(want), Read(got)) << what;
}

// Every type 2..15, both flags: one plane written apart from the base; the
// four planes of a tile at once, apart; three planes over their own bases
// (the compositor's case), the middle one with two uniform operands, which
// the one pass leaves to the two steps.
void CheckAllTypes(std::mt19937& rng, int rounds, const char* mode) {
    const PixBlk16 full(0xFFFF);
    for (int round = 0; round < rounds; ++round) {
        PixBlk16 base[4], top[4], out[4];
        for (int p = 0; p < 4; ++p)
            base[p] = Stored(Colours(rng)), top[p] = Stored(Colours(rng)), out[p] = Stored(Colours(rng));
        const PixBlk16 topCoverage = Stored(Coverage(rng));
        for (int type = 2; type <= 15; ++type) {
            for (bool flag : {false, true}) {
                SCOPED_TRACE(testing::Message() << mode << " round " << round << " type " << type << " flag " << flag);
                const BlendRecord record = MakeBlendRecord(type);
                PixBlk16 one(out[0]);
                ASSERT_EQ(BlendMergePlane16(one, base[0], top[0], record, flag, full, topCoverage), FusedRunsHere());
                ExpectSame(BlendThenMerge(out[0], base[0], top[0], type, flag, full, topCoverage), one, "one plane");

                PixBlk16 apart[4] = {out[0], out[1], out[2], out[3]};
                PixBlk16* const apartOut[4] = {&apart[0], &apart[1], &apart[2], &apart[3]};
                const PixBlk16* const bases[4] = {&base[0], &base[1], &base[2], &base[3]};
                const PixBlk16* const tops[4] = {&top[0], &top[1], &top[2], &top[3]};
                ASSERT_EQ(BlendMergePlanes16(apartOut, bases, tops, 4, record, flag, full, topCoverage),
                          FusedRunsHere() ? 15 : 0);
                for (int p = 0; p < 4; ++p)
                    ExpectSame(BlendThenMerge(out[p], base[p], top[p], type, flag, full, topCoverage), apart[p],
                               "four planes");

                PixBlk16 over[3] = {base[0], PixBlk16(0x4321), base[2]};
                const PixBlk16 overTop[3] = {top[0], PixBlk16(0x1234), top[2]};
                PixBlk16* const overOut[3] = {&over[0], &over[1], &over[2]};
                const PixBlk16* const overTops[3] = {&overTop[0], &overTop[1], &overTop[2]};
                ASSERT_EQ(BlendMergePlanes16(overOut, overOut, overTops, 3, record, flag, full, topCoverage),
                          FusedRunsHere() ? 5 : 0);
                ExpectSame(PixBlk16(0x4321), over[1], "left to the two steps");
                for (int p : {0, 2})
                    ExpectSame(BlendThenMerge(base[p], base[p], top[p], type, flag, full, topCoverage), over[p],
                               "over the bases");
            }
        }
    }
}

TEST_F(BlendMergePlane16Test, SameAsBlendThenMergeForEveryTypeAndFlag) {
    Forms(2);
    std::mt19937 rng(5);
    CheckAllTypes(rng, 6, "nearest");
    // The tables are built before the mode changes (as the program builds them on first use).
    for (int slot = 0; slot <= 4; ++slot) VQGlobal::GetBlendTable(slot);
    const unsigned saved = _mm_getcsr();
    _mm_setcsr((saved & ~0x6000u) | 0x6000u);
    CheckAllTypes(rng, 3, "toward zero");
    _mm_setcsr(saved);
}

// Every top coverage value once, in both rounding modes, for the types with
// a lookup of their own (the tables, add) and one arithmetic type.
TEST_F(BlendMergePlane16Test, EveryTopCoverageInBothRoundingModes) {
    Forms(2);
    if (!FusedRunsHere()) GTEST_SKIP() << "no fused form here";
    for (int slot = 0; slot <= 4; ++slot) VQGlobal::GetBlendTable(slot);
    std::mt19937 rng(17);
    const PixBlk16 full(0xFFFF);
    const unsigned saved = _mm_getcsr();
    for (unsigned rounding : {0x0000u, 0x6000u}) {
        _mm_setcsr((saved & ~0x6000u) | rounding);
        for (int start = 0; start < 65536; start += kN) {
            Samples m(kN);
            for (int i = 0; i < kN; ++i) m[i] = static_cast<std::uint16_t>(start + i);
            const PixBlk16 topCoverage = Stored(m), base = Stored(Colours(rng)), top = Stored(Colours(rng));
            for (int type : {2, 7, 11, 12, 13, 14}) {
                SCOPED_TRACE(testing::Message() << "rounding " << rounding << " start " << start << " type " << type);
                PixBlk16 got(base);
                const bool fused = BlendMergePlane16(got, got, top, MakeBlendRecord(type), 0, full, topCoverage);
                EXPECT_TRUE(fused);
                ExpectSame(BlendThenMerge(base, base, top, type, false, full, topCoverage), got, "sweep");
            }
        }
    }
    _mm_setcsr(saved);
}

// Every pair of base and top high bytes through the table types' lookups
// (computed, read at byte offsets, gathered), under a top coverage stored
// full so that the merge hands the blend through, in both rounding modes.
TEST_F(BlendMergePlane16Test, EveryBytePairOfTheTableTypes) {
    Forms(2);
    if (!FusedRunsHere()) GTEST_SKIP() << "no fused form here";
    for (int slot = 0; slot <= 4; ++slot) VQGlobal::GetBlendTable(slot);
    std::mt19937 rng(37);
    const PixBlk16 full(0xFFFF), coverage = Stored(Samples(kN, 65535));
    const unsigned saved = _mm_getcsr();
    for (unsigned rounding : {0x0000u, 0x6000u}) {
        _mm_setcsr((saved & ~0x6000u) | rounding);
        for (int row = 0; row < 256; row += kN / 256) {
            Samples b(kN), t(kN);
            for (int i = 0; i < kN; ++i) {
                b[i] = static_cast<std::uint16_t>(((row + i / 256) << 8) | (rng() & 0xFF));
                t[i] = static_cast<std::uint16_t>(((i % 256) << 8) | (rng() & 0xFF));
            }
            const PixBlk16 base = Stored(b), top = Stored(t);
            for (int type : {11, 12, 13, 14}) {
                for (bool flag : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "rounding " << rounding << " rows from " << row << " type "
                                                    << type << " flag " << flag);
                    PixBlk16 got(base);
                    EXPECT_TRUE(BlendMergePlane16(got, base, top, MakeBlendRecord(type), flag, full, coverage));
                    ExpectSame(BlendThenMerge(base, base, top, type, flag, full, coverage), got, "pair");
                }
            }
        }
    }
    _mm_setcsr(saved);
}

// The kernel's own full-base loop (shared with the fused runs) over lengths
// that end inside a pair of groups, at and past a stretch of 64 groups, and
// with a sample tail, against the SSE form, in both rounding modes.
TEST(ComposeFullBaseLoop, KernelAgreesWithTheSseFormOnEveryLength) {
    if (ComposeMasksFast16() == &ComposeMasksSse16) GTEST_SKIP() << "no AVX2 form here";
    std::mt19937 rng(41);
    const Samples a = Colours(rng), b = Colours(rng), r = Colours(rng), full(kN, 65535);
    Samples m = Coverage(rng);
    for (int i = 0; i < kN; i += 97) m[i] = static_cast<std::uint16_t>(32896 + rng() % 64);  // into the window
    const unsigned saved = _mm_getcsr();
    for (unsigned rounding : {0x0000u, 0x6000u}) {
        _mm_setcsr((saved & ~0x6000u) | rounding);
        for (int n : {16, 20, 32, 48, 1008, 1024, 1040, 1060, 4080, 4092}) {
            Samples want(kN, 7), got(kN, 7);
            ComposeMasksSse16(want.data(), a.data(), b.data(), r.data(), full.data(), m.data(), n * 2);
            ComposeMasksFast16()(got.data(), a.data(), b.data(), r.data(), full.data(), m.data(), n * 2);
            EXPECT_EQ(want, got) << "rounding " << rounding << " n " << n;
        }
    }
    _mm_setcsr(saved);
}

// Uniform operands: a uniform base or top takes the fused form unless the
// blend settles without samples (an empty or full operand of a type with a
// shortcut), where it declines; every case agrees with the two steps.
TEST_F(BlendMergePlane16Test, UniformOperandsAgreeOrDecline) {
    Forms(2);
    std::mt19937 rng(23);
    const PixBlk16 full(0xFFFF);
    const PixBlk16 topCoverage = Stored(Coverage(rng)), stored = Stored(Colours(rng));
    for (std::uint16_t u : {std::uint16_t{0}, std::uint16_t{0x8000}, std::uint16_t{0xFFFF}}) {
        const PixBlk16 uniform(u);
        for (int type = 2; type <= 15; ++type) {
            for (bool flag : {false, true}) {
                for (bool uniformTop : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "value " << u << " type " << type << " flag " << flag
                                                    << " uniform top " << uniformTop);
                    const PixBlk16& base = uniformTop ? stored : uniform;
                    const PixBlk16& top = uniformTop ? uniform : stored;
                    PixBlk16 got(stored);
                    const bool fused =
                        BlendMergePlane16(got, base, top, MakeBlendRecord(type), flag, full, topCoverage);
                    if (!fused) {
                        ExpectSame(stored, got, "declined: unchanged");
                        got.MergeBlended(base, top, [&] {
                            PixBlk16 r(base);
                            BlendPlane16(r, base, top, MakeBlendRecord(type), flag);
                            return r;
                        }(), full, topCoverage);
                    }
                    ExpectSame(BlendThenMerge(stored, base, top, type, flag, full, topCoverage), got, "result");
                    if (FusedRunsHere() && u == 0x8000) {
                        EXPECT_TRUE(fused);
                    }
                }
            }
        }
    }
}

// Where the merge is not the full-base kernel loop, or the blend is not a
// per-channel type of samples, nothing is touched.
TEST_F(BlendMergePlane16Test, DeclinesElsewhereAndChangesNothing) {
    std::mt19937 rng(29);
    const PixBlk16 full(0xFFFF), half(0x8000);
    const PixBlk16 base = Stored(Colours(rng)), top = Stored(Colours(rng)), out = Stored(Colours(rng));
    const PixBlk16 coverage = Stored(Coverage(rng)), partialBase = Stored(Coverage(rng));
    const PixBlk16 emptyStored = Stored(Samples(kN, 0)), fullStored = Stored(Samples(kN, 65535));
    struct Case {
        const char* what;
        int form, type;
        const PixBlk16 *baseCoverage, *topCoverage, *base, *top;
    };
    const PixBlk16 uniformA(0x1234), uniformB(0x9876);
    const Case cases[] = {
        {"scalar form", 0, 14, &full, &coverage, &base, &top},
        {"packed form", 1, 7, &full, &coverage, &base, &top},
        {"base coverage of samples", 2, 14, &partialBase, &coverage, &base, &top},
        {"base coverage uniform, not full", 2, 14, &half, &coverage, &base, &top},
        {"top coverage uniform", 2, 14, &full, &half, &base, &top},
        {"both operands uniform", 2, 14, &full, &coverage, &uniformA, &uniformB},
        {"copy", 2, 1, &full, &coverage, &base, &top},
        {"none", 2, 0, &full, &coverage, &base, &top},
        {"whole-colour type", 2, 1029, &full, &coverage, &base, &top},
        {"module", 2, kBlendModule, &full, &coverage, &base, &top},
    };
    for (const Case& c : cases) {
        Forms(c.form);
        PixBlk16 got(out);
        EXPECT_FALSE(BlendMergePlane16(got, *c.base, *c.top, MakeBlendRecord(c.type), 0, *c.baseCoverage,
                                       *c.topCoverage))
            << c.what;
        ExpectSame(out, got, c.what);
    }
    // A top coverage stored but empty everywhere, and one stored full (equal
    // to the base's everywhere): still the kernel's loop, whose group
    // shortcuts give the base and the blend.
    Forms(2);
    for (const PixBlk16* m : {&emptyStored, &fullStored}) {
        PixBlk16 got(out);
        const bool fused = BlendMergePlane16(got, base, top, MakeBlendRecord(14), 0, full, *m);
        EXPECT_EQ(fused, FusedRunsHere());
        if (fused) ExpectSame(BlendThenMerge(out, base, top, 14, false, full, *m), got, "stored edge coverage");
    }
}

// Through the tile compositor, RGB and CMYK (complemented) plane sets give
// the same planes with and without the fused kernel installed.
TEST_F(BlendMergePlane16Test, TileCompositorGivesTheSamePlanes) {
    Forms(2);
    std::mt19937 rng(31);
    const PixBlk16 full(0xFFFF);
    const PixBlk16 coverage = Stored(Coverage(rng));
    const PlaneBlendKernels installed = GetPlaneBlendKernels();
    ASSERT_NE(installed.planesMerged, nullptr);
    PlaneBlendKernels twoSteps = installed;
    twoSteps.planesMerged = nullptr;
    for (int mode : {ColorModeRGB, ColorModeCMYK}) {
        const FColors colours(mode);
        const int planes = mode == ColorModeRGB ? 3 : 4;
        PixBlk16Planes dst, src;
        for (int c = 0; c < planes; ++c) dst.Add(Stored(Colours(rng))), src.Add(Stored(Colours(rng)));
        for (int type : {7, 9, 12, 14, 15}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " type " << type);
            PixBlk16Planes want = dst, got = dst;
            SetPlaneBlendKernels(twoSteps);
            want.Compose(colours, src, colours, full, MakeBlendRecord(type), full, coverage);
            SetPlaneBlendKernels(installed);
            got.Compose(colours, src, colours, full, MakeBlendRecord(type), full, coverage);
            for (int c = 0; c < planes; ++c) ExpectSame(want.plane[c], got.plane[c], "plane");
        }
    }
    SetPlaneBlendKernels(installed);
}

}  // namespace blend_merge_plane16_test
}  // namespace VQ
