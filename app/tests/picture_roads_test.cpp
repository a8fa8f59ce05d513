// One picture file, one answer, whichever road it comes by: dropped on the
// window, chosen through Insert > picture or loaded as the background. A
// picture beyond the program's
// limit is refused as too large with its size, a long thin one within the
// limit is taken, and a file whose bytes name a format the program does not
// read is refused at once whatever its name says.
#include <QApplication>
#include <QImage>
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
#include "platform/testing/largest_allocation.h"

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
    // folder, chosen and placed as it comes.
    Answer AsBackground(const fs::path& file) {
        const fs::path folder = Root() / "Back" / "Photo" / "Own";
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(file, folder / file.filename());
        app->BackFolder = Sys(Root() / "Back") + "\\";
        Frame().backgroundFolder.clear();
        Frame().runFileLabelDialog = [](QWidget& w) {
            auto& dialog = dynamic_cast<file_select::CFileSelectDlg1&>(w);
            dialog.show();
            QApplication::processEvents();
            files_testing::ClickItem(dialog.Frame(), 0);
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
        EXPECT_EQ(dropped.messages, background.messages) << c.file;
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
            EXPECT_EQ(a.messages, c.taken ? std::vector<std::string>{}
                                          : std::vector<std::string>{"このファイルは読み込むことができません"})
                << c.file << " " << road;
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

}  // namespace picture_roads_test
