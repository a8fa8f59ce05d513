// Picture files read through Qt: the resolution fields of a damaged file, and
// headers that declare far more pixels than the file could hold.
#include "platform/image_codec.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QtEndian>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/largest_allocation.h"
#include "platform/testing/picture_fixtures.h"
#include "platform/testing/temp_folder.h"

namespace image_codec_test {

using platform::testing::GunzippedPictureFixture;
using platform::testing::PictureFixture;

TEST(ImageCodec, ResolutionFieldsBecomeSaneDotsPerInch) {
    platform::testing::TempFolder folder;
    struct Case {
        int dotsPerMeter, dpi;
    } cases[] = {{3780, 96}, {8450000, 100000}, {2147483647, 100000}};
    for (const Case& c : cases) {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDotsPerMeterX(c.dotsPerMeter);
        image.setDotsPerMeterY(c.dotsPerMeter);
        const std::string path = folder.Real() + "/picture.png";
        ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        platform::ImageFileInfo seen;
        ASSERT_TRUE(platform::ReadImageFile(
            path, 0, 0, [&](const platform::ImageFileInfo& info) { seen = info; return true; },
            [](int, const std::uint8_t*, int) {}));
        EXPECT_EQ(seen.dotsPerInchX, c.dpi) << c.dotsPerMeter;
        EXPECT_EQ(seen.dotsPerInchY, c.dpi) << c.dotsPerMeter;
    }
}

// ---- declared sizes --------------------------------------------------------------

void Put16(QByteArray& bytes, int at, int value, bool bigEndian) {
    const auto v = static_cast<quint16>(value);
    if (bigEndian) qToBigEndian(v, bytes.data() + at);
    else qToLittleEndian(v, bytes.data() + at);
}
void Put32(QByteArray& bytes, int at, quint32 value, bool bigEndian) {
    if (bigEndian) qToBigEndian(value, bytes.data() + at);
    else qToLittleEndian(value, bytes.data() + at);
}

QByteArray Written(const char* format, bool progressive = false) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// A Qt-written PNG with its header's size replaced (and its check sum).
QByteArray Png(int width, int height) {
    QByteArray png = Written("png");
    Put32(png, 16, quint32(width), true);
    Put32(png, 20, quint32(height), true);
    quint32 c = 0xFFFFFFFFu;
    for (int i = 12; i < 12 + 4 + 13; ++i) {
        c ^= static_cast<quint8>(png[i]);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    Put32(png, 29, ~c, true);
    return png;
}

// A Qt-written JPEG with its frame header's size replaced.
QByteArray Jpeg(int width, int height, bool progressive) {
    QByteArray jpeg = Written("jpeg", progressive);
    for (int i = 2; i + 9 < jpeg.size();) {
        const auto marker = static_cast<quint8>(jpeg[i + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            Put16(jpeg, i + 5, height, true);
            Put16(jpeg, i + 7, width, true);
            break;
        }
        i += 2 + qFromBigEndian<quint16>(jpeg.constData() + i + 2);
    }
    return jpeg;
}

// A canvas of the size with one 1 x 1 picture on it.
QByteArray Gif(int width, int height) {
    QByteArray gif("GIF89a\0\0\0\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 35);
    Put16(gif, 6, width, false);
    Put16(gif, 8, height, false);
    return gif;
}

// Eight-bit run-length rows that end at once.
QByteArray RleBmp(int width, int height) {
    QByteArray bmp(14 + 40 + 8 + 2, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, quint32(bmp.size()), false);
    Put32(bmp, 10, 14 + 40 + 8, false);
    Put32(bmp, 14, 40, false);
    Put32(bmp, 18, quint32(width), false);
    Put32(bmp, 22, quint32(height), false);
    Put16(bmp, 26, 1, false);
    Put16(bmp, 28, 8, false);
    Put32(bmp, 30, 1, false);  // run-length coded
    Put32(bmp, 34, 2, false);
    Put32(bmp, 46, 2, false);  // two colours
    bmp[bmp.size() - 1] = 1;   // end of the picture
    return bmp;
}

// One grey strip of 16 bytes, coded as given.
QByteArray Tiff(int width, int height, int compression, int bits = 8) {
    const struct {
        quint16 tag, type;
        quint32 value;
    } entries[] = {{256, 4, quint32(width)}, {257, 4, quint32(height)}, {258, 3, quint32(bits)},
                   {259, 3, quint32(compression)}, {262, 3, bits == 1 ? 0u : 1u}, {273, 4, 8},
                   {277, 3, 1}, {278, 4, quint32(height)}, {279, 4, 16}};
    QByteArray tiff("II*\0", 4);
    tiff.append(4, '\0');
    Put32(tiff, 4, 8 + 16, false);
    tiff.append(16, '\0');
    QByteArray ifd(2 + 12 * int(std::size(entries)) + 4, '\0');
    Put16(ifd, 0, int(std::size(entries)), false);
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        const int at = 2 + 12 * int(i);
        Put16(ifd, at, entries[i].tag, false);
        Put16(ifd, at + 2, entries[i].type, false);
        Put32(ifd, at + 4, 1, false);
        Put32(ifd, at + 8, entries[i].value, false);
    }
    return tiff + ifd;
}

// Each format the program reads, its header declaring a picture beyond the
// limit or, within it, far more than the file's few bytes hold: refused
// before decoding, with no allocation of the size declared. The probe still
// tells the size, for the message that names it.
TEST(ImageCodec, DeclaredHugeHeadersAreRefusedBeforeDecoding) {
    platform::testing::TempFolder folder;
    const int beyond = 12000, within = 11000;  // just beyond the limit, and within it
    struct Case {
        const char* name;
        QByteArray bytes;
        int side;
    } cases[] = {
        {"beyond.png", Png(beyond, beyond), beyond},
        {"within.png", Png(within, within), within},
        {"beyond.jpg", Jpeg(beyond, beyond, false), beyond},
        {"within.jpg", Jpeg(within, within, false), within},
        {"within_progressive.jpg", Jpeg(within, within, true), within},
        {"beyond.gif", Gif(beyond, beyond), beyond},
        {"within.gif", Gif(within, within), within},
        {"beyond.bmp", RleBmp(beyond, beyond), beyond},
        {"within.bmp", RleBmp(within, within), within},
        {"beyond.tif", Tiff(beyond, beyond, 1), beyond},
        {"within.tif", Tiff(within, within, 1), within},
        {"within_deflate.tif", Tiff(within, within, 8), within},
        {"within_fax.tif", Tiff(within, within, 4, 1), within},
    };
    for (const Case& c : cases) {
        const std::string path = folder.Real() + "/" + c.name;
        folder.MakeFile(c.name, c.bytes.toStdString());
        platform::ImageFileInfo info;
        ASSERT_TRUE(platform::ProbeImageFile(path, &info)) << c.name;
        EXPECT_EQ(info.width, c.side) << c.name;
        EXPECT_EQ(info.height, c.side) << c.name;
        // Watched in this process: the decode the picture helper runs.
        platform::testing::LargestAllocation largest;
        bool begun = false;
        const bool read = platform::DecodeImageFileInProcess(
            path, 0, 0, [&](const platform::ImageFileInfo&) { return begun = true; },
            [](int, const std::uint8_t*, int) {});
        const bool thumbnail = platform::DecodeImageFileInProcess(
            path, 64, 64, [&](const platform::ImageFileInfo&) { return begun = true; },
            [](int, const std::uint8_t*, int) {});
        EXPECT_FALSE(read) << c.name;
        EXPECT_FALSE(thumbnail) << c.name;
        EXPECT_FALSE(begun) << c.name;
        EXPECT_LT(largest.Bytes(), std::size_t{16} << 20) << c.name;
    }
    // The same headers with the pixels they declare fit into a small file:
    // read.
    folder.MakeFile("small.gif", Gif(300, 200).toStdString());
    platform::ImageFileInfo info;
    EXPECT_TRUE(platform::ReadImageFile(
        folder.Real() + "/small.gif", 0, 0, [&](const platform::ImageFileInfo& given) { info = given; return true; },
        [](int, const std::uint8_t*, int) {}));
    EXPECT_EQ(info.width, 300);
}

// ---- pictures the decoder would mostly make up ------------------------------------

// Eight-bit run-length rows of width pixels: runs of one colour, or only the
// ends of the rows (every pixel left to the decoder).
QByteArray RunLengthRows(int width, int height, bool runs) {
    QByteArray bmp = RleBmp(width, height);
    bmp.chop(2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; runs && x < width; x += 255) bmp += QByteArray(1, char(std::min(255, width - x))) + '\x01';
        bmp += QByteArray(2, '\0');
    }
    return bmp + QByteArray("\0\x01", 2);
}

// A grey TIFF of deflated strips of 64 rows, each at an offset of its own or
// all of them at the first one's. The rows carry some noise, so that even
// the shared strip's bytes could hold the picture.
QByteArray StripTiff(int width, int height, bool shared) {
    QByteArray rows(width * 64, '\x80');
    std::uint32_t noise = 1;
    for (int i = 0; i < rows.size(); i += 16) rows[i] = char((noise = noise * 1103515245u + 12345u) >> 24);
    const QByteArray strip = qCompress(rows).mid(4);  // zlib, without Qt's length
    const int strips = (height + 63) / 64;
    QByteArray data, offsets(4 * strips, '\0'), counts(4 * strips, '\0');
    for (int i = 0; i < strips; ++i) {
        Put32(offsets, 4 * i, quint32(8 + (shared ? 0 : i * strip.size())), false);
        Put32(counts, 4 * i, quint32(strip.size()), false);
        if (!shared || i == 0) data += strip;
    }
    // The one-strip directory of Tiff, pointed at the lists.
    QByteArray ifd = Tiff(width, height, 8).mid(8 + 16);
    const int listAt = 8 + int(data.size()), ifdAt = listAt + 2 * int(offsets.size());
    for (int at = 2; at + 12 <= ifd.size(); at += 12) {
        const int tag = qFromLittleEndian<quint16>(ifd.constData() + at);
        if (tag == 273 || tag == 279) {
            Put32(ifd, at + 4, quint32(strips), false);
            Put32(ifd, at + 8, quint32(tag == 273 ? listAt : listAt + int(offsets.size())), false);
        }
        if (tag == 278) Put32(ifd, at + 8, 64, false);
    }
    QByteArray out = QByteArray("II*\0\0\0\0\0", 8) + data + offsets + counts + ifd;
    Put32(out, 4, quint32(ifdAt), false);
    return out;
}

// Within every header check, yet the decoder would make up most of the
// picture (skip codes, one-pixel frames, tiles on the same bytes): refused as
// damaged, whole or as a thumbnail, before a canvas is made. The same sizes
// with the data really there are read.
TEST(ImageCodec, PicturesTheDecoderWouldMostlyMakeUpAreRefusedBeforeACanvas) {
    platform::testing::TempFolder folder;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool read;
    } cases[] = {
        {"rle_skips.bmp", PictureFixture("picture_bmp_rle8_16000x8000_deltas_9kb.bmp"), false},
        {"one_pixel_frames.gif", PictureFixture("picture_gif_canvas_16384x8192_1000_frames_23kb.gif"), false},
        {"shared_tiles.tif", GunzippedPictureFixture("picture_tiff_16384x8192_524288_shared_tiles.tif.gz"), false},
        {"rle_row_ends.bmp", RunLengthRows(4096, 1100, false), false},
        {"rle_runs.bmp", RunLengthRows(4096, 1100, true), true},
        {"shared_strips.tif", StripTiff(4096, 1100, true), false},
        {"own_strips.tif", StripTiff(4096, 1100, false), true},
    };
    for (const Case& c : cases) {
        ASSERT_GT(c.bytes.size(), 100) << c.name;
        folder.MakeFile(c.name, c.bytes.toStdString());
        const std::string path = folder.Real() + "/" + c.name;
        for (int box : {0, 64}) {
            platform::testing::LargestAllocation largest;
            int rows = 0;
            const bool read = platform::DecodeImageFileInProcess(
                path, box, box, [](const platform::ImageFileInfo&) { return true; },
                [&](int, const std::uint8_t*, int) { ++rows; });
            EXPECT_EQ(read, c.read) << c.name << " box " << box;
            EXPECT_EQ(rows > 0, c.read) << c.name << " box " << box;
            if (!c.read) {
                EXPECT_LT(largest.Bytes(), std::size_t{16} << 20) << c.name << " box " << box;
            }
        }
    }
}

// Saved by Qt in the format, as bytes.
QByteArray Saved(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

// An 8 x 6 grey BigTIFF of one plain strip.
QByteArray BigTiff() {
    const struct {
        quint16 tag, type;
        quint32 value;
    } entries[] = {{256, 3, 8}, {257, 3, 6}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}, {273, 16, 0}, {279, 16, 48}};
    const int n = int(std::size(entries)), dataAt = 16 + 8 + 20 * n + 8;
    QByteArray head("II+\0\x08\0\0\0", 8), ifd(8 + 20 * n + 8, '\0'), data(48, '\0');
    head += QByteArray(8, '\0');
    Put32(head, 8, 16, false);
    Put32(ifd, 0, quint32(n), false);
    for (int i = 0; i < n; ++i) {
        Put16(ifd, 8 + 20 * i, entries[i].tag, false);
        Put16(ifd, 8 + 20 * i + 2, entries[i].type, false);
        Put32(ifd, 8 + 20 * i + 4, 1, false);
        Put32(ifd, 8 + 20 * i + 12, entries[i].tag == 273 ? quint32(dataAt) : entries[i].value, false);
    }
    for (int i = 0; i < data.size(); ++i) data[i] = char(i * 5);
    return head + ifd + data;
}

// Layouts the formats allow and Qt's readers take are read, upright and
// whole: a top-down BMP (its height negative, as many programs write it)
// and a BigTIFF; the rows are those Qt's reader gives.
TEST(ImageCodec, ValidLayoutsAreReadAsQtReadsThem) {
    platform::testing::TempFolder folder;
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"top_down.bmp", PictureFixture("picture_bmp_top_down_8x6.bmp")}, {"big.tif", BigTiff()}};
    for (const auto& c : cases) {
        folder.MakeFile(c.name, c.bytes.toStdString());
        const std::string path = folder.Real() + "/" + c.name;
        platform::ImageFileInfo probed;
        ASSERT_TRUE(platform::ProbeImageFile(path, &probed)) << c.name;
        EXPECT_EQ(probed.height, 6) << c.name;
        const QImage expected = QImage::fromData(c.bytes).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(expected.size(), QSize(8, 6)) << c.name;
        int rows = 0;
        ASSERT_TRUE(platform::ReadImageFile(
            path, 0, 0, [](const platform::ImageFileInfo& info) { return info.width == 8 && info.height == 6; },
            [&](int y, const std::uint8_t* bgra, int width) {
                ++rows;
                EXPECT_EQ(std::memcmp(bgra, expected.constScanLine(y), std::size_t(width) * 4), 0) << c.name << y;
            }))
            << c.name;
        EXPECT_EQ(rows, 6) << c.name;
    }
}

// A large one-bit picture read whole or as a thumbnail, and a photo's
// thumbnail, take no whole 32-bit copy of the picture: rows are converted a
// band at a time and the JPEG decoder scales while decoding.
TEST(ImageCodec, LargePicturesAreReadWithoutAWhole32BitCopy) {
    if (!platform::testing::LargestAllocation::Watched()) GTEST_SKIP() << "allocations are watched in the sanitizer build";
    platform::testing::TempFolder folder;
    QImage mono(4000, 3000, QImage::Format_Mono);
    mono.fill(1);
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(qRgb(40, 90, 160));
    folder.MakeFile("mono.png", Saved(mono, "PNG").toStdString());
    folder.MakeFile("photo.jpg", Saved(photo, "JPEG").toStdString());
    const std::size_t whole = std::size_t{4000} * 3000 * 4;
    for (const auto& [name, box] : {std::pair{"mono.png", 0}, {"mono.png", 64}, {"photo.jpg", 64}}) {
        platform::testing::LargestAllocation largest;
        int rows = 0;
        EXPECT_TRUE(platform::DecodeImageFileInProcess(
            folder.Real() + "/" + name, box, box, nullptr, [&](int, const std::uint8_t*, int) { ++rows; }));
        EXPECT_EQ(rows, box ? 48 : 3000) << name;
        EXPECT_LT(largest.Bytes(), whole / 8) << name << " box " << box;
    }
}

// A thumbnail averages the pixels it stands for, each colour by its alpha:
// a clear pixel's colour does not bleed in.
TEST(ImageCodec, ThumbnailAveragesColoursByTheirAlpha) {
    platform::testing::TempFolder folder;
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(qRgba(0, 255, 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) image.setPixel(x, y, qRgba(255, 0, 0, 255));
    image.setPixel(3, 1, qRgba(0, 0, 255, 255));
    folder.MakeFile("quarter.png", Saved(image, "PNG").toStdString());
    std::vector<std::uint8_t> row;
    ASSERT_TRUE(platform::ReadImageFile(
        folder.Real() + "/quarter.png", 2, 2, nullptr,
        [&](int, const std::uint8_t* bgra, int width) { row.assign(bgra, bgra + 4 * width); }));
    EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 64}));
}

}  // namespace image_codec_test
