// What the user waits on when a large selection floats and when a plug-in
// or a filter preview asks for a region copy.
//
// FloatSelection: a 2000 x 2000 8-bit RGB layer with a 2000 x 1400 selection
// whose edges are soft (a 64-pixel ramp), floated (the selected pixels and
// the selection as the new layer's mask) and, untimed, undone again. Beside
// it, PixmanMasked composites the same 2000 x 1400 pixels (x8r8g8b8) through
// the same 8-bit mask (a8) with PIXMAN_OP_SRC into a new image, the work of
// lifting pixels under a mask. x_ref = pixman's median time / ours (above
// 1: faster than the library).
//
// ExtractRegion: a 6000 x 4000 8-bit RGB layer copied into 512 x 512 (the
// engine's integer reduction by 11, then the mode-2 resample). Beside it,
// QtSmooth scales a 6000 x 4000 RGB32 QImage to 512 x 512 with
// Qt::SmoothTransformation (aspect kept). x_ref as above. All four count the
// process's processor time.
#include <benchmark/benchmark.h>

#include "bench/paint_rows.h"
#include "bench/run_timed.h"

#include <QImage>
#include <pixman.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/pinsel.h"

namespace {

constexpr int kFloatSide = 2000;
constexpr int kSelectedHeight = 1400;
constexpr int kRamp = 64;

std::uint16_t Sample(int x, int y, int c) {
    std::uint32_t h = static_cast<std::uint32_t>(x * 2957 + y * 7411 + c * 40503);
    h ^= h >> 7;
    return static_cast<std::uint16_t>((h * 0x9E37u) & 0xFFFF);
}

// 0xFFFF inside, falling to 0 over kRamp pixels at every edge of the rectangle.
std::uint16_t SoftMask(int x, int y) {
    const int d = std::min(std::min(x, y), std::min(kFloatSide - 1 - x, kSelectedHeight - 1 - y));
    if (d >= kRamp) return 0xFFFF;
    return static_cast<std::uint16_t>((d + 1) * 0xFFFF / (kRamp + 1));
}

void Setup() {
    VQ::InstallBlendKernels();
    VQ::VQGlobal::SetProcessorFlags(true, true);
    VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
}

// Process processor time: QImage's smooth scaling runs on several threads,
// and waiting for a core on the shared machine is not the code's time.
void PixmanMasked(benchmark::State& state) {
    const int w = kFloatSide, h = kSelectedHeight;
    std::vector<std::uint32_t> src(std::size_t(w) * h), dst(std::size_t(w) * h);
    const int maskStride = (w + 3) & ~3;
    std::vector<std::uint8_t> mask(std::size_t(maskStride) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            src[std::size_t(y) * w + x] = 0xFF000000u | std::uint32_t(Sample(x, y, 0) >> 8) << 16 |
                                          std::uint32_t(Sample(x, y, 1) >> 8) << 8 | (Sample(x, y, 2) >> 8);
            mask[std::size_t(y) * maskStride + x] = static_cast<std::uint8_t>(SoftMask(x, y) >> 8);
        }
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, src.data(), w * 4);
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<std::uint32_t*>(mask.data()),
                                                 maskStride);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, dst.data(), w * 4);
    RecordMedian("pixman", RunTimedProcess(state, std::size_t(w) * h * 4, [&] {
                     pixman_image_composite32(PIXMAN_OP_SRC, s, m, d, 0, 0, 0, 0, 0, 0, w, h);
                     benchmark::DoNotOptimize(dst.data());
                 }));
    pixman_image_unref(s);
    pixman_image_unref(m);
    pixman_image_unref(d);
}
BENCHMARK(PixmanMasked)->Unit(benchmark::kMillisecond);

void FloatSelection(benchmark::State& state) {
    Setup();
    VQ::FBitmapRoot root(kFloatSide, kFloatSide);
    auto* layer = new VQ::FBitmapRGB(kFloatSide, kFloatSide, 0, 8, true);
    PaintRows(*layer, 3, Sample);
    root.AddChild(layer, false);
    root.EnsureMask(0);
    PaintRows(*root.GetPlane(0), 1, [](int x, int y, int) -> std::uint16_t {
        return y < kSelectedHeight ? SoftMask(x, y) : 0;
    });
    VQ::TmpPinsel engine;
    engine.target = engine.guideLayer = layer;
    double spent = 0;
    for (auto _ : state) {
        const double t0 = ProcessCpuNs();
        std::unique_ptr<VQ::FBitmap::UndoAry> group(engine.FloatSelection(false, false));
        spent += ProcessCpuNs() - t0;
        if (!group) {
            state.SkipWithError("nothing floated");
            break;
        }
        group->Undo(false);
    }
    const double ns = spent / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    LastIterations() = static_cast<std::int64_t>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFloatSide * kSelectedHeight * 4);
    state.counters["x_ref"] = MedianOf("pixman") / ns;
}
BENCHMARK(FloatSelection)->Unit(benchmark::kMillisecond);

constexpr int kRegionW = 6000, kRegionH = 4000, kBound = 512;

void QtSmooth(benchmark::State& state) {
    QImage image(kRegionW, kRegionH, QImage::Format_RGB32);
    for (int y = 0; y < kRegionH; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < kRegionW; ++x)
            row[x] = 0xFF000000u | std::uint32_t(Sample(x, y, 0) >> 8) << 16 | std::uint32_t(Sample(x, y, 1) >> 8) << 8 |
                     (Sample(x, y, 2) >> 8);
    }
    RecordMedian("qt", RunTimedProcess(state, std::size_t(kRegionW) * kRegionH * 4, [&] {
                     QImage small = image.scaled(kBound, kBound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                     benchmark::DoNotOptimize(small.constBits());
                 }));
}
BENCHMARK(QtSmooth)->Unit(benchmark::kMillisecond);

void ExtractRegion(benchmark::State& state) {
    Setup();
    VQ::FBitmapRoot root(kRegionW, kRegionH);
    auto* layer = new VQ::FBitmapRGB(kRegionW, kRegionH, 0, 8, true);
    PaintRows(*layer, 3, Sample);
    root.AddChild(layer, false);
    VQ::TmpPinsel engine;
    engine.target = engine.guideLayer = layer;
    const double ns = RunTimedProcess(state, std::size_t(kRegionW) * kRegionH * 4, [&] {
        std::unique_ptr<VQ::FBitmap> copy(engine.ExtractRegion(kBound, kBound, 0));
        benchmark::DoNotOptimize(copy.get());
    });
    state.counters["x_ref"] = MedianOf("qt") / ns;
}
BENCHMARK(ExtractRegion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
