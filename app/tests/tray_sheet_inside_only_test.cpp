// A disc tray sheet prints only inside its labels whatever the print setting
// says: the rule's texts come from the shipped "Env\Print.INI". Printed from
// the menu into the PDF fallback and rasterised.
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

namespace tray_sheet_inside_only_test {

using namespace app_testing;

constexpr int kDpi = 150;
constexpr double kPxPerMm = kDpi / 25.4;
constexpr QRgb kInk = 0x2040C0;

bool IsInk(QRgb c) {
    return std::abs(qRed(c) - qRed(kInk)) < 40 && std::abs(qGreen(c) - qGreen(kInk)) < 40 &&
           std::abs(qBlue(c) - qBlue(kInk)) < 40;
}

class TraySheetInsideOnly : public ShellTest {
protected:
    // The shipped two-disc sheet under another number, every label's
    // background (bleed included) in the ink colour, printed with inside
    // only off; the page rasterised.
    QImage PrintedAs(const char* number) {
        std::unique_ptr<LFBaseData> sheet = ShippedSheet(0, "MW-CD01");
        EXPECT_NE(sheet, nullptr);
        if (!sheet) return {};
        sheet->sheetNumber.Assign(number);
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
        PrintAdjustment adjustment = Frame().State().PrintAdjust();
        adjustment.insideOnly = 0;
        Frame().State().SetPrintAdjust(adjustment);

        std::filesystem::remove(PdfFallbackPath());
        WhenModal<QPrintDialog>([](QPrintDialog& dialog) { dialog.accept(); });
        EXPECT_TRUE(Frame().RunCommand(cmd::kFilePrint));
        const std::string pdf = PdfFallbackPath();
        EXPECT_TRUE(std::filesystem::exists(pdf)) << pdf;
        QProcess poppler;
        const QString prefix = QString::fromStdString((Root() / number).string());
        poppler.start("pdftoppm", {"-r", QString::number(kDpi), "-png", QString::fromStdString(pdf), prefix});
        EXPECT_TRUE(poppler.waitForFinished(60000));
        QDir dir(QString::fromStdString(Root().string()));
        const QStringList pages = dir.entryList({QString(number) + "-*.png"}, QDir::Files, QDir::Name);
        if (pages.size() != 1) {
            ADD_FAILURE() << "pages: " << pages.size();
            return {};
        }
        return QImage(dir.filePath(pages[0])).convertToFormat(QImage::Format_RGB32);
    }
};

// The tray sheet leaves the corners of each label's bleed box and the hole
// unprinted; the same sheet under its own number prints them.
TEST_F(TraySheetInsideOnly, TheTraySheetPrintsInsideItsDiscsOnly) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) missing";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    for (const char* number : {"MW-TRAY01", "MW-KIT01", "MW-CD01"}) {
        SCOPED_TRACE(number);
        const bool tray = std::string(number) != "MW-CD01";
        const QImage page = PrintedAs(number);
        ASSERT_FALSE(page.isNull());
        page.scaled(page.size() / 2).save(QString(APP_TEST_OUTPUT_DIR) + "/tray_sheet_" + number + ".png");
        const auto* placed = dynamic_cast<const LFCDData*>(Frame().LabelSheet()->placedSheet);
        ASSERT_NE(placed, nullptr);
        for (int i = 0; i < placed->rects.Count(); ++i) {
            const LabelRect& r = *placed->rects[i];
            const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
            const auto at = [&](double mx, double my) { return page.pixel(int(mx * kPxPerMm), int(my * kPxPerMm)); };
            // A corner of the bleed box, the hole, and the ring between.
            EXPECT_EQ(IsInk(at(r.x + 1, r.y + 1)), !tray) << "label " << i;
            EXPECT_EQ(IsInk(at(cx, cy)), !tray) << "label " << i;
            EXPECT_TRUE(IsInk(at(cx, cy - r.width / 2 + 8))) << "label " << i;
        }
    }
}

}  // namespace tray_sheet_inside_only_test
