// The AVX-512 hard-light blend-and-merge run: taken wherever the processor
// and the system give AVX-512 F and BW (read here from the processor
// itself), and bit for bit the AVX2 run's samples on tiles with colours at
// their ends, empty and full groups of four and coverages in the quotient's
// window, for every plane count and both flags, in both rounding modes, and
// for every pair of table bytes. (The other one-pass tests hold the run
// that is taken here against the blend and the merge apart.)

#include <gtest/gtest.h>

#include "engine/blend/testing/kernel_forms_test_base.h"

#include <cstdint>
#include <random>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/blend/blend_plane.h"
#include "engine/blend/blend_record.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/block_arith_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <xmmintrin.h>

namespace VQ {
namespace blend_kernels_avx512_test {

using BlendAvx512Test = KernelFormsTest;
using Samples = std::vector<std::uint16_t>;
constexpr int kN = PixBlk16::kSamples;

// AVX-512 F and BW in the processor's feature bits, with the
// system saving the mask and 512-bit registers (XCR0 bits 1, 2, 5, 6, 7).
bool ProcessorGivesAvx512() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c >> 27 & 1)) return false;  // OSXSAVE
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 0xE6u) != 0xE6u) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b >> 16 & 1) && (b >> 30 & 1);
#else
    return false;
#endif
}

TEST_F(BlendAvx512Test, TakenWhereTheProcessorHasIt) {
    Forms(2);
    EXPECT_EQ(BlendRunsAvx512(), ProcessorGivesAvx512() && BlockArithKernels::RunsAvx2());
    // Not in the packed form without SSE products or the scalar form, nor when switched off.
    for (int form : {0, 1}) {
        Forms(form);
        EXPECT_FALSE(BlendRunsAvx512()) << "form " << form;
    }
    Forms(2);
    EXPECT_TRUE(AllowBlendAvx512(false));
    EXPECT_FALSE(BlendRunsAvx512());
    EXPECT_FALSE(AllowBlendAvx512(true));
    EXPECT_EQ(BlendRunsAvx512(), ProcessorGivesAvx512() && BlockArithKernels::RunsAvx2());
}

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

Samples Colours(std::mt19937& rng) {
    constexpr std::uint16_t kEdges[] = {0, 1, 255, 256, 32767, 32768, 65279, 65280, 65534, 65535};
    Samples s(kN);
    for (auto& v : s) v = rng() % 4 == 0 ? kEdges[rng() % 10] : static_cast<std::uint16_t>(rng());
    return s;
}

// Groups of four all empty, all full, each empty or full, in the window
// around the middle, or random; runs of a kind so that whole steps of
// thirty-two take the fast lanes and others mix kinds.
Samples Coverage(std::mt19937& rng) {
    Samples s(kN);
    for (int i = 0; i < kN; i += 4) {
        const unsigned kind = (i / 64) % 3 == 0 ? 4 : rng() % 5;
        for (int k = 0; k < 4; ++k)
            s[i + k] = kind == 0   ? 0
                       : kind == 1 ? 65535
                       : kind == 2 ? static_cast<std::uint16_t>((rng() & 1) ? 65535 : 0)
                       : kind == 3 ? static_cast<std::uint16_t>(32700 + rng() % 400)
                                   : static_cast<std::uint16_t>(rng());
    }
    return s;
}

// The planes merged with the AVX-512 run allowed or not; over is true for
// the planes written over their bases.
std::vector<Samples> Merged(bool allow, int planes, bool flag, bool over, const std::vector<PixBlk16>& base,
                            const std::vector<PixBlk16>& top, const std::vector<PixBlk16>& out,
                            const PixBlk16& coverage, int& mask) {
    const bool saved = AllowBlendAvx512(allow);
    std::vector<PixBlk16> got = over ? base : out;
    PixBlk16* outs[4];
    const PixBlk16* bases[4];
    const PixBlk16* tops[4];
    for (int p = 0; p < planes; ++p) outs[p] = &got[p], bases[p] = over ? &got[p] : &base[p], tops[p] = &top[p];
    mask = BlendMergePlanes16(outs, bases, tops, planes, MakeBlendRecord(14), flag, PixBlk16(0xFFFF), coverage);
    AllowBlendAvx512(saved);
    std::vector<Samples> samples;
    for (int p = 0; p < planes; ++p) samples.push_back(Read(got[p]));
    return samples;
}

TEST_F(BlendAvx512Test, SameSamplesAsTheAvx2Run) {
    Forms(2);
    if (!BlendRunsAvx512()) GTEST_SKIP() << "no AVX-512 run here";
    for (int slot = 0; slot <= 4; ++slot) VQGlobal::GetBlendTable(slot);
    std::mt19937 rng(59);
    const unsigned saved = _mm_getcsr();
    for (unsigned rounding : {0x0000u, 0x6000u}) {
        _mm_setcsr((saved & ~0x6000u) | rounding);
        for (int round = 0; round < 3; ++round) {
            std::vector<PixBlk16> base, top, out;
            for (int p = 0; p < 4; ++p)
                base.push_back(Stored(Colours(rng))), top.push_back(Stored(Colours(rng))),
                    out.push_back(Stored(Colours(rng)));
            const PixBlk16 coverage = Stored(Coverage(rng));
            for (int planes = 1; planes <= 4; ++planes) {
                for (bool flag : {false, true}) {
                    for (bool over : {false, true}) {
                        SCOPED_TRACE(testing::Message() << "rounding " << rounding << " round " << round << " planes "
                                                        << planes << " flag " << flag << " over " << over);
                        int wide = 0, narrow = 0;
                        const auto want = Merged(false, planes, flag, over, base, top, out, coverage, narrow);
                        const auto got = Merged(true, planes, flag, over, base, top, out, coverage, wide);
                        EXPECT_EQ(wide, (1 << planes) - 1);
                        EXPECT_EQ(narrow, wide);
                        EXPECT_TRUE(want == got);
                    }
                }
            }
        }
    }
    _mm_setcsr(saved);
}

// Every pair of base and top high bytes (random low bytes) through both
// forms' lookups, one plane under a coverage stored full.
TEST_F(BlendAvx512Test, EveryBytePairAsTheAvx2Run) {
    Forms(2);
    if (!BlendRunsAvx512()) GTEST_SKIP() << "no AVX-512 run here";
    std::mt19937 rng(61);
    const PixBlk16 coverage = Stored(Samples(kN, 65535));
    for (int row = 0; row < 256; row += kN / 256) {
        Samples b(kN), t(kN);
        for (int i = 0; i < kN; ++i) {
            b[i] = static_cast<std::uint16_t>(((row + i / 256) << 8) | (rng() & 0xFF));
            t[i] = static_cast<std::uint16_t>(((i % 256) << 8) | (rng() & 0xFF));
        }
        const std::vector<PixBlk16> base{Stored(b)}, top{Stored(t)}, out{Stored(Colours(rng))};
        for (bool flag : {false, true}) {
            int wide = 0, narrow = 0;
            const auto want = Merged(false, 1, flag, false, base, top, out, coverage, narrow);
            const auto got = Merged(true, 1, flag, false, base, top, out, coverage, wide);
            EXPECT_EQ(wide, 1);
            EXPECT_EQ(narrow, 1);
            EXPECT_TRUE(want == got) << "rows from " << row << " flag " << flag;
        }
    }
}

}  // namespace blend_kernels_avx512_test
}  // namespace VQ
