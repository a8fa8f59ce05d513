/*
 * Checks block records and quarter records by writing them to a growing buffer archive and reading
 * them back from a memory archive, comparing samples, handles and exact record bytes. WriteRecord
 * and ReadRecord wrap one record each, and ReadRecord also demands that the reader stops at the
 * record's last byte. Hand-built byte vectors cover the cases no writer makes, such as raw bodies
 * and refused methods. The final test writes, reads and writes again, and it demands identical
 * bytes for each version and split depth.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/pixels/block_codec.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Write runs on the caller's block, not a copy, so the block may be collapsed afterwards, as the
// first test checks.
template <class Blk>
Bytes WriteRecord(Blk& block, int version, int splitDepth) {
    BuffArc arc(1024, 1024);
    arc.SetVersion(version);
    block.Write(arc, splitDepth);
    return Bytes(arc.Data(), arc.Data() + arc.Size());
}

// Reads one record and demands that it is consumed exactly.
template <class Blk>
Blk ReadRecord(const Bytes& bytes) {
    Blk block;
    MemArc arc(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    block.Read(arc);
    EXPECT_EQ(arc.Remaining(), 0);
    return block;
}

// Copies the 4096 samples that Pixels answers, using buffer as the space it may fill, so blocks
// with and without storage compare alike.
template <class Blk>
std::vector<typename Blk::Sample> SamplesOf(const Blk& block) {
    typename Blk::Sample buffer[4096];
    const auto* p = block.Pixels(buffer);
    return std::vector<typename Blk::Sample>(p, p + 4096);
}

// Each row ramps along x by 0 to 63 with up to spread-1 of noise added. With spread 5, values stay
// within 100..167 and never wrap.
void Fill8(PixBlk8& b, std::uint32_t seed, int spread) {
    std::mt19937 rng(seed);
    std::uint8_t* p = b.WritableData(false);
    for (int i = 0; i < 4096; ++i) p[i] = static_cast<std::uint8_t>(100 + (i % 64) + rng() % spread);
}

// Values run from 9000 to 9000 + 40*63 + 299 = 11819, so low and high bytes differ. The 16-bit
// writer therefore takes the coded path (method 2) rather than the high-bytes one.
void Fill16(PixBlk16& b, std::uint32_t seed, int spread) {
    std::mt19937 rng(seed);
    std::uint16_t* p = b.WritableData(false);
    for (int i = 0; i < 4096; ++i) p[i] = static_cast<std::uint16_t>(9000 + 40 * (i / 64) + rng() % spread);
}

TEST(BlockRecord, EqualSamplesWriteTheEightByteRecordAndCollapseTheHandle) {
    PixBlk8 b8;
    std::uint8_t* p8 = b8.WritableData(false);
    std::fill_n(p8, 4096, 0x12);
    // Eight bytes: uniform value as a little-endian short (0x12 repeated, byte x 257), dirty byte,
    // depth 8, method 0, then three zero bytes.
    EXPECT_EQ(WriteRecord(b8, 2, 2), (Bytes{0x12, 0x12, 0, 8, 0, 0, 0, 0}));
    EXPECT_FALSE(b8.HasStorage());
    EXPECT_EQ(b8.Uniform(), 0x1212);

    PixBlk16 b16;
    std::uint16_t* p16 = b16.WritableData(false);
    std::fill_n(p16, 4096, 0xBEEF);
    // 0xBEEF is written low byte first, which matches the byte order of the raw 16-bit reader.
    EXPECT_EQ(WriteRecord(b16, 3, -1), (Bytes{0xEF, 0xBE, 0, 16, 0, 0, 0, 0}));
    EXPECT_FALSE(b16.HasStorage());

    const PixBlk16 back = ReadRecord<PixBlk16>(Bytes{0xEF, 0xBE, 0, 16, 0, 0, 0, 0});
    EXPECT_FALSE(back.HasStorage());
    EXPECT_EQ(back.Uniform(), 0xBEEF);
}

TEST(BlockRecord, StoredBlocksRoundTripInEveryVersion) {
    for (int version : {0, 2, 3, 99999}) {
        for (int splitDepth : {-1, 0, 2}) {
            SCOPED_TRACE(::testing::Message() << "v" << version << " split " << splitDepth);
            PixBlk8 b8;
            Fill8(b8, 1, 5);
            const Bytes r8 = WriteRecord(b8, version, splitDepth);
            // Byte 2 is the dirty byte and byte 4 is the method; method 2 means one codec stream
            // follows.
            EXPECT_EQ(r8[2], 0);
            EXPECT_EQ(r8[4], 2);
            const PixBlk8 back8 = ReadRecord<PixBlk8>(r8);
            EXPECT_EQ(SamplesOf(back8), SamplesOf(b8));
            EXPECT_FALSE(back8.IsDirty());

            PixBlk16 b16;
            Fill16(b16, 2, 300);
            const Bytes r16 = WriteRecord(b16, version, splitDepth);
            EXPECT_EQ(r16[4], 2);
            EXPECT_EQ(SamplesOf(ReadRecord<PixBlk16>(r16)), SamplesOf(b16));
        }
    }
}

TEST(BlockRecord, SixteenBitBlockOfEqualByteSamplesGoesThroughItsHighBytes) {
    PixBlk16 b;
    std::uint16_t* p = b.WritableData(false);
    // Every sample is (x + y) % 200 times 257, so both bytes are equal and the writer picks method
    // 18 over a nested 8-bit record.
    for (int i = 0; i < 4096; ++i) p[i] = static_cast<std::uint16_t>((i % 64 + i / 64) % 200 * 257);
    const Bytes record = WriteRecord(b, 3, -1);
    EXPECT_EQ(record[4], 18);
    // The outer head takes bytes 0 to 4. The nested record's short fills bytes 5 and 6, its dirty
    // byte is byte 7, its depth is byte 8 and its method is byte 9.
    EXPECT_EQ(record[8], 8);   // the nested record's depth byte
    EXPECT_EQ(record[9], 2);   // and its coded method
    const PixBlk16 back = ReadRecord<PixBlk16>(record);
    EXPECT_EQ(SamplesOf(back), SamplesOf(b));
    EXPECT_FALSE(back.IsDirty());
}

TEST(BlockRecord, SplitsOnlyBelowVersionThreeAndOnlyWhenAllowed) {
    PixBlk8 b;
    std::uint8_t* p = b.WritableData(false);
    // Samples are 10 in the top-left and bottom-right 32 x 32 quarters and 240 in the other two, a
    // pattern that splitting can code as four flat leaves.
    for (int i = 0; i < 4096; ++i) p[i] = (i % 64 < 32) == (i / 64 < 32) ? 10 : 240;
    // Byte 5 is the stream's first byte, which is non-zero for a split. Version 2 with split depth
    // 2 allows levels up to 3, depth -1 allows none, and version 3 never splits.
    EXPECT_EQ(WriteRecord(b, 2, 2)[5], 1);
    EXPECT_EQ(WriteRecord(b, 2, -1)[5], 0);
    EXPECT_EQ(WriteRecord(b, 3, 2)[5], 0);
    EXPECT_EQ(SamplesOf(ReadRecord<PixBlk8>(WriteRecord(b, 2, 2))), SamplesOf(b));
}

TEST(BlockRecord, RawRecordsReadAlthoughNoWriterMakesThem) {
    // Eight-byte head with method 1, then 4096 one-byte samples or 8192 bytes of little-endian
    // 16-bit samples.
    Bytes r8 = {0, 0, 1, 8, 1, 0, 0, 0};
    Bytes r16 = {0, 0, 1, 16, 1, 0, 0, 0};
    for (int i = 0; i < 4096; ++i) {
        r8.push_back(static_cast<std::uint8_t>(i * 3));
        r16.push_back(static_cast<std::uint8_t>(i));
        r16.push_back(static_cast<std::uint8_t>(i >> 4));
    }
    const PixBlk8 b8 = ReadRecord<PixBlk8>(r8);
    // Pixel (5, 1) is sample 1*64 + 5 = 69. In 8 bits it is 69*3 = 207; in 16 bits the low byte is
    // 69 and the high byte is 69 >> 4 = 4.
    EXPECT_EQ(b8.GetPixel(5, 1), static_cast<std::uint8_t>(69 * 3));
    EXPECT_FALSE(b8.IsDirty());
    const PixBlk16 b16 = ReadRecord<PixBlk16>(r16);
    EXPECT_EQ(b16.GetPixel(5, 1), static_cast<std::uint16_t>(69 | (69 >> 4) << 8));
}

TEST(BlockRecord, RawRecordOfEqualSamplesCollapses) {
    Bytes r8 = {0, 0, 0, 8, 1, 0, 0, 0};
    // Fills the whole raw body with 0x44, so the reader's collapse test leaves no storage.
    r8.resize(8 + 4096, 0x44);
    const PixBlk8 b = ReadRecord<PixBlk8>(r8);
    EXPECT_FALSE(b.HasStorage());
    EXPECT_EQ(b.Uniform(), 0x4444);
}

TEST(BlockRecord, UniformRecordKeepsItsDirtyByteAndEightBitValueIsNormalised) {
    // The stored short is 0x1234, but the 8-bit reader keeps only 0x12 as byte x 257. Method 0
    // keeps dirty byte 1 as read.
    const PixBlk8 b = ReadRecord<PixBlk8>(Bytes{0x34, 0x12, 1, 8, 0, 0, 0, 0});
    EXPECT_EQ(b.Uniform(), 0x1212);
    EXPECT_TRUE(b.IsDirty());
}

struct BadRecord {
    const char* name;
    int depth;
    Bytes bytes;
};

// Each case must end in ErrBadData. This covers short heads and bodies, methods a reader does not
// take (18 at 8 bits, or nested inside 18) and streams the decoder refuses.
TEST(BlockRecord, UnknownMethodsAndBadStreamsAreBadData) {
    const BadRecord cases[] = {
        {"empty", 8, {}},
        {"header only", 16, {0, 0, 0, 16}},
        {"8-bit method 3", 8, {0, 0, 0, 8, 3, 0, 0, 0}},
        {"8-bit method 18", 8, {0, 0, 0, 8, 18, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0}},
        {"16-bit method 19", 16, {0, 0, 0, 16, 19, 0, 0, 0}},
        {"16-bit nested method 18", 16, {0, 0, 0, 16, 18, 0, 0, 0, 8, 18, 0, 0, 0, 8, 0, 0, 0, 0}},
        {"uniform body short", 8, {0, 0, 0, 8, 0, 0}},
        {"raw body short", 8, {0, 0, 0, 8, 1, 0, 0, 0, 1, 2, 3}},
        {"coded with endless splits", 8, {0, 0, 0, 8, 2, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"coded with a bad method", 16, {0, 0, 0, 16, 2, 0, 9}},
    };
    for (const BadRecord& c : cases) {
        SCOPED_TRACE(c.name);
        MemArc arc(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
        try {
            if (c.depth == 8) {
                PixBlk8 b;
                b.Read(arc);
            } else {
                PixBlk16 b;
                b.Read(arc);
            }
            ADD_FAILURE() << "accepted";
        } catch (Err e) {
            EXPECT_EQ(e, ErrBadData);
        }
    }
}

// ------------------------------------------------------------ quarter records

TEST(QuarterRecord, EachQuadrantRoundTripsAndUniformQuartersHaveNoPixels) {
    std::vector<std::uint8_t> block(4096);
    for (int i = 0; i < 4096; ++i) block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + i / 64);
    BuffArc arc(1024, 1024);
    // For each q, bit 0 picks the right half and bit 1 the lower half; q = 3 is the bottom-right
    // 32 x 32 quarter.
    for (int q = 0; q < 4; ++q) WriteQuarterRecord8(arc, block.data(), 0, q & 1, q >> 1, 2);
    // With null samples the record is uniform and carries 0x5555 in its first two bytes.
    WriteQuarterRecord8(arc, nullptr, 0x5555, 0, 0, 2);
    EXPECT_EQ(Bytes(arc.Data() + arc.Size() - 8, arc.Data() + arc.Size()),
              (Bytes{0x55, 0x55, 0, 8, 0, 0, 0, 0}));

    MemArc in(arc.Data(), arc.Size());
    for (int q = 0; q < 4; ++q) {
        std::uint16_t value = 1;
        const QuarterPixels8 pixels = ReadQuarterRecord8(in, value);
        ASSERT_TRUE(pixels);
        // Coded quarters were written with uniform value 0, and the reader hands it back
        // unchanged.
        EXPECT_EQ(value, 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(pixels[static_cast<std::size_t>(y * 32 + x)],
                          block[static_cast<std::size_t>((y + 32 * (q >> 1)) * 64 + x + 32 * (q & 1))]);
    }
    std::uint16_t value = 0;
    // The uniform quarter gives null pixels, and its value comes through uniformOut.
    EXPECT_FALSE(ReadQuarterRecord8(in, value));
    EXPECT_EQ(value, 0x5555);
    EXPECT_EQ(in.Remaining(), 0);
}

TEST(QuarterRecord, SixteenBitReaderTakesCodedAndRawQuarters) {
    std::vector<std::uint16_t> quarter(kQuarterSamples);
    for (int i = 0; i < kQuarterSamples; ++i) quarter[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 61);
    // The coded quarter's head is only five bytes, and the stream follows the method at once. Its
    // depth byte reads 8, yet the reader skips it and the 16-bit reader still decodes 16-bit
    // samples.
    Bytes bytes = {0, 0, 1, 8, 2};
    Bytes stream(static_cast<std::size_t>(MaxStreamBytes16(kQuarterSamples)));
    stream.resize(static_cast<std::size_t>(EncodeBlock16(32, 32, quarter.data(), 0, 0, 3, stream.data())));
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    // The raw quarter needs its three unused bytes before 1024 little-endian samples; i*61 stays
    // below 62404, so no value wraps.
    bytes.insert(bytes.end(), {0, 0, 1, 8, 1, 0, 0, 0});
    for (std::uint16_t v : quarter) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});

    MemArc in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    for (int record = 0; record < 2; ++record) {
        std::uint16_t value = 0;
        const QuarterPixels16 pixels = ReadQuarterRecord16(in, value);
        ASSERT_TRUE(pixels);
        EXPECT_TRUE(std::equal(quarter.begin(), quarter.end(), pixels.get())) << record;
    }
    EXPECT_EQ(in.Remaining(), 0);
}

TEST(QuarterRecord, UnknownMethodIsBadData) {
    const Bytes bytes = {0, 0, 1, 8, 3, 0, 0, 0};
    MemArc in(bytes.data(), 8);
    std::uint16_t value = 0;
    EXPECT_THROW(ReadQuarterRecord8(in, value), Err);
}

// A block read from a record and written again unchanged gives the record's
// bytes back, in the version and split depth it was written with: so keeping
// a still-packed block's stored bytes on save writes what encoding would.
TEST(BlockRecord, RewritingAReadRecordGivesItsOwnBytes) {
    auto fixtures8 = [] {
        std::vector<PixBlk8> v(6);
        Fill8(v[0], 3, 5);                                                            // smooth with grain
        for (int i = 0; i < 4096; ++i) v[1].WritableData(true)[i] = static_cast<std::uint8_t>(i / 16);  // ramp
        // A uniform handle with one sample changed, which gains storage and is written as a coded
        // block.
        v[2] = PixBlk8(0x4040);
        v[2].WritableData(true)[777] = 9;                                             // flat with a mark
        std::mt19937 rng(4);
        for (int i = 0; i < 4096; ++i) v[3].WritableData(true)[i] = static_cast<std::uint8_t>(rng());  // noise
        for (int i = 0; i < 4096; ++i) v[4].WritableData(true)[i] = static_cast<std::uint8_t>((i % 64) < 32 ? 0 : 255);
        v[5] = PixBlk8(0x7F7F);                                                       // uniform
        return v;
    }();
    auto fixtures16 = [] {
        std::vector<PixBlk16> v(5);
        Fill16(v[0], 5, 300);
        for (int i = 0; i < 4096; ++i) v[1].WritableData(true)[i] = static_cast<std::uint16_t>(i * 16);
        // Up to 199*257 = 51143, so every sample has equal bytes and the fixture goes through
        // method 18.
        for (int i = 0; i < 4096; ++i) v[2].WritableData(true)[i] = static_cast<std::uint16_t>((i % 200) * 257);  // equal bytes
        std::mt19937 rng(6);
        for (int i = 0; i < 4096; ++i) v[3].WritableData(true)[i] = static_cast<std::uint16_t>(rng());
        v[4] = PixBlk16(0x1234);
        return v;
    }();
    for (int version : {2, 3}) {
        for (int splitDepth : {-1, 0, 2}) {
            SCOPED_TRACE(::testing::Message() << "v" << version << " split " << splitDepth);
            for (std::size_t k = 0; k < fixtures8.size(); ++k) {
                const Bytes first = WriteRecord(fixtures8[k], version, splitDepth);
                PixBlk8 back = ReadRecord<PixBlk8>(first);
                EXPECT_EQ(WriteRecord(back, version, splitDepth), first) << "8-bit fixture " << k;
            }
            for (std::size_t k = 0; k < fixtures16.size(); ++k) {
                const Bytes first = WriteRecord(fixtures16[k], version, splitDepth);
                PixBlk16 back = ReadRecord<PixBlk16>(first);
                EXPECT_EQ(WriteRecord(back, version, splitDepth), first) << "16-bit fixture " << k;
            }
        }
    }
}

}  // namespace
}  // namespace VQ
