/*
 * Tests the arithmetic of 16-bit and 8-bit pixel blocks (multiply, divide, add, maximum, union,
 * union coverage, masked lerps and blended merge). Each test checks both sample values and the
 * block's storage state: whether storage is shared, whether the block collapses to a uniform, and
 * its dirty flag. Forms switches the global MMX/SSE flags so cases run against both the packed and
 * scalar kernel forms, and restores the flags at scope exit so they don't leak into later tests.
 * Stored16 and Stored8 build blocks that hold real storage with chosen samples set. When
 * VQ_HAVE_BLOCK_ARITH_SSE2 is defined, the SSE2 loops are also compared against the portable ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/core/vq_global.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/packed_arithmetic.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace pix_blk_arith_test {

using BlockArithKernels::Mul16;
using BlockArithKernels::Union16;

// Selects the kernel forms for one test and restores the flags afterwards.
class Forms {
public:
    // The member initialisers read the current flags before the body overwrites them, so the
    // destructor can put them back.
    Forms(bool mmx, bool sse) : mmx_(VQGlobal::UseMMX()), sse_(VQGlobal::UseSSE()) {
        VQGlobal::SetProcessorFlags(mmx, sse);
    }
    ~Forms() { VQGlobal::SetProcessorFlags(mmx_, sse_); }

private:
    // Flags as they were before this object set its own.
    bool mmx_, sse_;
};

// A stored 16-bit block whose samples are all fill except the given ones.
PixBlk16 Stored16(uint16_t fill, std::initializer_list<std::pair<int, uint16_t>> at = {}) {
    // Starts as a uniform; MakeWritable(true) gives it storage holding fill in every sample, which
    // later lines then overwrite one index at a time.
    PixBlk16 b(fill);
    b.MakeWritable(true);
    for (auto [i, v] : at) b.Data()[i] = v;
    return b;
}

PixBlk8 Stored8(uint8_t fill, std::initializer_list<std::pair<int, uint8_t>> at = {}) {
    // An 8-bit block's uniform is a 16-bit value, so the byte is repeated into both halves: fill
    // 0x80 gives 0x8080.
    PixBlk8 b(static_cast<uint16_t>(fill * 257));
    b.MakeWritable(true);
    for (auto [i, v] : at) b.Data()[i] = v;
    return b;
}

// ---------------------------------------------------------------- multiply

struct MulCase16 {
    bool mmx;
    // f is the factor, and s0/s1 go to samples 10 and 11, which form one pair because 10 is even;
    // want0/want1 are the expected results.
    uint16_t f, s0, s1, want0, want1;
};

// The last case shows the scalar form agrees with Mul16 when neither sample of the pair is 0 or
// 65535.
TEST(PixBlkArith, MultiplyByValueSixteenBitFormsAndPairTests) {
    const MulCase16 cases[] = {
        // 65535 beside another value: 0x7FFD packed, 0x7FFF scalar
        {true, 0x8000, 65535, 1234, 0x7FFD, 616},
        {false, 0x8000, 65535, 1234, 0x7FFF, 617},
        // a pair of 65535: packed keeps the 14-bit product, scalar gives f
        {true, 0x8000, 65535, 65535, 0x7FFD, 0x7FFD},
        {false, 0x8000, 65535, 65535, 0x8000, 0x8000},
        {false, 0x1234, 0, 0, 0, 0},
        {true, 0x1234, 0, 0, 0, 0},
        {false, 0xC000, 40000, 1, Mul16(40000, 0xC000), Mul16(1, 0xC000)},
    };
    for (const auto& c : cases) {
        Forms forms(c.mmx, false);
        PixBlk16 b = Stored16(0x4321, {{10, c.s0}, {11, c.s1}});
        // Cleared first so the later IsDirty check proves that the multiply itself marks the
        // block.
        b.SetDirty(false);
        b.MultiplyByValue(c.f);
        EXPECT_EQ(b.Data()[10], c.want0) << "mmx " << c.mmx << " s " << c.s0 << "," << c.s1;
        EXPECT_EQ(b.Data()[11], c.want1) << "mmx " << c.mmx << " s " << c.s0 << "," << c.s1;
        EXPECT_TRUE(b.IsDirty());
    }
}

// The factor 0xC8C8 carries byte 200. A byte of 200 comes out one apart in the two forms (157
// packed, 156 scalar), while 255 gives 200 in both.
TEST(PixBlkArith, MultiplyByValueEightBitForms) {
    struct Case {
        bool mmx;
        uint8_t b, want;
    } cases[] = {{true, 200, 157}, {false, 200, 156}, {true, 255, 200}, {false, 255, 200}};
    for (const auto& c : cases) {
        Forms forms(c.mmx, false);
        // A fill of 255 makes samples 4..7 a whole group of 0xFF; with a fill of 7, the packed (7
        // * 201) >> 8 is 1407 >> 8 = 5, the same as the scalar result.
        PixBlk8 b = Stored8(c.b == 255 ? 255 : 7, {{0, c.b}});
        b.MultiplyByValue(0xC8C8);
        EXPECT_EQ(b.Data()[0], c.want) << "mmx " << c.mmx << " byte " << int(c.b);
        // A group of four 0xFF bytes becomes the factor's byte in both forms.
        EXPECT_EQ(b.Data()[4], c.b == 255 ? 200 : (c.mmx ? (7 * 201) >> 8 : 5));
    }
}

// A factor of 0 empties a stored block without dirtying it. 0xFFFF leaves the data pointer and
// flag alone. Uniform blocks stay uniform: 0xFFFF times 0x8000 is 0x8000, and 0x8000 times 0x8000
// is 0x4000.
TEST(PixBlkArith, MultiplyShortcuts) {
    PixBlk16 stored = Stored16(0x1000);
    stored.MultiplyByValue(0);
    EXPECT_TRUE(stored.IsEmpty());
    EXPECT_FALSE(stored.IsDirty());

    PixBlk16 untouched = Stored16(0x1000);
    untouched.SetDirty(false);
    const void* before = untouched.Data();
    untouched.MultiplyByValue(0xFFFF);
    EXPECT_EQ(untouched.Data(), before);
    EXPECT_FALSE(untouched.IsDirty());

    PixBlk16 full(0xFFFF), half(0x8000);
    full.MultiplyByValue(0x8000);
    half.MultiplyByValue(0x8000);
    EXPECT_EQ(full.Uniform(), 0x8000);
    EXPECT_EQ(half.Uniform(), 0x4000);

    // The 8-bit uniform keeps the whole 16-bit product.
    PixBlk8 full8(0xFFFF);
    full8.MultiplyByValue(0x8000);
    EXPECT_EQ(full8.Uniform(), 0x8000);
    // No storage is created for a uniform receiver.
    EXPECT_FALSE(full8.HasStorage());
}

// A full receiver shares the other block's storage instead of copying it, and an empty receiver
// stays empty.
TEST(PixBlkArith, MultiplyByBlockSharesOrTestsPairs) {
    PixBlk16 other = Stored16(0x8000, {{0, 0xFFFF}, {1, 0xFFFF}, {2, 0}, {3, 0x1000}});
    PixBlk16 full(0xFFFF);
    full.MultiplyByBlock(other);
    EXPECT_EQ(full.Storage(), other.Storage());

    PixBlk16 empty(0);
    empty.MultiplyByBlock(other);
    EXPECT_TRUE(empty.IsEmpty());

    // Receiver pairs: (1000, 2000) kept under a full pair; (65535, 65535) takes
    // the other's pair; everything else by Mul16.
    PixBlk16 r = Stored16(0x4000, {{0, 1000}, {1, 2000}, {2, 0xFFFF}, {3, 0xFFFF}});
    r.MultiplyByBlock(other);
    EXPECT_EQ(r.Data()[0], 1000);
    EXPECT_EQ(r.Data()[1], 2000);
    EXPECT_EQ(r.Data()[2], 0);
    EXPECT_EQ(r.Data()[3], 0x1000);
    EXPECT_EQ(r.Data()[4], Mul16(0x8000, 0x4000));

    // The uniform receiver's 0x4000 survives where the other pair is full, index 2 takes the
    // other's 0, and index 3 goes through Mul16.
    PixBlk16 u(0x4000);
    u.MultiplyByBlock(other);
    EXPECT_EQ(u.Data()[0], 0x4000);
    EXPECT_EQ(u.Data()[2], 0);
    EXPECT_EQ(u.Data()[3], 0x400);  // (0, 0x1000) is not a zero word: Mul16(0x1000, 0x4000)
}

// 8-bit blocks are widened, multiplied with Mul16 and narrowed with >> 8: a byte of 0x80 becomes
// 0x8080, and 0xFF becomes 0xFFFF.
TEST(PixBlkArith, EightBitMultiplyByBlockWorksAtSixteenBits) {
    PixBlk8 other = Stored8(0x80);
    PixBlk8 r = Stored8(0x80, {{0, 0xFF}});
    r.MultiplyByBlock(other);
    EXPECT_EQ(r.Data()[1], Mul16(0x8080, 0x8080) >> 8);
    EXPECT_EQ(r.Data()[0], Mul16(0xFFFF, 0x8080) >> 8);
    PixBlk8 full(0xFFFF);
    full.MultiplyByBlock(other);
    // A full receiver takes the other block's bytes.
    EXPECT_EQ(full.Data()[5], 0x80);
    PixBlk8 same = Stored8(9);
    // Multiplying by a full block leaves the samples as they were.
    same.MultiplyByBlock(PixBlk8(0xFFFF));
    EXPECT_EQ(same.Data()[0], 9);
}

// ------------------------------------------------------ divide, add, maximum

TEST(PixBlkArith, DivideAddAndMaximum) {
    PixBlk16 b = Stored16(5);
    // Dividing by 0 makes the block full and uniform without marking it dirty.
    b.DivideByValue(0);
    EXPECT_TRUE(b.IsFullUniform());
    EXPECT_FALSE(b.IsDirty());

    PixBlk16 q(0x4000);
    // 0x4000 * 65535 / 0x8000 is 32767.5, which floors to 0x7FFF.
    q.DivideByValue(0x8000);
    EXPECT_EQ(q.Uniform(), 0x7FFF);
    PixBlk16 small(100);
    small.DivideByValue(200);   // below 0x8000: the exact quotient
    EXPECT_EQ(small.Uniform(), 100u * 65535 / 200);

    // Sample 0 gives 0x9000 / 0x4000, which is above 1 and clamps to 0xFFFF; the others give
    // 0x2000 * 65535 / 0x4000, which floors to 32767.
    PixBlk16 d = Stored16(0x2000, {{0, 0x9000}});
    d.DivideByBlock(Stored16(0x4000));
    EXPECT_EQ(d.Data()[0], 0xFFFF);
    EXPECT_EQ(d.Data()[1], 0x2000u * 65535 / 0x4000);

    PixBlk16 wrap(0x9000), sat(0x9000);
    // 0x9000 + 0x9000 = 0x12000: with wrapping, the carry is dropped and 0x2000 is left; the
    // saturating call stops at 0xFFFF.
    wrap.AddValue(0x9000, true);
    sat.AddValue(0x9000, false);
    EXPECT_EQ(wrap.Uniform(), 0x2000);
    EXPECT_EQ(sat.Uniform(), 0xFFFF);

    PixBlk16 a = Stored16(0x9000);
    // Samples 0 and 1 of the added block are both zero, so that pair is skipped; 0x9000 + 0x8000
    // saturates at index 4.
    a.AddBlock(Stored16(0, {{2, 1}, {4, 0x8000}}), false);
    EXPECT_EQ(a.Data()[0], 0x9000);  // zero word skipped
    EXPECT_EQ(a.Data()[2], 0x9001);
    EXPECT_EQ(a.Data()[4], 0xFFFF);

    PixBlk16 m = Stored16(0x100, {{0, 0x500}});
    // Taken sample by sample: the larger 0x500 stays at index 0, and 0x300 wins wherever the
    // receiver holds 0x100.
    m.MaxWithBlock(PixBlk16(0x300));
    EXPECT_EQ(m.Data()[0], 0x500);
    EXPECT_EQ(m.Data()[1], 0x300);
    PixBlk16 mu(0x300);
    mu.MaxWithBlock(PixBlk16(0x200));
    EXPECT_EQ(mu.Uniform(), 0x300);
}

// ------------------------------------------------------------------- union

TEST(PixBlkArith, UnionWordTestsArePartOfTheResult) {
    // Union16(0, 0x8000) is 0x8001, not 0x8000. So index 2, paired with index 3's 5, goes through
    // Union16, while the zero pair at 0 and 1 takes 0x8000 directly, and the full pair at 4 and 5
    // stays full.
    EXPECT_EQ(Union16(0, 0x8000), 0x8001);
    PixBlk16 b = Stored16(0x100, {{0, 0}, {1, 0}, {2, 0}, {3, 5}, {4, 0xFFFF}, {5, 0xFFFF}});
    b.UnionWithValue(0x8000);
    EXPECT_EQ(b.Data()[0], 0x8000);
    EXPECT_EQ(b.Data()[1], 0x8000);
    EXPECT_EQ(b.Data()[2], 0x8001);
    EXPECT_EQ(b.Data()[3], Union16(5, 0x8000));
    EXPECT_EQ(b.Data()[4], 0xFFFF);

    PixBlk16 full = Stored16(1);
    // A union with full makes the block full and uniform.
    full.UnionWithValue(0xFFFF);
    EXPECT_TRUE(full.IsFullUniform());

    PixBlk16 other = Stored16(0x2000, {{0, 0}, {1, 0}, {2, 0xFFFF}, {3, 0xFFFF}});
    PixBlk16 empty;
    // An empty receiver shares the other block's storage.
    empty.UnionWithBlock(other);
    EXPECT_EQ(empty.Storage(), other.Storage());
    PixBlk16 u(0x4000);
    // For a uniform receiver, a zero pair keeps 0x4000, a full pair gives 0xFFFF, and the rest go
    // through Union16.
    u.UnionWithBlock(other);
    EXPECT_EQ(u.Data()[0], 0x4000);
    EXPECT_EQ(u.Data()[2], 0xFFFF);
    EXPECT_EQ(u.Data()[4], Union16(0x2000, 0x4000));
}

TEST(PixBlkArith, UnionCoverageShortcuts) {
    PixBlk16 dst = Stored16(0x1234), ratio = Stored16(9);
    const void* before = dst.Data();
    // An empty source empties the ratio block and leaves the destination's storage where it was.
    dst.UnionCoverage(PixBlk16(0), ratio);
    EXPECT_TRUE(ratio.IsEmpty());
    EXPECT_EQ(dst.Data(), before);

    PixBlk16 src = Stored16(0, {{7, 0x4000}});
    PixBlk16 none;
    // An empty destination shares the source storage. The ratio is 0xFFFF where the source is
    // non-zero and 0 where it is zero.
    none.UnionCoverage(src, ratio);
    EXPECT_EQ(none.Storage(), src.Storage());
    EXPECT_EQ(ratio.Data()[7], 0xFFFF);
    EXPECT_EQ(ratio.Data()[6], 0);

    PixBlk16 covered(0xFFFF);
    // A full destination stays full, and the ratio shares the source's storage.
    covered.UnionCoverage(src, ratio);
    EXPECT_TRUE(covered.IsFullUniform());
    EXPECT_EQ(ratio.Storage(), src.Storage());

    PixBlk16 a(0x8000);
    // Two uniforms give a uniform union, and the ratio stays storage-less and clean.
    a.UnionCoverage(PixBlk16(0x8000), ratio);
    const uint16_t p = Union16(0x8000, 0x8000);
    EXPECT_EQ(a.Uniform(), p);
    EXPECT_FALSE(ratio.HasStorage());
    EXPECT_FALSE(ratio.IsDirty());

    PixBlk8 a8(0x8080), r8;
    // The 8-bit uniform result is Union16 of the 16-bit uniforms, narrowed and then repeated into
    // both bytes.
    a8.UnionCoverage(PixBlk8(0x8080), r8);
    EXPECT_EQ(a8.Uniform(), (Union16(0x8080, 0x8080) >> 8) * 257);
    EXPECT_FALSE(r8.HasStorage());
}

TEST(PixBlkArith, UnionCoverageStoredPairs) {
    // Source pairs: (0, 0), (full, full), (0x4000, 0x4000) over a destination
    // pair (0, 0), (0x100, 0x100) and a full pair.
    PixBlk16 src = Stored16(0x4000, {{0, 0}, {1, 0}, {2, 0xFFFF}, {3, 0xFFFF}});
    // Expected results by index: 0 is a zero source pair, so the destination is kept and the ratio
    // is 0. 2 is a full source, so the result and ratio are full. 4 is a zero destination pair, so
    // it takes 0x4000 with a full ratio. 6 is a full destination, so it stays full and the ratio
    // takes the source's 0x4000. 8 goes through Union16, with a ratio just under full.
    PixBlk16 dst = Stored16(0x100, {{4, 0}, {5, 0}, {6, 0xFFFF}, {7, 0xFFFF}});
    PixBlk16 ratio;
    dst.UnionCoverage(src, ratio);
    EXPECT_EQ(dst.Data()[0], 0x100);
    EXPECT_EQ(ratio.Data()[0], 0);
    EXPECT_EQ(dst.Data()[2], 0xFFFF);
    EXPECT_EQ(ratio.Data()[2], 0xFFFF);
    EXPECT_EQ(dst.Data()[4], 0x4000);
    EXPECT_EQ(ratio.Data()[4], 0xFFFF);
    EXPECT_EQ(dst.Data()[6], 0xFFFF);
    EXPECT_EQ(ratio.Data()[6], 0x4000);
    const uint16_t n = Union16(0x100, 0x4000);
    EXPECT_EQ(dst.Data()[8], n);
    EXPECT_LT(ratio.Data()[8], 0xFFFF);
    EXPECT_GT(ratio.Data()[8], 0xF000);

    // 8-bit over a uniform destination: fours of 0 keep the uniform value.
    PixBlk8 s8 = Stored8(0x80, {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    PixBlk8 d8(0x4040), r8;
    d8.UnionCoverage(s8, r8);
    EXPECT_EQ(d8.Data()[0], 0x40);
    EXPECT_EQ(r8.Data()[0], 0);
    // The general 8-bit union is worked on complements through multiplyTable, and its ratio is
    // looked up in divideTable with the source byte and the union byte as indices.
    const uint8_t u = static_cast<uint8_t>(255 - VQGlobal::multiplyTable[(255 - 0x40) * 256 + (255 - 0x80)]);
    EXPECT_EQ(d8.Data()[4], u);
    EXPECT_EQ(r8.Data()[4], VQGlobal::divideTable[0x80 * 256 + u]);
}

// ------------------------------------------------------------------- lerps

TEST(PixBlkArith, BlendMaskedShortcuts) {
    std::vector<uint16_t> samples(4096, 0x7777);
    // An empty mask leaves the block uniform at its own value.
    PixBlk16 b(0x1000);
    b.BlendMasked(samples.data(), 0x2222, PixBlk16(0));
    EXPECT_EQ(b.Uniform(), 0x1000);
    EXPECT_FALSE(b.HasStorage());

    // A full mask with a sample array copies those samples into new storage and marks the block
    // dirty.
    b.BlendMasked(samples.data(), 0x2222, PixBlk16(0xFFFF));
    ASSERT_TRUE(b.HasStorage());
    EXPECT_EQ(b.Data()[100], 0x7777);
    EXPECT_TRUE(b.IsDirty());

    PixBlk16 c = Stored16(5);
    // A full mask with no sample array makes the block the colour itself, as a clean uniform.
    c.BlendMasked(nullptr, 0x2222, PixBlk16(0xFFFF));
    EXPECT_FALSE(c.HasStorage());
    EXPECT_EQ(c.Uniform(), 0x2222);
    EXPECT_FALSE(c.IsDirty());

    PixBlk16 u(0x1000);
    // A uniform block under a uniform mask stays uniform: 0x1000 + ((0x2000 * 0x8001) >> 16) =
    // 0x1000 + 0x1000 = 0x2000.
    u.BlendMasked(nullptr, 0x3000, PixBlk16(0x8000));
    EXPECT_FALSE(u.HasStorage());
    EXPECT_EQ(u.Uniform(), 0x1000 + ((0x2000 * (0x8000 + 1)) >> 16));

    // A full mask gives a copy of the target's samples, not a share.
    PixBlk16 target = Stored16(0x5555);
    PixBlk16 t(0);
    t.BlendBlockMasked(target, PixBlk16(0xFFFF));
    EXPECT_NE(t.Storage(), target.Storage());
    EXPECT_EQ(t.Data()[0], 0x5555);

    // Toward itself under its own mask: unchanged (the scalar lerp is exact for equal ends).
    Forms scalar(false, false);
    PixBlk16 self = Stored16(0x4000, {{0, 0xFFFF}});
    self.LerpTowardBlock(self, self);
    EXPECT_EQ(self.Data()[0], 0xFFFF);
    EXPECT_EQ(self.Data()[1], 0x4000);
}

// A masked lerp of a block whose samples another handle shares writes fresh
// storage: the same samples as on an unshared block, the sharer untouched,
// in both forms, toward a colour, a block, and a block that is the mask.
TEST(PixBlkArith, MaskedLerpOfSharedSamplesLeavesTheSharer) {
    // A fixed seed makes the random blocks the same on every run.
    std::mt19937 rng(77);
    PixBlk16 base = Stored16(0), target = Stored16(0), mask = Stored16(0);
    for (int i = 0; i < 4096; ++i) {
        base.Data()[i] = static_cast<uint16_t>(rng());
        target.Data()[i] = static_cast<uint16_t>(rng());
        // Runs of empty and full weights between partial ones.
        const int run = (i / 8) % 4;
        // Sample i falls in run (i / 8) % 4, so runs of eight go: empty, full, random, random.
        mask.Data()[i] = run == 0 ? 0 : run == 1 ? 0xFFFF : static_cast<uint16_t>(rng());
    }
    const std::vector<uint16_t> before(base.Data(), base.Data() + 4096);
    for (bool mmx : {false, true}) {
        // Both flags are set together, so the true pass tests the fastest form.
        Forms forms(mmx, mmx);
        for (int towards = 0; towards < 3; ++towards) {
            SCOPED_TRACE(::testing::Message() << "mmx " << mmx << " towards " << towards);
            PixBlk16 alone = Stored16(0);
            std::memcpy(alone.Data(), base.Data(), PixBlk16::kBytes);
            // A copy shares base's storage, which is what forces the lerp to write fresh storage.
            PixBlk16 shared(base);
            const auto lerp = [&](PixBlk16& b) {
                if (towards == 0) b.BlendMasked(nullptr, 0x1234, mask);
                if (towards == 1) b.BlendBlockMasked(target, mask);
                // Here the target is the mask block itself.
                if (towards == 2) b.BlendBlockMasked(mask, mask);
            };
            lerp(alone);
            lerp(shared);
            ASSERT_TRUE(shared.HasStorage());
            EXPECT_NE(shared.Storage(), base.Storage());
            EXPECT_EQ(shared.RefCount(), 1);
            EXPECT_TRUE(shared.IsDirty());
            EXPECT_EQ(0, std::memcmp(shared.Data(), alone.Data(), PixBlk16::kBytes));
            EXPECT_EQ(0, std::memcmp(base.Data(), before.data(), PixBlk16::kBytes));
            // base ends with a reference count of 1, so after the lerp the shared handle no longer
            // holds it.
            EXPECT_EQ(base.RefCount(), 1);
        }
    }
    // A block shared with its own mask, lerped toward a colour under itself.
    PixBlk16 self(mask);
    PixBlk16 alone = Stored16(0);
    std::memcpy(alone.Data(), mask.Data(), PixBlk16::kBytes);
    // self shares mask's storage and is also its own mask. Index 8 lies in a full run, and
    // afterwards mask still reads 0xFFFF there.
    self.BlendMasked(nullptr, 0x4321, self);
    alone.BlendMasked(nullptr, 0x4321, alone);
    EXPECT_EQ(0, std::memcmp(self.Data(), alone.Data(), PixBlk16::kBytes));
    EXPECT_EQ(mask.Data()[8], 0xFFFF);
}

TEST(PixBlkArith, EightBitLerpToward) {
    PixBlk8 b(0x1010);
    PixBlk8 target = Stored8(0x90);
    b.LerpToward(target, PixBlk8(0xFFFF));
    // A full mask makes b share the target's storage.
    EXPECT_EQ(b.Storage(), target.Storage());

    PixBlk8 u(0x0000);
    u.LerpToward(PixBlk8(0xFFFF), PixBlk8(0x8080));
    EXPECT_FALSE(u.HasStorage());
    // 0xFFFF * 0x8081 >> 16 is 0x8080; >> 8 gives 0x80, and * 257 gives a uniform of 0x8080.
    EXPECT_EQ(u.Uniform(), (((0xFFFFu * (0x8080u + 1)) >> 16) >> 8) * 257);
    EXPECT_TRUE(u.IsDirty());

    std::vector<uint8_t> bytes(4096, 200);
    PixBlk8 s = Stored8(100);
    // A full mask copies the bytes from the array.
    s.LerpTowardBytes(bytes.data(), 0, PixBlk8(0xFFFF));
    EXPECT_EQ(s.Data()[0], 200);
}

// ------------------------------------------------------------------- merge

TEST(PixBlkArith, MergeBlendedRules) {
    const PixBlk16 d = Stored16(1000), s = Stored16(2000), b = Stored16(3000);
    PixBlk16 r;
    // Equal uniform alphas share the blended block's storage, and an x of 0 shares the source's.
    r.MergeBlended(d, s, b, PixBlk16(0x4000), PixBlk16(0x4000));
    EXPECT_EQ(r.Storage(), b.Storage());
    r.MergeBlended(d, s, b, PixBlk16(0), PixBlk16(0x4000));
    EXPECT_EQ(r.Storage(), s.Storage());

    // Equal stored alphas give the blended samples everywhere.
    PixBlk16 alpha = Stored16(0x1234, {{3, 0}, {4, 0xFFFF}});
    // The result is 3000 everywhere, so it collapses to a uniform with no storage.
    r.MergeBlended(d, s, b, alpha, alpha);
    EXPECT_FALSE(r.HasStorage());
    EXPECT_EQ(r.Uniform(), 3000);

    // Per sample: x < y mixes source toward blended by x / y.
    PixBlk16 x = Stored16(0x4000, {{1, 0}, {2, 0x9000}});
    PixBlk16 y = Stored16(0x8000, {{2, 0}});
    // Index 0: 0x4000 / 0x8000 gives the ratio 0x7FFF, so 2000 + (1000 * 0x7FFF >> 16) = 2000 +
    // 499. Index 1 (x = 0) takes the source. Index 2 (y = 0) takes the destination's 1000.
    r.MergeBlended(d, s, b, x, y);
    ASSERT_TRUE(r.HasStorage());
    EXPECT_EQ(r.Data()[0], 2000 + ((1000 * (0x7FFF + 0)) >> 16));
    EXPECT_EQ(r.Data()[1], 2000);
    EXPECT_EQ(r.Data()[2], 1000);
}

TEST(PixBlkArith, MergeBlendedIntoTheDestinationItself) {
    PixBlk16 d = Stored16(1000, {{0, 50}});
    const PixBlk16 s(2000), b(3000);
    PixBlk16 x = Stored16(0xFFFF, {{1, 0}});
    // Index 0 is read from d before d is written, so the result still starts from its own 50;
    // index 1, where x is 0, takes the source.
    d.MergeBlended(d, s, b, x, PixBlk16(0x8000));
    EXPECT_EQ(d.Data()[0], PackedArithmetic::Lerp16(50, 3000, 0x8000));
    EXPECT_EQ(d.Data()[1], 2000);
    EXPECT_EQ(d.Data()[2], PackedArithmetic::Lerp16(1000, 3000, 0x8000));
}

TEST(PixBlkArith, EightBitMergeWithNearlyEqualAlphasTakesTheBlended) {
    const PixBlk8 d = Stored8(10), s = Stored8(20), b = Stored8(30);
    PixBlk8 r;
    // Uniform alphas held at full 16-bit precision.
    PixBlk8 ax(0xFFFF), ay(0xFFFF);
    // 0xFFFF times the factor keeps all 16 bits in an 8-bit uniform, so the two alphas stay
    // distinct, as the ASSERT_EQ lines confirm.
    ax.MultiplyByValue(0xFF00);
    ay.MultiplyByValue(0xFFFE);
    ASSERT_EQ(ax.Uniform(), 0xFF00);
    ASSERT_EQ(ay.Uniform(), 0xFFFE);
    r.MergeBlended(d, s, b, ax, ay);
    EXPECT_EQ(r.Storage(), b.Storage());

    PixBlk8 xs = Stored8(0x40, {{1, 0}}), ys = Stored8(0x80);
    r.MergeBlended(d, s, b, xs, ys);
    EXPECT_EQ(r.Data()[1], 20);
    const uint8_t q = VQGlobal::divideTable[0x40 * 256 + 0x80];
    // The 8-bit ratio q comes from divideTable, and q + (q >> 7) stretches it toward 256 before
    // the shift.
    EXPECT_EQ(r.Data()[0], 20 + ((10 * (q + (q >> 7))) >> 8));
}

// Left non-null once the marking kernel has run.
uint16_t* gKernelOut = nullptr;
void MarkingKernel(uint16_t* out, const uint16_t*, const uint16_t*, const uint16_t*, const uint16_t*,
                   const uint16_t*, int bytes) {
    gKernelOut = out;
    // Filling every byte with 0x11 makes each sample 0x1111, so the result collapses to that
    // uniform.
    std::memset(out, 0x11, static_cast<size_t>(bytes));
}

TEST(PixBlkArith, MergeUsesTheInstalledKernelOnlyWithTheSseFlag) {
    // The kernel is installed for the whole class, so it is removed at the end of the test.
    PixBlk16::SetMergeKernelSse(MarkingKernel);
    const PixBlk16 d(1), s(2), b(3);
    PixBlk16 x = Stored16(0x4000, {{0, 0}});
    PixBlk16 r;
    {
        Forms forms(false, false);
        r.MergeBlended(d, s, b, x, PixBlk16(0x8000));
        // With SSE off, the portable path runs and the marker stays unset.
        EXPECT_EQ(gKernelOut, nullptr);
    }
    {
        Forms forms(false, true);
        r.MergeBlended(d, s, b, x, PixBlk16(0x8000));
        EXPECT_NE(gKernelOut, nullptr);
        EXPECT_EQ(r.Uniform(), 0x1111);
    }
    PixBlk16::SetMergeKernelSse(nullptr);
}

// -------------------------------------------- fast loops against portable

#if defined(VQ_HAVE_BLOCK_ARITH_SSE2)
// Blocks of every kind of pair the loops test: uniform 0, uniform full, random,
// and random pairs of 0, full and values.
std::vector<std::vector<uint16_t>> Blocks16() {
    // The list holds all-zero and all-full blocks, then one random block and one made of pairs. In
    // the pair block, each pair is zero, full, or two values that each have a one-in-three chance
    // of being full, or two random values.
    std::mt19937 rng(7);
    std::vector<std::vector<uint16_t>> out = {std::vector<uint16_t>(4096, 0), std::vector<uint16_t>(4096, 0xFFFF)};
    std::vector<uint16_t> random(4096), pairs(4096);
    for (auto& v : random) v = static_cast<uint16_t>(rng());
    for (int i = 0; i < 4096; i += 2) {
        const uint32_t kind = rng() % 4;
        for (int k = 0; k < 2; ++k)
            pairs[i + k] = kind == 0 ? 0 : kind == 1 ? 0xFFFF : kind == 2 ? uint16_t(rng() % 3 ? rng() : 0xFFFF) : uint16_t(rng());
    }
    out.push_back(random);
    out.push_back(pairs);
    return out;
}

TEST(PixBlkArithKernels, Sse2FormMatchesPortableOverRandomBlocks) {
    namespace P = BlockArithKernels::Portable;
    namespace S = BlockArithKernels::Sse2;
    const auto blocks = Blocks16();
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The factors include the edges on either side of half and just below full.
        for (uint16_t f : {1, 0x7FFF, 0x8000, 0xC8C8, 0xFFFE}) {
            auto a = blocks[i], b = blocks[i];
            P::MultiplyValuePacked16(a.data(), f, 4096);
            S::MultiplyValuePacked16(b.data(), f, 4096);
            EXPECT_EQ(a, b) << "multiply value 16, block " << i << " f " << f;
            std::vector<uint8_t> a8(4096), b8(4096);
            // The low byte is taken where bit 3 of k is clear and the high byte where it is set,
            // so runs of eight alternate between the two.
            for (int k = 0; k < 4096; ++k) a8[k] = b8[k] = static_cast<uint8_t>(blocks[i][k] >> (k & 8));
            // The 8-bit kernels get the factor's high byte.
            P::MultiplyValuePacked8(a8.data(), static_cast<uint8_t>(f >> 8), 4096);
            S::MultiplyValuePacked8(b8.data(), static_cast<uint8_t>(f >> 8), 4096);
            EXPECT_EQ(a8, b8) << "multiply value 8, block " << i << " f " << f;
        }
        for (size_t j = 0; j < blocks.size(); ++j) {
            auto a = blocks[i], b = blocks[i];
            P::MultiplyBlock16(a.data(), blocks[j].data(), 4096);
            S::MultiplyBlock16(b.data(), blocks[j].data(), 4096);
            EXPECT_EQ(a, b) << "multiply block " << i << " by " << j;
            a = blocks[i];
            b = blocks[i];
            P::UnionBlock16(a.data(), blocks[j].data(), 4096);
            S::UnionBlock16(b.data(), blocks[j].data(), 4096);
            EXPECT_EQ(a, b) << "union block " << i << " with " << j;
        }
    }
}
#endif

}  // namespace pix_blk_arith_test
}  // namespace VQ
