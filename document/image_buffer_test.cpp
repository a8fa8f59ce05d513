// Image buffers (rows, resampling), the file finder, string lists and the
// CMYK conversion.
#include "document/image_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <QImage>
#include <QPainter>

#include "document/testing/document_test_env.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/dib_drawing.h"
#include "platform/win_path.h"

namespace {

// A 5 x 3 picture at 24 bits: a height of -3 marks top-down rows. Each row needs 5*3 = 15 bytes,
// padded to the next multiple of 4 for a stride of 16, and 16*3 = 48 is sizeImage.
TEST(ImageBufferTest, CreateKeepsTheBitmapLayout) {
    ImageBuffer b;
    ASSERT_TRUE(b.Create(5, 3, 24));
    EXPECT_EQ(b.header.size, 40u);
    EXPECT_EQ(b.header.width, 5);
    EXPECT_EQ(b.header.height, -3);
    EXPECT_EQ(b.header.bitCount, 24);
    EXPECT_EQ(b.header.compression, 0u);
    EXPECT_EQ(b.stride, 16);  // 15 bytes rounded up to 4
    EXPECT_EQ(b.header.sizeImage, 48u);
    // At 32 bits the header switches to bit fields (compression 3) with stride 5*4 = 20, and the
    // masks put red in the high byte and blue in the low byte.
    ASSERT_TRUE(b.Create(5, 3, 32));
    EXPECT_EQ(b.header.compression, 3u);
    EXPECT_EQ(b.stride, 20);
    EXPECT_EQ(b.masks[0], 0xFF0000u);
    EXPECT_EQ(b.masks[2], 0xFFu);
    // 16 bits, empty and huge sizes fail and leave the buffer as it was.
    std::uint8_t* before = b.bits;
    // Each call fails: 16 bits is not accepted, width 0 is below 1, and 100000*100000*4 bytes
    // exceeds kMaxImageBufferBytes. The checks after them show the 32-bit picture's pixels and
    // header survive.
    EXPECT_FALSE(b.Create(5, 3, 16));
    EXPECT_FALSE(b.Create(0, 3, 24));
    EXPECT_FALSE(b.Create(100000, 100000, 32));
    EXPECT_EQ(b.bits, before);
    EXPECT_EQ(b.header.bitCount, 32);
    // RowBytes(1, 24) pads 3 bytes to 4. ImageBytes ignores the sign of the height: 3*3 = 9 pads
    // to 12, times 2 rows gives 24.
    EXPECT_EQ(ImageBuffer::RowBytes(1, 24), 4);
    EXPECT_EQ(ImageBuffer::ImageBytes(3, -2, 24), 24);
}

// Source pixels are four bytes wide; at 24 bits the fourth byte (99 here) must not reach the
// bitmap.
TEST(ImageBufferTest, PutRowDropsEveryFourthByteAt24Bits) {
    ImageBuffer b;
    ASSERT_TRUE(b.Create(3, 2, 24));
    const std::uint8_t src[] = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99};
    // Three pixels written at row 1 pack their nine colour bytes with no gaps.
    b.PutRow(0, 1, 3, src);
    const std::uint8_t want[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(b.Row(1), want, 9), 0);
    // From column 2 of a 3-wide row only one of the five pixels fits, so byte 6 (column 2 times 3
    // bytes) takes the first source byte, 1.
    b.PutRow(2, 0, 5, src);  // clipped at the right edge
    EXPECT_EQ(b.Row(0)[6], 1);
    // Row 7 lies below the 2-row picture; the call must write nothing.
    b.PutRow(0, 7, 1, src);  // outside: nothing
}

// Each pixel's first byte holds 10*y+x, so the source of every resampled pixel can be read back.
TEST(ImageBufferTest, ResampleNearestNeighbour) {
    ImageBuffer b;
    ASSERT_TRUE(b.Create(2, 2, 32));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const std::uint8_t px[4] = {static_cast<std::uint8_t>(10 * y + x), 0, 0, 0};
            b.PutRow(x, y, 1, px);
        }
    // Doubling 2 x 2 to 4 x 4 maps each destination column x to source column x/2, giving pairs of
    // equal values.
    ASSERT_TRUE(b.Resample(4, 4));
    ASSERT_EQ(b.Width(), 4);
    const int want[4][4] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {10, 10, 11, 11}, {10, 10, 11, 11}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(b.Row(y)[4 * x], want[y][x]) << x << "," << y;
    // Odd ratios: 7 x 3 from 4 x 4, corners kept.
    ASSERT_TRUE(b.Resample(7, 3));
    // After going from 4 x 4 to 7 x 3, the four corners still show the source corners: 0 and 1 on
    // the top row, 10 and 11 on the bottom row.
    EXPECT_EQ(b.Row(0)[0], 0);
    EXPECT_EQ(b.Row(0)[4 * 6], 11 - 10);
    EXPECT_EQ(b.Row(2)[0], 10);
    EXPECT_EQ(b.Row(2)[4 * 6], 11);
    // Shrunk to a single pixel, the top-left source value 0 remains.
    ASSERT_TRUE(b.Resample(1, 1));
    EXPECT_EQ(b.Row(0)[0], 0);
}

// In engine mode Create builds a layer tree rather than bits, so the 16 bits that bitmap mode
// rejects are accepted here.
TEST(ImageBufferTest, EngineModeHoldsAnRgbLayerWithClearMask) {
    ImageBuffer b;
    b.engineMode = true;
    ASSERT_TRUE(b.Create(30, 20, 16));
    ASSERT_NE(b.layer, nullptr);
    ASSERT_EQ(b.layer->GetChildCount(), 1);
    // A mask value of 0 at an inner point shows the mask starts clear, and bits stays null because
    // no bitmap memory is allocated.
    EXPECT_EQ(b.layer->GetChild(0)->GetMaskValue({3, 3}), 0);
    EXPECT_EQ(b.bits, nullptr);
}

// The destination 10,20 to 30,60 is 20 wide and 40 high. Mirroring X starts at the last column
// inside, 30-1 = 29, with width -20; mirroring Y likewise starts at 59 with height -40.
TEST(ImageBufferDraw, StretchArgumentsOfBothPaths) {
    const DrawRect d{10, 20, 30, 60};
    struct Case {
        bool mirrorX, mirrorY, viaDeviceBitmap;
        DrawStretch want;
    } cases[] = {
        {false, false, true, {10, 20, 20, 40, false}},
        {true, false, true, {29, 20, -20, 40, false}},
        {false, true, true, {10, 59, 20, -40, false}},
        {false, false, false, {10, 59, 20, -40, true}},  // bottom-up rows, turned over
        {true, true, false, {29, 20, -20, 40, true}},
    };
    // The bottom-up path turns the destination over when nothing is mirrored (y 59, height -40).
    // Asking for mirrorY as well cancels that, giving height +40 from y 20.
    for (const Case& c : cases) {
        const DrawStretch s = ImageBuffer::DrawArguments(d, c.mirrorX, c.mirrorY, c.viaDeviceBitmap);
        EXPECT_EQ(s.x, c.want.x);
        EXPECT_EQ(s.y, c.want.y);
        EXPECT_EQ(s.width, c.want.width);
        EXPECT_EQ(s.height, c.want.height);
        EXPECT_EQ(s.bottomUp, c.want.bottomUp);
    }
    // A span from 29 running back 20 pixels covers 29-20+1 = 10 through 29, so it normalizes to
    // start 10, extent 20, marked mirrored.
    const platform::StretchSpan back = platform::NormalizeStretchSpan(29, -20);
    EXPECT_EQ(back.start, 10);
    EXPECT_EQ(back.extent, 20);
    EXPECT_TRUE(back.mirrored);
}

// A 3 x 2 picture whose every pixel differs, drawn twice its size: each
// destination cell must hold the source pixel the mirroring asks for, on
// both paths and at 24 and 32 bits.
TEST(ImageBufferDraw, PixelsLandMirroredAsAsked) {
    // Red, green and blue differ for each of the six pixels, so any misplaced pixel shows.
    auto colour = [](int x, int y) { return qRgb(40 + 80 * x, 60 + 120 * y, 200 - 60 * x); };
    for (int bitsPerPixel : {24, 32}) {
        ImageBuffer b;
        ASSERT_TRUE(b.Create(3, 2, bitsPerPixel));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const QRgb c = colour(x, y);
                // Bytes are stored blue, green, red, then a byte that 24 bits drops.
                const std::uint8_t px[4] = {std::uint8_t(qBlue(c)), std::uint8_t(qGreen(c)), std::uint8_t(qRed(c)), 0};
                b.PutRow(x, y, 1, px);
            }
        for (bool viaDeviceBitmap : {false, true})
            for (int m = 0; m < 4; ++m) {
                const bool mirrorX = m & 1, mirrorY = m & 2;
                QImage target(10, 8, QImage::Format_RGB32);
                target.fill(Qt::black);
                QPainter painter(&target);
                // Smoothing is switched on so the test shows Draw draws without it (each cell must
                // hold one exact source colour) and restores the hint afterwards.
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                // The destination 2,2 to 8,6 is 6 x 4, twice the 3 x 2 source.
                const int drawn = b.Draw(&painter, {2, 2, 8, 6}, {0, 0, 3, 2}, mirrorX, mirrorY, viaDeviceBitmap);
                EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform));  // restored
                painter.end();
                // The bottom-up path answers the number of lines drawn, the 2 source rows; the
                // device-bitmap path answers 1.
                EXPECT_EQ(drawn, viaDeviceBitmap ? 1 : 2);
                // Drawing bottom-up changes the header height for the call; it must be -2 again
                // afterwards.
                EXPECT_EQ(b.header.height, -2);  // top-down again
                // Writes one enlarged rendering to a temporary folder for viewing by eye; nothing
                // is checked against it.
                if (bitsPerPixel == 32 && viaDeviceBitmap && m == 3) {
                    const auto dir = std::filesystem::temp_directory_path() / "marrowby_draw";
                    std::filesystem::create_directories(dir);
                    target.scaled(200, 160).save(QString::fromStdString((dir / "mirrored_both.png").string()));
                }
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 10; ++x) {
                        QRgb want = qRgb(0, 0, 0);
                        if (x >= 2 && x < 8 && y >= 2 && y < 6) {
                            // Each destination cell maps back to source column (x-2)/2 and row
                            // (y-2)/2. For example, x = 7 gives column 2, which mirroring turns
                            // into column 0.
                            int sx = (x - 2) / 2, sy = (y - 2) / 2;
                            if (mirrorX) sx = 2 - sx;
                            if (mirrorY) sy = 1 - sy;
                            want = colour(sx, sy);
                        }
                        ASSERT_EQ(target.pixel(x, y), want) << bitsPerPixel << " " << viaDeviceBitmap << " " << m
                                                           << " at " << x << "," << y;
                    }
            }
        // A source rectangle from the top row: the bottom-right pixel alone.
        QImage one(4, 4, QImage::Format_RGB32);
        one.fill(Qt::black);
        QPainter painter(&one);
        // The source rectangle 2,1 to 3,2 counts from the top row, so it is the single
        // bottom-right pixel, spread over the whole 4 x 4 target. One line drawn answers 1.
        EXPECT_EQ(b.Draw(&painter, {0, 0, 4, 4}, {2, 1, 3, 2}, false, false, false), 1);
        painter.end();
        EXPECT_EQ(one.pixel(0, 0), colour(2, 1));
        EXPECT_EQ(one.pixel(3, 3), colour(2, 1));
    }
    // Draw answers 0 for an engine-mode buffer and for a buffer without pixels, on either path.
    ImageBuffer engine;
    engine.engineMode = true;
    ASSERT_TRUE(engine.Create(4, 4, 32));
    QImage target(4, 4, QImage::Format_RGB32);
    QPainter painter(&target);
    EXPECT_EQ(engine.Draw(&painter, {0, 0, 4, 4}, {0, 0, 4, 4}, false, false, false), 0);
    ImageBuffer empty;
    EXPECT_EQ(empty.Draw(&painter, {0, 0, 4, 4}, {0, 0, 4, 4}, false, false, true), 0);
}

// The cases fit K = 255 minus the largest of r, g and b, and C, M, Y = that largest value minus r,
// g and b. For 100, 150, 200: K = 55, C = 100, M = 50, Y = 0. Alpha passes through unchanged.
TEST(ImageUtilities, RgbToCmykAndSplit) {
    struct Case {
        std::uint8_t in[4];
        std::uint8_t out[5];
    } cases[] = {
        {{255, 255, 255, 7}, {0, 0, 0, 0, 7}},
        {{0, 0, 0, 255}, {255, 0, 0, 0, 255}},
        {{255, 0, 0, 1}, {0, 0, 255, 255, 1}},
        {{100, 150, 200, 0}, {55, 100, 50, 0, 0}},
    };
    for (const Case& c : cases) {
        std::uint8_t out[5];
        RgbToCmyk(c.in, out);
        EXPECT_EQ(std::memcmp(out, c.out, 5), 0) << int(c.in[0]);
    }
    // Empty pieces are dropped: a trailing ";" adds nothing and ";;;" leaves the list empty. Every
    // character of the delimiter string splits.
    FStringArray parts;
    SplitString("*.abc;*.def;", parts, ";");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1], "*.def");
    SplitString(";;;", parts, ";");
    EXPECT_TRUE(parts.empty());
    SplitString("a,b;c", parts, ",;");
    EXPECT_EQ(parts.size(), 3u);
    // Only ASCII letters fold, so "*.abc" finds "*.ABC". The second entry starts with a
    // double-byte character, and a query whose trail byte differs only in the ASCII case bit does
    // not match it, while the ASCII ".x" still folds.
    parts.assign({"*.ABC", "\x83\x41.x"});
    EXPECT_EQ(parts.Find("*.abc"), 0);
    EXPECT_EQ(parts.Find("\x83\x61.X"), -1);  // a double-byte character is not folded
    EXPECT_EQ(parts.Find("\x83\x41.X"), 1);
}

// The fixture provides DataDir, the folder the files are written into.
class FileFindTest : public document_testing::DocumentTest {};

TEST_F(FileFindTest, OnlyAbsolutePatternsAreSearched) {
    // Two of the three files match "*.spi", with their names in different case.
    for (const char* name : {"b.spi", "A.SPI", "c.txt"}) document_testing::WriteAll(DataDir() / name, {1});
    const std::string folder = platform::ToSystemPath(DataDir().string());
    FFileFind find;
    // JoinRoot turns the system form of the data folder into an absolute pattern.
    ASSERT_TRUE(find.FindFile(FFileFind::JoinRoot(folder, "*.spi")));
    ASSERT_TRUE(find.FindNextFile());
    // Results come in case-insensitive name order, so "A.SPI" precedes "b.spi".
    EXPECT_EQ(find.GetFileName(), "A.SPI");  // case-insensitive order
    EXPECT_EQ(find.GetFilePath(), FFileFind::JoinRoot(folder, "A.SPI"));
    ASSERT_TRUE(find.FindNextFile());
    EXPECT_EQ(find.GetFileName(), "b.spi");
    EXPECT_FALSE(find.FindNextFile());
    // Patterns without a drive, two leading backslashes or the root are refused, whether or not
    // they hold a wildcard.
    EXPECT_FALSE(find.FindFile("*.spi"));
    EXPECT_FALSE(find.FindFile("relative\\*.spi"));
    EXPECT_FALSE(find.FindFile("x"));
    // A root ending in a double-byte character whose second byte is 0x5C.
    EXPECT_EQ(FFileFind::JoinRoot("C:\\\x95\x5C", "f"), "C:\\\x95\x5C\\f");
    // No second separator is added when the root already ends in one. The case before shows that a
    // trail byte of 0x5C does not count as one.
    EXPECT_EQ(FFileFind::JoinRoot("C:\\dir\\", "f"), "C:\\dir\\f");
}

}  // namespace
