/*
 * Checks VQGlobal's fixed tables against hand-worked entries, the lazily built blend tables for
 * their values, reuse and rounding mode, the start-up noise tables and their period, the CMM path
 * limit, and Init's processor flags against the feature word. Tests that change the rounding mode,
 * the noise cursors, the CMM path or the processor flags set them back before they end, so later
 * tests see the start values.
 */
#include "engine/core/vq_global.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/msvc_runtime.h"
#include "engine/testing/recording_host.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

using VQ::VQGlobal;

// The power table's first user may run under any rounding mode; its entries
// are those of rounding to nearest all the same.
TEST(VQGlobal, ThePowerTableDoesNotDependOnTheRoundingMode) {
    const int saved = std::fegetround();
    // Only the first request builds the table, so this mode is what its build runs under only if
    // no earlier test asked for slot 4.
    std::fesetround(FE_TOWARDZERO);
    const std::uint8_t* table = VQGlobal::GetBlendTable(4);
    std::fesetround(saved);
    ASSERT_NE(table, nullptr);
    const double c = 0.00392156862745098;
    int mismatches = 0;
    // The reference values are computed after the saved mode is restored.
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            if (table[i * 256 + j] != static_cast<std::uint8_t>(static_cast<int>(255.0 * std::pow(i * c, 1.5 - j * c))))
                ++mismatches;
    EXPECT_EQ(mismatches, 0);
}

TEST(VQGlobal, ThrowRaisesTheGivenCode) {
    try {
        VQGlobal::Throw(VQ::ErrBadData);
        FAIL() << "no throw";
    } catch (VQ::Err e) {
        EXPECT_EQ(e, 100005);
    }
}

struct TableCase {
    const char* table;
    int a, b, expected;
};

TEST(VQGlobal, MultiplyAndDivideTables) {
    // div 50, 100 is floor(12750 / 100) = 127; div 0, 0 and div 100, 100 are not quotients and
    // give 255; mul 1, 254 floors 254 / 255 to 0.
    const TableCase cases[] = {
        {"mul", 255, 255, 255}, {"mul", 255, 128, 128}, {"mul", 1, 254, 0},
        {"mul", 0, 0, 0},       {"div", 0, 0, 255},     {"div", 100, 100, 255},
        {"div", 50, 100, 127},  {"div", 200, 100, 255}, {"div", 1, 255, 1},
    };
    for (const auto& c : cases) {
        const auto& t = std::strcmp(c.table, "mul") == 0 ? VQGlobal::multiplyTable
                                                         : VQGlobal::divideTable;
        EXPECT_EQ(t[c.a * 256 + c.b], c.expected) << c.table << "[" << c.a << "][" << c.b << "]";
    }
}

TEST(VQGlobal, ReciprocalTableDropsTheLeadingOne) {
    EXPECT_EQ(VQGlobal::reciprocalTable[0], 0xFFFE);       // d = 0x8000
    EXPECT_EQ(VQGlobal::reciprocalTable[0x7FFF], 0x0000);  // d = 0xFFFF
    EXPECT_EQ(VQGlobal::reciprocalTable[0x4000], 0x5554);  // d = 0xC000: 0x15554
}

TEST(VQGlobal, ExpansionTablesAreMostSignificantBitFirst) {
    std::uint8_t e8[8];
    // 0xA5 is 1010 0101, read from bit 7 down.
    VQGlobal::GetExpandBits8(0xA5, e8);
    const std::uint8_t want8[8] = {0xFF, 0, 0xFF, 0, 0, 0xFF, 0, 0xFF};
    EXPECT_EQ(0, std::memcmp(e8, want8, 8));

    std::uint16_t e16[8];
    VQGlobal::GetExpandBits16(0x01, e16);
    const std::uint16_t want16[8] = {0, 0, 0, 0, 0, 0, 0, 0xFFFF};
    EXPECT_EQ(0, std::memcmp(e16, want16, sizeof want16));
}

TEST(VQGlobal, BlendTableValues) {
    struct Case {
        int slot, i, j, expected;
    };
    const Case cases[] = {
        {0, 255, 128, 128},
        {1, 0, 200, 0},
        {1, 255, 0, 255},
        {1, 128, 128, 128},  // 64 + ((192 - 64) * 129 >> 8)
        {2, 0, 17, 0},
        {2, 128, 127, 255},  // 128 >= 255 - 127
        {2, 100, 100, 164},  // 100 + DIV[39][155]
        {3, 77, 0, 0},
        {3, 77, 255, 255},
        {3, 200, 64, 126},   // floor(-9450 / 128) = -74, not -73
        {4, 0, 0, 0},
        {4, 0, 255, 0},
        {4, 255, 0, 255},
        {4, 255, 255, 255},
        {4, 128, 128, 128},
        {4, 1, 255, 15},
    };
    for (const auto& c : cases) {
        const std::uint8_t* t = VQGlobal::GetBlendTable(c.slot);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[c.i * 256 + c.j], c.expected)
            << "slot " << c.slot << " [" << c.i << "][" << c.j << "]";
    }
    const std::uint8_t* slot2 = VQGlobal::GetBlendTable(2);
    const std::uint8_t* slot3 = VQGlobal::GetBlendTable(3);
    // Row i = 0 of slot 2 is 0 for every j; slot 3 maps column 0 to 0 and column 255 to 255 for
    // every i.
    for (int j = 0; j < 256; ++j) EXPECT_EQ(slot2[j], 0) << j;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(slot3[i * 256 + 0], 0) << i;
        EXPECT_EQ(slot3[i * 256 + 255], 255) << i;
    }
}

TEST(VQGlobal, BlendTablesAreBuiltOncePerSlot) {
    const std::uint8_t* one = VQGlobal::GetBlendTable(1);
    const std::uint8_t* zero = VQGlobal::GetBlendTable(0);
    // Separate slots get separate tables, and a second request returns the table already built.
    EXPECT_NE(one, zero);
    EXPECT_EQ(VQGlobal::GetBlendTable(1), one);
    // Slot 0 is the plain multiply, so it matches multiplyTable byte for byte.
    EXPECT_EQ(0, std::memcmp(zero, VQGlobal::multiplyTable.data(), 65536));
    EXPECT_EQ(VQGlobal::GetBlendTable(-1), nullptr);
    EXPECT_EQ(VQGlobal::GetBlendTable(5), nullptr);
}

TEST(VQGlobal, NoiseTablesComeFromAFreshGenerator) {
    // rand() in its first state gives 41, 18467, 6334: * 1023 / 32767.
    EXPECT_EQ(VQGlobal::noiseTable1[0], 1);
    // 18467 * 1023 / 32767 is 576 after truncation, and 6334 gives 197 the same way.
    EXPECT_EQ(VQGlobal::noiseTable1[1], 576);
    EXPECT_EQ(VQGlobal::noiseTable1[2], 197);
    for (int v : VQGlobal::noiseTable1) ASSERT_TRUE(v >= 0 && v <= 1023);
    for (int v : VQGlobal::noiseTable2) ASSERT_TRUE(v >= 0 && v <= 1023);
}

TEST(VQGlobal, NoiseRepeatsAfterBothTableLengths) {
    VQGlobal::noiseCursor[0] = VQGlobal::noiseCursor[1] = 0;
    std::vector<int> first(3000);
    for (int& v : first) v = VQGlobal::DrawNoise();
    EXPECT_EQ(first[0], VQGlobal::noiseTable1[0] ^ VQGlobal::noiseTable2[0]);
    // Draw 1023 reads the last entry of noiseTable1 while noiseTable2, one entry shorter, has
    // already wrapped to 0.
    EXPECT_EQ(first[1023], VQGlobal::noiseTable1[1023] ^ VQGlobal::noiseTable2[0]);
    // With the 3000 drawn above this makes 1024 * 1023 draws, one full period of the cursor pair.
    for (int i = 3000; i < 1024 * 1023; ++i) VQGlobal::DrawNoise();
    EXPECT_EQ(VQGlobal::noiseCursor[0], 0);
    EXPECT_EQ(VQGlobal::noiseCursor[1], 0);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(VQGlobal::DrawNoise(), first[i]) << i;
    // Rewinds the cursors so other tests start from the same point.
    VQGlobal::noiseCursor[0] = VQGlobal::noiseCursor[1] = 0;
}

TEST(VQGlobal, StartValues) {
    EXPECT_EQ(VQGlobal::compressionThreshold, 85);
    EXPECT_STREQ(VQGlobal::GetCmmPath(), "defaultCMM.vcm");
}

TEST(VQGlobal, CmmPathRejectsWhatDoesNotFit) {
    const std::string saved = VQGlobal::GetCmmPath();
    const std::string fits(255, 'a');
    EXPECT_TRUE(VQGlobal::SetCmmPath(fits.c_str()));
    EXPECT_EQ(VQGlobal::GetCmmPath(), fits);
    EXPECT_FALSE(VQGlobal::SetCmmPath(std::string(256, 'b').c_str()));
    EXPECT_FALSE(VQGlobal::SetCmmPath(nullptr));
    EXPECT_EQ(VQGlobal::GetCmmPath(), fits);
    VQGlobal::SetCmmPath(saved.c_str());
}

TEST(VQGlobal, InitSetsProcessorFlagsFromTheFeatureWord) {
#if defined(__x86_64__) || defined(__i386__)
    // Init may change the SSE control register, so its value is kept to check the new bits and to
    // restore it.
    const unsigned savedCsr = _mm_getcsr();
#endif
    VQGlobal::SetProcessorFlags(false, false);
    VQGlobal::Init(nullptr, VQGlobal::kInitMMX | VQGlobal::kInitSSE);
    const std::uint32_t f = VQ::ReadProcessorFeatures();
    const bool mmx = (f >> 23) & 1;
    const bool sse = ((f >> 9) & 1) && VQ::HasSSE() && ((f >> 25) & 1);
    EXPECT_EQ(VQGlobal::UseMMX(), mmx);
    EXPECT_EQ(VQGlobal::mmxFlag[1], VQGlobal::mmxFlag[0]);
    EXPECT_EQ(VQGlobal::UseSSE(), sse);
    EXPECT_EQ(VQGlobal::sseFlag[1], VQGlobal::sseFlag[0]);
#if defined(__x86_64__)
    // Every x86-64 processor has MMX and SSE, so both flags must be set there.
    EXPECT_TRUE(mmx);
    EXPECT_TRUE(sse);
    // Flush to zero, masks and flags on; rounding and denormals-are-zero as they were.
    EXPECT_EQ(_mm_getcsr(), savedCsr | 0x9FBFu);
    _mm_setcsr(savedCsr);
#endif
    VQGlobal::SetProcessorFlags(false, false);
    EXPECT_FALSE(VQGlobal::IsMMX(false));
    // IsMMX falls back to its argument only while the flag is clear.
    EXPECT_TRUE(VQGlobal::IsMMX(true));
    VQGlobal::SetProcessorFlags(true, false);
    EXPECT_TRUE(VQGlobal::IsMMX(false));
    VQGlobal::SetProcessorFlags(false, false);
}

}  // namespace
