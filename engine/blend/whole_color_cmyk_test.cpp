/*
 * Tests the CMYK whole-colour blend engines at three levels: the per-pixel reference rules on
 * worked values; the tile engines' uniform shortcut, input handling and packed kernels checked
 * against those rules; and the route from the plane compositor. Rule16 and Rule8 run a single
 * pixel through a reference rule. RandomTile builds tiles that mix uniform, stored-even and
 * stored-random planes, and the engine tests pass them through Blend. Forms, or
 * VQGlobal::SetProcessorFlags, picks the kernel form before each blend, so the packed test blends
 * the same tiles under form 0 and under a higher form. A seeded randomised run folds every result
 * into one frozen FNV checksum.
 */
#include "engine/blend/whole_color_cmyk.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/blend/testing/kernel_forms_test_base.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {
namespace whole_color_cmyk_test {

constexpr int kN = 4096;
using Ink = std::array<int, 4>;

// A null operator, as for any code outside 1024..1032, leaves the base, so an unknown code returns
// the base inks.
Ink Rule16(BlendType type, Ink base, Ink top) {
    std::uint16_t v[4];
    for (int c = 0; c < 4; ++c) v[c] = static_cast<std::uint16_t>(base[c]);
    if (const auto op = CmykPixelOp16(type))
        op(v[0], v[1], v[2], v[3], static_cast<std::uint16_t>(top[0]), static_cast<std::uint16_t>(top[1]),
           static_cast<std::uint16_t>(top[2]), static_cast<std::uint16_t>(top[3]));
    return {v[0], v[1], v[2], v[3]};
}

Ink Rule8(BlendType type, Ink base, Ink top) {
    std::uint8_t v[4];
    for (int c = 0; c < 4; ++c) v[c] = static_cast<std::uint8_t>(base[c]);
    if (const auto op = CmykPixelOp8(type))
        op(v[0], v[1], v[2], v[3], static_cast<std::uint8_t>(top[0]), static_cast<std::uint8_t>(top[1]),
           static_cast<std::uint8_t>(top[2]), static_cast<std::uint8_t>(top[3]));
    return {v[0], v[1], v[2], v[3]};
}

TEST(CmykPixelRules, WorkedValues) {
    const Ink base{10000, 30000, 50000, 20000}, top{20000, 10000, 5000, 8000};
    // W = 65535 - 3175000 / 256 - mul(8000, 8000) = 65535 - 12402 - 976 = 52157.
    EXPECT_EQ(CmykMixWeight16(top[0], top[1], top[2], top[3]), 52157);
    // For 1024: C = 65535 - (30000 - 10000) = 45535, M fills since the top has less ink, Y = 65535
    // - 10000, and K = min(70000, 65535). For 1032 the weight widens to 52158, and C = 0 + (30000
    // * 52158) >> 16 = 23876, moving from the 1029 result 0 toward the 1030 result 30000.
    struct Case {
        BlendType type;
        Ink top, want;
    } const cases[] = {
        {1024, {30000, 20000, 60000, 50000}, {45535, 65535, 55535, 65535}},
        {1027, top, {33752, 23753, 18752, 20000}},
        {1028, top, {0, 16251, 36248, 8000}},  // the top's black
        {1029, top, {0, 0, 0, 20000}},
        {1030, top, {30000, 40000, 55000, 20000}},
        {1031, top, {7929, 10873, 13484, 7160}},  // black mixed too
        {1032, top, {23876, 31834, 43772, 20000}},
        {1033, top, base},
        {4095, top, base},
    };
    for (const Case& c : cases) EXPECT_EQ(Rule16(c.type, base, c.top), c.want) << c.type;
}

TEST(CmykPixelRules, MixingTypesAtTheEndsOfTheWeight) {
    const Ink base{10000, 30000, 50000, 20000};
    const Ink white{0, 0, 0, 0}, full{65535, 65535, 65535, 65535}, fullCmy{65535, 65535, 65535, 0};
    // A white top gives W = 65535, widened to 65536, so only the multiply remains, and mul(x, 0)
    // is 0 on every plane.
    EXPECT_EQ(Rule16(1031, base, white), (Ink{0, 0, 0, 0}));
    // A full top drives W below 0, clamped to 0, so only the screen remains: 65535 - mul(~x, 0) =
    // 65535.
    EXPECT_EQ(Rule16(1031, base, full), full);
    EXPECT_EQ(Rule16(1032, base, white), base);
    // Full CMY without black gives W = 0, so 1032 takes the 1029 result; the top's light values
    // are 0, so the capped add of light values returns the base.
    EXPECT_EQ(Rule16(1032, base, fullCmy), base);
    // W = 0 by the black alone: the screen of the inks, 65535 - mul(~X1, 65535).
    const Ink black{0, 0, 0, 65535};
    EXPECT_EQ(CmykMixWeight16(0, 0, 0, 65535), 0);
    EXPECT_EQ(Rule16(1031, base, black), (Ink{10000, 30000, 50001, 65535}));

    // 8 bits: a white top weighs 256 (multiply, capped add), a full top 0
    // (screen, capped subtract).
    const Ink b8{40, 120, 200, 80};
    // (76 + 151 + 29) * 255 / 256 = 255, and Ink8::Weight widens it by 255 >> 7 to 256.
    EXPECT_EQ(CmykMixWeight8(0, 0, 0, 0), 255);
    EXPECT_EQ(CmykMixWeight8(255, 255, 255, 255), 0);
    EXPECT_EQ(Rule8(1031, b8, {0, 0, 0, 0}), (Ink{0, 0, 0, 0}));
    EXPECT_EQ(Rule8(1032, b8, {0, 0, 0, 0}), b8);
    EXPECT_EQ(Rule8(1031, b8, {255, 255, 255, 255}), (Ink{255, 255, 255, 255}));
    EXPECT_EQ(Rule8(1032, b8, {255, 255, 255, 255}), b8);
    // C = 255 - (150 - 100) = 205, M and Y fill because the top has no more ink, and K = min(300,
    // 255).
    EXPECT_EQ(Rule8(1024, {100, 200, 50, 200}, {150, 100, 50, 100}), (Ink{205, 255, 255, 255}));
}

// ---- the tile engines ---------------------------------------------------------------

template <class Blk>
Blk Filled(int v, bool stored) {
    // For a block with one byte per sample, v is multiplied by 257 for the 16-bit constructor, so
    // 255 becomes 65535; a stored block gets writable storage holding that value.
    Blk b(static_cast<std::uint16_t>(Blk::kBytes == Blk::kSamples ? v * 257 : v));
    if (stored) b.MakeWritable(true);
    return b;
}

template <class Blk>
int At(const Blk& b, int i = 0) {
    // With no storage, every index reads the uniform sample.
    return b.HasStorage() ? b.Data()[i] : b.UniformSample();
}

struct Tile16 {
    PixBlk16 p[4];
};
struct Tile8 {
    PixBlk8 p[4];
};

// No module is named (-1, null data, length 0), and no test here passes 4096, the module type.
void Blend(Tile16& out, const Tile16& base, const Tile16& top, BlendType type, int module = -1) {
    BlendColorCMYK16(out.p[0], out.p[1], out.p[2], out.p[3], base.p[0], base.p[1], base.p[2], base.p[3],
                     top.p[0], top.p[1], top.p[2], top.p[3], type, module, nullptr, 0);
}
void Blend(Tile8& out, const Tile8& base, const Tile8& top, BlendType type, int module = -1) {
    BlendColorCMYK8(out.p[0], out.p[1], out.p[2], out.p[3], base.p[0], base.p[1], base.p[2], base.p[3],
                    top.p[0], top.p[1], top.p[2], top.p[3], type, module, nullptr, 0);
}

template <class Tile>
Tile Make(Ink v, bool stored) {
    Tile t;
    for (int c = 0; c < 4; ++c) t.p[c] = Filled<std::remove_reference_t<decltype(t.p[0])>>(v[c], stored);
    return t;
}

using CmykEngineTest = KernelFormsTest;

// Eight uniform blocks give uniform results without storage: at 16 bits the
// value the scalar kernel gives for stored blocks, at 8 bits the high byte
// of the 16-bit rule.
TEST_F(CmykEngineTest, UniformShortcutMatchesTheRule) {
    const Ink base{10000, 30000, 50000, 20000}, top{20000, 10000, 5000, 8000};
    // The loop runs to 1033, so an unknown code's base also goes through both the uniform and the
    // stored path.
    for (BlendType type = 1024; type <= 1033; ++type) {
        Forms(0);
        Tile16 u, s;
        Blend(u, Make<Tile16>(base, false), Make<Tile16>(top, false), type);
        Blend(s, Make<Tile16>(base, true), Make<Tile16>(top, true), type);
        for (int c = 0; c < 4; ++c) {
            EXPECT_FALSE(u.p[c].HasStorage());
            // All samples of s are equal, so sample 777 stands for the whole plane.
            EXPECT_EQ(At(u.p[c]), At(s.p[c], 777)) << type << " plane " << c;
        }
        const Ink b8{40, 120, 200, 80}, t8{80, 40, 20, 30};
        Ink b16, t16;
        // Scaling by 257 makes the high byte of the 16-bit rule the expected 8-bit result; for
        // example, base C 40 becomes 10280.
        for (int c = 0; c < 4; ++c) b16[c] = b8[c] * 257, t16[c] = t8[c] * 257;
        const Ink want = Rule16(type, b16, t16);
        for (int form = 0; form < 2; ++form) {
            Forms(form);
            Tile8 u8;
            Blend(u8, Make<Tile8>(b8, false), Make<Tile8>(t8, false), type);
            for (int c = 0; c < 4; ++c) {
                EXPECT_FALSE(u8.p[c].HasStorage());
                EXPECT_EQ(At(u8.p[c]), want[c] >> 8) << type << " plane " << c;
            }
        }
    }
}

template <class Tile>
Tile RandomTile(std::mt19937& rng, int max) {
    Tile t;
    for (int c = 0; c < 4; ++c) {
        // One plane in four is uniform 0 or max without storage, one is stored with a single
        // value, and two are stored random samples.
        const int r = rng() % 4;
        if (r == 0) {
            t.p[c] = Filled<std::remove_reference_t<decltype(t.p[0])>>(rng() % 2 ? max : 0, false);
            continue;
        }
        t.p[c] = Filled<std::remove_reference_t<decltype(t.p[0])>>(static_cast<int>(rng() % (max + 1)), true);
        if (r == 1) continue;  // stored but even
        auto* d = t.p[c].WritableData(true);
        for (int i = 0; i < kN; ++i) d[i] = static_cast<std::remove_reference_t<decltype(d[0])>>(rng() % (max + 1));
    }
    return t;
}

// Codes that are no whole-colour type give the base on every path, and no
// path touches its inputs.
TEST_F(CmykEngineTest, UnknownCodesGiveTheBaseAndInputsStay) {
    std::mt19937 rng(5);
    for (int form = 0; form < 3; ++form) {
        Forms(form);
        // These codes lie on both sides of 1024..1032, and include 4097, next to the module code
        // 4096.
        for (BlendType type : {0, 15, 1023, 1033, 4095, 4097}) {
            const Tile16 base = RandomTile<Tile16>(rng, 65535), top = RandomTile<Tile16>(rng, 65535);
            Tile16 out;
            Blend(out, base, top, type);
            // Every 61st sample is compared: 68 of the 4096.
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < kN; i += 61) EXPECT_EQ(At(out.p[c], i), At(base.p[c], i));
            const Tile8 base8 = RandomTile<Tile8>(rng, 255), top8 = RandomTile<Tile8>(rng, 255);
            Tile8 out8;
            Blend(out8, base8, top8, type);
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < kN; i += 61) EXPECT_EQ(At(out8.p[c], i), At(base8.p[c], i));
        }
        for (BlendType type = 1024; type <= 1032; ++type) {
            const Tile16 base = RandomTile<Tile16>(rng, 65535), top = RandomTile<Tile16>(rng, 65535);
            // Only sample 100 of each input plane is recorded before the blend and checked after
            // it.
            std::array<std::array<int, 4>, 2> before{};
            for (int c = 0; c < 4; ++c) before[0][c] = At(base.p[c], 100), before[1][c] = At(top.p[c], 100);
            Tile16 out;
            Blend(out, base, top, type);
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(At(base.p[c], 100), before[0][c]);
                EXPECT_EQ(At(top.p[c], 100), before[1][c]);
            }
        }
    }
}

// The packed kernels may differ from the reference rules in low bits, and
// 1031 and 1032 weigh by the luminance weights of Y rather than those of L
// (up to about 1/300 of the mixed span); a swapped screen and multiply, a
// lost complement or a wrong black plane shows as a far larger difference.
TEST_F(CmykEngineTest, PackedKernelsStayNearTheRules) {
    std::mt19937 rng(11);
    // For each type, forms 1 and 2 are compared with form 0 on the same random tiles.
    for (BlendType type = 1027; type <= 1032; ++type) {
        for (int form = 1; form < 3; ++form) {
            const Tile16 base = RandomTile<Tile16>(rng, 65535), top = RandomTile<Tile16>(rng, 65535);
            Tile16 ref, packed;
            Forms(0);
            Blend(ref, base, top, type);
            Forms(form);
            Blend(packed, base, top, type);
            int worst = 0;
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < kN; ++i) worst = std::max(worst, std::abs(At(ref.p[c], i) - At(packed.p[c], i)));
            // 320 is about 1/205 of full scale, which covers the weight difference and low-bit
            // rounding.
            EXPECT_LE(worst, 320) << "type " << type << " form " << form;

            const Tile8 base8 = RandomTile<Tile8>(rng, 255), top8 = RandomTile<Tile8>(rng, 255);
            Tile8 ref8, packed8;
            Forms(0);
            Blend(ref8, base8, top8, type);
            Forms(form);
            Blend(packed8, base8, top8, type);
            worst = 0;
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < kN; ++i)
                    worst = std::max(worst, std::abs(At(ref8.p[c], i) - At(packed8.p[c], i)));
            EXPECT_LE(worst, 6) << "8-bit type " << type << " form " << form;
        }
    }
}

TEST_F(CmykEngineTest, PackedWeightOfLightAndBlackTops) {
    // Only samples 1 to 3 carry ink; sample 0 and samples 4 to 4095 are white.
    alignas(32) std::uint16_t c[kN] = {}, m[kN] = {}, y[kN] = {}, k[kN] = {}, w[kN];
    k[1] = 65535;
    c[2] = m[2] = y[2] = 65535;
    k[3] = 40000;
    const std::uint16_t* const top[4] = {c, m, y, k};
    CmykMixWeightTile16(w, top);
    EXPECT_EQ(w[0], 65531);  // the packed luminance of white
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(w[2], 0);
    // q = 20000^2 / 65536 = 6103; 4q + q / 4096 = 24413
    EXPECT_EQ(w[3], 65531 - 24413);
}

// 16-bit CMYK tiles composited whole-colour reach the CMYK engine through
// the plane compositor.
TEST_F(CmykEngineTest, PlaneCompositorUsesTheCmykEngine) {
    Forms(0);
    const FColors cmyk(ColorModeCMYK);
    PixBlk16Planes dst, src;
    for (int v : {10000, 30000, 50000, 20000}) dst.Add(PixBlk16(static_cast<std::uint16_t>(v)));
    for (int v : {30000, 20000, 60000, 50000}) src.Add(PixBlk16(static_cast<std::uint16_t>(v)));
    const PixBlk16 full(0xFFFF);
    // With full coverage, the planes hold the bare 1024 result, the same values as in the worked
    // case.
    dst.Compose(cmyk, src, cmyk, full, MakeBlendRecord(1024), full, full);
    const int want[4] = {45535, 65535, 55535, 65535};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(At(dst.plane[c]), want[c]) << c;
}

// ---- randomised run with a frozen checksum ------------------------------------------

std::uint64_t Fnv(std::uint64_t h, const void* p, std::size_t n) {
    const auto* s = static_cast<const std::uint8_t*>(p);
    // FNV-1a with the 64-bit prime; RandomCase XORs the offset basis with the case index.
    for (std::size_t i = 0; i < n; ++i) h = (h ^ s[i]) * 0x100000001B3ull;
    return h;
}

template <class Tile>
std::uint64_t HashTile(std::uint64_t h, const Tile& t) {
    for (int c = 0; c < 4; ++c) {
        // The uniform value is hashed even when the plane has storage, and then the stored samples
        // are hashed.
        const std::uint16_t u = t.p[c].Uniform();
        h = Fnv(h, &u, 2);
        if (t.p[c].HasStorage()) h = Fnv(h, t.p[c].Data(), sizeof(t.p[c].Data()[0]) * kN);
    }
    return h;
}

std::uint64_t RandomCase(int index) {
    // Each case has its own seed, so one case can be rerun alone; the product wraps in unsigned
    // arithmetic.
    std::mt19937 rng(static_cast<unsigned>(index) * 2654435761u + 3);
    // This covers ten codes, 1024..1033, so about one case in ten checks the unknown code.
    const BlendType type = 1024 + static_cast<int>(rng() % 10);
    const int form = rng() % 3;
    // Form 0 clears both processor flags, form 1 sets the first, and form 2 sets both.
    VQGlobal::SetProcessorFlags(form > 0, form > 1);
    std::uint64_t h = 0xCBF29CE484222325ull ^ static_cast<std::uint64_t>(index);
    if (rng() % 2) {
        const Tile16 base = RandomTile<Tile16>(rng, 65535), top = RandomTile<Tile16>(rng, 65535);
        Tile16 out;
        Blend(out, base, top, type);
        return HashTile(h, out);
    }
    const Tile8 base = RandomTile<Tile8>(rng, 255), top = RandomTile<Tile8>(rng, 255);
    Tile8 out;
    Blend(out, base, top, type);
    return HashTile(h, out);
}

// To find the first differing case after a change, run with
// VQ_CMYK_CASES=first-last on a good and a bad build and compare the
// printed per-case hashes.
TEST_F(CmykEngineTest, RandomisedChecksum) {
    int first = 0, last = 299;
    bool print = false;
    if (const char* range = std::getenv("VQ_CMYK_CASES")) {
        // A bound that fails to parse keeps its default, but printing is still switched on.
        std::sscanf(range, "%d-%d", &first, &last);
        print = true;
    }
    std::uint64_t total = 0;
    for (int i = first; i <= last; ++i) {
        const std::uint64_t h = RandomCase(i);
        if (print) std::printf("case %d %016llx\n", i, static_cast<unsigned long long>(h));
        // The fold wraps modulo 2^64 and depends on case order.
        total = total * 31 + h;
    }
    if (!print) {
        // Any changed output bit, including low bits of a packed kernel, changes this value; a
        // printing run skips the check.
        EXPECT_EQ(total, 0x35beb609e922b3b3ull) << std::hex << "checksum " << total;
    }
}

}  // namespace whole_color_cmyk_test
}  // namespace VQ
