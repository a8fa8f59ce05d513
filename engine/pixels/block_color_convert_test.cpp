/*
 * Checks the block-wise colour conversions against the single-colour routines they must agree
 * with. Before each test the fixture fills every colour grid with hashed bytes through
 * BuildColorTables. Afterwards it restores the processor flags, precision 8 and tables built from
 * a default CMMData, so a test may change all three freely. ForEachForm runs one body under each
 * pairing of the packed-kernel flag with precision 8 or 16. The tests cover sample agreement, the
 * bounded steps of the packed CMYK path, uniform blocks staying without storage, storage sharing,
 * the separation preview types and when the gamut mask collapses.
 */
#include "engine/pixels/block_color_convert.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "engine/core/vq_global.h"

namespace {

using namespace VQ;
using u16 = std::uint16_t;
using u8 = std::uint8_t;
constexpr int kN = PixBlk16::kSamples;

// Every grid sample a different-looking byte, so a wrong corner, axis or
// channel shows in the results.
CMMData HashedData() {
    CMMData d;
    // The buffers are sized before the loop below indexes them; g.size() then bounds each grid.
    d.ResizeBuffers();
    for (int i = 0; i < CMMData::GridCount; ++i) {
        auto& g = d.buffers[i];
        // The product wraps in unsigned arithmetic and the u8 cast keeps its low byte, so
        // neighbouring samples and grids differ; sample 0 of grid 0 is 0, of grid 1 is 31.
        for (std::size_t p = 0; p < g.size(); ++p) g[p] = u8((p * 2654435761u >> 7) + i * 31);
    }
    return d;
}

PixBlk16 RandomBlock16(std::mt19937& rng) {
    PixBlk16 b;
    u16* s = b.WritableData(false);
    // u16(rng()) keeps the low 16 bits of each 32-bit draw, so every sample can take any value.
    for (int i = 0; i < kN; ++i) s[i] = u16(rng());
    return b;
}

PixBlk8 RandomBlock8(std::mt19937& rng) {
    PixBlk8 b;
    u8* s = b.WritableData(false);
    for (int i = 0; i < kN; ++i) s[i] = u8(rng());
    return b;
}

template <class Blk>
typename Blk::Sample At(const Blk& b, int i) {
    // A uniform block answers UniformSample for every index, so one call compares stored and
    // uniform blocks alike.
    return b.HasStorage() ? b.Data()[i] : b.UniformSample();
}

class BlockColorConvert : public ::testing::Test {
protected:
    void SetUp() override {
        // Hashed grids make a wrong grid lookup visible; the fixed seed repeats the same random
        // blocks on every run.
        BuildColorTables(HashedData());
        rng.seed(1234);
    }
    void TearDown() override {
        // The flags come from the fields captured when the fixture was built, before the test
        // changed them.
        VQGlobal::SetProcessorFlags(savedMmx, savedSse);
        SetConversionPrecision(8);
        BuildColorTables(CMMData());
    }
    // Every combination of the kernel flag and the precision.
    void ForEachForm(const std::function<void(bool mmx, int precision)>& body) {
        // Four runs: scalar and packed, each at precision 8 and 16; the SSE flag stays false
        // throughout.
        for (bool mmx : {false, true})
            for (int precision : {8, 16}) {
                VQGlobal::SetProcessorFlags(mmx, false);
                SetConversionPrecision(precision);
                SCOPED_TRACE(std::string(mmx ? "packed" : "scalar") + " precision " +
                             std::to_string(precision));
                body(mmx, precision);
            }
    }

    std::mt19937 rng;
    // Initialised at construction, which comes before SetUp and before any test body changes the
    // flags.
    const bool savedMmx = VQGlobal::UseMMX();
    const bool savedSse = VQGlobal::UseSSE();
};

// ---- Agreement with the per-colour conversions ------------------------------

TEST_F(BlockColorConvert, RgbToCmykMatchesTheSingleColourRoutineInEveryForm) {
    // Blue is uniform while red and green are stored, so the blocks call meets mixed input forms.
    const PixBlk16 r = RandomBlock16(rng), g = RandomBlock16(rng), b(0x8000);
    ForEachForm([&](bool, int precision) {
        // k starts uniform at 0x1234, so the call must overwrite an output that already holds a
        // value.
        PixBlk16 c, m, y, k(0x1234);
        RgbToCmykBlocks(r, g, b, c, m, y, k);
        for (int i = 0; i < kN; ++i) {
            // Precision above 8 selects the precise routine, matching what the blocks call should
            // use.
            u16 e[4];
            (precision > 8 ? RgbToCmykPrecise : RgbToCmyk)(At(r, i), At(g, i), 0x8000, e[0], e[1],
                                                         e[2], e[3]);
            ASSERT_EQ(At(c, i), e[0]) << i;
            ASSERT_EQ(At(m, i), e[1]) << i;
            ASSERT_EQ(At(y, i), e[2]) << i;
            ASSERT_EQ(At(k, i), e[3]) << i;
        }
        // Outputs built from random stored inputs must carry the dirty flag.
        EXPECT_TRUE(c.IsDirty() && k.IsDirty());
    });
}

TEST_F(BlockColorConvert, CmykToRgbMatchesTheRoutineExceptThePackedFormsDocumentedSteps) {
    const PixBlk16 c = RandomBlock16(rng), m = RandomBlock16(rng), y = RandomBlock16(rng),
                   k = RandomBlock16(rng);
    ForEachForm([&](bool mmx, int precision) {
        PixBlk16 out[3];
        CmykToRgbBlocks(c, m, y, k, out[0], out[1], out[2]);
        int above = 0;
        for (int i = 0; i < kN; ++i) {
            u16 e[3];
            (precision > 8 ? CmykToRgbPrecise : CmykToRgb)(At(c, i), At(m, i), At(y, i), At(k, i),
                                                         e[0], e[1], e[2]);
            for (int ch = 0; ch < 3; ++ch) {
                const int got = At(out[ch], i), want = e[ch];
                // Scalar forms and precision 16 must match exactly; only packed at precision 8 may
                // differ.
                if (!mmx || precision > 8) {
                    ASSERT_EQ(got, want) << i;
                    continue;
                }
                // The packed 8-bit result is a byte widened by 257; for example, 200 becomes
                // 51400.
                ASSERT_EQ(got % 257, 0);
                ASSERT_GE(got, want - 257) << i;
                // The allowed window is one step below to four steps above the routine.
                ASSERT_LE(got, want + 4 * 257) << i;
                above += got > want;
            }
        }
        if (mmx && precision == 8) {
            // At least one sample above the routine shows that the packed path's steps really
            // occur.
            EXPECT_GT(above, 0);
        }
    });
}

TEST_F(BlockColorConvert, TableMappingsMatchTheirMappers) {
    struct Case {
        const char* name;
        void (*blocks)(PixBlk16&, PixBlk16&, PixBlk16&);
        RgbMapper16 fast;
        RgbMapper16 precise;  // what precision 16 uses
    };
    // In each listed case fast and precise name the same mapper, so the expected values do not
    // depend on precision.
    const Case cases[] = {
        {"table 2", MapRgbBlocksTable2, MapRGBTable2, MapRGBTable2},
        {"table 4", MapRgbBlocksTable4, MapRGBTable4, MapRGBTable4},
        {"precise table 4", MapRgbBlocksPreciseTable4, MapRGBTable4Precise, MapRGBTable4Precise},
    };
    const PixBlk16 r0 = RandomBlock16(rng), g0 = RandomBlock16(rng), b0 = RandomBlock16(rng);
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        ForEachForm([&](bool, int precision) {
            // The mapping works in place, so it runs on copies that share the r0, g0 and b0
            // samples.
            PixBlk16 r = r0, g = g0, b = b0;
            cs.blocks(r, g, b);
            for (int i = 0; i < kN; ++i) {
                u16 e[3] = {At(r0, i), At(g0, i), At(b0, i)};
                (precision > 8 ? cs.precise : cs.fast)(e[0], e[1], e[2]);
                ASSERT_EQ(At(r, i), e[0]) << i;
                ASSERT_EQ(At(g, i), e[1]) << i;
                ASSERT_EQ(At(b, i), e[2]) << i;
            }
            // The caller's copies kept their samples.
            EXPECT_EQ(r0.RefCount(), 1);
        });
    }
}

// Both kernel forms are checked, and precision is set to 16 to show that the 8-bit paths do not
// depend on it.
TEST_F(BlockColorConvert, EightBitConvertersMatchTheEightBitRoutinesInBothForms) {
    const PixBlk8 a = RandomBlock8(rng), b = RandomBlock8(rng), c = RandomBlock8(rng),
                  d = RandomBlock8(rng);
    for (bool mmx : {false, true}) {
        SCOPED_TRACE(mmx ? "packed" : "scalar");
        VQGlobal::SetProcessorFlags(mmx, false);
        SetConversionPrecision(16);  // ignored at 8 bits
        PixBlk8 ink[4], rgb[3], mr = a, mg = b, mb = c, mask;
        RgbToCmykBlocks8(a, b, c, ink[0], ink[1], ink[2], ink[3]);
        CmykToRgbBlocks8(a, b, c, d, rgb[0], rgb[1], rgb[2]);
        MapRgbBlocks8Table2(mr, mg, mb);
        GamutMaskBlock8(a, b, c, mask);
        for (int i = 0; i < kN; ++i) {
            u8 e[4];
            RgbToCmyk8(At(a, i), At(b, i), At(c, i), e[0], e[1], e[2], e[3]);
            for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(At(ink[ch], i), e[ch]) << i;
            CmykToRgb8(At(a, i), At(b, i), At(c, i), At(d, i), e[0], e[1], e[2]);
            for (int ch = 0; ch < 3; ++ch) {
                // The scalar form must be exact; both forms must stay within one step below and
                // four above.
                if (!mmx) {
                    ASSERT_EQ(At(rgb[ch], i), e[ch]) << i;
                }
                ASSERT_GE(At(rgb[ch], i), e[ch] - 1) << i;
                ASSERT_LE(At(rgb[ch], i), e[ch] + 4) << i;
            }
            e[0] = At(a, i), e[1] = At(b, i), e[2] = At(c, i);
            MapRGBTable2_8(e[0], e[1], e[2]);
            ASSERT_EQ(At(mr, i), e[0]);
            ASSERT_EQ(At(mg, i), e[1]);
            ASSERT_EQ(At(mb, i), e[2]);
            // A mask sample is 255 where IsBelowLevelThreshold8 holds for the colour, else 0.
            ASSERT_EQ(At(mask, i), IsBelowLevelThreshold8(At(a, i), At(b, i), At(c, i)) ? 255 : 0);
        }
    }
}

// One grid of full white: the packed CMYK path halves corner values before
// weighting and keeps 255, the routine's halved weights lose four steps
// where both the yellow and black fractions are odd.
TEST_F(BlockColorConvert, PackedCmykPathKeepsWhiteWhereTheRoutineLosesFourSteps) {
    CMMData white = HashedData();
    // Filling the grid with 255 means any shortfall in the output comes from the weighting, not
    // the grid.
    std::fill(white.buffers[CMMData::CmykToRgbGrid].begin(),
              white.buffers[CMMData::CmykToRgbGrid].end(), u8(255));
    BuildColorTables(white);
    PixBlk16 c, m, y(0x0100), k;
    k.WritableData(true)[0] = 0x0100;  // odd fractions at sample 0, even elsewhere
    PixBlk8 c8, m8, y8(0x0101), k8;
    k8.WritableData(true)[0] = 0x01;
    for (bool mmx : {false, true}) {
        VQGlobal::SetProcessorFlags(mmx, false);
        PixBlk16 r, g, b;
        CmykToRgbBlocks(c, m, y, k, r, g, b);
        // At sample 0 the scalar form gives 251 * 257 = 64507; the packed form keeps 65535.
        EXPECT_EQ(r.Data()[0], mmx ? 65535 : 251 * 257);
        EXPECT_EQ(r.Data()[1], mmx ? 65535 : 255 * 257) << "even fractions";
        PixBlk8 r8, g8, b8;
        CmykToRgbBlocks8(c8, m8, y8, k8, r8, g8, b8);
        // The 8-bit blocks show the same four-step loss, 251 against 255, at sample 0.
        EXPECT_EQ(b8.Data()[0], mmx ? 255 : 251);
    }
}

// ---- Uniform blocks and precision -------------------------------------------

TEST_F(BlockColorConvert, UniformInputsGiveUniformCleanOutputsInEveryForm) {
    ForEachForm([&](bool, int precision) {
        const PixBlk16 r(0x1357), g(0xFFFF), b(0);
        PixBlk16 ink[4];
        // ink[2] starts with storage, so the uniform result must also discard an output's samples.
        ink[2] = RandomBlock16(rng);
        RgbToCmykBlocks(r, g, b, ink[0], ink[1], ink[2], ink[3]);
        u16 e[4];
        (precision > 8 ? RgbToCmykPrecise : RgbToCmyk)(0x1357, 0xFFFF, 0, e[0], e[1], e[2], e[3]);
        // All four inks must be uniform, not dirty, and equal to the routine's value.
        for (int i = 0; i < 4; ++i) {
            EXPECT_FALSE(ink[i].HasStorage());
            EXPECT_FALSE(ink[i].IsDirty());
            EXPECT_EQ(ink[i].Uniform(), e[i]);
        }
        PixBlk16 back[3];
        CmykToRgbBlocks(ink[0], ink[1], ink[2], ink[3], back[0], back[1], back[2]);
        PixBlk16 mr(0x4000), mg(0x4000), mb(0x4000);
        MapRgbBlocksTable4(mr, mg, mb);
        // The round trip back to RGB and the table mapping must also keep uniform inputs uniform
        // and clean.
        for (const PixBlk16* blk : {&back[0], &back[2], &mr, &mb}) {
            EXPECT_FALSE(blk->HasStorage());
            EXPECT_FALSE(blk->IsDirty());
        }
        // A grid point gives the grid sample itself, widened.
        u16 er = 0x4000, eg = 0x4000, eb = 0x4000;
        MapRGBTable4(er, eg, eb);
        EXPECT_EQ(mr.Uniform(), er);
    });
    VQGlobal::SetProcessorFlags(true, false);
    PixBlk8 c8, m8, y8, k8;
    // The 8-bit uniform outputs are compared with the 16-bit routine's results on the doubled-byte
    // inputs.
    RgbToCmykBlocks8(PixBlk8(0x2020), PixBlk8(0x8080), PixBlk8(0xFFFF), c8, m8, y8, k8);
    u16 e[4];
    RgbToCmyk(0x2020, 0x8080, 0xFFFF, e[0], e[1], e[2], e[3]);
    EXPECT_FALSE(c8.HasStorage());
    EXPECT_EQ(c8.Uniform(), e[0]);
    EXPECT_EQ(k8.Uniform(), e[3]);
}

TEST_F(BlockColorConvert, LowByteDifferencesMatterOnlyAtFullPrecision) {
    PixBlk16 a = RandomBlock16(rng), b = a, g(0x6000), bl(0x9000);
    // b shares a's storage; UniqueData gives b its own samples, so flipping them leaves a
    // unchanged.
    u16* s = b.UniqueData();
    // Only the low byte changes; for example, 0x12AB becomes 0x1254.
    for (int i = 0; i < kN; ++i) s[i] ^= 0x00FF;
    for (int precision : {8, 16}) {
        SetConversionPrecision(precision);
        PixBlk16 ca[4], cb[4];
        RgbToCmykBlocks(a, g, bl, ca[0], ca[1], ca[2], ca[3]);
        RgbToCmykBlocks(b, g, bl, cb[0], cb[1], cb[2], cb[3]);
        int differing = 0;
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < kN; ++i) differing += At(ca[ch], i) != At(cb[ch], i);
        // At precision 8 the low bytes must change no ink at all, while at 16 some must differ.
        if (precision == 8)
            EXPECT_EQ(differing, 0);
        else
            EXPECT_GT(differing, 0);
    }
}

TEST_F(BlockColorConvert, PrecisionScopeRestoresOnThrow) {
    SetConversionPrecision(8);
    try {
        // The scope sets 16 and must put back the earlier 8 when the exception unwinds it.
        ConversionPrecisionScope scope(16);
        EXPECT_EQ(GetConversionPrecision(), 16);
        throw ErrNoMemory;
    } catch (Err) {
    }
    EXPECT_EQ(GetConversionPrecision(), 8);
    EXPECT_EQ(SetConversionPrecision(1), 1);
}

TEST_F(BlockColorConvert, InPlaceMappingOfAGrayTripleUnsharesIt) {
    VQGlobal::SetProcessorFlags(true, false);
    const PixBlk16 gray = RandomBlock16(rng);
    // All three blocks share one storage, which the in-place mapping must not write through.
    PixBlk16 r = gray, g = gray, b = gray;
    MapRgbBlocksTable2(r, g, b);
    // Each channel now has its own storage, and gray alone holds the original.
    EXPECT_NE(r.Storage(), g.Storage());
    EXPECT_NE(g.Storage(), b.Storage());
    EXPECT_EQ(gray.RefCount(), 1);
    // The sample is a gray triple, so the mapper gets equal r, g and b.
    for (int i = 0; i < kN; i += 97) {
        u16 e[3] = {At(gray, i), At(gray, i), At(gray, i)};
        MapRGBTable2(e[0], e[1], e[2]);
        EXPECT_EQ(At(g, i), e[1]);
    }
}

// ---- Separation preview and gamut mask -------------------------------------

TEST_F(BlockColorConvert, SeparationPreviewTypes) {
    const PixBlk16 r0 = RandomBlock16(rng), g0 = RandomBlock16(rng), b0(0x3000);
    PixBlk16 ink[4];
    RgbToCmykBlocks(r0, g0, b0, ink[0], ink[1], ink[2], ink[3]);
    // Types 0 and -1 leave the blocks as they are: same storage, uniform blue untouched.
    for (int type : {0, -1}) {
        PixBlk16 r = r0, g = g0, b = b0;
        SeparationPreview(r, g, b, type);
        EXPECT_EQ(r.Storage(), r0.Storage());
        EXPECT_EQ(b.Uniform(), 0x3000);
    }
    // One ink as a negative gray: three blocks over one storage.
    for (int type = 3; type <= 6; ++type) {
        PixBlk16 r = r0, g = g0, b = b0;
        SeparationPreview(r, g, b, type);
        EXPECT_EQ(r.Storage(), g.Storage());
        EXPECT_EQ(g.Storage(), b.Storage());
        // For example, an ink sample of 0x1000 previews as 0xEFFF.
        for (int i = 0; i < kN; i += 31) ASSERT_EQ(At(b, i), 65535 - At(ink[type - 3], i)) << type;
    }
    // Type 7 is the negative of the red plane.
    {
        PixBlk16 r = r0, g = g0, b = b0;
        SeparationPreview(r, g, b, 7);
        for (int i = 0; i < kN; i += 31) ASSERT_EQ(At(g, i), 65535 - At(r0, i));
        // The negative is written to new storage; r0's samples stay unshared.
        EXPECT_EQ(r0.RefCount(), 1);
    }
    // Type 2 rebuilds RGB from the inks with black 0.
    {
        PixBlk16 r = r0, g = g0, b = b0, e[3];
        SeparationPreview(r, g, b, 2);
        // The expected result is the inks converted back with a uniform zero black block.
        CmykToRgbBlocks(ink[0], ink[1], ink[2], PixBlk16(0), e[0], e[1], e[2]);
        for (int i = 0; i < kN; i += 7) ASSERT_EQ(At(b, i), At(e[2], i));
    }
    // Type 1 is the print simulation through table 1.
    {
        PixBlk16 r = r0, g = g0, b = b0;
        SeparationPreview(r, g, b, 1);
        for (int i = 0; i < kN; i += 7) {
            // Blue is uniform 0x3000, so the expected triple uses that constant.
            u16 e[3] = {At(r0, i), At(g0, i), 0x3000};
            MapRGBTable1(e[0], e[1], e[2]);
            ASSERT_EQ(At(g, i), e[1]);
        }
    }
    // A uniform tile stays uniform; its negative keeps the dirty flag.
    PixBlk16 r(0x1000), g(0x2000), b(0x3000);
    // 65535 - 0x1000 = 61439, which must stay uniform with no storage.
    SeparationPreview(r, g, b, 7);
    EXPECT_FALSE(b.HasStorage());
    EXPECT_EQ(b.Uniform(), 65535 - 0x1000);
}

TEST_F(BlockColorConvert, EightBitSeparationPreviewInvertsBytes) {
    const PixBlk8 r0 = RandomBlock8(rng);
    PixBlk8 r = r0, g(0x4040), b(0x8080);
    // Type 9 puts the inverted red bytes into b, which ends up sharing r's storage.
    SeparationPreview8(r, g, b, 9);
    EXPECT_EQ(r.Storage(), b.Storage());
    for (int i = 0; i < kN; i += 13) ASSERT_EQ(At(b, i), 255 - At(r0, i));
    PixBlk8 ur(0x4040), ug, ub;
    SeparationPreview8(ur, ug, ub, 8);
    // Type 8 on a uniform 0x40 gives (255 - 64) * 257 = 49087.
    EXPECT_EQ(ub.Uniform(), (255 - 0x40) * 257);
}

TEST_F(BlockColorConvert, GamutMaskCollapsesWhenTheAnswerIsUniform) {
    // Find one colour below the threshold and one above it.
    u16 below = 0, above = 0;
    bool haveBelow = false, haveAbove = false;
    // Gray levels are stepped by 0x0100 until one below and one above the threshold turn up.
    for (int v = 0; v < 65536 && !(haveBelow && haveAbove); v += 0x0100) {
        const bool t = IsBelowLevelThreshold(u16(v), u16(v), u16(v));
        if (t && !haveBelow) below = u16(v), haveBelow = true;
        if (!t && !haveAbove) above = u16(v), haveAbove = true;
    }
    ASSERT_TRUE(haveBelow && haveAbove);
    for (u16 v : {below, above}) {
        PixBlk16 r(v), mask;
        // r is given storage, so the mask must collapse to uniform even from a stored input.
        r.WritableData(true);
        GamutMaskBlock(r, PixBlk16(v), PixBlk16(v), mask);
        EXPECT_FALSE(mask.HasStorage());
        EXPECT_EQ(mask.Uniform(), v == below ? 65535 : 0);
    }
    PixBlk16 r(above), mask;
    // Only sample 5 takes the below level; every other red sample stays above.
    r.WritableData(true)[5] = below;
    GamutMaskBlock(r, PixBlk16(below), PixBlk16(below), mask);
    const bool at5 = IsBelowLevelThreshold(below, below, below);
    const bool elsewhere = IsBelowLevelThreshold(above, below, below);
    // The mask keeps storage only when sample 5's answer differs from the rest.
    ASSERT_EQ(mask.HasStorage(), at5 != elsewhere);
    EXPECT_EQ(At(mask, 5), at5 ? 65535 : 0);
    EXPECT_EQ(At(mask, 6), elsewhere ? 65535 : 0);
}

}  // namespace
