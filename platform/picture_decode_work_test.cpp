// Work a decoder does without making rows: chunks, blocks and directories
// that hold nothing. For PNG, GIF and TIFF it is a walk over the file's
// bytes (only JPEG's scans each pass over the whole picture, and those are
// counted inside the decode): a few megabytes of empty structure in front of
// a small picture are read through the picture front end within 2 s.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include <zlib.h>

#include "platform/image_codec.h"
#include "platform/testing/temp_folder.h"

namespace picture_decode_work_test {

constexpr int kSide = 64;
constexpr int kRepeats = 200000;

QByteArray Be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray Le(quint32 v, int bytes) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b.left(bytes);
}

QByteArray PngChunk(const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    return Be32(quint32(data.size())) + body + Be32(quint32(crc));
}

// A grey PNG with many copies of a chunk before its data.
QByteArray PngWith(const QByteArray& repeated) {
    QByteArray rows;
    for (int y = 0; y < kSide; ++y) rows += '\0' + QByteArray(kSide, char(y * 4));
    QByteArray header = Be32(kSide) + Be32(kSide) + QByteArray("\x08\x00\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + repeated.repeated(kRepeats) +
           PngChunk("IDAT", qCompress(rows).mid(4)) + PngChunk("IEND", {});
}

// A GIF of one grey frame with many extension blocks before it.
QByteArray GifWith(const QByteArray& repeated) {
    QByteArray gif = "GIF89a" + Le(kSide, 2) + Le(kSide, 2) + QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9);
    gif += repeated.repeated(kRepeats);
    // The frame: 2-bit codes; a clear code, then every pixel 0 by the
    // decoder's fill of a frame the data ends early.
    gif += "\x2c" + Le(0, 2) + Le(0, 2) + Le(kSide, 2) + Le(kSide, 2) + QByteArray("\x00\x02\x02\x44\x01\x00\x3b", 7);
    return gif;
}

// A grey uncompressed TIFF whose first directory links to a chain of many
// more (the decoder reads the first).
QByteArray TiffChain() {
    const quint32 data = 8, first = data + kSide * kSide;
    const auto directory = [&](quint32 next) {
        const quint32 entries[][3] = {{256, 3, kSide}, {257, 3, kSide}, {258, 3, 8},     {259, 3, 1},
                                      {262, 3, 1},     {273, 4, data},  {277, 3, 1},     {278, 3, kSide},
                                      {279, 4, kSide * kSide}};
        QByteArray d = Le(9, 2);
        for (const auto& e : entries) d += Le(e[0], 2) + Le(e[1], 2) + Le(1, 4) + Le(e[2], 4);
        return d + Le(next, 4);
    };
    const quint32 size = quint32(directory(0).size());
    QByteArray tiff = QByteArray("II\x2a\x00", 4) + Le(first, 4) + QByteArray(kSide * kSide, '\x80');
    constexpr int kDirectories = kRepeats / 4;
    for (int i = 0; i < kDirectories; ++i) tiff += directory(i + 1 < kDirectories ? first + quint32(i + 1) * size : 0);
    return tiff;
}

TEST(PictureDecodeWork, EmptyStructureBeforeTheRowsCostsItsBytesOnly) {
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
    } cases[] = {
        {"PNG, empty data chunks", "a.png", PngWith(PngChunk("IDAT", {}))},
        {"PNG, unknown ancillary chunks", "b.png", PngWith(PngChunk("abCd", {}))},
        {"PNG, empty text chunks", "c.png", PngWith(PngChunk("zTXt", QByteArray("k\0\0", 3)))},
        {"GIF, graphic control blocks", "a.gif", GifWith(QByteArray("\x21\xf9\x04\x00\x00\x00\x00\x00", 8))},
        {"GIF, comments of one-byte sub-blocks", "b.gif",
         GifWith("\x21\xfe" + QByteArray("\x01x", 2).repeated(8) + '\0')},
        {"TIFF, a chain of directories", "a.tif", TiffChain()},
    };
    const platform::testing::TempFolder folder;
    for (const auto& c : cases) {
        folder.MakeFile(c.file, c.bytes.toStdString());
        for (int box : {0, 16}) {
            int width = 0;
            platform::PictureRefusal why = platform::PictureRefusal::None;
            const auto start = std::chrono::steady_clock::now();
            const bool read = platform::ReadImageFile(
                folder.Real() + "/" + c.file, box, box,
                [&](const platform::ImageFileInfo& info) {
                    width = info.width;
                    return true;
                },
                [](int, const std::uint8_t*, int) {}, &why);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%s (%lld bytes), box %d: %.3f s\n", c.name, static_cast<long long>(c.bytes.size()), box,
                        seconds);
            EXPECT_TRUE(read) << c.name << " " << int(why);
            EXPECT_EQ(width, box ? box : kSide) << c.name;
            EXPECT_LT(seconds, 2.0) << c.name;
        }
    }
}

}  // namespace picture_decode_work_test
