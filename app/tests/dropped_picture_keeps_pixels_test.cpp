// A photo dropped on a CD label keeps its own pixels: the fit into the label,
// Arrange > scale and the size reset move the picture's corners only, and the
// print draws the picture from its own pixels at the printer's resolution.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>

#include "app/tests/app_test_support.h"
#include "dialogs/arrange_dlgs.h"
#include "app/commands/arrange_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "sheets/label_printing.h"
#include "sheets/placed_sheet.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace dropped_picture_keeps_pixels_test {

using namespace app_testing;

constexpr int kPictureWidth = 4000, kPictureHeight = 3000;
constexpr int kRasterDpi = 600;
constexpr double kDesignDpi = 180.0;  // the label's own pixels
// At 180 pixels an inch the waves fold over to a longer period; at the
// print's 300 they stay.
constexpr double kWavePeriod = 8.0;

// Fine vertical waves, 8 pixels a period: kept at the print's resolution,
// all but gone at the label's 180 pixels an inch.
QImage WavePicture() {
    QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    for (int y = 0; y < kPictureHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < kPictureWidth; ++x) {
            const int v = static_cast<int>(127.5 + 120.0 * std::sin(x * 2.0 * M_PI / kWavePeriod));
            row[x] = qRgb(v, v, 255 - v);
        }
    }
    return picture;
}

// How strongly a rectangle shows vertical waves of the given period (in
// pixels): the amplitude of its column profile at that period, the best
// within 5 % of it.
double WaveAmplitude(const QImage& image, const QRect& r, double period) {
    std::vector<double> profile(static_cast<std::size_t>(r.width()), 0.0);
    double mean = 0;
    for (int x = 0; x < r.width(); ++x) {
        for (int y = r.top(); y <= r.bottom(); ++y) profile[x] += qGray(image.pixel(r.left() + x, y));
        profile[x] /= r.height();
        mean += profile[x];
    }
    mean /= r.width();
    double best = 0;
    for (double p = period * 0.95; p <= period * 1.05; p += period * 0.002) {
        double re = 0, im = 0;
        for (int x = 0; x < r.width(); ++x) {
            re += (profile[x] - mean) * std::cos(2 * M_PI * x / p);
            im += (profile[x] - mean) * std::sin(2 * M_PI * x / p);
        }
        best = std::max(best, 2 * std::hypot(re, im) / r.width());
    }
    return best;
}

class DroppedPictureKeepsPixels : public ShellTest {
protected:
    void StartOnDisc() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        const std::unique_ptr<LFBaseData> sheet = ShippedSheet(0, "MW-CD01");
        ASSERT_NE(sheet, nullptr);
        PlaceSheet(*sheet);
        Frame().resize(900, 700);
        Frame().show();
        ASSERT_TRUE(WavePicture().save(QString::fromStdString((DocsDir() / "photo.png").string()), "PNG"));
        Frame().OnDropFile(Sys(DocsDir() / "photo.png"));
        Render();
    }
    VQ::FStroke::Basis* Shapes() { return VectorContent(Frame().CurrentLabelRecord()->tree->GetChild(2)); }
    VQ::FStroke::UnitMesh* PictureMesh() {
        for (VQ::FStroke::Base* b = Shapes()->First(); b; b = Shapes()->After(b))
            if (b->Kind() == VQ::FStroke::KindUnitMesh) return static_cast<VQ::FStroke::UnitMesh*>(b);
        return nullptr;
    }
    // Width and height the picture shows at, in label pixels.
    QSizeF Shown() {
        VQ::TmpPoint<float> q[4];
        EXPECT_EQ(PictureMesh()->GetFrameCorners(q, 0), 4);
        return QSizeF(std::hypot(q[1].x - q[0].x, q[1].y - q[0].y), std::hypot(q[2].x - q[1].x, q[2].y - q[1].y));
    }
    void ScaleByPercent(int percent) {
        Frame().arrangeDialogRun = [percent](QDialog& dialog) {
            auto* zoom = dynamic_cast<CArrangeZoonDlg*>(&dialog);
            EXPECT_NE(zoom, nullptr);
            if (!zoom) return false;
            dialog.show();
            dialog.findChild<QCheckBox*>(QString::number(CArrangeZoonDlg::kKeepAspect))->setChecked(false);
            for (int id : {CArrangeZoonDlg::kWidthPercent, CArrangeZoonDlg::kHeightPercent})
                dialog.findChild<QLineEdit*>(QString::number(id))->setText(QString::number(percent));
            dialog.accept();
            return dialog.result() == QDialog::Accepted;
        };
        ASSERT_TRUE(Frame().RunCommand(cmd::kScaleByRatio));
        Frame().arrangeDialogRun = nullptr;
    }
};

// The fit into the label leaves one picture object of 4000 x 3000; 25 % and
// back to 100 % through Arrange > scale, and the size reset, keep it, so the
// label written out holds the picture once at its own size.
TEST_F(DroppedPictureKeepsPixels, FitScaleAndResetKeepThePicture) {
    StartOnDisc();
    const VQ::FBitmap* tree = Frame().CurrentLabelRecord()->tree;
    std::vector<VQ::FStroke::Bitmap*> pictures = LabelPictures();
    ASSERT_EQ(pictures.size(), 1u) << "the picture is held once";
    VQ::FStroke::Bitmap* object = pictures[0];
    VQ::FBitmap* pixels = object->Picture();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width, kPictureWidth);
    EXPECT_EQ(pixels->height, kPictureHeight);
    const QSizeF fitted = Shown();
    EXPECT_LE(fitted.width(), tree->width + 1.0) << "fitted into the label";
    EXPECT_NEAR(fitted.width() / fitted.height(), 4.0 / 3.0, 0.01);

    ScaleByPercent(25);
    EXPECT_NEAR(Shown().width(), fitted.width() / 4, 1.0);
    ScaleByPercent(400);
    EXPECT_NEAR(Shown().width(), fitted.width(), 1.0);
    ASSERT_EQ(LabelPictures().size(), 1u);
    EXPECT_EQ(LabelPictures()[0], object);
    EXPECT_EQ(object->Picture(), pixels);
    // The original pixels, sample by sample along a row.
    const QImage original = WavePicture();
    for (int x = 0; x < kPictureWidth; x += 37) {
        VQ::FColor colour;
        ASSERT_NE(pixels->GetColorAt({x, 1500}, colour), 0);
        EXPECT_NEAR(colour.rgb.red >> 8, qRed(original.pixel(x, 1500)), 1) << x;
    }

    // "Reset picture size": the picture's own size in label pixels, the
    // same object and pixels.
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kKeepShape));
    ASSERT_TRUE(Frame().RunCommand(cmd::kKeepShape));
    const float r = pixels->scale > 0.0f && tree->scale > 0.0f ? tree->scale / pixels->scale : 1.0f;
    EXPECT_NEAR(Shown().width(), std::floor(kPictureWidth * r), 1.0);
    EXPECT_NEAR(Shown().height(), std::floor(kPictureHeight * r), 1.0);
    ASSERT_EQ(LabelPictures().size(), 1u);
    EXPECT_EQ(LabelPictures()[0]->Picture(), pixels);
}

// File > print to the PDF fallback, rasterised at 600 dpi: the waves are
// there as strongly as in the picture resized to the printed size, far more
// than in a copy of the label's 180 pixels an inch.
TEST_F(DroppedPictureKeepsPixels, ThePrintHoldsThePicturesOwnDetail) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) missing";
    StartOnDisc();
    const QSizeF fitted = Shown();  // label pixels at 180 an inch
    std::filesystem::remove(PdfFallbackPath());
    WhenModal<QPrintDialog>([](QPrintDialog& dialog) { dialog.accept(); });
    ASSERT_TRUE(Frame().RunCommand(cmd::kFilePrint));
    const std::string pdf = PdfFallbackPath();
    ASSERT_TRUE(std::filesystem::exists(pdf)) << pdf;
    QProcess poppler;
    const QString prefix = QString::fromStdString((Root() / "photo").string());
    poppler.start("pdftoppm", {"-r", QString::number(kRasterDpi), "-png", QString::fromStdString(pdf), prefix});
    ASSERT_TRUE(poppler.waitForFinished(120000));
    QDir dir(QString::fromStdString(Root().string()));
    const QStringList pages = dir.entryList({"photo-*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(pages.size(), 1);
    const QImage page = QImage(dir.filePath(pages[0])).convertToFormat(QImage::Format_RGB32);

    // A box on the disc between its hole and its edge, above the centre.
    const auto* placed = dynamic_cast<const LFCDData*>(Frame().LabelSheet()->placedSheet);
    ASSERT_NE(placed, nullptr);
    const LabelRect& label = *placed->rects[0];
    const double px = kRasterDpi / 25.4;
    const QRect box(int((label.x + label.width / 2 - 10) * px), int((label.y + label.height / 2 - 38) * px),
                    int(20 * px), int(8 * px));
    page.copy(box).save(QString(APP_TEST_OUTPUT_DIR) + "/dropped_photo_print_600dpi.png");
    // The waves' period on the 600-dpi page.
    const double period = kWavePeriod * fitted.width() / kDesignDpi * kRasterDpi / kPictureWidth;
    const double printed = WaveAmplitude(page, box, period);

    // The picture resized once to the print's 300 dpi and once to the label's
    // 180 pixels an inch, both brought to 600 dpi.
    const QImage original = WavePicture();
    const double inchesWide = fitted.width() / kDesignDpi;
    const auto resampled = [&](double dpi) {
        const QImage down = original.scaledToWidth(int(inchesWide * dpi), Qt::SmoothTransformation);
        return down.scaledToWidth(int(inchesWide * kRasterDpi), Qt::SmoothTransformation);
    };
    const QImage atPrint = resampled(300), atDesign = resampled(kDesignDpi);
    const QRect middle(atPrint.width() / 2 - box.width() / 2, atPrint.height() / 4, box.width(), box.height());
    atDesign.copy(middle).save(QString(APP_TEST_OUTPUT_DIR) + "/dropped_photo_180dpi_copy.png");
    const double printWaves = WaveAmplitude(atPrint, middle, period);
    const double designWaves = WaveAmplitude(atDesign, middle, period);
    EXPECT_GT(printWaves, designWaves * 3) << "the waves need more than 180 pixels an inch";
    // A picture kept at 180 pixels an inch printed them at about 8.6.
    EXPECT_GT(printed, designWaves * 1.5) << printed << " printed, " << designWaves << " at 180 dpi";
    EXPECT_GT(printed, printWaves * 0.4) << printed << " printed, " << printWaves << " resized to the print";
}

}  // namespace dropped_picture_keeps_pixels_test
