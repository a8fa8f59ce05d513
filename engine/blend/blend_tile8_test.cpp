#include "engine/blend/blend_tile8.h"

#include <gtest/gtest.h>

#include "engine/blend/testing/kernel_forms_test_base.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <random>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/blend/blend_module.h"
#include "engine/blend/blend_plane.h"
#include "engine/core/palette.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {
namespace blend_tile8_test {

constexpr int kN = PixBlk8::kSamples;

PixBlk8 Uniform8(std::uint8_t v) { return PixBlk8(static_cast<std::uint16_t>(v * 257)); }

PixBlk8 Stored8(std::uint8_t v) {
    PixBlk8 b = Uniform8(v);
    b.MakeWritable(true);
    return b;
}

std::uint8_t At(const PixBlk8& b, int i = 0) { return b.HasStorage() ? b.Data()[i] : b.UniformSample(); }

PixBlk8Planes PlanesOf(std::initializer_list<PixBlk8> blocks) {
    PixBlk8Planes p;
    for (const PixBlk8& b : blocks) p.Add(b);
    return p;
}

class BlendTile8Test : public KernelFormsTest {
protected:
    const PixBlk8 full_ = Uniform8(255);
    const PixBlk8 none_ = Uniform8(0);
    FColors gray_{ColorModeGray};
    FColors rgb_{ColorModeRGB};
    FColors cmyk_{ColorModeCMYK};
};

// Stored one-plane tiles under full, equal coverages: the destination takes
// the blend result. Gray tiles blend as they are, CMYK tiles on complements.
TEST_F(BlendTile8Test, BlendValuesByTypeSpaceAndForm) {
    struct Case {
        int type;
        bool ink;
        std::uint8_t b, t;
        int scalar, packed;  // without and with the packed form
    } const cases[] = {
        {2, false, 200, 200, 156, 157},  // MUL[200][200] / (201 * 200) >> 8
        {3, false, 200, 200, 43, 42},    // MUL[200][55] / (55 * 200) >> 8
        {4, false, 200, 100, 222, 222},  // screen: table and packed agree here
        {7, false, 200, 100, 255, 255},
        {8, false, 100, 30, 70, 70},
        {9, false, 128, 128, 128, 128},
        {10, false, 255, 255, 239, 239},
        {11, false, 100, 100, 164, 164},  // DODGE[100][100]
        {12, false, 100, 100, 0, 0},      // ~DODGE[155][155]
        {15, false, 30, 100, 70, 70},
        {0, false, 30, 100, 30, 30},
        {16, false, 30, 100, 30, 30},     // outside the catalogue: the base
        {2, true, 100, 100, 161, 161},    // ink: the screen of the ink values
        {7, true, 200, 100, 45, 45},      // ink add: max(b + t - 255, 0)
        {11, true, 100, 100, 0, 0},       // ~DODGE[155][155]
    };
    for (int form = 0; form < 2; ++form) {
        Forms(form);
        for (const Case& c : cases) {
            const FColors& space = c.ink ? cmyk_ : gray_;
            const int n = c.ink ? 4 : 1;
            PixBlk8Planes dst, top;
            for (int i = 0; i < n; ++i) dst.Add(Stored8(c.b)), top.Add(Stored8(c.t));
            BlendTile8(dst, space, top, space, full_, MakeBlendRecord(c.type), full_, full_);
            ASSERT_EQ(dst.count, n);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(At(dst.plane[i], 7), form ? c.packed : c.scalar)
                    << "type " << c.type << " ink " << c.ink << " form " << form << " plane " << i;
        }
    }
}

TEST_F(BlendTile8Test, UniformTilesStayUniform) {
    for (int form = 0; form < 2; ++form) {
        Forms(form);
        PixBlk8Planes dst = PlanesOf({Uniform8(200), Uniform8(10), Uniform8(0)});
        const PixBlk8Planes top = PlanesOf({Uniform8(100), Uniform8(255), Uniform8(77)});
        BlendTile8(dst, rgb_, top, rgb_, full_, MakeBlendRecord(kBlendScreen), full_, full_);
        const int want[3] = {222, 255, 77};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(dst.plane[i].HasStorage()) << i;
            EXPECT_EQ(dst.plane[i].Uniform(), want[i] * 257) << i;
        }
        // Half the base coverage: the result is mixed with the top by 1/2 (DIV gives 127).
        dst = PlanesOf({Uniform8(200)});
        BlendTile8(dst, gray_, PlanesOf({Uniform8(100)}), gray_, full_, MakeBlendRecord(kBlendScreen),
                   Uniform8(128), full_);
        EXPECT_FALSE(dst.plane[0].HasStorage());
        EXPECT_EQ(dst.plane[0].UniformSample(), 161);  // lerp16(100 x 257, 222 x 257, 0x8080) >> 8
    }
}

TEST_F(BlendTile8Test, CopyAndEmptyCoverageShortcuts) {
    const PixBlk8 a = Stored8(10), b = Stored8(20);
    // Type 1 under an empty copy mask: nothing at all, not even padding.
    PixBlk8Planes dst;
    BlendTile8(dst, rgb_, PlanesOf({a, a, a}), rgb_, none_, MakeBlendRecord(kBlendCopy), full_, full_);
    EXPECT_EQ(dst.count, 0);
    // A full copy mask shares the top's planes.
    BlendTile8(dst, rgb_, PlanesOf({a, b, a}), rgb_, full_, MakeBlendRecord(kBlendCopy), full_, full_);
    ASSERT_EQ(dst.count, 3);
    EXPECT_EQ(dst.plane[1].Storage(), b.Storage());
    // No base coverage: the top replaces the destination whatever M2 holds...
    dst = PlanesOf({a});
    BlendTile8(dst, gray_, PlanesOf({b}), gray_, none_, MakeBlendRecord(kBlendLighten), none_, Stored8(3));
    EXPECT_EQ(dst.plane[0].Storage(), b.Storage());
    // ...unless the top has none either.
    dst = PlanesOf({a});
    BlendTile8(dst, gray_, PlanesOf({b}), gray_, none_, MakeBlendRecord(kBlendLighten), none_, none_);
    EXPECT_EQ(dst.plane[0].Storage(), a.Storage());
    // A top without planes leaves the destination alone.
    BlendTile8(dst, gray_, PixBlk8Planes(), gray_, full_, MakeBlendRecord(kBlendCopy), full_, full_);
    EXPECT_EQ(dst.plane[0].Storage(), a.Storage());
}

TEST_F(BlendTile8Test, UnlikeSpacesMeetInTheDestinationsSpaceOrThroughRgb) {
    // An RGB top on a gray destination is reduced to its gray first.
    PixBlk8Planes dst = PlanesOf({Stored8(0)});
    BlendTile8(dst, gray_, PlanesOf({Uniform8(255), Uniform8(0), Uniform8(0)}), rgb_, full_,
               MakeBlendRecord(kBlendLighten), full_, full_);
    EXPECT_EQ(At(dst.plane[0]), 75);  // 76 x 255 >> 8
    // Type 0 through triples: the CMYK destination keeps its converted base.
    PixBlk8Planes ink = PlanesOf({Uniform8(40), Uniform8(80), Uniform8(120), Uniform8(0)});
    PixBlk8Triple base;
    base.SetFromPlanes(ink, cmyk_);
    PixBlk8Planes expected;
    expected.SetFromTriple(base, cmyk_);
    BlendTile8(ink, cmyk_, PlanesOf({Uniform8(9), Uniform8(9), Uniform8(9)}), rgb_, full_,
               MakeBlendRecord(kBlendNone), full_, full_);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ink.plane[i].Uniform(), expected.plane[i].Uniform()) << i;
}

TEST_F(BlendTile8Test, IndexedDestinationBlendsInRgbAndMapsBack) {
    auto* palette = new Palette;  // the colour space deletes it
    palette->SetEntry(0, PackedRGB(0, 0, 0));
    palette->SetEntry(1, PackedRGB(200, 0, 0));
    palette->SetEntry(2, PackedRGB(0, 0, 200));
    palette->SetEntry(3, PackedRGB(200, 0, 200));
    FColors indexed(ColorModeIndexed, palette);
    // Red entry lightened by a stored blue top: red and blue, entry 3.
    PixBlk8Planes dst = PlanesOf({Uniform8(1)});
    PixBlk8Planes top = PlanesOf({Stored8(0), Stored8(0), Stored8(200)});
    BlendTile8(dst, indexed, top, rgb_, full_, MakeBlendRecord(kBlendLighten), full_, full_);
    EXPECT_EQ(At(dst.plane[0], 100), 3);
    indexed.SetMode(ColorModeGray, nullptr, false);
}

// ---- whole-colour dispatch --------------------------------------------------------

std::vector<std::int32_t> gModuleCommands;

std::int32_t LoggingModule(std::int32_t command, BlendModuleArea*, std::int32_t, void*) {
    gModuleCommands.push_back(command);
    return 0;
}

TEST_F(BlendTile8Test, WholeColourCoveragesDecideBeforeAnyBlend) {
    const PixBlk8 a = Stored8(10), b = Stored8(20);
    for (const BlendRecord& rec : {MakeBlendRecord(1027), MakeBlendRecord(1031), MakeBlendRecord(kBlendModule, -1)}) {
        // No top coverage: untouched, even a destination short of planes.
        PixBlk8Planes dst = PlanesOf({a});
        BlendTile8(dst, rgb_, PlanesOf({b, b, b}), rgb_, none_, rec, full_, none_);
        EXPECT_EQ(dst.count, 1);
        EXPECT_EQ(dst.plane[0].Storage(), a.Storage());
        // No base coverage: a plain copy of the top.
        dst = PlanesOf({a, a, a});
        BlendTile8(dst, rgb_, PlanesOf({b, b, b}), rgb_, none_, rec, none_, full_);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(At(dst.plane[i], 7), 20);
    }
    // A multi-channel space without channels: a plain copy as well.
    FColors multi(ColorModeMulti);
    PixBlk8Planes dst = PlanesOf({a});
    BlendTile8(dst, multi, PlanesOf({b}), multi, none_, MakeBlendRecord(1029), full_, full_);
    EXPECT_EQ(At(dst.plane[0], 7), 20);
}

TEST_F(BlendTile8Test, RgbDestinationBlendsItsOwnPlanes) {
    Forms(0);
    // One plane grows to three before the capped add (1029) of (10, 0, 0) and (50, 60, 70).
    PixBlk8Planes dst = PlanesOf({Stored8(10)});
    BlendTile8(dst, rgb_, PlanesOf({Stored8(50), Stored8(60), Stored8(70)}), rgb_, none_,
               MakeBlendRecord(1029), full_, full_);
    ASSERT_EQ(dst.count, 3);
    EXPECT_EQ(At(dst.plane[0], 5), 20);
    EXPECT_EQ(At(dst.plane[1], 5), 10);
    EXPECT_EQ(At(dst.plane[2], 5), 10);
    // A gray top blends as its triple.
    for (BlendType type : {1025, 1027, 1031}) {
        PixBlk8Planes fromGray = PlanesOf({Stored8(40), Stored8(120), Stored8(200)});
        PixBlk8Planes fromTriple = fromGray;
        BlendTile8(fromGray, rgb_, PlanesOf({Stored8(90)}), gray_, none_, MakeBlendRecord(type), full_, full_);
        BlendTile8(fromTriple, rgb_, PlanesOf({Stored8(90), Stored8(90), Stored8(90)}), rgb_, none_,
                   MakeBlendRecord(type), full_, full_);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(At(fromGray.plane[i], 9), At(fromTriple.plane[i], 9)) << type;
    }
    // Half the base coverage: the result mixed into the base.
    PixBlk8Planes half = PlanesOf({Stored8(0), Stored8(0), Stored8(0)});
    BlendTile8(half, rgb_, PlanesOf({Stored8(200), Stored8(200), Stored8(200)}), rgb_, none_,
               MakeBlendRecord(1029), Uniform8(128), full_);
    EXPECT_GT(At(half.plane[0], 3), 0);
    EXPECT_LT(At(half.plane[0], 3), 200);
}

TEST_F(BlendTile8Test, CmykDestinationUsesTheCmykEngineOnlyForCmykTops) {
    for (int form = 0; form < 2; ++form) {
        Forms(form);
        // The ink subtract (1024) of the CMYK engine, also at 8 bits.
        PixBlk8Planes dst = PlanesOf({Stored8(100), Stored8(200), Stored8(50), Stored8(200)});
        BlendTile8(dst, cmyk_, PlanesOf({Stored8(150), Stored8(100), Stored8(50), Stored8(100)}), cmyk_, none_,
                   MakeBlendRecord(1024), full_, full_);
        const int want[4] = {205, 255, 255, 255};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(At(dst.plane[i], 11), want[i]) << i;
    }
    // An RGB top blends in RGB: 1024 makes the grey of the top, (2 * 255) / 6 = 85.
    PixBlk8Planes dst = PlanesOf({Stored8(100), Stored8(200), Stored8(50), Stored8(200)});
    BlendTile8(dst, cmyk_, PlanesOf({Stored8(255), Stored8(0), Stored8(0)}), rgb_, none_, MakeBlendRecord(1024),
               full_, full_);
    PixBlk8Triple grey;
    grey.red = grey.green = grey.blue = Uniform8(85);
    PixBlk8Planes want;
    want.SetFromTriple(grey, cmyk_);
    ASSERT_EQ(want.count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(At(dst.plane[i], 11), At(want.plane[i])) << i;
}

TEST_F(BlendTile8Test, ModulesReachTheCmykEngineOnlyWithAnInkFlag) {
    ClearBlendModules();
    BlendModuleFlags light;
    light.wholeColor = light.takes8 = true;
    BlendModuleFlags ink = light;
    ink.takesInk8 = true;
    const int lightOnly = RegisterBlendModule("light", &LoggingModule, light);
    const int inkToo = RegisterBlendModule("ink", &LoggingModule, ink);
    const struct {
        int module;
        std::int32_t command;
    } cases[] = {{lightOnly, kBlendModuleLight8}, {inkToo, kBlendModuleInk8}};
    for (const auto& c : cases) {
        gModuleCommands.clear();
        PixBlk8Planes dst = PlanesOf({Stored8(1), Stored8(2), Stored8(3), Stored8(4)});
        BlendTile8(dst, cmyk_, PlanesOf({Stored8(5), Stored8(6), Stored8(7), Stored8(8)}), cmyk_, none_,
                   MakeBlendRecord(kBlendModule, c.module), full_, full_);
        EXPECT_NE(std::find(gModuleCommands.begin(), gModuleCommands.end(), c.command), gModuleCommands.end())
            << c.module;
    }
    ClearBlendModules();
}

// Planes the RGB triple cannot stand for keep their content.
TEST_F(BlendTile8Test, MultiChannelDestinationKeepsItsPlanes) {
    FColors multi(ColorModeMulti);
    multi.ChannelColors().resize(2);
    PixBlk8Planes dst = PlanesOf({Stored8(30), Stored8(40)});
    BlendTile8(dst, multi, PlanesOf({Stored8(200), Stored8(200), Stored8(200)}), rgb_, none_,
               MakeBlendRecord(1029), full_, full_);
    EXPECT_EQ(At(dst.plane[0], 1), 30);
    EXPECT_EQ(At(dst.plane[1], 1), 40);
}

// ---- Randomised run of the tile entry ------------------------------------------

std::uint64_t Fnv(std::uint64_t h, const void* p, std::size_t n) {
    const auto* s = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ s[i]) * 0x100000001B3ull;
    return h;
}

PixBlk8 RandomBlock(std::mt19937& rng) {
    static const std::uint8_t special[] = {0, 255, 128, 127, 1, 254};
    const std::uint8_t v = (rng() & 1) ? special[rng() % 6] : static_cast<std::uint8_t>(rng());
    PixBlk8 blk = Uniform8(v);
    if (rng() % 3 == 0) return blk;
    std::uint8_t* p = blk.WritableData(true);
    const int mode = rng() % 3;
    for (int i = 0; i < kN; ++i) {
        const std::uint32_t x = rng();
        if (mode == 0) p[i] = static_cast<std::uint8_t>(x);
        else if (mode == 1) p[i] = (x & 1) ? 0 : 255;
        else if ((x & 7) == 0) p[i] = static_cast<std::uint8_t>(x >> 8);
    }
    return blk;
}

std::uint64_t RandomTileCase(int index, const FColors* const spaces[4]) {
    static const int counts[4] = {1, 3, 4, 1};
    std::mt19937 rng(static_cast<unsigned>(index) * 2246822519u + 7);
    const int types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1, 1027, 4096};
    const int type = types[rng() % 20];
    const int form = rng() % 2;
    VQGlobal::SetProcessorFlags(form > 0, false);
    const int ds = rng() % 4, ts = rng() % 4;
    PixBlk8Planes dst, top;
    const int dn = (rng() % 4 == 0) ? 0 : counts[ds];  // sometimes an unpadded destination
    for (int i = 0; i < dn; ++i) dst.Add(RandomBlock(rng));
    for (int i = 0; i < counts[ts]; ++i) top.Add(RandomBlock(rng));
    const PixBlk8 copyMask = RandomBlock(rng), m1 = RandomBlock(rng), m2 = RandomBlock(rng);
    BlendTile8(dst, *spaces[ds], top, *spaces[ts], copyMask, MakeBlendRecord(type), m1, m2);
    std::uint64_t h = 0xCBF29CE484222325ull ^ static_cast<std::uint64_t>(index);
    h = Fnv(h, &dst.count, sizeof dst.count);
    for (int i = 0; i < dst.count; ++i) {
        const std::uint16_t u = dst.plane[i].Uniform();
        h = Fnv(h, &u, 2);
        if (dst.plane[i].HasStorage()) h = Fnv(h, dst.plane[i].Data(), kN);
    }
    return h;
}

// To find the first differing case after a change, run this test with
// VQ_TILE8_CASES=first-last on a good and a bad build and compare the
// printed per-case hashes.
TEST_F(BlendTile8Test, RandomisedChecksum) {
    auto* palette = new Palette;
    for (int i = 0; i < 16; ++i)
        palette->SetEntry(i, PackedRGB(static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(255 - i * 13),
                                       static_cast<std::uint8_t>((i * 91) & 255)));
    FColors indexed(ColorModeIndexed, palette);
    const FColors* const spaces[4] = {&gray_, &rgb_, &cmyk_, &indexed};
    int first = 0, last = 799;
    bool print = false;
    if (const char* range = std::getenv("VQ_TILE8_CASES")) {
        std::sscanf(range, "%d-%d", &first, &last);
        print = true;
    }
    std::uint64_t total = 0;
    for (int i = first; i <= last; ++i) {
        const std::uint64_t h = RandomTileCase(i, spaces);
        if (print) std::printf("case %d %016llx\n", i, static_cast<unsigned long long>(h));
        total = total * 31 + h;
    }
    indexed.SetMode(ColorModeGray, nullptr, false);
    if (!print) {
        EXPECT_EQ(total, 0x3ecf10b9208ff177ull) << std::hex << "checksum " << total;
    }
}

}  // namespace blend_tile8_test
}  // namespace VQ
