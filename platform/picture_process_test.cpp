// Pictures read in the picture helper: the same pixels as a read in this
// process, refusals with their causes, and a decoder that never ends or
// crashes refused within its deadline while the next picture still reads.
#include "platform/picture_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "platform/testing/temp_folder.h"

namespace picture_process_test {

using platform::PictureRefusal;
using Clock = std::chrono::steady_clock;

std::string Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

QImage Gradient(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgba(x * 5, y * 7, (x + y) * 3, 255 - x));
    return image;
}

struct Read {
    bool ok = false;
    PictureRefusal why = PictureRefusal::None;
    platform::ImageFileInfo info;
    std::vector<std::uint8_t> pixels;
};

template <class Reader>
Read ReadWith(Reader reader, const std::string& path, int box) {
    Read r;
    r.ok = reader(
        path, box, box,
        [&](const platform::ImageFileInfo& info) {
            r.info = info;
            return true;
        },
        [&](int y, const std::uint8_t* bgra, int width) {
            EXPECT_EQ(std::size_t(y) * std::size_t(width) * 4, r.pixels.size());
            r.pixels.insert(r.pixels.end(), bgra, bgra + std::size_t(width) * 4);
        },
        &r.why);
    return r;
}

TEST(PictureProcess, TheHelperGivesThePixelsAndInfoOfAReadInThisProcess) {
    platform::testing::TempFolder folder;
    QImage dense = Gradient(50, 40);
    dense.setDotsPerMeterX(11811);
    dense.setDotsPerMeterY(3780);
    folder.MakeFile("dense.png", Encoded(dense, "PNG"));
    folder.MakeFile("photo.jpg", Encoded(Gradient(120, 90).convertToFormat(QImage::Format_RGB32), "JPEG"));
    for (const char* name : {"dense.png", "photo.jpg"}) {
        const std::string path = folder.Real() + "/" + name;
        for (int box : {0, 32}) {
            const Read helper = ReadWith(platform::ReadImageFile, path, box);
            const Read here = ReadWith(platform::DecodeImageFileInProcess, path, box);
            ASSERT_TRUE(helper.ok && here.ok) << name << " box " << box;
            EXPECT_EQ(helper.info.width, here.info.width) << name;
            EXPECT_EQ(helper.info.height, here.info.height) << name;
            EXPECT_EQ(helper.info.bitsPerPixel, here.info.bitsPerPixel) << name;
            EXPECT_EQ(helper.info.dotsPerInchX, here.info.dotsPerInchX) << name;
            EXPECT_EQ(helper.info.dotsPerInchY, here.info.dotsPerInchY) << name;
            EXPECT_TRUE(helper.pixels == here.pixels) << name << " box " << box;
        }
        platform::ImageFileInfo probed;
        ASSERT_TRUE(platform::ProbeImageFile(path, &probed)) << name;
        EXPECT_GT(probed.width, 32) << name;
    }
    // A begin that refuses stops the read without a cause.
    PictureRefusal why = PictureRefusal::Damaged;
    EXPECT_FALSE(platform::ReadImageFile(
        folder.Real() + "/dense.png", 0, 0, [](const platform::ImageFileInfo&) { return false; },
        [](int, const std::uint8_t*, int) { ADD_FAILURE(); }, &why));
    EXPECT_EQ(why, PictureRefusal::None);
}

TEST(PictureProcess, RefusalsNameTheirCause) {
    platform::testing::TempFolder folder;
    const std::string png = Encoded(Gradient(30, 30), "PNG");
    // A PNG header declaring 40000 x 40000 (its CRC mended): beyond the limit.
    std::string huge = png;
    huge.replace(16, 8, std::string("\x00\x00\x9c\x40\x00\x00\x9c\x40", 8));
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
    for (int i = 0; i < 4; ++i) huge[std::size_t(29 + i)] = char(crc >> (24 - 8 * i));
    folder.MakeFile("huge.png", huge);
    folder.MakeFile("cut.png", png.substr(0, png.size() / 2));
    folder.MakeFile("words.png", "not a picture at all");
    struct Case {
        const char* name;
        bool probed;
        PictureRefusal read;
    } cases[] = {
        {"missing.png", false, PictureRefusal::NotAPicture},
        {"words.png", false, PictureRefusal::NotAPicture},
        {"cut.png", true, PictureRefusal::Damaged},
        {"huge.png", true, PictureRefusal::TooLarge},
    };
    for (const Case& c : cases) {
        const std::string path = folder.Real() + "/" + c.name;
        PictureRefusal probeWhy = PictureRefusal::DecoderFailed;
        EXPECT_EQ(platform::ProbeImageFile(path, nullptr, &probeWhy), c.probed) << c.name;
        if (!c.probed) {
            EXPECT_EQ(probeWhy, c.read) << c.name;
        }
        const Read r = ReadWith(platform::ReadImageFile, path, 0);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.why, c.read) << c.name;
    }
}

// The fault hook is read by a helper started with the variable set: the
// idle helpers are ended before and after.
class PictureFaults : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platform::CurrentPictureBudget();
        ::setenv(platform::kPictureFaultsVariable, "1", 1);
        platform::StopPictureHelpers();
        platform::PictureBudget budget;
        budget.margin = std::chrono::milliseconds(400);
        budget.perMegapixel = std::chrono::milliseconds(10);
        budget.stall = std::chrono::milliseconds(1000);
        platform::SetPictureBudget(budget);
    }
    void TearDown() override {
        ::unsetenv(platform::kPictureFaultsVariable);
        platform::StopPictureHelpers();
        platform::SetPictureBudget(saved_);
    }
    platform::PictureBudget saved_;
};

// A decoder that spends without end is ended by its processor time and
// refused as too costly; one that waits for ever makes no progress and is
// ended by the wall clock as failed, as one that crashes.
TEST_F(PictureFaults, ADecoderThatNeverEndsStallsOrCrashesIsRefusedAndTheNextPictureReads) {
    platform::testing::TempFolder folder;
    folder.MakeFile("hang.png", "MARROWBY TEST PICTURE HANG\n");
    folder.MakeFile("stall.png", "MARROWBY TEST PICTURE STALL\n");
    folder.MakeFile("crash.png", "MARROWBY TEST PICTURE CRASH\n");
    folder.MakeFile("good.png", Encoded(Gradient(20, 10), "PNG"));
    const std::string good = folder.Real() + "/good.png";
    struct Case {
        const char* name;
        PictureRefusal why;
    } cases[] = {{"hang.png", PictureRefusal::TooCostly},
                 {"stall.png", PictureRefusal::DecoderFailed},
                 {"crash.png", PictureRefusal::DecoderFailed}};
    for (const Case& c : cases) {
        const std::string path = folder.Real() + "/" + c.name;
        for (bool probe : {true, false}) {
            const auto start = Clock::now();
            Read r;
            r.ok = probe ? platform::ProbeImageFile(path, nullptr, &r.why) : false;
            if (!probe) r = ReadWith(platform::ReadImageFile, path, 0);
            const PictureRefusal why = r.why;
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_EQ(why, c.why) << c.name << (probe ? " probed" : " read");
            // 400 ms of processor time, or a second without progress; a
            // fresh helper's start is not part of either.
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(8)) << c.name;
            const Read next = ReadWith(platform::ReadImageFile, good, 0);
            EXPECT_TRUE(next.ok) << "after " << c.name;
            EXPECT_EQ(next.pixels.size(), std::size_t{20} * 10 * 4) << "after " << c.name;
        }
    }
    // Without the variable the same bytes are simply not a picture.
    ::unsetenv(platform::kPictureFaultsVariable);
    platform::StopPictureHelpers();
    EXPECT_EQ(ReadWith(platform::ReadImageFile, folder.Real() + "/hang.png", 0).why, PictureRefusal::NotAPicture);
}

// The program's descriptors, counted.
int OpenDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) count += !entry.path().empty();
    return count;
}

// Stand-ins for the helper: a program that is missing or cannot be run, one
// that starts and never says it is ready, one that answers with two
// descriptors. Each request ends with its cause within seconds, the
// program keeps no descriptor of an answer, and the real helper, given
// back, reads again.
class PictureHelperStandIns : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platform::CurrentPictureBudget();
        platform::PictureBudget budget = saved_;
        budget.start = std::chrono::milliseconds(1000);
        budget.startPause = std::chrono::milliseconds(3000);
        platform::SetPictureBudget(budget);
        folder_.MakeFile("good.png", Encoded(Gradient(20, 10), "PNG"));
        good_ = folder_.Real() + "/good.png";
    }
    void TearDown() override {
        ::unsetenv("MARROWBY_STANDIN");
        platform::SetPictureHelperPath({});
        platform::SetPictureBudget(saved_);
        EXPECT_TRUE(ReadWith(platform::ReadImageFile, good_, 0).ok) << "the helper given back";
    }
    platform::PictureBudget saved_;
    platform::testing::TempFolder folder_;
    std::string good_;
};

TEST_F(PictureHelperStandIns, AMissingOrUnrunnableHelperIsNamedAndLookedUpAgain) {
    folder_.MakeFile("not-a-program", "#!/bin/sh\n");  // not executable
    for (const std::string& helper : {folder_.Real() + "/missing", folder_.Real() + "/not-a-program", folder_.Real()}) {
        platform::SetPictureHelperPath(helper);
        for (int i = 0; i < 2; ++i) {
            const auto start = Clock::now();
            const Read r = ReadWith(platform::ReadImageFile, good_, 0);
            EXPECT_FALSE(r.ok) << helper;
            EXPECT_EQ(r.why, PictureRefusal::HelperMissing) << helper;
            PictureRefusal why = PictureRefusal::None;
            EXPECT_FALSE(platform::ProbeImageFile(good_, nullptr, &why));
            EXPECT_EQ(why, PictureRefusal::HelperMissing) << helper;
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << helper;
        }
    }
    // Put in place after a failure, the same path is found at the next request.
    const std::string later = folder_.Real() + "/later";
    platform::SetPictureHelperPath(later);
    EXPECT_EQ(ReadWith(platform::ReadImageFile, good_, 0).why, PictureRefusal::HelperMissing);
    std::filesystem::copy_file(PICTURE_HELPER_STANDIN, later);
    ::setenv("MARROWBY_STANDIN", "two", 1);
    EXPECT_EQ(ReadWith(platform::ReadImageFile, good_, 0).why, PictureRefusal::DecoderFailed);
}

TEST_F(PictureHelperStandIns, AHelperThatNeverStartsCostsOneStartDeadlineThenRefusesAtOnce) {
    ::setenv("MARROWBY_STANDIN", "silent", 1);
    platform::SetPictureHelperPath(PICTURE_HELPER_STANDIN);
    auto start = Clock::now();
    Read r = ReadWith(platform::ReadImageFile, good_, 0);
    EXPECT_EQ(r.why, PictureRefusal::HelperNotStarted);
    // One start deadline (1 s here), waited for once.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2900));
    // For a while after, every request is refused at once, naming the helper.
    for (int i = 0; i < 3; ++i) {
        start = Clock::now();
        PictureRefusal why = PictureRefusal::None;
        EXPECT_FALSE(platform::ProbeImageFile(good_, nullptr, &why));
        EXPECT_EQ(why, PictureRefusal::HelperNotStarted);
        EXPECT_EQ(ReadWith(platform::ReadImageFile, good_, 0).why, PictureRefusal::HelperNotStarted);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    }
    // A helper started ahead of need that never starts costs the same.
    platform::SetPictureHelperPath(PICTURE_HELPER_STANDIN);
    platform::StartPictureHelper();
    start = Clock::now();
    EXPECT_EQ(ReadWith(platform::ReadImageFile, good_, 0).why, PictureRefusal::HelperNotStarted);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2900));
}

TEST_F(PictureHelperStandIns, AnAnswerWithTwoDescriptorsIsRefusedAndBothAreClosed) {
    ::setenv("MARROWBY_STANDIN", "two", 1);
    platform::SetPictureHelperPath(PICTURE_HELPER_STANDIN);
    EXPECT_EQ(ReadWith(platform::ReadImageFile, good_, 0).why, PictureRefusal::DecoderFailed);  // started
    const int before = OpenDescriptors();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadWith(platform::ReadImageFile, good_, 0).why, PictureRefusal::DecoderFailed);
    EXPECT_EQ(OpenDescriptors(), before);
}

// A helper that hands over a file of the user's in place of its shared
// memory: refused, and the file left as it was (the pages of a large
// picture's shared memory are given back as they are read).
TEST_F(PictureHelperStandIns, AFileHandedOverInPlaceOfSharedMemoryIsRefusedAndLeftAlone) {
    ::setenv("MARROWBY_STANDIN", "file", 1);
    platform::SetPictureHelperPath(PICTURE_HELPER_STANDIN);
    const std::string path = folder_.Real() + "/document";
    {
        std::string bytes(std::size_t{64} << 20, '\0');
        bytes.replace(0, 4, "keep");
        folder_.MakeFile("document", bytes);
    }
    EXPECT_EQ(ReadWith(platform::ReadImageFile, path, 0).why, PictureRefusal::DecoderFailed);
    std::ifstream in(path, std::ios::binary);
    char head[4] = {};
    in.read(head, 4);
    EXPECT_EQ(std::string(head, 4), "keep");
    EXPECT_EQ(std::filesystem::file_size(path), std::uintmax_t{64} << 20);
}

// Started ahead of need, the helper serves the first picture.
TEST(PictureProcess, AHelperStartedAheadServesTheFirstPicture) {
    platform::testing::TempFolder folder;
    folder.MakeFile("good.png", Encoded(Gradient(20, 10), "PNG"));
    platform::StopPictureHelpers();
    platform::StartPictureHelper();
    platform::StartPictureHelper();  // one is enough
    EXPECT_TRUE(ReadWith(platform::ReadImageFile, folder.Real() + "/good.png", 0).ok);
}

// The kept hostile pictures: each refused, within a few times what a real
// picture of its declared pixels may take, most at once.
TEST(PictureProcess, HostilePicturesAreRefusedWithinTheirDeclaredPixelsBudget) {
    struct Case {
        const char* fixture;
        std::int64_t pixels;  // declared
        PictureRefusal why;
    } cases[] = {
        {"picture_jpeg_4000x3000_app3_len0_then_3000_scans.jpg", std::int64_t{4000} * 3000, PictureRefusal::TooCostly},
        {"picture_png_1x1_splt_1200mb_length_202_bytes.png", 1, PictureRefusal::Damaged},
        {"picture_tiff_248_bytes_libtiff_asks_4gb.tif", 0, PictureRefusal::None},
    };
    for (const Case& c : cases) {
        const std::string path = std::filesystem::absolute(std::string("testdata/") + c.fixture).string();
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        const auto start = Clock::now();
        const Read r = ReadWith(platform::ReadImageFile, path, 0);
        const auto took = Clock::now() - start;
        EXPECT_FALSE(r.ok) << c.fixture;
        if (c.why != PictureRefusal::None) {
            EXPECT_EQ(r.why, c.why) << c.fixture;
        }
        EXPECT_NE(r.why, PictureRefusal::None) << c.fixture;
        EXPECT_LT(took, 3 * platform::PictureDeadline(c.pixels) + std::chrono::seconds(2)) << c.fixture;
    }
}

// Threads reading at once each get a helper; helpers started by a thread
// that has ended serve the next reads.
TEST(PictureProcess, ThreadsReadAtOnceAndAfterTheirStarterEnded) {
    platform::testing::TempFolder folder;
    folder.MakeFile("good.png", Encoded(Gradient(40, 20), "PNG"));
    const std::string path = folder.Real() + "/good.png";
    platform::StopPictureHelpers();
    std::atomic<int> read{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) read += ReadWith(platform::ReadImageFile, path, i % 2 ? 16 : 0).ok;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(read, 20);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(ReadWith(platform::ReadImageFile, path, 0).ok) << i;
}

TEST(PictureProcess, TheAllowanceGrowsWithTheDeclaredPixelsUpToTheLimit) {
    const platform::PictureBudget budget = platform::CurrentPictureBudget();
    EXPECT_EQ(platform::PictureDeadline(0), budget.margin);
    EXPECT_EQ(platform::PictureDeadline(12'000'000), budget.margin + 12 * budget.perMegapixel);
    // A declared size beyond the limit gets the limit's allowance, no more.
    EXPECT_EQ(platform::PictureDeadline(std::int64_t{1} << 40), platform::PictureDeadline(std::int64_t{1} << 27));
}

}  // namespace picture_process_test
