// A PNG handed to its decoder without its text chunks: the same pixels and
// resolution, no texts, any other chunk and damaged tails kept as they are.
#include "platform/png_text_filter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include "platform/testing/picture_fixtures.h"

namespace png_text_filter_test {

QByteArray Chunk(const char* type, const QByteArray& data) {
    QByteArray length(4, '\0');
    qToBigEndian(quint32(data.size()), length.data());
    return length + QByteArray(type, 4) + data + QByteArray(4, '\0');  // the decoder is not asked to check the CRC here
}

QImage Sample() {
    QImage image(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgba(x * 50, y * 100, 30, 255 - x * 40));
    image.setDotsPerMeterX(11811);  // 300 dpi
    image.setDotsPerMeterY(3937);
    image.setText("Comment", QString(5000, QLatin1Char('z')));  // long: written compressed
    image.setText("Title", QStringLiteral("short"));
    return image;
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// What the decoder is given for the file.
QByteArray Filtered(QByteArray file) {
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    platform::PngWithoutTexts filtered(buffer);
    return filtered.readAll();
}

TEST(PngTextFilter, TheDecoderGetsThePictureWithoutItsTexts) {
    const QImage image = Sample();
    QByteArray file = Png(image);
    ASSERT_TRUE(file.contains("tEXt") || file.contains("zTXt") || file.contains("iTXt"));
    // A text after the picture's data too, which the decoder reads at the end.
    const qsizetype iend = file.lastIndexOf("IEND") - 4;
    file.insert(iend, Chunk("tEXt", "After\0the data"));

    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    platform::PngWithoutTexts filtered(buffer);
    QImageReader reader(&filtered, "png");
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
    EXPECT_TRUE(back.textKeys().isEmpty());
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(back.dotsPerMeterX(), 11811);
    EXPECT_EQ(back.dotsPerMeterY(), 3937);

    const QByteArray bytes = Filtered(file);
    for (const char* type : {"tEXt", "zTXt", "iTXt"}) EXPECT_FALSE(bytes.contains(type)) << type;
    EXPECT_TRUE(bytes.contains("pHYs") && bytes.contains("IDAT") && bytes.endsWith(file.right(12)));
    // Read in small pieces, across the places a text was taken out.
    buffer.seek(0);
    platform::PngWithoutTexts again(buffer);
    QByteArray pieces;
    for (QByteArray piece; !(piece = again.read(7)).isEmpty();) pieces += piece;
    EXPECT_EQ(pieces, bytes);
}

TEST(PngTextFilter, BytesThatDoNotParseAreKeptForTheDecoder) {
    const QByteArray png = Png(QImage(2, 2, QImage::Format_RGB32));
    const QByteArray head = png.left(png.indexOf("IDAT") - 4);
    struct Case {
        const char* name;
        QByteArray file, given;
    } cases[] = {
        // An ancillary chunk longer than the file: the file is cut before it.
        {"a text whose length runs past the end", head + QByteArray("\x00\x10\x00\x00zTXtabc", 11), head},
        {"a palette suggestion of 1.4 GB", head + QByteArray("\x55\x49\x49\x2asPLTp0", 10) + png.mid(head.size()), head},
        {"picture data whose length runs past the end", head + QByteArray("\x00\x10\x00\x00IDATabc", 11),
         head + QByteArray("\x00\x10\x00\x00IDATabc", 11)},
        {"a chunk header cut short", head + "\0\0", head + "\0\0"},
        {"bytes after the end kept", png + Chunk("tEXt", "late"), png + Chunk("tEXt", "late")},
        {"only a signature", png.left(8), png.left(8)},
        {"empty", QByteArray(), QByteArray()},
    };
    for (const Case& c : cases) EXPECT_EQ(Filtered(c.file), c.given) << c.name;
}

// A 202-byte 1 x 1 picture whose sPLT chunk says 1.4 GB: refused as cut at
// once, where the decoder spent seconds on the header alone.
TEST(PngTextFilter, AnAncillaryChunkLongerThanTheFileEndsIt) {
    QByteArray file = platform::testing::PictureFixture("picture_png_1x1_splt_1200mb_length_202_bytes.png");
    ASSERT_EQ(file.size(), 202);
    EXPECT_EQ(Filtered(file), file.left(file.indexOf("sPLT") - 4));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    platform::PngWithoutTexts filtered(buffer);
    QImageReader reader(&filtered, "png");
    EXPECT_TRUE(reader.read().isNull());
}

// Three compressed texts of 7.9 MB each in 23 KB: never inflated.
TEST(PngTextFilter, HostileTextsAreNeverInflated) {
    QByteArray file = platform::testing::PictureFixture("picture_png_1x1_3_ztxt_of_7900kb_23kb.png");
    ASSERT_EQ(file.size(), 23206);
    const QByteArray bytes = Filtered(file);
    EXPECT_LT(bytes.size(), 200);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    platform::PngWithoutTexts filtered(buffer);
    QImageReader reader(&filtered, "png");
    EXPECT_EQ(reader.size(), QSize(1, 1));
    EXPECT_EQ(reader.read().size(), QSize(1, 1));
}

}  // namespace png_text_filter_test
