// Thumbnails within 128 x 128 of a large layer: a 2048 x 2048 8-bit layer
// with storage in every tile, made into an RGB thumbnail (composite of each
// source tile, point-sampled reduction by 16, final resize). Beside it, in
// the same run, QImage::scaled with the same nearest filter
// (Qt::FastTransformation) of a 2048 x 2048 grayscale image to 128 x 128.
// x_ref = QImage's median time / ours (above 1: faster than the library).
#include <benchmark/benchmark.h>

#include "bench/run_timed.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <random>

#include "engine/blend/blend_install.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace {

constexpr int kSide = 2048;
constexpr int kThumb = 128;
constexpr std::size_t kBytes = std::size_t(kSide) * kSide;

std::unique_ptr<VQ::FBitmap> MakeLayer() {
    VQ::InstallBlendKernels();
    VQ::VQGlobal::SetProcessorFlags(true, true);
    VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
    std::unique_ptr<VQ::FBitmap> layer(VQ::FBitmap::CreateNBit(kSide, kSide, 0, 8, nullptr));
    std::mt19937 rng(5);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>(rng() & 0xFFFF), false);
    return layer;
}

void QtScaled(benchmark::State& state) {
    QImage image(kSide, kSide, QImage::Format_Grayscale8);
    std::mt19937 rng(5);
    for (int y = 0; y < kSide; ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (int x = 0; x < kSide; ++x) row[x] = static_cast<std::uint8_t>(rng());
    }
    RecordMedian("qt", RunTimed(state, kBytes, [&] {
                     QImage small = image.scaled(kThumb, kThumb, Qt::KeepAspectRatio, Qt::FastTransformation);
                     benchmark::DoNotOptimize(small.constBits());
                 }));
}
BENCHMARK(QtScaled)->Unit(benchmark::kMillisecond);

void RenderThumbnail(benchmark::State& state) {
    static std::unique_ptr<VQ::FBitmap> layer = MakeLayer();
    VQ::VQGlobal::SetProcessorFlags(true, true);
    const double ns = RunTimed(state, kBytes, [&] {
        std::unique_ptr<VQ::FBitmap> thumb(layer->RenderThumbnailRGB(kThumb, kThumb, nullptr));
        benchmark::DoNotOptimize(thumb.get());
    });
    state.counters["x_ref"] = MedianOf("qt") / ns;
}
BENCHMARK(RenderThumbnail)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
