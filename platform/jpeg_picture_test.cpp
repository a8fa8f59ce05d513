// The picture helper's own JPEG decode: pixel for pixel what Qt's reader
// gives (colour, grey, CMYK, every EXIF turn, a scaled size, the density),
// and a decode that stops itself once it has read more scans than the limit,
// whatever the markers before them look like; through the picture front end
// each such file ends within 2 s.
#include "platform/jpeg_picture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/image_codec.h"
#include "platform/picture_process.h"
#include "platform/picture_structure.h"
#include "platform/testing/picture_fixtures.h"
#include "platform/testing/progressive_jpeg.h"
#include "platform/testing/temp_folder.h"

namespace jpeg_picture_test {

using Clock = std::chrono::steady_clock;
using platform::JpegPictureRead;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// This thread's processor seconds: the decode alone runs here, and its
// bound holds however busy the machine is.
double ThreadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A JPEG of an uneven gradient (so that every turn shows), written with
// libjpeg in the given colour space; JFIF density of 300 x 150 dpi.
QByteArray Written(int width, int height, J_COLOR_SPACE space, bool progressive) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    c.density_unit = 1;
    c.X_density = 300;
    c.Y_density = 150;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * std::size_t(c.input_components));
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = JSAMPLE((int(i) * 7 + y * 3 + int(i % 5) * 40 + (int(i) * y) % 23) & 0xFF);
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&c, &rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// The JPEG with an EXIF segment giving the orientation, after its SOI.
QByteArray WithOrientation(const QByteArray& jpeg, int orientation, bool bigEndian) {
    const char o = char(orientation);
    const QByteArray tiff = bigEndian ? QByteArray("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) + o +
                                            QByteArray("\0\0\0\0\0\0", 6)
                                      : QByteArray("II\x2A\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18) + o +
                                            QByteArray("\0\0\0\0\0\0\0", 7);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(exif.size()) + 2;
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + exif + jpeg.mid(2);
}

QImage ByQt(const QByteArray& jpeg, const QSize& scaled) {
    QByteArray copy = jpeg;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    if (scaled.isValid()) reader.setScaledSize(scaled);
    return reader.read();
}

JpegPictureRead Ours(const QByteArray& jpeg, const QSize& scaled, QImage* image) {
    QByteArray copy = jpeg;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return platform::ReadJpegPicture(buffer, scaled, image);
}

TEST(JpegPicture, DecodesAsQtsReaderDoes) {
    const QByteArray colour = Written(61, 37, JCS_RGB, false);
    struct Case {
        const char* name;
        QByteArray jpeg;
        QSize scaled;
    } cases[] = {
        {"colour", colour, {}},
        {"colour, progressive", Written(61, 37, JCS_RGB, true), {}},
        {"grey", Written(61, 37, JCS_GRAYSCALE, false), {}},
        {"CMYK", Written(61, 37, JCS_CMYK, false), {}},
        {"colour scaled down", colour, {20, 12}},
        {"grey scaled down", Written(400, 300, JCS_GRAYSCALE, true), {37, 29}},
        {"CMYK scaled down", Written(400, 300, JCS_CMYK, false), {100, 75}},
    };
    for (const Case& c : cases) {
        QImage ours;
        ASSERT_EQ(Ours(c.jpeg, c.scaled, &ours), JpegPictureRead::Read) << c.name;
        const QImage qt = ByQt(c.jpeg, c.scaled);
        ASSERT_FALSE(qt.isNull()) << c.name;
        EXPECT_EQ(ours.format(), qt.format()) << c.name;
        EXPECT_EQ(ours.size(), qt.size()) << c.name;
        EXPECT_TRUE(ours == qt) << c.name;
        EXPECT_EQ(ours.dotsPerMeterX(), qt.dotsPerMeterX()) << c.name;
        EXPECT_EQ(ours.dotsPerMeterY(), qt.dotsPerMeterY()) << c.name;
    }
    // Every EXIF turn, in both byte orders, scaled or not.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (bool bigEndian : {true, false}) {
            for (const QSize scaled : {QSize(), QSize(30, 18)}) {
                const QByteArray jpeg = WithOrientation(colour, orientation, bigEndian);
                QImage ours;
                ASSERT_EQ(Ours(jpeg, scaled, &ours), JpegPictureRead::Read) << orientation;
                const QImage qt = ByQt(jpeg, scaled);
                EXPECT_EQ(ours.size(), qt.size()) << orientation << " " << bigEndian;
                EXPECT_TRUE(ours == qt) << orientation << " " << bigEndian << " " << scaled.width();
            }
        }
    }
    // A picture of the decoded size and format is written where it lies.
    QImage given(61, 37, QImage::Format_RGB32);
    const uchar* bits = given.constBits();
    ASSERT_EQ(Ours(colour, {}, &given), JpegPictureRead::Read);
    EXPECT_EQ(given.constBits(), bits);
    EXPECT_TRUE(given == ByQt(colour, {}));
    // A cut stream gives what it holds; bytes that are no JPEG give nothing.
    QImage cut;
    EXPECT_EQ(Ours(colour.left(colour.size() / 2), {}, &cut), JpegPictureRead::Read);
    EXPECT_EQ(cut.size(), QSize(61, 37));
    QImage none;
    EXPECT_EQ(Ours(QByteArray("\xFF\xD8\xFF\xE0garbage", 11), {}, &none), JpegPictureRead::Damaged);
}

TEST(JpegPicture, StopsItselfAfterTheScanLimit) {
    constexpr int kLimit = platform::kMaxJpegScans;
    const auto bytes = [](const std::vector<std::uint8_t>& v) {
        return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
    };
    QImage image;
    EXPECT_EQ(Ours(bytes(platform::testing::ProgressiveJpeg(300, 200, kLimit)), {}, &image), JpegPictureRead::Read);
    EXPECT_EQ(image.size(), QSize(300, 200));
    EXPECT_EQ(Ours(bytes(platform::testing::ProgressiveJpeg(300, 200, kLimit + 1)), {}, &image),
              JpegPictureRead::TooManyScans);
    EXPECT_EQ(Ours(bytes(platform::testing::ProgressiveJpeg(300, 200, kLimit + 1)), {64, 42}, &image),
              JpegPictureRead::TooManyScans);
}

// One picture of 4000 x 3000 and 3,000 empty scans, with bytes that libjpeg
// passes over put after its start marker, before its frame or after its
// first scan.
enum class Where { AfterStart, BeforeFrame, AfterFirstScan };
QByteArray Hiding(const QByteArray& hidden, Where where = Where::AfterStart) {
    static const std::vector<std::uint8_t> base = platform::testing::ProgressiveJpeg(4000, 3000, 3000);
    const QByteArray jpeg(reinterpret_cast<const char*>(base.data()), qsizetype(base.size()));
    const qsizetype at = where == Where::AfterStart    ? 2
                         : where == Where::BeforeFrame ? jpeg.indexOf("\xFF\xC2")
                                                       : jpeg.indexOf("\xFF\xDA", jpeg.indexOf("\xFF\xDA") + 2);
    return jpeg.left(at) + hidden + jpeg.mid(at);
}

struct Shape {
    const char* name;
    QByteArray jpeg;
};

std::vector<Shape> HidingShapes() {
    const auto b = [](const char* bytes, int n) { return QByteArray(bytes, n); };
    return {
        {"line count (DNL) of length 0", Hiding(b("\xFF\xDC\x00\x00", 4))},
        {"line count (DNL) of length 1", Hiding(b("\xFF\xDC\x00\x01", 4))},
        {"APP0 of length 0", Hiding(b("\xFF\xE0\x00\x00", 4))},
        {"APP1 of length 1", Hiding(b("\xFF\xE1\x00\x01", 4))},
        {"APP3 of length 0", Hiding(b("\xFF\xE3\x00\x00", 4))},
        {"APP14 of length 0", Hiding(b("\xFF\xEE\x00\x00", 4))},
        {"APP15 of length 1", Hiding(b("\xFF\xEF\x00\x01", 4))},
        {"comment of length 0", Hiding(b("\xFF\xFE\x00\x00", 4))},
        {"TEM", Hiding(b("\xFF\x01", 2))},
        {"RST0 outside a scan", Hiding(b("\xFF\xD0", 2))},
        {"RST7 outside a scan", Hiding(b("\xFF\xD7", 2))},
        {"stray bytes before a marker", Hiding(b("\x12\x34\x56", 3), Where::BeforeFrame)},
        {"fill bytes before a marker", Hiding(b("\xFF\xFF\xFF", 3))},
        {"a stuffed zero outside a scan", Hiding(b("\xFF\x00", 2))},
        {"all of them after the first scan",
         Hiding(b("\xFF\xDC\x00\x00\xFF\xE3\x00\x01\xFF\xFE\x00\x00\xFF\x01\xFF\xD3\x12\x34\xFF\xFF\xFF\x00", 22),
                Where::AfterFirstScan)},
    };
}

// The scan count ahead of the decode walks past each; the decode, given the
// file without any count ahead, stops itself all the same.
TEST(JpegPicture, MarkersLibjpegPassesOverHideNoScans) {
    for (const Shape& s : HidingShapes()) {
        QByteArray copy = s.jpeg;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(platform::JpegScanCount(buffer, platform::kMaxJpegScans), platform::kMaxJpegScans + 1) << s.name;
        const double start = ThreadSeconds();
        QImage image;
        EXPECT_EQ(Ours(s.jpeg, {}, &image), JpegPictureRead::TooManyScans) << s.name;
        const double seconds = ThreadSeconds() - start;
        std::printf("decode alone, %s: %.3f s of processor\n", s.name, seconds);
        EXPECT_LT(seconds, 2.0) << s.name;
    }
}

// Through the picture front end (the helper), whole or as a thumbnail.
struct FrontEnd {
    bool read = false;
    platform::PictureRefusal why = platform::PictureRefusal::None;
    double seconds = 0;
};

FrontEnd ThroughFrontEnd(const QByteArray& bytes, int box) {
    const platform::testing::TempFolder folder;
    folder.MakeFile("picture.jpg", bytes.toStdString());
    FrontEnd r;
    const auto start = Clock::now();
    r.read = platform::ReadImageFile(
        folder.Real() + "/picture.jpg", box, box, [](const platform::ImageFileInfo&) { return true; },
        [](int, const std::uint8_t*, int) {}, &r.why);
    r.seconds = Since(start);
    return r;
}

TEST(JpegPicture, HiddenScansEndWithinTwoSecondsThroughTheFrontEnd) {
    for (const Shape& s : HidingShapes()) {
        for (int box : {0, 64}) {
            const FrontEnd r = ThroughFrontEnd(s.jpeg, box);
            std::printf("front end, %s, box %d: %.3f s\n", s.name, box, r.seconds);
            EXPECT_FALSE(r.read) << s.name;
            EXPECT_EQ(r.why, platform::PictureRefusal::TooCostly) << s.name;
            EXPECT_LT(r.seconds, 2.0) << s.name;
        }
    }
}

// The files of a line count of length 0 before 3,000 and 10,000 empty
// scans: refused as too costly within 2 s, whole or as a thumbnail, never
// after the helper's allowance.
TEST(JpegPicture, KeptLineCountFilesEndWithinTwoSeconds) {
    const struct {
        QByteArray jpeg;
        std::int64_t pixels;
    } files[] = {
        {platform::testing::PictureFixture("picture_jpeg_4000x3000_dnl_len0_then_3000_scans.jpg"),
         std::int64_t{4000} * 3000},
        {platform::testing::GunzippedPictureFixture("picture_jpeg_11584x11584_dnl_len0_then_10000_scans.jpg.gz"),
         std::int64_t{11584} * 11584},
    };
    for (const auto& [jpeg, pixels] : files) {
        ASSERT_GT(jpeg.size(), 30000);
        for (int box : {0, 64}) {
            const FrontEnd r = ThroughFrontEnd(jpeg, box);
            std::printf("front end, kept file of %lld bytes, box %d: %.3f s\n", static_cast<long long>(jpeg.size()),
                        box, r.seconds);
            EXPECT_FALSE(r.read);
            EXPECT_EQ(r.why, platform::PictureRefusal::TooCostly);
            EXPECT_LT(r.seconds, 2.0);
        }
        // Without the count ahead, the decode stops itself after the limit's
        // scans: an eighth of the helper's allowance for these pixels at most.
        const double start = ThreadSeconds();
        QImage image;
        EXPECT_EQ(Ours(jpeg, {}, &image), JpegPictureRead::TooManyScans);
        const double seconds = ThreadSeconds() - start;
        std::printf("decode alone, kept file of %lld bytes: %.3f s of processor\n", static_cast<long long>(jpeg.size()),
                    seconds);
        EXPECT_LT(seconds, std::chrono::duration<double>(platform::PictureDeadline(pixels)).count() / 8);
    }
}

}  // namespace jpeg_picture_test
