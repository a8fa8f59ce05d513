// The structure scans that tell how much of a declared picture its data
// really sets: tables of small hand-made files per format, then the hostile
// files that once cost tens of seconds.
#include "platform/picture_structure.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <optional>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "platform/testing/picture_fixtures.h"
#include "platform/testing/progressive_jpeg.h"
#include "platform/testing/temp_folder.h"

namespace picture_structure_test {

using platform::testing::GunzippedPictureFixture;
using platform::testing::PictureFixture;
using platform::testing::ProgressiveJpeg;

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

TEST(PictureStructure, GifCountsWhatItsFirstFrameCoversAndItsDataCanHold) {
    constexpr std::int64_t k = platform::kGifPixelsPerByte;
    struct Case {
        const char* name;
        QByteArray file;
        std::optional<std::int64_t> covered;
    } cases[] = {
        {"one whole frame", Gif(100, 50, {{0, 0, 100, 50, 600}}), 5000},
        {"the first frame only", Gif(100, 50, {{0, 0, 10, 10, 9}, {0, 0, 100, 50, 600}}), 100},
        {"cut by the screen's edge", Gif(100, 50, {{95, 45, 10, 10, 9}}), 25},
        {"first frame widens the canvas", Gif(10, 10, {{0, 0, 40, 20, 90}}), 800},
        {"bounded by its data", Gif(30000, 30000, {{0, 0, 30000, 30000, 3}}), 3 * k},
        {"one-pixel frames", Gif(16384, 8192, std::vector<Frame>(1000, {0, 0, 1, 1, 2})), 1},
        {"cut short", Gif(100, 50, {{0, 0, 100, 50, 600}}).left(30), 0},
        {"not a GIF", QByteArray("BM") + QByteArray(40, '\0'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(GifPixels(c.file), c.covered) << c.name;
}

// The check counts the first frame alone because a read decodes no other:
// a 4 x 4 screen, a red pixel at (0, 0), then a green one at (3, 3).
TEST(PictureStructure, GifReadDecodesTheFirstFrameOnly) {
    QByteArray gif = "GIF89a" + Le16(4) + Le16(4) + QByteArray("\x80\0\0\xff\0\0\0\xff\0", 9);
    gif += "," + Le16(0) + Le16(0) + Le16(1) + Le16(1) + QByteArray("\0\x02\x02\x44\x01\0", 6);  // index 0
    gif += "," + Le16(3) + Le16(3) + Le16(1) + Le16(1) + QByteArray("\0\x02\x02\x4c\x01\0", 6);  // index 1
    gif += ";";
    EXPECT_EQ(GifPixels(gif), 1);
    QBuffer buffer(&gif);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    QImage first, second;
    ASSERT_TRUE(reader.read(&first));
    EXPECT_EQ(first.size(), QSize(4, 4));
    EXPECT_EQ(first.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_NE(first.pixel(3, 3), qRgb(0, 255, 0));
    ASSERT_TRUE(reader.read(&second));  // the second frame is there to be read
    EXPECT_EQ(second.pixel(3, 3), qRgb(0, 255, 0));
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

// A classic TIFF of one directory from (tag, type, values), the values that
// do not fit their entry after it, then padding zero bytes.
struct Tag {
    int tag, type;  // type 3: SHORT, 4: LONG
    std::vector<quint32> values;
};
QByteArray TiffOf(const std::vector<Tag>& tags, int padding) {
    const int valuesAt = 8 + 2 + 12 * int(tags.size()) + 4;
    QByteArray directory = Le16(int(tags.size())), out;
    for (const Tag& t : tags) {
        QByteArray values;
        for (quint32 v : t.values) values += t.type == 3 ? Le16(int(v)) : Le32(v);
        directory += Le16(t.tag) + Le16(t.type) + Le32(quint32(t.values.size()));
        if (values.size() <= 4) {
            directory += values + QByteArray(4 - values.size(), '\0');
        } else {
            directory += Le32(quint32(valuesAt + out.size()));
            out += values;
        }
    }
    return "II" + Le16(42) + Le32(8) + directory + Le32(0) + out + QByteArray(padding, '\0');
}

// The tags of a 8-bit grey picture of that size and coding, before its blocks.
std::vector<Tag> Grey(quint32 width, quint32 height, quint32 compression) {
    return {{256, 4, {width}}, {257, 4, {height}}, {258, 3, {8}}, {259, 3, {compression}}, {262, 3, {1}}, {277, 3, {1}}};
}
std::vector<Tag> With(std::vector<Tag> tags, const std::vector<Tag>& more) {
    tags.insert(tags.end(), more.begin(), more.end());
    return tags;
}

TEST(PictureStructure, TiffCountsThePixelsItsBlocksOwnBytesCanSet) {
    const std::vector<Tag> tiles = {{322, 3, {16}}, {323, 3, {16}}};
    struct Case {
        const char* name;
        QByteArray file;
        std::int64_t own, set, read;
    } cases[] = {
        {"raw strips, a byte a pixel",
         TiffOf(With(Grey(100, 30, 1), {{278, 3, {10}}, {273, 4, {1000, 2000, 3000}}, {279, 4, {1000, 1000, 1000}}}), 4000),
         3, 3000, 3000},
        {"strips shorter than their pixels",
         TiffOf(With(Grey(100, 30, 1), {{278, 3, {10}}, {273, 4, {1000, 2000, 3000}}, {279, 4, {500, 1000, 1000}}}), 4000),
         3, 2500, 2500},
        {"deflate's best ratio", TiffOf(With(Grey(1000, 1000, 8), {{273, 4, {1000}}, {279, 4, {100}}}), 2000), 1,
         103200, 100},
        {"the first of two offset lists",
         TiffOf(With(Grey(32, 32, 1), With(tiles, {{324, 4, {1000, 1000, 1000, 1000}}, {324, 4, {1000, 2000, 3000, 4000}},
                                                  {325, 4, {256, 256, 256, 256}}})), 5000),
         1, 256, 1024},
        {"PackBits tiles a byte apart, counts to the end",
         TiffOf(With(Grey(32, 32, 32773), With(tiles, {{324, 4, {1000, 1001, 1002, 1003}},
                                                      {325, 4, {1u << 20, 1u << 20, 1u << 20, 1u << 20}}})), 2000),
         4, 256, -1},
        {"no byte counts", TiffOf(With(Grey(100, 30, 1), {{273, 4, {1000}}}), 2000), 1, -1, -1},
    };
    for (const Case& c : cases) {
        const std::optional<platform::TiffBlocks> blocks = Blocks(c.file);
        ASSERT_TRUE(blocks) << c.name;
        EXPECT_EQ(blocks->ownData, c.own) << c.name;
        EXPECT_EQ(blocks->setPixels, c.set) << c.name;
        if (c.read >= 0) {
            EXPECT_EQ(blocks->readBytes, c.read) << c.name;
        }
    }
    // Each of the four reads to the file's end: the same bytes four times.
    const QByteArray overlapping = cases[4].file;
    EXPECT_EQ(Blocks(overlapping)->readBytes, 4 * overlapping.size() - (1000 + 1001 + 1002 + 1003));
}

std::optional<int> Scans(const QByteArray& bytes, int limit = platform::kMaxJpegScans) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<int> scans = platform::JpegScanCount(buffer, limit);
    EXPECT_EQ(buffer.pos(), 0);
    return scans;
}

QByteArray Bytes(const std::vector<std::uint8_t>& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size())); }

TEST(PictureStructure, JpegScansAreCountedByTheirMarkers) {
    const QByteArray sos("\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00", 10);
    const QByteArray soi("\xff\xd8", 2), eoi("\xff\xd9", 2);
    struct Case {
        const char* name;
        QByteArray file;
        std::optional<int> scans;
    } cases[] = {
        {"progressive", Bytes(ProgressiveJpeg(64, 48, 12)), 12},
        {"stuffed bytes, restarts and fill are coded data",
         soi + sos + QByteArray("\x12\xff\x00\x34\xff\xd0\x56\xff\xff\xd1", 10) + sos + eoi, 2},
        {"nothing after the end of the image", soi + sos + eoi + sos + sos, 1},
        {"a segment's length beyond the file", soi + sos + QByteArray("\xff\xfe\x70\x00", 4) + sos, 1},
        {"counted to one past the limit", Bytes(ProgressiveJpeg(8, 8, 500)), platform::kMaxJpegScans + 1},
        {"not a JPEG", QByteArray("GIF89a") + sos, std::nullopt},
        // The decoder skips an application or comment segment whose length
        // word is 0 or 1 as empty and reads on; any other such segment ends it.
        {"application segment of length 0", soi + QByteArray("\xff\xe3\x00\x00", 4) + sos + sos, 2},
        {"comment of length 1", soi + QByteArray("\xff\xfe\x00\x01", 4) + sos, 1},
        {"quantisation table of length 0", soi + QByteArray("\xff\xdb\x00\x00", 4) + sos, 0},
        // A line count of length 0 or 1 is passed over the same way.
        {"line count of length 0", soi + QByteArray("\xff\xdc\x00\x00", 4) + sos + sos, 2},
        {"line count of length 1 between scans", soi + sos + QByteArray("\xff\xdc\x00\x01", 4) + sos, 2},
        {"the kept file: a line count of length 0, then 3000 scans",
         platform::testing::PictureFixture("picture_jpeg_4000x3000_dnl_len0_then_3000_scans.jpg"), platform::kMaxJpegScans + 1},
        {"the kept file: an APP3 of length 0, then 3000 scans",
         platform::testing::PictureFixture("picture_jpeg_4000x3000_app3_len0_then_3000_scans.jpg"), platform::kMaxJpegScans + 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Scans(c.file), c.scans) << c.name;
}

// The program's own reader, on the file's bytes: whether it reads and the
// size it gives.
std::optional<QSize> ReadFile(const QByteArray& bytes, int box = 0) {
    const platform::testing::TempFolder folder;
    folder.MakeFile("picture", bytes.toStdString());
    QSize size;
    if (!platform::ReadImageFile(
            folder.Real() + "/picture", box, box,
            [&](const platform::ImageFileInfo& info) {
                size = QSize(info.width, info.height);
                return true;
            },
            [](int, const std::uint8_t*, int) {}))
        return std::nullopt;
    return size;
}

TEST(PictureStructure, JpegOfMoreScansThanTheLimitIsNotRead) {
    constexpr int kLimit = platform::kMaxJpegScans;
    EXPECT_EQ(ReadFile(Bytes(ProgressiveJpeg(300, 200, kLimit))), QSize(300, 200));
    EXPECT_EQ(ReadFile(Bytes(ProgressiveJpeg(300, 200, kLimit)), 64), QSize(64, 42));
    EXPECT_EQ(ReadFile(Bytes(ProgressiveJpeg(300, 200, kLimit + 1))), std::nullopt);
    EXPECT_EQ(ReadFile(Bytes(ProgressiveJpeg(300, 200, kLimit + 1)), 64), std::nullopt);
}

// Blocks read over the same bytes again and again are refused at any size:
// 256 tiles of a 256 x 256 picture, each stating 500 KB of the 600 KB
// file, one byte apart. Laid end to end, the same tiles read.
TEST(PictureStructure, TiffWhoseBlocksReadTheSameBytesOverIsRefused) {
    const auto tiff = [](quint32 spacing, quint32 count) {
        std::vector<quint32> offsets;
        for (quint32 i = 0; i < 256; ++i) offsets.push_back(4000 + i * spacing);
        return TiffOf(With(Grey(256, 256, 32773), {{322, 3, {16}}, {323, 3, {16}}, {324, 4, offsets},
                                                   {325, 4, std::vector<quint32>(256, count)}}),
                      600000);
    };
    const QByteArray overlapping = tiff(1, 500000), apart = tiff(1024, 1024);
    EXPECT_GT(Blocks(overlapping)->readBytes, 200 * overlapping.size());
    EXPECT_EQ(ReadFile(overlapping), std::nullopt);
    EXPECT_EQ(ReadFile(apart), QSize(256, 256));
}

// The hostile files: a 16000 x 8000 BMP of skips; 16384 x 8192 screens of
// one-pixel frames or one pixel and a frame never read; 524,288 tiles on the
// same 256 bytes, behind a second offset list, or a byte apart with counts
// of 1 MiB; progressive JPEGs of thousands of empty scans. Each is refused
// before its decoder runs.
TEST(PictureStructure, HostileFilesShowHowLittleTheyHold) {
    EXPECT_EQ(BmpPixels(PictureFixture("picture_bmp_rle8_16000x8000_deltas_9kb.bmp")), 0);
    for (const char* name : {"picture_gif_canvas_16384x8192_1000_frames_23kb.gif",
                             "picture_gif_16384x8192_unread_second_frame_13kb.gif"}) {
        const QByteArray gif = PictureFixture(name);
        EXPECT_EQ(GifPixels(gif), 1) << name;
        EXPECT_EQ(ReadFile(gif), std::nullopt) << name;
    }
    for (const char* name : {"picture_tiff_16384x8192_524288_shared_tiles.tif.gz",
                             "picture_tiff_16384x8192_duplicate_tileoffsets.tif.gz",
                             "picture_tiff_16384x8192_packbits_tiles_distinct_offsets_1mib_counts.tif.gz"}) {
        const QByteArray tiff = GunzippedPictureFixture(name);
        const std::optional<platform::TiffBlocks> blocks = Blocks(tiff);
        ASSERT_TRUE(blocks) << name;
        EXPECT_EQ(blocks->listed, 524288) << name;
        EXPECT_LT(blocks->setPixels * 2, std::int64_t{16384} * 8192) << name;
        EXPECT_EQ(ReadFile(tiff), std::nullopt) << name;
    }
    EXPECT_EQ(Blocks(GunzippedPictureFixture("picture_tiff_16384x8192_duplicate_tileoffsets.tif.gz"))->ownData, 1);
    for (const char* name : {"picture_jpeg_progressive_11584sq_3300_empty_scans_33kb.jpg",
                             "picture_jpeg_progressive_4000x3000_1000_empty_scans_10kb.jpg"}) {
        const QByteArray jpeg = PictureFixture(name);
        EXPECT_EQ(Scans(jpeg), platform::kMaxJpegScans + 1) << name;
        EXPECT_EQ(ReadFile(jpeg, 64), std::nullopt) << name;
    }
}

}  // namespace picture_structure_test
