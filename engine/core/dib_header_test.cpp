/*
 * Tests ReadDibHeader on packed DIBs built byte by byte in vectors. The test sets each block's
 * length, so truncated blocks are easy to make, and reads them through a GlobalMemory block. One
 * group checks that information headers are completed, one that core headers are copied as they
 * stand, and one that malformed blocks are refused with the header zeroed. The Read helper also
 * expects the block to be left with no locks.
 */
#include "engine/core/dib_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/global_memory.h"

namespace VQ {
namespace {

// The braced cases below fill this positionally, so every case depends on the member order: width,
// height, bits, compression, imageSize, colorsUsed, headerSize.
struct InfoFields {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bits = 24;
    std::int32_t compression = 0;
    std::int32_t imageSize = 0;
    std::int32_t colorsUsed = 0;
    std::int32_t headerSize = 40;
};

// Writes the low byte first, matching the little-endian fields; 0x100 becomes 00 01 00 00.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A packed DIB of total bytes (header, table, masks, rows): the caller says
// how long the block is, so truncated blocks are easy to make.
std::vector<std::uint8_t> InfoDib(const InfoFields& f, std::size_t total) {
    std::vector<std::uint8_t> b(total);
    // A block under 40 bytes stays all zero, so a cut-short information header carries no fields
    // at all.
    if (total < 40) return b;
    Put32(b, 0, f.headerSize);
    Put32(b, 4, f.width);
    Put32(b, 8, f.height);
    Put16(b, 12, 1);
    Put16(b, 14, f.bits);
    Put32(b, 16, f.compression);
    Put32(b, 20, f.imageSize);
    Put32(b, 24, 7087);
    Put32(b, 28, 7087);
    Put32(b, 32, f.colorsUsed);
    return b;
}

std::vector<std::uint8_t> CoreDib(std::uint16_t width, std::uint16_t height, std::uint16_t bits, std::size_t total) {
    // Filling with 0xAB makes the bytes past the 12-byte core header recognisable once they are
    // copied into the 40-byte struct.
    std::vector<std::uint8_t> b(total, 0xAB);
    Put32(b, 0, 12);
    Put16(b, 4, width);
    Put16(b, 6, height);
    Put16(b, 8, 1);
    Put16(b, 10, bits);
    return b;
}

bool Read(const std::vector<std::uint8_t>& bytes, DibHeader& out) {
    GlobalMemory block(bytes.data(), bytes.size());
    const bool ok = ReadDibHeader(&block, out);
    // The reader must unlock the block on every path, whether it accepts or refuses.
    EXPECT_EQ(block.LockCount(), 0);
    return ok;
}

TEST(DibHeaderTest, InformationHeadersAreCompleted) {
    struct Case {
        const char* name;
        InfoFields fields;
        std::size_t total;
        std::int32_t imageSize;
        std::int32_t colorsUsed;
        std::int64_t paletteBytes;
    };
    // Row sizes are width times bits, rounded up to 4 bytes, times the row count. For 3 x 24 bits
    // that is 9 bytes padded to 12, over 2 rows: 24. For 1 bit at width 10 it is 2 bytes padded to
    // 4, times 3 rows: 12. A height of -4 still counts 4 rows. Compressed rows are not measured,
    // so the given 77 is kept and the block only has to hold it.
    const Case cases[] = {
        {"24-bit rows of 9 bytes padded to 12", {3, 2, 24}, 40 + 24, 24, 0, 0},
        {"top-down 8-bit", {10, -4, 8}, 40 + 1024 + 48, 48, 256, 1024},
        {"4-bit with five colours used", {8, 1, 4, 0, 0, 5}, 40 + 20 + 4, 4, 5, 20},
        {"32-bit uses no colours", {2, 2, 32}, 40 + 16, 16, 0, 0},
        {"1-bit of width 10", {10, 3, 1}, 40 + 8 + 12, 12, 2, 8},
        {"given image size kept", {3, 2, 24, 0, 1000}, 40 + 24, 1000, 0, 0},
        {"bit fields carry three masks", {2, 2, 16, 3}, 40 + 12 + 8, 8, 0, 0},
        {"compressed rows are not measured", {1000, 1000, 8, 1, 77}, 40 + 1024 + 77, 77, 256, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibHeader h;
        ASSERT_TRUE(Read(InfoDib(c.fields, c.total), h));
        EXPECT_FALSE(h.IsCore());
        EXPECT_EQ(h.width, c.fields.width);
        EXPECT_EQ(h.height, c.fields.height);
        EXPECT_EQ(h.imageSize, c.imageSize);
        EXPECT_EQ(h.colorsUsed, c.colorsUsed);
        EXPECT_EQ(DibPaletteBytes(h), c.paletteBytes);
        EXPECT_EQ(h.xPelsPerMeter, 7087);
    }
}

TEST(DibHeaderTest, CoreHeadersAreLeftAsCopied) {
    // 4 bits: 16 entries of 3 bytes, then one row of 4 bytes.
    const std::vector<std::uint8_t> bytes = CoreDib(5, 1, 4, 12 + 48 + 4);
    DibHeader h;
    ASSERT_TRUE(Read(bytes, h));
    EXPECT_TRUE(h.IsCore());
    EXPECT_EQ(h.CoreWidth(), 5);
    EXPECT_EQ(h.CoreHeight(), 1);
    EXPECT_EQ(h.CoreBitCount(), 4);
    EXPECT_EQ(DibColorCount(h), 16);
    EXPECT_EQ(DibPaletteBytes(h), 48);
    // The bytes after the 12-byte header are copied, not completed.
    EXPECT_EQ(static_cast<std::uint32_t>(h.imageSize), 0xABABABABu);

    // A 1 x 1 24-bit core picture is shorter than 40 bytes and still valid.
    ASSERT_TRUE(Read(CoreDib(1, 1, 24, 16), h));
    EXPECT_EQ(h.CoreBitCount(), 24);
    EXPECT_EQ(DibColorCount(h), 0);
}

TEST(DibHeaderTest, BadBlocksAreRefused) {
    const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Each block breaks one rule. A header size of 16 is below 40, and 124 reaches past 44 bytes.
    // The 8-bit table needs 1024 bytes but only 1020 are there. The 45-byte header puts the masks
    // at bytes 45 to 56, past a 49-byte block. The 64 x 64 8-bit core picture needs 768 table
    // bytes plus 4096 row bytes.
    const Case cases[] = {
        {"empty block", {}},
        {"shorter than a core header", std::vector<std::uint8_t>(11)},
        {"information header cut short", InfoDib({1, 1, 24}, 39)},
        {"header size below 40", InfoDib({1, 1, 24, 0, 0, 0, 16}, 44)},
        {"header size past the block", InfoDib({1, 1, 24, 0, 0, 0, 124}, 44)},
        {"rows cut short", InfoDib({3, 2, 24}, 40 + 23)},
        {"colour table cut short", InfoDib({4, 1, 8}, 40 + 1020 + 4)},
        {"masks missing", InfoDib({2, 2, 16, 3}, 40 + 8)},
        {"masks past a 45-byte header", InfoDib({1, 1, 16, 3, 0, 0, 45}, 45 + 4)},
        {"negative width", InfoDib({-3, 2, 24}, 200)},
        {"lowest height", InfoDib({1, kMin, 8}, 2000)},
        {"negative colour count", InfoDib({1, 1, 8, 0, 0, -1}, 2000)},
        {"huge colour count", InfoDib({1, 1, 8, 0, 0, kMax}, 2000)},
        {"negative image size", InfoDib({1, 1, 24, 0, -4}, 2000)},
        {"image size past 2^31", InfoDib({kMax, kMax, 32}, 2000)},
        {"widest 16-bit depth", InfoDib({kMax, 1, 65535}, 2000)},
        {"core rows cut short", CoreDib(64, 64, 8, 12 + 768 + 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibHeader h;
        // Set to non-zero so the check below proves that a refusal clears the header.
        h.width = 99;
        EXPECT_FALSE(Read(c.bytes, h));
        EXPECT_EQ(h.width, 0);
    }
    DibHeader h;
    // The cast selects the GlobalMemory overload rather than the span one.
    EXPECT_FALSE(ReadDibHeader(static_cast<GlobalMemory*>(nullptr), h));
}

}  // namespace
}  // namespace VQ
