/*
 * Reduce is checked on small cases whose results are worked out by hand: sharing at n = 1, the
 * all-uniform shortcut, the reciprocal average at n = 3, the floored mean at n = 4, masked
 * averages, a 2 x 2 pick and a receiver that is also a source. A last test sets a seeded random
 * mix of stored, uniform and missing blocks for factors up to 100. It compares every picked sample
 * at both depths against a direct lookup in the whole square.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

// The pointers follow v's order, which is the row-major order Reduce reads, and stay valid only
// while v is not resized.
template <class Blk>
std::vector<const Blk*> Pointers(const std::vector<Blk>& v) {
    std::vector<const Blk*> p;
    for (const Blk& b : v) p.push_back(&b);
    return p;
}

// At n = 1 the receiver takes the source's storage and also its clean flag.
TEST(PixBlkReduce, OneBlockIsShared) {
    PixBlk16 src(0);
    src.SetPixel(1, 1, 5);
    src.SetDirty(false);
    const PixBlk16* blocks[1] = {&src};
    PixBlk16 r(0x999);
    r.Reduce(1, blocks, nullptr, false);
    EXPECT_EQ(r.Storage(), src.Storage());
    EXPECT_FALSE(r.IsDirty());
}

TEST(PixBlkReduce, EqualUniformBlocksGiveTheirValue) {
    std::vector<PixBlk16> b16(4, PixBlk16(0x1234));
    PixBlk16 r16;
    r16.Reduce(2, Pointers(b16).data(), nullptr, false);
    EXPECT_FALSE(r16.HasStorage());
    EXPECT_EQ(r16.Uniform(), 0x1234);

    // An 8-bit block keeps only the high byte, so 0x1234 becomes 0x1212.
    std::vector<PixBlk8> b8(4, PixBlk8(0x1234));
    PixBlk8 r8;
    r8.Reduce(2, Pointers(b8).data(), nullptr, false);
    EXPECT_EQ(r8.Uniform(), 0x1212);
    EXPECT_FALSE(r8.IsDirty());
}

TEST(PixBlkReduce, NineFullBlocksAverageTo254ByTheReciprocal) {
    std::vector<PixBlk8> b(9, PixBlk8(0xFFFF));
    // One stored block stops the uniform shortcut. Nine samples of 255 sum to 2295, and the
    // reciprocal gives 254, so the result is 0xFEFE.
    b[4].MakeWritable(true);
    PixBlk8 r;
    r.Reduce(3, Pointers(b).data(), nullptr, false);
    EXPECT_FALSE(r.HasStorage());
    EXPECT_EQ(r.Uniform(), 0xFEFE);

    std::vector<PixBlk16> w(9, PixBlk16(0xFFFF));
    // 9 * 65535 = 589815, which the reciprocal turns into 65534, or 0xFFFE.
    w[0].MakeWritable(true);
    PixBlk16 r16;
    r16.Reduce(3, Pointers(w).data(), nullptr, false);
    EXPECT_EQ(r16.Uniform(), 0xFFFE);
}

TEST(PixBlkReduce, BoxAverageOfSixteenIsTheFlooredMean) {
    std::vector<PixBlk16> b(16, PixBlk16(0));
    // Cell (0, 0) of a 4 x 4 reduction covers samples 0..3 of rows 0..3 in block 0.
    int sum = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint16_t v = static_cast<uint16_t>(1000 * x + 17 * y + 3);
            b[0].SetPixel(x, y, v);
            sum += v;
        }
    // Cell (63, 63) covers samples 60..63 of rows 60..63 in block 15. Only one of them is 0xFFFF,
    // so the cell is 65535 / 16 = 4095.
    b[15].SetPixel(63, 63, 0xFFFF);
    PixBlk16 r;
    r.Reduce(4, Pointers(b).data(), nullptr, false);
    EXPECT_EQ(r.GetPixel(0, 0), sum / 16);
    EXPECT_EQ(r.GetPixel(63, 63), 0xFFFF / 16);
    EXPECT_EQ(r.GetPixel(30, 30), 0);
}

TEST(PixBlkReduce, MaskedAverage) {
    std::vector<PixBlk16> b(4, PixBlk16(0x2000));
    b[0].SetPixel(1, 0, 0x9000);
    std::vector<PixBlk16> m(4, PixBlk16(0));
    // SetPixel with a value differing from the uniform value gives m[0] storage.
    m[0].SetPixel(1, 0, 1);  // one counted sample in cell (0, 0)
    m[3].MakeWritable(true);
    // Cell (63, 63) covers samples 62..63 of rows 62..63 in block 3. Two counted samples of 0x2000
    // average to 0x2000.
    m[3].SetPixel(63, 63, 2);
    m[3].SetPixel(62, 63, 2);
    PixBlk16 r;
    r.Reduce(2, Pointers(b).data(), Pointers(m).data(), false);
    EXPECT_EQ(r.GetPixel(0, 0), 0x9000);
    EXPECT_EQ(r.GetPixel(5, 5), 0);  // no counted samples
    EXPECT_EQ(r.GetPixel(63, 63), 0x2000);
}

TEST(PixBlkReduce, PickTakesEvenRowsAndColumns) {
    std::vector<PixBlk16> b(4, PixBlk16(0));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) b[1].SetPixel(x, y, static_cast<uint16_t>(y * 64 + x));
    PixBlk16 r;
    // A pick at n = 2 takes sample (2x, 2y). Block 1 is the top-right block, so (33, 1) reads (66,
    // 2), which is sample (2, 2) of block 1. (63, 32) reads row 64, which is in block 3.
    r.Reduce(2, Pointers(b).data(), nullptr, true);
    EXPECT_EQ(r.GetPixel(32, 0), 0);
    EXPECT_EQ(r.GetPixel(33, 1), 2 * 64 + 2);
    EXPECT_EQ(r.GetPixel(63, 31), 62 * 64 + 62);
    EXPECT_EQ(r.GetPixel(63, 32), 0);
}

TEST(PixBlkReduce, ReceiverMayBeOneOfTheSources) {
    std::vector<PixBlk8> b(4, PixBlk8(0x4000));
    b[0].WritableData(true)[0] = 0x48;  // cell (0, 0): 0x48, 0x40, 0x40, 0x40
    // The gather path copies b[0] before it is overwritten. The cell's samples are 72 + 3 * 64 =
    // 264, and 264 / 4 = 66, or 0x42.
    b[0].Reduce(2, Pointers(b).data(), nullptr, false);
    EXPECT_EQ(b[0].GetPixel(0, 0), 0x42);
    EXPECT_EQ(b[0].GetPixel(1, 0), 0x40);
}

// The pick reads each cell's first sample straight from its block: for every
// factor the result is the sample at (x n, y n) of the whole square, whatever
// mix of stored, uniform and missing blocks it crosses, at both depths.
TEST(PixBlkReduce, PickIsTheSquaresSampleAtEveryFactor) {
    // The fixed seed makes each run choose the same blocks. Factors above 64 skip whole block
    // columns and rows.
    std::mt19937 rng(8);
    for (int n : {2, 3, 5, 16, 63, 64, 65, 100}) {
        const int side = n * 64;
        std::vector<PixBlk16> b16(static_cast<std::size_t>(n) * n);
        std::vector<PixBlk8> b8(b16.size());
        std::vector<const PixBlk16*> p16;
        std::vector<const PixBlk8*> p8;
        for (std::size_t k = 0; k < b16.size(); ++k) {
            const unsigned kind = rng() % 4;
            b16[k] = PixBlk16(static_cast<uint16_t>(rng()));
            // Multiplying by 257 puts the same byte in both halves of the uniform value.
            b8[k] = PixBlk8(static_cast<uint16_t>((rng() & 0xFF) * 257));
            if (kind < 2) {
                uint16_t* s = b16[k].WritableData(false);
                uint8_t* s8 = b8[k].WritableData(false);
                for (int i = 0; i < 4096; ++i) s[i] = static_cast<uint16_t>(rng()), s8[i] = static_cast<uint8_t>(rng());
            }
            // Kinds 0 and 1 are stored, kind 2 stays uniform and kind 3 is a missing block.
            p16.push_back(kind == 3 ? nullptr : &b16[k]);
            p8.push_back(kind == 3 ? nullptr : &b8[k]);
        }
        auto at16 = [&](int x, int y) -> uint16_t {
            const PixBlk16* blk = p16[static_cast<std::size_t>(y / 64) * n + x / 64];
            return blk ? blk->GetPixel(x % 64, y % 64) : 0;
        };
        auto at8 = [&](int x, int y) -> uint8_t {
            const PixBlk8* blk = p8[static_cast<std::size_t>(y / 64) * n + x / 64];
            return blk ? blk->GetPixel(x % 64, y % 64) : 0;
        };
        PixBlk16 r16;
        PixBlk8 r8;
        // Masks are passed to the 16-bit pick to show that they do not change it.
        r16.Reduce(n, p16.data(), p16.data(), true);
        r8.Reduce(n, p8.data(), nullptr, true);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // x is at most 63, so x n stays inside the square's side of 64 n.
                ASSERT_LT(x * n, side);
                ASSERT_EQ(r16.GetPixel(x, y), at16(x * n, y * n)) << n << " at " << x << "," << y;
                ASSERT_EQ(r8.GetPixel(x, y), at8(x * n, y * n)) << n << " at " << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace VQ
