// The fractal generator through its real widgets: the controls follow and
// change the program-wide settings, the preview renders coarse to fine,
// recolours, zooms on a click and pans on a drag, shows the label's frame,
// and the settings go through a parameter file and back.
#include "artfilters/fractal/fractal_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ui/controls/custom_slider.h"
#include "ui/param_file_dlg.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/testing/recording_host.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

namespace fractal_dlg_test {

std::filesystem::path OutputDir() {
    return std::filesystem::canonical("/proc/self/exe").parent_path();
}

void Save(const QImage& image, const char* name) {
    const std::filesystem::path out = OutputDir() / name;
    EXPECT_TRUE(image.save(QString::fromStdString(out.string()), "PNG")) << out;
}

template <class W>
W* Find(QWidget& dlg, int id) {
    W* w = dynamic_cast<W*>(dlg.findChild<QWidget*>(QString::number(id)));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

QString Utf(const char* utf8) { return QString::fromUtf8(utf8); }

class FractalDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        VQ::VQGlobal::Init(&host, 0);
        root_ = std::filesystem::temp_directory_path() /
                (std::string("fractal_dlg_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "program");
        std::filesystem::create_directories(root_ / "user");
        folders.programFolder = VQ::String((platform::ToSystemPath((root_ / "program").string()) + "\\").c_str());
        folders.userFolder = VQ::String((platform::ToSystemPath((root_ / "user").string()) + "\\").c_str());
        settings = VQ::FractalSettings();
    }
    void TearDown() override {
        std::filesystem::remove_all(root_);
        VQ::VQGlobal::Init(nullptr, 0);
    }
    void Open(FilterFractalDlg& d) {
        d.SetFolders(folders);
        d.SetColors({65535, 0, 0}, {0, 0, 65535});
        d.SetTargetSize(300, 200);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    }
    static void Type(QLineEdit* edit, const char* text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    static void Choose(QComboBox* combo, int index) {
        combo->setFocus();
        if (index == 0) QTest::keyClick(combo, Qt::Key_Home);
        while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
    }
    // The preview image's pixel (image coordinates) in a grab of the dialog.
    static QRgb ImagePixel(FilterFractalDlg& d, const QImage& grab, int x, int y) {
        QWidget* view = Find<QWidget>(d, FilterFractalDlg::kPreview);
        return grab.pixel(view->mapTo(&d, QPoint(x + 2, y + 2)));
    }

    VQ::Testing::RecordingHost host;
    VQ::FractalSettings settings;
    VQ::FolderPair folders;
    std::filesystem::path root_;
};

TEST_F(FractalDlgTest, ControlsFollowAndChangeTheSettings) {
    FilterFractalDlg d(nullptr, settings);
    Open(d);
    auto* kind = Find<QComboBox>(d, FilterFractalDlg::kKind);
    auto* iterations = Find<QLineEdit>(d, FilterFractalDlg::kIterations);
    auto* re = Find<QLineEdit>(d, FilterFractalDlg::kConstantRe);
    auto* im = Find<QLineEdit>(d, FilterFractalDlg::kConstantIm);
    auto* step = Find<QLineEdit>(d, FilterFractalDlg::kStepEdit);
    auto* slider = Find<FCustomSimpleSlider>(d, FilterFractalDlg::kStepSlider);
    auto* coloring = Find<QComboBox>(d, FilterFractalDlg::kColoring);
    EXPECT_EQ(d.windowTitle(), Utf("ﾌﾗｸﾀﾙ"));
    ASSERT_EQ(kind->count(), 7);
    EXPECT_EQ(kind->itemText(0), Utf("ﾏﾝﾃﾞﾙﾌﾞﾛｰ集合"));
    EXPECT_EQ(kind->itemText(6), Utf("自己平方ﾌﾗｸﾀﾙ"));
    ASSERT_EQ(coloring->count(), 10);
    EXPECT_EQ(coloring->itemText(9), Utf("ﾀｲﾌﾟ10"));
    EXPECT_EQ(iterations->text(), "100");
    EXPECT_EQ(step->text(), "50");
    EXPECT_EQ(slider->value[0], 50);
    EXPECT_FALSE(re->isEnabled());
    EXPECT_FALSE(Find<QLabel>(d, FilterFractalDlg::kImaginaryLabel)->isEnabled());
    // The preview: a 246-pixel square, first pass of 8-pixel blocks running.
    EXPECT_EQ(settings.previewWidth, 246);
    EXPECT_TRUE(d.RenderTimer().isActive());
    EXPECT_EQ(d.RenderTimer().interval(), 250);

    // Kind 6: its region and constant, the constant's edits enabled.
    Choose(kind, 6);
    EXPECT_EQ(settings.kind, 6);
    EXPECT_TRUE(re->isEnabled());
    EXPECT_EQ(re->text(), "0.3");
    EXPECT_EQ(im->text(), "-0.49");
    EXPECT_EQ(settings.x0, -1.5);
    // Kind 5 sets 30 iterations; kind 0 leaves the constant as it was.
    Choose(kind, 5);
    EXPECT_EQ(iterations->text(), "30");
    EXPECT_FALSE(im->isEnabled());
    Choose(kind, 0);
    EXPECT_EQ(settings.constantIm, -0.49);
    EXPECT_EQ(settings.x0, -2.2);

    // Typed values: empty or no number gives the minimum, clamped at the top.
    Type(iterations, "");
    EXPECT_EQ(settings.maxIterations, 1);
    Type(iterations, "x");
    EXPECT_EQ(settings.maxIterations, 1);
    Type(iterations, "250");
    EXPECT_EQ(settings.maxIterations, 250);
    Type(step, "0");
    EXPECT_EQ(settings.colorStep, 1);
    EXPECT_EQ(slider->value[0], 1);
    // The slider writes the edit, which sets the step.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(step->text(), "99");
    EXPECT_EQ(settings.colorStep, 99);
    Choose(coloring, 3);
    EXPECT_EQ(settings.coloringType, 3);

    // Initial settings keep the kind and apply its defaults on top.
    Choose(kind, 4);
    Type(re, "1.25");
    EXPECT_EQ(settings.constantRe, 1.25);
    QTest::mouseClick(Find<QPushButton>(d, FilterFractalDlg::kDefaults), Qt::LeftButton);
    EXPECT_EQ(settings.kind, 4);
    EXPECT_EQ(settings.constantRe, 0.5);
    EXPECT_EQ(settings.coloringType, 0);
    EXPECT_EQ(settings.colorStep, 50);
    EXPECT_EQ(settings.maxIterations, 100);
    EXPECT_EQ(step->text(), "50");
    EXPECT_EQ(coloring->currentIndex(), 0);

    // Cancel keeps the settings: they are the program's.
    QTest::mouseClick(Find<QPushButton>(d, FilterFractalDlg::kCancel), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.RenderTimer().isActive());
    EXPECT_EQ(settings.kind, 4);
}

TEST_F(FractalDlgTest, PreviewRendersRecoloursZoomsAndPans) {
    FilterFractalDlg d(nullptr, settings);
    Open(d);
    VQ::FractalPreview& m = d.Preview();
    // Ticks of one row each: coarse blocks at the top, black below, the bar.
    for (int i = 0; i < 10; ++i) m.Tick([] { return true; });
    EXPECT_EQ(m.ProgressWidth(), 10 * 246 / 460);
    QImage grab = d.grab().toImage();
    Save(grab, "fractal_dlg_first_rows.png");
    EXPECT_EQ(ImagePixel(d, grab, 0, 0), ImagePixel(d, grab, 7, 7));  // one block
    EXPECT_EQ(ImagePixel(d, grab, 100, 200), qRgb(0, 0, 0));
    QWidget* view = Find<QWidget>(d, FilterFractalDlg::kPreview);
    const QPoint bar = view->mapTo(&d, QPoint(2, 2 + 246 + 8 + 4));
    EXPECT_EQ(grab.pixel(bar), qRgb(0, 0, 0));

    m.RenderToEnd();
    QTest::mouseClick(Find<QCheckBox>(d, FilterFractalDlg::kShowDocSize), Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(settings.showDocumentSize, 1);
    grab = d.grab().toImage();
    Save(grab, "fractal_dlg_complete_frame.png");
    // The interior of the set is black; its outside is coloured.
    EXPECT_EQ(ImagePixel(d, grab, 175, 123), qRgb(0, 0, 0));
    EXPECT_NE(ImagePixel(d, grab, 3, 3), qRgb(0, 0, 0));
    // The label 300 x 200 covers rows 42..205 of the square: the dotted
    // line runs along its top edge; the progress bar is gone.
    const VQ::FractalPreview::FrameRect f = m.DocumentFrame();
    EXPECT_EQ(f.top, (246 - 164) / 2 + 1);
    int dots = 0;
    for (int x = 10; x < 200; ++x) dots += grab.pixel(view->mapTo(&d, QPoint(x, f.top))) == qRgb(0, 0, 0);
    EXPECT_GT(dots, 40);
    EXPECT_NE(grab.pixel(bar), qRgb(0, 0, 0));

    // A colouring change of the finished picture recolours at once.
    const std::vector<std::uint32_t> before = m.Picture();
    Choose(Find<QComboBox>(d, FilterFractalDlg::kColoring), 8);
    EXPECT_TRUE(m.Complete());
    EXPECT_NE(m.Picture(), before);
    Save(d.grab().toImage(), "fractal_dlg_recoloured.png");

    // A drag moves the picture with the pointer and uncovers black.
    const std::vector<std::uint32_t> shownAtDrag = m.Shown();
    const QPoint from = QPoint(120, 120), to = QPoint(160, 140);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_EQ(m.MouseMode(), 2);
    EXPECT_FALSE(d.RenderTimer().isActive());
    grab = d.grab().toImage();
    Save(grab, "fractal_dlg_dragging.png");
    EXPECT_EQ(ImagePixel(d, grab, 20, 100), qRgb(0, 0, 0));  // uncovered strip
    EXPECT_EQ(ImagePixel(d, grab, 3 + 40, 3 + 20), shownAtDrag[3 * 246 + 3]);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    EXPECT_TRUE(m.PanPending());
    EXPECT_TRUE(d.RenderTimer().isActive());
    EXPECT_NEAR(settings.x0, -2.2 - 40 * 3.0 / 246, 1e-12);
    m.Tick([] { return true; });
    grab = d.grab().toImage();
    Save(grab, "fractal_dlg_pan_pending.png");
    // The dragged picture stays where it was dropped while the new one renders.
    m.RenderToEnd();
    EXPECT_FALSE(m.PanPending());

    // A click zooms in about the point; a right click with both spans 20 or
    // more does nothing.
    const double span = settings.x1 - settings.x0;
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(50, 60));
    EXPECT_DOUBLE_EQ(settings.x1 - settings.x0, span / 2);
    settings.x0 = settings.y0 = -20;
    settings.x1 = settings.y1 = 20;
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(50, 60));
    EXPECT_EQ(settings.x0, -20);

    QTest::mouseClick(Find<QPushButton>(d, FilterFractalDlg::kOk), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    std::unique_ptr<VQ::FBitmap> picture(d.RenderOutput());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 300);
    EXPECT_EQ(picture->offset, (VQ::TmpPoint<int>{0, -50}));
}

TEST_F(FractalDlgTest, TallFrameAndTheRenderingTimer) {
    FilterFractalDlg d(nullptr, settings);
    // A frame taller than wide: a square of its width, centred vertically.
    QWidget* view = Find<QWidget>(d, FilterFractalDlg::kPreview);
    view->setGeometry(10, 10, 200, 250);
    Open(d);
    EXPECT_EQ(view->geometry(), QRect(10, 35, 200, 200));
    EXPECT_EQ(d.Preview().Side(), 196);
    for (int i = 0; i < 10; ++i) d.Preview().Tick([] { return true; });
    const QImage grab = d.grab().toImage();
    Save(grab, "fractal_dlg_tall_frame.png");
    // The bar lies 8 pixels below the square, its left end black.
    EXPECT_EQ(grab.pixel(view->mapTo(&d, QPoint(3, 2 + 196 + 8 + 3))), qRgb(0, 0, 0));
    EXPECT_NE(grab.pixel(view->mapTo(&d, QPoint(3, 2 + 196 + 3))), qRgb(0, 0, 0));
    // The timer renders the rest on its own and stops when complete.
    QTRY_VERIFY_WITH_TIMEOUT(d.Preview().Complete(), 20000);
    EXPECT_FALSE(d.RenderTimer().isActive());
}

TEST_F(FractalDlgTest, ParameterFilesSaveAndLoad) {
    FilterFractalDlg d(nullptr, settings);
    Open(d);
    Choose(Find<QComboBox>(d, FilterFractalDlg::kKind), 6);
    Type(Find<QLineEdit>(d, FilterFractalDlg::kIterations), "77");
    const VQ::FractalSettings saved = settings;

    // Save as "mine" through the file dialog.
    bool seen = false;
    QTimer::singleShot(0, &d, [&] {
        auto* files = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        seen = true;
        Save(files->grab().toImage(), "fractal_param_file_dlg.png");
        auto* names = Find<QComboBox>(*files, CParamFileIODlg::kNames);
        EXPECT_EQ(names->count(), 0);
        EXPECT_FALSE(Find<QPushButton>(*files, CParamFileIODlg::kSave)->isEnabled());
        QTest::keyClicks(names->lineEdit(), "mine");
        EXPECT_TRUE(Find<QPushButton>(*files, CParamFileIODlg::kSave)->isEnabled());
        EXPECT_FALSE(Find<QPushButton>(*files, CParamFileIODlg::kLoad)->isEnabled());
        QTest::mouseClick(Find<QPushButton>(*files, CParamFileIODlg::kSave), Qt::LeftButton);
    });
    d.OnParameterFiles();
    ASSERT_TRUE(seen);
    const std::filesystem::path file = root_ / "user" / "Env" / "mine.VRD";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Check=0000111111"), std::string::npos);
    EXPECT_NE(text.find("Key0003=77"), std::string::npos);
    EXPECT_NE(platform::Cp932ToUtf8(text).find("Description=ﾂｰﾙ ﾌﾗｸﾀﾙ ver 1.0"), std::string::npos);

    // A file of another kind is listed but loading it changes nothing.
    {
        std::ofstream other(root_ / "user" / "Env" / "other.VRD", std::ios::binary);
        other << "[Header]\r\nDescription=x\r\nSecNum=1\r\n[Section0000]\r\nKeyNum=10\r\nCheck=0000111111\r\n";
        for (int k = 0; k < 10; ++k) other << "Key000" << k << "=1\r\n";
    }
    QTest::mouseClick(Find<QPushButton>(d, FilterFractalDlg::kDefaults), Qt::LeftButton);
    Choose(Find<QComboBox>(d, FilterFractalDlg::kKind), 1);
    const VQ::FractalSettings changed = settings;
    auto load = [&](const char* name) {
        QTimer::singleShot(0, &d, [&, name] {
            auto* files = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(files, nullptr);
            auto* names = Find<QComboBox>(*files, CParamFileIODlg::kNames);
            ASSERT_EQ(names->count(), 2);
            EXPECT_EQ(names->itemText(0), "MINE");
            names->lineEdit()->setText(name);
            QTest::mouseClick(Find<QPushButton>(*files, CParamFileIODlg::kLoad), Qt::LeftButton);
        });
        d.OnParameterFiles();
    };
    load("other");
    EXPECT_EQ(settings.kind, changed.kind);
    EXPECT_EQ(settings.x0, changed.x0);
    load("mine");
    EXPECT_EQ(settings.kind, 6);
    EXPECT_EQ(settings.maxIterations, 77);
    EXPECT_EQ(settings.constantRe, saved.constantRe);
    EXPECT_EQ(Find<QLineEdit>(d, FilterFractalDlg::kIterations)->text(), "77");
    EXPECT_TRUE(Find<QLineEdit>(d, FilterFractalDlg::kConstantRe)->isEnabled());
    EXPECT_EQ(Find<QComboBox>(d, FilterFractalDlg::kKind)->currentIndex(), 6);
}

}  // namespace fractal_dlg_test
