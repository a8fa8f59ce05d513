// The fast merge forms against the portable one over random runs: every mix
// of coverages the rule tells apart (0, full, random, equal pairs, one side
// full) and colours that rise, fall or stay.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/packed_arithmetic.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

namespace BK = BlockArithKernels;

// Per sample, kMixed draws one of the first four kinds from r % 4, so it mixes zero, full, random
// and equal coverages in one run; kEqualToOther falls back to random where there is no other run.
enum class Cover { kZero, kFull, kRandom, kEqualToOther, kMixed };

template <class T>
struct Runs {
    // Full coverage at the sample width: 65535 for 16-bit runs, 255 for 8-bit runs.
    static constexpr std::uint32_t kMax = sizeof(T) == 2 ? 0xFFFF : 0xFF;
    std::vector<T> d, s, b, x, y;
};

// Builds one coverage run of n samples, drawing a fresh rng value per sample whatever kind is
// chosen, so the random stream advances by n either way.
template <class T>
std::vector<T> Coverage(std::mt19937& rng, Cover c, const std::vector<T>* other, int n) {
    std::vector<T> v(n);
    for (int i = 0; i < n; ++i) {
        const std::uint32_t r = rng();
        // The same r both picks the kind and, on the random branch, supplies the value, so the two
        // are correlated but every kind still occurs.
        Cover k = c == Cover::kMixed ? static_cast<Cover>(r % 4) : c;
        if (k == Cover::kEqualToOther && !other) k = Cover::kRandom;
        switch (k) {
            case Cover::kZero: v[i] = 0; break;
            case Cover::kFull: v[i] = static_cast<T>(Runs<T>::kMax); break;
            case Cover::kEqualToOther: v[i] = (*other)[i]; break;
            // Reached by kRandom only, since kMixed has been turned into one of the four kinds. r
            // >> 8 is truncated to the width: r = 0x12345678 gives 0x3456 for 16 bits and 0x56 for
            // 8 bits.
            default: v[i] = static_cast<T>(r >> 8);
        }
    }
    return v;
}

template <class T>
Runs<T> MakeRuns(std::mt19937& rng, Cover cx, Cover cy, int n) {
    Runs<T> r;
    // Colours are unconstrained random samples, so d, s and b rise, fall or stay relative to each
    // other in about equal measure.
    auto colour = [&] {
        std::vector<T> v(n);
        for (auto& e : v) e = static_cast<T>(rng());
        return v;
    };
    r.d = colour();
    r.s = colour();
    r.b = colour();
    // x is drawn without a partner, so its kEqualToOther becomes random; y may then copy x sample
    // by sample, producing the equal pairs for which the rule returns b.
    r.x = Coverage<T>(rng, cx, nullptr, n);
    r.y = Coverage<T>(rng, cy, &r.x, n);
    return r;
}

// All five kinds, tried on both sides, give 25 coverage pairings.
constexpr Cover kCovers[] = {Cover::kZero, Cover::kFull, Cover::kRandom, Cover::kEqualToOther, Cover::kMixed};

#if defined(VQ_HAVE_BLOCK_ARITH_SSE2)
TEST(BlockMergeKernels, Sse2FormsMatchPortableOverRandomRuns) {
    std::mt19937 rng(11);
    // 4096 - 3 = 4093 leaves tails: the 16-bit SSE2 loop covers 511 groups of 8 and hands 5
    // samples to the portable form, and the 8-bit loop covers 255 groups of 16 and hands over 13.
    for (int n : {4096, 4096 - 3}) {
        for (Cover cx : kCovers) {
            for (Cover cy : kCovers) {
                for (int rep = 0; rep < 4; ++rep) {
                    const auto r16 = MakeRuns<std::uint16_t>(rng, cx, cy, n);
                    std::vector<std::uint16_t> want(n), got(n);
                    BK::Portable::Merge16(want.data(), r16.d.data(), r16.s.data(), r16.b.data(), r16.x.data(),
                                          r16.y.data(), n);
                    BK::Sse2::Merge16(got.data(), r16.d.data(), r16.s.data(), r16.b.data(), r16.x.data(),
                                      r16.y.data(), n);
                    ASSERT_EQ(want, got) << "16-bit, covers " << int(cx) << "/" << int(cy) << " n " << n;

                    const auto r8 = MakeRuns<std::uint8_t>(rng, cx, cy, n);
                    std::vector<std::uint8_t> want8(n), got8(n);
                    BK::Portable::Merge8(want8.data(), r8.d.data(), r8.s.data(), r8.b.data(), r8.x.data(),
                                         r8.y.data(), n);
                    BK::Sse2::Merge8(got8.data(), r8.d.data(), r8.s.data(), r8.b.data(), r8.x.data(), r8.y.data(),
                                     n);
                    ASSERT_EQ(want8, got8) << "8-bit, covers " << int(cx) << "/" << int(cy) << " n " << n;
                }
            }
        }
    }
}

// The lerp's corners in vector lanes: every weight against the extreme
// colour pairs, where a wrong floor or the wrapped full weight would show.
TEST(BlockMergeKernels, Sse2LerpCornersMatchPortable) {
    // Full rises and falls, single steps both ways, no change, and a pair straddling 0x8000, where
    // the floor of a one-step fall is most exposed.
    const std::uint16_t colours[][2] = {{0, 65535}, {65535, 0}, {1, 0}, {0, 1}, {40000, 40000}, {32768, 32767}};
    for (const auto& c : colours) {
        // With x full and y sweeping every value, each lane has x > y except the last, so the
        // ratio is y itself and d moves toward b by y; d and s hold the same colour, so the chosen
        // side cannot matter.
        std::vector<std::uint16_t> d(65536, c[0]), s(65536, c[0]), b(65536, c[1]), x(65536, 65535), y(65536);
        for (int i = 0; i < 65536; ++i) y[i] = static_cast<std::uint16_t>(i);
        std::vector<std::uint16_t> want(65536), got(65536);
        BK::Portable::Merge16(want.data(), d.data(), s.data(), b.data(), x.data(), y.data(), 65536);
        BK::Sse2::Merge16(got.data(), d.data(), s.data(), b.data(), x.data(), y.data(), 65536);
        ASSERT_EQ(want, got) << c[0] << " toward " << c[1];
        // At y = 65535 the coverages are equal, so the sample is the blended colour.
        EXPECT_EQ(got[65535], c[1]);
        // With the larger coverage full, the ratio is the smaller coverage, 0x8000 here.
        EXPECT_EQ(got[0x8000], PackedArithmetic::Lerp16(c[0], c[1], 0x8000));
    }
}
#endif

TEST(BlockMergeKernels, ChosenFormsGiveThePortableResults) {
    std::mt19937 rng(12);
    const auto r16 = MakeRuns<std::uint16_t>(rng, Cover::kMixed, Cover::kMixed, 4096);
    std::vector<std::uint16_t> want(4096), got(4096);
    BK::Portable::Merge16(want.data(), r16.d.data(), r16.s.data(), r16.b.data(), r16.x.data(), r16.y.data(), 4096);
    // The forms picked at run time on this processor must agree with the portable form on a mixed
    // block.
    BK::BestMerge16()(got.data(), r16.d.data(), r16.s.data(), r16.b.data(), r16.x.data(), r16.y.data(), 4096);
    EXPECT_EQ(want, got);
    const auto r8 = MakeRuns<std::uint8_t>(rng, Cover::kMixed, Cover::kMixed, 4096);
    std::vector<std::uint8_t> want8(4096), got8(4096);
    BK::Portable::Merge8(want8.data(), r8.d.data(), r8.s.data(), r8.b.data(), r8.x.data(), r8.y.data(), 4096);
    BK::BestMerge8()(got8.data(), r8.d.data(), r8.s.data(), r8.b.data(), r8.x.data(), r8.y.data(), 4096);
    EXPECT_EQ(want8, got8);
}

// Every vector form of the 16-bit merge and of the opaque-side lerp that
// this machine runs, against the portable form.
struct Form16 {
    const char* name;
    BK::Merge16Kernel merge;
    BK::LerpRun16Kernel lerp;
    // Whether this machine may call the form; a compiled AVX2 form is skipped where the processor
    // lacks the instruction set.
    bool runs;
};

std::vector<Form16> VectorForms16() {
    std::vector<Form16> forms;
#if defined(VQ_HAVE_BLOCK_ARITH_SSE2)
    forms.push_back({"sse2", &BK::Sse2::Merge16, &BK::Sse2::LerpRun16, true});
#endif
#if defined(VQ_HAVE_BLOCK_ARITH_AVX2)
    forms.push_back({"avx2", &BK::Avx2::Merge16, &BK::Avx2::LerpRun16, __builtin_cpu_supports("avx2") != 0});
#endif
    return forms;
}

TEST(BlockMergeKernels, EveryVectorFormMatchesPortableOnRandomAndEdgeRuns) {
    for (const Form16& form : VectorForms16()) {
        if (!form.runs) continue;
        SCOPED_TRACE(form.name);
        std::mt19937 rng(21);
        // 17 is one AVX2 group of 16 (or two SSE2 groups) plus a single tail sample; 5 is shorter
        // than any vector width, so it goes entirely through the tails.
        for (int n : {4096, 4096 - 3, 17, 5}) {
            for (Cover cx : kCovers)
                for (Cover cy : kCovers) {
                    const auto r = MakeRuns<std::uint16_t>(rng, cx, cy, n);
                    std::vector<std::uint16_t> want(n), got(n);
                    BK::Portable::Merge16(want.data(), r.d.data(), r.s.data(), r.b.data(), r.x.data(), r.y.data(), n);
                    form.merge(got.data(), r.d.data(), r.s.data(), r.b.data(), r.x.data(), r.y.data(), n);
                    ASSERT_EQ(want, got) << "merge, covers " << int(cx) << "/" << int(cy) << " n " << n;
                    // In place, as the block merge runs it (out is d).
                    std::vector<std::uint16_t> inPlace = r.d;
                    form.merge(inPlace.data(), inPlace.data(), r.s.data(), r.b.data(), r.x.data(), r.y.data(), n);
                    ASSERT_EQ(want, inPlace) << "in place, covers " << int(cx) << "/" << int(cy);

                    // The lerp with u = d, v = b and w = y is the merge when the destination is
                    // full, whatever x holds.
                    BK::Portable::LerpRun16(want.data(), r.d.data(), r.b.data(), r.y.data(), n);
                    form.lerp(got.data(), r.d.data(), r.b.data(), r.y.data(), n);
                    ASSERT_EQ(want, got) << "lerp, cover " << int(cy) << " n " << n;
                }
        }
        // Every weight against the extreme colour pairs.
        const std::uint16_t colours[][2] = {{0, 65535}, {65535, 0}, {1, 0}, {0, 1}, {40000, 40000}, {32768, 32767}};
        for (const auto& c : colours) {
            std::vector<std::uint16_t> u(65536, c[0]), v(65536, c[1]), w(65536), want(65536), got(65536);
            for (int i = 0; i < 65536; ++i) w[i] = static_cast<std::uint16_t>(i);
            BK::Portable::LerpRun16(want.data(), u.data(), v.data(), w.data(), 65536);
            form.lerp(got.data(), u.data(), v.data(), w.data(), 65536);
            ASSERT_EQ(want, got) << c[0] << " toward " << c[1];
            std::vector<std::uint16_t> full(65536, 65535);
            // Merging with a full destination coverage must match the lerp over every weight,
            // including the 65535 lane where the widened weight wraps.
            form.merge(got.data(), u.data(), u.data(), v.data(), full.data(), w.data(), 65536);
            ASSERT_EQ(want, got) << "merge " << c[0] << " toward " << c[1];
        }
    }
}

// The block merge with one side opaque takes the lerp; its samples are the
// merge rule's, whichever side is opaque and whatever the other holds.
TEST(BlockMergeKernels, OpaqueSideMergeGivesTheRuleResults) {
    std::mt19937 rng(31);
    // A block is either uniform or stored; stored samples are about one third exactly 0 or 65535
    // and the rest random, mixing settled and partial coverages.
    auto block = [&](std::uint16_t uniformValue, bool stored) {
        PixBlk16 blk(uniformValue);
        if (!stored) return blk;
        std::uint16_t* p = blk.WritableData(false);
        for (int i = 0; i < 4096; ++i) p[i] = static_cast<std::uint16_t>(rng() % 3 == 0 ? (rng() & 1) * 65535 : rng());
        return blk;
    };
    // Expands a uniform block to 4096 equal samples so that stored and uniform blocks compare
    // alike.
    auto samples = [](const PixBlk16& b) {
        std::vector<std::uint16_t> v(4096);
        for (int i = 0; i < 4096; ++i) v[i] = b.HasStorage() ? b.Data()[i] : b.Uniform();
        return v;
    };
    // Each case runs with the processor flags off and then on, so the block merge is checked under
    // whichever forms those flags let it choose.
    for (bool sse : {false, true}) {
        VQGlobal::SetProcessorFlags(sse, sse);
        for (int side = 0; side < 2; ++side)
            for (bool storedColour : {false, true}) {
                const PixBlk16 d = block(0x1234, storedColour), s = block(0xBEEF, true), b = block(0x8000, true);
                const PixBlk16 opaque(0xFFFF), cover = block(0x4000, true);
                // Side 0 makes the destination opaque with partial source coverage; side 1 swaps
                // them, so both lerp directions are exercised.
                const PixBlk16& x = side == 0 ? opaque : cover;
                const PixBlk16& y = side == 0 ? cover : opaque;
                std::vector<std::uint16_t> want(4096);
                const auto dv = samples(d), sv = samples(s), bv = samples(b), xv = samples(x), yv = samples(y);
                BK::Portable::Merge16(want.data(), dv.data(), sv.data(), bv.data(), xv.data(), yv.data(), 4096);
                PixBlk16 out;
                out.MergeBlended(d, s, b, x, y);
                EXPECT_EQ(samples(out), want) << "side " << side << " sse " << sse;
                // The merge reads d while writing the same block.
                PixBlk16 inPlace = d;
                inPlace.MergeBlended(inPlace, s, b, x, y);
                EXPECT_EQ(samples(inPlace), want) << "in place, side " << side;
                EXPECT_EQ(samples(d)[7], dv[7]);  // the shared input is left alone
            }
    }
    // Flags are reset off so later tests start from the default.
    VQGlobal::SetProcessorFlags(false, false);
}

}  // namespace
}  // namespace VQ
