// The shared file-selection frame: which part of a picture the label covers
// for each fit and move, the folder's files by extension, and the widget
// showing thumbnails, picking and switching fits.
#include "files/file_select_frame.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "document/image_access.h"
#include "document/label_files.h"
#include "document/label_info.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/layers/records/layer_records.h"
#include "engine/vector/vector_codec.h"
#include "platform/jpeg_coding.h"
#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/testing/files_test_env.h"
#include "platform/win_path.h"
#include "ui/qt_text.h"

namespace file_select_frame_test {

using namespace files_testing;
using file_select::Fit;
using file_select::PlacementModel;
using file_select::Rect;

TEST(PlacementModel, SourceRectForEachFitAndMove) {
    struct Case {
        Fit fit;
        int w, h, dx, dy;
        Rect expected;
    };
    // Label 200 x 100.
    const Case cases[] = {
        {Fit::Just, 400, 400, 0, 0, {0, 0, 400, 400}},
        {Fit::Just, 400, 400, 7, 7, {0, 0, 400, 400}},        // no move when stretched
        {Fit::Free, 200, 100, 0, 0, {0, 0, 200, 100}},        // same size: the whole picture
        {Fit::Free, 300, 300, 0, 0, {50, 100, 250, 200}},     // centred
        {Fit::Free, 300, 300, 10, -5, {40, 105, 240, 205}},   // moved right and up
        {Fit::Free, 100, 50, 0, 0, {-50, -25, 150, 75}},      // smaller: reaches beyond
        {Fit::Width, 400, 400, 0, 0, {0, 100, 400, 300}},     // d = 400 / 200 * 100
        {Fit::Width, 400, 400, 5, 10, {0, 80, 400, 280}},     // only y moves, by 10 / 0.5
        {Fit::Width, 200, 300, 0, 0, {0, 100, 200, 200}},     // equal width: centred
        {Fit::Height, 400, 400, 0, 0, {-200, 0, 600, 400}},   // d = 400 / 100 * 200
        {Fit::Height, 400, 400, 3, 9, {-212, 0, 588, 400}},   // only x moves
    };
    for (const Case& c : cases) {
        PlacementModel m;
        m.SetFrame(200, 100);
        m.SetPicture(c.w, c.h);
        m.SetFit(c.fit);
        m.Move(c.dx, c.dy);
        const Rect r = m.SourceRect();
        EXPECT_EQ(r, c.expected) << int(c.fit) << " " << c.w << "x" << c.h << " -> " << r.left << "," << r.top
                                 << "," << r.right << "," << r.bottom;
    }
    PlacementModel none;
    EXPECT_EQ(none.SourceRect(), Rect{});
    // A quarter turn swaps the sides and keeps the centre.
    PlacementModel t;
    t.SetFrame(200, 100);
    t.SetPicture(300, 100);
    t.SetFit(Fit::Free);
    t.Turn();
    EXPECT_EQ(t.PictureWidth(), 100);
    EXPECT_EQ(t.PictureHeight(), 300);
    EXPECT_EQ(t.SourceRect(), (Rect{-50, 100, 150, 200}));
}

// The codecs the label files need, once per process.
void InstallCodecs() {
    static const bool installed = [] {
        VQ::InstallBlendKernels();
        VQ::InstallLayerRecordReaders();
        VQ::FStroke::InstallVectorCodec();
        VQ::InstallVqfStreamCodec();
        InstallLabelVectorModelCodec();
        VQ::InstallJpegSerializerCodec();
        return true;
    }();
    (void)installed;
}

class FileSelectFrameTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        InstallCodecs();
        FImageAccess::RegisterImageFormats("", "");
        dir = std::filesystem::temp_directory_path() / "file_select_frame_test";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        folder = platform::ToSystemPath(dir.string()) + "\\";
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        DialogTest::TearDown();
    }
    void WriteLabel(const std::string& name, std::uint16_t red) {
        std::unique_ptr<VQ::FBitmapRoot> tree(MakeEmptyLabelTree(120, 80));
        VQ::ChannelValues v;
        v.SetRGB(VQ::WRGBColor(red, 0, 0, 0xFFFF));
        tree->GetChild(0)->Fill(v, false);
        CLabelInfoData texts;
        ASSERT_GT(WriteLabelFile(folder + name, tree.get(), &texts, nullptr), 0);
    }
    std::filesystem::path dir;
    std::string folder;
};

TEST_F(FileSelectFrameTest, ListsFilesByExtensionAndPicks) {
    WriteLabel("a.vlb", 0xFFFF);
    WriteLabel("B.VLB", 0);
    std::ofstream(dir / "note.txt") << "x";
    std::filesystem::create_directories(dir / "sub.vlb");

    file_select::FileSelectFrame frame({}, nullptr);
    frame.resize(560, 360);
    frame.Files().SetExtensions({".vlb"});
    std::vector<int> picks;
    frame.onPick = [&](int i) { picks.push_back(i); };
    frame.ShowFolder(folder);
    Open(frame);
    ASSERT_EQ(frame.List()->count(), 2);
    EXPECT_EQ(frame.Files().Path(0), folder + "a.vlb");
    EXPECT_EQ(frame.Files().Path(1), folder + "B.VLB");
    EXPECT_EQ(frame.FolderEdit()->text().toStdString(), dir.string());
    // Thumbnails come from the files: the red label shows red.
    const QImage icon = frame.List()->item(0)->icon().pixmap(96, 96).toImage();
    EXPECT_EQ(icon.pixelColor(48, 48).red(), 255);
    EXPECT_EQ(icon.pixelColor(48, 48).green(), 0);

    const QRect second = frame.List()->visualItemRect(frame.List()->item(1));
    QTest::mouseClick(frame.List()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(frame.Files().ChosenPath(), folder + "B.VLB");
    EXPECT_EQ(picks, (std::vector<int>{1}));  // selection change and click count once
    frame.PickIndex(-1);
    EXPECT_EQ(frame.Files().ChosenPath(), "");
    EXPECT_EQ(picks.back(), -1);

    // Fit buttons act as one group and enable the moves they allow.
    auto* width = Control<QToolButton>(frame, file_select::kFitWidth);
    ASSERT_TRUE(width);
    QTest::mouseClick(width, Qt::LeftButton);
    EXPECT_EQ(frame.Placement().GetFit(), Fit::Width);
    EXPECT_TRUE(width->isChecked());
    EXPECT_FALSE(Control<QToolButton>(frame, file_select::kJustFit)->isChecked());
    EXPECT_TRUE(Control<QToolButton>(frame, file_select::kMoveUp)->isEnabled());
    EXPECT_FALSE(Control<QToolButton>(frame, file_select::kMoveLeft)->isEnabled());
    EXPECT_EQ(Utf8(SystemText(width->toolTip())), "横ﾌｨｯﾄ");

    // The preview shows the picture over the label.
    frame.Placement().SetFrame(120, 80);
    QImage red(60, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);
    frame.SetPreview(red, 60, 40);
    const QImage grab = GrabAndSave(frame, "file_select_frame");
    const QPoint centre = frame.Preview()->geometry().center();
    EXPECT_EQ(grab.pixelColor(centre).red(), 255);
    EXPECT_EQ(grab.pixelColor(centre).green(), 0);
}

TEST_F(FileSelectFrameTest, LoadsPicturesThroughTheCascade) {
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "p.png").string())));
    std::unique_ptr<VQ::FBitmap> picture(file_select::LoadPictureFile(folder + "p.png", false));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 30);
    EXPECT_EQ(picture->height, 20);
    EXPECT_FALSE(file_select::LoadPictureFile(folder + "p.png", true));  // not an engine file
    EXPECT_FALSE(file_select::LoadPictureFile(folder + "missing.png", false));
    std::ofstream(dir / "bad.png") << "not a picture";
    EXPECT_FALSE(file_select::LoadPictureFile(folder + "bad.png", false));
}

}  // namespace file_select_frame_test
