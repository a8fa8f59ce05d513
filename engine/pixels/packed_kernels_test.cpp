/*
 * Checks the packed pixel kernels in three layers. Table tests pin the per-sample formulas of
 * PackedArithmetic, scalar and packed, to hand-worked numbers. Edge tests show where the packed
 * form departs from the scalar one, switching forms through the engine's processor flags with
 * FlagScope. Randomised tests run each kernel through two forms on copies of the same buffers and
 * require identical output. MakeBuffers and MaskSample16 build the inputs from fixed-seed
 * generators, ExpectSameOn16 and ExpectSameOn8 do the run-and-compare, and the SSE2 and AVX2 tests
 * exist only when those forms are built.
 */
#include "engine/pixels/packed_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/vq_global.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/pixels/packed_arithmetic.h"
#include "engine/pixels/packed_kernel_forms.h"

namespace {

using namespace VQ;
using U16 = std::vector<std::uint16_t>;
using U8 = std::vector<std::uint8_t>;

// ------------------------------------------------------ per-sample formulas

struct Lerp16Case {
    // Each row holds inputs s, c and w, then the expected results of the scalar lerp, the packed
    // lerp and the packed masked lerp, which may differ by a few units: s=65535, c=0, w=32768
    // gives 32766, 32765 and 32763.
    std::uint32_t s, c, w, scalar, packed, packedMasked;
};
// Expected values worked out from the definitions by hand and by a separate script.
const Lerp16Case kLerp16Cases[] = {
    {65535, 0, 32768, 32766, 32765, 32763},
    {0, 65535, 1, 0, 0, 0},
    {1234, 54321, 40000, 33636, 33634, 33636},
    {40000, 100, 65534, 100, 96, 96},
    {30000, 30001, 12345, 30000, 29997, 29995},
    {65535, 65535, 32767, 65535, 65531, 65535},
    {7, 9, 65000, 8, 4, 0},
};

TEST(PackedArithmetic, Lerp16FormulaTable) {
    using namespace PackedArithmetic;
    for (const auto& t : kLerp16Cases) {
        // Puts the inputs into the message of any failing check below, so a failure names its
        // table row.
        SCOPED_TRACE(::testing::Message() << "s=" << t.s << " c=" << t.c << " w=" << t.w);
        EXPECT_EQ(Lerp16(t.s, t.c, t.w), t.scalar);
        EXPECT_EQ(PackedLerp16(t.s, t.c, t.w), t.packed);
        EXPECT_EQ(PackedMaskedLerp16(t.s, t.c, t.w), t.packedMasked);
    }
}

TEST(PackedArithmetic, Scale16FormulaTable) {
    using namespace PackedArithmetic;
    struct Case { std::uint32_t s, k, scalar, packed; };
    // The expected values sit near s·k/65535: k=65535 keeps s and k=0 clears it in both forms,
    // while 12345 and 54321 give 10232 scalar and 10225 packed.
    const Case cases[] = {{65535, 65535, 65535, 65535}, {65535, 0, 0, 0},
                          {12345, 54321, 10232, 10225}, {1, 65535, 0, 0},
                          {32768, 32768, 16384, 16386}, {65535, 1, 0, 0}};
    for (const auto& t : cases) {
        EXPECT_EQ(Scale16(t.s, t.k), t.scalar) << t.s << " " << t.k;
        EXPECT_EQ(PackedScale16(t.s, t.k), t.packed) << t.s << " " << t.k;
    }
}

TEST(PackedArithmetic, Lerp8FormulaTable) {
    using namespace PackedArithmetic;
    struct Case { std::uint32_t s, c, w, scalar, packed; };
    // Unlike the 16-bit table, the two forms agree on every row here. Weight 255 lands on c (3
    // toward 250 gives 250) and weight 0 keeps s; 200 toward 100 by 100 gives 160, near 200 −
    // 100·100/255 ≈ 160.8.
    const Case cases[] = {{200, 100, 100, 160, 160}, {0, 255, 1, 0, 0},   {255, 0, 254, 0, 0},
                          {17, 201, 128, 109, 109},  {100, 101, 127, 100, 100},
                          {3, 250, 255, 250, 250},   {250, 3, 0, 250, 250}};
    for (const auto& t : cases) {
        EXPECT_EQ(Lerp8(t.s, t.c, t.w), t.scalar) << t.s << " " << t.c << " " << t.w;
        EXPECT_EQ(PackedLerp8(t.s, t.c, t.w), t.packed) << t.s << " " << t.c << " " << t.w;
    }
}

TEST(PackedArithmetic, MaskedLerp8FormsAgreeEverywhere) {
    using namespace PackedArithmetic;
    // All 16,777,216 combinations of sample, colour and mask; ASSERT stops at the first
    // disagreement instead of reporting millions.
    for (std::uint32_t s = 0; s < 256; ++s)
        for (std::uint32_t c = 0; c < 256; ++c)
            for (std::uint32_t m = 0; m < 256; ++m)
                ASSERT_EQ(MaskedLerp8(s, c, m), Lerp8(s, c, m)) << s << " " << c << " " << m;
}

TEST(PackedArithmetic, PackedLerpStaysInRangeAndScalarHitsEnds) {
    using namespace PackedArithmetic;
    for (std::uint32_t s : {0u, 1u, 32767u, 32768u, 65534u, 65535u})
        for (std::uint32_t c : {0u, 1u, 32768u, 65535u}) {
            // The scalar lerp is exact at both weight ends: 65535 gives the colour and 0 keeps the
            // sample.
            EXPECT_EQ(Lerp16(s, c, 65535), c);
            EXPECT_EQ(Lerp16(s, c, 0), s);
            for (std::uint32_t w : {1u, 2u, 32767u, 32768u, 65533u, 65534u})
                EXPECT_LE(Widen14(MulHi(c >> 1, Half(w)) + MulHi(s >> 1, Half(65535 - w))), 65535u);
        }
}

// ---------------------------------------------- edge cases of the two forms

class FlagScope {
public:
    // Sets both flags to the same value; the destructor always sets them back to false rather than
    // to their earlier state, so later code and later tests run the scalar form.
    explicit FlagScope(bool mmx) { VQGlobal::SetProcessorFlags(mmx, mmx); }
    ~FlagScope() { VQGlobal::SetProcessorFlags(false, false); }
};

TEST(PackedKernels, MaskedLerp16FullMaskInsideMixedGroupMissesTheColour) {
    U16 buf(8, 5000);
    // One call with count 1 covers these 8 samples. The first four masks are full, the fifth is
    // full and the last three are empty, so the second group of four is mixed.
    U16 mask = {65535, 65535, 65535, 65535, 65535, 0, 0, 0};
    {
        FlagScope mmx(true);
        // The packed form gives the exact colour only when the whole group of four is full;
        // otherwise it works at reduced precision even for full or empty mask samples.
        LerpToColorMasked16(buf.data(), 1001, mask.data(), 1);
    }
    EXPECT_EQ(buf[0], 1001);  // whole group full
    EXPECT_EQ(buf[4], 1000);  // widen13(1001 >> 3) in a mixed group
    EXPECT_EQ(buf[5], PackedArithmetic::Widen13(5000 >> 3));  // zero mask, mixed group
    std::fill(buf.begin(), buf.end(), 5000);
    {
        FlagScope scalar(false);
        // The scalar form treats each sample alone: a full mask gives the exact colour and an
        // empty one leaves the sample.
        LerpToColorMasked16(buf.data(), 1001, mask.data(), 1);
    }
    EXPECT_EQ(buf[4], 1001);
    EXPECT_EQ(buf[5], 5000);
}

TEST(PackedKernels, OneWeightLerpFollowsTheFlag) {
    U16 buf(16, 65535);
    {
        FlagScope mmx(true);
        // Count 2 covers 16 samples; with the packed form, 65535 toward 0 by 32768 gives 32765,
        // the packed column of the first Lerp16 row.
        LerpToColor16(buf.data(), 0, 32768, 2);
    }
    EXPECT_EQ(buf[15], 32765);
    std::fill(buf.begin(), buf.end(), 65535);
    // The scope above has ended and reset the flags, so this runs the scalar form and gives 32766.
    LerpToColor16(buf.data(), 0, 32768, 2);
    EXPECT_EQ(buf[15], 32766);

    U8 b8(8, 200);
    // Both 8-bit forms give 160 here, as the Lerp8 table says.
    LerpToColor8(b8.data(), 100, 100, 1);
    EXPECT_EQ(b8[7], 160);
    std::fill(b8.begin(), b8.end(), 200);
    // This scope lasts to the end of the test, so the flags are reset on return.
    FlagScope mmx(true);
    LerpToColor8(b8.data(), 100, 100, 1);
    EXPECT_EQ(b8[7], 160);
}

TEST(PackedKernels, OneWeightEndsAreExactInBothForms) {
    for (bool mmx : {false, true}) {
        FlagScope flags(mmx);
        U16 buf = {0, 1, 2, 3, 40000, 50000, 65534, 65535};
        const U16 before = buf;
        // Weight 0 must leave every sample untouched and weight 65535 must give the colour
        // exactly, in both forms, even for the extreme samples 0 and 65535.
        LerpToColor16(buf.data(), 777, 0, 1);
        EXPECT_EQ(buf, before);
        LerpToColor16(buf.data(), 777, 65535, 1);
        EXPECT_EQ(buf, U16(8, 777));
        // Weight 65535 toward the saved buffer must restore it exactly.
        LerpToSource16(buf.data(), before.data(), 65535, 1);
        EXPECT_EQ(buf, before);
    }
}

TEST(PackedKernels, ScaleByConstantEdges) {
    // Nine samples, one more than a whole group of 8.
    U16 buf = {65535, 1, 2, 3, 4, 5, 6, 7, 65535};
    // Factor 65535 keeps 65535 unchanged in the scalar form.
    ScalarForm::Scale16ByConstant(buf.data(), 65535, 1);
    EXPECT_EQ(buf[0], 65535);
    for (bool mmx : {false, true}) {
        FlagScope flags(mmx);
        U16 b = {65535, 1, 2, 3, 4, 5, 6, 7, 65535};
        // Here the count is in samples, not groups; factor 0 must clear all nine in either form.
        Scale16ByConstant(b.data(), 0, 9);
        EXPECT_EQ(b, U16(9, 0));
    }
    // With MMX the first n mod 8 samples take the scalar formula.
    U16 b = {65535, 12345, 12345, 12345, 12345, 12345, 12345, 12345, 12345};
    FlagScope mmx(true);
    // With 9 samples, 9 mod 8 = 1, so b[0] takes the scalar formula and b[1..8] the packed one,
    // whose result for 12345 and 54321 is the table's 10225.
    Scale16ByConstant(b.data(), 54321, 9);
    EXPECT_EQ(b[0], PackedArithmetic::Scale16(65535, 54321));
    EXPECT_EQ(b[1], 10225);
}

TEST(PackedKernels, ExpandBytesToWordsAndFillWords) {
    U8 src(33);
    // Distinct byte values 3, 10, 17 and so on, so a misplaced sample shows.
    for (int i = 0; i < 33; ++i) src[i] = static_cast<std::uint8_t>(i * 7 + 3);
    U16 dst(34, 0xABCD);
    // Each byte b becomes b·257, so 3 becomes 771 and 255 becomes 65535; dst[33] must keep its
    // marker, showing no write past the count. The test expects 1 for 33 bytes and 0 for none.
    EXPECT_EQ(ExpandBytesToWords(dst.data(), src.data(), 33), 1);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(dst[i], src[i] * 257) << i;
    EXPECT_EQ(dst[33], 0xABCD);
    EXPECT_EQ(ExpandBytesToWords(dst.data(), src.data(), 0), 0);

    U16 words(9, 1);
    // The count is in 32-bit units, each holding the pattern 0x12341234, so 4 units fill the 8
    // words from index 1; the call returns its destination.
    EXPECT_EQ(FillWords(words.data() + 1, 0x1234u * 65537u, 4), words.data() + 1);
    EXPECT_EQ(words, (U16{1, 0x1234, 0x1234, 0x1234, 0x1234, 0x1234, 0x1234, 0x1234, 0x1234}));
    // Counts of zero and below must write nothing, so words[0] keeps its 1.
    FillWords(words.data(), 7, 0);
    FillWords(words.data(), 7, -3);
    EXPECT_EQ(words[0], 1);
}

TEST(PackedKernels, StridedFillWidthFiveAndHeightZero) {
    U16 buf(5, 40000);
    const U16 mask = {30000, 30000, 30000, 30000, 30000};
    FlagScope mmx(true);
    // Width 5, step 1 and row steps of 5; height 0 must touch no sample.
    FillMasked16Strided(buf.data(), 1000, mask.data(), 5, 0, 1, 5, 5);
    EXPECT_EQ(buf, U16(5, 40000));
    FillMasked16Strided(buf.data(), 1000, mask.data(), 5, 1, 1, 5, 5);
    EXPECT_EQ(buf[0], PackedArithmetic::Lerp16(40000, 1000, 30000));
    for (int i = 1; i < 5; ++i) EXPECT_EQ(buf[i], PackedArithmetic::PackedMaskedLerp16(40000, 1000, 30000));
    EXPECT_NE(buf[0], buf[1]);
}

// ------------------------------ randomised: forms against each other

enum class MaskKind { Empty, Full, Random, Extremes, Mixed };

// The 16-bit mask sample at index i for each kind. The kind changes how many values are drawn from
// rng, so it also changes every later value of the same stream.
std::uint16_t MaskSample16(MaskKind kind, std::mt19937& rng, int i) {
    switch (kind) {
        case MaskKind::Empty: return 0;
        case MaskKind::Full: return 65535;
        case MaskKind::Random: return static_cast<std::uint16_t>(rng());
        case MaskKind::Extremes: return (rng() & 1) ? 65535 : 0;
        case MaskKind::Mixed: {  // whole groups of 4 empty, full or random
            // i / 4 gives every run of four samples the same g; the top two bits of the 32-bit
            // product pick 0..3, so a group is empty for 0, full for 1 and per-sample random for 2
            // or 3.
            std::uint32_t g = (static_cast<std::uint32_t>(i) / 4 * 2654435761u) >> 30;
            return g == 0 ? 0 : g == 1 ? 65535 : static_cast<std::uint16_t>(rng());
        }
    }
    // Reached by no listed kind; it gives every path a return value.
    return 0;
}

struct Buffers {
    U16 a, b, m;  // destination, source, mask (16-bit)
    U8 a8, b8, m8;
};

Buffers MakeBuffers(std::size_t size, MaskKind kind, std::mt19937& rng) {
    // Six buffers of size samples each; the 16-bit and 8-bit values are drawn in turn from one
    // stream.
    Buffers r{U16(size), U16(size), U16(size), U8(size), U8(size), U8(size)};
    for (std::size_t i = 0; i < size; ++i) {
        r.a[i] = static_cast<std::uint16_t>(rng());
        r.b[i] = static_cast<std::uint16_t>(rng());
        r.m[i] = MaskSample16(kind, rng, static_cast<int>(i));
        r.a8[i] = static_cast<std::uint8_t>(rng());
        r.b8[i] = static_cast<std::uint8_t>(rng());
        // The 8-bit mask is the high byte of the 16-bit one, so Empty, Full and the groups of
        // Mixed keep their meaning at 8 bits.
        r.m8[i] = static_cast<std::uint8_t>(r.m[i] >> 8);
    }
    return r;
}

// Runs one kernel call on copies through two forms and compares the results.
template <class F16>
void ExpectSameOn16(const Buffers& in, F16 run, const char* what) {
    // Both runs start from the same destination; source and mask are shared and must only be read.
    // run's first argument chooses the form: false for the reference, true for the one under test.
    U16 x = in.a, y = in.a;
    run(false, x.data(), in.b.data(), in.m.data());
    run(true, y.data(), in.b.data(), in.m.data());
    // Index of the first differing sample, reported on failure; it equals the size when the
    // buffers match.
    auto at = std::mismatch(x.begin(), x.end(), y.begin()).first - x.begin();
    ASSERT_TRUE(x == y) << what << ": first difference at sample " << at;
}
template <class F8>
void ExpectSameOn8(const Buffers& in, F8 run, const char* what) {
    U8 x = in.a8, y = in.a8;
    run(false, x.data(), in.b8.data(), in.m8.data());
    run(true, y.data(), in.b8.data(), in.m8.data());
    auto at = std::mismatch(x.begin(), x.end(), y.begin()).first - x.begin();
    ASSERT_TRUE(x == y) << what << ": first difference at byte " << at;
}

#if defined(VQ_HAVE_PACKED_SSE2)

TEST(PackedKernels, Sse2MatchesPortablePackedForm) {
    // Fixed seed, so a failing round repeats exactly.
    std::mt19937 rng(12345);
    const MaskKind kinds[] = {MaskKind::Empty, MaskKind::Full, MaskKind::Random,
                              MaskKind::Extremes, MaskKind::Mixed};
    // 4096 samples for up to 512 groups of 8, plus room for the start offset (up to 7) and the
    // source and mask shifts added below.
    const std::size_t size = 4096 + 64;
    for (int round = 0; round < 40; ++round) {
        MaskKind kind = kinds[round % 5];
        Buffers in = MakeBuffers(size, kind, rng);
        // 1 to 512 groups, so odd counts and the full block of 4096 samples both occur.
        const int groups = 1 + static_cast<int>(rng() % 512);  // odd counts too
        const int off = static_cast<int>(rng() % 8);            // unaligned starts
        const int width = 1 + static_cast<int>(rng() % 64);
        const int height = static_cast<int>(rng() % 9);
        const int count = static_cast<int>(rng() % 4000);
        const auto c16 = static_cast<std::uint16_t>(rng());
        // Weight 1..65534, leaving out the exact ends, which have their own test.
        const auto w16 = static_cast<std::uint16_t>(1 + rng() % 65534);
        const auto c8 = static_cast<std::uint8_t>(rng()), w8 = static_cast<std::uint8_t>(rng());
        SCOPED_TRACE(::testing::Message() << "round " << round << " groups " << groups << " off "
                                          << off << " width " << width << " height " << height);
        using P = bool;
// Calls the SSE2 form when fast is set and the portable packed form otherwise, with the same
// arguments.
#define BOTH(name, ...) (fast ? PackedFormSse2::name(__VA_ARGS__) : PackedForm::name(__VA_ARGS__))
        ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t*, const std::uint16_t*) {
            BOTH(LerpToColor16, d + off, c16, w16, groups); }, "LerpToColor16");
        ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t* s, const std::uint16_t*) {
            BOTH(LerpToSource16, d + off, s + 3, w16, groups); }, "LerpToSource16");
        ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t*, const std::uint16_t* m) {
            BOTH(LerpToColorMasked16, d + off, c16, m + off, groups); }, "LerpToColorMasked16");
        ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t* s, const std::uint16_t* m) {
            BOTH(LerpToSourceMasked16, d + off, s + 1, m + off, groups); }, "LerpToSourceMasked16");
        ExpectSameOn8(in, [&](P fast, std::uint8_t* d, const std::uint8_t*, const std::uint8_t*) {
            BOTH(LerpToColor8, d + off, c8, w8, groups); }, "LerpToColor8");
        ExpectSameOn8(in, [&](P fast, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t*) {
            BOTH(LerpToSource8, d + off, s + 5, w8, groups); }, "LerpToSource8");
        ExpectSameOn8(in, [&](P fast, std::uint8_t* d, const std::uint8_t*, const std::uint8_t* m) {
            BOTH(LerpToColorMasked8, d + off, c8, m + off, groups); }, "LerpToColorMasked8");
        ExpectSameOn8(in, [&](P fast, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* m) {
            BOTH(LerpToSourceMasked8, d + off, s + 2, m + 7, groups); }, "LerpToSourceMasked8");
        ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t*, const std::uint16_t*) {
            // Scale16ByConstant takes a count of samples (below 4000), not groups.
            BOTH(Scale16ByConstant, d + off, c16, count); }, "Scale16ByConstant");
        ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t*, const std::uint16_t* m) {
            BOTH(Scale16ByMask, d + off, m + 1, count); }, "Scale16ByMask");
        // Rectangles inside a 64-wide block, forwards and backwards, with
        // rows walked downwards and upwards.
        for (int step : {1, -1}) {
            for (int rowDir : {1, -1}) {
                const int rowStep = 64 * rowDir;
                // Walking rows upwards starts on row 63 (sample 4032), and walking backwards
                // starts at column width − 1, so each of the four walks covers the same width x
                // height corner of the 64-wide block.
                const int first = (rowDir > 0 ? 0 : 63 * 64) + (step > 0 ? 0 : width - 1);
                ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t*, const std::uint16_t* m) {
                    BOTH(FillMasked16Strided, d + first, c16, m + first + off, width, height, step,
                         rowStep, rowStep); }, "FillMasked16Strided");
                ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t* s, const std::uint16_t* m) {
                    BOTH(CopyMasked16Strided, d + first, s + first + 1, m + first, width, height,
                         step, rowStep, rowStep, rowStep); }, "CopyMasked16Strided");
            }
        }
        ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t*, const std::uint16_t* m) {
            // Destination rows are 64 apart but mask rows only 63, so the two row steps are read
            // separately.
            BOTH(Scale16ByMaskStrided, d + off, m, width, height, 64, 63); }, "Scale16ByMaskStrided");
        ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t*, const std::uint16_t* m) {
            // Starts on row 63 and climbs with step −64 in both buffers.
            BOTH(Scale16ByMaskStrided, d + 63 * 64, m + 63 * 64 + 1, width, height, -64, -64); },
            "Scale16ByMaskStrided upwards");
#undef BOTH
    }
}

TEST(PackedKernels, Sse2StridedCopyInPlaceShiftMatches) {
    // A copy within one row, source a few samples away: order of the walk matters.
    std::mt19937 rng(7);
    // 90 samples: one row of 63 from index 8, plus room for gaps up to 8 either way.
    Buffers in = MakeBuffers(90, MaskKind::Random, rng);
    for (int step : {1, -1}) {
        for (int gap : {1, 4, 7, 8, -1, -5, -8}) {
            U16 x = in.a, y = in.a;
            // Forwards the walk covers samples 8..70; backwards it starts at 70 and ends at 8.
            int first = step > 0 ? 8 : 8 + 62;
            // Source and destination lie in the same buffer, so a sample may be read before or
            // after it has been written; the SSE2 form must follow the portable form's walk order
            // to give the same result.
            PackedForm::CopyMasked16Strided(x.data() + first, x.data() + first + gap,
                                            in.m.data() + first, 63, 1, step, 0, 0, 0);
            PackedFormSse2::CopyMasked16Strided(y.data() + first, y.data() + first + gap,
                                                in.m.data() + first, 63, 1, step, 0, 0, 0);
            EXPECT_EQ(x, y) << "step " << step << " gap " << gap;
        }
    }
}

#endif  // VQ_HAVE_PACKED_SSE2

#if defined(VQ_HAVE_PACKED_AVX2)

// The AVX2 masked lerps against the portable packed form: every mask kind
// (Mixed puts empty, full and partial groups of 4 into one vector), counts of
// one group, odd counts (a tail for the SSE2 form) and a whole block, unaligned
// starts, in place and out of place (out distinct from base, and out = base).
TEST(PackedKernels, Avx2MaskedLerpsMatchPortablePackedForm) {
    // The form may be built in while the running processor lacks AVX2, so the check happens at run
    // time.
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(4711);
    const MaskKind kinds[] = {MaskKind::Empty, MaskKind::Full, MaskKind::Random, MaskKind::Extremes, MaskKind::Mixed};
    // 1 group, small and odd counts, and 512 groups, a whole 4096-sample block.
    const int counts[] = {1, 2, 3, 5, 37, 511, 512};
    for (MaskKind kind : kinds) {
        for (int groups : counts) {
            Buffers in = MakeBuffers(4096 + 64, kind, rng);
            const int off = static_cast<int>(rng() % 8);
            const auto c16 = static_cast<std::uint16_t>(rng());
            const auto c8 = static_cast<std::uint8_t>(rng());
            SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " groups " << groups
                                              << " off " << off);
            using P = bool;
#define BOTH(name, ...) (fast ? PackedFormAvx2::name(__VA_ARGS__) : PackedForm::name(__VA_ARGS__))
            ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t*, const std::uint16_t* m) {
                BOTH(LerpToColorMasked16, d + off, c16, m + off, groups); }, "LerpToColorMasked16");
            ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t* s, const std::uint16_t* m) {
                BOTH(LerpToSourceMasked16, d + off, s + 1, m + off, groups); }, "LerpToSourceMasked16");
            ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t*, const std::uint16_t* m) {
                // LerpTo…From takes the output first and the base second; passing the same pointer
                // twice is the in-place case.
                BOTH(LerpToColorMasked16From, d + off, d + off, c16, m + off, groups); },
                "LerpToColorMasked16From, out = base");
            ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t* s, const std::uint16_t* m) {
                BOTH(LerpToSourceMasked16From, d + off, d + off, s + 1, m + off, groups); },
                "LerpToSourceMasked16From, out = base");
            // Out of place: base is the source buffer, out keeps its old samples
            // past the groups.
            ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t* s, const std::uint16_t* m) {
                BOTH(LerpToColorMasked16From, d + off, s + 2, c16, m + off, groups); },
                "LerpToColorMasked16From");
            ExpectSameOn16(in, [&](P fast, std::uint16_t* d, const std::uint16_t* s, const std::uint16_t* m) {
                BOTH(LerpToSourceMasked16From, d + off, s + 2, m + 5, m + off, groups); },
                "LerpToSourceMasked16From");
            ExpectSameOn8(in, [&](P fast, std::uint8_t* d, const std::uint8_t*, const std::uint8_t* m) {
                BOTH(LerpToColorMasked8, d + off, c8, m + off, groups); }, "LerpToColorMasked8");
            ExpectSameOn8(in, [&](P fast, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* m) {
                BOTH(LerpToSourceMasked8, d + off, s + 2, m + 7, groups); }, "LerpToSourceMasked8");
            ExpectSameOn8(in, [&](P fast, std::uint8_t* d, const std::uint8_t*, const std::uint8_t* m) {
                // Destination and source are the same bytes.
                BOTH(LerpToSourceMasked8, d + off, d + off, m + off, groups); }, "LerpToSourceMasked8, dst = src");
#undef BOTH
        }
    }
}

#endif  // VQ_HAVE_PACKED_AVX2

TEST(PackedKernels, BackwardStridedWalkMirrorsTheForwardOne) {
    std::mt19937 rng(99);
    for (MaskKind kind : {MaskKind::Random, MaskKind::Mixed, MaskKind::Extremes}) {
        Buffers in = MakeBuffers(64 * 4, kind, rng);
        for (int width : {1, 3, 4, 5, 13, 64}) {
            for (bool packed : {false, true}) {
                FlagScope flags(packed);
                // Each run works on its own copies of all four buffers, because mirroring rewrites
                // source and mask.
                U16 fwd = in.a, bwd = in.a, src = in.b, mask = in.m;
                // A 4-row rectangle of width samples, rows 64 apart, walked left to right.
                CopyMasked16Strided(fwd.data(), src.data(), mask.data(), width, 4, 1, 64, 64, 64);
                // Mirror each row's first `width` samples and walk it backwards.
                auto mirror = [&](U16& v) {
                    for (int y = 0; y < 4; ++y) std::reverse(v.begin() + 64 * y, v.begin() + 64 * y + width);
                };
                // Comma operators: the three buffers are mirrored one after another.
                mirror(bwd), mirror(src), mirror(mask);
                // Starts at the mirrored first sample and walks leftwards. Matching the forward
                // result means a sample's treatment, packed grouping included, follows its place
                // along the walk, not its address.
                CopyMasked16Strided(bwd.data() + width - 1, src.data() + width - 1,
                                    mask.data() + width - 1, width, 4, -1, 64, 64, 64);
                // Mirrors the result back so it can be compared with the forward walk sample by
                // sample.
                mirror(bwd);
                ASSERT_EQ(fwd, bwd) << "width " << width << " packed " << packed;
            }
        }
    }
}

TEST(PackedKernels, PublicKernelsFollowTheFlag) {
    std::mt19937 rng(3);
    Buffers in = MakeBuffers(4096, MaskKind::Random, rng);
    for (bool mmx : {false, true}) {
        FlagScope flags(mmx);
        U16 viaFlag = in.a, direct = in.a;
        // The unqualified kernels dispatch on the flags; 512 groups cover the whole 4096-sample
        // buffer.
        LerpToSourceMasked16(viaFlag.data(), in.b.data(), in.m.data(), 512);
        // A 61-wide, 64-high rectangle, leaving the last three columns of each row unwritten.
        Scale16ByMaskStrided(viaFlag.data(), in.m.data(), 61, 64, 64, 64);
        // With the flags set, the expected route is the portable packed form; otherwise it is the
        // scalar form.
        if (mmx) {
            PackedForm::LerpToSourceMasked16(direct.data(), in.b.data(), in.m.data(), 512);
            PackedForm::Scale16ByMaskStrided(direct.data(), in.m.data(), 61, 64, 64, 64);
        } else {
            ScalarForm::LerpToSourceMasked16(direct.data(), in.b.data(), in.m.data(), 512);
            ScalarForm::Scale16ByMaskStrided(direct.data(), in.m.data(), 61, 64, 64, 64);
        }
        EXPECT_EQ(viaFlag, direct) << mmx;
    }
}

// The out-of-place masked lerps leave in out what the in-place ones leave in
// a buffer that held base, in every form, over every mask kind, and in place
// when out is base; untouched samples past the groups stay as they were.
TEST(PackedKernels, OutOfPlaceMaskedLerpsMatchTheInPlaceOnes) {
    // The four 16-bit masked lerps of one form, as function pointers, so one loop checks every
    // form.
    struct Form {
        const char* name;
        void (*colour)(std::uint16_t*, std::uint16_t, const std::uint16_t*, int);
        void (*source)(std::uint16_t*, const std::uint16_t*, const std::uint16_t*, int);
        void (*colourFrom)(std::uint16_t*, const std::uint16_t*, std::uint16_t, const std::uint16_t*, int);
        void (*sourceFrom)(std::uint16_t*, const std::uint16_t*, const std::uint16_t*, const std::uint16_t*, int);
    };
    const Form forms[] = {
        {"scalar", ScalarForm::LerpToColorMasked16, ScalarForm::LerpToSourceMasked16,
         ScalarForm::LerpToColorMasked16From, ScalarForm::LerpToSourceMasked16From},
        {"packed", PackedForm::LerpToColorMasked16, PackedForm::LerpToSourceMasked16,
         PackedForm::LerpToColorMasked16From, PackedForm::LerpToSourceMasked16From},
#if defined(VQ_HAVE_PACKED_SSE2)
        {"sse2", PackedFormSse2::LerpToColorMasked16, PackedFormSse2::LerpToSourceMasked16,
         PackedFormSse2::LerpToColorMasked16From, PackedFormSse2::LerpToSourceMasked16From},
#endif
    };
    std::mt19937 rng(2024);
    const MaskKind kinds[] = {MaskKind::Empty, MaskKind::Full, MaskKind::Random, MaskKind::Extremes, MaskKind::Mixed};
    for (int round = 0; round < 20; ++round) {
        Buffers in = MakeBuffers(4096 + 16, kinds[round % 5], rng);
        // The first five rounds run the whole block once per mask kind; later rounds pick 1..512
        // groups.
        const int groups = round < 5 ? 512 : 1 + static_cast<int>(rng() % 512);
        const int off = static_cast<int>(rng() % 8);
        const auto c = static_cast<std::uint16_t>(rng());
        for (const Form& f : forms) {
            SCOPED_TRACE(::testing::Message() << f.name << " round " << round << " groups " << groups);
            // outOfPlace starts filled with 0x5A5A, so any write outside the groups shows; same is
            // both the output and the base.
            U16 inPlace = in.a, outOfPlace(in.a.size(), 0x5A5A), same = in.a;
            f.colour(inPlace.data() + off, c, in.m.data() + off, groups);
            f.colourFrom(outOfPlace.data() + off, in.a.data() + off, c, in.m.data() + off, groups);
            f.colourFrom(same.data() + off, same.data() + off, c, in.m.data() + off, groups);
            // Only the 8·groups samples from off on are compared, because outOfPlace holds the
            // marker elsewhere.
            const auto span = [&](const U16& v) { return U16(v.begin() + off, v.begin() + off + 8 * groups); };
            EXPECT_EQ(span(inPlace), span(outOfPlace)) << "colour";
            // In place, the whole buffer, not just the span, must match the in-place kernel.
            EXPECT_EQ(inPlace, same) << "colour in place";
            // The sample just past the last group must keep its marker.
            EXPECT_EQ(outOfPlace[off + 8 * groups], 0x5A5A) << "colour past the groups";

            // Commas again: the three buffers are reset before the source variants run.
            inPlace = in.a, outOfPlace.assign(in.a.size(), 0x5A5A), same = in.a;
            f.source(inPlace.data() + off, in.b.data() + 3, in.m.data() + off, groups);
            f.sourceFrom(outOfPlace.data() + off, in.a.data() + off, in.b.data() + 3, in.m.data() + off, groups);
            f.sourceFrom(same.data() + off, same.data() + off, in.b.data() + 3, in.m.data() + off, groups);
            EXPECT_EQ(span(inPlace), span(outOfPlace)) << "source";
            EXPECT_EQ(inPlace, same) << "source in place";
            EXPECT_EQ(outOfPlace[off + 8 * groups], 0x5A5A) << "source past the groups";
        }
    }
}

}  // namespace
