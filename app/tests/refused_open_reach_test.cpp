// Files the open dialog cannot show (cut short, random bytes, empty, a PNG
// named ".vls") through the real window: the dialog says it has no preview
// and lets the user try; OK brings the "cannot read" message, and the window
// is left exactly as it was (mode, command bar, label, document, picture).
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/tests/furniture_test_support.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "files/open_document_dialog.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"

namespace refused_open_reach_test {

using namespace app_testing;
namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class RefusedOpen : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        prompts.realOpenDialog = true;
    }
};

TEST_F(RefusedOpen, AFileWithoutPictureCanBeTriedAndARefusalChangesNothing) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    const std::string folder = app->DocOpenFolder;
    const fs::path real = *platform::ToRealPath(folder);
    fs::create_directories(real);
    // A good sheet, cut short; random bytes; nothing; a PNG by another name.
    ASSERT_TRUE(WriteLabelSheetFile(Sys(real / "good.vls"), Frame().SystemInfo(), Frame().LabelSheet()));
    const std::vector<std::uint8_t> good = ReadBytes(real / "good.vls");
    ASSERT_GT(good.size(), 200u);
    // (Cut within the head, before the sheet picture.)
    WriteBytes(real / "a_truncated.vls", std::vector<char>(good.begin(), good.begin() + 40));
    std::mt19937 random(72);
    std::vector<char> noise(4096);
    for (char& c : noise) c = static_cast<char>(random());
    WriteBytes(real / "b_random.vls", noise);
    WriteBytes(real / "c_empty.vls", {});
    QImage png(40, 30, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(QString::fromStdString((real / "d_picture.png").string()), "PNG"));
    fs::rename(real / "d_picture.png", real / "d_picture.vls");
    fs::remove(real / "good.vls");

    Frame().resize(1000, 700);
    Frame().show();
    QCoreApplication::processEvents();
    // The window in the shape mode on the label, chosen by a click.
    QTest::mouseClick(Frame().ModePane()->Button(mode::kShape), Qt::LeftButton, {}, QPoint(10, 10));
    QTRY_COMPARE_WITH_TIMEOUT(Frame().State().editMode, mode::kShape, 10000);
    Frame().Document().SetModifiedFlag(false);
    const int barMode = Frame().CommandBar()->Mode();
    const int barTool = Frame().CommandBar()->Tool();
    const int label = Frame().CurrentLabelIndex();
    VQ::FBitmapRoot* tree = Frame().CurrentLabelRecord()->tree;
    const std::string title = Frame().windowTitle().toStdString();
    Render();
    const QImage before = Frame().grab().toImage();

    for (int item = 0; item < 4; ++item) {
        SCOPED_TRACE(item);
        bool seen = false;
        WhenModal<CFileSelectDlg3>([&](CFileSelectDlg3& dialog) {
            seen = true;
            [&] {
                ASSERT_TRUE(dialog.Frame().WaitForThumbnails());
                ASSERT_EQ(dialog.Frame().List()->count(), 4);
                QListWidget* list = dialog.Frame().List();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(item)).center());
                EXPECT_FALSE(dialog.Preview()->HasPicture());
                // No picture, but the file may be tried, and the preview says so.
                ASSERT_TRUE(dialog.OkButton()->isEnabled());
                EXPECT_FALSE(dialog.Preview()->emptyNote.isEmpty());
                const QImage shot = furniture_testing::SaveGrab(dialog, QStringLiteral("refused_open_dialog_%1").arg(item));
                const QRect preview(dialog.Preview()->mapTo(&dialog, QPoint(0, 0)), dialog.Preview()->size());
                int dark = 0;
                for (int y = preview.top(); y <= preview.bottom(); ++y)
                    for (int x = preview.left(); x <= preview.right(); ++x) dark += qGray(shot.pixel(x, y)) < 128;
                EXPECT_GT(dark, 30);  // the note's characters
                QTest::mouseClick(dialog.OkButton(), Qt::LeftButton, {}, dialog.OkButton()->rect().center());
            }();
            if (dialog.isVisible()) dialog.reject();
        });
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        QTest::keyClick(&Frame(), Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(seen);
        ASSERT_EQ(prompts.messages.size(), static_cast<std::size_t>(item + 1));
        // The file, the message, the cause.
        const char* const files[] = {"a_truncated.vls", "b_random.vls", "c_empty.vls", "d_picture.vls"};
        const char* const causes[] = {"ﾌｧｲﾙのﾃﾞｰﾀが壊れています。", "ﾗﾍﾞﾙｼｰﾄﾌｧｲﾙではありません。",
                                      "ﾗﾍﾞﾙｼｰﾄﾌｧｲﾙではありません。", "ﾗﾍﾞﾙｼｰﾄﾌｧｲﾙではありません。"};
        const std::string told = prompts.messages.back();
        EXPECT_EQ(told, (real / files[item]).string() + "\nこのファイルは読み込むことができません\n" + causes[item]);
        EXPECT_EQ(Frame().State().editMode, mode::kShape);
        EXPECT_EQ(Frame().CommandBar()->Mode(), barMode);
        EXPECT_EQ(Frame().CommandBar()->Tool(), barTool);
        EXPECT_EQ(Frame().CurrentLabelIndex(), label);
        EXPECT_EQ(Frame().CurrentLabelRecord()->tree, tree);
        EXPECT_EQ(Frame().windowTitle().toStdString(), title);
        EXPECT_FALSE(Frame().Document().IsModified());
        Render();
        const QImage after = Frame().grab().toImage();
        furniture_testing::SaveGrab(Frame(), QStringLiteral("refused_open_window_%1").arg(item));
        EXPECT_EQ(after, before);
    }
}

}  // namespace refused_open_reach_test
