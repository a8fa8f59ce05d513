// Real pictures at the program's limits are taken however busy the
// processor is: the test process and its picture helper share one
// processor with threads that keep it busy, and every picture, of the
// slowest common kinds, is read whole through the picture helper with the
// program's own budget. (Its own CTest: it takes a minute of processor.)
#include <png.h>
#include <sched.h>
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/image_codec.h"
#include "platform/picture_process.h"
#include "platform/testing/temp_folder.h"

namespace picture_busy_test {

// A photo-like row: gradients with a little noise, 8-bit RGB.
void PhotoRow(int y, int width, int height, std::vector<std::uint8_t>& rgb) {
    rgb.resize(std::size_t(width) * 3);
    std::uint32_t noise = 2166136261u ^ std::uint32_t(y);
    for (int x = 0; x < width; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const int n = int(noise >> 29);
        rgb[std::size_t(x) * 3] = std::uint8_t(std::int64_t{x} * 255 / width + n);
        rgb[std::size_t(x) * 3 + 1] = std::uint8_t(std::int64_t{y} * 255 / height + n);
        rgb[std::size_t(x) * 3 + 2] = std::uint8_t((x + y) / 16 + n);
    }
}

// A JPEG written with libjpeg: progressive with full-resolution colour
// (4:4:4, the slowest common photo to decode), or baseline 4:2:0.
bool WriteJpeg(const std::string& path, int width, int height, bool progressive) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, file);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 92, TRUE);
    if (progressive) {
        for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> rgb;
    while (c.next_scanline < c.image_height) {
        PhotoRow(int(c.next_scanline), width, height, rgb);
        JSAMPROW row = rgb.data();
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(file) == 0;
}

// A 16-bit RGB PNG, interlaced (Adam7), written with libpng.
bool WritePng16Interlaced(const std::string& path, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    std::vector<std::uint8_t> rgb, wide(std::size_t(width) * 6);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            PhotoRow(y, width, height, rgb);
            for (std::size_t i = 0; i < rgb.size(); ++i) {
                wide[2 * i] = rgb[i];  // big-endian samples
                wide[2 * i + 1] = std::uint8_t(i * 7 + std::size_t(y));
            }
            png_write_row(png, wide.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool WriteLzwTiff(const std::string& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return false;
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        PhotoRow(y, width, height, rgb);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = qRgb(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
    }
    QImageWriter writer(QString::fromStdString(path), "tiff");
    writer.setCompression(1);  // LZW
    return writer.write(image);
}

// Threads that keep the processor they run on busy until stopped.
class BusyThreads {
public:
    explicit BusyThreads(int count) {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                std::uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed)) spin = spin * 6364136223846793005u + 1;
                sink_ += spin;
            });
    }
    ~BusyThreads() {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

// This thread (and the threads and helpers it starts) on one processor.
class OneProcessor {
public:
    OneProcessor() {
        sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof saved_, &saved_); }

private:
    cpu_set_t saved_;
};

TEST(PictureBusy, PicturesAtTheLimitsAreTakenWhileTheProcessorIsBusy) {
    platform::testing::TempFolder folder;
    struct Case {
        const char* name;
        int width, height;
        bool (*write)(const std::string&, int, int);
    } cases[] = {
        {"progressive_444.jpg", 6000, 4000, [](const std::string& p, int w, int h) { return WriteJpeg(p, w, h, true); }},
        {"interlaced_16bit.png", 4000, 3000, WritePng16Interlaced},
        {"lzw.tif", 6000, 4000, WriteLzwTiff},
        // The largest square the program takes, near 2^27 pixels.
        {"limit.jpg", 11584, 11584, [](const std::string& p, int w, int h) { return WriteJpeg(p, w, h, false); }},
    };
    for (const Case& c : cases) ASSERT_TRUE(c.write(folder.Real() + "/" + c.name, c.width, c.height)) << c.name;

    const OneProcessor pinned;
    // A fresh helper, started on the shared processor.
    platform::StopPictureHelpers();
    const BusyThreads busy(3);
    for (const Case& c : cases) {
        platform::ImageFileInfo info;
        std::int64_t rows = 0;
        std::uint8_t corner[4] = {};
        platform::PictureRefusal why = platform::PictureRefusal::None;
        const bool taken = platform::ReadImageFile(
            folder.Real() + "/" + c.name, 0, 0,
            [&](const platform::ImageFileInfo& given) {
                info = given;
                return true;
            },
            [&](int y, const std::uint8_t* bgra, int) {
                if (y == 0) std::copy(bgra, bgra + 4, corner);
                ++rows;
            },
            &why);
        EXPECT_TRUE(taken) << c.name << " refused, cause " << int(why);
        EXPECT_EQ(info.width, c.width) << c.name;
        EXPECT_EQ(rows, c.height) << c.name;
        EXPECT_EQ(corner[3], 255) << c.name;  // opaque
    }
    platform::StopPictureHelpers();
}

}  // namespace picture_busy_test
