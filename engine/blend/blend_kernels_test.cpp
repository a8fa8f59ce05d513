/*
 * Checks the per-sample blend arithmetic against fixed values, then holds each vector run to the
 * per-sample reference runs: every type from 0 to 16, the reference, packed and SSE-product forms,
 * both flags, the AVX2 form where the processor has it, every byte pair for the 8-bit runs, and
 * runs written over their base. The AVX2 table lookups are held to the portable table lookup: the
 * general gather over random tables and tail lengths, and the computed dodge and packed power over
 * every pair of high bytes under both rounding modes. Inputs lean toward the values where the
 * forms part ways.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/blend/blend_arith.h"
#include "engine/blend/blend_kernels.h"
#include "engine/pixels/block_arith_kernels.h"
#include "engine/blend/blend_plane.h"
#include "engine/core/vq_global.h"

#include <xmmintrin.h>

namespace VQ {
namespace {

using namespace BlendArith;

// One expected sample: a blend type, the complement flag, base, top and the wanted result.
struct Case16 {
    int type;
    bool complement;
    std::uint32_t b, t, want;
};

TEST(BlendArith, ReferenceValues16) {
    // Cases show each shape's rounding: a full base times 1000 gives 999, a zero base screened
    // with 40000 gives 40001, the complemented add of 40000 and 30000 gives 40000 + 30000 - 65535
    // = 4465, and types 16 and -1 name no blend, so the base comes back.
    const Case16 cases[] = {
        {2, false, 65535, 1000, 999},   {2, false, 65535, 65535, 65535}, {2, false, 40000, 65535, 40000},
        {2, false, 32768, 32768, 16384}, {4, false, 0, 1000, 1000},      {4, false, 0, 40000, 40001},
        {7, true, 40000, 30000, 4465},   {7, true, 20000, 30000, 0},     {8, false, 1000, 3000, 0},
        {8, true, 1000, 3000, 63535},    {9, false, 0, 50000, 0},        {9, false, 65535, 123, 65535},
        {9, false, 32768, 32768, 32768}, {9, false, 20000, 50000, 27307}, {9, true, 20000, 50000, 27307},
        {10, false, 65535, 65535, 61439}, {15, true, 1000, 3000, 63535}, {15, false, 3000, 1000, 2000},
        {5, false, 10, 20, 20},          {5, true, 10, 20, 10},          {6, false, 10, 20, 10},
        {3, false, 65535, 0, 65535},     {16, false, 1234, 999, 1234},   {-1, true, 1234, 999, 1234},
    };
    for (const Case16& c : cases)
        EXPECT_EQ(Reference16(c.type, c.complement, c.b, c.t), c.want)
            << "type " << c.type << " flag " << c.complement << " b " << c.b << " t " << c.t;
}

// The packed product is not symmetric: the first operand is halved and the second scaled to
// fourteen bits, so 65535 x 1000 keeps 992 while 1000 x 65535 keeps 1000; the SSE product adds one
// whenever the operands sum to 65535 or more, so 65535 x 0 gives 1.
TEST(BlendArith, PackedAndSseProducts) {
    EXPECT_EQ(PackedMul16(65535, 1000), 992u);
    EXPECT_EQ(PackedMul16(1000, 65535), 1000u);
    EXPECT_EQ(PackedMul16(32768, 32768), 16386u);
    EXPECT_EQ(PackedMul16(65535, 65535), 65535u);
    EXPECT_EQ(PackedMul16(0, 65535), 0u);
    EXPECT_EQ(SseMul16(65535, 65535), 65535u);
    EXPECT_EQ(SseMul16(65535, 0), 1u);
    EXPECT_EQ(SseMul16(32768, 32768), 16385u);
    EXPECT_EQ(SseMul16(1000, 65535), 1000u);
    EXPECT_EQ(PackedMul8(128, 128), 64u);
    EXPECT_EQ(PackedMul8(255, 200), 200u);
    EXPECT_EQ(PackedMul8(77, 0), 0u);
    // Packed maximum compares 15-bit values and keeps the base on a tie.
    EXPECT_EQ(Packed16(5, false, 100, 101), 100);
    EXPECT_EQ(Packed16(5, false, 100, 102), 102);
    EXPECT_EQ(Packed16(7, true, 40000, 30000), 4465);
    // Base 1000 with a full top: packed, SSE and reference forms differ.
    EXPECT_EQ(Kernel16(2, false, true, false, 1000, 65535), 992);
    EXPECT_EQ(Kernel16(2, false, true, true, 1000, 65535), 1000);
    EXPECT_EQ(Kernel16(2, false, false, false, 1000, 65535), 999);
    EXPECT_EQ(Kernel16(15, false, true, true, 1000, 3000), 2000);
}

TEST(BlendArith, MixByBaseShapesAgree) {
    // The complement shape of the base-weighted mix gives the normal value.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t b = rng() & 0xFFFF, t = rng() & 0xFFFF;
        const std::uint32_t m = Mul16(t, b), s = Screen16(t, b), nb = 65535 - b;
        // Worked in 64 bits so m - s may be negative; mixing from the screen toward the product by
        // the complemented base must equal MixByBase16's mix from the product toward the screen by
        // the base.
        const std::int64_t complementShape = s + ((static_cast<std::int64_t>(m) - s) * (nb + (nb >> 15)) >> 16);
        ASSERT_EQ(complementShape, MixByBase16(b, t)) << b << " " << t;
    }
}

TEST(BlendArith, ReferenceValues8) {
    struct Case8 {
        int type;
        bool complement;
        std::uint32_t b, t, want;
    };
    // Byte cases follow the same shapes at 8 bits: 200 x 100 / 255 = 78 by the product, 222 by the
    // screen, and two full bytes dimmed give 255 x 15 >> 4 = 239.
    const Case8 cases[] = {
        {2, false, 200, 100, 78},  {2, true, 200, 100, 222}, {4, false, 200, 100, 222}, {4, true, 200, 100, 78},
        {7, false, 200, 100, 255}, {7, true, 200, 100, 45},  {8, false, 100, 200, 0},   {8, true, 100, 200, 155},
        {10, false, 255, 255, 239}, {15, true, 10, 30, 235}, {3, false, 255, 255, 0},
    };
    for (const Case8& c : cases)
        EXPECT_EQ(Reference8(c.type, c.complement, c.b, c.t), c.want)
            << "type " << c.type << " flag " << c.complement << " b " << c.b << " t " << c.t;
    EXPECT_EQ(Packed8(10, false, 255, 255), 239);
    EXPECT_EQ(Packed8(2, false, 200, 255), 200);
}

// Runs with the values where the forms part ways: ends, halves, neighbours.
std::vector<std::uint16_t> SpecialRun16(std::mt19937& rng, int n) {
    static const std::uint16_t special[] = {0, 1, 2, 127, 128, 255, 256, 16383, 16384, 32767, 32768,
                                            32769, 65279, 65280, 65534, 65535};
    std::vector<std::uint16_t> v(n);
    // Three samples in four are random; the fourth is drawn from the special values.
    for (auto& x : v) x = (rng() & 3) ? static_cast<std::uint16_t>(rng()) : special[rng() % 16];
    return v;
}

TEST(BlendKernels, VectorFormsMatchReference16) {
    std::mt19937 rng(11);
    const int n = 4096;
    for (int round = 0; round < 4; ++round) {
        const auto b = SpecialRun16(rng, n), t = SpecialRun16(rng, n);
        // Types outside 2 to 10 and 15 check that both sides give the base back; forms 0, 1 and 2
        // are the reference, packed and packed with SSE products.
        for (int type = 0; type <= 16; ++type)
            for (int form = 0; form < 3; ++form)
                for (int flag = 0; flag < 2; ++flag) {
                    std::vector<std::uint16_t> fast(n), ref(n);
                    BlendRun16(type, flag, form > 0, form > 1, fast.data(), b.data(), t.data(), n);
                    BlendReference::BlendRun16(type, flag, form > 0, form > 1, ref.data(), b.data(), t.data(), n);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(fast[i], ref[i]) << "type " << type << " form " << form << " flag " << flag
                                                   << " b " << b[i] << " t " << t[i];
                    // The AVX2 form, where the processor has it, for every type it takes.
                    if (!BlockArithKernels::CpuHasAvx2()) continue;
                    std::vector<std::uint16_t> wide(n);
                    // Called directly, past the RunsAvx2() switch BlendRun16 consults; false means
                    // the type is not taken, allowed only outside 2 to 10 and 15.
                    if (!BlendRun16Avx2(type, flag, form > 0, form > 1, wide.data(), b.data(), t.data(), n)) {
                        EXPECT_TRUE(type < 2 || (type > 10 && type != 15)) << "type " << type;
                        continue;
                    }
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(wide[i], ref[i]) << "AVX2 type " << type << " form " << form << " flag " << flag
                                                   << " b " << b[i] << " t " << t[i];
                }
    }
}

TEST(BlendKernels, VectorFormsMatchReference8Exhaustively) {
    // Every byte pair once: 65536 samples.
    const int n = 65536;
    std::vector<std::uint8_t> b(n), t(n);
    // The base is the index's high byte and the top its low byte, so the run covers each pair
    // once.
    for (int i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i >> 8), t[i] = static_cast<std::uint8_t>(i);
    for (int type = 0; type <= 16; ++type)
        for (int mmx = 0; mmx < 2; ++mmx)
            for (int flag = 0; flag < 2; ++flag) {
                std::vector<std::uint8_t> fast(n), ref(n);
                BlendRun8(type, flag, mmx, fast.data(), b.data(), t.data(), n);
                BlendReference::BlendRun8(type, flag, mmx, ref.data(), b.data(), t.data(), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(fast[i], ref[i]) << "type " << type << " mmx " << mmx << " flag " << flag << " b "
                                               << int(b[i]) << " t " << int(t[i]);
            }
}

TEST(BlendKernels, RunsMayWriteOverTheBase) {
    std::mt19937 rng(3);
    auto b = SpecialRun16(rng, 64);
    const auto t = SpecialRun16(rng, 64);
    std::vector<std::uint16_t> want(64);
    // Type 9 in the packed form reads the base at every sample, so writing over it shows each step
    // loads before it stores.
    BlendRun16(9, false, true, false, want.data(), b.data(), t.data(), 64);
    BlendRun16(9, false, true, false, b.data(), b.data(), t.data(), 64);
    EXPECT_EQ(b, want);
}

// The gathered table lookup gives the portable form's samples: random and
// edge samples (each byte at 0 and 255, so the first and last table words),
// both lookups, lengths that leave a tail.
TEST(TableRunAvx2, SameAsPortable) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(17);
    std::vector<std::uint8_t> table(65536);
    for (auto& v : table) v = static_cast<std::uint8_t>(rng());
    const std::uint16_t edges[] = {0, 0x00FF, 0xFF00, 0xFFFF, 0x0100, 0xFEFF, 0x8000, 0x7FFF};
    // Lengths off a multiple of sixteen leave a tail the AVX2 lookup must finish to match the
    // whole portable output.
    for (int n : {1, 15, 16, 17, 33, 4096, 4099}) {
        std::vector<std::uint16_t> b(n), t(n), want(n), got(n);
        for (int i = 0; i < n; ++i) {
            const bool edge = i % 3 == 0;
            b[i] = edge ? edges[(i / 3) % 8] : static_cast<std::uint16_t>(rng());
            // The i / 24 shift moves the top's edge value against the base's, so the edge pairs
            // vary rather than repeating the same eight.
            t[i] = edge ? edges[(i / 3 + i / 24) % 8] : static_cast<std::uint16_t>(rng());
        }
        for (bool complement : {false, true}) {
            BlendReference::TableRun16(table.data(), complement, want.data(), b.data(), t.data(), n);
            TableRun16Avx2(table.data(), complement, got.data(), b.data(), t.data(), n);
            EXPECT_EQ(got, want) << "n " << n << " complement " << complement;
            // In place over the base, as the plane blend may run it.
            std::vector<std::uint16_t> inPlace = b;
            TableRun16Avx2(table.data(), complement, inPlace.data(), inPlace.data(), t.data(), n);
            EXPECT_EQ(inPlace, want) << "in place, n " << n;
        }
    }
}

// The computed dodge lookup and the packed power lookup against their
// tables themselves: every byte pair (so every 16-bit pair, as only the high
// bytes are read) with random low bytes, both lookups, under rounding to
// nearest and toward zero, in place over the base, and a tail.
TEST(TableRunAvx2, DodgeAndPowerSameAsTheTableForEveryPair) {
    if (!BlockArithKernels::CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
    using Run = void (*)(bool, std::uint16_t*, const std::uint16_t*, const std::uint16_t*, int);
    const struct {
        int slot;
        Run run;
    } kinds[] = {{kBlendTableDodge, DodgeRun16Avx2}, {kBlendTablePower, PowerRun16Avx2}};
    std::mt19937 rng(23);
    const int n = 65536 + 5;
    std::vector<std::uint16_t> b(n), t(n), want(n), got(n);
    for (int i = 0; i < n; ++i) {
        // The first 65536 samples take the base's high byte from bits 8 to 15 of i and the top's
        // from bits 0 to 7, so each pair appears once; the five beyond leave a tail.
        b[i] = static_cast<std::uint16_t>(((i >> 8) & 0xFF) << 8 | (rng() & 0xFF));
        t[i] = static_cast<std::uint16_t>((i & 0xFF) << 8 | (rng() & 0xFF));
    }
    // The tables (and the packed power copy) are built first, under the
    // rounding in force: the power table's entries come from pow.
    for (const auto& kind : kinds) kind.run(false, got.data(), b.data(), t.data(), 16);
    const unsigned saved = _mm_getcsr();
    for (const auto& kind : kinds) {
        const std::uint8_t* table = VQGlobal::GetBlendTable(kind.slot);
        for (unsigned rounding : {0x0000u, 0x6000u}) {
            // 0x6000 is the MXCSR rounding-control field: 0 rounds to nearest and 0x6000 toward
            // zero; the other bits are kept.
            _mm_setcsr((saved & ~0x6000u) | rounding);
            for (bool complement : {false, true}) {
                BlendReference::TableRun16(table, complement, want.data(), b.data(), t.data(), n);
                kind.run(complement, got.data(), b.data(), t.data(), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(got[i], want[i]) << "slot " << kind.slot << " complement " << complement
                                               << " rounding " << rounding << " b " << b[i] << " t " << t[i];
                std::vector<std::uint16_t> inPlace = b;
                kind.run(complement, inPlace.data(), inPlace.data(), t.data(), n);
                ASSERT_EQ(inPlace, want) << "in place, slot " << kind.slot << " complement " << complement;
            }
        }
    }
    // Restores the caller's rounding so later tests run under it.
    _mm_setcsr(saved);
}

}  // namespace
}  // namespace VQ
