// Packed pixel kernels over one resident 64 x 64 block, each beside a memcpy
// of the block's destination bytes measured in the same run. The counter
// x_memcpy is the kernel's time per block divided by memcpy's.
#include <benchmark/benchmark.h>

#include "bench/run_timed.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>

#include "engine/core/vq_global.h"
#include "engine/pixels/packed_kernels.h"

namespace {

// 4096 samples, one 64 x 64 block. kGroups counts groups of 8 samples (512), the unit the lerp
// kernels are given.
constexpr int kSamples = 4096;
constexpr int kGroups = kSamples / 8;

// 64-byte aligned. Each 16-bit buffer is 8192 bytes and each 8-bit buffer is 4096 bytes, matching
// kBytes16 and kBytes8.
alignas(64) std::uint16_t gDst16[kSamples], gSrc16[kSamples], gMask16[kSamples];
alignas(64) std::uint8_t gDst8[kSamples], gSrc8[kSamples], gMask8[kSamples];

// Filled by BM_Memcpy for the two byte counts it is registered with. KernelBench looks up its own
// byte count here, so the memcpy runs must come first.
std::map<std::size_t, double> gMemcpyNs;  // nanoseconds per copy, by byte count

void FillBuffers() {
    std::mt19937 rng(1);
    for (int i = 0; i < kSamples; ++i) {
        gDst16[i] = static_cast<std::uint16_t>(rng());
        gSrc16[i] = static_cast<std::uint16_t>(rng());
        gMask16[i] = static_cast<std::uint16_t>(rng());  // mixed groups: the slow path
        gDst8[i] = static_cast<std::uint8_t>(rng());
        gSrc8[i] = static_cast<std::uint8_t>(rng());
        gMask8[i] = static_cast<std::uint8_t>(rng());
    }
}


void BM_Memcpy(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    auto* src = reinterpret_cast<const unsigned char*>(gSrc16);
    auto* dst = reinterpret_cast<unsigned char*>(gDst16);
    // Copies from gSrc16 into gDst16. The 4096-byte case copies half the buffer and the 8192-byte
    // case copies all of it. DoNotOptimize on src stops the copy from being treated as
    // loop-invariant.
    gMemcpyNs[bytes] = RunTimed(state, bytes, [&] {
        benchmark::DoNotOptimize(src);
        std::memcpy(dst, src, bytes);
    });
    // The reference itself, so its ratio is 1 by definition.
    state.counters["x_memcpy"] = 1.0;
}
BENCHMARK(BM_Memcpy)->Arg(kSamples)->Arg(2 * kSamples);

// Runs one kernel in the form the flag selects; range(0) = 1 packed, 0 scalar.
template <class F>
void KernelBench(benchmark::State& state, std::size_t bytes, F body) {
    const bool packed = state.range(0) != 0;
    // Sets both processor flags the same way before timing. The setting stays global until the
    // next benchmark changes it, so every benchmark has to set it itself.
    VQ::VQGlobal::SetProcessorFlags(packed, packed);
    double ns = RunTimed(state, bytes, body);
    auto ref = gMemcpyNs.find(bytes);
    // No x_memcpy counter is written when the matching memcpy run is missing or measured 0.
    if (ref != gMemcpyNs.end() && ref->second > 0) state.counters["x_memcpy"] = ns / ref->second;
    state.SetLabel(packed ? "packed" : "scalar");
}

constexpr std::size_t kBytes16 = 2 * kSamples, kBytes8 = kSamples;

// Defines a benchmark with a captureless lambda over the global buffers and registers it with
// Arg(1) (packed) then Arg(0) (scalar). The kernels write gDst in place on every iteration, so
// later iterations work on data changed by earlier ones.
#define KERNEL_BENCH(name, bytes, call)                                       \
    void BM_##name(benchmark::State& state) { KernelBench(state, bytes, [] { call; }); } \
    BENCHMARK(BM_##name)->Arg(1)->Arg(0)

// A count of kSamples / 2 with a 32-bit pattern; it is measured against the 16-bit byte count.
KERNEL_BENCH(FillWords, kBytes16, VQ::FillWords(gDst16, 0x12341234u, kSamples / 2));
KERNEL_BENCH(ExpandBytesToWords, kBytes16, VQ::ExpandBytesToWords(gDst16, gSrc8, kSamples));
KERNEL_BENCH(LerpToColor16, kBytes16, VQ::LerpToColor16(gDst16, 30000, 20000, kGroups));
KERNEL_BENCH(LerpToSource16, kBytes16, VQ::LerpToSource16(gDst16, gSrc16, 20000, kGroups));
KERNEL_BENCH(LerpToColorMasked16, kBytes16, VQ::LerpToColorMasked16(gDst16, 30000, gMask16, kGroups));
KERNEL_BENCH(LerpToSourceMasked16, kBytes16, VQ::LerpToSourceMasked16(gDst16, gSrc16, gMask16, kGroups));
KERNEL_BENCH(LerpToColor8, kBytes8, VQ::LerpToColor8(gDst8, 120, 77, kGroups));
KERNEL_BENCH(LerpToSource8, kBytes8, VQ::LerpToSource8(gDst8, gSrc8, 77, kGroups));
KERNEL_BENCH(LerpToColorMasked8, kBytes8, VQ::LerpToColorMasked8(gDst8, 120, gMask8, kGroups));
KERNEL_BENCH(LerpToSourceMasked8, kBytes8, VQ::LerpToSourceMasked8(gDst8, gSrc8, gMask8, kGroups));
KERNEL_BENCH(FillMasked16Strided, kBytes16,
             VQ::FillMasked16Strided(gDst16, 30000, gMask16, 64, 64, 1, 64, 64));
KERNEL_BENCH(CopyMasked16Strided, kBytes16,
             VQ::CopyMasked16Strided(gDst16, gSrc16, gMask16, 64, 64, 1, 64, 64, 64));
KERNEL_BENCH(Scale16ByConstant, kBytes16, VQ::Scale16ByConstant(gDst16, 40000, kSamples));
KERNEL_BENCH(Scale16ByMask, kBytes16, VQ::Scale16ByMask(gDst16, gMask16, kSamples));
KERNEL_BENCH(Scale16ByMaskStrided, kBytes16,
             VQ::Scale16ByMaskStrided(gDst16, gMask16, 64, 64, 64, 64));

}  // namespace

// The buffers are filled before any benchmark runs, so every kernel and memcpy starts from the
// same seeded data.
int main(int argc, char** argv) {
    FillBuffers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
