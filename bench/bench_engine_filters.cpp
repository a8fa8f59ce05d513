// Engine point filters (brightness) and the tone curve over a 4000 x 4000
// 16-bit RGB layer, run through the block executor, with and without a
// selection, beside a plain loop that applies the same table to a flat
// uint16_t array of the same samples. Counters: Mpx/s, and x_flat = the flat
// loop's time / ours (below 1: slower than the flat loop).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/point_filters.h"
#include "engine/filters/tone_curve.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/tools/pinsel.h"

namespace {

using namespace VQ;

// Not a multiple of the 64-pixel tile: 62 tiles cover 3968 columns, so a 63rd tile reaches to 4032
// and FillTiles is asked for positions past the layer edge.
constexpr int kSide = 4000;
// 16,000,000 pixel positions, kept 64-bit because it is multiplied by the channel count and by
// iteration counts.
constexpr std::int64_t kPixels = std::int64_t{kSide} * kSide;

// Per-iteration nanoseconds of the flat reference loops, keyed "bright" and "curve"; the flat
// benchmarks write it and Report reads it, so x_flat appears only when the matching flat benchmark
// ran earlier in the process.
std::map<std::string, double> gFlatNs;

// The static initialiser runs the three installs once per process, however many times Setup is
// called.
void Setup() {
    static const bool ready = [] {
        InstallBlendKernels();
        FBitmap::SetNBitMaker(MakeTiledLayer);
        InstallEngineFilters();
        return true;
    }();
    (void)ready;
}

// Deterministic sample for flat index i = y * kSide + x and channel c, truncated to 16 bits; the
// layer and the flat array both take their values from here, so both sides process the same
// samples.
std::uint16_t SampleAt(std::int64_t i, int c) { return static_cast<std::uint16_t>((i * (13 + c) + (i >> 12)) * 97); }

// Fills a layer tile by tile with value(x, y).
template <class F>
void FillTiles(FBitmap& layer, F value) {
    // Walks the layer in 64 x 64 tiles and asks value for every position in each tile, including
    // positions at or beyond kSide in the last row and column of tiles.
    for (int ty = 0; ty < kSide; ty += 64)
        for (int tx = 0; tx < kSide; tx += 64) {
            PixBlk16 block;
            std::uint16_t* s = block.WritableData(true);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) s[y * 64 + x] = value(tx + x, ty + y);
            layer.PutTile(block, {tx, ty}, false);
        }
}

std::unique_ptr<FBitmapRGB> MakeLayer() {
    auto layer = std::make_unique<FBitmapRGB>(kSide, kSide, 0, 16, true);
    for (int c = 0; c < 3; ++c)
        FillTiles(*layer->GetPlane(c), [c](int x, int y) {
            // Positions outside the 4000 x 4000 area (x or y from 4000 to 4031 in the edge tiles)
            // get 0; inside it the index y * kSide + x matches the flat array's, e.g. (x = 5, y =
            // 2) is index 8005 there.
            return x < kSide && y < kSide ? SampleAt(std::int64_t{y} * kSide + x, c) : std::uint16_t{0};
        });
    return layer;
}

// A selection covering three quarters of the layer, its edge half covered.
std::unique_ptr<FBitmap> MakeSelection() {
    std::unique_ptr<FBitmap> mask(FBitmap::CreateNBit(kSide, kSide, 0, 16, nullptr));
    FillTiles(*mask, [](int x, int) {
        // kSide * 3 / 4 is 3000: columns 0 to 2935 are fully selected (0xFFFF), 2936 to 2999 form
        // the 64-wide half-covered band (0x8000), and 3000 onward is unselected.
        return std::uint16_t(x < kSide * 3 / 4 - 64 ? 0xFFFF : (x < kSide * 3 / 4 ? 0x8000 : 0));
    });
    return mask;
}

FBitmapRGB& Layer() {
    // Built on first use; the comma operator runs Setup before MakeLayer, so the installs come
    // before the first layer whichever accessor is called first.
    static std::unique_ptr<FBitmapRGB> layer = (Setup(), MakeLayer());
    return *layer;
}

FBitmap& Selection() {
    static std::unique_ptr<FBitmap> mask = (Setup(), MakeSelection());
    return *mask;
}

std::vector<std::uint16_t>& Flat() {
    // Planar copy of the layer's samples: channel c occupies indices c * kPixels up to c * kPixels
    // + kPixels - 1, 48,000,000 values in all.
    static std::vector<std::uint16_t> flat = [] {
        std::vector<std::uint16_t> v(static_cast<std::size_t>(kPixels * 3));
        for (int c = 0; c < 3; ++c)
            for (std::int64_t i = 0; i < kPixels; ++i) v[static_cast<std::size_t>(c * kPixels + i)] = SampleAt(i, c);
        return v;
    }();
    return flat;
}

void Report(benchmark::State& state, const std::string& flatName, double oursNs) {
    auto it = gFlatNs.find(flatName);
    // x_flat = flat time / ours: 20 ms for the flat loop against 40 ms here gives 0.5.
    if (it != gFlatNs.end()) state.counters["x_flat"] = it->second / oursNs;
}

template <class F>
void Timed(benchmark::State& state, const std::string& flatName, F run) {
    // Only the run() call is timed, summed in nanoseconds and averaged per iteration below for
    // Report.
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    // kIsRate makes the library divide by elapsed time; the count is pixel positions, not the
    // three samples per pixel.
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(kPixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    Report(state, flatName, total / static_cast<double>(state.iterations()));
}

// The reference: the same table over the flat samples.
void BM_FlatBrightTable(benchmark::State& state) {
    std::vector<std::uint16_t>& flat = Flat();
    std::vector<std::uint16_t> table(65536);
    // The table adds 0 * 0xFFFF / 256 to every value, the same zero amount BM_Bright sets, so each
    // entry is ClampSample(v).
    for (int v = 0; v < 65536; ++v) table[static_cast<std::size_t>(v)] = ClampSample(v + 0 * 0xFFFF / 256);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Rewrites all three planes in place through the table.
        for (auto& s : flat) s = table[s];
        // ClobberMemory makes the writes count as observable, so the loop is not dropped as dead
        // code.
        benchmark::ClobberMemory();
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    gFlatNs["bright"] = total / static_cast<double>(state.iterations());
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(kPixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_FlatToneCurve(benchmark::State& state) {
    std::vector<std::uint16_t>& flat = Flat();
    ToneCurveRecord curve;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (auto& s : flat) {
            // The high byte picks the table knot, the low byte the weight toward the next one: s =
            // 0x1280 gives k = 18, w = 128, so v = table[18] * 127 / 255 + 128 * table[19] / 255.
            const int k = s >> 8, w = s & 0xFF;
            const std::int64_t v = std::int64_t{curve.table[static_cast<std::size_t>(k)]} * (255 - w) / 255 +
                                   std::int64_t{w} * curve.table[static_cast<std::size_t>(k + 1)] / 255;
            s = ClampSample(v);
        }
        benchmark::ClobberMemory();
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    gFlatNs["curve"] = total / static_cast<double>(state.iterations());
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(kPixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_Bright(benchmark::State& state) {
    FilterBright bright;
    bright.amount = 0;  // the same work every run; the samples stay as they are
    FBitmapRGB& layer = Layer();
    Array<FBitmap*> masks{0, 4};
    // Arg(1) adds the three-quarter selection as a mask; Arg(0) leaves the mask list empty.
    if (state.range(0)) masks.Add(&Selection());
    TmpPinsel engine;
    engine.target = &layer;
    engine.progressDelay = -1;
    // Every timed run works on the same shared layer returned by Layer().
    Timed(state, "bright", [&] { bright.Run(&engine, masks, nullptr, nullptr); });
}

void BM_ToneCurve(benchmark::State& state) {
    FilterToneCurve curve;
    // One default-constructed curve is appended.
    curve.curves.emplace_back();
    curve.workingMode = ColorModeRGB;
    FBitmapRGB& layer = Layer();
    Array<FBitmap*> masks{0, 4};
    if (state.range(0)) masks.Add(&Selection());
    TmpPinsel engine;
    engine.target = &layer;
    engine.progressDelay = -1;
    Timed(state, "curve", [&] { curve.Run(&engine, masks, nullptr, nullptr); });
}

}  // namespace

// Each flat reference is registered before the engine benchmark that reads its time, so in a full
// run gFlatNs is filled when Report looks it up.
BENCHMARK(BM_FlatBrightTable)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Bright)->Arg(0)->Arg(1)->ArgName("selection")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FlatToneCurve)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ToneCurve)->Arg(0)->Arg(1)->ArgName("selection")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
