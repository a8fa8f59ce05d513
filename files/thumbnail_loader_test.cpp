// The worker's thumbnails go through the program's picture reader: a
// top-down BMP shows upright, a transparent picture on white, and a file
// refused (a canvas of one-pixel frames, bytes of another format under a
// picture's name) gives no thumbnail, at the cost of its few bytes.
#include "files/thumbnail_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/largest_allocation.h"
#include "platform/win_path.h"

namespace thumbnail_loader_test {

namespace fs = std::filesystem;

class ThumbnailLoader : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("thumbnail_loader_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Copy(const fs::path& fixture, std::size_t from, const std::string& name) {
        std::ifstream in(fixture, std::ios::binary);
        in.seekg(std::streamoff(from));
        std::ofstream(dir / name, std::ios::binary) << in.rdbuf();
        return platform::ToSystemPath((dir / name).string());
    }
    fs::path dir;
};

TEST_F(ThumbnailLoader, ReadsWhatThePictureRoadsReadAndNothingElse) {
    const std::string topDown = Copy("../platform/testdata/picture_bmp_top_down_8x6.bmp", 0, "top_down.bmp");
    const QImage upright = QImage(QString::fromStdString((dir / "top_down.bmp").string()));
    const QImage thumb = file_select::DecodeStandardThumbnail(topDown, 64);
    ASSERT_EQ(thumb.size(), QSize(8, 6));
    for (int y : {0, 5}) EXPECT_EQ(thumb.pixel(0, y), upright.pixel(0, y)) << y;

    QImage clear(40, 20, QImage::Format_ARGB32);
    clear.fill(qRgba(0, 0, 0, 0));
    ASSERT_TRUE(clear.save(QString::fromStdString((dir / "clear.png").string()), "PNG"));
    const QImage onWhite = file_select::DecodeStandardThumbnail(platform::ToSystemPath((dir / "clear.png").string()), 16);
    ASSERT_EQ(onWhite.size(), QSize(16, 8));
    EXPECT_EQ(onWhite.pixel(3, 3), qRgb(255, 255, 255));

    const std::string refused[] = {
        Copy("../platform/testdata/picture_gif_canvas_16384x8192_1000_frames_23kb.gif", 0, "frames.gif"),
        Copy("../platform/fuzz/crashes_picture_file/picture_mng_signed_named_png_slow.bin", 1, "mng.png"),
    };
    for (const std::string& path : refused) {
        platform::testing::LargestAllocation largest;
        EXPECT_TRUE(file_select::DecodeStandardThumbnail(path, 64).isNull()) << path;
        EXPECT_LT(largest.Bytes(), std::size_t{16} << 20) << path;
    }
}

// A folder holding hostile pictures among real ones: the worker settles
// every refused picture itself (the window thread's readers are not asked
// again); only the thumbnails are kept, with the file's stamp (a failure is
// tried again at the next drawing); a file rewritten in place gets a new
// stamp and is read again.
TEST_F(ThumbnailLoader, RefusedPicturesAreSettledByTheWorkerAndOnlyThumbnailsKept) {
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(photo.save(QString::fromStdString((dir / "good.png").string()), "PNG"));
    const std::string good = platform::ToSystemPath((dir / "good.png").string());
    const std::string hostile[] = {
        Copy("../platform/testdata/picture_jpeg_4000x3000_app3_len0_then_3000_scans.jpg", 0, "scans.jpg"),
        Copy("../platform/testdata/picture_png_1x1_splt_1200mb_length_202_bytes.png", 0, "splt.png"),
        Copy("../platform/testdata/picture_gif_canvas_16384x8192_1000_frames_23kb.gif", 0, "frames.gif"),
    };
    std::ofstream(dir / "words.png") << "not a picture";
    const std::string words = platform::ToSystemPath((dir / "words.png").string());
    file_select::ThumbnailCache::Shared().Clear();

    std::mutex mutex;
    std::condition_variable done;
    std::vector<file_select::ThumbnailWorker::Result> results;
    file_select::ThumbnailWorker worker([&](file_select::ThumbnailWorker::Result r) {
        std::lock_guard<std::mutex> hold(mutex);
        results.push_back(std::move(r));
        done.notify_all();
    });
    std::vector<file_select::ThumbnailWorker::Job> jobs;
    for (const std::string& path : {hostile[0], hostile[1], hostile[2], words, good})
        jobs.push_back({1, int(jobs.size()), {path, 64, file_select::FileStamp(path)}});
    worker.Submit(jobs);
    {
        std::unique_lock<std::mutex> hold(mutex);
        ASSERT_TRUE(done.wait_for(hold, std::chrono::seconds(60), [&] { return results.size() == jobs.size(); }));
    }
    for (const auto& r : results) {
        const bool isGood = r.job.key.path == good, isWords = r.job.key.path == words;
        EXPECT_EQ(r.image.isNull(), !isGood) << r.job.key.path;
        // Not a picture at all: the window thread's readers may know it.
        EXPECT_EQ(r.decoded, !isWords) << r.job.key.path;
        const std::optional<QImage> kept = file_select::ThumbnailCache::Shared().Find(r.job.key);
        ASSERT_EQ(kept.has_value(), isGood) << r.job.key.path;
        if (kept) {
            EXPECT_FALSE(kept->isNull()) << r.job.key.path;
        }
    }
    // The same file in place of another gets its own stamp.
    const std::int64_t before = file_select::FileStamp(hostile[0]);
    fs::copy_file(dir / "good.png", dir / "scans.jpg", fs::copy_options::overwrite_existing);
    EXPECT_NE(file_select::FileStamp(hostile[0]), before);
    file_select::ThumbnailCache::Shared().Clear();
}

}  // namespace thumbnail_loader_test
