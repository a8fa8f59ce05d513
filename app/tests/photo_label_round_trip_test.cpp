// A camera-sized photo on a CD label, dropped and inserted, copied and
// pasted, comes back pixel for pixel through File > save and open and
// through File > label save and load, though its record is longer than the
// 16 MiB the vector reader once took.
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/file_label_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "document/label_sheet_model.h"
#include "engine/core/fcolor.h"
#include "engine/pixels/pix_blk.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace photo_label_round_trip_test {

using namespace app_testing;

constexpr int kWidth = 4000, kHeight = 3000;
constexpr std::uintmax_t kOldRecordLimit = std::uintmax_t{16} << 20;

// Smooth colour ramps with four bits of noise a channel, so that the stored
// picture stays near 12 bits a pixel, as a camera's does.
QRgb PixelAt(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return qRgb((x * 200 / kWidth) + (h & 15), (y * 200 / kHeight) + ((h >> 4) & 15), 120 + ((h >> 8) & 15));
}

QImage Photo() {
    QImage photo(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < kWidth; ++x) row[x] = PixelAt(x, y);
    }
    return photo;
}

class PhotoLabelRoundTrip : public ShellTest {
protected:
    // Its clipboard is the real one, for Edit > copy.
    QuietPlatformHost platform;

    // Every picture of the label is the photo, every pixel of it, read a
    // tile at a time (a tile is decoded once).
    void ExpectEveryPictureIsThePhoto(const char* where, std::size_t count) {
        SCOPED_TRACE(where);
        const std::vector<VQ::FStroke::Bitmap*> pictures = LabelPictures();
        ASSERT_EQ(pictures.size(), count);
        for (VQ::FStroke::Bitmap* object : pictures) {
            VQ::FBitmap* p = object->Picture();
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->width, kWidth);
            ASSERT_EQ(p->height, kHeight);
            std::int64_t wrong = 0;
            VQ::PixBlk16Planes tile;
            for (int ty = 0; ty < kHeight; ty += 64)
                for (int tx = 0; tx < kWidth; tx += 64) {
                    p->GetTileChannels(tile, {tx, ty});
                    ASSERT_EQ(tile.count, 3);
                    for (int y = ty; y < std::min(ty + 64, kHeight); ++y)
                        for (int x = tx; x < std::min(tx + 64, kWidth); ++x) {
                            const QRgb want = PixelAt(x, y);
                            wrong += tile.plane[0].GetPixel(x - tx, y - ty) >> 8 != qRed(want) ||
                                     tile.plane[1].GetPixel(x - tx, y - ty) >> 8 != qGreen(want) ||
                                     tile.plane[2].GetPixel(x - tx, y - ty) >> 8 != qBlue(want);
                        }
                }
            EXPECT_EQ(wrong, 0);
        }
    }
};

TEST_F(PhotoLabelRoundTrip, APhotoComesBackThroughEveryRoad) {
    ASSERT_TRUE(StartOnPlatform(platform));
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    const std::unique_ptr<LFBaseData> disc = ShippedSheet(0, "MW-CD01");
    ASSERT_NE(disc, nullptr);
    PlaceSheet(*disc);
    Frame().resize(900, 700);
    Frame().show();
    const std::filesystem::path photo = DocsDir() / "photo.bmp";
    ASSERT_TRUE(Photo().save(QString::fromStdString(photo.string()), "BMP"));

    // Dropped on the window and inserted through the menu; the inserted one
    // (selected) copied, to be pasted at the end.
    Frame().OnDropFile(Sys(photo));
    Render();
    ASSERT_EQ(LabelPictures().size(), 1u) << "dropped";
    ASSERT_TRUE(InsertPictureFile(photo));
    ASSERT_EQ(LabelPictures().size(), 2u) << "inserted";
    ASSERT_TRUE(MenuItem(cmd::kEditCopy));
    {
        // The clipboard's stored form, as another instance pastes it.
        const std::unique_ptr<VQ::FStroke::Basis> clip(platform.PasteStroke(&Frame(), true));
        ASSERT_NE(clip, nullptr);
        int pictures = 0;
        for (VQ::FStroke::Base* b = clip->First(); b; b = clip->After(b))
            if (b->Kind() == VQ::FStroke::KindBitmap) {
                ++pictures;
                VQ::FBitmap* p = static_cast<VQ::FStroke::Bitmap*>(b)->Picture();
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->width, kWidth);
                EXPECT_EQ(p->height, kHeight);
                VQ::FColor c;
                p->GetColorAt({kWidth - 1, kHeight - 1}, c);
                EXPECT_EQ(c.rgb.blue >> 8, qBlue(PixelAt(kWidth - 1, kHeight - 1)));
            }
        EXPECT_EQ(pictures, 1);
    }
    EXPECT_TRUE(prompts.messages.empty() && prompts.errors.empty() && platform.boxes.empty());

    // File > save as, the sheet closed for a new one, File > open.
    const std::filesystem::path sheet = DocsDir() / "photo.vls";
    prompts.saveAnswer = Sys(sheet);
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileSaveAs));
    // Two pictures of more than 16 MiB each: no record of them was short.
    EXPECT_GT(std::filesystem::file_size(sheet), 2 * kOldRecordLimit);
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    ASSERT_TRUE(LabelPictures().empty());
    prompts.openAnswer = Sys(sheet);
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileOpen));
    ASSERT_EQ(Frame().Document().GetPathName(), Sys(sheet));
    EXPECT_TRUE(prompts.messages.empty() && prompts.errors.empty() && platform.boxes.empty());
    ExpectEveryPictureIsThePhoto("opened", 2);
    Render();
    EXPECT_TRUE(GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/photo_label_reopened.png", "PNG"));

    // File > label save, the label emptied by a new sheet, File > label load.
    const std::filesystem::path label = Root() / "Saved" / "photo.vlb";
    std::filesystem::create_directories(label.parent_path());
    Frame().chooseLabelSavePath = [label](const std::string&, const std::string&, std::string& chosen) {
        chosen = Sys(label);
        return true;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kSaveLabel));
    EXPECT_GT(std::filesystem::file_size(label), 2 * kOldRecordLimit);
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    PlaceSheet(*disc);
    ASSERT_TRUE(LabelPictures().empty());
    app->LabelLoadFolder = Sys(label.parent_path()) + "\\";
    PickFirstLabelFile();
    ASSERT_TRUE(Frame().RunCommand(cmd::kLoadLabel));
    // The copy made before all this, pasted on the loaded label.
    Frame().SetEditMode(mode::kShape);
    ASSERT_TRUE(MenuItem(cmd::kEditPaste));
    EXPECT_TRUE(prompts.messages.empty() && prompts.errors.empty() && platform.boxes.empty());
    ExpectEveryPictureIsThePhoto("label loaded, copy pasted", 3);
}

}  // namespace photo_label_round_trip_test
