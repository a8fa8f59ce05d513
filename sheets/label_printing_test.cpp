// Printing through the real print path into a PDF, rasterised with poppler's
// pdftoppm at the printer's resolution and compared with the whole-sheet
// picture of the same sheet at the same scale: labels in place, colours
// kept, offsets moving every label, copies counted once, start positions.
#include "sheets/label_printing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "document/safe_save.h"
#include "platform/cp932.h"
#include "platform/testing/file_size_limit.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "sheets/paper_data.h"
#include "sheets/print_texts.h"
#include "sheets/testing/print_test_env.h"

namespace label_printing_test {

using namespace print_testing;

// One resolution serves the PDF printer, pdftoppm's rasterising and the sheet picture, so a
// printed pixel and a picture pixel cover the same spot of paper; A4 then comes to 826 by 1169
// pixels (210 / 25.4 * 100 = 826.7, 297 / 25.4 * 100 = 1169.3).
constexpr int kDpi = 100;

class LabelPrintingTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        // Without pdftoppm no printed page can be turned into an image, so every test of the
        // fixture is skipped rather than failed.
        if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) missing";
        // The process id keeps concurrent runs out of each other's PDFs and PNGs; TearDown removes
        // the folder with all it holds.
        folder_ = std::filesystem::temp_directory_path() / ("label_printing_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        PrintTest::TearDown();
    }

    // Prints the sheet into a PDF at kDpi and answers its pages as images.
    std::vector<QImage> PrintToPdf(CLabelFormData* sheet, const PrintAdjustment& adjustment, const PrintRun& run,
                                   const char* name) {
        // The name is both the PDF's stem and the prefix of its PNG pages, so two prints in one
        // test ("plain" and "shifted") never mix their pages.
        const std::filesystem::path pdf = folder_ / (std::string(name) + ".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        printer.setResolution(kDpi);
        // Full page with zero margins puts the paper's corner at page pixel (0, 0), which is what
        // ExpectSamePlaces assumes when it shifts the picture by 5.
        printer.setFullPage(true);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The expected count is copies times pages: {1, 1, 3} must answer 3 and {1, 2, 1} must
        // answer 2.
        EXPECT_EQ(PrintLabelSheet(sheet, adjustment, printer, run, {}), run.copies * (run.toPage - run.fromPage + 1));
        QProcess poppler;
        const QString prefix = QString::fromStdString((folder_ / name).string());
        // pdftoppm writes one PNG per page as "<prefix>-<page>.png" at the same resolution as the
        // printer.
        poppler.start("pdftoppm", {"-r", QString::number(kDpi), "-png", QString::fromStdString(pdf.string()), prefix});
        // A print that hangs fails the expectation after 60 s, and the test goes on with whatever
        // pages exist.
        EXPECT_TRUE(poppler.waitForFinished(60000));
        std::vector<QImage> pages;
        QDir dir(QString::fromStdString(folder_.string()));
        // Name order puts the page files in page order, so pages[0] is the first printed page.
        for (const QString& file : dir.entryList({QString(name) + "-*.png"}, QDir::Files, QDir::Name))
            pages.push_back(QImage(dir.filePath(file)).convertToFormat(QImage::Format_RGB32));
        return pages;
    }

    std::filesystem::path folder_;
};

// The whole-sheet picture at the printer's scale: the paper at (5, 5).
QImage SheetPicture(CLabelFormData* sheet, int pageIndex, bool honourFlags) {
    CPaperData paper;
    EXPECT_TRUE(paper.BuildLabelImages(sheet, true, true, true, pageIndex, honourFlags, false));
    // Ten pixels beyond A4 leave a 5-pixel margin on each side: 826 + 10 = 836 wide and 1169 + 10
    // = 1179 high.
    const int w = static_cast<int>(210 / 25.4 * kDpi) + 10, h = static_cast<int>(297 / 25.4 * kDpi) + 10;
    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(w, h));
    VQ::FBitmap* target = VQ::NewRGBLayer(w, h, false, false, 8);
    root->AddChild(target, true);
    paper.DrawToBitmap(target, QRect(0, 0, w, h));
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            VQ::ChannelValues v;
            target->GetPixel({x, y}, v);
            // The high byte of each channel value becomes the 8-bit colour, e.g. 0xFFFF gives
            // 0xFF.
            image.setPixel(x, y, qRgb(v.values[0] >> 8, v.values[1] >> 8, v.values[2] >> 8));
        }
    return image;
}

// The first x along row y (from x0 rightwards) that is not white.
int FirstInk(const QImage& image, int x0, int y) {
    // Answers -1 when the whole rest of the row is within 40 of white; the tolerance lets light
    // antialiasing count as paper.
    for (int x = x0; x < image.width(); ++x)
        if (!Near(PixelAt(image, x, y), kInkWhite, 40)) return x;
    return -1;
}
// The same scan as FirstInk, but down column x from y0; -1 when the column stays white.
int FirstInkDown(const QImage& image, int x, int y0) {
    for (int y = y0; y < image.height(); ++y)
        if (!Near(PixelAt(image, x, y), kInkWhite, 40)) return y;
    return -1;
}

// Every item's label edges and inner colours agree between the printed page
// and the sheet picture (whose paper lies at (5, 5)).
void ExpectSamePlaces(const CPrintData& job, const QImage& page, const QImage& picture) {
    for (PrintItem* item : job.items) {
        // Cells before the start position print nothing on the first page.
        if (!item->labelTree || (item->serial != kNoSerial && item->serial < 0)) continue;
        // The label's centre row and column give the scan lines that cross its left and top edges.
        const int cy = (item->top + item->bottom) / 2, cx = (item->left + item->right) / 2;
        // The page scan starts 20 px left of the label (not below 0); the picture scan starts at
        // left - 15, the same paper spot moved by the picture's 5-pixel margin, and its answer is
        // moved back by 5. E.g. left = 100: page from x 80, picture from x 85. Edges may differ by
        // 2 px.
        EXPECT_NEAR(FirstInk(page, std::max(item->left - 20, 0), cy), FirstInk(picture, item->left - 15, cy + 5) - 5, 2);
        // Same comparison down the centre column for the label's top edge.
        EXPECT_NEAR(FirstInkDown(page, cx, std::max(item->top - 20, 0)), FirstInkDown(picture, cx + 5, item->top - 15) - 5,
                    2);
        // Samples a 4 by 4 grid at 1/8, 3/8, 5/8 and 7/8 of the label, e.g. a label from x 100 to
        // 180 is sampled at 110, 130, 150 and 170.
        for (int fx = 1; fx < 8; fx += 2)
            for (int fy = 1; fy < 8; fy += 2) {
                const int x = item->left + (item->right - item->left) * fx / 8;
                const int y = item->top + (item->bottom - item->top) * fy / 8;
                // A colour may differ by up to 24 from the picture's pixel at the same paper spot
                // (x + 5, y + 5); the message gives both colours in hex.
                EXPECT_TRUE(Near(PixelAt(page, x, y), PixelAt(picture, x + 5, y + 5), 24))
                    << x << "," << y << " " << std::hex << PixelAt(page, x, y) << " " << PixelAt(picture, x + 5, y + 5);
            }
    }
}

// Builds the job at the PDF printer's resolution and A4 size, so the items' rectangles are in the
// printed page's pixels; the result owns the CPrintData.
std::unique_ptr<CPrintData> Job(CLabelFormData* sheet, const PrintAdjustment& adjustment) {
    PrinterGeometry g;
    g.resolutionX = g.resolutionY = kDpi;
    g.pageWidth = static_cast<int>(210 / 25.4 * kDpi);
    g.pageHeight = static_cast<int>(297 / 25.4 * kDpi);
    return std::unique_ptr<CPrintData>(BeginPrinting(sheet, adjustment, g, {}));
}

TEST_F(LabelPrintingTest, AFreeSheetPrintsAsTheSheetPictureShowsIt) {
    auto sheet = MakeFreeSheet();
    const std::vector<QImage> pages = PrintToPdf(sheet.get(), {}, {1, 1, 1}, "free");
    ASSERT_EQ(pages.size(), 1u);
    SaveImage(pages[0], "label_printing_free.png");
    const QImage picture = SheetPicture(sheet.get(), 0, false);
    SaveImage(picture, "label_printing_free_picture.png");
    // The free sheet's picture is taken with honourFlags false and compared item by item.
    ExpectSamePlaces(*Job(sheet.get(), {}), pages[0], picture);
}

TEST_F(LabelPrintingTest, ASidewaysGridPrintsTurnedLabelsInTheirCells) {
    auto sheet = MakeGridSheet(3, 4, 1);
    PreparePrinting(sheet.get());
    const std::vector<QImage> pages = PrintToPdf(sheet.get(), {}, {1, 1, 1}, "sideways");
    ASSERT_EQ(pages.size(), 1u);
    SaveImage(pages[0], "label_printing_sideways.png");
    auto job = Job(sheet.get(), {});
    // The first cell's turn must be 1 on this grid, so the comparison really covers turned labels.
    EXPECT_EQ(job->items[0]->turn, 1);
    ExpectSamePlaces(*job, pages[0], SheetPicture(sheet.get(), 0, false));
}

TEST_F(LabelPrintingTest, AnOffsetMovesEveryLabelByItsDevicePixels) {
    auto sheet = MakeFreeSheet();
    const PrintAdjustment moved{2.0f, -1.0f, 100, 100, 0, 0};
    const QImage plain = PrintToPdf(sheet.get(), {}, {1, 1, 1}, "plain").at(0);
    const QImage shifted = PrintToPdf(sheet.get(), moved, {1, 1, 1}, "shifted").at(0);
    // The job is built without the adjustment, so item rectangles are the unshifted places;
    // starting scans 20 px before them still catches labels moved up by 4 or right by 8.
    auto job = Job(sheet.get(), {});
    // 2 mm at 100 dpi is 7.87 pixels, -1 mm is -3.94: 7 or 8, and -3 or -4.
    for (PrintItem* item : job->items) {
        const int cy = (item->top + item->bottom) / 2, cx = (item->left + item->right) / 2;
        // dx is how far the left edge moved between the two prints, measured along the same row.
        const int dx = FirstInk(shifted, item->left - 20, cy) - FirstInk(plain, item->left - 20, cy);
        const int dy = FirstInkDown(shifted, cx + 10, item->top - 20) - FirstInkDown(plain, cx + 10, item->top - 20);
        EXPECT_TRUE(dx == 7 || dx == 8) << dx;
        EXPECT_TRUE(dy == -3 || dy == -4) << dy;
    }
}

TEST_F(LabelPrintingTest, CopiesGiveOnePagePerCopy) {
    auto sheet = MakeFreeSheet();
    // PrintToPdf also checks that the job answers 3 pages sent.
    EXPECT_EQ(PrintToPdf(sheet.get(), {}, {1, 1, 3}, "copies").size(), 3u);
}

TEST_F(LabelPrintingTest, AStartPositionLeavesTheFirstCellsOfPageOneEmpty) {
    auto sheet = MakeGridSheet(3, 4);
    // With start position 5 the first five cells of page one (i = 0 to 4) must stay white; the
    // other seven of the 3 by 4 grid and all twelve of page two print red.
    sheet->printStartPosition = 5;
    PreparePrinting(sheet.get());
    const std::vector<QImage> pages = PrintToPdf(sheet.get(), {}, {1, 2, 1}, "start");
    ASSERT_EQ(pages.size(), 2u);
    SaveImage(pages[0], "label_printing_start_page1.png");
    auto job = Job(sheet.get(), {});
    for (int i = 0; i < 12; ++i) {
        const PrintItem& cell = *job->items[i];
        // Sampled a quarter down each cell at its horizontal centre.
        const int x = (cell.left + cell.right) / 2, y = cell.top + (cell.bottom - cell.top) / 4;
        EXPECT_TRUE(Near(PixelAt(pages[0], x, y), i < 5 ? kInkWhite : kInkRed, 24)) << i;
        EXPECT_TRUE(Near(PixelAt(pages[1], x, y), kInkRed, 24)) << i;
    }
    // The preview's page pictures agree: blank cells on page 1 only.
    ExpectSamePlaces(*job, pages[0], SheetPicture(sheet.get(), 0, true));
}

TEST_F(LabelPrintingTest, WithoutPrintersTheDefaultIsAPdfOfTheSheetsPaper) {
    auto sheet = MakeFreeSheet();
    ::setenv("MARROWBY3_DOCUMENTS_DIR", folder_.c_str(), 1);
    // A default QPrinter is passed so ChoosePrinter decides the output; the documents folder was
    // pointed at folder_ above, so the fallback PDF lands there and is removed with it.
    QPrinter printer;
    // At 72 dpi the fallback's A4 is 595.3 pixels wide (210 / 25.4 * 72), checked within 1 below.
    const PrinterChoice choice = ChoosePrinter(printer, std::string(), sheet->placedSheet, 72);
    // On a machine with a printer the default is that printer and the fallback cannot be seen.
    if (choice == PrinterChoice::Printer) GTEST_SKIP() << "this machine has a printer";
    ASSERT_EQ(choice, PrinterChoice::PdfFallback);
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName().toStdString(), PdfFallbackPath());
    EXPECT_EQ(std::filesystem::path(PdfFallbackPath()).parent_path(), folder_);
    // The fallback makes the whole page printable, so the printing offset is 0.
    EXPECT_EQ(GeometryOf(printer).offsetX, 0);
    EXPECT_NEAR(GeometryOf(printer).pageWidth, 210 / 25.4 * 72, 1);
    EXPECT_EQ(ChoosePrinter(printer, "no such printer", sheet->placedSheet), PrinterChoice::UnknownPrinter);
    // An unknown name makes PrintDirect answer 1 and tell the user through one InfoBox call on the
    // host.
    EXPECT_EQ(PrintDirect(sheet.get(), {}, "no such printer"), 1);
    EXPECT_EQ(host.CallsOf("InfoBox").size(), 1u);
    // The default prints into the fallback PDF, which must exist afterwards.
    EXPECT_EQ(PrintDirect(sheet.get(), {}, std::string()), 0);
    EXPECT_TRUE(std::filesystem::exists(PdfFallbackPath()));
    ::unsetenv("MARROWBY3_DOCUMENTS_DIR");
}

// The print file is written aside and put in place whole: through a link
// the file it names is replaced and the link stays; a folder that is not
// there fails the print with its cause and leaves nothing behind.
TEST_F(LabelPrintingTest, APrintFileIsPutInPlaceOnlyWhenComplete) {
    namespace fs = std::filesystem;
    auto sheet = MakeFreeSheet();
    const auto print = [&](const fs::path& target, PrintOutcome& outcome) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(target.string()));
        printer.setResolution(36);
        // PrintRun{} prints one page once; the outcome is filled for the message checks.
        const int sent = PrintLabelSheet(sheet.get(), {}, printer, PrintRun{}, {}, &outcome);
        // The printer keeps the target's name after the job, not that of the file written aside.
        EXPECT_EQ(printer.outputFileName().toStdString(), target.string());
        return sent;
    };
    // Reads a file's first five bytes; an empty string when it cannot be opened.
    const auto head = [](const fs::path& file) {
        std::string bytes(5, '\0');
        std::FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) return std::string();
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        return bytes;
    };
    {
        std::FILE* f = std::fopen((folder_ / "real.pdf").c_str(), "wb");
        std::fputs("old", f);
        std::fclose(f);
    }
    // The link's target is relative, so it resolves inside folder_.
    fs::create_symlink("real.pdf", folder_ / "link.pdf");
    PrintOutcome outcome;
    EXPECT_EQ(print(folder_ / "link.pdf", outcome), 1);
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.pdf"));
    // The file behind the link now starts as a PDF instead of "old".
    EXPECT_EQ(head(folder_ / "real.pdf"), "%PDF-");
    // Only real.pdf and link.pdf remain: no file written aside is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
    // A print with nothing left out and no failure gives an empty message.
    EXPECT_TRUE(PrintOutcomeMessage(outcome, false).empty());

    // The same outcome is reused; a failing print into a folder that does not exist answers -1 and
    // records ENOENT.
    EXPECT_EQ(print(folder_ / "missing" / "x.pdf", outcome), -1);
    EXPECT_EQ(outcome.fileError, ENOENT);
    EXPECT_EQ(outcome.file, (folder_ / "missing" / "x.pdf").string());
    // The message's lines: the file in CP932, the print-failed text, then the cause.
    EXPECT_EQ(PrintOutcomeMessage(outcome, true), platform::Utf8ToCp932(outcome.file) + "\n" +
                                                      VQ::Texts::PrintFailed + "\n" + FileErrorCause(ENOENT));
    // The failed print did not create the missing folder.
    EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

// The print engine hears nothing of a write that fails (a full disk, the
// file size limit): the file it leaves short never replaces the old one,
// and the failure says why.
TEST_F(LabelPrintingTest, AFileLeftShortByAFailingWriteKeepsTheOldOne) {
    namespace fs = std::filesystem;
    auto sheet = MakeFreeSheet();
    const fs::path target = folder_ / "old.pdf";
    const std::string old(20000, 'o');
    // The old file is written before the limit is set, and at 20000 bytes it is larger than the
    // limit allows a new one to be.
    std::ofstream(target, std::ios::binary) << old;
    // Writes past 12,000 bytes of any file fail with EFBIG.
    platform::testing::FileSizeLimit limit(12000);
    // Without the limit the test would prove nothing, so it stops here.
    ASSERT_TRUE(limit.Set());
    const auto print = [&](PrintOutcome& outcome) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(target.string()));
        // At 150 dpi the PDF grows past 12,000 bytes, as the second print shows.
        printer.setResolution(150);
        return PrintLabelSheet(sheet.get(), {}, printer, PrintRun{}, {}, &outcome);
    };
    PrintOutcome outcome;
    const int sent = print(outcome);
    // Lifted straight after the print, so the checks and the second print write without it.
    limit.Lift();
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(outcome.fileError, EFBIG);
    // The message names the file, as every message of a file not written.
    EXPECT_EQ(outcome.file, target.string());
    EXPECT_EQ(PrintOutcomeMessage(outcome, true),
              platform::Utf8ToCp932(target.string()) + "\n" + VQ::Texts::PrintFailed + "\n" + FileErrorCause(EFBIG));
    std::ifstream in(target, std::ios::binary);
    // The old 20000 bytes are untouched.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
    // Only old.pdf remains: the short file written aside was removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);

    // Without the limit the same print is whole and replaces it.
    EXPECT_EQ(print(outcome), 1);
    // The new file is larger than the limit, so the first print must have run into it.
    EXPECT_GT(fs::file_size(target), 12000u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// A whole PDF passes; one cut anywhere, or with bytes lost before its
// table, or with its table or trailer damaged, does not.
TEST_F(LabelPrintingTest, OnlyAWholePdfPassesTheCheck) {
    namespace fs = std::filesystem;
    auto sheet = MakeFreeSheet();
    const fs::path whole = folder_ / "whole.pdf";
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(whole.string()));
        printer.setResolution(36);
        ASSERT_EQ(PrintLabelSheet(sheet.get(), {}, printer, PrintRun{}, {}), 1);
    }
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // table is where "xref" starts, just after its newline; trailer is the last "trailer".
    const std::size_t table = bytes.rfind("\nxref\n") + 1;
    const std::size_t trailer = bytes.rfind("trailer");
    ASSERT_GT(trailer, table);
    // Writes content as check.pdf and answers UnfinishedPdfError for a read-only descriptor of it.
    const auto check = [&](const std::string& content) {
        const fs::path file = folder_ / "check.pdf";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        const int fd = ::open(file.c_str(), O_RDONLY);
        const int error = UnfinishedPdfError(fd);
        ::close(fd);
        return error;
    };
    EXPECT_EQ(check(bytes), 0);
    std::string lost = bytes;
    // 4096 bytes gone from a third of the way in move the table away from the offset that
    // startxref gives.
    lost.erase(bytes.size() / 3, 4096);
    std::string badEntry = bytes;
    // One character 30 bytes into the table is changed between '9' and '8' (anything else becomes
    // '9'), so an entry no longer matches its object.
    badEntry[table + 30] = badEntry[table + 30] == '9' ? '8' : '9';
    std::string noTrailer = bytes;
    // Same length as "trailer", so every offset stays right and only the keyword is lost.
    noTrailer.replace(trailer, 7, "tracker");
    // Empty, cut in half, cut 3 bytes short of the end, cut at the trailer, bytes lost, a bad
    // entry, no trailer, and 20 bytes taken from the table's start.
    const std::string cases[] = {
        std::string(),
        bytes.substr(0, bytes.size() / 2),
        bytes.substr(0, bytes.size() - 3),
        bytes.substr(0, trailer),
        lost,
        badEntry,
        noTrailer,
        bytes.substr(0, table) + bytes.substr(table + 20),
    };
    // Every damaged case answers EIO: the disk has room and no size limit is set, so neither
    // ENOSPC nor EFBIG applies.
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(check(cases[i]), EIO) << i;
}

TEST_F(LabelPrintingTest, ThePrintDialogOffersPagesOnlyForGrids) {
    auto free = MakeFreeSheet();
    auto grid = MakeGridSheet(2, 2);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    {
        QPrintDialog dialog(&printer);
        ConfigurePrintDialog(dialog, PreparePrinting(free.get()));
        EXPECT_FALSE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
        // A free layout offers one page only, and no page range.
        EXPECT_EQ(dialog.maxPage(), 1);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "印刷");
    }
    QPrintDialog dialog(&printer);
    const PrintSetup setup = PreparePrinting(grid.get());
    ConfigurePrintDialog(dialog, setup);
    EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
    EXPECT_EQ(dialog.minPage(), 1);
    EXPECT_EQ(dialog.maxPage(), 65535);
    // Four copies and a range ending past 65535 are set as a dialog would leave them.
    printer.setCopyCount(4);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 70000);
    // The copies move into the run and the device is set back to 1; the range's end is cut to
    // 65535.
    const PrintRun run = TakePrintRun(printer, setup);
    EXPECT_EQ(run.copies, 4);
    EXPECT_EQ(printer.copyCount(), 1);
    EXPECT_EQ(run.fromPage, 2);
    EXPECT_EQ(run.toPage, 65535);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setCopyCount(1);
    // "All pages" of a grid prints its first page only: 1 to 1.
    const PrintRun all = TakePrintRun(printer, setup);
    EXPECT_EQ(all.fromPage, 1);
    EXPECT_EQ(all.toPage, 1);
}

}  // namespace label_printing_test
