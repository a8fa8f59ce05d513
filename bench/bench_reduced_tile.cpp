// Reduction of source tiles into display tiles: the factor-2 kernels in both
// forms over one resident tile, and whole display tiles from a mosaic of
// tiles with storage, each beside a memcpy of the source bytes it reads,
// measured in the same run. x_memcpy is the time divided by memcpy's.
#include <benchmark/benchmark.h>

#include "bench/run_timed.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "engine/blend/reduce_kernels.h"
#include "engine/blend/reduced_tile.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/pix_blk.h"

namespace {

constexpr int kSamples = 4096;

alignas(64) std::uint8_t gSrc[kSamples], gMask[kSamples], gDst[kSamples];
std::vector<unsigned char> gCopyFrom(32 * kSamples * 32), gCopyTo(32 * kSamples * 32);
std::map<std::size_t, double> gMemcpyNs;

void FillBuffers() {
    std::mt19937 rng(7);
    for (int i = 0; i < kSamples; ++i) {
        gSrc[i] = static_cast<std::uint8_t>(rng());
        gMask[i] = (rng() & 3) ? static_cast<std::uint8_t>(rng()) : 0;  // a quarter empty
    }
}

void SetRatio(benchmark::State& state, std::size_t bytes, double ns) {
    auto ref = gMemcpyNs.find(bytes);
    if (ref != gMemcpyNs.end() && ref->second > 0) state.counters["x_memcpy"] = ns / ref->second;
}

void BM_Memcpy(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    gMemcpyNs[bytes] = RunTimed(state, bytes, [&] {
        benchmark::DoNotOptimize(gCopyFrom.data());
        std::memcpy(gCopyTo.data(), gCopyFrom.data(), bytes);
    });
    state.counters["x_memcpy"] = 1.0;
}
BENCHMARK(BM_Memcpy)->Arg(kSamples)->Arg(4 * kSamples)->Arg(9 * kSamples);

// range(0): 1 packed form, 0 portable form.
void BM_ReduceKernel2(benchmark::State& state) {
    const bool packed = state.range(0) != 0;
    const auto kernel = packed ? &VQ::ReduceKernel2Mmx : &VQ::ReduceKernel2;
    SetRatio(state, kSamples, RunTimed(state, kSamples, [&] { kernel(gDst, gSrc); }));
    state.SetLabel(packed ? "packed" : "portable");
}
BENCHMARK(BM_ReduceKernel2)->Arg(1)->Arg(0);

void BM_ReduceKernel2Masked(benchmark::State& state) {
    const bool packed = state.range(0) != 0;
    const auto kernel = packed ? &VQ::ReduceKernel2MaskedMmx : &VQ::ReduceKernel2Masked;
    SetRatio(state, kSamples, RunTimed(state, kSamples, [&] { kernel(gDst, gSrc, gMask); }));
    state.SetLabel(packed ? "packed" : "portable");
}
BENCHMARK(BM_ReduceKernel2Masked)->Arg(1)->Arg(0);

std::vector<VQ::PixBlk8> StoredMosaic(int count) {
    std::vector<VQ::PixBlk8> tiles(static_cast<std::size_t>(count));
    for (VQ::PixBlk8& t : tiles) {
        t.MakeWritable(false);
        std::memcpy(t.Data(), gSrc, kSamples);
    }
    return tiles;
}

// One display tile from n x n tiles with storage (2: averaged, 3: sampled).
void BM_ReduceDisplayTile(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    VQ::VQGlobal::SetProcessorFlags(true, true);
    const auto tiles = StoredMosaic(n * n);
    VQ::PixBlk8 out;
    const std::size_t bytes = static_cast<std::size_t>(n) * n * kSamples;
    SetRatio(state, bytes, RunTimed(state, bytes, [&] {
                 if (n == 2)
                     VQ::ReduceTilesPow2(n, tiles.data(), nullptr, out);
                 else
                     VQ::ReduceTilesSampled(n, tiles.data(), out);
             }));
}
BENCHMARK(BM_ReduceDisplayTile)->Arg(2)->Arg(3);

// One display tile resampled at scale 0.4 (step 2.5 pixels) from 3 x 3 tiles.
void BM_ResampleDisplayTile(benchmark::State& state) {
    const bool any = state.range(0) != 0;
    const auto tiles = StoredMosaic(9);
    VQ::PixBlk8 out;
    const std::int64_t step = VQ::ReductionStep(0.4f);
    const std::size_t bytes = 9 * kSamples;
    SetRatio(state, bytes, RunTimed(state, bytes, [&] {
                 if (any)
                     VQ::ResampleTilesAny(step, {0, 0}, 3, 3, tiles.data(), out);
                 else
                     VQ::ResampleTilesNearest(step, {0, 0}, 3, 3, tiles.data(), out);
             }));
    state.SetLabel(any ? "any set" : "nearest");
}
BENCHMARK(BM_ResampleDisplayTile)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
    FillBuffers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
