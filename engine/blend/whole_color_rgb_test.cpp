/*
 * Checks the RGB whole-colour blend at 16 and 8 bits across three kernel forms selected by Forms:
 * scalar, packed, and packed with SSE. Random tiles from fixed seeds are blended through
 * BlendColorRGB16/8 with no module and compared with the per-pixel ops from WholeColorPixelOp16/8,
 * either exactly, within per-type bounds, or against another form. Further cases pin the
 * uniform-block shortcuts, output aliasing the base, the fallbacks for unknown and module types,
 * the tile compositor path and a checksum over every type and form.
 */
#include <gtest/gtest.h>

#include "engine/blend/testing/kernel_forms_test_base.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <type_traits>

#include "engine/blend/sse_blend_kernels.h"
#include "engine/blend/whole_color_rgb.h"
#include "engine/blend/whole_color_types.h"
#include "engine/core/fcolors.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {
namespace whole_color_rgb_test {

using WholeColorRgbTest = KernelFormsTest;

// Samples per block; every loop here assumes each block holds exactly kN samples.
constexpr int kN = 4096;
// Indexed by the value passed to Forms, for failure messages.
const char* const kFormNames[] = {"scalar", "packed", "packed+SSE"};

// Random samples, with runs of 0 and full scale so that the packed kernels'
// group shortcuts are crossed too.
template <class Blk>
Blk RandomBlock(std::mt19937& rng) {
    // Samples come in runs of 64: run index mod 7 = 0 is all zero, 1 is all full scale, the rest
    // random, so samples 0–63 are 0, 64–127 full, 128–447 random and 448–511 zero again.
    Blk b;
    auto* d = b.WritableData(false);
    // Full scale follows the sample width: 255 for bytes, 65535 otherwise.
    const int full = sizeof(*d) == 1 ? 255 : 65535;
    for (int i = 0; i < kN; ++i) {
        const unsigned v = rng();
        d[i] = static_cast<std::remove_reference_t<decltype(*d)>>((i / 64) % 7 == 0 ? 0
                                                                   : (i / 64) % 7 == 1 ? full
                                                                                       : v % (full + 1));
    }
    return b;
}

template <class Blk>
struct Tile {
    Blk p[3];
};

template <class Blk>
Tile<Blk> RandomTile(std::mt19937& rng) {
    // Braced initialisers evaluate left to right, so the three planes draw from rng in a fixed
    // order and each seed gives the same tile.
    return {{RandomBlock<Blk>(rng), RandomBlock<Blk>(rng), RandomBlock<Blk>(rng)}};
}

void Blend(Tile<PixBlk16>& out, const Tile<PixBlk16>& base, const Tile<PixBlk16>& top, BlendType type) {
    BlendColorRGB16(out.p[0], out.p[1], out.p[2], base.p[0], base.p[1], base.p[2], top.p[0], top.p[1],
                    top.p[2], type, -1, nullptr, 0);
}
void Blend(Tile<PixBlk8>& out, const Tile<PixBlk8>& base, const Tile<PixBlk8>& top, BlendType type) {
    BlendColorRGB8(out.p[0], out.p[1], out.p[2], base.p[0], base.p[1], base.p[2], top.p[0], top.p[1],
                   top.p[2], type, -1, nullptr, 0);
}

template <class Blk>
int Sample(const Blk& b, int i) {
    // A block without storage is read through its single uniform sample, so stored and uniform
    // blocks compare alike.
    return b.HasStorage() ? b.Data()[i] : b.UniformSample();
}

// The per-pixel reference over a whole tile.
template <class Blk, class Op>
void ExpectReference(const Tile<Blk>& out, const Tile<Blk>& base, const Tile<Blk>& top, Op op, const char* what) {
    for (int i = 0; i < kN; ++i) {
        using S = typename Blk::Sample;
        // The reference op runs on copies of the base samples and all three channels are compared;
        // ASSERT_TRUE returns from this function at the first mismatch, so a bad kernel reports
        // one pixel rather than thousands.
        S r = S(Sample(base.p[0], i)), g = S(Sample(base.p[1], i)), b = S(Sample(base.p[2], i));
        op(r, g, b, S(Sample(top.p[0], i)), S(Sample(top.p[1], i)), S(Sample(top.p[2], i)));
        ASSERT_TRUE(Sample(out.p[0], i) == r && Sample(out.p[1], i) == g && Sample(out.p[2], i) == b)
            << what << " pixel " << i;
    }
}

template <class Blk>
int MaxDifference(const Tile<Blk>& a, const Tile<Blk>& b) {
    // Largest absolute difference over all three channels; 0 means identical output.
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kN; ++i) worst = std::max(worst, std::abs(Sample(a.p[c], i) - Sample(b.p[c], i)));
    return worst;
}

TEST_F(WholeColorRgbTest, ScalarKernelsFollowTheReference) {
    std::mt19937 rng(7);
    const auto base16 = RandomTile<PixBlk16>(rng), top16 = RandomTile<PixBlk16>(rng);
    const auto base8 = RandomTile<PixBlk8>(rng), top8 = RandomTile<PixBlk8>(rng);
    // Form 0 is scalar, where each of types 1024 to 1032 must equal the per-pixel reference bit
    // for bit.
    Forms(0);
    for (BlendType type = 1024; type <= 1032; ++type) {
        Tile<PixBlk16> out16;
        Blend(out16, base16, top16, type);
        ExpectReference(out16, base16, top16, WholeColorPixelOp16(type), "16-bit");
        Tile<PixBlk8> out8;
        Blend(out8, base8, top8, type);
        ExpectReference(out8, base8, top8, WholeColorPixelOp8(type), "8-bit");
    }
}

// The packed forms differ from the reference in low bits only. A large
// difference means a kernel mixed up channels or operands.
TEST_F(WholeColorRgbTest, PackedFormsStayCloseToTheReference) {
    std::mt19937 rng(11);
    const auto base16 = RandomTile<PixBlk16>(rng), top16 = RandomTile<PixBlk16>(rng);
    const auto base8 = RandomTile<PixBlk8>(rng), top8 = RandomTile<PixBlk8>(rng);
    for (BlendType type = 1024; type <= 1032; ++type) {
        // The scalar output is recomputed for each type and becomes the reference that forms 1 and
        // 2 are measured against.
        Forms(0);
        Tile<PixBlk16> ref16;
        Blend(ref16, base16, top16, type);
        Tile<PixBlk8> ref8;
        Blend(ref8, base8, top8, type);
        // Hue and saturation rescale a chroma direction through the
        // square-root table, which magnifies a luminance off by a few units;
        // the packed mixes weigh by Y where the reference weighs by L.
        const bool chroma = type == 1025 || type == 1026;
        const bool mixes = type == 1031 || type == 1032;
        const int bound16 = chroma ? 1200 : mixes ? 256 : 40;
        // At 16 bits hue and saturation may drift by 1200, the mixes by 256, the rest by 40; at 8
        // bits hue by 24, colour and luminosity by 6, the rest by 2.
        const int bound8 = type == 1025 ? 24 : (type == 1027 || type == 1028) ? 6 : 2;
        for (int form = 1; form < 3; ++form) {
            Forms(form);
            Tile<PixBlk16> out16;
            Blend(out16, base16, top16, type);
            EXPECT_LE(MaxDifference(out16, ref16), bound16) << type << " " << kFormNames[form];
            Tile<PixBlk8> out8;
            Blend(out8, base8, top8, type);
            EXPECT_LE(MaxDifference(out8, ref8), bound8) << type << " " << kFormNames[form];
        }
    }
}

TEST_F(WholeColorRgbTest, PackedKernelsWithExactDefinitions) {
    std::mt19937 rng(3);
    const auto base16 = RandomTile<PixBlk16>(rng), top16 = RandomTile<PixBlk16>(rng);
    const auto base8 = RandomTile<PixBlk8>(rng), top8 = RandomTile<PixBlk8>(rng);
    // Capped add on halved samples.
    Forms(1);
    Tile<PixBlk16> out16;
    // Under form 1, halving drops a low bit: base (1001, 10, 10) with top red 3000 gives m = 500,
    // min(1500, 500) = 500 and red 1001 + 1000 = 2001, where the scalar op adds min(3000, 1001)
    // for 2002.
    Blend(out16, base16, top16, 1029);
    ExpectReference(out16, base16, top16,
                    [](std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                       std::uint16_t tg, std::uint16_t tb) {
                        const int m = std::max({r >> 1, g >> 1, b >> 1});
                        r = std::uint16_t(std::min(r + 2 * std::min(tr >> 1, m), 65535));
                        g = std::uint16_t(std::min(g + 2 * std::min(tg >> 1, m), 65535));
                        b = std::uint16_t(std::min(b + 2 * std::min(tb >> 1, m), 65535));
                    },
                    "packed capped add");
    // With SSE, colour and luminosity are the single-precision kernels.
    Forms(2);
    // Form 2 colour (1027) and luminosity (1028) must equal SseBlendReference exactly; the lambda
    // hands one pixel's channels over as pointer triples.
    for (BlendType type : {1027, 1028}) {
        Blend(out16, base16, top16, type);
        ExpectReference(out16, base16, top16,
                        [type](std::uint16_t& r, std::uint16_t& g, std::uint16_t& b, std::uint16_t tr,
                               std::uint16_t tg, std::uint16_t tb) {
                            std::uint16_t* base3[3] = {&r, &g, &b};
                            const std::uint16_t* top3[3] = {&tr, &tg, &tb};
                            if (type == 1027) SseBlendReference::Color(base3, top3, 0);
                            else SseBlendReference::Luminosity(base3, top3, 0);
                        },
                        "SSE colour");
    }
    // At 8 bits the packed capped add and subtract are exact, and the types
    // without a packed kernel run the scalar one.
    Forms(1);
    // 1024 and 1026 have no 8-bit packed kernel and take the scalar op; 1029 and 1030 are the
    // packed capped add and subtract, which must be exact.
    for (BlendType type : {1024, 1026, 1029, 1030}) {
        Tile<PixBlk8> out8;
        Blend(out8, base8, top8, type);
        ExpectReference(out8, base8, top8, WholeColorPixelOp8(type), "8-bit packed");
    }
}

TEST_F(WholeColorRgbTest, PackedLuminosityOfWhiteTop) {
    Forms(1);
    // Grey 32768 base and white top under form 1.
    Tile<PixBlk16> base = {{PixBlk16(32768), PixBlk16(32768), PixBlk16(32768)}};
    base.p[1].WritableData(true);  // keep off the uniform shortcut
    const Tile<PixBlk16> top = {{PixBlk16(65535), PixBlk16(65535), PixBlk16(65535)}};
    Tile<PixBlk16> out;
    Blend(out, base, top, 1028);
    // The packed form lands a few units below white. In the scalar form Luma16's weights sum to
    // 16384, so grey and white keep their own values as luma, the chroma is zero and green comes
    // out exactly 65535; red is also expected uniform although base green was stored.
    EXPECT_EQ(out.p[0].Uniform(), 65534);
    EXPECT_EQ(out.p[1].Uniform(), 65531);
    EXPECT_EQ(out.p[2].Uniform(), 65534);
    EXPECT_FALSE(out.p[0].HasStorage());
    Forms(0);
    Blend(out, base, top, 1028);
    EXPECT_EQ(out.p[1].Uniform(), 65535);
}

TEST_F(WholeColorRgbTest, UniformInputsGiveUniformOutputs) {
    for (int form = 0; form < 3; ++form) {
        Forms(form);
        for (BlendType type = 1024; type <= 1033; ++type) {
            // Every input plane is uniform; the types run to 1033, one past the range tested
            // above, where WholeColorPixelOp16 gives nullptr and the expected values stay the
            // base.
            const Tile<PixBlk16> base = {{PixBlk16(32768), PixBlk16(16384), PixBlk16(8192)}};
            const Tile<PixBlk16> top = {{PixBlk16(65535), PixBlk16(0), PixBlk16(0)}};
            std::mt19937 rng(1);
            // out starts with stored random samples, so the test shows they are replaced by
            // uniform blocks rather than kept.
            Tile<PixBlk16> out = RandomTile<PixBlk16>(rng);  // stale content must not matter
            Blend(out, base, top, type);
            std::uint16_t r = 32768, g = 16384, b = 8192;
            // Expected values come from the 16-bit op; with a nullptr op r, g, b keep the base
            // values.
            if (auto op = WholeColorPixelOp16(type)) op(r, g, b, 65535, 0, 0);
            EXPECT_FALSE(out.p[0].HasStorage() || out.p[1].HasStorage() || out.p[2].HasStorage());
            EXPECT_EQ(out.p[0].Uniform(), r) << type;
            EXPECT_EQ(out.p[1].Uniform(), g) << type;
            EXPECT_EQ(out.p[2].Uniform(), b) << type;
        }
    }
}

TEST_F(WholeColorRgbTest, EightBitUniformShortcutWorksAtSixteenBits) {
    for (int form = 0; form < 2; ++form) {
        Forms(form);
        // PixBlk8 is built from 16-bit-scale values such as 255 × 257; only forms 0 and 1 run, as
        // there is no SSE form at 8 bits.
        const Tile<PixBlk8> base = {{PixBlk8(1000), PixBlk8(2000), PixBlk8(3000)}};
        Tile<PixBlk8> top = {{PixBlk8(255 * 257), PixBlk8(0), PixBlk8(0)}};
        Tile<PixBlk8> out;
        Blend(out, base, top, 1024);
        // Gray of top (65535, 0, 0) at 16 bits is 131070 / 6 = 21845, whose high byte 85 gives 85
        // × 257.
        EXPECT_EQ(out.p[1].Uniform(), 85 * 257);
        EXPECT_FALSE(out.p[1].HasStorage());
        // (2 R + 3 G + B) / 6 on 16-bit values gives 46; on bytes 45.
        top = {{PixBlk8(0), PixBlk8(10 * 257), PixBlk8(245 * 257)}};
        Blend(out, base, top, 1024);
        // Here 70675 / 6 = 11779 with high byte 46; once the blue plane is stored the byte path
        // gives (30 + 245) / 6 = 45.
        EXPECT_EQ(out.p[0].Uniform(), 46 * 257);
        // Expanding the top's blue plane forces the per-sample path, yet the output is still
        // expected uniform.
        top.p[2].WritableData(true);
        Blend(out, base, top, 1024);
        EXPECT_EQ(out.p[0].Uniform(), 45 * 257);
        EXPECT_FALSE(out.p[0].HasStorage());
    }
}

// Grey of a uniform top, and other codes leaving the base, on every path;
// the inputs keep their samples and storage.
TEST_F(WholeColorRgbTest, StoredBaseOnEveryPath) {
    std::mt19937 rng(5);
    const auto base = RandomTile<PixBlk16>(rng);
    // Base samples are saved so later blends can be checked to leave their input untouched.
    std::uint16_t saved[3][kN];
    for (int c = 0; c < 3; ++c) std::memcpy(saved[c], base.p[c].Data(), sizeof saved[c]);
    const Tile<PixBlk16> top = {{PixBlk16(65535), PixBlk16(0), PixBlk16(0)}};
    for (int form = 0; form < 3; ++form) {
        Forms(form);
        Tile<PixBlk16> out;
        // Gray depends on the top only: (2 × 65535) / 6 = 21845 on every channel, uniform,
        // whatever the stored base.
        Blend(out, base, top, 1024);
        for (int c = 0; c < 3; ++c) {
            EXPECT_FALSE(out.p[c].HasStorage()) << kFormNames[form];
            EXPECT_EQ(out.p[c].Uniform(), 21845);
        }
        // Codes outside the whole-colour range, negative or far, give nullptr from the table
        // lookup; out must then hold the base samples.
        for (BlendType type : {1033, 2000, 5000, -3}) {
            Blend(out, base, top, type);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(std::memcmp(out.p[c].Data(), saved[c], sizeof saved[c]), 0) << type;
        }
        // These blends run only so that the base samples and the top's uniform planes can be
        // checked afterwards.
        for (BlendType type = 1025; type <= 1032; ++type) Blend(out, base, top, type);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(std::memcmp(base.p[c].Data(), saved[c], sizeof saved[c]), 0) << kFormNames[form];
            EXPECT_EQ(top.p[c].HasStorage(), false);
        }
    }
}

// Uniform 0 and full tops read through the shared arrays must equal the same
// planes stored as samples.
TEST_F(WholeColorRgbTest, SharedArraysMatchExpandedPlanes) {
    std::mt19937 rng(9);
    const auto base16 = RandomTile<PixBlk16>(rng);
    const auto base8 = RandomTile<PixBlk8>(rng);
    const Tile<PixBlk16> top16 = {{PixBlk16(0), PixBlk16(65535), PixBlk16(1234)}};
    // The stored copies carry the same values expanded into samples by WritableData(true) below;
    // any difference means the uniform-top read path disagrees with the per-sample one.
    Tile<PixBlk16> stored16 = top16;
    const Tile<PixBlk8> top8 = {{PixBlk8(0), PixBlk8(65535), PixBlk8(100 * 257)}};
    Tile<PixBlk8> stored8 = top8;
    for (int c = 0; c < 3; ++c) stored16.p[c].WritableData(true), stored8.p[c].WritableData(true);
    for (int form = 0; form < 3; ++form) {
        Forms(form);
        for (BlendType type = 1024; type <= 1032; ++type) {
            Tile<PixBlk16> a16, b16;
            Blend(a16, base16, top16, type);
            Blend(b16, base16, stored16, type);
            EXPECT_EQ(MaxDifference(a16, b16), 0) << type << " " << kFormNames[form];
            Tile<PixBlk8> a8, b8;
            Blend(a8, base8, top8, type);
            Blend(b8, base8, stored8, type);
            EXPECT_EQ(MaxDifference(a8, b8), 0) << type << " " << kFormNames[form];
        }
    }
}

TEST_F(WholeColorRgbTest, OutputMayBeAnInput) {
    std::mt19937 rng(13);
    for (int form = 0; form < 3; ++form) {
        Forms(form);
        Tile<PixBlk16> base = RandomTile<PixBlk16>(rng);
        const Tile<PixBlk16> top = RandomTile<PixBlk16>(rng);
        Tile<PixBlk16> want;
        // Multiply-screen into a separate tile first, then the same blend with all three outputs
        // aliasing the base planes; the results must match to the bit.
        Blend(want, base, top, 1031);
        BlendColorRGB16(base.p[0], base.p[1], base.p[2], base.p[0], base.p[1], base.p[2], top.p[0],
                        top.p[1], top.p[2], 1031, -1, nullptr, 0);
        EXPECT_EQ(MaxDifference(base, want), 0) << kFormNames[form];
    }
}

// With no module registered, a module blend leaves the base rather than
// whatever the outputs held.
TEST_F(WholeColorRgbTest, ModuleTypeWithoutModuleGivesTheBase) {
    std::mt19937 rng(17);
    const auto base = RandomTile<PixBlk16>(rng), top = RandomTile<PixBlk16>(rng);
    Tile<PixBlk16> out;
    // kBlendModule with module index −1: the output must equal the base at both depths.
    Blend(out, base, top, kBlendModule);
    EXPECT_EQ(MaxDifference(out, base), 0);
    const auto base8 = RandomTile<PixBlk8>(rng), top8 = RandomTile<PixBlk8>(rng);
    Tile<PixBlk8> out8;
    Blend(out8, base8, top8, kBlendModule);
    EXPECT_EQ(MaxDifference(out8, base8), 0);
}

// The tile compositor reaches the engine once the kernels are installed.
TEST_F(WholeColorRgbTest, CompositorBlendsRgbTilesAsWholeColours) {
    Forms(0);
    // Uniform destination (32768, 16384, 8192) and source 30000 with type 1029: the cap is the
    // largest destination channel 32768, so each channel adds min(30000, 32768) = 30000, e.g.
    // 32768 + 30000 = 62768.
    const FColors rgb(ColorModeRGB);
    PixBlk16Planes dst, src;
    dst.Add(PixBlk16(32768));
    dst.Add(PixBlk16(16384));
    dst.Add(PixBlk16(8192));
    for (int c = 0; c < 3; ++c) src.Add(PixBlk16(30000));
    const PixBlk16 full(65535);
    dst.Compose(rgb, src, rgb, full, TransferParams(1029), full, full);
    EXPECT_EQ(dst.plane[0].Uniform(), 62768);
    EXPECT_EQ(dst.plane[1].Uniform(), 46384);
    EXPECT_EQ(dst.plane[2].Uniform(), 38192);
}

}  // namespace whole_color_rgb_test
}  // namespace VQ

namespace VQ {
namespace whole_color_rgb_test {

// Many random tiles through every type and form, folded into one checksum
// per depth: any change in any low bit of any kernel shows here. To find
// the first differing case, print the running checksum per type and form.
template <class Blk>
std::uint32_t EngineChecksum() {
    std::mt19937 rng(2024);
    // 32-bit FNV-1a: each output sample is xored into the hash, which is then multiplied by the
    // FNV prime; the fixed seed makes the sequence repeatable.
    std::uint32_t hash = 2166136261u;
    for (int round = 0; round < 4; ++round) {
        auto base = RandomTile<Blk>(rng);
        auto top = RandomTile<Blk>(rng);
        // Rounds 1 and 2 swap in a uniform top green and a uniform base blue, so the uniform-plane
        // paths feed the hash too.
        if (round == 1) top.p[1] = Blk(0x8080);  // a uniform plane through the scratch array
        if (round == 2) base.p[2] = Blk(0xFFFF);
        for (int form = 0; form < 3; ++form) {
            // Sets the processor flags directly: form 0 clears both, form 1 sets only the first,
            // form 2 sets both.
            VQGlobal::SetProcessorFlags(form > 0, form > 1);
            for (BlendType type = 1024; type <= 1032; ++type) {
                Tile<Blk> out;
                Blend(out, base, top, type);
                for (int c = 0; c < 3; ++c)
                    for (int i = 0; i < kN; ++i) hash = (hash ^ std::uint32_t(Sample(out.p[c], i))) * 16777619u;
            }
        }
    }
    return hash;
}

TEST_F(WholeColorRgbTest, FrozenChecksums) {
    // Any kernel change that alters even one output sample at either depth changes these
    // constants, which then have to be regenerated from EngineChecksum.
    EXPECT_EQ(EngineChecksum<PixBlk16>(), 1184856565u);
    EXPECT_EQ(EngineChecksum<PixBlk8>(), 2248353359u);
}

}  // namespace whole_color_rgb_test
}  // namespace VQ
