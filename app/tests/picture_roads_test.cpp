// One picture file, one answer, whichever road it comes by: dropped on the
// window, chosen through Insert > picture or loaded as the background. A
// picture beyond the program's
// limit is refused as too large with its size, a long thin one within the
// limit is taken, and a file whose bytes name a format the program does not
// read is refused at once whatever its name says. Whatever a picture file
// holds, its read ends within the budget of the pixels it declares, and a
// refusal names the file and its cause.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/commands/insert_ids.h"
#include "app/commands/file_label_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "files/file_select_dialogs.h"
#include "files/insert_image_dialog.h"
#include "files/testing/file_select_clicks.h"
#include "platform/picture_process.h"
#include "platform/testing/largest_allocation.h"

#include <lzma.h>
#include <stdlib.h>
#include <zlib.h>

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace picture_roads_test {

using namespace app_testing;
namespace fs = std::filesystem;

// A one-bit picture of any size, small on disk: black and white bands.
void WriteMonoPng(const fs::path& path, int width, int height) {
    QImage image(width, height, QImage::Format_Mono);
    image.setColorCount(2);
    image.setColor(0, qRgb(0, 0, 0));
    image.setColor(1, qRgb(255, 255, 255));
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < image.bytesPerLine(); ++i) row[i] = (i / 8) % 2 ? 0xFF : 0x00;
    }
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

class PictureRoads : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(StartOnLastSheet());
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
        Render();
    }
    int Units() {
        int n = 0;
        VQ::FStroke::Basis* vectors = VectorContent(label->tree->GetChild(2));
        for (VQ::FStroke::Base* b = vectors->First(); b; b = vectors->After(b)) n += b->IsUnit() ? 1 : 0;
        return n;
    }
    // The file through both roads: the messages each gave, and whether a
    // picture came.
    struct Answer {
        std::vector<std::string> messages;
        bool taken = false;
    };
    Answer Through(const fs::path& file, bool dropped) {
        prompts.messages.clear();
        const int before = Units();
        const auto start = std::chrono::steady_clock::now();
        if (dropped)
            DropOnWindow(file);
        else
            InsertPictureFile(file);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s %s: %.3f s\n", file.filename().c_str(), dropped ? "dropped" : "inserted", seconds);
        return {prompts.messages, Units() > before};
    }

    // The picture as the label's background: the only file of the photo
    // folder, chosen and placed as it comes. A refused file is told as it is
    // picked, in the dialog's line under the list, and goes no further.
    Answer AsBackground(const fs::path& file) {
        const fs::path folder = Root() / "Back" / "Photo" / "Own";
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(file, folder / file.filename());
        app->BackFolder = Sys(Root() / "Back") + "\\";
        Frame().backgroundFolder.clear();
        Frame().runFileLabelDialog = [this](QWidget& w) {
            auto& dialog = dynamic_cast<file_select::CFileSelectDlg1&>(w);
            dialog.show();
            QApplication::processEvents();
            files_testing::ClickItem(dialog.Frame(), 0);
            if (dialog.RefusalLine()->isVisible()) {
                prompts.messages.push_back(dialog.RefusalLine()->text().toStdString());
                dialog.reject();
                return false;
            }
            files_testing::Click<QPushButton>(dialog, file_select::kNextPage);
            files_testing::Click<QPushButton>(dialog, 1);
            return dialog.result() == QDialog::Accepted;
        };
        prompts.messages.clear();
        const int steps = label->undo.UndoCount();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(Frame().RunCommand(cmd::kLoadBackground));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s as background: %.3f s\n", file.filename().c_str(), seconds);
        Frame().runFileLabelDialog = nullptr;
        Render();
        return {prompts.messages, label->undo.UndoCount() > steps};
    }

    CLabelBitmap* label = nullptr;
};

TEST_F(PictureRoads, TheSamePictureGetsTheSameAnswerDroppedInsertedOrAsBackground) {
    const fs::path huge = DocsDir() / "huge.png", thin = DocsDir() / "thin.png";
    WriteMonoPng(huge, 12000, 12000);
    WriteMonoPng(thin, 65535, 16);
    const fs::path mng = DocsDir() / "mng.png";
    // The window fuzz target's input without its road byte.
    const std::vector<std::uint8_t> kept = ReadBytes("fuzz/crashes_program_road/program_road_mng_drop_slow.bin");
    ASSERT_EQ(kept.size(), 131u);
    std::ofstream(mng, std::ios::binary).write(reinterpret_cast<const char*>(kept.data()) + 1, 130);
    struct Case {
        fs::path file;
        bool taken;
        std::vector<const char*> said;  // parts of the one message, or none
    } cases[] = {
        {huge, false, {"画像が大きすぎるので読み込めません。", "12000 x 12000", "134217728"}},
        {thin, true, {}},
        {mng, false, {"このファイルは読み込むことができません"}},
    };
    for (const Case& c : cases) {
        const Answer dropped = Through(c.file, true);
        const Answer inserted = Through(c.file, false);
        const Answer background = AsBackground(c.file);
        for (const Answer* a : {&dropped, &inserted, &background}) {
            const char* road = a == &dropped ? "dropped" : a == &inserted ? "inserted" : "background";
            EXPECT_EQ(a->taken, c.taken) << c.file << " " << road;
            ASSERT_EQ(a->messages.size(), c.said.empty() ? 0u : 1u) << c.file << " " << road;
            for (const char* part : c.said)
                EXPECT_NE(a->messages.front().find(part), std::string::npos) << road << ": " << a->messages.front();
        }
        EXPECT_EQ(dropped.messages, inserted.messages) << c.file;
        // The background is chosen from a copy in its own folder: the same
        // message under the copy's path.
        const auto withoutPath = [](std::vector<std::string> told) {
            for (std::string& m : told) m.erase(0, m.find('\n'));
            return told;
        };
        EXPECT_EQ(withoutPath(dropped.messages), withoutPath(background.messages)) << c.file;
    }
    GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/picture_roads.png");
}

// A fixture's bytes from the offset on, as a file of the documents folder.
fs::path Copied(const fs::path& fixture, std::size_t from, const fs::path& to) {
    const std::vector<std::uint8_t> bytes = ReadBytes(fixture);
    EXPECT_GT(bytes.size(), from) << fixture;
    std::ofstream(to, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()) + from, std::streamsize(bytes.size() - from));
    return to;
}

// A top-down BMP is taken upright by both roads; pictures whose decoder
// would make up most of the canvas (skip codes, one-pixel frames, tiles on
// the same bytes) are refused as unreadable before any canvas is made.
TEST_F(PictureRoads, ValidLayoutsAreTakenAndMadeUpPicturesRefusedCheaply) {
    const fs::path pictures = "../platform/testdata", kept = "../platform/fuzz/crashes_picture_file";
    struct Case {
        fs::path file;
        bool taken;
    } cases[] = {
        {Copied(pictures / "picture_bmp_top_down_8x6.bmp", 0, DocsDir() / "top_down.bmp"), true},
        {Copied(pictures / "picture_bmp_rle8_16000x8000_deltas_9kb.bmp", 0, DocsDir() / "skips.bmp"), false},
        {Copied(pictures / "picture_gif_canvas_16384x8192_1000_frames_23kb.gif", 0, DocsDir() / "frames.gif"), false},
        // The fuzz target's input without its mode byte.
        {Copied(kept / "picture_tiff_16384x8192_shared_tiles.bin", 1, DocsDir() / "tiles.tif"), false},
    };
    const QImage upright(QString::fromStdString(cases[0].file.string()));
    ASSERT_EQ(upright.size(), QSize(8, 6));
    for (const Case& c : cases) {
        for (bool dropped : {true, false}) {
            Answer a;
            std::size_t bytes = 0;
            {
                platform::testing::LargestAllocation largest;
                a = Through(c.file, dropped);
                bytes = largest.Bytes();
            }
            const char* road = dropped ? "dropped" : "inserted";
            EXPECT_EQ(a.taken, c.taken) << c.file << " " << road;
            ASSERT_EQ(a.messages.size(), c.taken ? 0u : 1u) << c.file << " " << road;
            if (!c.taken)
                EXPECT_NE(a.messages.front().find(c.file.filename().string() +
                                                  "\nこのファイルは読み込むことができません\nﾌｧｲﾙのﾃﾞｰﾀが壊れています。"),
                          std::string::npos)
                    << road << ": " << a.messages.front();
            if (!c.taken) {
                EXPECT_LT(bytes, std::size_t{64} << 20) << c.file << " " << road;
                continue;
            }
            VQ::FBitmap* picture = LabelPictures().back()->Picture();
            ASSERT_EQ(picture->width, 8);
            ASSERT_EQ(picture->height, 6);
            for (int y : {0, 5}) {
                VQ::ChannelValues v;
                picture->GetPixel({0, y}, v);
                EXPECT_EQ(v.values[0] >> 8, qRed(upright.pixel(0, y))) << road << " row " << y;
                EXPECT_EQ(v.values[2] >> 8, qBlue(upright.pixel(0, y))) << road << " row " << y;
            }
        }
    }
    GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/picture_roads_layouts.png");
}

// A hostile fixture's bytes, unpacked when kept packed (".gz", ".xz").
std::string Unpacked(const fs::path& fixture) {
    const std::vector<std::uint8_t> packed = ReadBytes(fixture);
    std::string out;
    if (fixture.extension() == ".gz") {
        gzFile in = gzopen(fixture.c_str(), "rb");
        if (!in) return out;
        char chunk[65536];
        for (int got; (got = gzread(in, chunk, sizeof chunk)) > 0;) out.append(chunk, std::size_t(got));
        gzclose(in);
    } else if (fixture.extension() == ".xz") {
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
    } else {
        out.assign(packed.begin(), packed.end());
    }
    return out;
}

// A short budget for the tests below (the program's own is a few times a
// real picture's decode); the idle helpers are ended before and after, so
// that a helper started here reads the fault hook's variable as set.
class PictureBudgetRoads : public PictureRoads {
protected:
    void SetUp() override {
        saved_ = platform::CurrentPictureBudget();
        platform::SetPictureBudget({std::chrono::milliseconds(400), std::chrono::milliseconds(3)});
        ::setenv(platform::kPictureFaultsVariable, "1", 1);
        platform::StopPictureHelpers();
        PictureRoads::SetUp();
    }
    void TearDown() override {
        PictureRoads::TearDown();
        ::unsetenv(platform::kPictureFaultsVariable);
        platform::StopPictureHelpers();
        platform::SetPictureBudget(saved_);
    }
    // The file through a road, with the seconds it took.
    Answer Timed(const fs::path& file, bool dropped, double* seconds) {
        const auto start = std::chrono::steady_clock::now();
        Answer a = Through(file, dropped);
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return a;
    }
    platform::PictureBudget saved_;
};

// The hostile pictures each hold the window for seconds to minutes when read
// to the end: each is refused with its cause or read, within three budgets
// of its declared pixels (two probes and a read) and a helper's restart.
TEST_F(PictureBudgetRoads, HostilePicturesEndWithinTheirBudget) {
    struct Case {
        const char* fixture;
        std::int64_t pixels;  // declared
    } cases[] = {
        {"picture_jpeg_progressive_11584sq_3300_empty_scans_33kb.jpg", std::int64_t{11584} * 11584},
        {"picture_jpeg_progressive_4000x3000_1000_empty_scans_10kb.jpg", std::int64_t{4000} * 3000},
        {"picture_png_1x1_3_ztxt_of_7900kb_23kb.png", 1},
        {"picture_png_1x1_10_ztxt_of_7900kb_77kb.png.gz", 1},
        {"picture_gif_16384x8192_unread_second_frame_13kb.gif", std::int64_t{16384} * 8192},
        {"picture_tiff_16384x8192_duplicate_tileoffsets.tif.xz", std::int64_t{16384} * 8192},
        {"picture_tiff_16384x8192_packbits_tiles_distinct_offsets_1mib_counts.tif.xz", std::int64_t{16384} * 8192},
    };
    for (const Case& c : cases) {
        fs::path name = c.fixture;
        if (name.extension() == ".gz" || name.extension() == ".xz") name.replace_extension();
        const std::string bytes = Unpacked(fs::path("testdata/hostile") / c.fixture);
        ASSERT_GT(bytes.size(), 1000u) << c.fixture;
        const fs::path file = DocsDir() / name;
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        const double budget =
            3 * std::chrono::duration<double>(platform::PictureDeadline(c.pixels)).count() + 5.0;
        for (bool dropped : {true, false}) {
            double seconds = 0;
            const Answer a = Timed(file, dropped, &seconds);
            const char* road = dropped ? "dropped" : "inserted";
            EXPECT_LT(seconds, budget) << c.fixture << " " << road;
            if (a.taken) continue;
            ASSERT_EQ(a.messages.size(), 1u) << c.fixture << " " << road;
            const std::string& told = a.messages.front();
            EXPECT_NE(told.find(name.string()), std::string::npos) << road << ": " << told;
            // The cause on a line of its own under the refusal.
            EXPECT_NE(told.find("このファイルは読み込むことができません\n"), std::string::npos) << road << ": " << told;
        }
    }
}

// A decoder that never ends is refused as too costly, one that crashes as
// failed, each by name; the window takes the next picture.
TEST_F(PictureBudgetRoads, AHangingOrCrashingDecoderIsRefusedAndTheNextPictureIsTaken) {
    const fs::path hang = DocsDir() / "hang.png", crash = DocsDir() / "crash.png", good = DocsDir() / "good.png";
    std::ofstream(hang, std::ios::binary) << "MARROWBY TEST PICTURE HANG\n";
    std::ofstream(crash, std::ios::binary) << "MARROWBY TEST PICTURE CRASH\n";
    WriteMonoPng(good, 64, 48);
    struct Case {
        fs::path file;
        const char* cause;
    } cases[] = {
        {hang, "画像の読み込みに時間かﾒﾓﾘがかかりすぎるため中止しました。"},
        {crash, "画像の読み込み処理が異常終了しました。"},
    };
    for (const Case& c : cases) {
        for (bool dropped : {true, false}) {
            const char* road = dropped ? "dropped" : "inserted";
            double seconds = 0;
            const Answer a = Timed(c.file, dropped, &seconds);
            EXPECT_FALSE(a.taken) << c.file << " " << road;
            // A probe that hangs is given its margin at most twice (the
            // size check and the read), and a fresh helper's start.
            EXPECT_LT(seconds, 8.0) << c.file << " " << road;
            ASSERT_EQ(a.messages.size(), 1u) << c.file << " " << road;
            const std::string& told = a.messages.front();
            EXPECT_EQ(told.substr(0, told.find('\n')).find(c.file.filename().string()) != std::string::npos, true)
                << told;
            EXPECT_NE(told.find(std::string("\nこのファイルは読み込むことができません\n") + c.cause), std::string::npos)
                << road << ": " << told;
            const Answer next = Through(good, dropped);
            EXPECT_TRUE(next.taken) << "after " << c.file << " " << road;
            EXPECT_TRUE(next.messages.empty()) << "after " << c.file << " " << road;
        }
    }
    GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/picture_roads_after_faults.png");
}

}  // namespace picture_roads_test
