// The placement preview's picture cache and the background dialog's tiling.
//
// CacheBuild/Z: CDrawBitmap::Build of a 4000 x 2600 picture at displayed
// sizes of zoom 0.25, 1 and 2 (the picture reduced to at most 1024 pixels,
// then stretched into 512-pixel tiles; above 1536 pixels through quarter
// tiles). Beside it, in the same run, QImage::scaled of the same picture as
// a 4000 x 2600 RGB32 image to the same size, with Qt::FastTransformation
// (QtFast) and Qt::SmoothTransformation (QtSmooth).
// x_fast and x_smooth = QImage's median time / ours (above 1: faster).
//
// TiledPicture: MakeTiledPicture of a 200 x 140 tile repeated across and
// down over a 2000 x 1400 label; beside it QPainter::drawTiledPixmap of the
// same tile over a 2000 x 1400 image (QtTiled); x_ref as above.
#include <benchmark/benchmark.h>

#include "bench/run_timed.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdint>
#include <memory>

#include "engine/blend/blend_install.h"
#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/draw_bitmap.h"
#include "files/file_select_dialogs.h"

namespace {

constexpr int kW = 4000, kH = 2600;

// Horizontal colour bands with a diagonal, as an engine picture and as the
// same QImage.
VQ::FBitmap* Picture(int w, int h) {
    VQ::InstallBlendKernels();
    VQ::VQGlobal::SetProcessorFlags(true, true);
    VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
    VQ::FBitmapRoot* root = VQ::NewRootLayer(w, h);
    VQ::FBitmap* layer = VQ::NewRGBLayer(w, h, true, false, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            VQ::ChannelValues c;
            c.Add(static_cast<std::uint16_t>((y * 257 * 5) & 0xFFFF));
            c.Add(static_cast<std::uint16_t>(((x + y) * 257) & 0xFFFF));
            c.Add(static_cast<std::uint16_t>((x * 257 * 3) & 0xFFFF));
            layer->SetPixel({x, y}, c, false);
            layer->SetMaskValue({x, y}, 0xFFFF, false);
        }
    root->AddChild(layer, true);
    return root;
}

QImage PictureImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | ((y * 5) & 0xFF) << 16 | ((x + y) & 0xFF) << 8 | ((x * 3) & 0xFF);
    }
    return image;
}

const float kZooms[] = {0.25f, 1.0f, 2.0f};

void QtScaledTo(benchmark::State& state, Qt::TransformationMode mode, const char* key) {
    static const QImage image = PictureImage(kW, kH);
    const float zoom = kZooms[state.range(0)];
    const QSize target(static_cast<int>(kW * zoom), static_cast<int>(kH * zoom));
    RecordMedian((std::string(key) + std::to_string(state.range(0))).c_str(),
                 RunTimed(state, 0, [&] {
                     QImage scaled = image.scaled(target, Qt::IgnoreAspectRatio, mode);
                     benchmark::DoNotOptimize(scaled.constBits());
                 }));
}

void QtFast(benchmark::State& state) { QtScaledTo(state, Qt::FastTransformation, "fast"); }
void QtSmooth(benchmark::State& state) { QtScaledTo(state, Qt::SmoothTransformation, "smooth"); }
BENCHMARK(QtFast)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(QtSmooth)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void CacheBuild(benchmark::State& state) {
    static std::unique_ptr<VQ::FBitmap> picture(Picture(kW, kH));
    const float zoom = kZooms[state.range(0)];
    file_select::CDrawBitmap cache;
    cache.SetSource(picture.get());
    const double ns = RunTimed(state, 0, [&] {
        cache.SetTargetSize(QSize(static_cast<int>(kW * zoom), static_cast<int>(kH * zoom)));
        if (!cache.Build(zoom)) state.SkipWithError("no cache");
        cache.Clear();
    });
    const double mine = RecordMedian(("ours" + std::to_string(state.range(0))).c_str(), ns);
    const double fast = RecordMedian(("fast" + std::to_string(state.range(0))).c_str(), 0);
    const double smooth = RecordMedian(("smooth" + std::to_string(state.range(0))).c_str(), 0);
    if (mine > 0) {
        state.counters["x_fast"] = fast / mine;
        state.counters["x_smooth"] = smooth / mine;
    }
}
BENCHMARK(CacheBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

constexpr int kLabelW = 2000, kLabelH = 1400, kTileW = 200, kTileH = 140;

void QtTiled(benchmark::State& state) {
    static const QPixmap tile = QPixmap::fromImage(PictureImage(kTileW, kTileH));
    QImage target(kLabelW, kLabelH, QImage::Format_RGB32);
    RecordMedian("tiled", RunTimed(state, 0, [&] {
                     QPainter p(&target);
                     p.drawTiledPixmap(target.rect(), tile);
                     p.end();
                     benchmark::DoNotOptimize(target.constBits());
                 }));
}
BENCHMARK(QtTiled)->Unit(benchmark::kMillisecond);

void TiledPicture(benchmark::State& state) {
    static std::unique_ptr<VQ::FBitmap> tile(Picture(kTileW, kTileH));
    const file_select::TileLayout layout =
        file_select::ComputeTileLayout(file_select::Fit::Free, 3, kLabelW, kLabelH, kTileW, kTileH, 1.0f);
    const double ns = RunTimed(state, 0, [&] {
        std::unique_ptr<VQ::FBitmap> tiled(file_select::MakeTiledPicture(tile.get(), layout));
        if (!tiled) state.SkipWithError("no tiles");
        benchmark::DoNotOptimize(tiled.get());
    });
    const double mine = RecordMedian("ours_tiled", ns);
    const double qt = RecordMedian("tiled", 0);
    if (mine > 0) state.counters["x_ref"] = qt / mine;
}
BENCHMARK(TiledPicture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
