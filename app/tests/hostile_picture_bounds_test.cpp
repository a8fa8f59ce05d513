// Small JPEG files whose markers hide thousands of empty progressive scans
// (a line count of length 0 right after the start marker) once held the
// window for minutes while the picture helper decoded scan after scan. The
// decoder now stops itself after the scan limit: each file dropped on the
// window, chosen through Insert > picture or pasted as another program's
// picture ends within 2 s, refused as too costly or taken, never after the
// helper's allowance. The paste is tried with a clipboard content of the
// test's own and, under an X server (when the machine has one), with
// another process holding the clipboard.
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <lzma.h>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "app/tests/x_server_support.h"
#include "platform/picture_guard.h"
#include "platform/picture_process.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace hostile_picture_bounds_test {

using namespace app_testing;
namespace fs = std::filesystem;

// The kept fixture's bytes, unpacked when kept as ".xz".
std::string HostileBytes(const char* name) {
    const fs::path file = fs::path("testdata/hostile") / name;
    const std::vector<std::uint8_t> packed = ReadBytes(file);
    if (file.extension() != ".xz") return std::string(packed.begin(), packed.end());
    std::string out;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, UINT64_MAX, 0) != LZMA_OK) return out;
    stream.next_in = packed.data();
    stream.avail_in = packed.size();
    std::vector<std::uint8_t> chunk(1 << 20);
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        stream.next_out = chunk.data();
        stream.avail_out = chunk.size();
        ret = lzma_code(&stream, LZMA_FINISH);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
    }
    lzma_end(&stream);
    return out;
}

const char* const kFixtures[] = {
    "picture_jpeg_11584x11584_dnl_len0_then_10000_scans.jpg.xz",
    "picture_jpeg_4000x3000_dnl_len0_then_3000_scans.jpg",
};

// What a road did with a picture: taken, the boxes and messages it showed
// (UTF-8), and its seconds.
struct Outcome {
    bool taken = false;
    std::vector<std::string> told;
    double seconds = 0;
};

class HostilePictureBounds : public ShellTest {
protected:
    void Open() {
        ASSERT_TRUE(StartOnPlatform(platform));
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Render();
    }
    // The fixture written under the documents folder by its own name.
    fs::path Written(const char* fixture) {
        fs::path name = fixture;
        if (name.extension() == ".xz") name.replace_extension();
        const std::string bytes = HostileBytes(fixture);
        EXPECT_GT(bytes.size(), 30000u) << fixture;
        const fs::path file = DocsDir() / name;
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return file;
    }
    template <class Road>
    Outcome Timed(Road&& road) {
        prompts.messages.clear();
        platform.boxes.clear();
        const std::size_t before = LabelPictures().size();
        QElapsedTimer clock;
        clock.start();
        road();
        Outcome o;
        o.seconds = double(clock.nsecsElapsed()) / 1e9;
        o.taken = LabelPictures().size() > before;
        for (const std::string& m : prompts.messages) o.told.push_back(m);
        for (const std::string& b : platform.boxes) o.told.push_back(Utf8(b));
        return o;
    }
    Outcome Dropped(const fs::path& file) {
        return Timed([&] { DropOnWindow(file); });
    }
    Outcome Inserted(const fs::path& file) {
        return Timed([&] { EXPECT_TRUE(InsertPictureFile(file)); });
    }
    // Edit > Paste in the shape layer.
    Outcome Pasted() {
        Frame().SetEditMode(mode::kShape);
        Render();
        return Timed([&] { EXPECT_TRUE(MenuItem(cmd::kEditPaste)); });
    }
    // Ended within 2 s: taken without a word, or refused once, the refusal
    // naming what it refused.
    static void ExpectEnded(const Outcome& o, const std::string& what, const std::string& named, const char* road) {
        std::printf("%s %s: %s in %.3f s\n", what.c_str(), road, o.taken ? "taken" : "refused", o.seconds);
        EXPECT_LT(o.seconds, 2.0) << what << " " << road;
        if (o.taken) {
            EXPECT_TRUE(o.told.empty()) << what << " " << road << ": " << o.told.front();
            return;
        }
        ASSERT_EQ(o.told.size(), 1u) << what << " " << road;
        EXPECT_NE(o.told.front().find(named), std::string::npos) << road << ": " << o.told.front();
        std::printf("  %s\n", o.told.front().c_str());
    }

    QuietPlatformHost platform;
};

TEST_F(HostilePictureBounds, DroppedInsertedAndPastedEachEndWithinTwoSeconds) {
    Open();
    const std::int64_t stopped = platform::PictureDecodesStoppedHere();
    for (const char* fixture : kFixtures) {
        const fs::path file = Written(fixture);
        const std::string name = file.filename().string();
        ExpectEnded(Dropped(file), name, name, "dropped");
        ExpectEnded(Inserted(file), name, name, "inserted");
        const std::string bytes = HostileBytes(fixture);
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/jpeg"), QByteArray(bytes.data(), qsizetype(bytes.size())));
        QGuiApplication::clipboard()->setMimeData(data);
        ExpectEnded(Pasted(), name, "(image/jpeg)", "pasted");
    }
    Render();
    EXPECT_TRUE(GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/hostile_picture_bounds.png"));
    EXPECT_EQ(platform::PictureDecodesStoppedHere(), stopped) << "a road decoded a picture in the program";
}

// ---- under an X server, the fixtures offered by another process -----------------------

const char* kChildVariable = "MARROWBY_HOSTILE_PICTURE_X11_CHILD";

// Run by ClipboardPicturesUnderX.HiddenScansPastedEndWithinTwoSeconds in a
// child process on its X server.
TEST_F(HostilePictureBounds, PastedFromAnotherProcessUnderXChild) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run under an X server by ClipboardPicturesUnderX";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Open();
    for (const char* fixture : kFixtures) {
        const fs::path file = Written(fixture);
        SCOPED_TRACE(file.filename().string());
        QProcess offer;
        offer.start(QString::fromLatin1(APP_TEST_CLIPBOARD_OFFER),
                    {QString::fromStdString(file.string()), QStringLiteral("image/jpeg")});
        ASSERT_TRUE(offer.waitForStarted(10000));
        QByteArray said;
        QDeadlineTimer deadline(30000);
        while (!said.contains("offered\n") && offer.state() == QProcess::Running && !deadline.hasExpired()) {
            offer.waitForReadyRead(100);
            said += offer.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains("offered\n")) << said.toStdString() << offer.readAllStandardError().toStdString();
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->mimeData() &&
                                     QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/jpeg")),
                                 20000);
        ExpectEnded(Pasted(), file.filename().string(), "(image/jpeg)", "pasted from another process");
        EndProcess(offer);
    }
    EXPECT_EQ(platform::PictureDecodesStoppedHere(), 0);
}

TEST(ClipboardPicturesUnderX, HiddenScansPastedEndWithinTwoSeconds) {
    if (std::getenv(kChildVariable)) GTEST_SKIP() << "the child pastes";
    const XServerRound round =
        RunTestOnOwnXServer(kChildVariable, "HostilePictureBounds.PastedFromAnotherProcessUnderXChild", 300000);
    if (!round.skipped.empty()) GTEST_SKIP() << round.skipped;
    ASSERT_TRUE(round.child.finished) << round.child.output.toStdString();
    EXPECT_TRUE(round.child.Passed()) << round.child.output.toStdString();
}

}  // namespace hostile_picture_bounds_test
