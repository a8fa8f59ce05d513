// The background, frame and label dialogs through their widgets: folders
// and pages, what is loaded, the rectangle the label covers, turning, and
// what the caller receives on OK and cancel.
#include "files/file_select_dialogs.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstring>
#include <fstream>

#include "document/image_access.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/testing/file_select_fixtures.h"

namespace file_select_dialogs_test {

using namespace files_testing;
using namespace file_select;

template <class W>
void Click(QWidget& dialog, int id) {
    auto* w = Control<W>(dialog, id);
    ASSERT_TRUE(w) << id;
    ASSERT_TRUE(w->isEnabled()) << id;
    w->click();
}

void ClickItem(FileSelectFrame& frame, int row) {
    QListWidget* list = frame.List();
    ASSERT_LT(row, list->count());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

class FileSelectDialogsTest : public FileFixtureTest {
protected:
    void SetUp() override {
        FileFixtureTest::SetUp();
        FImageAccess::RegisterImageFormats("", "");
    }
};

TEST_F(FileSelectDialogsTest, BackgroundPicksAKindPlacesAndHandsOverARoot) {
    WritePng("Back/Photo/Sea/wave.png", 300, 200, QColor(0, 0, 255));
    WritePng("Back/Photo/Sea/z.png", 10, 10, QColor(0, 255, 0));
    WritePng("Back/Texture/Wood/w.png", 20, 20, QColor(128, 64, 0));
    std::ofstream(dir / "Back/Photo/Sea/read.txt") << "x";
    CFileSelectDlg1 dialog;
    dialog.materialFolder = SysFolder("Back");
    dialog.baseFolder = SysFolder("Back/Photo");
    dialog.frameWidth = 100;
    dialog.frameHeight = 50;
    Open(dialog);
    auto* subfolders = Control<QListWidget>(dialog, kSubfolders);
    ASSERT_EQ(subfolders->count(), 1);
    EXPECT_TRUE(subfolders->isEnabled());
    EXPECT_EQ(dialog.Frame().Files().Folder(), SysFolder("Back/Photo/Sea"));
    EXPECT_EQ(dialog.Frame().List()->count(), 2);  // pictures only
    EXPECT_FALSE(dialog.NextButton()->isEnabled());
    GrabAndSave(dialog, "background_page1");

    // Another kind lists its own sub-folders.
    Click<QPushButton>(dialog, kTexture);
    EXPECT_EQ(dialog.Frame().Files().Folder(), SysFolder("Back/Texture/Wood"));
    EXPECT_EQ(dialog.baseFolder, SysFolder("Back/Texture"));
    Click<QPushButton>(dialog, kPhoto);
    ClickItem(dialog.Frame(), 0);
    EXPECT_EQ(dialog.GetSelectedPath(), Sys("Back/Photo/Sea/wave.png"));
    Click<QPushButton>(dialog, kNextPage);
    ASSERT_EQ(dialog.Page(), 1);
    ASSERT_TRUE(dialog.Picture());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.Frame().Placement().SourceRect(), (Rect{0, 0, 300, 200}));  // stretched
    Click<QToolButton>(dialog, kFree);
    Click<QToolButton>(dialog, kMoveRight);
    EXPECT_EQ(dialog.Frame().Placement().SourceRect(), (Rect{99, 75, 199, 125}));
    const QImage page2 = GrabAndSave(dialog, "background_page2");
    const QPoint centre = dialog.Frame().Preview()->mapTo(&dialog, dialog.Frame().Preview()->rect().center());
    EXPECT_EQ(page2.pixelColor(centre).blue(), 255);
    // Back and forward again loads the file anew.
    Click<QPushButton>(dialog, kPrevPage);
    EXPECT_FALSE(dialog.Picture());
    Click<QPushButton>(dialog, kNextPage);
    ASSERT_TRUE(dialog.Picture());
    Click<QToolButton>(dialog, kFree);
    Click<QToolButton>(dialog, kMoveRight);
    Click<QPushButton>(dialog, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    std::unique_ptr<VQ::FBitmap> picture(dialog.TakePicture());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(dynamic_cast<VQ::FBitmapRoot*>(picture.get()));
    EXPECT_EQ(picture->width, 300);
    EXPECT_EQ(dialog.SourceRect(), (Rect{99, 75, 199, 125}));
    EXPECT_TRUE(dialog.materialFlag);
    EXPECT_EQ(dialog.baseFolder, SysFolder("Back/Photo"));
}

TEST_F(FileSelectDialogsTest, BackgroundWithoutSubfoldersAndAfterBrowsing) {
    WritePng("Back/Tile/t.png", 8, 8, QColor(255, 0, 0));
    WritePng("Mine/m.png", 8, 8, QColor(255, 0, 0));
    CFileSelectDlg1 dialog;
    dialog.materialFolder = SysFolder("Back");
    dialog.baseFolder = SysFolder("Back/Tile");
    Open(dialog);
    EXPECT_FALSE(Control<QListWidget>(dialog, kSubfolders)->isEnabled());
    EXPECT_EQ(dialog.Frame().Files().Folder(), SysFolder("Back/Tile"));
    dialog.Frame().browse = [&](std::string& folder) {
        folder = SysFolder("Mine");
        return true;
    };
    Click<QPushButton>(dialog, kBrowse);
    EXPECT_FALSE(dialog.materialFlag);
    EXPECT_EQ(dialog.baseFolder, SysFolder("Mine"));
    EXPECT_EQ(dialog.Frame().List()->count(), 1);
    // A file no loader reads: page 2 has no picture; cancel leaves nothing.
    std::ofstream(dir / "Mine/bad.png") << "no picture";
    dialog.Frame().Reload();
    ClickItem(dialog.Frame(), 0);
    Click<QPushButton>(dialog, kNextPage);
    EXPECT_FALSE(dialog.Picture());
    Click<QPushButton>(dialog, 2);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.TakePicture());
}

TEST_F(FileSelectDialogsTest, FrameFitsAndTurnsAnEngineFile) {
    WriteFrame("Frame/Round/f.vqf", 40, 20, QColor(255, 0, 0));
    WritePng("Frame/Round/not_a_frame.png", 8, 8, QColor(0, 0, 0));
    CFileSelectDlg2 dialog;
    dialog.frameFolder = SysFolder("Frame");
    dialog.frameWidth = 80;
    dialog.frameHeight = 20;
    Open(dialog);
    ASSERT_EQ(dialog.Frame().List()->count(), 1);  // ".vqf" only
    EXPECT_FALSE(Control<QToolButton>(dialog, kFree)->isVisible());
    ClickItem(dialog.Frame(), 0);
    Click<QPushButton>(dialog, kNextPage);
    ASSERT_TRUE(dialog.Picture());
    EXPECT_EQ(dialog.Frame().Placement().SourceRect(), (Rect{0, 0, 40, 20}));
    Click<QToolButton>(dialog, kFitWidth);
    EXPECT_EQ(dialog.Frame().Placement().SourceRect(), (Rect{0, 5, 40, 15}));  // d = 40 / 80 * 20
    // One turn each way gives the first orientation back.
    Click<QToolButton>(dialog, kTurn);
    EXPECT_EQ(dialog.Picture()->width, 20);
    Click<QToolButton>(dialog, kTurnRight);
    EXPECT_EQ(dialog.Picture()->width, 40);
    GrabAndSave(dialog, "frame_page2");
    Click<QPushButton>(dialog, 1);
    std::unique_ptr<VQ::FBitmap> picture(dialog.TakePicture());
    ASSERT_TRUE(picture);
    EXPECT_EQ(dialog.SourceRect(), (Rect{0, 5, 40, 15}));
    EXPECT_EQ(dialog.GetSelectedPath(), Sys("Frame/Round/f.vqf"));
}

TEST_F(FileSelectDialogsTest, LabelLoadReadsOnceTurnsAndKeepsItsSize) {
    WriteLabel("Labels/a.vlb", 120, 60, QColor(255, 0, 0));
    WriteLabel("Labels/b.vlb", 60, 60, QColor(0, 255, 0));
    std::ofstream(dir / "Labels/c.vlb") << "damaged";
    const QByteArray stored = [] {
        std::int32_t wh[2] = {5000, 4000};
        return QByteArray(reinterpret_cast<const char*>(wh), 8);
    }();
    CFileSelectDlg4 dialog;
    // A record of another length is refused; a large enough one applies.
    EXPECT_FALSE(dialog.RestoreSettings(reinterpret_cast<const std::uint8_t*>(stored.data()), 7));
    EXPECT_EQ(dialog.StoredWidth(), 0);
    std::int32_t small[2] = {10, 10};
    ASSERT_TRUE(dialog.RestoreSettings(reinterpret_cast<const std::uint8_t*>(small), 8));
    dialog.folder = SysFolder("Labels");
    dialog.frameWidth = 120;
    dialog.frameHeight = 60;
    Open(dialog);
    EXPECT_GT(dialog.width(), 10);  // a smaller stored size is not applied
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    for (int id : {kMoveLeft, kMoveUp, kMoveRight, kMoveDown})
        EXPECT_FALSE(Control<QToolButton>(dialog, id)->isEnabled()) << id;
    ClickItem(dialog.Frame(), 2);  // damaged
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.GetSelectedPath(), "");
    ClickItem(dialog.Frame(), 0);
    ASSERT_TRUE(dialog.PreviewTree());
    VQ::FBitmap* first = dialog.PreviewTree();
    ClickItem(dialog.Frame(), 0);
    EXPECT_EQ(dialog.PreviewTree(), first);  // not read again
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    Click<QToolButton>(dialog, kTurn);
    EXPECT_TRUE(dialog.Turned());
    EXPECT_EQ(dialog.PreviewTree()->width, 60);
    Click<QToolButton>(dialog, kTurn);
    EXPECT_FALSE(dialog.Turned());
    EXPECT_EQ(dialog.PreviewTree()->width, 120);
    Click<QToolButton>(dialog, kTurn);
    GrabAndSave(dialog, "label_load");
    Click<QPushButton>(dialog, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SourceRect(), (Rect{0, 0, 60, 120}));
    EXPECT_EQ(dialog.GetSelectedPath(), Sys("Labels/a.vlb"));
    EXPECT_EQ(dialog.folder, SysFolder("Labels"));
    std::uint8_t back[8];
    ASSERT_TRUE(dialog.StoreSettings(back, 8));
    std::int32_t wh[2];
    std::memcpy(wh, back, 8);
    EXPECT_EQ(wh[0], dialog.width());
    delete dialog.TakePreviewTree();
}

}  // namespace file_select_dialogs_test
