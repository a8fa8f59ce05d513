// Printing and the sheet picture. PrintItem::Prepare of one CD-sized
// five-layer label at 600 dpi (copy, trim, scale of every layer to the
// printer's pixels) beside QImage::scaled(SmoothTransformation) of the
// label's flattened picture to the same size; and the ".vls" sheet picture
// (CPaperData::SetLabelForm then DrawToBitmap of a 12-label sheet into
// 512 x 512, run on every save) beside QPainter::drawImage of the same
// flattened label pictures scaled into a 512 x 512 QImage.
// x_ref = the reference's median time / ours (above 1: faster than Qt); wall
// time, since Qt scales on several threads.
//
// A 12-label sheet printed at 300 dpi (PrintSheet): the sheet written by the
// program's own writer and read back (untimed), then BeginPrinting and one
// page through RunPrintPages into an A4 page image drawn by the program's
// QPainter drawing context, as a printer's page. Reference (QtPrintSheet):
// QPainter drawing the same labels' four printed layers, each flattened once
// into an ARGB32 premultiplied image at label size, scaled into the same
// rectangles of the page with smooth scaling. Both in process processor
// time (Qt scales on pool threads); x_qt = ours / Qt's (lower is better).
// A second reference (QtPrintSheetOutlines) does what that one leaves out:
// the background and frame layers scaled the same way, and the shape and
// text layers' figures stroked and filled afresh at 300 dpi, antialiased, as
// ours renders them again at printer resolution; x_qt_outlines = ours / its.
// Checks of what is printed: `labels` counts the label rectangles whose
// centre is printed, `outline_share` the share of the reference page's
// outline pixels (those the shape and text layers change) that change on our
// page too (on the labels' noise backgrounds two different smooth scalers
// differ widely, so the pages are not compared pixel for pixel).
#include <benchmark/benchmark.h>

#include "bench/bench_sheet_shell.h"
#include "bench/layer_image.h"
#include "bench/run_timed.h"
#include "bench/twelve_label_sheet.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "document/label_form.h"
#include "document/label_info.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/label_vector_model.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/transfer_params.h"
#include "engine/core/vq_global.h"
#include "engine/layers/geometry/document_operations.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/vector_codec.h"
#include "sheets/paper_data.h"
#include "sheets/print_data.h"
#include "sheets/sheet_thumbnail.h"
#include "ui/wdc.h"
#include "platform/win_path.h"

namespace {

namespace fs = std::filesystem;

void Setup() {
    static const bool done = [] {
        // The processor's vector forms on, as the program starts the engine.
        VQ::VQGlobal::Init(nullptr, VQ::VQGlobal::kInitMMX | VQ::VQGlobal::kInitSSE);
        VQ::InstallBlendKernels();
        VQ::InstallLayerRecordReaders();
        VQ::FStroke::InstallVectorCodec();
        VQ::InstallVqfStreamCodec();
        InstallLabelVectorModelCodec();
        const fs::path dir = fs::temp_directory_path() / ("bench_printing_" + std::to_string(::getpid()));
        fs::create_directories(dir / "program");
        fs::create_directories(dir / "data");
        ::setenv("MARROWBY3_PROGRAM_DIR", (dir / "program").c_str(), 1);
        ::setenv("MARROWBY3_DATA_DIR", (dir / "data").c_str(), 1);
        return true;
    }();
    (void)done;
}

// Blocks of random colour over the whole background, as a photo-like design.
void Paint(VQ::FBitmap* tree, unsigned seed) {
    std::mt19937 rng(seed);
    VQ::FBitmap* background = tree->GetChild(0);
    for (int y = 0; y < tree->height; y += 8)
        for (int x = 0; x < tree->width; x += 16) {
            VQ::ChannelValues v;
            v.count = 3;
            for (int c = 0; c < 3; ++c) v.values[c] = static_cast<std::uint16_t>(rng());
            for (int r = y; r < std::min(y + 8, tree->height); ++r)
                background->FillRow({x, r}, std::min(16, tree->width - x), v, true);
        }
}

std::unique_ptr<CLabelFormData> Sheet(LFCDData& sheet) {
    auto model = std::make_unique<CLabelFormData>();
    model->SetUpSheet(&sheet, &sheet, true);
    for (int i = 0; i < model->LabelCount(); ++i) Paint(model->GetLabel(i)->tree, 7 + i);
    return model;
}

std::unique_ptr<CLabelFormData> CdLabel() {
    LFCDData sheet;
    sheet.paperWidth = 210;
    sheet.paperHeight = 297;
    auto* r = new LabelRect;
    r->shape = kShapeRect;
    r->x = 45;
    r->y = 30;
    r->width = r->height = 120;
    r->bleed = 2;
    sheet.AddRect(r);
    sheet.labelCount = 1;
    return Sheet(sheet);
}

std::unique_ptr<CLabelFormData> TwelveLabels() {
    LFCDData sheet;
    sheet.paperWidth = 210;
    sheet.paperHeight = 297;
    for (int i = 0; i < 12; ++i) {
        auto* r = new LabelRect;
        r->shape = kShapeRect;
        r->x = 4.65f + (i % 2) * 101.6f;
        r->y = 21.5f + (i / 2) * 42.3f;
        r->width = 99.1f;
        r->height = 42.3f;
        sheet.AddRect(r);
    }
    sheet.labelCount = 12;
    return Sheet(sheet);
}

// The tree composed onto white, as a QImage.
QImage Flattened(VQ::FBitmap* tree) {
    std::unique_ptr<VQ::FBitmap> flat(VQ::NewRGBLayer(tree->width, tree->height, false, false, 8));
    VQ::ChannelValues white;
    white.Fill(3, 0xFFFF);
    flat->Fill(white, true);
    flat->ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), tree, false);
    QImage image(tree->width, tree->height, QImage::Format_RGB32);
    for (int y = 0; y < tree->height; ++y)
        for (int x = 0; x < tree->width; ++x) {
            VQ::ChannelValues v;
            flat->GetPixel({x, y}, v);
            image.setPixel(x, y, qRgb(v.values[0] >> 8, v.values[1] >> 8, v.values[2] >> 8));
        }
    return image;
}

constexpr int kPrinterDpi = 600;
// 124 mm (the label and its bleed) at 600 dpi.
constexpr int kCdPixels = static_cast<int>(124 / 25.4 * kPrinterDpi);

void QtScaledLabel(benchmark::State& state) {
    Setup();
    static auto model = CdLabel();
    static const QImage flat = Flattened(model->GetLabel(0)->tree);
    RecordMedian("qt_label", RunTimed(state, 0, [&] {
                     QImage scaled = flat.scaled(kCdPixels, kCdPixels, Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation);
                     benchmark::DoNotOptimize(scaled.constBits());
                 }));
}
BENCHMARK(QtScaledLabel)->Unit(benchmark::kMillisecond);

void PrepareLabel(benchmark::State& state) {
    Setup();
    static auto model = CdLabel();
    PrintItem item;
    item.labelTree = model->GetLabel(0)->tree;
    item.right = kCdPixels;
    item.bottom = kCdPixels;
    const double ns = RunTimed(state, 0, [&] {
        item.Prepare(false, false, kNoSerial, 0);
        benchmark::DoNotOptimize(item.picture);
        delete item.picture;
        item.picture = nullptr;
    });
    state.counters["x_ref"] = MedianOf("qt_label") / ns;
}
BENCHMARK(PrepareLabel)->Unit(benchmark::kMillisecond);

void QtSheetPicture(benchmark::State& state) {
    Setup();
    static auto model = TwelveLabels();
    static std::vector<QImage> labels = [] {
        std::vector<QImage> flat;
        for (int i = 0; i < model->LabelCount(); ++i) flat.push_back(Flattened(model->GetLabel(i)->tree));
        return flat;
    }();
    CPaperData layout;
    layout.SetLabelForm(model.get());
    layout.LayOut(512, 512, true);
    RecordMedian("qt_sheet", RunTimed(state, 0, [&] {
                     QImage sheet(512, 512, QImage::Format_RGB32);
                     sheet.fill(Qt::white);
                     QPainter painter(&sheet);
                     painter.setRenderHint(QPainter::SmoothPixmapTransform);
                     for (int i = 0; i < layout.Count(); ++i) {
                         const PaperRect& r = layout.Rect(i);
                         painter.drawImage(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1),
                                           labels[i]);
                     }
                     painter.end();
                     benchmark::DoNotOptimize(sheet.constBits());
                 }));
}
BENCHMARK(QtSheetPicture)->Unit(benchmark::kMillisecond);

void SheetPicture(benchmark::State& state) {
    Setup();
    static auto model = TwelveLabels();
    const double ns = RunTimed(state, 0, [&] {
        std::unique_ptr<VQ::FBitmapRoot> picture(PaintSheetThumbnail(*model, 512));
        benchmark::DoNotOptimize(picture.get());
    });
    state.counters["x_ref"] = MedianOf("qt_sheet") / ns;
}
BENCHMARK(SheetPicture)->Unit(benchmark::kMillisecond);

// ---- a 12-label sheet at 300 dpi ----------------------------------------------

constexpr int kSheetDpi = 300;

PrinterGeometry A4At(int dpi) {
    PrinterGeometry g;
    g.resolutionX = g.resolutionY = dpi;
    g.pageWidth = static_cast<int>(210 / 25.4 * dpi);
    g.pageHeight = static_cast<int>(297 / 25.4 * dpi);
    return g;
}

// A page image with the program's drawing context over it, as a printer's
// page; the image is the caller's, allocated once as the reference's is.
class PageImage : public PrintPageTarget {
public:
    explicit PageImage(QImage& image) : painter_(&image), dc_(painter_) {}
    VQ::DCBase& PageDC() override { return dc_; }
    bool NextPage() override { return false; }

private:
    QPainter painter_;
    VQ::WDC dc_;
};

struct PrintFixture {
    BenchShell shell;
    std::string path;                      // the sheet's file
    std::unique_ptr<CLabelFormData> read;  // the sheet as read from its file
    std::unique_ptr<CPrintData> layout;    // the job's rectangles, for the reference
    // Per label, its four printed layers flattened: with every layer, and
    // without the shape and text layers (for the outline check).
    std::vector<std::vector<QImage>> layers;
    // Per label, the outlines of its shape layer (stroked) and its text
    // layer (filled), in label pixels.
    std::vector<QPainterPath> shapeOutlines, textOutlines;
};

// The flattened outlines of a vector layer's figures as one path, each figure
// a closed subpath.
QPainterPath OutlinesOf(VQ::FBitmap* layer) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    VQ::FStroke::Basis* model = layer ? VectorContent(layer) : nullptr;
    if (!model) return path;
    VQ::TmpPolyPolygon<float> flat(16, 16);
    model->FlattenUnitShapes(flat, true, true);
    for (const VQ::TmpPolygon<float>& polygon : flat) {
        if (polygon.Count() < 2) continue;
        path.moveTo(polygon[0].x, polygon[0].y);
        for (int i = 1; i < polygon.Count(); ++i) path.lineTo(polygon[i].x, polygon[i].y);
        path.closeSubpath();
    }
    return path;
}

PrintFixture& Printed() {
    static PrintFixture* fixture = [] {
        Setup();
        auto* f = new PrintFixture;
        const fs::path dir = fs::temp_directory_path() / ("bench_printing_" + std::to_string(::getpid()));
        fs::create_directories(dir / "program" / "env");
        static const fs::path folder = dir;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        });
        VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
        WriteOutlineShapeFiles(platform::ToSystemPath((dir / "program" / "env").string()));
        f->shell.form = std::make_unique<CLabelForm>();
        SetLabelSheetShell(&f->shell);
        CLabelFormData written;
        auto sheet = TwelveLabelSheet();
        written.SetUpSheet(sheet.get(), sheet.get(), true);
        std::mt19937 rng(7);
        for (int i = 0; i < written.LabelCount(); ++i) DesignLabel(written.GetLabel(i)->tree, rng, true);
        CSystemInfoData info;
        f->path = platform::ToSystemPath((dir / "sheet.vls").string());
        f->read = std::make_unique<CLabelFormData>();
        if (!WriteLabelSheetFile(f->path, &info, &written) || !ReadLabelSheetFile(f->path, &info, f->read.get())) {
            std::fprintf(stderr, "the sheet file could not be written and read\n");
            std::exit(1);
        }
        f->layout.reset(BeginPrinting(f->read.get(), {}, A4At(kSheetDpi), {}));
        for (int i = 0; i < f->read->LabelCount(); ++i) {
            VQ::FBitmapRoot* tree = f->read->GetLabel(i)->tree;
            std::vector<QImage> images;
            for (int k = 0; k < 4 && k < tree->GetChildCount(); ++k)
                images.push_back(LayerImage(*tree->GetChild(k), QImage::Format_ARGB32_Premultiplied));
            f->layers.push_back(std::move(images));
            f->shapeOutlines.push_back(OutlinesOf(tree->GetChild(2)));
            f->textOutlines.push_back(OutlinesOf(tree->GetChild(3)));
        }
        return f;
    }();
    return *fixture;
}

// The reference page: each label's layers (up to `layerCount`) scaled into
// its rectangle.
void QtPage(QImage& page, const PrintFixture& f, int layerCount) {
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < f.layout->items.Count(); ++i) {
        const PrintItem& item = *f.layout->items[i];
        if (!item.labelTree) continue;
        const QRect target(item.left, item.top, item.right - item.left, item.bottom - item.top);
        const std::vector<QImage>& images = f.layers[static_cast<std::size_t>(i)];
        for (int k = 0; k < layerCount && k < static_cast<int>(images.size()); ++k)
            painter.drawImage(target, images[static_cast<std::size_t>(k)]);
    }
}

// The reference that does the outline work ours must do: each label's
// background and frame layers scaled into its rectangle as QtPage draws them,
// then its figures drawn afresh at the page's resolution, antialiased: the
// shape layer's outlines stroked with its dark red line (3 label pixels
// wide), the text layer's filled with its dark blue.
void QtPageOutlines(QImage& page, const PrintFixture& f) {
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPen line(QColor(0x90, 0x10, 0x10), 3.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    const QBrush fill(QColor(0x10, 0x10, 0x80));
    for (int i = 0; i < f.layout->items.Count(); ++i) {
        const PrintItem& item = *f.layout->items[i];
        if (!item.labelTree) continue;
        const QRect target(item.left, item.top, item.right - item.left, item.bottom - item.top);
        const std::size_t at = static_cast<std::size_t>(i);
        const std::vector<QImage>& images = f.layers[at];
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int k = 0; k < 2 && k < static_cast<int>(images.size()); ++k)
            painter.drawImage(target, images[static_cast<std::size_t>(k)]);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(target.topLeft());
        painter.scale(static_cast<double>(target.width()) / item.labelTree->width,
                      static_cast<double>(target.height()) / item.labelTree->height);
        painter.strokePath(f.shapeOutlines[at], line);
        painter.fillPath(f.textOutlines[at], fill);
        painter.restore();
    }
}

// Our page: the job built and its one page printed.
void OurPage(QImage& page, CLabelFormData& sheet) {
    page.fill(Qt::white);
    std::unique_ptr<CPrintData> job(BeginPrinting(&sheet, {}, A4At(kSheetDpi), {}));
    PageImage target(page);
    RunPrintPages(*job, sheet.placedSheet, {1, 1, 1}, target);
}

int Channel(QRgb c, int k) { return k == 0 ? qRed(c) : k == 1 ? qGreen(c) : qBlue(c); }

int Diff(QRgb a, QRgb b) {
    int d = 0;
    for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(Channel(a, k) - Channel(b, k)));
    return d;
}

void QtPrintSheet(benchmark::State& state) {
    const PrintFixture& f = Printed();
    const PrinterGeometry g = A4At(kSheetDpi);
    QImage page(g.pageWidth, g.pageHeight, QImage::Format_RGB32);
    RecordMedian("qt_print", RunProcessCpu(state, [] {}, [&] { QtPage(page, f, 4); }));
}
BENCHMARK(QtPrintSheet)->Unit(benchmark::kMillisecond)->UseManualTime();

// A second reference beside QtPrintSheet (whose aim stands): QPainter doing
// the outline work ours does at printer resolution. `outlines` counts the
// figures drawn, as a check that the reference draws them at all.
void QtPrintSheetOutlines(benchmark::State& state) {
    const PrintFixture& f = Printed();
    const PrinterGeometry g = A4At(kSheetDpi);
    QImage page(g.pageWidth, g.pageHeight, QImage::Format_RGB32);
    RecordMedian("qt_print_outlines", RunProcessCpu(state, [] {}, [&] { QtPageOutlines(page, f); }));
    int figures = 0;
    for (std::size_t i = 0; i < f.shapeOutlines.size(); ++i)
        figures += static_cast<int>(f.shapeOutlines[i].toSubpathPolygons().size() +
                                    f.textOutlines[i].toSubpathPolygons().size());
    state.counters["outlines"] = figures;
    if (const char* png = std::getenv("BENCH_PRINT_OUTLINES_PAGE")) page.save(QString::fromLocal8Bit(png));
}
BENCHMARK(QtPrintSheetOutlines)->Unit(benchmark::kMillisecond)->UseManualTime();

void PrintSheet(benchmark::State& state) {
    PrintFixture& f = Printed();
    const PrinterGeometry g = A4At(kSheetDpi);
    QImage ours(g.pageWidth, g.pageHeight, QImage::Format_RGB32);
    const double ns = RunProcessCpu(state, [] {}, [&] { OurPage(ours, *f.read); });
    state.counters["x_qt"] = ns / MedianOf("qt_print");
    state.counters["x_qt_outlines"] = ns / MedianOf("qt_print_outlines");

    // What was printed, against the reference page with and without the
    // shape and text layers.
    QImage qt(g.pageWidth, g.pageHeight, QImage::Format_RGB32);
    QImage qtBare(g.pageWidth, g.pageHeight, QImage::Format_RGB32);
    QtPage(qt, f, 4);
    QtPage(qtBare, f, 2);
    int labels = 0;
    std::int64_t outline = 0, outlineOurs = 0;
    for (int i = 0; i < f.layout->items.Count(); ++i) {
        const PrintItem& item = *f.layout->items[i];
        if (!item.labelTree) continue;
        const int cx = (item.left + item.right) / 2, cy = (item.top + item.bottom) / 2;
        if (Diff(ours.pixel(cx, cy), qRgb(255, 255, 255)) > 0) ++labels;
        for (int y = item.top; y < item.bottom; ++y)
            for (int x = item.left; x < item.right; ++x) {
                const QRgb bare = qtBare.pixel(x, y);
                if (Diff(qt.pixel(x, y), bare) > 64) {
                    ++outline;
                    if (Diff(ours.pixel(x, y), bare) > 32) ++outlineOurs;
                }
            }
    }
    state.counters["labels"] = labels;
    state.counters["outline_share"] = outline ? static_cast<double>(outlineOurs) / outline : 0;
    // The whole page, to compare one build's print with another's.
    if (const char* png = std::getenv("BENCH_PRINT_PAGE")) ours.save(QString::fromLocal8Bit(png));
    if (const char* png = std::getenv("BENCH_PRINT_PNG")) {
        // The first two labels, ours above the reference.
        const PrintItem& first = *f.layout->items[0];
        const QRect two(first.left, first.top, first.right - first.left, 2 * (first.bottom - first.top));
        QImage both(two.width(), 2 * two.height(), QImage::Format_RGB32);
        QPainter painter(&both);
        painter.drawImage(0, 0, ours.copy(two));
        painter.drawImage(0, two.height(), qt.copy(two));
        painter.end();
        both.save(QString::fromLocal8Bit(png));
    }
}
BENCHMARK(PrintSheet)->Unit(benchmark::kMillisecond)->UseManualTime();


// The same opened sheet printed again and again (PrintOpenedSheet/n): each
// iteration opens the sheet's file afresh and prints it n - 1 times, untimed,
// then times the nth print of that one model, in process processor time.
// Reference (PngDecodePage): decoding the printed page saved as PNG, timed in
// the same run; x_png = ours / it. The page of every nth print is the first
// print's (`same_page`), since a print changes nothing in the model.
QByteArray PagePng(const QImage& page) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    return png;
}

void PngDecodePage(benchmark::State& state) {
    PrintFixture& f = Printed();
    const PrinterGeometry g = A4At(kSheetDpi);
    QImage page(g.pageWidth, g.pageHeight, QImage::Format_RGB32);
    OurPage(page, *f.read);
    const QByteArray png = PagePng(page);
    RecordMedian("png_page", RunProcessCpu(state, [] {}, [&] {
                     QImage decoded = QImage::fromData(png, "PNG");
                     benchmark::DoNotOptimize(decoded.constBits());
                 }));
}
BENCHMARK(PngDecodePage)->Unit(benchmark::kMillisecond)->UseManualTime();

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

std::unique_ptr<CLabelFormData> Opened(const PrintFixture& f) {
    auto model = std::make_unique<CLabelFormData>();
    CSystemInfoData info;
    if (!ReadLabelSheetFile(f.path, &info, model.get())) {
        std::fprintf(stderr, "the sheet file could not be read\n");
        std::exit(1);
    }
    return model;
}

void PrintOpenedSheet(benchmark::State& state) {
    PrintFixture& f = Printed();
    const int n = static_cast<int>(state.range(0));
    const PrinterGeometry g = A4At(kSheetDpi);
    QImage first(g.pageWidth, g.pageHeight, QImage::Format_RGB32);
    QImage page(g.pageWidth, g.pageHeight, QImage::Format_RGB32);
    bool same = true;
    double total = 0;
    long faults = 0;
    for (auto _ : state) {
        std::unique_ptr<CLabelFormData> model = Opened(f);
        if (n > 1) OurPage(first, *model);
        for (int i = 2; i < n; ++i) OurPage(page, *model);
        const long faults0 = MinorFaults();
        const double t0 = ProcessCpuNs();
        OurPage(n == 1 ? first : page, *model);
        const double t = ProcessCpuNs() - t0;
        faults += MinorFaults() - faults0;
        state.SetIterationTime(t / 1e9);
        total += t;
        if (n > 1) same = same && page == first;
        model.reset();
    }
    const double ns = total / static_cast<double>(state.iterations());
    state.counters["x_png"] = ns / MedianOf("png_page");
    state.counters["x_qt"] = ns / MedianOf("qt_print");
    state.counters["same_page"] = same ? 1 : 0;
    state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}
BENCHMARK(PrintOpenedSheet)->Arg(1)->Arg(2)->Arg(11)->Unit(benchmark::kMillisecond)->UseManualTime();


// Where a printed sheet's time goes (PrintSheetSteps): Prepare's steps for
// each label in turn, each in process processor time, per sheet: the tree
// copy, the trim and scale of the copy, and drawing it into the page (the
// vector layers rendered at printer resolution there).
void PrintSheetSteps(benchmark::State& state) {
    PrintFixture& f = Printed();
    const PrinterGeometry g = A4At(kSheetDpi);
    std::unique_ptr<CPrintData> job(BeginPrinting(f.read.get(), {}, g, {}));
    QImage page(g.pageWidth, g.pageHeight, QImage::Format_RGB32);
    double copy = 0, scale = 0, draw = 0;
    for (auto _ : state) {
        QPainter painter(&page);
        VQ::WDC dc(painter);
        double sheet = 0;
        for (int i = 0; i < job->items.Count(); ++i) {
            const PrintItem& item = *job->items[i];
            if (!item.labelTree) continue;
            const double t0 = ProcessCpuNs();
            std::unique_ptr<VQ::FBitmapRoot> picture(CopyLabelTree(item.labelTree));
            const double t1 = ProcessCpuNs();
            while (picture->GetChildCount() > 4) {
                VQ::FBitmap* top = picture->GetChild(picture->GetChildCount() - 1);
                picture->RemoveChild(picture->GetChildCount() - 1, true);
                delete top;
            }
            // As the print scales its copy: no undo kept.
            VQ::ScaleDocument(picture.get(), static_cast<float>(item.right - item.left) / picture->width,
                              static_cast<float>(item.bottom - item.top) / picture->height, true, true, false,
                              nullptr, 0, 0, 0);
            picture->vectorRenderValue = 256;
            const double t2 = ProcessCpuNs();
            static const VQ::PixBlk16 white(0xFFFF);
            dc.DrawBitmap({item.left, item.top}, picture.get(), VQ::DCBackground{&white, &white, &white}, false, 0,
                          false, 0, nullptr);
            picture.reset();
            const double t3 = ProcessCpuNs();
            copy += t1 - t0;
            scale += t2 - t1;
            draw += t3 - t2;
            sheet += t3 - t0;
        }
        state.SetIterationTime(sheet / 1e9);
    }
    const double n = static_cast<double>(state.iterations()) * 1e6;
    state.counters["copy_ms"] = copy / n;
    state.counters["scale_ms"] = scale / n;
    state.counters["draw_ms"] = draw / n;
}
BENCHMARK(PrintSheetSteps)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
