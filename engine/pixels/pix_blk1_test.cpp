/*
 * Exercises one-bit blocks through gtest. Records are built byte by byte in little-endian order
 * and read back through MemArc. They are checked in uniform, raw-bit and packed-run modes, for
 * rejection of malformed input with ErrBadData, and as quarter records. The remaining cases cover
 * collapsing, inverting and OR, thresholds from 16- and 8-bit blocks, widening and shifted copies,
 * 2 x 2 and 3 x 3 reductions, assembly from quarters and deep copies. CountSet scans all 64 x 64
 * samples through GetPixel, so it measures what readers see whether or not a block stores bits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {
namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, so 0x7FFF is written as 0xFF then 0x7F.
void Put16(Bytes& b, int v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, int32_t v) {
    // Shifting the unsigned value writes negative modes in two's complement, -1 giving four 0xFF
    // bytes.
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(uint32_t(v) >> (8 * k)));
}

// The eight-byte header holds the 16-bit uniform value, the dirty byte, a constant 1 and the
// 32-bit mode; a uniform record is this header alone.
Bytes Header(uint16_t value, uint8_t dirty, int32_t mode) {
    Bytes b;
    Put16(b, value);
    b.push_back(dirty);
    b.push_back(1);
    Put32(b, mode);
    return b;
}

// A packed-runs record: run lengths as width-bit fields, least significant bit first.
Bytes PackedRuns(int width, bool firstSet, const std::vector<int>& runs, int declaredLength = -1,
                 int declaredCount = -1) {
    Bytes bits;
    int at = 0;
    for (int d : runs) {
        for (int k = 0; k < width; ++k, ++at) {
            if (at / 8 >= int(bits.size())) bits.push_back(0);
            // Bit k of each run lands at stream bit at, filling each byte from its least
            // significant bit. With width 12 the run 10 (binary 1010) sets bits 1 and 3 of byte 0.
            if ((d >> k) & 1) bits[at / 8] |= static_cast<uint8_t>(1 << (at % 8));
        }
    }
    // The bit data is padded to an even number of bytes.
    if (bits.size() % 2) bits.push_back(0);
    Bytes b = Header(0, 1, PixBlk1::kModePackedRuns);
    b.push_back(static_cast<uint8_t>(width));
    // Flag byte: 0x80 when the first run is set.
    b.push_back(firstSet ? 0x80 : 0);
    // The count and length fields can be overridden to write records whose fields disagree with
    // their data.
    Put16(b, declaredCount >= 0 ? declaredCount : int(runs.size()));
    Put16(b, declaredLength >= 0 ? declaredLength : int(bits.size()));
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

PixBlk1 ReadRecord(const Bytes& bytes) {
    MemArc arc(bytes.data(), int32_t(bytes.size()));
    PixBlk1 b;
    b.Read(arc);
    return b;
}

int CountSet(const PixBlk1& b) {
    int n = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) n += b.GetPixel(x, y);
    return n;
}

// ---------------------------------------------------------------- records

TEST(PixBlk1Record, WrittenAndReadBackInEveryMode) {
    PixBlk1 full(0xFFFF);
    full.SetDirty(true);
    BuffArc out(64, 64);
    full.Write(out);
    // A uniform block writes only the header, even when dirty.
    EXPECT_EQ(out.Size(), 8);
    PixBlk1 back = ReadRecord(Bytes(out.Data(), out.Data() + out.Size()));
    EXPECT_FALSE(back.HasData());
    EXPECT_EQ(back.Value(), 0xFFFF);
    EXPECT_TRUE(back.IsDirty());

    PixBlk1 bits;
    bits.SetPixel(3, 0, true);
    bits.SetPixel(63, 63, true);
    BuffArc out1(64, 64);
    bits.Write(out1);
    ASSERT_EQ(out1.Size(), 8 + 512);
    // Sample (3, 0) is bit 4 of the first data byte, because raw bits start at the most
    // significant bit: x = 3 gives 0x10.
    EXPECT_EQ(out1.Data()[8], 0x10);
    PixBlk1 back1 = ReadRecord(Bytes(out1.Data(), out1.Data() + out1.Size()));
    ASSERT_TRUE(back1.HasData());
    EXPECT_EQ(std::memcmp(back1.Data(), bits.Data(), 512), 0);

    // Packed runs: one run of 4096 with the first colour set covers everything;
    // the reader does not collapse.
    PixBlk1 all = ReadRecord(PackedRuns(13, true, {4096}));
    ASSERT_TRUE(all.HasData());
    EXPECT_EQ(CountSet(all), 4096);

    // Clear 10, set 3, a zero run that only flips the colour back to set, set 4083.
    PixBlk1 runs = ReadRecord(PackedRuns(12, false, {10, 3, 0, 4083}));
    // Runs of 10 clear, 3 set, 0 and 4083 set cover all 4096 samples, leaving 3 + 4083 set.
    EXPECT_EQ(CountSet(runs), 4086);
    EXPECT_FALSE(runs.GetPixel(9, 0));
    EXPECT_TRUE(runs.GetPixel(10, 0) && runs.GetPixel(13, 0) && runs.GetPixel(63, 63));

    // Sixteen-bit fields that straddle bytes; samples no run covers stay clear.
    PixBlk1 wide = ReadRecord(PackedRuns(16, true, {64, 64}));
    // Width 16 puts each run in two whole bytes; 64 set and then 64 clear cover only the first two
    // rows.
    EXPECT_EQ(CountSet(wide), 64);
}

TEST(PixBlk1Record, ReadingReplacesTheOldData) {
    PixBlk1 b;
    b.MakeWritable();
    Bytes h = Header(0xFFFF, 0, 0);
    MemArc arc2(h.data(), int32_t(h.size()));
    // Mode 0 drops the writable samples and keeps only the header's value.
    b.Read(arc2);
    EXPECT_FALSE(b.HasData());
    EXPECT_EQ(b.Value(), 0xFFFF);
}

TEST(PixBlk1Record, UniformValuesReadAsClearOrSet) {
    const std::pair<uint16_t, uint16_t> cases[] = {{0, 0}, {1, 0xFFFF}, {0x7FFF, 0xFFFF}, {0xFFFF, 0xFFFF}};
    // Any nonzero stored value reads as full, and widening to 16 bits keeps that value.
    for (auto [stored, expected] : cases) {
        Bytes h = Header(stored, 0, 0);
        MemArc arc(h.data(), int32_t(h.size()));
        PixBlk1 b;
        b.Read(arc);
        EXPECT_EQ(b.Value(), expected) << "stored " << stored;
        PixBlk16 wide;
        wide.FromPixBlk1(b);
        EXPECT_EQ(wide.Uniform(), expected) << "stored " << stored;
    }
}

TEST(PixBlk1Record, BadRecordsAreRejected) {
    // Bytes 12 and 13 of a record with no runs are its data length field, after the eight header
    // bytes, width, flag and count.
    Bytes longRun = PackedRuns(16, true, {});
    // The data length field says 32,767 and that many bytes follow.
    longRun[12] = 0xFF;
    longRun[13] = 0x7F;
    longRun.resize(longRun.size() + 32767, 0xFF);
    // Mode 1, raw bits, with one of its 512 data bytes missing.
    Bytes shortBits = Header(0, 0, 1);
    shortBits.resize(8 + 511);

    const struct {
        std::string name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated header", Bytes{0, 0, 1, 1, 0}},
        {"unknown mode 3", Header(0, 0, 3)},
        {"negative mode", Header(0, 0, -1)},
        {"511 of 512 bytes", shortBits},
        {"run width 0", PackedRuns(0, true, {})},
        {"run width 17", PackedRuns(17, true, {1})},
        {"negative run count", PackedRuns(8, true, {}, -1, 0xFFFF)},
        {"negative data length", PackedRuns(8, true, {}, 0xFFFF)},
        {"data longer than the work area", longRun},
        {"one run past the last sample", PackedRuns(13, true, {4097})},
        {"runs past the last sample", PackedRuns(13, false, {4000, 96, 1})},
        {"more runs than data", PackedRuns(8, true, {10}, -1, 3)},
        {"data shorter than declared", [] {
             // Removes the last data byte while the length field still counts it.
             Bytes b = PackedRuns(8, true, {10, 10});
             b.pop_back();
             return b;
         }()},
    };
    for (const auto& c : cases) {
        MemArc arc(c.bytes.data(), int32_t(c.bytes.size()));
        // Each case starts from a writable full block. Read has to throw ErrBadData, and returning
        // normally fails the case.
        PixBlk1 b(0xFFFF);
        b.MakeWritable();
        try {
            b.Read(arc);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (Err e) {
            EXPECT_EQ(e, ErrBadData) << c.name;
        }
    }
}

TEST(PixBlk1Record, QuarterRecords) {
    // A quarter record holds the value, a second 16-bit field and the mode; mode 0 yields no bits
    // and passes the value out.
    Bytes none;
    Put16(none, 0xFFFF);
    Put16(none, 0x1234);
    Put32(none, 0);
    MemArc a(none.data(), int32_t(none.size()));
    uint16_t value = 0;
    EXPECT_EQ(PixBlk1::ReadQuarter(a, value), nullptr);
    EXPECT_EQ(value, 0xFFFF);

    // Mode 1 is followed by 128 bytes of quarter bits, which ReadQuarter returns in place of
    // nullptr.
    Bytes some;
    Put16(some, 0);
    Put16(some, 0);
    Put32(some, 1);
    for (int i = 0; i < 128; ++i) some.push_back(static_cast<uint8_t>(i));
    MemArc b(some.data(), int32_t(some.size()));
    auto q = PixBlk1::ReadQuarter(b, value);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[127], 127);

    // One byte short of 128 makes ReadQuarter throw.
    some.pop_back();
    MemArc c(some.data(), int32_t(some.size()));
    EXPECT_THROW(PixBlk1::ReadQuarter(c, value), Err);
}

// ------------------------------------------------------------ operations

TEST(PixBlk1, CollapseOnlyUniformBytes) {
    PixBlk1 b;
    b.MakeWritable();
    // 0x55 bytes mix set and clear samples, so nothing collapses and the block stays clean.
    std::memset(b.Data(), 0x55, 512);
    EXPECT_FALSE(b.CollapseIfUniform());
    EXPECT_TRUE(b.HasData());
    EXPECT_FALSE(b.IsDirty());

    std::memset(b.Data(), 0xFF, 512);
    EXPECT_FALSE(b.CollapseIfUniform());  // clean: not examined
    b.SetDirty(true);
    // Once the block is dirty, its all-0xFF bytes collapse to uniform full.
    EXPECT_TRUE(b.CollapseIfUniform());
    EXPECT_FALSE(b.HasData());
    EXPECT_EQ(b.Value(), 0xFFFF);

    PixBlk1 edge;
    edge.MakeWritable();
    edge.SetPixel(10, 0, true);   // outside a 10 x 64 area
    // Only the 10 x 64 area is examined, and it is all clear, so the block collapses to 0 despite
    // the bit at x = 10.
    EXPECT_TRUE(edge.CollapseIfUniformArea(10, 64));
    EXPECT_EQ(edge.Value(), 0);
}

TEST(PixBlk1, InvertAndOr) {
    PixBlk1 b;
    // Inverting a uniform clear block only flips its value; no bits are created.
    b.Invert();
    EXPECT_FALSE(b.HasData());
    EXPECT_EQ(b.Value(), 0xFFFF);

    PixBlk1 d;
    d.SetPixel(1, 1, true);
    // OR with uniform full keeps d's bit data and sets every byte to 0xFF.
    d.Or(PixBlk1(0xFFFF));
    for (int i = 0; i < 512; ++i) ASSERT_EQ(d.Data()[i], 0xFF);

    PixBlk1 u;
    PixBlk1 other;
    other.SetPixel(5, 5, true);
    // OR into a uniform clear block takes the other's single bit and marks the result dirty.
    u.Or(other);
    EXPECT_TRUE(u.GetPixel(5, 5));
    EXPECT_EQ(CountSet(u), 1);
    EXPECT_TRUE(u.IsDirty());
}

TEST(PixBlk1, Thresholds) {
    PixBlk1 b;
    // With uniform sources, 0x7FFF falls below 0x8000 and 0x8000 meets it, each giving a uniform
    // result without bits.
    b.FromThreshold(PixBlk16(0x7FFF), 0x8000);
    EXPECT_EQ(b.Value(), 0);
    b.FromThreshold(PixBlk16(0x8000), 0x8000);
    EXPECT_EQ(b.Value(), 0xFFFF);
    EXPECT_FALSE(b.HasData());

    PixBlk8 bytes(0);
    uint8_t* p = bytes.WritableData(true);
    // The first 256 samples, rows 0 to 3, hold 0 to 255. The threshold's high byte 0x80 sets the
    // upper 128, and the zero-filled rest stays clear.
    for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i);
    b.FromThreshold8(bytes, 0x8000);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(b.GetPixel(i % 64, i / 64), i >= 0x80) << i;
    EXPECT_EQ(CountSet(b), 128);

    PixBlk16 all(0x9000);
    all.MakeWritable(true);
    // Stored samples all at the threshold give all set bits, and the dirty result collapses.
    b.FromThreshold(all, 0x9000);
    EXPECT_FALSE(b.HasData());   // collapsed
    EXPECT_EQ(b.Value(), 0xFFFF);
}

TEST(PixBlk1, WideningAndShiftedCopies) {
    PixBlk1 b;
    b.SetPixel(0, 0, true);
    b.SetPixel(20, 3, true);
    PixBlk8 w8;
    w8.FromPixBlk1(b);
    EXPECT_EQ(w8.GetPixel(0, 0), 0xFF);
    EXPECT_EQ(w8.GetPixel(1, 0), 0);
    PixBlk16 w16;
    w16.FromPixBlk1(b);
    EXPECT_EQ(w16.GetPixel(20, 3), 0xFFFF);
    EXPECT_EQ(w16.GetPixel(21, 3), 0);

    PixBlk16 uw;
    // Widening uniform full bits gives a uniform full 16-bit block.
    uw.FromPixBlk1(PixBlk1(0xFFFF));
    EXPECT_TRUE(uw.IsFullUniform());

    PixBlk16 dst(0x1234);
    b.CopyShiftedTo16(dst, 10, 0);   // dst(X, Y) = b(X + 10, Y)
    // dst(10, 3) reads b(20, 3), which is set, and dst(0, 0) reads the clear b(10, 0). dst(60, 0)
    // would read x = 70, past the block, so it keeps 0x1234.
    EXPECT_EQ(dst.GetPixel(10, 3), 0xFFFF);
    EXPECT_EQ(dst.GetPixel(0, 0), 0);
    EXPECT_EQ(dst.GetPixel(60, 0), 0x1234);

    PixBlk8 d8(0);
    // A shift of 64 is out of range, so d8 stays empty.
    b.CopyShiftedTo8(d8, 64, 0);
    EXPECT_TRUE(d8.IsEmpty());

    PixBlk16 src(0);
    src.SetPixel(2, 2, 0x8000);
    src.SetPixel(3, 2, 0x7FFF);
    PixBlk1 from(0xFFFF);
    from.CopyShiftedFrom16(src, 5, 1);   // from(X, Y) = src(X - 5, Y - 1)
    // from(7, 3) reads src(2, 2) = 0x8000, at the threshold. from(8, 3) reads 0x7FFF, and from(5,
    // 1) reads the zero at src(0, 0).
    EXPECT_TRUE(from.GetPixel(7, 3));
    EXPECT_FALSE(from.GetPixel(8, 3));
    EXPECT_FALSE(from.GetPixel(5, 1));
    EXPECT_TRUE(from.GetPixel(0, 0));   // outside the overlap: kept
}

TEST(PixBlk1, ReduceByAnyAndAll) {
    std::vector<PixBlk1> blocks(4, PixBlk1(0xFFFF));
    blocks[3].SetPixel(63, 63, false);   // in cell (63, 63) of a 2 x 2 reduction
    const PixBlk1* p[4] = {&blocks[0], &blocks[1], &blocks[2], &blocks[3]};
    PixBlk1 all;
    // Mode 1 sets a cell only when all four of its samples are set, so the one cleared source
    // sample clears cell (63, 63).
    all.Reduce(2, p, 64, 64, 1);
    EXPECT_FALSE(all.GetPixel(63, 63));
    EXPECT_EQ(CountSet(all), 4095);

    std::vector<PixBlk1> sparse(9);
    sparse[4].SetPixel(0, 0, true);   // source (64, 64): cell (21, 21) of a 3 x 3 reduction
    const PixBlk1* q[9];
    for (int i = 0; i < 9; ++i) q[i] = &sparse[i];
    PixBlk1 any;
    // Mode 0 sets a cell when any of its nine samples is set.
    any.Reduce(3, q, 64, 64, 0);
    EXPECT_TRUE(any.GetPixel(21, 21));
    EXPECT_EQ(CountSet(any), 1);

    // Samples outside w x h stay; other modes clear the area.
    PixBlk1 part(0xFFFF);
    // Mode 7 over a 10 x 10 area clears those 100 cells and leaves the rest full.
    part.Reduce(2, p, 10, 10, 7);
    EXPECT_FALSE(part.GetPixel(9, 9));
    EXPECT_TRUE(part.GetPixel(10, 0));
    EXPECT_EQ(CountSet(part), 4096 - 100);
}

TEST(PixBlk1, FromQuarters) {
    uint8_t q1[128];
    std::memset(q1, 0, sizeof q1);
    q1[0] = 0x80;   // (32, 0)
    const uint8_t* quarters[4] = {nullptr, q1, nullptr, nullptr};
    // Quarters are ordered top left, top right, bottom left, bottom right. A null quarter takes
    // its value: 0x8000 and 0xFFFF set its 1024 samples, while 0 and 0x7FFF clear them.
    const uint16_t values[4] = {0x8000, 0, 0x7FFF, 0xFFFF};
    PixBlk1 b(0xFFFF);
    b.FromQuarters(quarters, values);
    ASSERT_TRUE(b.HasData());
    EXPECT_EQ(b.Value(), 0);
    EXPECT_TRUE(b.IsDirty());
    EXPECT_TRUE(b.GetPixel(31, 31));
    EXPECT_TRUE(b.GetPixel(32, 0));
    EXPECT_FALSE(b.GetPixel(33, 0));
    EXPECT_FALSE(b.GetPixel(0, 32));
    EXPECT_TRUE(b.GetPixel(63, 63));
    // The top-left and bottom-right quarters are full, plus one bit from the stored top-right
    // quarter.
    EXPECT_EQ(CountSet(b), 1024 + 1 + 1024);
}

TEST(PixBlk1, CopiesAreDeep) {
    PixBlk1 a;
    a.SetPixel(1, 2, true);
    // Copy construction and assignment duplicate the bits, so clearing a's pixel leaves b and c
    // set; self-assignment keeps c's bits.
    PixBlk1 b(a);
    PixBlk1 c;
    c = a;
    a.SetPixel(1, 2, false);
    EXPECT_TRUE(b.GetPixel(1, 2));
    EXPECT_TRUE(c.GetPixel(1, 2));
    c = c;
    EXPECT_TRUE(c.GetPixel(1, 2));
}

}  // namespace
}  // namespace VQ
