// The shared file-selection frame: which part of a picture the label covers
// for each fit and move, the folder's files by extension, and the widget
// showing thumbnails, picking and switching fits.
#include "files/file_select_frame.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QTest>
#include <QAbstractButton>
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
#include "files/thumbnail_loader.h"
#include "platform/win_path.h"
#include "ui/qt_text.h"

namespace file_select_frame_test {

using namespace files_testing;
using file_select::Fit;
using file_select::ImageViewModel;
using file_select::Rect;
using State = file_select::ThumbState;

// The grab as it is now (no events run first), kept in the build tree.
QImage GrabNow(QWidget& widget, const std::string& name) {
    const QImage image = widget.grab().toImage();
    const std::filesystem::path grabs =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "grabs";
    std::filesystem::create_directories(grabs);
    image.save(QString::fromStdString((grabs / (name + ".png")).string()));
    return image;
}

// The centre pixel of an item's icon.
QColor IconCentre(file_select::FileSelectFrame& frame, int index) {
    const QImage icon = frame.List()->item(index)->icon().pixmap(80, 80).toImage();
    return icon.pixelColor(40, 40);
}

// Runs events until done() or about ten seconds passed.
template <class F>
bool WaitUntil(F done) {
    return QTest::qWaitFor(done, 10000);
}

TEST(ImageViewModel, SourceRectForEachFitAndMove) {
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
    const auto placed = [](int w, int h, Fit fit) {
        ImageViewModel m;
        m.SetWindow(220, 120, 16, 16);
        m.SetFrame(0, 200, 100);
        m.SetZoom(0, true);
        m.SetPicture(w, h, false);
        m.SetFitMode(file_select::FitMode(fit));
        return m;
    };
    for (const Case& c : cases) {
        ImageViewModel m = placed(c.w, c.h, c.fit);
        m.SetOffset(m.GetOffset() + QPoint(c.dx, c.dy));
        m.PrepareRender();
        const Rect r = m.GetSourceRect();
        EXPECT_EQ(r, c.expected) << int(c.fit) << " " << c.w << "x" << c.h << " -> " << r.left << "," << r.top
                                 << "," << r.right << "," << r.bottom;
    }
    EXPECT_EQ(ImageViewModel().GetSourceRect(), Rect{});
    // A quarter turn swaps the sides and keeps the centre.
    ImageViewModel t = placed(300, 100, Fit::Free);
    t.SetPicture(100, 300, true);
    EXPECT_EQ(t.PictureSize(), QSize(100, 300));
    EXPECT_EQ(t.GetSourceRect(), (Rect{-50, 100, 150, 200}));
}

TEST(ThumbnailItems, PicturesFitWithoutGrowingRoundedToTheNearestPixel) {
    const struct {
        int w, h, aw, ah;
        QSize expected;
    } cases[] = {
        {40, 30, 86, 86, {40, 30}},     // smaller: as it is
        {300, 200, 86, 86, {86, 57}},   // 200 x 86 / 300 = 57.33
        {300, 203, 86, 86, {86, 58}},   // 58.19: to the nearest
        {201, 300, 86, 86, {58, 86}},   // upright: the height first (57.62)
        {1000, 10, 86, 86, {86, 1}},    // 0.86 rounds to 1
        {0, 0, 86, 86, {1, 1}},
        {300, 300, 86, 40, {40, 40}},   // the width first, then the height
    };
    for (const auto& c : cases)
        EXPECT_EQ(file_select::FitThumbnail(c.w, c.h, c.aw, c.ah), c.expected) << c.w << "x" << c.h;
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
        // One folder per process: other test runs on the machine share the temporary folder.
        dir = std::filesystem::temp_directory_path() /
              ("file_select_frame_test_" + std::to_string(QCoreApplication::applicationPid()));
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
    ASSERT_TRUE(frame.WaitForThumbnails());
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
    auto* width = Control<QAbstractButton>(frame, file_select::kFitWidth);
    ASSERT_TRUE(width);
    QTest::mouseClick(width, Qt::LeftButton);
    EXPECT_EQ(frame.GetFit(), Fit::Width);
    EXPECT_TRUE(width->isChecked());
    EXPECT_FALSE(Control<QAbstractButton>(frame, file_select::kJustFit)->isChecked());
    EXPECT_TRUE(Control<QAbstractButton>(frame, file_select::kMoveUp)->isEnabled());
    EXPECT_FALSE(Control<QAbstractButton>(frame, file_select::kMoveLeft)->isEnabled());
    EXPECT_EQ(Utf8(SystemText(width->toolTip())), "横ﾌｨｯﾄ");

    // The preview shows the picture over the label.
    frame.Preview()->SetFrame(0, 120, 80, true);
    std::unique_ptr<VQ::FBitmapRoot> red(MakeEmptyLabelTree(60, 40));
    VQ::ChannelValues v;
    v.SetRGB(VQ::WRGBColor(0xFFFF, 0, 0, 0xFFFF));
    red->GetChild(0)->Fill(v, false);
    frame.Preview()->SetBitmap(red.get(), true, false);
    const QImage grab = GrabAndSave(frame, "file_select_frame");
    const QPoint centre = frame.Preview()->geometry().center();
    EXPECT_EQ(grab.pixelColor(centre).red(), 255);
    EXPECT_EQ(grab.pixelColor(centre).green(), 0);

    // The zoom list: fit first, then a fixed scale of label pixels.
    QComboBox* zoom = frame.ZoomList();
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->currentIndex(), 7);
    EXPECT_EQ(Utf8(SystemText(zoom->itemText(7))), "ﾌｨｯﾄ");
    zoom->setCurrentIndex(1);
    EXPECT_FLOAT_EQ(frame.Preview()->View()->Model().Zoom(), 2.0f);
    // Dragging moves a freely placed picture by label pixels.
    QTest::mouseClick(Control<QAbstractButton>(frame, file_select::kFree), Qt::LeftButton);
    file_select::CImageViewFrame* view = frame.Preview()->View();
    const QPoint from = view->Model().PictureRect().center();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(10, 4)), view->mapToGlobal(QPointF(from + QPoint(10, 4))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(10, 4));
    EXPECT_EQ(frame.Preview()->GetSourceRect(), (Rect{-35, -22, 85, 58}));  // moved by (5, 2)
    frame.Preview()->SetBitmap(nullptr, false, false);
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

class ThumbnailFolderTest : public FileSelectFrameTest {
protected:
    void SetUp() override {
        FileSelectFrameTest::SetUp();
        file_select::ThumbnailCache::Shared().Clear();
    }
    // Large enough that decoding takes a while under the sanitizer.
    void WritePicture(const std::string& name, QColor colour, int w = 1200, int h = 900) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString((dir / name).string())));
    }
    void WriteMany(int count) {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%02d.png", i);
            WritePicture(name, i % 2 ? QColor(0, 0, 255) : QColor(255, 0, 0), 1200 + i, 900);
        }
    }
};

TEST_F(ThumbnailFolderTest, PicturesComeAsItemsComeIntoViewWithTheFailureLook) {
    WriteMany(24);
    std::ofstream(dir / "p05x.png", std::ios::binary) << "\x89PNG\r\n\x1a\n damaged beyond reading";
    WritePicture("tall.png", QColor(0, 160, 0), 30, 90);

    file_select::FileSelectFrame frame({}, nullptr);
    frame.resize(600, 420);
    frame.Files().SetExtensions({".png"});
    int done = 0;
    frame.List()->onThumbnailsDone = [&] { ++done; };
    frame.show();
    frame.ShowFolder(folder);
    // The whole list is there at once, every picture still waiting; only
    // the items in view (and a screen ahead) are queued.
    file_select::FShellThumbnailCtrl& list = *frame.List();
    ASSERT_EQ(list.count(), 26);
    const int queued = list.PendingThumbnails();
    EXPECT_GT(queued, 0);
    EXPECT_LT(queued, 26);
    const int bad = frame.Files().IndexOf(folder + "p05x.png");
    const int tall = frame.Files().IndexOf(folder + "tall.png");
    ASSERT_GE(bad, 0);
    ASSERT_GE(tall, 0);
    for (int i = 0; i < 26; ++i) EXPECT_EQ(list.ItemThumbState(i), State::Waiting) << i;
    EXPECT_EQ(IconCentre(frame, 0), QColor(236, 236, 236));
    const QImage waitingIcon = list.item(0)->icon().pixmap(80, 80).toImage();
    GrabNow(frame, "thumbnails_waiting");

    ASSERT_TRUE(frame.WaitForThumbnails());
    EXPECT_EQ(done, 1);
    const QImage grab = GrabNow(frame, "thumbnails_first_screen");
    int made = 0;
    for (int i = 0; i < 26; ++i) made += list.ItemThumbState(i) != State::Waiting;
    EXPECT_GE(made, queued);
    EXPECT_EQ(list.ItemThumbState(tall), State::Waiting) << "far below the first screen";
    EXPECT_EQ(list.ItemThumbState(bad), State::Failed);
    // The damaged file shows the framed empty area, is not tried again at
    // the next paint; the others show their colours.
    EXPECT_EQ(IconCentre(frame, bad), QColor(236, 236, 236));
    list.viewport()->repaint();
    EXPECT_EQ(list.PendingThumbnails(), 0);
    EXPECT_EQ(IconCentre(frame, frame.Files().IndexOf(folder + "p00.png")), QColor(255, 0, 0));
    EXPECT_EQ(IconCentre(frame, frame.Files().IndexOf(folder + "p01.png")), QColor(0, 0, 255));
    // The waiting look differs from the failure look by its dotted frame.
    const QImage failedIcon = list.item(bad)->icon().pixmap(80, 80).toImage();
    const auto dots = [](const QImage& icon) {
        int n = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) n += icon.pixelColor(x, y) == QColor(150, 150, 150);
        return n;
    };
    EXPECT_GT(dots(waitingIcon), 20);
    EXPECT_EQ(dots(failedIcon), 0);
    // The list grab shows the pictures: some red and blue pixels.
    int red = 0, blue = 0;
    for (int y = 0; y < grab.height(); y += 2)
        for (int x = 0; x < grab.width(); x += 2) {
            const QColor c = grab.pixelColor(x, y);
            red += c == QColor(255, 0, 0);
            blue += c == QColor(0, 0, 255);
        }
    EXPECT_GT(red, 100);
    EXPECT_GT(blue, 100);

    // Scrolling down to the end brings the rest.
    for (int i = 0; i < 26; ++i) {
        list.scrollToItem(list.item(i));
        ASSERT_TRUE(frame.WaitForThumbnails());
    }
    for (int i = 0; i < 26; ++i) EXPECT_EQ(list.ItemThumbState(i), i == bad ? State::Failed : State::Shown) << i;
    // A tall picture keeps its shape, not enlarged: 30 x 90 in an 80 box.
    const QImage tallIcon = list.item(tall)->icon().pixmap(80, 80).toImage();
    EXPECT_EQ(tallIcon.pixelColor(40, 40), QColor(0, 160, 0));
    EXPECT_EQ(tallIcon.pixelColor(20, 40).alpha(), 0);
    GrabNow(frame, "thumbnails_scrolled");

    // Another frame on the same folder finds the pictures in view in the
    // cache; the failed one is tried again, and fails again.
    file_select::FileSelectFrame again({}, nullptr);
    again.resize(600, 420);
    again.show();
    again.Files().SetExtensions({".png"});
    again.ShowFolder(folder);
    EXPECT_EQ(again.List()->PendingThumbnails(), 1);
    ASSERT_TRUE(again.WaitForThumbnails());
    EXPECT_EQ(again.List()->ItemThumbState(bad), State::Failed);
    // A rewritten file has a new stamp and is made again (the failed one
    // is tried once more beside it).
    WritePicture("p00.png", QColor(0, 0, 0), 1300, 900);
    again.Reload();
    EXPECT_EQ(again.List()->PendingThumbnails(), 2);
    ASSERT_TRUE(again.WaitForThumbnails());
    EXPECT_EQ(IconCentre(again, frame.Files().IndexOf(folder + "p00.png")), QColor(0, 0, 0));
}

TEST_F(ThumbnailFolderTest, ClosingOrSwitchingFoldersMidwayIsSafe) {
    WriteMany(30);
    const std::filesystem::path other = dir / "other";
    std::filesystem::create_directories(other);
    QImage small(40, 40, QImage::Format_RGB32);
    small.fill(QColor(0, 200, 200));
    ASSERT_TRUE(small.save(QString::fromStdString((other / "c.png").string())));
    for (int round = 0; round < 3; ++round) {
        file_select::ThumbnailCache::Shared().Clear();
        auto frame = std::make_unique<file_select::FileSelectFrame>(file_select::FileSelectFrame::Options{}, nullptr);
        frame->resize(600, 420);
        frame->show();
        frame->Files().SetExtensions({".png"});
        frame->ShowFolder(folder);
        for (int i = 0; i < round * 3; ++i) QApplication::processEvents();
        if (round == 1) {
            // A folder switch drops what the old listing still waited for.
            frame->ShowFolder(folder + "other\\");
            ASSERT_EQ(frame->List()->count(), 1);
            ASSERT_TRUE(frame->WaitForThumbnails());
            EXPECT_EQ(IconCentre(*frame, 0), QColor(0, 200, 200));
            // The first screen may be made by now: back with nothing cached.
            file_select::ThumbnailCache::Shared().Clear();
            frame->ShowFolder(folder);
        }
        EXPECT_GT(frame->List()->PendingThumbnails(), 0) << round;
        frame.reset();  // the worker is still decoding
        for (int i = 0; i < 5; ++i) QApplication::processEvents();  // results left behind go nowhere
    }
}

TEST_F(ThumbnailFolderTest, FolderChangesAppearAndKeepTheSelection) {
    WritePicture("a.png", QColor(255, 0, 0), 50, 50);
    WritePicture("b.png", QColor(0, 0, 255), 50, 50);
    file_select::FileSelectFrame frame({}, nullptr);
    frame.resize(560, 360);
    frame.Files().SetExtensions({".png"});
    frame.ShowFolder(folder);
    Open(frame);
    ASSERT_TRUE(frame.WaitForThumbnails());
    frame.PickPath(folder + "b.png");
    std::vector<int> picks;
    frame.onPick = [&](int i) { picks.push_back(i); };

    WritePicture("c.png", QColor(0, 160, 0), 50, 50);
    std::ofstream(dir / "skip.txt") << "x";
    ASSERT_TRUE(WaitUntil([&] { return frame.List()->count() == 3; })) << frame.List()->count();
    ASSERT_TRUE(frame.WaitForThumbnails());
    const int c = frame.Files().IndexOf(folder + "c.png");
    ASSERT_GE(c, 0);
    EXPECT_EQ(IconCentre(frame, c), QColor(0, 160, 0));
    EXPECT_EQ(frame.SelectedPaths(), (std::vector<std::string>{folder + "b.png"}));
    EXPECT_EQ(frame.Files().ChosenPath(), folder + "b.png");
    EXPECT_TRUE(picks.empty());  // a listing again is not a pick
    GrabNow(frame, "thumbnails_added");

    std::filesystem::remove(dir / "a.png");
    ASSERT_TRUE(WaitUntil([&] { return frame.List()->count() == 2; })) << frame.List()->count();
    EXPECT_EQ(frame.Files().IndexOf(folder + "a.png"), -1);

    // A picture written over in place under its name and size gets its new
    // thumbnail, and stays selected.
    WritePicture("b.png", QColor(255, 255, 0), 50, 50);
    ASSERT_TRUE(WaitUntil([&] {
        const int b = frame.Files().IndexOf(folder + "b.png");
        return b >= 0 && frame.List()->ItemThumbState(b) == State::Shown && IconCentre(frame, b) == QColor(255, 255, 0);
    }));
    EXPECT_EQ(frame.SelectedPaths(), (std::vector<std::string>{folder + "b.png"}));
    GrabNow(frame, "thumbnails_rewritten");
}

}  // namespace file_select_frame_test
