// Thumbnails made by the picture reader: each pixel the average of the
// pixels that fall on it, whatever form the decoder gives the picture in.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "platform/testing/largest_allocation.h"
#include "platform/testing/temp_folder.h"

namespace image_thumbnail_test {

// A 12 x 8 picture of 2 x 2 cells; inside a cell the four pixels step by 4
// around a colour of the cell's own.
QRgb CellPixel(int x, int y) {
    // cx and cy pick the 2 x 2 cell. step is 0, 4, 8 and 12 for the top-left, top-right,
    // bottom-left and bottom-right pixel, so a cell averages to its colour plus 6 in red and green
    // and minus 6 in blue. For example, cell (1,0) has red values 20, 24, 28 and 32, which average
    // to 26. Every channel stays within 88..180.
    const int cx = x / 2, cy = y / 2, step = 4 * ((x & 1) + 2 * (y & 1));
    return qRgb(20 * cx + step, 30 * cy + step, 100 + 10 * (cx + cy) - step);
}

TEST(ImageThumbnail, EachPixelIsTheAverageOfItsCell) {
    QImage picture(12, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) picture.setPixel(x, y, CellPixel(x, y));
    const platform::testing::TempFolder folder;
    struct Case {
        const char* name;
        const char* format;
        QImage image;
    } cases[] = {
        {"rgb.png", "png", picture},
        {"argb.png", "png", picture.convertToFormat(QImage::Format_ARGB32)},
        {"rgb.bmp", "bmp", picture.convertToFormat(QImage::Format_RGB888)},
        {"grey.png", "png", picture.convertToFormat(QImage::Format_Grayscale8)},
    };
    // Each case stores the same pixels in a different form (RGB PNG, ARGB PNG, 24-bit BMP, grey
    // PNG), so the reader gets them from the decoder in a different format each time.
    for (const Case& c : cases) {
        const std::string path = folder.Real() + "/" + c.name;
        ASSERT_TRUE(QImageWriter(QString::fromStdString(path), c.format).write(c.image)) << c.name;
        std::vector<std::uint8_t> thumb;
        int width = 0;
        // A 6 x 6 bound on a 12 x 8 picture halves both sides and gives 6 x 4. The info callback
        // sizes the buffer and answers whether that is the size it got.
        ASSERT_TRUE(platform::ReadImageFile(
            path, 6, 6,
            [&](const platform::ImageFileInfo& info) {
                width = info.width;
                thumb.resize(std::size_t(info.width) * info.height * 4);
                return info.width == 6 && info.height == 4;
            },
            [&](int y, const std::uint8_t* bgra, int w) { std::copy(bgra, bgra + 4 * w, &thumb[std::size_t(y) * 24]); }))
            << c.name;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < width; ++x) {
                int sum[3] = {};
                for (int i = 0; i < 4; ++i) {
                    // The expected value comes from the case's own image, so the grey case expects
                    // grey averages.
                    const QRgb p = c.image.pixel(2 * x + (i & 1), 2 * y + i / 2);
                    sum[0] += qBlue(p), sum[1] += qGreen(p), sum[2] += qRed(p);
                }
                // Rows are 24 bytes apart because the thumbnail is 6 pixels of 4 bytes wide.
                const std::uint8_t* got = &thumb[std::size_t(y) * 24 + std::size_t(x) * 4];
                // (sum + 2) / 4 rounds half up. For example, a sum of 101 gives 25 and a sum of
                // 102 gives 26.
                for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(got[ch], (sum[ch] + 2) / 4) << c.name << " " << x << "," << y;
                // Every source pixel is opaque, so alpha is 255 even for the ARGB case.
                EXPECT_EQ(got[3], 255) << c.name;
            }
        }
    }
}

// An opaque PNG is scaled by its decoder row by row: no allocation of the
// whole picture.
TEST(ImageThumbnail, OpaquePngIsScaledWithoutTheWholePicture) {
    if (!platform::testing::LargestAllocation::Watched()) GTEST_SKIP() << "allocations are watched in sanitizer builds";
    QImage picture(1500, 1200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    const platform::testing::TempFolder folder;
    const std::string path = folder.Real() + "/photo.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "png"));
    // The decoded picture is 1500 * 1200 * 4 = 7,200,000 bytes, so the check below allows at most
    // 900,000 bytes.
    const std::size_t whole = std::size_t(picture.width()) * picture.height() * 4;
    platform::testing::LargestAllocation largest;
    int rows = 0;
    // No info callback is passed. A 64 x 64 bound on 1500 x 1200 gives width 64 and height 1200 *
    // 64 / 1500 = 51.2, hence 51 rows.
    ASSERT_TRUE(platform::ReadImageFile(path, 64, 64, nullptr, [&](int, const std::uint8_t*, int width) {
        EXPECT_EQ(width, 64);
        ++rows;
    }));
    EXPECT_EQ(rows, 51);
    EXPECT_LT(largest.Bytes(), whole / 8);
}

}  // namespace image_thumbnail_test
