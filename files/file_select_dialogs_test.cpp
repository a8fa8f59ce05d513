// The background, frame and label dialogs through their widgets: folders
// and pages, what is loaded, the rectangle the label covers, turning, and
// what the caller receives on OK and cancel.
#include "files/file_select_dialogs.h"

#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QAbstractButton>
#include <filesystem>
#include <utility>
#include <vector>
#include <cstring>
#include <fstream>

#include "document/image_access.h"
#include "engine/core/color_values.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/testing/file_select_fixtures.h"
#include "files/testing/file_select_clicks.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/testing/control_events.h"
#include "ui/qt_text.h"

namespace file_select_dialogs_test {

using namespace files_testing;
using namespace file_select;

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
    // Repeating across and down is the first choice: here one whole tile.
    ASSERT_TRUE(dialog.TiledPicture());
    EXPECT_EQ(dialog.TiledPicture()->width, 100);
    // Not repeated: the picture itself, and no tile scale to choose.
    Control<QComboBox>(dialog, kRepetition)->setCurrentIndex(0);
    EXPECT_FALSE(dialog.TiledPicture());
    EXPECT_FALSE(Control<QComboBox>(dialog, kTileScale)->isEnabled());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.Frame().Preview()->GetSourceRect(), (Rect{0, 0, 300, 200}));  // stretched
    Click<QAbstractButton>(dialog, kFree);
    Click<QAbstractButton>(dialog, kMoveRight);
    EXPECT_EQ(dialog.Frame().Preview()->GetSourceRect(), (Rect{99, 75, 199, 125}));
    const QImage page2 = GrabAndSave(dialog, "background_page2");
    const QPoint centre = dialog.Frame().Preview()->mapTo(&dialog, dialog.Frame().Preview()->rect().center());
    EXPECT_EQ(page2.pixelColor(centre).blue(), 255);
    // Back and forward again loads the file anew.
    Click<QPushButton>(dialog, kPrevPage);
    EXPECT_FALSE(dialog.Picture());
    Click<QPushButton>(dialog, kNextPage);
    ASSERT_TRUE(dialog.Picture());
    EXPECT_FALSE(dialog.TiledPicture());  // the repetition choice stays
    Click<QAbstractButton>(dialog, kFree);
    Click<QAbstractButton>(dialog, kMoveRight);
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
    // A file no loader reads says so as it is picked, with its name and
    // cause, and leads nowhere; a good one clears the line. Cancel leaves
    // nothing.
    std::ofstream(dir / "Mine/bad.png") << "no picture";
    dialog.Frame().Reload();
    const int bad = dialog.Frame().Files().IndexOf(SysFolder("Mine") + "bad.png");
    ASSERT_GE(bad, 0);
    ClickItem(dialog.Frame(), bad);
    ASSERT_TRUE(dialog.RefusalLine()->isVisible());
    const QString said = dialog.RefusalLine()->text();
    EXPECT_TRUE(said.contains("bad.png\nこのファイルは読み込むことができません\n")) << said.toStdString();
    EXPECT_FALSE(dialog.NextButton()->isEnabled());
    EXPECT_TRUE(dialog.GetSelectedPath().empty());
    ClickItem(dialog.Frame(), 1 - bad);
    EXPECT_FALSE(dialog.RefusalLine()->isVisible());
    Click<QPushButton>(dialog, kNextPage);
    EXPECT_TRUE(dialog.Picture());
    Click<QPushButton>(dialog, 2);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.TakePicture());
}

TEST(TileLayout, PatternSizesAndScales) {
    // Stretched and repeated both ways: exactly the label, cols x rows whole tiles.
    TileLayout t = ComputeTileLayout(Fit::Just, 3, 100, 60, 30, 25, 1.0f);
    EXPECT_EQ(t.width, 100);
    EXPECT_EQ(t.height, 60);
    EXPECT_NEAR(t.scaleX * 30 * 4, 100, 1e-3);  // cols = trunc(129 / 30) = 4
    EXPECT_NEAR(t.scaleY * 25 * 3, 60, 1e-3);   // rows = trunc(84 / 25) = 3
    // A picture larger than the label, free, across only: one column.
    t = ComputeTileLayout(Fit::Free, 1, 100, 60, 150, 20, 1.0f);
    EXPECT_EQ(t.width, 150);
    EXPECT_EQ(t.height, 20);
    // Fit to the width repeated down: one row more than fits in H.
    t = ComputeTileLayout(Fit::Width, 2, 100, 60, 50, 40, 1.0f);
    EXPECT_NEAR(t.scaleX, 2.0, 1e-6);
    EXPECT_EQ(t.height, 80);  // (trunc(60 / 80) + 1) rows of 80
    EXPECT_GE(t.height, 60);
    t = ComputeTileLayout(Fit::Height, 1, 100, 60, 50, 40, 0.5f);
    EXPECT_NEAR(t.scaleY, 1.5, 1e-6);
    EXPECT_EQ(t.width, 150);  // (trunc(100 / 75) + 1) x 75
    t = ComputeTileLayout(Fit::Free, 3, 100, 60, 40, 40, 0.5f);
    EXPECT_EQ(t.width, 100);  // cols = trunc(119 / 20) = 5
    EXPECT_EQ(t.height, 60);
    EXPECT_EQ(TileScaleOf(0), 4.0f);
    EXPECT_EQ(TileScaleOf(9), 1.0f);
    EXPECT_EQ(ComputeTileLayout(Fit::Just, 0, 100, 60, 30, 25, 1.0f).width, 0);
}

TEST_F(FileSelectDialogsTest, TiledBackgroundRepeatsWholeTiles) {
    // A picture with a red left half and a blue right half, tiled twice across.
    std::filesystem::create_directories(dir / "Back/Photo");
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) image.setPixelColor(x, y, QColor(255, 0, 0));
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "Back/Photo/half.png").string())));
    CFileSelectDlg1 dialog;
    dialog.materialFolder = SysFolder("Back");
    dialog.baseFolder = SysFolder("Back/Photo");
    dialog.frameWidth = 40;
    dialog.frameHeight = 10;
    Open(dialog);
    ClickItem(dialog.Frame(), 0);
    Click<QPushButton>(dialog, kNextPage);
    ASSERT_TRUE(dialog.TiledPicture());
    VQ::FBitmap* tiled = dialog.TiledPicture();
    ASSERT_EQ(tiled->width, 40);
    ASSERT_EQ(tiled->height, 10);
    for (const auto& [x, red] : std::vector<std::pair<int, bool>>{{2, true}, {12, false}, {22, true}, {37, false}}) {
        VQ::ChannelValues c;
        tiled->GetPixel({x, 5}, c);
        EXPECT_EQ(c.values[0] > 0x8000, red) << x;
        EXPECT_EQ(c.values[2] > 0x8000, !red) << x;
    }
    GrabAndSave(dialog, "background_tiled");
    Click<QPushButton>(dialog, 1);
    std::unique_ptr<VQ::FBitmap> picture(dialog.TakePicture());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 40);
    EXPECT_EQ(dialog.SourceRect(), (Rect{0, 0, 40, 10}));
}

TEST_F(FileSelectDialogsTest, FileTypeFilterTakesTheLongSpellingsAlong) {
    WritePng("Back/Photo/a.jpg", 8, 8, QColor(255, 0, 0));
    WritePng("Back/Photo/b.JPEG", 8, 8, QColor(255, 0, 0));
    WritePng("Back/Photo/c.png", 8, 8, QColor(255, 0, 0));
    CFileSelectDlg1 dialog;
    dialog.materialFolder = SysFolder("Back");
    dialog.baseFolder = SysFolder("Back/Photo");
    Open(dialog);
    EXPECT_EQ(dialog.Frame().List()->count(), 3);
    auto* types = Control<QComboBox>(dialog, kFileTypes);
    ASSERT_TRUE(types);
    EXPECT_EQ(Utf8(SystemText(types->itemText(0))), "すべてのﾌｧｲﾙ形式");
    EXPECT_EQ(types->itemText(1).toStdString(), ".VQF");
    EXPECT_EQ(types->findText(QStringLiteral(".jpeg")), -1);
    const int jpg = types->findText(QStringLiteral(".jpg"));
    ASSERT_GT(jpg, 1);
    types->setCurrentIndex(jpg);
    EXPECT_EQ(dialog.Frame().List()->count(), 2);
    types->setCurrentIndex(types->findText(QStringLiteral(".png")));
    EXPECT_EQ(dialog.Frame().List()->count(), 1);
    types->setCurrentIndex(0);
    EXPECT_EQ(dialog.Frame().List()->count(), 3);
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
    EXPECT_FALSE(Control<QAbstractButton>(dialog, kFree)->isVisible());
    ClickItem(dialog.Frame(), 0);
    Click<QPushButton>(dialog, kNextPage);
    ASSERT_TRUE(dialog.Picture());
    // The preview shows the label with the frame stretched over it.
    ASSERT_TRUE(dialog.Composite());
    EXPECT_EQ(dialog.Frame().Preview()->GetSourceRect(), (Rect{0, 0, 80, 20}));
    Click<QAbstractButton>(dialog, kFitWidth);
    EXPECT_EQ(dialog.Frame().Preview()->GetSourceRect(), (Rect{0, 5, 40, 15}));  // d = 40 / 80 * 20
    // One turn each way gives the first orientation back.
    Click<QAbstractButton>(dialog, kTurn);
    EXPECT_EQ(dialog.Picture()->width, 20);
    Click<QAbstractButton>(dialog, kTurnRight);
    EXPECT_EQ(dialog.Picture()->width, 40);
    // The picture buttons show the pictures of their own ids.
    for (int id : {int(kTurnRight), int(kColourButton), int(kZoomIcon)})
        EXPECT_EQ(Control<CDlgBmpButton>(dialog, id)->GetBitmapId(), id);
    // Pictures without words: each names itself in its tip.
    const std::pair<int, const char*> tips[] = {{kJustFit, "ｼﾞｬｽﾄﾌｨｯﾄ"}, {kFitWidth, "横ﾌｨｯﾄ"}, {kFitHeight, "縦ﾌｨｯﾄ"},
                                                {kTurn, "90度回転"},       {kTurnRight, "右へ90度回転"},
                                                {kColourButton, "色選択"}};
    for (const auto& [id, tip] : tips)
        EXPECT_EQ(Control<QAbstractButton>(dialog, id)->toolTip().toStdString(), tip) << id;
    // A double click on a fit button is a second click: the fit stays chosen.
    auto* just = Control<QAbstractButton>(dialog, kJustFit);
    // As the user double clicks: a press and release, then the double click
    // in place of the second press, and its release.
    ui_testing::Press(just, just->rect().center());
    ui_testing::Release(just, just->rect().center());
    ui_testing::DoubleClick(just, just->rect().center());
    ui_testing::Release(just, just->rect().center());
    EXPECT_TRUE(just->isChecked());
    EXPECT_EQ(dialog.Frame().Preview()->GetSourceRect(), (Rect{0, 0, 80, 20}));
    Click<QAbstractButton>(dialog, kFitWidth);
    // A frame of its own layers offers its colour; layers with a fixed mask
    // take it, an editable mask keeps its pixels.
    auto* colour = Control<QAbstractButton>(dialog, kColourButton);
    ASSERT_TRUE(colour);
    EXPECT_TRUE(colour->isVisible());
    VQ::FBitmap* layer = dialog.Picture()->GetChild(0);
    ASSERT_TRUE(layer && layer->mask);
    // A stand-in for the program's colour choice: blue at half opacity.
    std::optional<colour_choice::Colour> answer = colour_choice::Colour{0, 0, 0xFFFF, 0x8000};
    bool askedAlpha = false;
    const colour_choice::Chooser kept = colour_choice::SetChooser([&](colour_choice::Request& r) {
        askedAlpha = r.withAlpha;
        return answer;
    });
    Click<QAbstractButton>(dialog, kColourButton);
    EXPECT_TRUE(askedAlpha);
    VQ::ChannelValues pixel;
    layer->GetPixel({1, 1}, pixel);
    EXPECT_EQ(pixel.values[0], 0xFFFF);  // editable mask: still red
    layer->mask->editable = false;
    Click<QAbstractButton>(dialog, kColourButton);
    layer->GetPixel({1, 1}, pixel);
    EXPECT_EQ(pixel.values[0], 0);
    EXPECT_EQ(pixel.values[2], 0xFFFF);
    EXPECT_EQ(layer->GetMaskValue({1, 1}), 0xFFFF);  // the mask stays: recolouring takes no alpha
    EXPECT_EQ(layer->GetMaskValue({20, 10}), 0);
    EXPECT_EQ(dialog.Colour().alpha, 0x8000);  // the other colour's alpha is the chooser's
    answer.reset();  // cancelled: nothing changes
    Click<QAbstractButton>(dialog, kColourButton);
    EXPECT_EQ(dialog.Colour(), (colour_choice::Colour{0, 0, 0xFFFF, 0x8000}));
    // A palette colour keeps the alpha.
    const colour_choice::PalettePopup keptPopup =
        colour_choice::SetPalettePopup([](QWidget*, QPoint) -> std::optional<colour_choice::Colour> {
            return colour_choice::Colour{0xFFFF, 0, 0, 0xFFFF};
        });
    Click<QAbstractButton>(dialog, kColourButton);
    EXPECT_EQ(dialog.Colour(), (colour_choice::Colour{0xFFFF, 0, 0, 0x8000}));
    colour_choice::SetPalettePopup(keptPopup);
    colour_choice::SetChooser(kept);
    answer = colour_choice::Colour{0, 0, 0xFFFF, 0x8000};
    auto* swatch = Control<CRGBButton>(dialog, kColourSwatch);
    EXPECT_EQ(swatch->grab().toImage().pixelColor(swatch->rect().center()), QColor(255, 0, 0));
    // The preview shows the label with the fitted frame over it.
    ASSERT_TRUE(dialog.Composite());
    EXPECT_EQ(dialog.Composite()->width, 40);  // fitted to the width: the frame's own width
    GrabAndSave(dialog, "frame_page2");
    Click<QPushButton>(dialog, 1);
    std::unique_ptr<VQ::FBitmap> picture(dialog.TakePicture());
    ASSERT_TRUE(picture);
    EXPECT_EQ(dialog.SourceRect(), (Rect{0, 5, 40, 15}));
    EXPECT_EQ(dialog.GetSelectedPath(), Sys("Frame/Round/f.vqf"));
}

TEST_F(FileSelectDialogsTest, FrameFitRuleGivesTheCompositeAndTheResult) {
    struct Case {
        Fit fit;
        int w, h;
        QSize canvas;
        Rect result;
    };
    // A label of 80 x 20.
    const Case cases[] = {
        {Fit::Just, 40, 20, {80, 20}, {0, 0, 40, 20}},
        {Fit::Just, 80, 20, {80, 20}, {0, 0, 80, 20}},        // same size: centred as it is
        {Fit::Width, 40, 20, {40, 20}, {0, 5, 40, 15}},       // narrower: the label scaled down
        {Fit::Width, 160, 40, {80, 20}, {0, 0, 160, 40}},     // wider: the frame scaled down
        {Fit::Height, 40, 20, {80, 20}, {-20, 0, 60, 20}},    // same height: centred as it is
        {Fit::Height, 40, 40, {80, 20}, {-60, 0, 100, 40}},   // taller: scaled to the height
    };
    for (const Case& c : cases) {
        std::unique_ptr<VQ::FBitmapRoot> frame(VQ::NewRootLayer(c.w, c.h));
        std::unique_ptr<VQ::FBitmap> composite(MakeFrameComposite(nullptr, 80, 20, frame.get(), c.fit));
        ASSERT_TRUE(composite) << int(c.fit) << " " << c.w;
        EXPECT_EQ(QSize(composite->width, composite->height), c.canvas) << int(c.fit) << " " << c.w << "x" << c.h;
        EXPECT_EQ(FrameResultRect(c.fit, c.w, c.h, 80, 20), c.result) << int(c.fit) << " " << c.w << "x" << c.h;
    }
    EXPECT_EQ(MakeFrameComposite(nullptr, 80, 20, nullptr, Fit::Just), nullptr);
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
        EXPECT_FALSE(Control<QAbstractButton>(dialog, id)->isEnabled()) << id;
    ClickItem(dialog.Frame(), 2);  // damaged
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.GetSelectedPath(), "");
    ClickItem(dialog.Frame(), 0);
    ASSERT_TRUE(dialog.PreviewTree());
    VQ::FBitmap* first = dialog.PreviewTree();
    ClickItem(dialog.Frame(), 0);
    EXPECT_EQ(dialog.PreviewTree(), first);  // not read again
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    Click<QAbstractButton>(dialog, kTurn);
    EXPECT_TRUE(dialog.Turned());
    EXPECT_EQ(dialog.PreviewTree()->width, 60);
    Click<QAbstractButton>(dialog, kTurn);
    EXPECT_FALSE(dialog.Turned());
    EXPECT_EQ(dialog.PreviewTree()->width, 120);
    Click<QAbstractButton>(dialog, kTurn);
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
