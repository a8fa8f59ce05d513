// A picture read that its waiter stops: a slow decode in the helper ends
// within a moment of the stop, refused as stopped (never as the file's
// fault), its helper ended, and the next picture reads; a waiter that
// never stops sees the request begin and end, the declared size, the
// decoding and every row.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "platform/picture_process.h"
#include "platform/testing/temp_folder.h"

namespace picture_stop_test {

using platform::PictureRefusal;
using Clock = std::chrono::steady_clock;

// A PNG whose text chunk (before its pixels) makes the test build's
// helper decode it slowly, when asked to.
std::string PngBytes(int width, int height, bool slow) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(30, 140, 220));
    if (slow) image.setText("Comment", "MARROWBY TEST PICTURE SLOW");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The helpers started from here on see the test faults.
class SlowHelper : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv(platform::kPictureFaultsVariable, "1", 1);
        platform::StopPictureHelpers();
    }
    void TearDown() override {
        ::unsetenv(platform::kPictureFaultsVariable);
        platform::StopPictureHelpers();
    }
};

// Stops once asked after its moment has come; records what it was told.
class Waiter : public platform::PictureWaiter {
public:
    void Begin() override { ++begun; }
    void End() override { ++ended; }
    void Declared(const platform::ImageFileInfo& info, bool isWhole) override {
        declared = info;
        whole = isWhole;
        if (stopAfterDeclared) stopFrom = Clock::now() + std::chrono::milliseconds(300);
    }
    void Decoding(int permille) override { decoding.push_back(permille); }
    void Row(int y, int height) override {
        rows += y >= 0 && y < height ? 1 : 0;
    }
    bool Stop() override {
        if (stopFrom == Clock::time_point() || Clock::now() < stopFrom) return false;
        if (!stopped) stoppedAt = Clock::now();
        stopped = true;
        return true;
    }

    bool stopAfterDeclared = false;
    Clock::time_point stopFrom, stoppedAt;
    bool stopped = false;
    int begun = 0, ended = 0, rows = 0;
    bool whole = false;
    platform::ImageFileInfo declared;
    std::vector<int> decoding;
};

TEST_F(SlowHelper, AStoppedReadEndsAtOnceAsStoppedAndTheNextReads) {
    platform::testing::TempFolder folder;
    folder.MakeFile("slow.png", PngBytes(300, 200, true));
    folder.MakeFile("good.png", PngBytes(30, 20, false));
    Waiter waiter;
    waiter.stopAfterDeclared = true;
    bool begun = false;
    int rows = 0;
    PictureRefusal why = PictureRefusal::None;
    bool read = true;
    {
        const platform::ScopedPictureWaiter scope(&waiter);
        read = platform::ReadImageFile(
            folder.Real() + "/slow.png", 0, 0,
            [&](const platform::ImageFileInfo&) { return begun = true; },
            [&](int, const std::uint8_t*, int) { ++rows; }, &why);
    }
    const Clock::time_point returned = Clock::now();
    EXPECT_FALSE(read);
    EXPECT_EQ(why, PictureRefusal::Stopped);
    ASSERT_TRUE(waiter.stopped);
    EXPECT_LT(returned - waiter.stoppedAt, std::chrono::milliseconds(500));
    EXPECT_FALSE(begun);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(waiter.begun, 1);
    EXPECT_EQ(waiter.ended, 1);
    EXPECT_EQ(waiter.declared.width, 300);
    EXPECT_TRUE(waiter.whole);
    // The slow helper was ended: the next picture is read by another.
    const bool next = platform::ReadImageFile(
        folder.Real() + "/good.png", 0, 0, [](const platform::ImageFileInfo&) { return true; },
        [](int, const std::uint8_t*, int) {}, &why);
    EXPECT_TRUE(next);
    EXPECT_EQ(why, PictureRefusal::None);
}

TEST_F(SlowHelper, AWaiterStopsAProbeAndTheStartOfAHelper) {
    platform::testing::TempFolder folder;
    folder.MakeFile("hang.png", "MARROWBY TEST PICTURE HANG");
    Waiter waiter;
    waiter.stopFrom = Clock::now() + std::chrono::milliseconds(300);
    platform::ImageFileInfo info;
    PictureRefusal why = PictureRefusal::None;
    platform::StopPictureHelpers();  // the probe waits for a new helper's start first
    {
        const platform::ScopedPictureWaiter scope(&waiter);
        EXPECT_FALSE(platform::ProbeImageFile(folder.Real() + "/hang.png", &info, &why));
    }
    EXPECT_EQ(why, PictureRefusal::Stopped);
    ASSERT_TRUE(waiter.stopped);
    EXPECT_LT(Clock::now() - waiter.stoppedAt, std::chrono::milliseconds(500));
    // A stopped start refuses nothing after it.
    folder.MakeFile("good.png", PngBytes(30, 20, false));
    EXPECT_TRUE(platform::ProbeImageFile(folder.Real() + "/good.png", &info, &why));
    EXPECT_EQ(info.width, 30);
}

TEST(PictureWaiter, AWaiterThatNeverStopsSeesTheWholeRead) {
    platform::testing::TempFolder folder;
    folder.MakeFile("plain.png", PngBytes(64, 50, false));
    Waiter waiter;
    int rows = 0;
    PictureRefusal why = PictureRefusal::None;
    {
        const platform::ScopedPictureWaiter scope(&waiter);
        for (int box : {0, 16}) {
            EXPECT_TRUE(platform::ReadImageFile(
                folder.Real() + "/plain.png", box, box, [](const platform::ImageFileInfo&) { return true; },
                [&](int, const std::uint8_t*, int) { ++rows; }, &why));
            EXPECT_EQ(waiter.whole, box == 0);
        }
    }
    EXPECT_EQ(waiter.begun, 2);
    EXPECT_EQ(waiter.ended, 2);
    EXPECT_EQ(waiter.rows, rows);
    EXPECT_GT(rows, 50);  // the whole picture, then fitted into 16 x 16
    EXPECT_FALSE(waiter.stopped);
    // Out of the scope nobody is told.
    EXPECT_TRUE(platform::ReadImageFile(
        folder.Real() + "/plain.png", 0, 0, [](const platform::ImageFileInfo&) { return true; },
        [](int, const std::uint8_t*, int) {}, &why));
    EXPECT_EQ(waiter.begun, 2);
}

}  // namespace picture_stop_test
