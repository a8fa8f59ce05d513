// Printing and the sheet picture. PrintItem::Prepare of one CD-sized
// five-layer label at 600 dpi (copy, trim, scale of every layer to the
// printer's pixels) beside QImage::scaled(SmoothTransformation) of the
// label's flattened picture to the same size; and the ".vls" sheet picture
// (CPaperData::SetLabelForm then DrawToBitmap of a 12-label sheet into
// 512 x 512, run on every save) beside QPainter::drawImage of the same
// flattened label pictures scaled into a 512 x 512 QImage.
// x_ref = the reference's median time / ours (above 1: faster than Qt); wall
// time, since Qt scales on several threads.
#include <benchmark/benchmark.h>

#include "bench/run_timed.h"

#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/vector_codec.h"
#include "sheets/paper_data.h"
#include "sheets/print_data.h"
#include "sheets/sheet_thumbnail.h"

namespace {

namespace fs = std::filesystem;

void Setup() {
    static const bool done = [] {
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

}  // namespace

BENCHMARK_MAIN();
