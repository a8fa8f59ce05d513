/*
 * Exercises the RGB bridge and the tile compositor with recording kernels that the fixture
 * installs for each test and removes afterwards. The bridge tests cover block sharing for gray and
 * RGB, black for wrong plane counts, the CMYK converters, palette reads and nearest-index writes,
 * and luma. The compositor tests follow Compose's choice between doing nothing, copying, blending
 * per channel and blending whole colours, and check the ink flag, the alpha merge and the absence
 * of kernels.
 */
#include "engine/pixels/plane_bridge.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/core/palette.h"
#include "engine/core/vq_global.h"

namespace plane_bridge_test {

using namespace VQ;
using u16 = std::uint16_t;
constexpr int kN = PixBlk16::kSamples;

// Reads sample i of a block whether it has storage or is uniform.
u16 At(const PixBlk16& b, int i) { return b.HasStorage() ? b.Data()[i] : b.Uniform(); }

PixBlk16 RandomBlock(std::mt19937& rng) {
    PixBlk16 b;
    u16* s = b.WritableData(false);
    // Each sample keeps only the low 16 bits of the generator's output.
    for (int i = 0; i < kN; ++i) s[i] = u16(rng());
    return b;
}

PixBlk16Planes PlanesOf(std::initializer_list<PixBlk16> blocks) {
    PixBlk16Planes p;
    for (const PixBlk16& b : blocks) p.Add(b);
    return p;
}

// Kernels that record how they were called; the per-channel one blends to
// the constant 0x1234, the whole-colour ones return the source.
struct Calls {
    // One entry per call of the per-channel kernel, holding the ink flag it got.
    std::vector<int> inkFlags;
    int rgb = 0, cmyk = 0;
} gCalls;

void PlaneKernel(PixBlk16& x, const PixBlk16&, const PixBlk16&, const TransferParams&, int ink) {
    gCalls.inkFlags.push_back(ink);
    x.SetUniform(0x1234);
}
void RgbKernel(PixBlk16& rr, PixBlk16& rg, PixBlk16& rb, const PixBlk16&, const PixBlk16&,
               const PixBlk16&, const PixBlk16& sr, const PixBlk16& sg, const PixBlk16& sb,
               const TransferParams&) {
    ++gCalls.rgb;
    rr = sr, rg = sg, rb = sb;
}
void CmykKernel(PixBlk16& rc, PixBlk16& rm, PixBlk16& ry, PixBlk16& rk, const PixBlk16&,
                const PixBlk16&, const PixBlk16&, const PixBlk16&, const PixBlk16& sc,
                const PixBlk16& sm, const PixBlk16& sy, const PixBlk16& sk, const TransferParams&) {
    ++gCalls.cmyk;
    rc = sc, rm = sm, ry = sy, rk = sk;
}

// Only the per-channel, RGB and CMYK kernels are installed. With no merged kernel, every
// per-channel blend takes the two-step path; with no module callbacks, module blends are
// whole-colour and lack CMYK support.
class PlaneBridge : public ::testing::Test {
protected:
    void SetUp() override {
        // The counters are global, so each test starts from zero.
        gCalls = {};
        PlaneBlendKernels k;
        k.plane = PlaneKernel;
        k.colorRGB = RgbKernel;
        k.colorCMYK = CmykKernel;
        SetPlaneBlendKernels(k);
        // A fixed seed gives the same random blocks on every run.
        rng.seed(99);
    }
    // Removing the kernels keeps them from reaching tests outside this fixture.
    void TearDown() override { SetPlaneBlendKernels({}); }

    std::mt19937 rng;
    // The multi-channel space starts with no channel colours, so it has no planes unless a test
    // resizes them.
    FColors gray{ColorModeGray}, rgb{ColorModeRGB}, cmyk{ColorModeCMYK}, multi{ColorModeMulti};
};

// ---- Plane set to triple -----------------------------------------------------

TEST_F(PlaneBridge, GrayPlaneIsSharedByAllThreeChannels) {
    const PixBlk16 g = RandomBlock(rng);
    PixBlk16Planes p = PlanesOf({g});
    const int before = g.RefCount();
    PixBlk16Triple t(0);
    t.SetFromPlanes(p, gray);
    // The three channels each add a reference to the gray block.
    EXPECT_EQ(g.RefCount(), before + 3);
    EXPECT_EQ(t.red.Storage(), g.Storage());
    EXPECT_EQ(t.blue.Storage(), g.Storage());
    // Writing one channel splits it from the shared storage, and the other channels keep the old
    // samples.
    t.green.SetPixel(0, 0, u16(At(g, 0) + 1));
    EXPECT_NE(t.green.Storage(), g.Storage());
    EXPECT_EQ(t.red.Data()[0], At(g, 0));
}

TEST_F(PlaneBridge, WrongPlaneCountsReadAsBlackAndUnbridgeableModesLeaveTheTriple) {
    struct Case {
        const char* what;
        FColors* colours;
        int planes;
        bool black;
    };
    const Case cases[] = {
        {"RGB with 2 planes", &rgb, 2, true},   {"CMYK with 3 planes", &cmyk, 3, true},
        {"gray with none", &gray, 0, true},     {"multi-channel", &multi, 2, false},
    };
    for (const Case& c : cases) {
        PixBlk16Planes p;
        for (int i = 0; i < c.planes; ++i) p.Add(RandomBlock(rng));
        // 0x7777 shows whether SetFromPlanes touched the triple: black for wrong counts, unchanged
        // for multi-channel.
        PixBlk16Triple t(0x7777);
        t.SetFromPlanes(p, *c.colours);
        for (const PixBlk16* b : {&t.red, &t.green, &t.blue}) {
            EXPECT_FALSE(b->HasStorage()) << c.what;
            EXPECT_EQ(b->Uniform(), c.black ? 0 : 0x7777) << c.what;
        }
    }
}

TEST_F(PlaneBridge, CmykPlanesBridgeThroughTheBlockConverters) {
    const PixBlk16 c = RandomBlock(rng), m = RandomBlock(rng), y(0x2000), k = RandomBlock(rng);
    PixBlk16Triple t(0);
    t.SetFromPlanes(PlanesOf({c, m, y, k}), cmyk);
    PixBlk16 r, g, b;
    CmykToRgbBlocks(c, m, y, k, r, g, b);
    // Every 17th sample is compared, enough to span the block without checking all of it.
    for (int i = 0; i < kN; i += 17) ASSERT_EQ(At(t.green, i), At(g, i));

    PixBlk16Planes back;
    back.SetFromTriple(t, cmyk);
    ASSERT_EQ(back.count, 4);
    PixBlk16 ink[4];
    RgbToCmykBlocks(t.red, t.green, t.blue, ink[0], ink[1], ink[2], ink[3]);
    for (int i = 0; i < kN; i += 17) ASSERT_EQ(At(*back.At(3), i), At(ink[3], i));
}

// ---- Indexed tiles -------------------------------------------------------------

class IndexedBridge : public PlaneBridge {
protected:
    void SetUp() override {
        PlaneBridge::SetUp();
        palette = new Palette;  // the colour space deletes it when it leaves
        // Entries 0, 1, 5 and 9 are in use, and the tests rely on 0x42 not being one of them.
        palette->SetEntry(0, PackedRGB(8, 8, 8));
        palette->SetEntry(1, PackedRGB(15, 15, 15));
        palette->SetEntry(5, PackedRGB(200, 100, 50));
        palette->SetEntry(9, PackedRGB(0, 0, 255));
        indexed.SetMode(ColorModeIndexed, palette, false);
    }
    void TearDown() override {
        indexed.SetMode(ColorModeGray, nullptr, false);
        PlaneBridge::TearDown();
    }
    Palette* palette = nullptr;
    FColors indexed{ColorModeGray};
};

TEST_F(IndexedBridge, IndexPlanesReadThroughThePalette) {
    PixBlk16Triple t(0);
    // High byte 5 selects entry (200, 100, 50), and the uniform index stays uniform.
    t.SetFromPlanes(PlanesOf({PixBlk16(0x0500)}), indexed);
    EXPECT_FALSE(t.red.HasStorage());
    EXPECT_EQ(t.red.Uniform(), 200 * 257);
    EXPECT_EQ(t.green.Uniform(), 100 * 257);
    EXPECT_EQ(t.blue.Uniform(), 50 * 257);

    // Per sample by the high byte; an entry not in use is black on both paths.
    PixBlk16 idx;
    u16* s = idx.WritableData(true);
    // WritableData(true) keeps the former uniform value in the samples not set here, so sample 3
    // is index 0, gray 8.
    s[0] = 0x05FF, s[1] = 0x0900, s[2] = 0x4200;
    t.SetFromPlanes(PlanesOf({idx}), indexed);
    EXPECT_EQ(At(t.red, 0), 200 * 257);
    EXPECT_EQ(At(t.blue, 1), 255 * 257);
    EXPECT_EQ(At(t.green, 2), 0);
    EXPECT_EQ(At(t.red, 3), 8 * 257);
    PixBlk16Triple u(0x1111);
    u.SetFromPlanes(PlanesOf({PixBlk16(0x4200)}), indexed);
    EXPECT_EQ(u.red.Uniform(), 0);
}

TEST_F(IndexedBridge, TriplesMapToNearestIndicesGraysThroughTheGrayMap) {
    PixBlk16Planes p;
    // All three channels are uniform, so one lookup on the high bytes 0xC8, 0x64 and 0x32 gives a
    // uniform index.
    p.SetFromTriple(PixBlk16Triple(0xC864, 0x6464, 0x3232), indexed);
    ASSERT_EQ(p.count, 1);
    EXPECT_FALSE(p.At(0)->HasStorage());
    EXPECT_EQ(p.At(0)->Uniform(), palette->NearestIndex(0xC8, 0x64, 0x32) * 257);

    // A uniform gray of 15, with sample 1 nudged to red 14 and sample 2 to blue 255.
    PixBlk16Triple t(0x0F0F);
    t.red.SetPixel(1, 0, 0x0E0E);
    t.blue.SetPixel(2, 0, 0xFFFF);
    p.SetFromTriple(t, indexed);
    EXPECT_EQ(At(*p.At(0), 0), 1 * 257);  // exact gray 15: the gray map
    EXPECT_EQ(At(*p.At(0), 1), palette->NearestIndex(14, 15, 15) * 257);
    EXPECT_EQ(At(*p.At(0), 2), palette->NearestIndex(15, 15, 255) * 257);

    // A palette with nothing in use gives index 0.
    FColors none(ColorModeIndexed, new Palette);
    p.SetFromTriple(PixBlk16Triple(0x8080), none);
    EXPECT_EQ(p.At(0)->Uniform(), 0);
    none.SetMode(ColorModeGray, nullptr, false);
}

TEST_F(PlaneBridge, GrayFromTripleIsTheLuma) {
    PixBlk16Planes p = PlanesOf({RandomBlock(rng), RandomBlock(rng), RandomBlock(rng)});
    p.SetFromTriple(PixBlk16Triple(0xFFFF, 0, 0), gray);
    ASSERT_EQ(p.count, 1);
    EXPECT_FALSE(p.At(0)->HasStorage());
    // Pure red gives 0x4BFF as its luma.
    EXPECT_EQ(p.At(0)->Uniform(), 0x4BFF);
    EXPECT_FALSE(p.At(1)->HasStorage()) << "slots above the count let go of their samples";
    p.SetFromTriple(PixBlk16Triple(0xFFFF), gray);
    EXPECT_EQ(p.At(0)->Uniform(), 0xFFFF);
}

// ---- The tile compositor -------------------------------------------------------

TEST_F(PlaneBridge, NormalBlendUnderAnEmptyWeightLeavesTheDestination) {
    const PixBlk16 d = RandomBlock(rng);
    PixBlk16Planes dst = PlanesOf({d, d, d});
    // The weight PixBlk16(0) is empty, so even the normal blend returns before changing or sharing
    // anything.
    dst.Compose(rgb, PlanesOf({PixBlk16(1), PixBlk16(2), PixBlk16(3)}), rgb, PixBlk16(0),
                TransferParams(1), PixBlk16(0xFFFF), PixBlk16(0xFFFF));
    EXPECT_EQ(dst.At(1)->Storage(), d.Storage());
    EXPECT_TRUE(gCalls.inkFlags.empty());
}

TEST_F(PlaneBridge, BlendOverAnEmptyDestinationCopiesTheConvertedSource) {
    PixBlk16Planes dst = PlanesOf({RandomBlock(rng)});
    // With an empty destination alpha the blend becomes a copy of the source converted to gray,
    // pure red's luma 0x4BFF.
    dst.Compose(gray, PlanesOf({PixBlk16(0xFFFF), PixBlk16(0), PixBlk16(0)}), rgb,
                PixBlk16(0x10), TransferParams(2), PixBlk16(0), PixBlk16(0xFFFF));
    EXPECT_TRUE(gCalls.inkFlags.empty()) << "no blend where the destination is empty";
    EXPECT_FALSE(dst.At(0)->HasStorage());
    EXPECT_EQ(dst.At(0)->Uniform(), 0x4BFF);
}

TEST_F(PlaneBridge, InkFlagIsSetOnlyBetweenCmykTiles) {
    PixBlk16Planes d4 = PlanesOf({PixBlk16(1), PixBlk16(2), PixBlk16(3), PixBlk16(4)});
    // The source is a copy of the set, so the blend does not read the destination it writes.
    d4.Compose(cmyk, PixBlk16Planes(d4), cmyk, PixBlk16(0xFFFF), TransferParams(2), PixBlk16(0x8000),
               PixBlk16(0x8000));
    EXPECT_EQ(gCalls.inkFlags, std::vector<int>(4, 1));
    // Equal alphas take the blended value.
    EXPECT_EQ(d4.At(3)->Uniform(), 0x1234);
    gCalls = {};
    PixBlk16Planes d3 = PlanesOf({PixBlk16(1), PixBlk16(2), PixBlk16(3)});
    d3.Compose(rgb, PixBlk16Planes(d3), rgb, PixBlk16(0xFFFF), TransferParams(4), PixBlk16(0x8000),
               PixBlk16(0x8000));
    EXPECT_EQ(gCalls.inkFlags, std::vector<int>(3, 0));
}

TEST_F(PlaneBridge, MergeFollowsTheRatioOfTheAlphas) {
    // Source alpha full, destination alpha a quarter: the source moves a
    // quarter of the way toward the blended 0x1234.
    PixBlk16Planes dst = PlanesOf({PixBlk16(0x8000)});
    // The per-channel kernel gives 0x1234, and the merge keeps a quarter of it: 0x1234 * 0x4000 >>
    // 16.
    dst.Compose(gray, PlanesOf({PixBlk16(0)}), gray, PixBlk16(0xFFFF), TransferParams(2),
                PixBlk16(0x4000), PixBlk16(0xFFFF));
    EXPECT_EQ(dst.At(0)->Uniform(), (0x1234 * 0x4000) >> 16);

    // Per-sample alphas: equal, destination only, source only.
    PixBlk16 da, sa;
    u16* x = da.WritableData(true);
    u16* y = sa.WritableData(true);
    x[0] = 0x9000, y[0] = 0x9000;
    x[1] = 0xFFFF, y[1] = 0;
    x[2] = 0, y[2] = 0xFFFF;
    dst = PlanesOf({PixBlk16(0x8000)});
    dst.Compose(gray, PlanesOf({PixBlk16(0x0100)}), gray, PixBlk16(0xFFFF),
                TransferParams(2), da, sa);
    // Equal alphas take the blended value, a zero source alpha keeps the destination 0x8000, and a
    // zero destination alpha takes the source 0x0100.
    EXPECT_EQ(At(*dst.At(0), 0), 0x1234);
    EXPECT_EQ(At(*dst.At(0), 1), 0x8000);
    EXPECT_EQ(At(*dst.At(0), 2), 0x0100);
}

TEST_F(PlaneBridge, WholeColourRgbOntoCmykBlendsInRgbAndMergesFourPlanes) {
    const PixBlk16 r = RandomBlock(rng), g(0x4000), b = RandomBlock(rng);
    PixBlk16Planes dst = PlanesOf({PixBlk16(0), PixBlk16(0), PixBlk16(0), PixBlk16(0)});
    // The RGB kernel returns the source, so the merged planes equal the source converted to CMYK.
    dst.Compose(cmyk, PlanesOf({r, g, b}), rgb, PixBlk16(0xFFFF), TransferParams(1024),
                PixBlk16(0xFFFF), PixBlk16(0xFFFF));
    EXPECT_EQ(gCalls.rgb, 1);
    EXPECT_EQ(gCalls.cmyk, 0);
    PixBlk16 ink[4];
    RgbToCmykBlocks(r, g, b, ink[0], ink[1], ink[2], ink[3]);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < kN; i += 29) ASSERT_EQ(At(*dst.At(c), i), At(ink[c], i)) << c;

    // CMYK onto CMYK uses the CMYK kernel, unless a module cannot take CMYK.
    dst.Compose(cmyk, PixBlk16Planes(dst), cmyk, PixBlk16(0xFFFF), TransferParams(1025), PixBlk16(0xFFFF),
                PixBlk16(0xFFFF));
    EXPECT_EQ(gCalls.cmyk, 1);
    // This module blend gets no CMYK support from the fixture, so it goes through the RGB kernel.
    dst.Compose(cmyk, PixBlk16Planes(dst), cmyk, PixBlk16(0xFFFF), TransferParams(4096, 0),
                PixBlk16(0xFFFF), PixBlk16(0xFFFF));
    EXPECT_EQ(gCalls.cmyk, 1);
    EXPECT_EQ(gCalls.rgb, 2);
}

TEST_F(PlaneBridge, MultiChannelDestinationIsNotBlackenedByABlend) {
    multi.ChannelColors().resize(2);
    const PixBlk16 a = RandomBlock(rng);
    PixBlk16Planes dst = PlanesOf({a, PixBlk16(0x5555)});
    // Both a per-channel and a whole-colour blend are tried; each goes through RGB and leaves the
    // two planes as they were.
    for (int type : {2, 1024}) {
        dst.Compose(multi, PlanesOf({PixBlk16(0x100), PixBlk16(0x200), PixBlk16(0x300)}),
                    rgb, PixBlk16(0xFFFF), TransferParams(type), PixBlk16(0x8000),
                    PixBlk16(0xFFFF));
        EXPECT_EQ(dst.At(0)->Storage(), a.Storage()) << type;
        EXPECT_EQ(dst.At(1)->Uniform(), 0x5555) << type;
    }
}

TEST_F(PlaneBridge, WithoutInstalledKernelsABlendChangesNothing) {
    // Removes the fixture's kernels for this test only; TearDown removes them again.
    SetPlaneBlendKernels({});
    PixBlk16Planes dst = PlanesOf({PixBlk16(0x8000)});
    for (int type : {2, 1024, 4096}) {
        dst.Compose(gray, PlanesOf({PixBlk16(0)}), gray, PixBlk16(0xFFFF),
                    TransferParams(type), PixBlk16(0x8000), PixBlk16(0x8000));
        EXPECT_EQ(dst.At(0)->Uniform(), 0x8000) << type;
    }
    // A plain copy needs no kernel.
    dst.Compose(gray, PlanesOf({PixBlk16(0)}), gray, PixBlk16(0xFFFF), TransferParams(1),
                PixBlk16(0x8000), PixBlk16(0x8000));
    // With no kernels, the plain copy still writes the source value 0.
    EXPECT_EQ(dst.At(0)->Uniform(), 0);
}

// ---- 8-bit bridge ----------------------------------------------------------------

PixBlk8Planes Planes8(std::initializer_list<PixBlk8> blocks) {
    PixBlk8Planes p;
    for (const PixBlk8& b : blocks) p.Add(b);
    return p;
}

TEST_F(PlaneBridge, EightBitTriplesShareGrayAndReadBadSetsAsBlack) {
    PixBlk8 g;
    g.MakeWritable(true);
    PixBlk8Triple t;
    t.SetFromPlanes(Planes8({g}), gray);
    EXPECT_EQ(t.blue.Storage(), g.Storage());
    // The gray block is held by g itself and by the triple's three channels.
    EXPECT_EQ(g.RefCount(), 4);
    // Two planes for RGB, and a space without an RGB reading: black.
    for (const FColors* space : {&rgb, &multi}) {
        PixBlk8Triple u;
        // A non-zero value shows that SetFromPlanes reset the channel to black.
        u.red.SetUniform(0x1111);
        u.SetFromPlanes(Planes8({g, g}), *space);
        EXPECT_TRUE(u.red.IsEmpty());
    }
    // RGB out shares the triple; gray out is the luma; multi-channel is left.
    PixBlk8Planes p;
    p.SetFromTriple(t, rgb);
    ASSERT_EQ(p.count, 3);
    EXPECT_EQ(p.At(2)->Storage(), g.Storage());
    PixBlk8Triple red;
    red.red.SetUniform(0xFFFF);
    p.SetFromTriple(red, gray);
    ASSERT_EQ(p.count, 1);
    // The 8-bit luma of pure red has its byte repeated: 0x4B4B.
    EXPECT_EQ(p.At(0)->Uniform(), 0x4B4B);
    p.SetFromTriple(red, multi);
    // A multi-channel space leaves the set as it was, one plane from the gray step.
    EXPECT_EQ(p.count, 1);
}

TEST_F(IndexedBridge, EightBitIndexPlanesReadAndMapThroughThePalette) {
    PixBlk8Triple t;
    t.SetFromPlanes(Planes8({PixBlk8(0x0505)}), indexed);
    EXPECT_FALSE(t.red.HasStorage());
    EXPECT_EQ(t.red.Uniform(), 200 * 257);
    EXPECT_EQ(t.blue.Uniform(), 50 * 257);
    // 0x0101 fills the samples with index 1, so sample 3 reads entry 1, gray 15.
    PixBlk8 idx(0x0101);
    std::uint8_t* s = idx.WritableData(true);
    s[0] = 5, s[1] = 9, s[2] = 0x42;
    t.SetFromPlanes(Planes8({idx}), indexed);
    EXPECT_EQ(t.red.Data()[0], 200);
    EXPECT_EQ(t.blue.Data()[1], 255);
    EXPECT_EQ(t.green.Data()[2], 0);  // entry not in use: black
    EXPECT_EQ(t.red.Data()[3], 15);

    PixBlk8Planes p;
    p.SetFromTriple(t, indexed);
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(p.At(0)->Data()[0], 5);
    // Gray 15 maps back to entry 1 through the gray map.
    EXPECT_EQ(p.At(0)->Data()[3], 1);  // exact gray 15: the gray map
    PixBlk8Triple u;
    u.red.SetUniform(0xC8C8), u.green.SetUniform(0x6464), u.blue.SetUniform(0x3232);
    p.SetFromTriple(u, indexed);
    EXPECT_FALSE(p.At(0)->HasStorage());
    EXPECT_EQ(p.At(0)->Uniform(), palette->NearestIndex(200, 100, 50) * 257);
}

}  // namespace plane_bridge_test
