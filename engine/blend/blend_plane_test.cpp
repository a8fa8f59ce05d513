/*
 * Checks the per-plane blend at 16 and 8 bits under each processor form that the fixture's Forms
 * selects, together with the block merge that mixes the blend result in. Fixed cases pin down
 * shortcut rules, table types, ignored codes and the rounding each form gives, and a uniform-pair
 * test holds the uniform formula to the sample kernels. A seeded random run over types, depths,
 * flags and forms hashes every result and merged block into one checksum. Any change in values, or
 * in whether a block stays uniform or shares storage, moves that checksum.
 */
#include <gtest/gtest.h>

#include "engine/blend/testing/kernel_forms_test_base.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/blend/blend_arith.h"
#include "engine/blend/blend_plane.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/blend_tile8.h"
#include "engine/core/vq_global.h"

namespace VQ {
namespace {

using BlendPlaneTest = KernelFormsTest;

PixBlk16 Stored16(std::uint16_t value) {
    // MakeWritable(true) gives the block storage filled with the value, so the blend takes the
    // sample path instead of the uniform one.
    PixBlk16 b(value);
    b.MakeWritable(true);
    return b;
}

PixBlk8 Stored8(std::uint8_t value) {
    // The byte is spread to both bytes of the 16-bit uniform, so 200 becomes 51400.
    PixBlk8 b(static_cast<std::uint16_t>(value * 257));
    b.MakeWritable(true);
    return b;
}

std::uint16_t Blend16(int type, bool flag, const PixBlk16& base, const PixBlk16& top, PixBlk16* out = nullptr) {
    // The result starts as a shared copy of the base, as BlendPlane16 expects. Types that do
    // nothing leave it sharing the base's storage.
    PixBlk16 r(base);
    BlendPlane16(r, base, top, MakeBlendRecord(type), flag);
    if (out) *out = r;
    return r.HasStorage() ? r.Data()[0] : r.Uniform();
}

TEST_F(BlendPlaneTest, FullTopOverUniformBaseByForm) {
    const PixBlk16 base(1000);
    // A stored full top forces the sample kernels, whose rounding differs by form. The mul rule
    // gives (1000 * 65535) >> 16 = 999, plus 999 >> 15 = 0.
    const std::uint16_t want[3] = {999, 992, 1000};
    for (int form = 0; form < 3; ++form) {
        Forms(form);
        PixBlk16 r;
        EXPECT_EQ(Blend16(kBlendMultiply, false, base, Stored16(65535), &r), want[form]) << "form " << form;
        EXPECT_TRUE(r.HasStorage());
    }
    // A uniform full top settles through the shortcut: the base itself.
    Forms(1);
    PixBlk16 r;
    // Two uniform operands go to the reference formula before any shortcut is tried, so the result
    // is 999 with no storage.
    EXPECT_EQ(Blend16(kBlendMultiply, false, base, PixBlk16(65535), &r), 999);  // both uniform: formula
    EXPECT_FALSE(r.HasStorage());
    const PixBlk16 storedBase = Stored16(1000);
    Blend16(kBlendMultiply, false, storedBase, PixBlk16(65535), &r);
    // A stored base with a uniform full top takes the multiply shortcut, which hands back the
    // base's own storage.
    EXPECT_EQ(r.Storage(), storedBase.Storage());
}

TEST_F(BlendPlaneTest, ShortcutComplementsTheTop) {
    Forms(1);
    PixBlk16 top = Stored16(100);
    top.SetPixel(5, 0, 40000);
    PixBlk16 r;
    // With a full base, mul(b, ~t) settles as the exact complement of the top: 65535 - 100 = 65435
    // and 65535 - 40000 = 25535.
    Blend16(kBlendBaseTimesInverseTop, false, PixBlk16(65535), top, &r);
    ASSERT_TRUE(r.HasStorage());
    EXPECT_EQ(r.GetPixel(0, 0), 65435);
    EXPECT_EQ(r.GetPixel(5, 0), 25535);
    EXPECT_EQ(top.GetPixel(5, 0), 40000);  // the shared top is left alone
}

TEST_F(BlendPlaneTest, ShortcutTable) {
    Forms(1);
    const PixBlk16 stored = Stored16(3000);
    struct Case {
        int type;
        bool flag;
        PixBlk16 base, top;
        int want;  // -1: the base's storage, -2: the top's storage
    };
    // In these rows, multiply gives 0 with an empty top and the base with a full top. Screen gives
    // full with a full top, lighten gives the top with an empty base, and subtracting 0 gives the
    // base. With the flag set, multiply and darken follow the screen and lighten rules.
    const Case cases[] = {
        {2, false, stored, PixBlk16(0), 0},      {2, false, stored, PixBlk16(65535), -1},
        {4, false, stored, PixBlk16(65535), 65535}, {5, false, PixBlk16(0), stored, -2},
        {8, false, stored, PixBlk16(0), -1},     {2, true, stored, PixBlk16(0), -1},  // dual: screen rules
        {6, true, stored, PixBlk16(65535), 65535},
    };
    for (const Case& c : cases) {
        PixBlk16 r(c.base);
        ASSERT_TRUE(BlendShortcut16(c.flag ? DualBlendType(c.type) : c.type, r, c.base, c.top)) << c.type;
        if (c.want == -1) EXPECT_EQ(r.Storage(), c.base.Storage()) << c.type;
        else if (c.want == -2) EXPECT_EQ(r.Storage(), c.top.Storage()) << c.type;
        else EXPECT_TRUE(!r.HasStorage() && r.Uniform() == c.want) << c.type;
    }
    PixBlk16 r(stored);
    // Type 3 has no dual, and type 9 has no shortcut for an empty top, so both calls report false.
    EXPECT_FALSE(BlendShortcut16(DualBlendType(3), r, stored, PixBlk16(0)));
    EXPECT_FALSE(BlendShortcut16(9, r, stored, PixBlk16(0)));
}

TEST_F(BlendPlaneTest, TableTypes16) {
    Forms(0);
    const PixBlk16 hundred(100 * 257);
    // The expected values are the dodge table's entries for the high bytes. Burn reads the table
    // at ~100 = 155 and complements the answer.
    EXPECT_EQ(Blend16(kBlendDodge, false, hundred, hundred), 164 * 257);
    EXPECT_EQ(Blend16(kBlendBurn, false, hundred, hundred), 0);
    EXPECT_EQ(Blend16(kBlendMixByTop, false, PixBlk16(200 * 257), PixBlk16(0)), 0);
    EXPECT_EQ(Blend16(kBlendMixByTop, false, PixBlk16(200 * 257), PixBlk16(65535)), 65535);
    // Only high bytes are read, so the base's low 9 is dropped and the byte 200 comes back spread
    // as 200 * 257.
    EXPECT_EQ(Blend16(kBlendMixByTop, false, PixBlk16(200 * 257 + 9), PixBlk16(127 * 257)), 200 * 257);
    // Ink planes: burn becomes the plain dodge lookup; uniform and stored agree.
    EXPECT_EQ(Blend16(kBlendBurn, true, Stored16(200 * 257), Stored16(50 * 257)), 248 * 257);
    EXPECT_EQ(Blend16(kBlendDodge, true, PixBlk16(55 * 257), PixBlk16(205 * 257)), Blend16(kBlendDodge, true, Stored16(55 * 257), Stored16(205 * 257)));
}

TEST_F(BlendPlaneTest, NoneCopyAndUnknownCodes) {
    const PixBlk16 base = Stored16(1234), top = Stored16(999);
    // These codes fall outside the kernel, table and module sets, so the result still shares the
    // base's storage. 1023 sits just below the first whole-colour code.
    for (int type : {0, 16, 1000, -1, 1023}) {
        PixBlk16 r;
        Blend16(type, false, base, top, &r);
        EXPECT_EQ(r.Storage(), base.Storage()) << type;
    }
    PixBlk16 r;
    Blend16(kBlendCopy, false, base, top, &r);
    EXPECT_EQ(r.Storage(), top.Storage());
}

// A uniform pair gives exactly what the per-sample kernels give for it.
TEST_F(BlendPlaneTest, UniformPairsMatchSamples) {
    Forms(0);
    const std::uint16_t values[] = {0, 1, 257, 1000, 32768, 40000, 65534, 65535};
    for (int type = 2; type <= 15; ++type)
        for (int flag = 0; flag < 2; ++flag)
            for (std::uint16_t b : values)
                for (std::uint16_t t : values) {
                    const std::uint16_t u = Blend16(type, flag, PixBlk16(b), PixBlk16(t));
                    ASSERT_EQ(u, Blend16(type, flag, Stored16(b), Stored16(t)))
                        << "type " << type << " flag " << flag << " " << b << " " << t;
                }
}

TEST_F(BlendPlaneTest, EightBitUniformUsesSixteenBitForms) {
    for (int form = 0; form < 2; ++form) {
        Forms(form);
        // Screen of 200 and 100: the uniform formula and the samples agree.
        PixBlk8 base(200 * 257), top(100 * 257), r(base);
        BlendPlane8(r, base, top, MakeBlendRecord(kBlendScreen), 0);
        EXPECT_FALSE(r.HasStorage());
        EXPECT_EQ(r.Uniform(), 222 * 257) << form;
    }
    Forms(1);
    PixBlk8 base = Stored8(200), top = Stored8(128), r(base);
    BlendPlane8(r, base, top, MakeBlendRecord(kBlendMultiply), 0);
    EXPECT_EQ(r.Data()[0], 100);  // (128 + 1) * 200 >> 8
    Forms(0);
    r = base;
    BlendPlane8(r, base, top, MakeBlendRecord(kBlendMultiply), 0);
    EXPECT_EQ(r.Data()[0], 100);  // 25600 / 255 = 100.39
    r = base;
    // With complement 1, lighten works on complements: ~max(~200, ~3) = min(200, 3) = 3.
    BlendPlane8(r, base, Stored8(3), MakeBlendRecord(kBlendLighten), 1);
    EXPECT_EQ(r.Data()[0], 3);
}

// The compositor that mixes a blend result in is the block merge; these
// guard the values the blend relies on.
TEST_F(BlendPlaneTest, MergeOfUniformBlocks) {
    struct Case {
        std::uint16_t a, b, r, m1, m2, want;
    } const cases[] = {
        {10, 20, 30, 5000, 5000, 30},            // equal coverages: the result
        {10, 20, 30, 0, 5000, 20},               // no base coverage: the top
        {10, 20, 30, 5000, 0, 10},               // no top coverage: the base
        {1000, 2000, 6000, 30000, 60000, 3999},  // toward the top by 30000 / 60000
        {1000, 2000, 6000, 65535, 32768, 3500},  // toward the base by 32768 / 65535
        {0, 0, 65535, 0x8000, 0x4000, 32766},    // ratio 0x4000 / 0x8000 through the reciprocal table
    };
    for (int form : {0, 2}) {
        Forms(form);
        for (const Case& c : cases) {
            PixBlk16 dst(c.a);
            dst.MergeBlended(dst, PixBlk16(c.b), PixBlk16(c.r), PixBlk16(c.m1), PixBlk16(c.m2));
            EXPECT_FALSE(dst.HasStorage());
            EXPECT_EQ(dst.Uniform(), c.want) << c.m1 << " " << c.m2;
        }
    }
    // Eight bits with stored coverages: the byte quotient table and w + (w >> 7).
    PixBlk8 dst = Stored8(10);
    // With both coverages zero, every sample takes the blend result's 200.
    dst.MergeBlended(dst, Stored8(20), Stored8(200), Stored8(0), Stored8(0));
    EXPECT_EQ(dst.Uniform(), 200 * 257);  // collapsed
    dst = Stored8(10);
    PixBlk8 m1 = Stored8(100);
    // Sample 1 loses its base coverage, so the merge must give the top's 20 there while sample 0
    // mixes.
    m1.WritableData(true)[1] = 0;
    dst.MergeBlended(dst, Stored8(20), Stored8(200), m1, Stored8(200));
    EXPECT_EQ(dst.Data()[0], 109);
    EXPECT_EQ(dst.Data()[1], 20);
}

TEST_F(BlendPlaneTest, MergeShortcutsShareBlocks) {
    for (int form : {0, 2}) {
        Forms(form);
        const PixBlk16 a = Stored16(1000), b = Stored16(2000), r = Stored16(5000);
        PixBlk16 dst(a);
        // With both coverages full, the merge hands over the result's storage without touching
        // samples.
        dst.MergeBlended(dst, b, r, PixBlk16(65535), PixBlk16(65535));
        EXPECT_EQ(dst.Storage(), r.Storage());
        dst = a;
        dst.MergeBlended(dst, b, r, PixBlk16(0), PixBlk16(40000));
        EXPECT_EQ(dst.Storage(), b.Storage());
        dst = a;
        dst.MergeBlended(dst, b, r, PixBlk16(40000), PixBlk16(0));
        EXPECT_EQ(dst.Storage(), a.Storage());
        // A stored coverage that happens to agree everywhere collapses to R.
        dst = a;
        dst.MergeBlended(dst, b, PixBlk16(5000), Stored16(300), Stored16(300));
        EXPECT_FALSE(dst.HasStorage()) << form;
        EXPECT_EQ(dst.Uniform(), 5000);
    }
}

// ---- Randomised run over every type, depth and form ------------------------

std::uint64_t Fnv(std::uint64_t h, const void* p, std::size_t n) {
    const auto* s = static_cast<const std::uint8_t*>(p);
    // Each byte is xored in and the hash is then multiplied by the constant.
    for (std::size_t i = 0; i < n; ++i) h = (h ^ s[i]) * 0x100000001B3ull;
    return h;
}

template <class Blk>
Blk RandomBlock(std::mt19937& rng) {
    static const std::uint16_t special[] = {0, 0xFFFF, 0x8000, 0x7FFF, 0x0101, 0xFEFE};
    // Half the blocks start from one of the listed edge values and the rest from a random value.
    const std::uint16_t v = (rng() & 1) ? special[rng() % 6] : static_cast<std::uint16_t>(rng());
    Blk blk(v);
    // A third of the blocks stay uniform, so the uniform and shortcut paths are well covered.
    if (rng() % 3 == 0) return blk;  // uniform
    auto* p = blk.WritableData(true);
    // Mode 0 fills random samples and mode 1 uses only 0 and all-ones. Mode 2 keeps the fill value
    // and changes about one sample in eight.
    const int mode = rng() % 3;
    for (int i = 0; i < Blk::kSamples; ++i) {
        const std::uint32_t x = rng();
        if (mode == 0) p[i] = static_cast<typename Blk::Sample>(x);
        else if (mode == 1) p[i] = static_cast<typename Blk::Sample>((x & 1) ? 0 : ~0u);
        else if ((x & 7) == 0) p[i] = static_cast<typename Blk::Sample>(x >> 8);
    }
    return blk;
}

template <class Blk>
std::uint64_t HashBlock(std::uint64_t h, const Blk& blk) {
    // The uniform value is hashed even for a stored block, so a change in what a stored block
    // keeps as its uniform also moves the checksum.
    const std::uint16_t u = blk.Uniform();
    h = Fnv(h, &u, 2);
    if (blk.HasStorage()) h = Fnv(h, blk.Data(), Blk::kBytes);
    return h;
}

// One composite: a random type, flags, blocks and coverages.
std::uint64_t RandomCase(int index) {
    // Each case seeds its own generator from its index, so any single case can be rerun alone with
    // the same blocks.
    std::mt19937 rng(static_cast<unsigned>(index) * 2654435761u + 1);
    // The codes that do nothing (0, 16 and -1) and the copy code are included, so those paths are
    // hashed too.
    const int types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1};
    const int type = types[rng() % 18];
    const int form = rng() % 3;
    const bool flag = rng() & 1;
    const bool depth8 = rng() & 1;
    // The form sets the two processor flags: neither, the first only, or both.
    VQGlobal::SetProcessorFlags(form > 0, form > 1);
    std::uint64_t h = 0xCBF29CE484222325ull ^ static_cast<std::uint64_t>(index);
    if (depth8) {
        const PixBlk8 base = RandomBlock<PixBlk8>(rng), top = RandomBlock<PixBlk8>(rng);
        const PixBlk8 m1 = RandomBlock<PixBlk8>(rng), m2 = RandomBlock<PixBlk8>(rng);
        PixBlk8 r(base), dst(base);
        BlendPlane8(r, base, top, MakeBlendRecord(type), flag);
        // The merge runs on the blend result with random coverages, so the hash covers the
        // compositor as well as the blend.
        dst.MergeBlended(dst, top, r, m1, m2);
        h = HashBlock(HashBlock(h, r), dst);
    } else {
        const PixBlk16 base = RandomBlock<PixBlk16>(rng), top = RandomBlock<PixBlk16>(rng);
        const PixBlk16 m1 = RandomBlock<PixBlk16>(rng), m2 = RandomBlock<PixBlk16>(rng);
        PixBlk16 r(base), dst(base);
        BlendPlane16(r, base, top, MakeBlendRecord(type), flag);
        dst.MergeBlended(dst, top, r, m1, m2);
        h = HashBlock(HashBlock(h, r), dst);
    }
    return h;
}

// To find the first differing case after a change, run this test with
// VQ_BLEND_CASES=first-last on a good and a bad build and compare the
// printed per-case hashes.
TEST_F(BlendPlaneTest, RandomisedChecksum) {
    int first = 0, last = 2999;
    bool print = false;
    if (const char* range = std::getenv("VQ_BLEND_CASES")) {
        // Fields that sscanf cannot parse keep their defaults, and giving any range turns printing
        // on.
        std::sscanf(range, "%d-%d", &first, &last);
        print = true;
    }
    std::uint64_t total = 0;
    for (int i = first; i <= last; ++i) {
        const std::uint64_t h = RandomCase(i);
        if (print) std::printf("case %d %016llx\n", i, static_cast<unsigned long long>(h));
        // Multiplying by 31 makes the total depend on the order of the cases, not only on the set
        // of hashes.
        total = total * 31 + h;
    }
    // The fixed checksum holds only for the default range, so the check is skipped when a range is
    // given.
    if (!print) {
        EXPECT_EQ(total, 0xFA57C5C7BDD8F591ull) << std::hex << "checksum " << total;
    }
}

}  // namespace
}  // namespace VQ
