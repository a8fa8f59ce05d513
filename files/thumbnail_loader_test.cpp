// The worker's thumbnails go through the program's picture reader: a
// top-down BMP shows upright, a transparent picture on white, and a file
// refused (a canvas of one-pixel frames, bytes of another format under a
// picture's name) gives no thumbnail, at the cost of its few bytes.
#include "files/thumbnail_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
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

}  // namespace thumbnail_loader_test
