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
#include <atomic>
#include <cstddef>
#include <string>

#include "platform/testing/temp_folder.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocation hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#define IMAGE_CODEC_TEST_WATCHES_ALLOCATIONS 1
#endif

namespace image_codec_test {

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

// The largest single allocation made while watching (sanitizer builds only).
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
#ifdef IMAGE_CODEC_TEST_WATCHES_ALLOCATIONS
void NoteAllocation(const volatile void*, std::size_t size) {
    if (!watching.load(std::memory_order_relaxed)) return;
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
}
void NoteFree(const volatile void*) {}
#endif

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
#ifdef IMAGE_CODEC_TEST_WATCHES_ALLOCATIONS
    __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree);
#endif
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
        largest = 0;
        watching = true;
        bool begun = false;
        const bool read = platform::ReadImageFile(
            path, 0, 0, [&](const platform::ImageFileInfo&) { return begun = true; },
            [](int, const std::uint8_t*, int) {});
        const bool thumbnail = platform::ReadImageFile(
            path, 64, 64, [&](const platform::ImageFileInfo&) { return begun = true; },
            [](int, const std::uint8_t*, int) {});
        watching = false;
        EXPECT_FALSE(read) << c.name;
        EXPECT_FALSE(thumbnail) << c.name;
        EXPECT_FALSE(begun) << c.name;
        EXPECT_LT(largest.load(), std::size_t{16} << 20) << c.name;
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

}  // namespace image_codec_test
