// Memory held by a 2,000 x 3,000 16-bit tiled layer of typical label content
// against its raw size, and the throughput of writing and reading its body
// against writing and reading the raw samples.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/tiles/tiled_grid.h"

namespace {

using namespace VQ;

// The layer's size; at two bytes a sample, kRawBytes is 2000 × 3000 × 2 = 12,000,000. Every ratio
// and every bytes-processed count below is taken against it. The product starts from a 64-bit
// value, so it is computed in 64 bits.
constexpr int kWidth = 2000;
constexpr int kHeight = 3000;
constexpr std::int64_t kRawBytes = std::int64_t{kWidth} * kHeight * 2;

// Mixes the two coordinates into bits that jump from one pixel to the next. The photo panel's
// noise is therefore the same on every run without being smooth, and a given (x, y) always gives
// the same value.
std::uint32_t Hash(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// White label with two flat colour panels, a photo (smooth shading plus
// sensor noise) and lines of text-like strokes.
std::uint16_t LabelValue(int x, int y) {
    if (x >= 200 && x < 1800 && y >= 150 && y < 1050) {
        // s stays within ±1.3, so the sample is at least 30000 − 23400 = 6600 and at most 30000 +
        // 23400 + 1023 = 54423, inside 16 bits. The low ten hash bits add 0 to 1023 of noise.
        const double s = std::sin(x / 97.0) * std::cos(y / 131.0) + 0.3 * std::sin((x + y) / 29.0);
        return static_cast<std::uint16_t>(30000 + 18000 * s + (Hash(x, y) & 0x3FF));
    }
    if (y >= 1200 && y < 2600 && x >= 150 && x < 1850) {
        const int line = (y - 1200) % 70, cx = (x - 150) % 38;
        const bool ink = line >= 10 && line < 50 && cx < 30 &&
                         ((cx + line) % 11 < 3 || cx % 15 < 2 || (line > 44 && cx % 7 < 5));
        return ink ? 0x0800 : 0xFFFF;
    }
    if (y >= 2700 && y < 2950) return x < 1000 ? 0xC000 : 0x4000;
    return 0xFFFF;
}

// Builds the whole layer a row at a time through one reused buffer, writing each full-width row at
// x = 0.
std::unique_ptr<TiledGrid<PixBlk16>> MakeLabelLayer() {
    auto grid = std::make_unique<TiledGrid<PixBlk16>>(kWidth, kHeight);
    std::vector<std::uint16_t> row(kWidth);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) row[x] = LabelValue(x, y);
        grid->PutRow({0, y}, kWidth, row.data());
    }
    return grid;
}

// Reports one layer's data size at three stages: as painted, after Optimize and after Compress,
// each also as a ratio to the 12 MB of raw samples. held_MB is the size after Optimize. One
// iteration suffices, since each one builds the whole layer anew.
void BM_LayerMemory(benchmark::State& state) {
    double painted = 0, optimized = 0, packed = 0;
    for (auto _ : state) {
        auto grid = MakeLabelLayer();
        painted = double(grid->DataSize());
        grid->Optimize();
        optimized = double(grid->DataSize());
        grid->Compress();
        packed = double(grid->DataSize());
        benchmark::DoNotOptimize(grid.get());
    }
    state.counters["raw_MB"] = double(kRawBytes) / 1e6;
    state.counters["held_MB"] = optimized / 1e6;
    state.counters["packed_MB"] = packed / 1e6;
    state.counters["x_raw_painted"] = painted / double(kRawBytes);
    state.counters["x_raw_collapsed"] = optimized / double(kRawBytes);
    state.counters["x_raw_packed"] = packed / double(kRawBytes);
}
BENCHMARK(BM_LayerMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Writing the raw samples into the same growable archive: the reference.
void BM_WriteRaw(benchmark::State& state) {
    std::vector<std::uint16_t> raw(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) raw[std::size_t(y) * kWidth + x] = LabelValue(x, y);
    // Allocated once: the timed part is the copy into the archive.
    BuffArc arc(static_cast<std::int32_t>(kRawBytes + 1024), 1 << 20);
    for (auto _ : state) {
        // Rewinding makes each iteration overwrite the same bytes instead of appending another 12
        // MB.
        arc.SetPos(0);
        arc.Write(raw.data(), static_cast<std::int32_t>(kRawBytes));
        benchmark::DoNotOptimize(arc.Data());
    }
    // Counted in raw bytes, like the body benchmarks, so the throughputs compare directly.
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}
BENCHMARK(BM_WriteRaw)->Unit(benchmark::kMillisecond);

void BM_ReadRaw(benchmark::State& state) {
    std::vector<std::uint16_t> raw(std::size_t(kWidth) * kHeight, 0x1234), back(raw.size());
    for (auto _ : state) {
        // A fresh reader over the same samples each time, so every read starts at their first
        // byte.
        MemArc arc(static_cast<const void*>(raw.data()), static_cast<std::int32_t>(kRawBytes));
        arc.Read(back.data(), static_cast<std::int32_t>(kRawBytes));
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}
BENCHMARK(BM_ReadRaw)->Unit(benchmark::kMillisecond);

// Body writes at archive version 2 (everything re-encoded) and 3 (kept blocks
// copied out); the layer is packed once by the first write, as in use.
void BM_WriteBody(benchmark::State& state) {
    const int version = static_cast<int>(state.range(0));
    auto grid = MakeLabelLayer();
    std::int32_t size = 0;
    for (auto _ : state) {
        BuffArc arc(static_cast<std::int32_t>(kRawBytes / 4), 1 << 20);
        arc.SetVersion(version);
        grid->WriteBody(arc, nullptr);
        size = arc.Size();
        benchmark::DoNotOptimize(arc.Data());
    }
    state.SetBytesProcessed(state.iterations() * kRawBytes);
    // size is the body written by the last iteration; x_raw_size is its share of the 12,000,000
    // raw bytes.
    state.counters["body_MB"] = double(size) / 1e6;
    state.counters["x_raw_size"] = double(size) / double(kRawBytes);
}
BENCHMARK(BM_WriteBody)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ReadBody(benchmark::State& state) {
    const int version = static_cast<int>(state.range(0));
    auto grid = MakeLabelLayer();
    // The body is written once, untimed, at the version under test; each iteration reads it into a
    // fresh layer.
    BuffArc body(static_cast<std::int32_t>(kRawBytes / 4), 1 << 20);
    body.SetVersion(version);
    grid->WriteBody(body, nullptr);
    for (auto _ : state) {
        TiledGrid<PixBlk16> back(kWidth, kHeight, false);
        MemArc arc(static_cast<const void*>(body.Data()), body.Size());
        back.ReadBody(arc, nullptr);
        benchmark::DoNotOptimize(&back);
    }
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}
BENCHMARK(BM_ReadBody)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Reading and then touching every block, so kept blocks are decoded too.
void BM_ReadBodyAndDecode(benchmark::State& state) {
    auto grid = MakeLabelLayer();
    BuffArc body(static_cast<std::int32_t>(kRawBytes / 4), 1 << 20);
    body.SetVersion(3);
    grid->WriteBody(body, nullptr);
    for (auto _ : state) {
        TiledGrid<PixBlk16> back(kWidth, kHeight, false);
        MemArc arc(static_cast<const void*>(body.Data()), body.Size());
        back.ReadBody(arc, nullptr);
        // One pixel every 64 in each direction: 32 columns (0 to 1984) by 47 rows (0 to 2944),
        // 1504 reads.
        for (int y = 0; y < kHeight; y += 64)
            for (int x = 0; x < kWidth; x += 64) benchmark::DoNotOptimize(back.GetValue({x, y}));
    }
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}
BENCHMARK(BM_ReadBodyAndDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
