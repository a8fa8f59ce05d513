// File > 読み込み > 背景読み込み on a folder of the background material
// holding a picture the program refuses and a good one: picking the refused
// one says at once, under the list, which file and why, and keeps 次へ off;
// picking the good one clears the line and goes on to its preview.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "files/file_select_dialogs.h"
#include "files/testing/file_select_clicks.h"
#include "platform/win_path.h"

namespace background_refusal_test {

using namespace app_testing;
using namespace file_select;
namespace fs = std::filesystem;

class BackgroundRefusal : public ShellTest {};

TEST_F(BackgroundRefusal, ARefusedPictureSaysWhyWhenPicked) {
    // The program's own photo material: one sub-folder with the two files.
    const fs::path photos = ProgramDir() / "Back" / "Photo" / "Mine";
    fs::create_directories(photos);
    const char* hostile = "picture_jpeg_progressive_4000x3000_1000_empty_scans_10kb.jpg";
    fs::copy_file(fs::path("testdata/hostile") / hostile, photos / hostile);
    QImage good(120, 90, QImage::Format_RGB32);
    good.fill(QColor(30, 160, 60));
    ASSERT_TRUE(good.save(QString::fromStdString((photos / "good.png").string()), "PNG"));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));

    QString refusedLine, goodLine;
    bool nextAfterRefused = true, nextAfterGood = false, previewShown = false;
    WhenModal<CFileSelectDlg1>([&](CFileSelectDlg1& dialog) {
        const auto check = [&] {
            FileSelectFrame& frame = dialog.Frame();
            ASSERT_TRUE(frame.WaitForThumbnails());
            const int refusedRow = frame.Files().IndexOf(platform::ToSystemPath((photos / hostile).string()));
            const int goodRow = frame.Files().IndexOf(platform::ToSystemPath((photos / "good.png").string()));
            ASSERT_GE(refusedRow, 0);
            ASSERT_GE(goodRow, 0);
            files_testing::ClickItem(frame, refusedRow);
            refusedLine = dialog.RefusalLine()->isVisible() ? dialog.RefusalLine()->text() : QString();
            nextAfterRefused = dialog.NextButton()->isEnabled();
            dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/background_refused_pick.png");
            files_testing::ClickItem(frame, goodRow);
            goodLine = dialog.RefusalLine()->isVisible() ? dialog.RefusalLine()->text() : QString();
            nextAfterGood = dialog.NextButton()->isEnabled();
            files_testing::Click<QPushButton>(dialog, kNextPage);
            previewShown = dialog.Picture() != nullptr && dialog.OkButton()->isEnabled();
            dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/background_good_preview.png");
        };
        check();
        dialog.reject();
    });
    Frame().RunCommand(cmd::kLoadBackground);
    // The file's name, that it cannot be read, and the cause on its own line.
    EXPECT_TRUE(refusedLine.contains(QString::fromLatin1(hostile))) << refusedLine.toStdString();
    EXPECT_TRUE(refusedLine.contains(QStringLiteral("このファイルは読み込むことができません"))) << refusedLine.toStdString();
    EXPECT_GE(refusedLine.count('\n'), 2) << refusedLine.toStdString();
    EXPECT_FALSE(nextAfterRefused);
    EXPECT_TRUE(goodLine.isEmpty()) << goodLine.toStdString();
    EXPECT_TRUE(nextAfterGood);
    EXPECT_TRUE(previewShown);
    EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace background_refusal_test
