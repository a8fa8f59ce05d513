/*
 * Checks the pixel codec kernels against slow references and hand-worked byte examples. The
 * kernels cover change-mask coding (a bit per sample, set where the value changes, followed by the
 * new values), least-significant-bit-first packing of biased differences, quadrant copies,
 * uniformity tests, and running sums that rebuild samples from codes with optional escapes. Each
 * AVX2 form is compared with the portable form on the same random inputs, and these tests are
 * skipped when the CPU lacks AVX2. Many buffers are sized to exactly what a kernel may read or
 * write, so that the address sanitizer flags an overrun, and destinations are pre-filled with
 * marker values to show which bytes a kernel leaves alone. The 16-bit mask, size and uniformity
 * calls take their length in bytes, so they are passed 2 * n for n samples.
 */
#include "engine/pixels/codec_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/err.h"
#include "engine/pixels/block_arith_kernels.h"

namespace {

using namespace VQ;
using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;

// ---------------------------------------------------------- change masks

TEST(CodecKernels, EveryMaskStepMatchesBitByBitExpansion) {
    // Distinct values 100 to 115 make each consumed value identifiable, so a step that takes the
    // wrong value, or too many, shows in its output.
    Bytes values(16);
    for (int i = 0; i < 16; ++i) values[i] = static_cast<std::uint8_t>(100 + i);
    // Every possible mask byte is tried. A step expands one mask byte into eight samples and
    // carries the running value cur in and out by reference.
    for (unsigned k = 0; k < 256; ++k) {
        std::uint8_t out8[8], cur8 = 42;
        std::uint16_t out16[8], cur16 = 4242;
        const std::uint8_t* end8 = kExpandMask8Steps[k](out8, values.data(), cur8);
        const std::uint8_t* end16 = kExpandMask16Steps[k](out16, values.data(), cur16);
        std::uint8_t want8 = 42;
        std::uint16_t want16 = 4242;
        int used = 0;
        for (int j = 0; j < 8; ++j) {
            // Bits are read from the most significant down, so sample j's bit is 0x80 >> j. For k
            // = 0xA0, samples 0 and 2 take values: out8 is 100 100 101 101 101 101 101 101, and
            // the 16-bit run takes the little-endian pairs 0x6564, then 0x6766.
            if (k & (0x80u >> j)) {
                want8 = values[used];
                want16 = static_cast<std::uint16_t>(values[2 * used] | values[2 * used + 1] << 8);
                ++used;
            }
            ASSERT_EQ(out8[j], want8) << "k=" << k << " j=" << j;
            ASSERT_EQ(out16[j], want16) << "k=" << k << " j=" << j;
        }
        // The last sample of the step becomes the running value for the next mask byte. The
        // returned pointer sits just past the values consumed: one byte per set bit, or two for
        // the 16-bit form.
        EXPECT_EQ(cur8, want8);
        EXPECT_EQ(cur16, want16);
        EXPECT_EQ(end8 - values.data(), std::popcount(k)) << k;
        EXPECT_EQ(end16 - values.data(), 2 * std::popcount(k)) << k;
    }
}

TEST(CodecKernels, MaskRunWithClearFirstBitStartsFromZero) {
    const Bytes mask = {0x10, 0x00, 0xA0};  // samples 3, 16 and 18 take values
    const Bytes values = {7, 8, 9};
    // The 0xEE fill shows that samples before the first set bit are written as zero, not left as
    // they were.
    Bytes out(19, 0xEE);
    const std::uint8_t* end = ExpandMaskRun8(19, values.data(), mask.data(), out.data());
    EXPECT_EQ(end, values.data() + 3);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 9}));
    // CountMaskValues counts set bits among the first n only, which is the number of value bytes a
    // run of n samples needs.
    EXPECT_EQ(CountMaskValues(19, mask.data()), 3);
    EXPECT_EQ(CountMaskValues(18, mask.data()), 2);  // bit of sample 18 is past n
}

TEST(CodecKernels, MaskEncodeByteExamples) {
    // The 4 x 2 region 5 5 5 9 / 9 9 9 9.
    const Bytes region = {5, 5, 5, 9, 9, 9, 9, 9};
    Bytes out(16, 0xEE);
    int maskSize = -1;
    // Changes at samples 0 and 3 give mask 0x80 | 0x10 = 0x90, followed by the values 5 and 9.
    // That is three bytes in all, of which the mask is one, reported through the optional maskSize
    // argument.
    EXPECT_EQ(MaskEncode8(8, region.data(), out.data(), &maskSize), 3);
    EXPECT_EQ(maskSize, 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0x90, 0x05, 0x09}));
    // MaskSize8 gives the encoded length without writing anything.
    EXPECT_EQ(MaskSize8(8, region.data()), 3);

    // Eight words with changes at samples 0, 3 and 7 give mask 0x91. Each new value follows as two
    // bytes, low byte first, so 0x0901 is stored as 01 09. The length 16 is in bytes.
    const Words region16 = {0x0505, 0x0505, 0x0505, 0x0909, 0x0909, 0x0909, 0x0909, 0x0901};
    EXPECT_EQ(MaskEncode16(16, region16.data(), out.data()), 7);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 7), (Bytes{0x91, 0x05, 0x05, 0x09, 0x09, 0x01, 0x09}));
    EXPECT_EQ(MaskSize16(16, region16.data()), 7);

    // Unused bits of the last mask byte stay clear.
    const Bytes odd = {1, 2, 3};
    // Three samples, all changing, give mask 0xE0 plus three values. Bits 3 to 7 of the mask byte
    // are written as zero, replacing the 0xEE already in the buffer.
    EXPECT_EQ(MaskEncode8(3, odd.data(), out.data()), 4);
    EXPECT_EQ(out[0], 0xE0);
}

TEST(CodecKernels, MaskRoundTripsOverRandomRuns) {
    // A fixed seed makes the random runs the same on every run of the test.
    std::mt19937 rng(5);
    // Lengths on both sides of whole mask bytes (8, 64, 1024) exercise the partial last mask byte.
    for (int n : {1, 2, 7, 8, 9, 63, 64, 65, 1023, 1024, 4096}) {
        Bytes s8(n);
        Words s16(n);
        for (int i = 0; i < n; ++i) {
            // Two samples in three repeat the one before, so runs of equal values are common and
            // the mask has both set and clear bits.
            bool keep = i > 0 && rng() % 3 != 0;
            s8[i] = keep ? s8[i - 1] : static_cast<std::uint8_t>(rng());
            s16[i] = keep ? s16[i - 1] : static_cast<std::uint16_t>(rng());
        }
        // These buffers fit the worst case, every sample changing: one mask bit per sample rounded
        // up to bytes, plus every value.
        Bytes p8(n + (n + 7) / 8), p16(2 * n + (n + 7) / 8);
        int size8 = MaskEncode8(n, s8.data(), p8.data());
        int size16 = MaskEncode16(2 * n, s16.data(), p16.data());
        EXPECT_EQ(size8, MaskSize8(n, s8.data()));
        EXPECT_EQ(size16, MaskSize16(2 * n, s16.data()));
        Bytes d8(n);
        Words d16(n);
        // The decoders get only the encoded length, so each must find everything it needs within
        // the bytes the encoder produced.
        MaskDecode8(n, p8.data(), static_cast<std::size_t>(size8), d8.data());
        MaskDecode16(2 * n, p16.data(), static_cast<std::size_t>(size16), d16.data());
        EXPECT_EQ(d8, s8) << n;
        EXPECT_EQ(d16, s16) << n;

        // Two-level payload: the mask bytes coded by the 8-bit mask coder.
        const int c = (n + 7) / 8;
        // Room for the two-byte length, the worst-case coding of c mask bytes, and all the 16-bit
        // values.
        Bytes two(2 + c + (c + 7) / 8 + 2 * n);
        // The first c bytes of p16 are its mask, and they are coded after the two-byte header.
        int q = MaskEncode8(c, p16.data(), two.data() + 2);
        // The coded length q goes in front, low byte first.
        two[0] = static_cast<std::uint8_t>(q);
        two[1] = static_cast<std::uint8_t>(q >> 8);
        // The 16-bit values (all of p16 after its mask) follow the coded mask unchanged.
        std::copy(p16.begin() + c, p16.begin() + size16, two.begin() + 2 + q);
        Words t16(n);
        // The payload length is the header's 2 bytes, plus the coded mask's q, plus the size16 - c
        // value bytes.
        MaskDecodeTwoLevel16(2 * n, two.data(), static_cast<std::size_t>(2 + q + size16 - c), t16.data());
        EXPECT_EQ(t16, s16) << n;
    }
}

TEST(CodecKernels, TwoLevelMaskByteExample) {
    // 64 samples of 1 with a 2 at sample 9: mask bytes 80 60 00 00 00 00 00 00,
    // coded as the mask-of-mask E0 and the mask bytes 80 60 00.
    const Bytes payload = {0x04, 0x00, 0xE0, 0x80, 0x60, 0x00, 0x01, 0x02, 0x01};
    Bytes out(64);
    // The leading 04 00 is Q = 4, the coded mask's length. After it, 0x60 sets bits 1 and 2 of the
    // second mask byte (samples 9 and 10), which take the values 2 and 1 after sample 0 takes 1.
    MaskDecodeTwoLevel8(64, payload.data(), payload.size(), out.data());
    Bytes want(64, 1);
    want[9] = 2;
    EXPECT_EQ(out, want);
}

TEST(CodecKernels, ShortMaskPayloadsAreBadData) {
    struct Case {
        const char* what;
        bool twoLevel;
        int n;
        Bytes payload;
    };
    // Each payload is too short for what its header or mask asks. With Q = 3, the mask-of-mask
    // 0xE0 still needs a third value; with Q = 9, only seven bytes follow; and 0x90 promises two
    // values where at most one is given.
    const Case cases[] = {
        {"empty", false, 8, {}},
        {"mask only", false, 8, {0x90}},
        {"one value missing", false, 8, {0x90, 5}},
        {"mask cut short", false, 16, {0x80}},
        {"no Q", true, 64, {0x04}},
        {"Q beyond payload", true, 64, {0x09, 0x00, 0xE0, 0x80, 0x60, 0x00, 0x01, 0x02, 0x01}},
        {"coded mask values short", true, 64, {0x03, 0x00, 0xE0, 0x80, 0x60, 0x00, 0x01, 0x02}},
        {"sample values short", true, 64, {0x04, 0x00, 0xE0, 0x80, 0x60, 0x00, 0x01, 0x02}},
        {"huge Q", true, 4096, {0xFF, 0xFF, 0x80}},
    };
    for (const auto& t : cases) {
        Bytes out8(t.n, 0);
        Words out16(t.n, 0);
        // The 8-bit decoders must throw exactly ErrBadData, and a decode that returns normally
        // counts as a failure.
        try {
            if (t.twoLevel)
                MaskDecodeTwoLevel8(t.n, t.payload.data(), t.payload.size(), out8.data());
            else
                MaskDecode8(t.n, t.payload.data(), t.payload.size(), out8.data());
            ADD_FAILURE() << t.what << ": no error";
        } catch (Err e) {
            EXPECT_EQ(e, ErrBadData) << t.what;
        }
        // 16-bit values need twice the bytes: every 8-bit short case stays short.
        EXPECT_THROW(t.twoLevel ? MaskDecodeTwoLevel16(2 * t.n, t.payload.data(), t.payload.size(), out16.data())
                                : MaskDecode16(2 * t.n, t.payload.data(), t.payload.size(), out16.data()),
                     Err)
            << t.what;
    }
}

// ------------------------------------------------------------- bit packing

TEST(CodecKernels, PackDeltasByteExample) {
    // Differences of 5 5 5 9 / 9 9 9 9 in delta order, width 3.
    const std::int32_t diffs[] = {0, 0, 4, 4, 0, 0, 0};
    // PackDeltas8(4, 2, ...) packs 4 * 2 - 1 = 7 differences. Width 3 gives bias 2^2 - 1 = 3, so
    // the codes are 3 3 7 7 3 3 3, written least significant bit first.
    Bytes out(8, 0xEE);
    EXPECT_EQ(PackDeltas8(4, 2, diffs, out.data(), 3), 3);
    // Codes 0 and 1 give bits 1 1 0 1 1 0, and the low two bits of code 2 complete the byte: 1 + 2
    // + 8 + 16 + 64 + 128 = 0xDB. The 21 bits round up to three bytes.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0xDB, 0xBF, 0x0D}));
    std::fill(out.begin(), out.end(), 0xEE);
    // The 16-bit packer rounds up to whole 16-bit words: 21 bits take two words, so a zero fourth
    // byte is written.
    EXPECT_EQ(PackDeltas16(4, 2, diffs, out.data(), 3), 4);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0xDB, 0xBF, 0x0D, 0x00}));
}

TEST(CodecKernels, UnpackPlanarCodesExample) {
    // Fifteen 4-bit codes: seven of them after the last whole group of eight.
    const Bytes packed = {0xAA, 0xBA, 0xBB, 0x77, 0x77, 0x77, 0x77, 0x0F};
    Bytes codes(15);
    // Codes come from the low nibble first: 0xBA yields 10, then 11, and the final 0x0F yields 15
    // with its high nibble unused.
    UnpackBits8<4>(codes.data(), packed.data(), 15);
    EXPECT_EQ(codes, (Bytes{10, 10, 10, 11, 11, 11, 7, 7, 7, 7, 7, 7, 7, 7, 15}));
}

TEST(CodecKernels, GetBits16Table) {
    // GetBits16 reads w bits from bit position p over little-endian 16-bit words, with the first
    // word in the low bits.
    const Bytes words = {0x34, 0x12, 0xCD, 0xAB};  // 0x1234, 0xABCD
    struct Case { int p, w; std::uint32_t want; };
    const Case cases[] = {{0, 16, 0x1234}, {0, 4, 0x4}, {12, 4, 0x1}, {12, 8, 0xD1},
                          {15, 1, 0}, {15, 2, 0x2}, {8, 15, 0x5CD12}, {4, 12, 0x123}};
    // Expected values are masked to w bits. For p = 8, w = 15, the bits come from 0x12 and the low
    // seven bits of 0xCD: 0x5CD12 & 0x7FFF = 0x4D12. For p = 15, w = 2, bit 15 of 0x1234 is 0 and
    // bit 0 of 0xABCD is 1, giving 2.
    for (const auto& t : cases) EXPECT_EQ(GetBits16(words.data(), t.p, t.w), t.want & ((1u << t.w) - 1)) << t.p << "," << t.w;
    // Only the first word is read when the code ends inside it.
    const std::uint8_t oneWord[2] = {0xFF, 0x7F};
    // With only two bytes, bits 1 to 15 of 0x7FFF are 0x3FFF, and any read of a second word would
    // run past the array.
    EXPECT_EQ(GetBits16(oneWord, 1, 15), 0x3FFFu);
}

TEST(CodecKernels, PackAndUnpackRoundTripEveryWidthAndTail) {
    std::mt19937 rng(11);
    for (int b = 1; b <= 15; ++b) {
        for (int n : {1, 2, 8, 9, 16, 17, 23, 24, 32, 33, 4096}) {
            // PackDeltas takes the sample count n and packs n - 1 differences.
            const int count = n - 1;
            std::vector<std::int32_t> diffs(count);
            // A bias of 2^(b-1) - 1 maps differences in [-bias, 2^b - 1 - bias] onto codes 0 to
            // 2^b - 1. For b = 3, that maps -3..4 onto 0..7.
            const std::int32_t bias = (1 << (b - 1)) - 1;
            for (auto& d : diffs) d = static_cast<std::int32_t>(rng() % (1u << b)) - bias;
            // Exact-size buffers: ASan catches a read past the stream.
            const std::size_t bytes16 = 2 * ((static_cast<std::size_t>(count) * b + 15) / 16);
            Bytes packed16(bytes16);
            ASSERT_EQ(PackDeltas16(n, 1, diffs.data(), packed16.data(), b), static_cast<int>(bytes16));
            Words codes16(count);
            kUnpackBits16[b](codes16.data(), packed16.data(), count);
            for (int i = 0; i < count; ++i) ASSERT_EQ(codes16[i], diffs[i] + bias) << b << " " << n << " " << i;
            // 8-bit packing is tested only for widths up to 7.
            if (b > 7) continue;
            const std::size_t bytes8 = (static_cast<std::size_t>(count) * b + 7) / 8;
            Bytes packed8(bytes8);
            // The shape 1 by n gives the same n - 1 codes that n by 1 gives above.
            ASSERT_EQ(PackDeltas8(1, n, diffs.data(), packed8.data(), b), static_cast<int>(bytes8));
            Bytes codes8(count);
            kUnpackBits8[b](codes8.data(), packed8.data(), count);
            for (int i = 0; i < count; ++i) ASSERT_EQ(codes8[i], diffs[i] + bias) << b << " " << n << " " << i;
        }
    }
}

// ------------------------------------------------------------------ quadrants

TEST(CodecKernels, FixedAndGenericQuadrantMergesAgree) {
    std::mt19937 rng(2);
    for (int side : {8, 16, 32, 64}) {
        // For these power-of-two sides, q is exactly a quarter of the samples, so all four
        // quadrants have equal size.
        const int n = side * side, q = n / 4;
        Bytes quad8(q);
        Words quad16(q);
        for (int i = 0; i < q; ++i) {
            quad8[i] = static_cast<std::uint8_t>(rng());
            quad16[i] = static_cast<std::uint16_t>(rng());
        }
        for (int qy = 0; qy < 2; ++qy) {
            for (int qx = 0; qx < 2; ++qx) {
                // Both destinations start as 0x55, so the two merge forms must agree on the
                // samples they leave as well as the ones they write.
                Bytes a8(n, 0x55), b8(n, 0x55);
                Words a16(n, 0x5555), b16(n, 0x5555);
                MergeQuadrant8(side, side, qx, qy, a8.data(), quad8.data());
                MergeQuadrant8Any(side, side, qx, qy, b8.data(), quad8.data());
                MergeQuadrant16(side, side, qx, qy, a16.data(), quad16.data());
                MergeQuadrant16Any(side, side, qx, qy, b16.data(), quad16.data());
                EXPECT_EQ(a8, b8) << side;
                EXPECT_EQ(a16, b16) << side;
                Bytes back8(q);
                Words back16(q);
                // Extracting the same quadrant must return the merged samples in the same order.
                ExtractQuadrant8(side, side, qx, qy, a8.data(), back8.data());
                ExtractQuadrant16(side, side, qx, qy, a16.data(), back16.data());
                EXPECT_EQ(back8, quad8);
                EXPECT_EQ(back16, quad16);
                // A top quadrant (qy 0) is checked against the last sample and a bottom one
                // against the first, and neither of these lies in the merged quadrant.
                EXPECT_EQ(a8[qy ? 0 : n - 1], 0x55);  // the opposite corner is untouched
            }
        }
    }
}

TEST(CodecKernels, QuadrantCopiesOfSmallAndOddRegions) {
    // 6 x 4 region, samples = index; bottom-right quadrant is 3 x 2.
    Bytes region(24);
    for (int i = 0; i < 24; ++i) region[i] = static_cast<std::uint8_t>(i);
    Bytes quad(6);
    // Quadrant (1, 1) of a 6 x 4 region covers columns 3 to 5 of rows 2 and 3, which are samples
    // 15 to 17 and 21 to 23.
    ExtractQuadrant8(6, 4, 1, 1, region.data(), quad.data());
    EXPECT_EQ(quad, (Bytes{15, 16, 17, 21, 22, 23}));
    // Odd sizes stay inside the region (ASan checks the bounds).
    Bytes odd(5 * 3), small(2);
    // A two-sample buffer holds the bottom-right quadrant of a 5 x 3 region in both directions of
    // copy.
    ExtractQuadrant8(5, 3, 1, 1, odd.data(), small.data());
    MergeQuadrant8(5, 3, 1, 1, odd.data(), small.data());
    Bytes none(1, 9);
    // A 1 x 1 region has an empty bottom-right quadrant, so the merge writes nothing and the 9
    // remains.
    MergeQuadrant8(1, 1, 1, 1, none.data(), small.data());
    EXPECT_EQ(none[0], 9);
}

// ----------------------------------------------------------------- uniformity

TEST(CodecKernels, UniformityTests) {
    for (int n : {1, 2, 63, 64, 65, 4096}) {
        // Runs of 200 and of 0xC8C8 are uniform at every length, including a single sample.
        Bytes s8(n, 200);
        Words s16(n, 0xC8C8);
        EXPECT_TRUE(IsUniform8(n, s8.data()));
        EXPECT_TRUE(IsUniform16(2 * n, s16.data()));
        EXPECT_TRUE(HasEqualBytes16(s16.data(), n));
        // A single sample has no other position to change.
        if (n < 2) continue;
        for (int at : {1, n / 2, n - 1}) {
            Bytes d8 = s8;
            Words d16 = s16;
            // Changing one sample at the start, middle or end makes the run non-uniform. 0xC9C9
            // still has equal bytes in every word, so HasEqualBytes16 stays true until 0xC9C8
            // splits them.
            d8[at] = 201;
            d16[at] = 0xC9C9;
            EXPECT_FALSE(IsUniform8(n, d8.data())) << n << " " << at;
            EXPECT_FALSE(IsUniform16(2 * n, d16.data())) << n << " " << at;
            EXPECT_TRUE(HasEqualBytes16(d16.data(), n));
            d16[at] = 0xC9C8;
            EXPECT_FALSE(HasEqualBytes16(d16.data(), n)) << n << " " << at;
        }
    }
    // In 0x0001 the high byte 0 differs from the low byte 1, so a single word fails.
    const Words lowDiffers = {0x0001};
    EXPECT_FALSE(HasEqualBytes16(lowDiffers.data(), 1));
}

// ----------------------------------------------- word-wide and vector paths

// The vector and word-wide routines against one-sample-at-a-time references,
// over lengths around their run sizes (8, 16) and runs of equal samples.
TEST(CodecKernels, VectorRoutinesAgreeWithSampleBySampleReferences) {
    std::mt19937 rng(5);
    for (int count : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 100, 4095}) {
        SCOPED_TRACE(count);
        // There are count + 1 samples, so the row functions below see count codes after a starting
        // sample.
        Bytes s8(static_cast<std::size_t>(count) + 1);
        Words s16(static_cast<std::size_t>(count) + 1);
        for (std::size_t i = 0; i < s8.size(); ++i) {
            const bool repeat = i > 0 && rng() % 3 != 0;
            s8[i] = repeat ? s8[i - 1] : static_cast<std::uint8_t>(rng());
            s16[i] = repeat ? s16[i - 1] : static_cast<std::uint16_t>(rng());
        }
        const int n = count + 1;

        // Change masks and their bit counts.
        Bytes mask8((n + 7) / 8, 0xEE), mask16((n + 7) / 8, 0xEE), want8((n + 7) / 8), want16((n + 7) / 8);
        int changes8 = 0, changes16 = 0;
        for (int i = 0; i < n; ++i) {
            // The reference sets a bit, most significant first, for sample 0 and for each sample
            // that differs from the one before.
            if (i == 0 || s8[i] != s8[i - 1]) want8[i / 8] |= 0x80 >> (i % 8), ++changes8;
            if (i == 0 || s16[i] != s16[i - 1]) want16[i / 8] |= 0x80 >> (i % 8), ++changes16;
        }
        EXPECT_EQ(BuildChangeMask8(n, s8.data(), mask8.data()), changes8);
        EXPECT_EQ(BuildChangeMask16(n, s16.data(), mask16.data()), changes16);
        EXPECT_EQ(mask8, want8);
        EXPECT_EQ(mask16, want16);
        // A mask encoding is the mask bytes plus one value per change, and each value takes two
        // bytes for 16-bit samples.
        EXPECT_EQ(MaskSize8(n, s8.data()), (n + 7) / 8 + changes8);
        EXPECT_EQ(MaskSize16(2 * n, s16.data()), (n + 7) / 8 + 2 * changes16);
        int bits = 0;
        for (std::uint8_t b : s8) bits += std::popcount(b);
        // CountBits counts the set bits over n bytes.
        EXPECT_EQ(CountBits(s8.data(), n), bits);

        // Running sums, plain, planar and with escapes, from row[0] = s[0].
        for (int b : {1, 3, 7}) {
            // Width b has escape code 2^b - 1 and bias 2^(b-1) - 1. For b = 3, the escape is 7 and
            // the bias is 3, so code 5 adds 2.
            const int bias = (1 << (b - 1)) - 1;
            Bytes codes(static_cast<std::size_t>(n));
            // About one code in five is forced to the escape value, so the escaped sums meet
            // escapes often.
            for (auto& c : codes) c = static_cast<std::uint8_t>(rng() % 5 == 0 ? (1 << b) - 1 : rng() % (1u << b));
            Words codes16(codes.begin(), codes.end());
            Bytes escapes(2 * codes.size());
            for (auto& e : escapes) e = static_cast<std::uint8_t>(rng());
            Bytes row(s8.size()), want(s8.size()), planar(s8.size()), wantPlanar(s8.size()), esc(s8.size()), wantEsc(s8.size());
            Words row16(s16.size()), want16r(s16.size()), esc16(s16.size()), wantEsc16(s16.size());
            row[0] = want[0] = planar[0] = wantPlanar[0] = esc[0] = wantEsc[0] = s8[0];
            row16[0] = want16r[0] = esc16[0] = wantEsc16[0] = s16[0];
            std::size_t used = 0, used16 = 0;
            for (int x = 1; x <= count; ++x) {
                const int c = codes[x - 1];
                // The casts make the sums wrap at the sample width, for example 255 + 1 becomes 0
                // for bytes.
                want[x] = static_cast<std::uint8_t>(want[x - 1] + c - bias);
                want16r[x] = static_cast<std::uint16_t>(want16r[x - 1] + c - bias);
                // The planar forms add the step between the same two positions of s8, which serves
                // as the row above. A code equal to the bias therefore repeats the upper row's
                // slope.
                const int up = s8[x] - s8[x - 1];
                wantPlanar[x] = static_cast<std::uint8_t>(wantPlanar[x - 1] + up + c - bias);
                const bool escape = c == (1 << b) - 1;
                // An escape code takes the next escape byte as the sample instead of a sum. The
                // 16-bit form takes two bytes, low byte first, and runs without a row above.
                wantEsc[x] = escape ? escapes[used++] : static_cast<std::uint8_t>(wantEsc[x - 1] + up + c - bias);
                wantEsc16[x] = escape ? static_cast<std::uint16_t>(escapes[used16] | escapes[used16 + 1] << 8)
                                      : static_cast<std::uint16_t>(wantEsc16[x - 1] + c - bias);
                if (escape) used16 += 2;
            }
            AccumulateRow8(row.data(), codes.data(), count, bias);
            AccumulateRow16(row16.data(), codes16.data(), count, bias);
            // The planar form takes the sample count n, not the code count.
            AccumulatePlanarRow8(planar.data(), s8.data(), codes.data(), n, bias);
            // The escaped forms return a pointer just past the last escape they used, and the
            // whole-block test below starts each row from it.
            EXPECT_EQ(AccumulateEscapedRow8(esc.data(), s8.data(), codes.data(), count, b, escapes.data()),
                      escapes.data() + used);
            // A null row above selects the plain running sum.
            EXPECT_EQ(AccumulateEscapedRow16(esc16.data(), nullptr, codes16.data(), count, b, escapes.data()),
                      escapes.data() + used16);
            EXPECT_EQ(row, want) << "width " << b;
            EXPECT_EQ(row16, want16r) << "width " << b;
            EXPECT_EQ(planar, wantPlanar) << "width " << b;
            EXPECT_EQ(esc, wantEsc) << "width " << b;
            EXPECT_EQ(esc16, wantEsc16) << "width " << b;
        }

        // Packing against a bit-by-bit writer, every width.
        for (int b = 1; b <= 15; ++b) {
            Words codes(static_cast<std::size_t>(count));
            for (auto& c : codes) c = static_cast<std::uint16_t>(rng() & ((1u << b) - 1));
            // want16p is whole words of count * b bits, and got16 has eight spare 0xEE bytes past
            // that length.
            Bytes want16p(2 * ((count * b + 15) / 16)), got16(want16p.size() + 8, 0xEE);
            // Bit i of the stream is bit i % b of code i / b, stored at bit i % 8 of byte i / 8,
            // least significant first in both.
            for (int i = 0; i < count * b; ++i)
                if (codes[i / b] >> (i % b) & 1) want16p[i / 8] |= 1 << (i % 8);
            EXPECT_EQ(PackCodes16(codes.data(), count, got16.data(), b), static_cast<int>(want16p.size()));
            EXPECT_EQ(Bytes(got16.begin(), got16.begin() + want16p.size()), want16p) << "width " << b;
            if (b > 7) continue;
            const Bytes codes8(codes.begin(), codes.end());
            Bytes want8p((count * b + 7) / 8), got8(want8p.size() + 8, 0xEE);
            for (int i = 0; i < count * b; ++i)
                if (codes8[i / b] >> (i % b) & 1) want8p[i / 8] |= 1 << (i % 8);
            EXPECT_EQ(PackCodes8(codes8.data(), count, got8.data(), b), static_cast<int>(want8p.size()));
            EXPECT_EQ(Bytes(got8.begin(), got8.begin() + want8p.size()), want8p) << "width " << b;
            // The 8-bit packer must not touch the byte after its output.
            EXPECT_EQ(got8[want8p.size()], 0xEE) << "width " << b;
        }
    }
}

// The AVX2 unpacker gives the portable codes for every width, at lengths
// that end inside a step, and reads no byte past the packed words; the
// padded form gives them too, and counts the escapes among them.
TEST(UnpackBits16Avx2, SameAsPortable) {
    // The test is skipped rather than failed on CPUs without AVX2.
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(31);
    for (int w = 1; w <= 15; ++w) {
        for (int count : {1, 15, 16, 17, 31, 32, 33, 100, 4095, 4096}) {
            // The byte count is count * w bits rounded up to whole 16-bit words. For w = 5 and
            // count 17, 85 bits take six words, or twelve bytes.
            const int bytes = 2 * ((count * w + 15) / 16);
            // Exactly the bytes the codes take, so that a read beyond them trips the sanitizer.
            std::vector<std::uint8_t> packed(static_cast<std::size_t>(bytes));
            for (auto& v : packed) v = static_cast<std::uint8_t>(rng());
            if (count % 3 == 0) std::fill(packed.begin(), packed.end(), 0xFF);  // every code the escape
            std::vector<std::uint16_t> want(count), got(count);
            // The portable table entry for each width is the reference.
            kUnpackBits16[w](want.data(), packed.data(), count);
            kUnpackBits16Avx2[w](got.data(), packed.data(), count);
            EXPECT_EQ(got, want) << "width " << w << " count " << count;
            // The padded form reads within the padding and writes within the overrun.
            packed.resize(packed.size() + kUnpackPadding);
            std::vector<std::uint16_t> padded(static_cast<std::size_t>(count + kUnpackOverrun));
            // Padding of all ones: the codes past the count must not be counted.
            for (std::size_t i = packed.size() - kUnpackPadding; i < packed.size(); ++i) packed[i] = 0xFF;
            // The padded form also returns how many of the first count codes equal the escape 2^w
            // - 1. Because the padding is all ones, a kernel that counted past count would report
            // more.
            EXPECT_EQ(kUnpackPaddedBits16Avx2[w](padded.data(), packed.data(), count),
                      std::count(want.begin(), want.end(), (1 << w) - 1));
            // Only the first count outputs are compared, since the overrun samples may hold
            // anything.
            EXPECT_EQ(std::vector<std::uint16_t>(padded.begin(), padded.begin() + count), want)
                << "padded, width " << w << " count " << count;
        }
    }
}

// The same for the 8-bit unpackers.
TEST(UnpackBits8Avx2, SameAsPortable) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(37);
    for (int w = 1; w <= 7; ++w) {
        for (int count : {1, 31, 32, 33, 63, 64, 65, 100, 4095, 4096}) {
            // 8-bit codes pack into whole bytes: for w = 3, 33 codes take 99 bits, or 13 bytes.
            const int bytes = (count * w + 7) / 8;
            std::vector<std::uint8_t> packed(static_cast<std::size_t>(bytes));
            for (auto& v : packed) v = static_cast<std::uint8_t>(rng());
            if (count % 3 == 0) std::fill(packed.begin(), packed.end(), 0xFF);
            std::vector<std::uint8_t> want(count), got(count);
            kUnpackBits8[w](want.data(), packed.data(), count);
            kUnpackBits8Avx2[w](got.data(), packed.data(), count);
            EXPECT_EQ(got, want) << "width " << w << " count " << count;
            packed.resize(packed.size() + kUnpackPadding);
            std::vector<std::uint8_t> padded(static_cast<std::size_t>(count + kUnpackOverrun));
            for (std::size_t i = packed.size() - kUnpackPadding; i < packed.size(); ++i) packed[i] = 0xFF;
            EXPECT_EQ(kUnpackPaddedBits8Avx2[w](padded.data(), packed.data(), count),
                      std::count(want.begin(), want.end(), (1 << w) - 1));
            EXPECT_EQ(std::vector<std::uint8_t>(padded.begin(), padded.begin() + count), want)
                << "padded, width " << w << " count " << count;
        }
    }
}

// The whole-block form of the AVX2 planar sums gives the row-by-row samples
// and escapes: widths below, at and above one step and of whole steps (the
// rows summed as the row above plus their own sums; 16-bit blocks of 17 rows
// and more sixteen rows at a time, the last group overlapping), escapes none,
// rare, frequent and everywhere. The escapes given are exactly those used.
TEST(AccumulateEscapedAvx2, RowsOfABlockAsRowByRow) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(47);
    for (auto [w, h] : {std::pair{8, 8}, std::pair{16, 16}, std::pair{17, 5}, std::pair{32, 2}, std::pair{32, 32},
                        std::pair{33, 9}, std::pair{48, 4}, std::pair{64, 64}, std::pair{96, 3}, std::pair{16, 17},
                        std::pair{16, 256}, std::pair{32, 33}, std::pair{48, 20}, std::pair{64, 18},
                        std::pair{240, 17}, std::pair{16, 100}}) {
        for (int share : {0, 2, 10, 40, 60, 100}) {
            const int n = w * h;
            Words codes16(n);  // width 5, escape 31
            Bytes codes8(n);   // width 3, escape 7
            for (int i = 0; i < n; ++i) {
                // share is the percentage of escape codes, from none to every code.
                const bool escape = int(rng() % 100) < share;
                codes16[i] = static_cast<std::uint16_t>(escape ? 31 : rng() % 31);
                codes8[i] = static_cast<std::uint8_t>(escape ? 7 : rng() % 7);
            }
            Bytes escapes(2 * static_cast<std::size_t>(n));
            for (auto& e : escapes) e = static_cast<std::uint8_t>(rng());
            // Row 0 and the left column as the decoder leaves them.
            Words want16(n);
            Bytes want8(n);
            // Only row 0 and column 0 are given. The rest of want stays zero until the reference
            // fills it, and got starts as the same copy.
            for (int i = 0; i < n; ++i)
                if (i < w || i % w == 0)
                    want16[i] = static_cast<std::uint16_t>(rng()), want8[i] = static_cast<std::uint8_t>(rng());
            Words got16 = want16;
            Bytes got8 = want8;
            const std::uint8_t* e16 = escapes.data();
            const std::uint8_t* e8 = escapes.data();
            // Each row y after the first has w - 1 codes, stored row after row from offset (y - 1)
            // * (w - 1). The reference sums each row against the row above and passes the escape
            // pointer on to the next row.
            for (int y = 1; y < h; ++y) {
                const int at = (y - 1) * (w - 1);
                e16 = AccumulateEscapedRow16(&want16[y * w], &want16[(y - 1) * w], &codes16[at], w - 1, 5, e16);
                e8 = AccumulateEscapedRow8(&want8[y * w], &want8[(y - 1) * w], &codes8[at], w - 1, 3, e8);
            }
            // The escapes actually used are copied into buffers of exactly that length, so reading
            // one escape too many trips the sanitizer.
            const Bytes used16(std::as_const(escapes).data(), e16), used8(std::as_const(escapes).data(), e8);
            // The whole-block form takes the end of the escapes as a bound and must return exactly
            // that end.
            EXPECT_EQ(AccumulateEscapedRows16Avx2(got16.data(), w, h, codes16.data(), 5, used16.data(),
                                                  used16.data() + used16.size()),
                      used16.data() + used16.size());
            EXPECT_EQ(got16, want16) << w << " x " << h << " share " << share;
            EXPECT_EQ(AccumulateEscapedRows8Avx2(got8.data(), w, h, codes8.data(), 3, used8.data(),
                                                 used8.data() + used8.size()),
                      used8.data() + used8.size());
            EXPECT_EQ(got8, want8) << w << " x " << h << " share " << share;
        }
    }
}

// The AVX2 delta rebuild gives the portable samples: widths that are whole
// steps, rows of 8 and 16 packed to a step (with rows left over), other
// widths, rows apart (the gaps untouched) and together, every code width.
// The codes take exactly the n entries the AVX2 form may read (n - 1 codes
// and one more), so a read outside them trips the sanitizer.
TEST(DeltaRebuildAvx2, SameAsPortable) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(53);
    for (int w : {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 48, 64, 96}) {
        for (int h : {1, 2, 3, 4, 5, 6, 8, 9, 16, 64}) {
            const int n = w * h;
            // Leaves of more than 4096 samples are skipped.
            if (n > 4096) continue;
            for (int gap : {0, 3}) {
                // A gap of 3 makes the stride wider than w, and the 0xABCD and 0xAB fill in the
                // gaps must survive both forms.
                const int stride = w + gap;
                for (int b : {1, 3, 7, 8, 15}) {
                    const int bias = (1 << (b - 1)) - 1;
                    const std::string what = std::to_string(w) + " x " + std::to_string(h) + " stride " +
                                             std::to_string(stride) + " width " + std::to_string(b);
                    // There are n codes: the n - 1 a leaf uses, plus the one more the AVX2 form
                    // may read.
                    Words codes16(static_cast<std::size_t>(n));
                    for (auto& c : codes16) c = static_cast<std::uint16_t>(rng() % (1u << b));
                    const auto first = static_cast<std::uint16_t>(rng());
                    Words want16(static_cast<std::size_t>(h * stride), 0xABCD), got16 = want16;
                    // Both forms get the same first sample, codes and bias, and write h rows of w
                    // samples, stride apart.
                    DeltaRebuild16(w, h, first, codes16.data(), bias, want16.data(), stride);
                    DeltaRebuild16Avx2(w, h, first, codes16.data(), bias, got16.data(), stride);
                    EXPECT_EQ(got16, want16) << what;
                    if (b > 7) continue;
                    Bytes codes8(codes16.begin(), codes16.end());
                    Bytes want8(static_cast<std::size_t>(h * stride), 0xAB), got8 = want8;
                    DeltaRebuild8(w, h, static_cast<std::uint8_t>(first), codes8.data(), bias, want8.data(), stride);
                    DeltaRebuild8Avx2(w, h, static_cast<std::uint8_t>(first), codes8.data(), bias, got8.data(), stride);
                    EXPECT_EQ(got8, want8) << what;
                }
            }
        }
    }
}

// A delta leaf rebuilt from its packed codes with the codes unpacked into the
// sums gives the samples of the portable unpacking and rebuild; the shapes it
// does not take are left to them untouched. The packed codes carry exactly
// their padding, so a read beyond it trips the sanitizer.
TEST(DeltaLeafPackedAvx2, SameAsUnpackedRebuild) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(59);
    for (auto [w, h] : {std::pair{8, 8}, std::pair{8, 4}, std::pair{8, 2}, std::pair{8, 6}, std::pair{8, 5},
                        std::pair{16, 16}, std::pair{16, 2}, std::pair{16, 3}, std::pair{32, 32}, std::pair{48, 2},
                        std::pair{64, 64}, std::pair{7, 7}}) {
        const int n = w * h;
        for (int gap : {0, 5}) {
            const int stride = w + gap;
            for (int b = 1; b <= 15; ++b) {
                const int bias = (1 << (b - 1)) - 1;
                const std::string what = std::to_string(w) + " x " + std::to_string(h) + " stride " +
                                         std::to_string(stride) + " width " + std::to_string(b);
                const auto first = static_cast<std::uint16_t>(rng());
                // The buffer holds the packed codes of n - 1 differences plus exactly
                // kUnpackPadding bytes, filled randomly so the padding is not all zero.
                Bytes packed16(static_cast<std::size_t>(2 * (((n - 1) * b + 15) / 16) + kUnpackPadding));
                for (auto& v : packed16) v = static_cast<std::uint8_t>(rng());
                Words codes16(static_cast<std::size_t>(n));
                // The reference unpacks the n - 1 codes portably and then rebuilds from them.
                kUnpackBits16[b](codes16.data(), packed16.data(), n - 1);
                Words want16(static_cast<std::size_t>(h * stride), 0xABCD), got16 = want16;
                const bool took16 = DeltaLeafPacked16Avx2(w, h, first, packed16.data(), b, got16.data(), stride);
                // The 16-bit kernel takes widths that are multiples of 16, or 8-wide leaves of
                // even height, and returns false otherwise.
                EXPECT_EQ(took16, w % 16 == 0 || (w == 8 && h % 2 == 0)) << what;
                // When the kernel declines, want keeps its fill, so the comparison checks that got
                // was left untouched.
                if (took16) DeltaRebuild16(w, h, first, codes16.data(), bias, want16.data(), stride);
                EXPECT_EQ(got16, want16) << what;
                if (b > 7) continue;
                Bytes packed8(static_cast<std::size_t>(((n - 1) * b + 7) / 8 + kUnpackPadding));
                for (auto& v : packed8) v = static_cast<std::uint8_t>(rng());
                Bytes codes8(static_cast<std::size_t>(n));
                kUnpackBits8[b](codes8.data(), packed8.data(), n - 1);
                Bytes want8(static_cast<std::size_t>(h * stride), 0xAB), got8 = want8;
                const bool took8 =
                    DeltaLeafPacked8Avx2(w, h, static_cast<std::uint8_t>(first), packed8.data(), b, got8.data(), stride);
                // The 8-bit kernel needs a code width b of at least 3 and a leaf that is a
                // multiple of 32 wide, 8 wide with height a multiple of 4, or 16 wide with even
                // height.
                EXPECT_EQ(took8, b >= 3 && (w % 32 == 0 || (w == 8 && h % 4 == 0) || (w == 16 && h % 2 == 0))) << what;
                if (took8) DeltaRebuild8(w, h, static_cast<std::uint8_t>(first), codes8.data(), bias, want8.data(), stride);
                EXPECT_EQ(got8, want8) << what;
            }
        }
    }
}

// The portable delta rebuild, by the definition, on a small leaf with rows apart.
TEST(DeltaRebuild, ByDefinition) {
    // 3 x 2 samples, bias 1: codes are differences + 1.
    const Bytes codes = {2, 0, 1 + 10, 1, 2};  // row 0: +1, -1; row 1 starts +10 below, then 0, +1
    // Row 0 starts at 250: code 2 gives +1 to reach 251, and code 0 gives -1 back to 250. Row 1
    // starts from the sample above: 250 + 10 = 260 wraps to 4, then 4 + 0 stays 4 and 4 + 1 gives
    // 5.
    Bytes dst(2 * 5, 0xEE);
    DeltaRebuild8(3, 2, 250, codes.data(), 1, dst.data(), 5);
    // The two 0xEE bytes per row are the stride gap, which the rebuild leaves alone.
    EXPECT_EQ(dst, (Bytes{250, 251, 250, 0xEE, 0xEE, 4, 4, 5, 0xEE, 0xEE}));
}

// The AVX2 count of equal codes: lengths around the steps, none, some, all.
TEST(CountEqualAvx2, CountsEveryMatch) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(43);
    // A count of 0 must give 0.
    for (int count : {0, 1, 15, 16, 17, 31, 32, 33, 4095}) {
        for (int share : {0, 10, 100}) {
            Bytes codes8(count);
            Words codes16(count);
            int want = 0;
            for (int i = 0; i < count; ++i) {
                const bool hit = int(rng() % 100) < share;
                want += hit;
                // Non-matching 8-bit codes are 0 to 6 and 16-bit ones are 0x800 to 0xF7FF, so
                // neither can equal the target by chance.
                codes8[i] = hit ? 7 : static_cast<std::uint8_t>(rng() % 7);
                codes16[i] = hit ? 0x7FF : static_cast<std::uint16_t>(0x800 + rng() % 0xF000);
            }
            EXPECT_EQ(CountEqual8Avx2(codes8.data(), count, 7), want) << count << " " << share;
            EXPECT_EQ(CountEqual16Avx2(codes16.data(), count, 0x7FF), want) << count << " " << share;
        }
    }
}

// The AVX2 running sums with escapes give the SSE form's samples and use
// the same escapes: plain and planar, 8 and 16 bits, every width, lengths
// around the steps, escapes rare, frequent (the loop-free form) and everywhere.
TEST(AccumulateEscapedAvx2, SameAsSse) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(41);
    for (int count : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 255}) {
        for (int share : {0, 1, 4, 40, 70, 100}) {  // percent of escapes
            // The rows above have count + 1 samples, to match the rows written.
            Bytes up8(count + 1);
            Words up16(count + 1);
            for (auto& v : up8) v = static_cast<std::uint8_t>(rng());
            for (auto& v : up16) v = static_cast<std::uint16_t>(rng());
            Bytes escapes(2 * static_cast<std::size_t>(count));
            for (auto& e : escapes) e = static_cast<std::uint8_t>(rng());
            for (int b = 1; b <= 15; ++b) {
                Words codes16(count);
                // Escapes are the all-ones code of each width.
                for (auto& c : codes16)
                    c = static_cast<std::uint16_t>(int(rng() % 100) < share ? (1 << b) - 1 : rng() % (1u << b));
                for (bool planar : {false, true}) {
                    const std::string what = "count " + std::to_string(count) + " share " + std::to_string(share) +
                                             " width " + std::to_string(b) + (planar ? " planar" : "");
                    Words want(count + 1), got(count + 1);
                    // Both rows start from the same first sample, and the codes fill positions 1
                    // to count.
                    want[0] = got[0] = up16[0];
                    const auto* end16 =
                        AccumulateEscapedRow16(want.data(), planar ? up16.data() : nullptr, codes16.data(), count, b,
                                               escapes.data());
                    // The AVX2 form also takes the end of the escape buffer and must return the
                    // same position the reference reached.
                    EXPECT_EQ(AccumulateEscapedRow16Avx2(got.data(), planar ? up16.data() : nullptr, codes16.data(),
                                                         count, b, escapes.data(), escapes.data() + escapes.size()),
                              end16)
                        << what;
                    EXPECT_EQ(got, want) << what << " 16-bit";
                    if (b > 7) continue;
                    Bytes codes8(codes16.begin(), codes16.end()), want8(count + 1), got8(count + 1);
                    want8[0] = got8[0] = up8[0];
                    const auto* end8 = AccumulateEscapedRow8(want8.data(), planar ? up8.data() : nullptr,
                                                             codes8.data(), count, b, escapes.data());
                    EXPECT_EQ(AccumulateEscapedRow8Avx2(got8.data(), planar ? up8.data() : nullptr, codes8.data(),
                                                        count, b, escapes.data(), escapes.data() + escapes.size()),
                              end8)
                        << what;
                    EXPECT_EQ(got8, want8) << what << " 8-bit";
                }
            }
        }
    }
}

}  // namespace
