// Disc labels are discs: a shipped 12 cm and 8 cm sheet printed from the menu
// into the PDF fallback and rasterised. With inside only, no ink lies outside
// the disc or inside its hole and the edges are where the sheet puts them;
// without it the label prints with its bleed square, also in place. The label
// image in the editor and the whole-sheet display show the disc too.
#include <QDir>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "sheets/label_printing.h"
#include "sheets/paper_data.h"
#include "sheets/placed_sheet.h"
#include "sheets/sheet_catalogue.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace disc_label_print_test {

using namespace app_testing;

constexpr int kDpi = 300;  // the PDF fallback's resolution
constexpr double kPxPerMm = kDpi / 25.4;
constexpr double kEdgeMm = 0.2;  // how far from the sheet's geometry an edge may lie
constexpr QRgb kInk = 0x2040C0;

bool IsWhite(QRgb c) { return qRed(c) > 215 && qGreen(c) > 215 && qBlue(c) > 215; }
bool IsInk(QRgb c) {
    return std::abs(qRed(c) - qRed(kInk)) < 40 && std::abs(qGreen(c) - qGreen(kInk)) < 40 &&
           std::abs(qBlue(c) - qBlue(kInk)) < 40;
}
// An edge lies where the ink is half on: smoothed edge pixels count for the
// side they are nearer.
bool MostlyInk(QRgb c) { return 255 - qRed(c) > (255 - qRed(kInk)) / 2; }

struct DiscCase {
    const char* sheet;  // section of the shipped CD_DVD.MLS
    int labels;
    float diameter;  // disc and hole, millimetres
    float hole;
    bool insideOnly;
};

class DiscLabelPrint : public ShellTest, public ::testing::WithParamInterface<DiscCase> {
protected:
    // The shipped sheet of that section, set up in the frame, every label's
    // background (bleed included) painted in the ink colour.
    void StartOnShippedSheet(const char* section) {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        const std::unique_ptr<LFBaseData> sheet = ShippedSheet(0, section);
        ASSERT_NE(sheet, nullptr) << section;
        PlaceSheet(*sheet);
        CLabelFormData* model = Frame().LabelSheet();
        VQ::ChannelValues v;
        v.count = 3;
        v.values[0] = static_cast<std::uint16_t>(qRed(kInk) * 257);
        v.values[1] = static_cast<std::uint16_t>(qGreen(kInk) * 257);
        v.values[2] = static_cast<std::uint16_t>(qBlue(kInk) * 257);
        for (int i = 0; i < model->LabelCount(); ++i) {
            VQ::FBitmap* tree = model->GetLabel(i)->tree;
            for (int y = 0; y < tree->height; ++y) tree->GetChild(0)->FillRow({0, y}, tree->width, v, true);
        }
        Frame().View()->RepaintAll();
    }

    QImage PrintedPage() {
        std::filesystem::remove(PdfFallbackPath());
        WhenModal<QPrintDialog>([](QPrintDialog& dialog) { dialog.accept(); });
        EXPECT_TRUE(Frame().RunCommand(cmd::kFilePrint));
        const std::string pdf = PdfFallbackPath();
        EXPECT_TRUE(std::filesystem::exists(pdf)) << pdf;
        // The user is told where the file went.
        const std::vector<std::string> boxes = HostBoxes();
        EXPECT_TRUE(!boxes.empty() && boxes.back().find(pdf) != std::string::npos);
        QProcess poppler;
        const QString prefix = QString::fromStdString((Root() / "disc").string());
        poppler.start("pdftoppm", {"-r", QString::number(kDpi), "-png", QString::fromStdString(pdf), prefix});
        EXPECT_TRUE(poppler.waitForFinished(60000));
        QDir dir(QString::fromStdString(Root().string()));
        const QStringList pages = dir.entryList({"disc-*.png"}, QDir::Files, QDir::Name);
        if (pages.size() != 1) {
            ADD_FAILURE() << "pages: " << pages.size();
            return {};
        }
        return QImage(dir.filePath(pages[0])).convertToFormat(QImage::Format_RGB32);
    }
};

// Where each pixel of a label's bleed box must be: ink, paper or either (on
// an edge). Counts the pixels that break it and finds the outer edge on the
// row through the centre.
struct LabelCheck {
    int wrongInk = 0, missingInk = 0;
    double leftEdgeMm = -1, rightEdgeMm = -1;
};

LabelCheck CheckLabel(const QImage& page, const LabelRect& r, const DiscCase& c) {
    LabelCheck out;
    const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
    const double radius = c.diameter / 2.0, hole = c.hole / 2.0;
    const int x0 = int((r.x - r.bleed - 1) * kPxPerMm), x1 = int((r.x + r.width + r.bleed + 1) * kPxPerMm);
    const int y0 = int((r.y - r.bleed - 1) * kPxPerMm), y1 = int((r.y + r.height + r.bleed + 1) * kPxPerMm);
    for (int y = std::max(y0, 0); y < std::min(y1, page.height()); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, page.width()); ++x) {
            const double mx = (x + 0.5) / kPxPerMm, my = (y + 0.5) / kPxPerMm;
            bool inkHere = false, paperHere = false;
            if (c.insideOnly) {
                const double d = std::hypot(mx - cx, my - cy);
                inkHere = d < radius - kEdgeMm && d > hole + kEdgeMm;
                paperHere = d > radius + kEdgeMm || d < hole - kEdgeMm;
            } else {
                const double dx = std::abs(mx - cx) - (r.width / 2.0 + r.bleed);
                const double dy = std::abs(my - cy) - (r.height / 2.0 + r.bleed);
                inkHere = dx < -kEdgeMm && dy < -kEdgeMm;
                paperHere = dx > kEdgeMm || dy > kEdgeMm;
            }
            const QRgb p = page.pixel(x, y);
            if (inkHere && !MostlyInk(p)) ++out.missingInk;
            if (paperHere && MostlyInk(p)) ++out.wrongInk;
        }
    const int row = int(cy * kPxPerMm);
    for (int x = std::max(x0, 0); x < std::min(x1, page.width()); ++x)
        if (MostlyInk(page.pixel(x, row))) {
            out.leftEdgeMm = x / kPxPerMm;
            break;
        }
    for (int x = std::min(x1, page.width()) - 1; x >= std::max(x0, 0); --x)
        if (MostlyInk(page.pixel(x, row))) {
            out.rightEdgeMm = (x + 1) / kPxPerMm;
            break;
        }
    return out;
}

TEST_P(DiscLabelPrint, PrintsTheDiscWhereTheSheetPutsIt) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) missing";
    const DiscCase c = GetParam();
    StartOnShippedSheet(c.sheet);
    CLabelFormData* model = Frame().LabelSheet();
    ASSERT_EQ(model->LabelCount(), c.labels);
    PrintAdjustment adjustment = Frame().State().PrintAdjust();
    adjustment.insideOnly = c.insideOnly ? 1 : 0;
    Frame().State().SetPrintAdjust(adjustment);
    const QImage page = PrintedPage();
    ASSERT_FALSE(page.isNull());
    const std::string name = std::string("disc_print_") + c.sheet + (c.insideOnly ? "_inside.png" : "_all.png");
    page.scaled(page.size() / 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(QString::fromStdString((std::filesystem::path(APP_TEST_OUTPUT_DIR) / name).string()));

    const auto* placed = dynamic_cast<const LFCDData*>(model->placedSheet);
    ASSERT_NE(placed, nullptr);
    for (int i = 0; i < placed->rects.Count(); ++i) {
        const LabelRect& r = *placed->rects[i];
        ASSERT_FLOAT_EQ(r.width, c.diameter);
        ASSERT_FLOAT_EQ(r.hole, c.hole);
        const LabelCheck check = CheckLabel(page, r, c);
        EXPECT_EQ(check.wrongInk, 0) << "label " << i;
        EXPECT_EQ(check.missingInk, 0) << "label " << i;
        const double outer = c.insideOnly ? 0 : r.bleed;
        EXPECT_NEAR(check.leftEdgeMm, r.x - outer, kEdgeMm) << "label " << i;
        EXPECT_NEAR(check.rightEdgeMm, r.x + r.width + outer, kEdgeMm) << "label " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sheets, DiscLabelPrint,
                         ::testing::Values(DiscCase{"MW-CD01", 2, 117, 41, true}, DiscCase{"MW-CD01", 2, 117, 41, false},
                                           DiscCase{"MW-CD05", 6, 78, 22, true}, DiscCase{"MW-CD05", 6, 78, 22, false}),
                         [](const ::testing::TestParamInfo<DiscCase>& info) {
                             return std::string(info.param.sheet).substr(3) +
                                    (info.param.insideOnly ? "_InsideOnly" : "_Whole");
                         });

// The label image switch shows the disc in the editor and on the whole sheet:
// paper in the corner of the bleed box, ink just inside the edge.
TEST_F(DiscLabelPrint, TheLabelImageShowsTheDisc) {
    StartOnShippedSheet("MW-CD01");
    Frame().resize(900, 900);
    if (!Frame().LabelSheet()->clipLayerVisible) {
        ASSERT_TRUE(Frame().RunCommand(cmd::kViewLabelImage));
    }
    ASSERT_TRUE(Frame().LabelSheet()->clipLayerVisible);
    Render();
    QImage grab = GrabView();
    grab.save(QString::fromStdString((std::filesystem::path(APP_TEST_OUTPUT_DIR) / "disc_label_image.png").string()));
    const LabelViewLayout& layout = Frame().View()->Layout();
    const VQ::FBitmap* tree = Frame().LabelSheet()->GetLabel(0)->tree;
    const auto at = [&](double fx, double fy) {
        return grab.pixel(layout.OriginX() + int(tree->width * fx * layout.appliedZoom),
                          layout.OriginY() + int(tree->height * fy * layout.appliedZoom));
    };
    // 2 mm bleed of 121 mm: the disc's edge lies 0.0165 of the box in.
    EXPECT_TRUE(IsWhite(at(0.08, 0.08)));
    EXPECT_TRUE(IsInk(at(0.5, 0.04)));
    EXPECT_TRUE(IsWhite(at(0.5, 0.5)));  // the hole
    EXPECT_TRUE(IsInk(at(0.5, 0.25)));

    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    CPaperData* paper = Frame().View()->WholeSheetPicture();
    ASSERT_NE(paper, nullptr);
    Render();
    Frame().View()->DrawVisibleArea(5000, true);
    grab = GrabView();
    grab.save(QString::fromStdString((std::filesystem::path(APP_TEST_OUTPUT_DIR) / "disc_whole_sheet.png").string()));
    for (int i = 0; i < paper->Count(); ++i) {
        const PaperRect& r = paper->Rect(i);
        const int w = r.right - r.left, h = r.bottom - r.top;
        EXPECT_TRUE(IsWhite(grab.pixel(r.left + w * 8 / 100, r.top + h * 8 / 100))) << i;
        EXPECT_TRUE(IsInk(grab.pixel(r.left + w / 2, r.top + h / 4))) << i;
        EXPECT_TRUE(IsWhite(grab.pixel(r.left + w / 2, r.top + h / 2))) << i;
    }
}

}  // namespace disc_label_print_test
