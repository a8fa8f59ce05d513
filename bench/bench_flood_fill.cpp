// Flood fills through the flood form over a 2,048 x 2,048 16-bit layer:
// the queue fill and the ray fill, once on large uniform regions and once
// on noise, against a plain 4-connected scanline fill over a flat array of
// the same samples with the same tolerance.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/core/color_values.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/tools/area_forms.h"
#include "engine/tools/pinsel.h"

namespace {

using namespace VQ;

constexpr int kSide = 2048;
constexpr int kTolerance = 8192;
constexpr std::uint16_t kSeedValue = 0x8000;

std::uint32_t Hash(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Uniform: one big region (the seed's) with walls of other colours that
// cut it into rooms joined by doors. Noise: every sample random, about
// seven in ten within the tolerance of the seed (enough to connect).
std::uint16_t Sample(bool noise, int x, int y) {
    if (noise) {
        const std::uint32_t h = Hash(x, y);
        return (h & 0xFF) < 180 ? static_cast<std::uint16_t>(kSeedValue - 4096 + (h >> 8) % 8192)
                                : static_cast<std::uint16_t>((h >> 8) & 0x3FFF);
    }
    const bool wall = (x % 256 < 4 && y % 256 > 32) || (y % 256 < 4 && x % 256 > 32);
    return wall ? 0x1000 : kSeedValue;
}

struct Data {
    std::vector<std::uint16_t> flat;
    std::unique_ptr<FBitmap> layer;
};

const Data& Samples(bool noise) {
    static Data data[2];
    Data& d = data[noise ? 1 : 0];
    if (d.layer) return d;
    InstallBlendKernels();
    FBitmap::SetNBitMaker(MakeTiledLayer);
    d.flat.resize(std::size_t(kSide) * kSide);
    d.layer.reset(MakeTiledLayer(kSide, kSide, 0, 16));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const std::uint16_t v = Sample(noise, x, y);
            d.flat[std::size_t(y) * kSide + x] = v;
            d.layer->SetValueRaw({x, y}, v, false);
        }
    d.layer->Optimize();
    return d;
}

// The reference: a stack-based 4-connected scanline fill.
std::int64_t ScanlineFill(const std::vector<std::uint16_t>& src, std::vector<std::uint8_t>& out, int sx, int sy) {
    const int seed = src[std::size_t(sy) * kSide + sx];
    auto match = [&](int x, int y) {
        const std::size_t i = std::size_t(y) * kSide + x;
        return !out[i] && std::abs(int(src[i]) - seed) <= kTolerance;
    };
    std::int64_t filled = 0;
    std::vector<std::pair<int, int>> stack{{sx, sy}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (!match(x, y)) continue;
        int l = x, r = x;
        while (l > 0 && match(l - 1, y)) --l;
        while (r < kSide - 1 && match(r + 1, y)) ++r;
        for (int i = l; i <= r; ++i) out[std::size_t(y) * kSide + i] = 1;
        filled += r - l + 1;
        for (int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= kSide) continue;
            bool run = false;
            for (int i = l; i <= r; ++i) {
                const bool m = match(i, ny);
                if (m && !run) stack.emplace_back(i, ny);
                run = m;
            }
        }
    }
    return filled;
}

// Throughput over the whole layer, and the share of it the fill covered.
void Report(benchmark::State& state, std::int64_t filled) {
    state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide / 1e6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
    state.counters["filled_%"] = 100.0 * double(filled) / (double(kSide) * kSide);
}

std::int64_t Covered(FBitmap& mask) {
    std::int64_t n = 0;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) n += mask.GetValueRaw({x, y}) != 0;
    return n;
}

void BM_Form(benchmark::State& state, bool noise, bool ray) {
    const Data& d = Samples(noise);
    TmpPinsel engine;
    engine.target = engine.guideLayer = d.layer.get();
    Pinsel::FormFlood form;
    form.rayFill = ray ? 1 : 0;
    form.edgeSoftness = 0;
    form.tolerance = kTolerance;
    for (auto _ : state) {
        FBitmap* mask = nullptr;
        form.BuildMaskAt(nullptr, &engine, {40, 40}, mask);
        benchmark::DoNotOptimize(mask);
        delete mask;
    }
    FBitmap* mask = nullptr;
    form.BuildMaskAt(nullptr, &engine, {40, 40}, mask);
    std::unique_ptr<FBitmap> last(mask);
    Report(state, last ? Covered(*last) : 0);
}

void BM_Scanline(benchmark::State& state, bool noise) {
    const Data& d = Samples(noise);
    std::vector<std::uint8_t> out(d.flat.size());
    std::int64_t filled = 0;
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0);
        filled = ScanlineFill(d.flat, out, 40, 40);
        benchmark::DoNotOptimize(filled);
    }
    Report(state, filled);
}

BENCHMARK_CAPTURE(BM_Scanline, uniform, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Form, queue_uniform, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Form, ray_uniform, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scanline, noise, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Form, queue_noise, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Form, ray_noise, true, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
