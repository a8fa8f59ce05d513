// Block colour conversion, RGB to CMYK and back, on resident 64 x 64 blocks of
// random samples, each beside a memcpy of the bytes the conversion writes,
// measured in the same run. The counter x_memcpy is the conversion's time per
// tile divided by memcpy's. Forms: 1 packed table path, 0 per-sample fast
// routine, 2 full precision (16-bit only).
#include <benchmark/benchmark.h>

#include "bench/run_timed.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>

#include "engine/core/vq_global.h"
#include "engine/pixels/block_color_convert.h"

namespace {

using VQ::PixBlk16;
using VQ::PixBlk8;

// 64 x 64 samples per block; byte counts below are multiples of it, one plane of 8-bit samples
// being kSamples bytes and one of 16-bit samples twice that.
constexpr int kSamples = 4096;

// Sized for four planes of two-byte samples, 32768 bytes, which is the largest count BM_Memcpy
// copies (8 * kSamples).
alignas(64) unsigned char gSrc[4 * 2 * kSamples], gDst[4 * 2 * kSamples];
// Written by BM_Memcpy and read by ConvertBench under the byte count the conversion writes, so the
// memcpy rows are registered first; a missing or zero entry leaves x_memcpy unset.
std::map<std::size_t, double> gMemcpyNs;  // nanoseconds per copy, by byte count

template <class Blk>
Blk RandomBlock(std::mt19937& rng) {
    Blk b;
    // Every sample gets the low bits of a 32-bit Mersenne Twister draw, cut down by the cast to
    // the block's sample type.
    auto* s = b.WritableData(false);
    for (int i = 0; i < kSamples; ++i) s[i] = static_cast<typename Blk::Sample>(rng());
    return b;
}


void BM_Memcpy(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    gMemcpyNs[bytes] = RunTimed(state, bytes, [&] {
        // Marks the source as possibly changed each iteration, so the copy cannot be dropped or
        // hoisted out of the loop.
        benchmark::DoNotOptimize(gSrc);
        std::memcpy(gDst, gSrc, bytes);
    });
    // The reference row itself reads 1, so it lines up with the conversion rows.
    state.counters["x_memcpy"] = 1.0;
}
// One size per conversion's output: 3 and 4 planes of 8-bit samples (12288, 16384 bytes), 3 and 4
// planes of 16-bit samples (24576, 32768 bytes).
BENCHMARK(BM_Memcpy)->Arg(3 * kSamples)->Arg(4 * kSamples)->Arg(6 * kSamples)->Arg(8 * kSamples);

// Any form other than 1 or 2 is labelled scalar.
const char* FormName(int form) { return form == 1 ? "packed" : form == 2 ? "precise" : "scalar"; }

template <class F>
void ConvertBench(benchmark::State& state, std::size_t bytes, F body) {
    const int form = static_cast<int>(state.range(0));
    // Form 1 sets both processor flags; forms 0 and 2 clear them.
    VQ::VQGlobal::SetProcessorFlags(form == 1, form == 1);
    VQ::SetConversionPrecision(form == 2 ? 16 : 8);
    // Called outside RunTimed, so whatever it builds is not counted in the measured time.
    VQ::EnsureColorTables();
    const double ns = RunTimed(state, bytes, body);
    // Resets to 8 after timing, so a form 2 run does not leave 16-bit precision behind for the
    // next row.
    VQ::SetConversionPrecision(8);
    auto ref = gMemcpyNs.find(bytes);
    // Example: a 16-bit RGB to CMYK run of 6000 ns against 1500 ns for copying 32768 bytes gives
    // x_memcpy = 4.
    if (ref != gMemcpyNs.end() && ref->second > 0) state.counters["x_memcpy"] = ns / ref->second;
    state.SetLabel(FormName(form));
}

void BM_RgbToCmykBlocks(benchmark::State& state) {
    // A fixed seed per benchmark gives the same input blocks on every run.
    std::mt19937 rng(1);
    const PixBlk16 r = RandomBlock<PixBlk16>(rng), g = RandomBlock<PixBlk16>(rng),
                   b = RandomBlock<PixBlk16>(rng);
    PixBlk16 c, m, y, k;
    ConvertBench(state, 8 * kSamples, [&] { VQ::RgbToCmykBlocks(r, g, b, c, m, y, k); });
}
BENCHMARK(BM_RgbToCmykBlocks)->Arg(1)->Arg(0)->Arg(2);

void BM_CmykToRgbBlocks(benchmark::State& state) {
    std::mt19937 rng(2);
    const PixBlk16 c = RandomBlock<PixBlk16>(rng), m = RandomBlock<PixBlk16>(rng),
                   y = RandomBlock<PixBlk16>(rng), k = RandomBlock<PixBlk16>(rng);
    PixBlk16 r, g, b;
    ConvertBench(state, 6 * kSamples, [&] { VQ::CmykToRgbBlocks(c, m, y, k, r, g, b); });
}
BENCHMARK(BM_CmykToRgbBlocks)->Arg(1)->Arg(0)->Arg(2);

void BM_RgbToCmykBlocks8(benchmark::State& state) {
    std::mt19937 rng(3);
    const PixBlk8 r = RandomBlock<PixBlk8>(rng), g = RandomBlock<PixBlk8>(rng),
                  b = RandomBlock<PixBlk8>(rng);
    PixBlk8 c, m, y, k;
    ConvertBench(state, 4 * kSamples, [&] { VQ::RgbToCmykBlocks8(r, g, b, c, m, y, k); });
}
// The 8-bit conversions are registered only for forms 1 and 0.
BENCHMARK(BM_RgbToCmykBlocks8)->Arg(1)->Arg(0);

void BM_CmykToRgbBlocks8(benchmark::State& state) {
    std::mt19937 rng(4);
    const PixBlk8 c = RandomBlock<PixBlk8>(rng), m = RandomBlock<PixBlk8>(rng),
                  y = RandomBlock<PixBlk8>(rng), k = RandomBlock<PixBlk8>(rng);
    PixBlk8 r, g, b;
    ConvertBench(state, 3 * kSamples, [&] { VQ::CmykToRgbBlocks8(c, m, y, k, r, g, b); });
}
BENCHMARK(BM_CmykToRgbBlocks8)->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
