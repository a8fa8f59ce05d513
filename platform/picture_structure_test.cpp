// The structure scans that tell how much of a declared picture its data
// really sets: tables of small hand-made files per format, then the hostile
// files that once cost tens of seconds.
#include "platform/picture_structure.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing/picture_fixtures.h"

namespace picture_structure_test {

using platform::testing::GunzippedPictureFixture;
using platform::testing::PictureFixture;

QByteArray Le16(int v) {
    QByteArray b(2, '\0');
    qToLittleEndian(quint16(v), b.data());
    return b;
}
QByteArray Le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A run-length BMP header followed by the codes.
QByteArray RunLengthBmp(int width, int height, int bits, const QByteArray& codes) {
    QByteArray bmp = "BM" + Le32(0) + Le32(0) + Le32(14 + 40);
    bmp += Le32(40) + Le32(quint32(width)) + Le32(quint32(height)) + Le16(1) + Le16(bits);
    bmp += Le32(bits == 8 ? 1 : 2) + QByteArray(20, '\0');
    return bmp + codes;
}

std::optional<std::int64_t> BmpPixels(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<std::int64_t> set = platform::BmpRunLengthPixels(buffer);
    EXPECT_EQ(buffer.pos(), 0);  // left where it was found
    return set;
}

TEST(PictureStructure, RunLengthBmpCountsThePixelsItsCodesSet) {
    struct Case {
        const char* name;
        QByteArray file;
        std::optional<std::int64_t> set;
    } cases[] = {
        {"runs", RunLengthBmp(10, 2, 8, QByteArray("\x0a\x01\x00\x00\x0a\x02\x00\x01", 8)), 20},
        {"run past the row end", RunLengthBmp(10, 2, 8, QByteArray("\xff\x01\x00\x01", 4)), 10},
        {"given pixels, padded", RunLengthBmp(10, 1, 8, QByteArray("\x00\x03\x01\x02\x03\x00\x02\x05\x00\x01", 10)), 5},
        {"four-bit given pixels", RunLengthBmp(10, 1, 4, QByteArray("\x00\x05\x12\x34\x50\x00\x02\x07\x00\x01", 10)), 7},
        {"skips set nothing, the run after them does", RunLengthBmp(1000, 1000, 8, QByteArray("\x00\x02\xff\xff\x00\x02\xff\xff\x02\x01", 10)), 2},
        {"ends of rows set nothing", RunLengthBmp(100, 3, 8, QByteArray("\x00\x00\x00\x00\x05\x01", 6)), 5},
        {"cut short", RunLengthBmp(10, 2, 8, QByteArray("\x04\x01\x00", 3)), 4},
        {"top-down", RunLengthBmp(4, -2, 8, QByteArray("\x04\x01\x00\x00\x04\x01", 6)), 8},
        {"not run-length", QByteArray("BM") + QByteArray(60, '\0'), std::nullopt},
        {"not a BMP", QByteArray("GIF89a") + QByteArray(60, '\0'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(BmpPixels(c.file), c.set) << c.name;
}

// A GIF of the screen's size with the frames given as (x, y, w, h, data bytes).
struct Frame {
    int x, y, w, h, data;
};
QByteArray Gif(int width, int height, const std::vector<Frame>& frames) {
    QByteArray gif = "GIF89a" + Le16(width) + Le16(height) + QByteArray("\x80\0\0", 3) + QByteArray(6, '\xff');
    gif += QByteArray("\x21\xf9\x04\0\0\0\0\0", 8);  // an extension, skipped
    for (const Frame& f : frames) {
        gif += "," + Le16(f.x) + Le16(f.y) + Le16(f.w) + Le16(f.h) + QByteArray(1, '\0') + QByteArray(1, '\x02');
        for (int left = f.data; left > 0; left -= 255) {
            const int n = std::min(left, 255);
            gif += QByteArray(1, char(n)) + QByteArray(n, '\x44');
        }
        gif += QByteArray(1, '\0');
    }
    return gif + ";";
}

std::optional<std::int64_t> GifPixels(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return platform::GifFramePixels(buffer);
}

TEST(PictureStructure, GifCountsWhatItsFramesCoverAndTheirDataCanHold) {
    constexpr std::int64_t k = platform::kGifPixelsPerByte;
    struct Case {
        const char* name;
        QByteArray file;
        std::optional<std::int64_t> covered;
    } cases[] = {
        {"one whole frame", Gif(100, 50, {{0, 0, 100, 50, 600}}), 5000},
        {"frames summed", Gif(100, 50, {{0, 0, 10, 10, 9}, {50, 25, 10, 10, 9}}), 200},
        {"cut by the screen's edge", Gif(100, 50, {{95, 45, 10, 10, 9}}), 25},
        {"first frame widens the canvas", Gif(10, 10, {{0, 0, 40, 20, 90}}), 800},
        {"bounded by its data", Gif(30000, 30000, {{0, 0, 30000, 30000, 3}}), 3 * k},
        {"one-pixel frames", Gif(16384, 8192, std::vector<Frame>(1000, {0, 0, 1, 1, 2})), 1000},
        {"cut short", Gif(100, 50, {{0, 0, 100, 50, 600}}).left(30), 0},
        {"not a GIF", QByteArray("BM") + QByteArray(40, '\0'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(GifPixels(c.file), c.covered) << c.name;
}

// A TIFF whose first directory lists the offsets (LONG, or LONG8 in a
// BigTIFF), written where the list pointer says.
QByteArray Tiff(const std::vector<quint32>& offsets, bool tiles, bool big = false) {
    const quint32 count = quint32(offsets.size());
    const int valueBytes = big ? 8 : 4;
    const int listAt = big ? 16 + 8 + 20 + 8 : 8 + 2 + 12 + 4;
    const bool inline_ = count * valueBytes <= quint32(big ? 8 : 4);
    QByteArray list;
    for (quint32 o : offsets) list += big ? Le32(o) + Le32(0) : Le32(o);
    QByteArray field = inline_ ? list : (big ? Le32(listAt) + Le32(0) : Le32(listAt));
    field += QByteArray((big ? 8 : 4) - field.size(), '\0');
    const int tag = tiles ? 324 : 273;
    QByteArray t;
    if (big)
        t = "II" + Le16(43) + Le16(8) + Le16(0) + Le32(16) + Le32(0) + Le32(1) + Le32(0) + Le16(tag) + Le16(16) +
            Le32(count) + Le32(0) + field + Le32(0) + Le32(0);
    else
        t = "II" + Le16(42) + Le32(8) + Le16(1) + Le16(tag) + Le16(4) + Le32(count) + field + Le32(0);
    EXPECT_TRUE(inline_ || t.size() == listAt);
    return (inline_ ? t : t + list) + QByteArray(4000, '\0');
}

std::optional<platform::TiffBlocks> Blocks(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return platform::TiffBlockData(buffer);
}

TEST(PictureStructure, TiffCountsTheBlocksWithDataOfTheirOwn) {
    struct Case {
        const char* name;
        QByteArray file;
        std::int64_t listed, own;  // listed -1: nothing answered
    } cases[] = {
        {"strips", Tiff({100, 200, 300}, false), 3, 3},
        {"one strip, inline", Tiff({100}, false), 1, 1},
        {"shared tiles", Tiff(std::vector<quint32>(64, 500), true), 64, 1},
        {"missing and outside", Tiff({0, 0, 100, 99999}, true), 4, 1},
        {"BigTIFF", Tiff({100, 200, 200, 200}, true, true), 4, 2},
        {"list beyond the file", Tiff({100, 200}, false).left(30), -1, 0},
        {"not a TIFF", QByteArray("BM") + QByteArray(40, '\0'), -1, 0},
    };
    for (const Case& c : cases) {
        const std::optional<platform::TiffBlocks> blocks = Blocks(c.file);
        ASSERT_EQ(blocks.has_value(), c.listed >= 0) << c.name;
        if (!blocks) continue;
        EXPECT_EQ(blocks->listed, c.listed) << c.name;
        EXPECT_EQ(blocks->ownData, c.own) << c.name;
    }
}

// The hostile files: a 16000 x 8000 BMP of skips, a 16384 x 8192 screen of
// one-pixel frames, 524,288 tiles on the same 256 bytes.
TEST(PictureStructure, HostileFilesShowHowLittleTheyHold) {
    EXPECT_EQ(BmpPixels(PictureFixture("picture_bmp_rle8_16000x8000_deltas_9kb.bmp")), 0);
    EXPECT_EQ(GifPixels(PictureFixture("picture_gif_canvas_16384x8192_1000_frames_23kb.gif")), 1000);
    const QByteArray tiff = GunzippedPictureFixture("picture_tiff_16384x8192_524288_shared_tiles.tif.gz");
    ASSERT_EQ(tiff.size(), 4194714);
    const std::optional<platform::TiffBlocks> blocks = Blocks(tiff);
    ASSERT_TRUE(blocks);
    EXPECT_EQ(blocks->listed, 524288);
    EXPECT_EQ(blocks->ownData, 1);
}

}  // namespace picture_structure_test
