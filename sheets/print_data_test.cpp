// The print job: rectangles from offsets, scales, resolution and printing
// offset; turn codes of sideways sheets; print flags, the start position
// and the serial limit; the picture each item prepares; the page loop and
// its copies; the print command's enable rule; the forced switches.
#include "sheets/print_data.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

#include "document/label_vector_model.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/testing/failing_heap.h"
#include "engine/vector/fstroke_unit.h"
#include "sheets/testing/print_test_env.h"
#include "ui/wdc.h"

namespace print_data_test {

using namespace print_testing;

// The fixture adds nothing to PrintTest.
class PrintDataTest : public PrintTest {};

// A printer of the given resolution on an A4 page (210 × 297 mm) whose size in device pixels is
// truncated: at 360 dpi the page is 2976 × 4209. The printing offset is given directly in device
// pixels.
PrinterGeometry Printer(int dpi, int offsetX = 0, int offsetY = 0) {
    PrinterGeometry g;
    g.resolutionX = g.resolutionY = dpi;
    g.offsetX = offsetX;
    g.offsetY = offsetY;
    g.pageWidth = static_cast<int>(210 / 25.4 * dpi);
    g.pageHeight = static_cast<int>(297 / 25.4 * dpi);
    return g;
}

// Each expected edge is millimetres × scale% × 0.01 × dpi × 0.03937008, truncated, less the
// printing offset. At 360 dpi label 0's left is 18 × 14.173 = 255.1 → 255. The 110 % case gives 18
// × 15.591 = 280.6 → 280 and leaves the vertical edges alone. An offset of (20, 30) pixels moves
// (255, 396) to (235, 366).
TEST_F(PrintDataTest, RectanglesFollowOffsetScaleResolutionAndPrintingOffset) {
    auto model = MakeFreeSheet();
    struct Case {
        const char* name;
        PrintAdjustment adjustment;
        PrinterGeometry printer;
        int left, top, right, bottom;  // label 0: (18, 28) to (102, 82) mm
    } cases[] = {
        {"plain 360 dpi", {}, Printer(360), 255, 396, 1445, 1162},
        // +1.0 mm at 360 dpi adds 14.17 pixels before truncation.
        {"+1 mm right", {1.0f, 0, 100, 100, 0, 0}, Printer(360), 269, 396, 1459, 1162},
        {"-2 mm up", {0, -2.0f, 100, 100, 0, 0}, Printer(360), 255, 368, 1445, 1133},
        {"110 % wide", {0, 0, 110, 100, 0, 0}, Printer(360), 280, 396, 1590, 1162},
        {"printing offset", {}, Printer(360, 20, 30), 235, 366, 1425, 1132},
        {"600 dpi", {}, Printer(600), 425, 661, 2409, 1937},
    };
    for (const Case& c : cases) {
        CPrintData job;
        job.geometry = c.printer;
        ASSERT_TRUE(job.Build(model.get(), c.adjustment)) << c.name;
        // The free sheet has two label positions, so there are two items.
        ASSERT_EQ(job.items.Count(), 2) << c.name;
        const PrintItem& item = *job.items[0];
        EXPECT_EQ(item.left, c.left) << c.name;
        EXPECT_EQ(item.top, c.top) << c.name;
        EXPECT_EQ(item.right, c.right) << c.name;
        EXPECT_EQ(item.bottom, c.bottom) << c.name;
        // A free layout gives every item no serial, and an upright sheet gives it no turn.
        EXPECT_EQ(item.serial, kNoSerial);
        EXPECT_EQ(item.turn, 0);
    }
}

// Build clamps a nonsense adjustment into the dialog's ranges, so the labels land where some valid
// adjustment would put them.
TEST_F(PrintDataTest, ADamagedAdjustmentStaysWithinTheDialogsRanges) {
    auto model = MakeFreeSheet();
    CPrintData plain, damaged;
    plain.geometry = damaged.geometry = Printer(360);
    ASSERT_TRUE(plain.Build(model.get(), {0, 0, 110, 100, 0, 0}));
    // The NaN offset becomes 0 and the huge width scale stops at 110 %, so the horizontal edges
    // match the plain 110 % job.
    ASSERT_TRUE(damaged.Build(model.get(), {NAN, 1e30f, 1e9f, -INFINITY, 0, 0}));
    EXPECT_EQ(damaged.items[0]->left, plain.items[0]->left);
    EXPECT_EQ(damaged.items[0]->right, plain.items[0]->right);
    // Vertical: an infinite scale takes 100 %, a huge offset stops at 100 mm.
    EXPECT_EQ(damaged.items[0]->top, static_cast<int>(28.0f * 360 * 0.03937008f + 360.0f * 100 * 0.03937008f));
    // Offsets are clamped to −100..100 mm and scales to 90..110 %, and a NaN offset becomes 0. The
    // last two fields pass through unchanged.
    EXPECT_EQ(Sanitized({NAN, -500, 50, 1000, 1, 1}), (PrintAdjustment{0, -100, 90, 110, 1, 1}));
    // A picture no page could hold is not made.
    PrintItem huge;
    huge.labelTree = model->GetLabel(0)->tree;
    huge.left = -1000000000;
    huge.right = 1000000000;
    huge.bottom = 1000;
    // Prepare refuses this picture instead of making it.
    EXPECT_FALSE(huge.Prepare(false, false, kNoSerial, 0));
}

TEST_F(PrintDataTest, SidewaysPlacementsTurnEveryLabel) {
    // Placements 1 and 3 turn every item by the same code, while 0 and 2 leave the items upright.
    for (const auto& [placement, turn] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}, {3, 3}}) {
        auto model = MakeFreeSheet(placement);
        CPrintData job;
        job.geometry = Printer(100);
        ASSERT_TRUE(job.Build(model.get(), {}));
        for (PrintItem* item : job.items) EXPECT_EQ(item->turn, turn) << placement;
        // The paper is printed upright (a mirrored one stays mirrored).
        const float x = placement == 2 ? 210 - 100 - 2 : 18;
        EXPECT_EQ(job.items[0]->left, static_cast<int>(x * 100 * 0.03937008f)) << placement;
    }
}

TEST_F(PrintDataTest, FlagsBlankLabelsStartPositionAndSerialLimit) {
    auto model = MakeFreeSheet();
    // Position 1 is cleared in the sheet's print positions.
    model->printPositions[1] = 0;
    CPrintData job;
    job.geometry = Printer(100);
    ASSERT_TRUE(job.Build(model.get(), {}));
    EXPECT_NE(job.items[0]->labelTree, nullptr);
    EXPECT_EQ(job.items[1]->labelTree, nullptr);  // cleared in the adjustment: keeps its place, prints nothing
    // The rectangle is still computed for the cleared position.
    EXPECT_GT(job.items[1]->right, job.items[1]->left);

    // A 3 × 4 grid whose printing starts at position 5.
    auto grid = MakeGridSheet(3, 4);
    grid->printStartPosition = 5;
    // PreparePrinting is what lifts a grid's serial limit, so it runs before Build.
    PrintSetup setup = PreparePrinting(grid.get());
    EXPECT_TRUE(setup.pageNumbers);
    EXPECT_EQ(setup.maxPage, kMaxGridPages);
    EXPECT_EQ(grid->serialLimit, 0x7FFFFFFF);
    CPrintData cells;
    cells.geometry = Printer(100);
    ASSERT_TRUE(cells.Build(grid.get(), {}));
    ASSERT_EQ(cells.items.Count(), 12);
    // Item i gets serial i − 5, so the five cells before the start position have negative serials,
    // and item 11 gets 6.
    EXPECT_EQ(cells.items[0]->serial, -5);
    EXPECT_EQ(cells.items[11]->serial, 6);
    // Page 2 starts with serial m x n - 5.
    EXPECT_EQ(cells.items[0]->serial + PageSerialOffset(grid->placedSheet, 2), 12 - 5);
    EXPECT_EQ(cells.serialLimit, 0x7FFFFFFF);

    // A grid whose label is painted all white counts as blank.
    auto blank = MakeGridSheet(2, 2);
    VQ::FBitmap* tree = blank->GetLabel(0)->tree;
    PaintBlock(tree, 0, 0, tree->width, tree->height, kInkWhite);
    CPrintData none;
    none.geometry = Printer(100);
    ASSERT_TRUE(none.Build(blank.get(), {}));
    // Blank labels give their items neither a tree nor a serial.
    for (PrintItem* item : none.items) {
        EXPECT_EQ(item->labelTree, nullptr);
        EXPECT_EQ(item->serial, kNoSerial);
    }
    // The command needs both a design and an engine target, and a null sheet disables it, as it
    // fails Build.
    EXPECT_FALSE(PrintCommandEnabled(blank.get(), true));
    EXPECT_FALSE(PreparePrinting(blank.get()).hasDesign);
    EXPECT_TRUE(PrintCommandEnabled(model.get(), true));
    EXPECT_FALSE(PrintCommandEnabled(model.get(), false));
    EXPECT_FALSE(PrintCommandEnabled(nullptr, true));
    EXPECT_FALSE(CPrintData().Build(nullptr, {}));
}

// A label tree of six layers with a marked frame layer.
std::unique_ptr<VQ::FBitmapRoot> SixLayers(CLabelFormData& model) {
    // Appends RGB layers until the label's own tree has six children; the model is changed in
    // place.
    VQ::FBitmapRoot* tree = model.GetLabel(0)->tree;
    while (tree->GetChildCount() < 6) {
        VQ::FBitmap* extra = VQ::NewRGBLayer(tree->width, tree->height, true, false, 8);
        tree->AddChild(extra, true);
    }
    return nullptr;
}

TEST_F(PrintDataTest, PrepareTrimsTurnsAndScalesTheCopy) {
    auto model = MakeFreeSheet();
    SixLayers(*model);
    VQ::FBitmapRoot* tree = model->GetLabel(0)->tree;
    ASSERT_EQ(tree->GetChildCount(), 6);
    // The picture keeps four layers, or five with inside-only, where the fifth (the clip) is
    // visible. Layer 1, the frame, is hidden with no frame. Turn codes 1 and 3 are mixed in to
    // show that the picture still fills the rectangle.
    struct Case {
        bool insideOnly, noFrame;
        int turn;
        int layers;
        bool clipShown, frameShown;
    } cases[] = {
        {false, false, 0, 4, false, true},
        {true, false, 0, 5, true, true},
        {false, true, 1, 4, false, false},
        {true, true, 3, 5, true, false},
    };
    for (const Case& c : cases) {
        PrintItem item;
        item.labelTree = tree;
        item.left = 10;
        item.top = 20;
        item.right = 310;
        item.bottom = 120;
        item.turn = c.turn;
        ASSERT_TRUE(item.Prepare(c.insideOnly, c.noFrame, kNoSerial, 0));
        VQ::FBitmapRoot* p = item.picture;
        EXPECT_EQ(p->GetChildCount(), c.layers);
        if (c.layers == 5) {
            EXPECT_EQ(p->GetChild(4)->visible, c.clipShown);
        }
        EXPECT_EQ(p->GetChild(1)->visible, c.frameShown);
        // The copy fills the rectangle to the pixel.
        EXPECT_EQ(p->width, 300);
        EXPECT_EQ(p->height, 100);
        EXPECT_EQ(p->vectorRenderValue, 256);
        VQ::FBitmapRoot* before = item.picture;
        // The same serial (kNoSerial) with a new page offset keeps the key of a free layout, so
        // the same picture object stays.
        ASSERT_TRUE(item.Prepare(c.insideOnly, c.noFrame, kNoSerial, 5));
        EXPECT_EQ(item.picture, before);  // free layouts reuse their picture
    }
    EXPECT_EQ(tree->GetChildCount(), 6);  // the label itself is untouched
    PrintItem empty;
    // Without a label tree, Prepare has nothing to copy and answers false.
    EXPECT_FALSE(empty.Prepare(false, false, kNoSerial, 0));
}

TEST_F(PrintDataTest, PrintedCellsCarryTheirSerialNumbers) {
    auto model = MakeGridSheet(3, 4);
    NumberFieldSettings settings;
    settings.start = 1;
    settings.digits = 3;
    // The number field starts at 1 and has three digits.
    AddNumberField(model->GetLabel(0)->tree, settings);
    PrintItem item;
    item.labelTree = model->GetLabel(0)->tree;
    item.right = 200;
    item.bottom = 100;
    item.serial = 4;
    // Reads the text of the single "-number" unit in layer 3 of the prepared picture. Any other
    // count returns a message instead, so a failure shows what was found.
    const auto number = [&item] {
        VQ::FStroke::BaseList units{0, 16};
        VectorContent(item.picture->GetChild(3))->FindUnits(units, "-number");
        if (units.Count() != 1) return std::string("units: ") + std::to_string(units.Count());
        return TextOf(
            static_cast<VQ::FStroke::AttrString*>(static_cast<VQ::FStroke::Unit*>(units[0])->GetAttribute(0)));
    };
    // Serial 4 + page offset 12 + start 1 = 17, printed in three digits as "017".
    ASSERT_TRUE(item.Prepare(false, false, item.serial, 12));
    EXPECT_EQ(number(), "017");
    // Another page, another number (the new picture may sit where the old one was).
    ASSERT_TRUE(item.Prepare(false, false, item.serial, 24));
    // 4 + 24 + 1 = 29.
    EXPECT_EQ(number(), "029");
}

// Pages drawn into images, as a printer's pages.
class ImagePages : public PrintPageTarget {
public:
    // Each page is a white RGB32 image with a QPainter and a WDC over it. The first page is open
    // from construction, because the loop draws into it without asking.
    explicit ImagePages(QSize size) : size_(size) { Start(); }
    ~ImagePages() override { Finish(); }
    VQ::DCBase& PageDC() override { return *dc_; }
    // Always succeeds, so the loop never sees a device failure.
    bool NextPage() override {
        Finish();
        Start();
        return true;
    }
    // Closes the open page: the WDC goes before the QPainter it wraps, and the painter ends before
    // the image is stored. With no open painter it does nothing, so an explicit Finish followed by
    // the destructor stores the page only once.
    void Finish() {
        if (!painter_) return;
        dc_.reset();
        painter_.reset();
        finished.push_back(current_);
    }
    std::vector<QImage> finished;

private:
    void Start() {
        current_ = QImage(size_, QImage::Format_RGB32);
        current_.fill(Qt::white);
        painter_ = std::make_unique<QPainter>(&current_);
        dc_ = std::make_unique<VQ::WDC>(*painter_);
    }
    QSize size_;
    QImage current_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<VQ::WDC> dc_;
};

TEST_F(PrintDataTest, CopiesRepeatEachPageOnceAndStartPositionsSkipCellsOnPageOne) {
    auto model = MakeFreeSheet();
    std::unique_ptr<CPrintData> job(BeginPrinting(model.get(), {}, Printer(50), {}));
    ImagePages three(QSize(Printer(50).pageWidth, Printer(50).pageHeight));
    // One page with three copies is sent as three pages, each drawn alike.
    EXPECT_EQ(RunPrintPages(*job, model->placedSheet, {1, 1, 3}, three), 3);
    // The last page stays open until Finish, so it is closed before the pages are counted.
    three.Finish();
    ASSERT_EQ(three.finished.size(), 3u);
    const PrintItem& a = *job->items[0];
    // Two pixels inside label 0's left edge, half way down, every copy shows the label's red
    // within a tolerance of 4.
    for (const QImage& page : three.finished)
        EXPECT_TRUE(Near(PixelAt(page, a.left + 2, (a.top + a.bottom) / 2), kInkRed, 4));

    auto grid = MakeGridSheet(3, 4);
    grid->printStartPosition = 5;
    // Lifts the grid's serial limit before the job is built.
    PreparePrinting(grid.get());
    std::unique_ptr<CPrintData> cells(BeginPrinting(grid.get(), {}, Printer(50), {}));
    ImagePages pages(QSize(Printer(50).pageWidth, Printer(50).pageHeight));
    EXPECT_EQ(RunPrintPages(*cells, grid->placedSheet, {1, 2, 1}, pages), 2);
    pages.Finish();
    ASSERT_EQ(pages.finished.size(), 2u);
    // With start position 5, cells 0..4 hold serials −5..−1 and stay white on page 1. Page 2's
    // offset of 12 gives serials 7..18, and every one of them prints.
    for (int i = 0; i < 12; ++i) {
        const PrintItem& cell = *cells->items[i];
        const int x = cell.left + 3, y = cell.top + 3;
        EXPECT_EQ(PixelAt(pages.finished[0], x, y), i < 5 ? kInkWhite : kInkRed) << i;
        EXPECT_EQ(PixelAt(pages.finished[1], x, y), kInkRed) << i;
    }
    // Keeps page 1 as an image file for inspection.
    SaveImage(pages.finished[0], "print_data_grid_page1.png");
}

// A picture that cannot be made whole (memory running out at steps spread
// over the copy, the turn and the scaling) is no picture, never half a one;
// printing leaves that position blank and counts it for the message.
TEST_F(PrintDataTest, APictureThatCannotBeMadeIsLeftOutAndCounted) {
    using VQ::Testing::FailingHeap;
    auto model = MakeFreeSheet(1);  // sideways: every picture is turned
    CPrintData job;
    job.geometry = Printer(50);
    ASSERT_TRUE(job.Build(model.get(), {}));
    PrintItem& item = *job.items[0];
    int requests = 0;
    {
        // A heap that fails nothing and counts the allocations one Prepare makes.
        FailingHeap counting(0, 0);
        ASSERT_TRUE(item.Prepare(false, false, kNoSerial, 0));
        requests = counting.Attempts();
    }
    const int w = item.picture->width, h = item.picture->height;
    int failures = 0;
    // Ten runs, run k failing request requests × k / 10: with 200 requests, run 3 fails the 60th.
    for (int part = 0; part < 10; ++part) {
        // Deleting the picture makes each Prepare build a new one.
        delete item.picture;
        item.picture = nullptr;
        bool made = false;
        // Without the allocator's reserves one failed request is the
        // out-of-memory error.
        FailingHeap::GiveUpReserves();
        {
            FailingHeap heap(0, 1, SIZE_MAX, requests * part / 10);
            made = item.Prepare(false, false, kNoSerial, 0);
        }
        // A picture comes out either whole, at the first picture's size, or not at all.
        if (made) {
            EXPECT_EQ(item.picture->width, w);
            EXPECT_EQ(item.picture->height, h);
            continue;
        }
        ++failures;
        EXPECT_EQ(item.picture, nullptr);
    }
    // At least one failure point must land inside the making.
    EXPECT_GT(failures, 0);

    // The first picture's first large request (its tiles) fails: its place
    // stays paper, the second prints.
    delete item.picture;
    item.picture = nullptr;
    ImagePages page(QSize(job.geometry.pageWidth, job.geometry.pageHeight));
    FailingHeap::GiveUpReserves();
    {
        FailingHeap heap(4096, 1);
        // A position left blank does not fail the page.
        EXPECT_TRUE(job.PrintPage(page.PageDC(), 0));
    }
    // The failure is counted as memory running out, not as damage.
    EXPECT_EQ(job.unprinted, 1);
    page.Finish();
    EXPECT_EQ(PixelAt(page.finished[0], item.left + 2, item.top + 2), kInkWhite);
    const PrintItem& other = *job.items[1];
    EXPECT_NE(PixelAt(page.finished[0], (other.left + other.right) / 2, (other.top + other.bottom) / 2), kInkWhite);
}

TEST_F(PrintDataTest, SerialsAtOrAboveTheLimitPrintNothing) {
    auto grid = MakeGridSheet(2, 2);
    CPrintData job;
    job.geometry = Printer(50);
    ASSERT_TRUE(job.Build(grid.get(), {}));
    job.serialLimit = 6;  // cells 0..3 on page 1, 4 and 5 of page 2's
    ImagePages pages(QSize(job.geometry.pageWidth, job.geometry.pageHeight));
    // Page 2 has offset 4, so its cells carry serials 4..7, and only 4 and 5 are below the limit.
    EXPECT_EQ(RunPrintPages(job, grid->placedSheet, {1, 2, 1}, pages), 2);
    pages.Finish();
    // Page 1 prints all four cells, page 2 only cells 0 and 1.
    for (int i = 0; i < 4; ++i) {
        const PrintItem& cell = *job.items[i];
        EXPECT_EQ(PixelAt(pages.finished[0], cell.left + 3, cell.top + 3), kInkRed) << i;
        EXPECT_EQ(PixelAt(pages.finished[1], cell.left + 3, cell.top + 3), i < 2 ? kInkRed : kInkWhite) << i;
    }
}

TEST_F(PrintDataTest, ForcedInsideOnlyAndNoFrame) {
    auto model = MakeFreeSheet();
    model->placedSheet->company.Assign("Maker");
    model->placedSheet->sheetNumber.Assign("DiscTray-12");
    EXPECT_FALSE(ForcesInsideOnly(model->placedSheet, {}));  // the rule is off by default
    // The company must match in full, and the sheet number "DiscTray-12" starts with the second
    // prefix; "Kit" matches nothing.
    EXPECT_TRUE(ForcesInsideOnly(model->placedSheet, {"Maker", "Kit", "DiscTray"}));
    EXPECT_FALSE(ForcesInsideOnly(model->placedSheet, {"Other", "Kit", "DiscTray"}));
    // An empty prefix matches no sheet.
    EXPECT_FALSE(ForcesInsideOnly(model->placedSheet, {"Maker", "Kit", ""}));
    // Only the first prefix ("Disc") is set here, and it matches, so inside-only is forced while
    // the frame rule stays off.
    std::unique_ptr<CPrintData> job(BeginPrinting(model.get(), {}, Printer(50), {"Maker", "", "Disc"}));
    EXPECT_EQ(job->insideOnly, 1);
    EXPECT_EQ(job->noFrame, 0);

    sheets_testing::WriteText(ProgramDir() / "env" / "Print.INI",
                              "[InsideOnly]\r\nCompany=Maker\r\nUsage1=Disc\r\n");
    const InsideOnlyRule rule = LoadInsideOnlyRule();
    EXPECT_EQ(rule.company, "Maker");
    EXPECT_EQ(rule.usagePrefix1, "Disc");
    EXPECT_EQ(rule.usagePrefix2, "");

    // With no folder lookup installed, the courier category alone forces no frame.
    model->sheet->category = kCourierCategory;
    EXPECT_TRUE(ForcesNoFrame(model->sheet));
    // An installed lookup decides instead: a folder that is not of the courier genre keeps the
    // frame.
    SetTemplateFolderLookup([](std::int32_t) { return std::string("other"); });
    EXPECT_FALSE(ForcesNoFrame(model->sheet));
    // Removing the lookup brings the courier default back, and BeginPrinting applies it to the
    // job.
    SetTemplateFolderLookup(nullptr);
    std::unique_ptr<CPrintData> courier(BeginPrinting(model.get(), {}, Printer(50), {}));
    EXPECT_EQ(courier->noFrame, 1);
}

}  // namespace print_data_test
