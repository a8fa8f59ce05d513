// Block arithmetic, conversion and reduction on resident 64 x 64 blocks, each
// beside a memcpy of the same bytes measured in the same run. The counter
// x_memcpy is the operation's time per block divided by memcpy's.
//
// Operations that change their receiver in place (multiply, union) would
// drift toward 0 or full, where the word tests make them cheap; each
// iteration therefore first restores the receiver's samples with a memcpy,
// and that memcpy's own time is taken off again before the ratio.
#include <benchmark/benchmark.h>

#include "bench/run_timed.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace {

using VQ::PixBlk1;
using VQ::PixBlk16;
using VQ::PixBlk8;

std::map<std::size_t, double> gMemcpyNs;  // nanoseconds per copy, by byte count
alignas(64) unsigned char gSrcBytes[32768], gDstBytes[32768];

// Random samples with a few empty and full pairs, as coverage blocks have.
PixBlk16 Random16(unsigned seed) {
    std::mt19937 rng(seed);
    PixBlk16 b(0);
    std::uint16_t* p = b.WritableData(false);
    for (int i = 0; i < 4096; i += 2) {
        const unsigned kind = rng() % 8;
        for (int k = 0; k < 2; ++k)
            p[i + k] = kind == 0 ? 0 : kind == 1 ? 0xFFFF : static_cast<std::uint16_t>(rng());
    }
    return b;
}

PixBlk8 Random8(unsigned seed) { return PixBlk8(Random16(seed)); }

PixBlk1 Random1(unsigned seed) {
    std::mt19937 rng(seed);
    PixBlk1 b;
    b.MakeWritable();
    for (int i = 0; i < PixBlk1::kBytes; ++i) b.Data()[i] = static_cast<std::uint8_t>(rng());
    return b;
}


void Report(benchmark::State& state, std::size_t bytes, double ns) {
    auto ref = gMemcpyNs.find(bytes);
    if (ref != gMemcpyNs.end() && ref->second > 0) state.counters["x_memcpy"] = ns / ref->second;
}

void BM_Memcpy(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    gMemcpyNs[bytes] = RunTimed(state, bytes, [&] {
        benchmark::DoNotOptimize(gSrcBytes);
        std::memcpy(gDstBytes, gSrcBytes, bytes);
    });
    state.counters["x_memcpy"] = 1.0;
}
BENCHMARK(BM_Memcpy)->Arg(512)->Arg(4096)->Arg(8192)->Arg(32768);

// An in-place 16-bit operation on a receiver restored from `original` each
// time; range(0) selects the packed (1) or scalar (0) form.
template <class Op>
void InPlace16(benchmark::State& state, Op op) {
    const bool packed = state.range(0) != 0;
    VQ::VQGlobal::SetProcessorFlags(packed, packed);
    const PixBlk16 original = Random16(1);
    const PixBlk16 other = Random16(2);
    PixBlk16 r = Random16(1);
    const double ns = RunTimed(state, 8192, [&] {
        std::memcpy(r.Data(), original.Data(), 8192);
        op(r, other);
    });
    Report(state, 8192, ns - gMemcpyNs[8192]);
    state.SetLabel(packed ? "packed" : "scalar");
}

void BM_MultiplyByValue16(benchmark::State& state) {
    InPlace16(state, [](PixBlk16& r, const PixBlk16&) { r.MultiplyByValue(0xC000); });
}
BENCHMARK(BM_MultiplyByValue16)->Arg(1)->Arg(0);

void BM_MultiplyByBlock16(benchmark::State& state) {
    InPlace16(state, [](PixBlk16& r, const PixBlk16& o) { r.MultiplyByBlock(o); });
}
BENCHMARK(BM_MultiplyByBlock16)->Arg(1);

void BM_UnionWithBlock16(benchmark::State& state) {
    InPlace16(state, [](PixBlk16& r, const PixBlk16& o) { r.UnionWithBlock(o); });
}
BENCHMARK(BM_UnionWithBlock16)->Arg(1);

void BM_UnionCoverage16(benchmark::State& state) {
    PixBlk16 ratio;
    InPlace16(state, [&](PixBlk16& r, const PixBlk16& o) { r.UnionCoverage(o, ratio); });
}
BENCHMARK(BM_UnionCoverage16)->Arg(1);

void BM_MultiplyByValue8(benchmark::State& state) {
    const bool packed = state.range(0) != 0;
    VQ::VQGlobal::SetProcessorFlags(packed, packed);
    const PixBlk8 original = Random8(1);
    PixBlk8 r = Random8(1);
    const double ns = RunTimed(state, 4096, [&] {
        std::memcpy(r.Data(), original.Data(), 4096);
        r.MultiplyByValue(0xC0C0);
    });
    Report(state, 4096, ns - gMemcpyNs[4096]);
    state.SetLabel(packed ? "packed" : "scalar");
}
BENCHMARK(BM_MultiplyByValue8)->Arg(1)->Arg(0);

// The masked merge of a blended block into its destination, written into a
// separate receiver. Coverage shapes (range(0)): 0 a full base coverage and a
// random top coverage (every sample a lerp by the top coverage), 1 two random
// coverages (every sample needs the quotient), 2 coverage as layers have it
// (pairs of 0, full or equal samples, one in eight partial). range(1): 0 with
// the processor flags clear (the integer rule), 1 with the SSE flag set (the
// blending code's SSE compositor kernel, 16-bit only).
template <class Blk>
Blk MergeCoverage(int shape, unsigned seed, const Blk& partner) {
    using T = typename Blk::Sample;
    const T full = static_cast<T>(sizeof(T) == 2 ? 0xFFFF : 0xFF);
    std::mt19937 rng(seed);
    Blk b(std::uint16_t{0});
    T* p = b.WritableData(false);
    const T* q = partner.HasStorage() ? partner.Data() : nullptr;
    for (int i = 0; i < 4096; i += 2) {
        const unsigned kind = rng() % 8;
        for (int k = 0; k < 2; ++k) {
            const T r = static_cast<T>(rng());
            if (shape == 1 || !q) p[i + k] = r;
            else p[i + k] = kind < 3 ? 0 : kind < 5 ? full : kind < 7 ? q[i + k] : r;
        }
    }
    return b;
}

template <class Blk>
void Merge(benchmark::State& state) {
    const bool sse = state.range(1) != 0;
    VQ::InstallBlendKernels();
    VQ::VQGlobal::SetProcessorFlags(sse, sse);
    constexpr std::size_t bytes = Blk::kBytes;
    const int shape = static_cast<int>(state.range(0));
    auto random = [](unsigned seed) {
        if constexpr (sizeof(typename Blk::Sample) == 2) return Random16(seed);
        else return Random8(seed);
    };
    const Blk d = random(30), s = random(31), b = random(32);
    const Blk x = shape == 0 ? Blk(std::uint16_t{0xFFFF}) : MergeCoverage<Blk>(shape, 33, Blk());
    const Blk y = MergeCoverage<Blk>(shape, 34, x);
    Blk r;
    Report(state, bytes, RunTimed(state, bytes, [&] { r.MergeBlended(d, s, b, x, y); }));
    state.SetLabel(std::string(shape == 0 ? "full_base" : shape == 1 ? "random" : "layered") +
                   (sse ? "_sse" : ""));
    VQ::VQGlobal::SetProcessorFlags(false, false);
}
BENCHMARK_TEMPLATE(Merge, PixBlk16)->ArgsProduct({{0, 1, 2}, {0, 1}});
BENCHMARK_TEMPLATE(Merge, PixBlk8)->ArgsProduct({{0, 1, 2}, {0}});

// Conversions write a fresh destination block (storage from the free list).
void BM_Narrow16To8(benchmark::State& state) {
    const PixBlk16 src = Random16(3);
    PixBlk8 dst;
    Report(state, 4096, RunTimed(state, 4096, [&] { dst.FromPixBlk16(src); }));
}
BENCHMARK(BM_Narrow16To8);

void BM_Widen8To16(benchmark::State& state) {
    const PixBlk8 src = Random8(3);
    PixBlk16 dst;
    Report(state, 8192, RunTimed(state, 8192, [&] { dst.FromPixBlk8(src); }));
}
BENCHMARK(BM_Widen8To16);

void BM_Widen1To16(benchmark::State& state) {
    const PixBlk1 src = Random1(4);
    PixBlk16 dst;
    Report(state, 8192, RunTimed(state, 8192, [&] { dst.FromPixBlk1(src); }));
}
BENCHMARK(BM_Widen1To16);

void BM_Threshold16To1(benchmark::State& state) {
    const PixBlk16 src = Random16(5);
    PixBlk1 dst;
    Report(state, 512, RunTimed(state, 512, [&] {
               dst.FromThreshold(src, 0x8000);
               dst.SetDirty(false);
           }));
}
BENCHMARK(BM_Threshold16To1);

// Reduction of 2 x 2 stored blocks (32,768 source bytes) into one.
void BM_Reduce16(benchmark::State& state) {
    const bool pick = state.range(0) != 0;
    std::vector<PixBlk16> blocks;
    for (unsigned i = 0; i < 4; ++i) blocks.push_back(Random16(10 + i));
    const PixBlk16* p[4] = {&blocks[0], &blocks[1], &blocks[2], &blocks[3]};
    PixBlk16 r;
    Report(state, 32768, RunTimed(state, 32768, [&] { r.Reduce(2, p, nullptr, pick); }));
    state.SetLabel(pick ? "pick" : "box");
}
BENCHMARK(BM_Reduce16)->Arg(0)->Arg(1);

void BM_Reduce1(benchmark::State& state) {
    std::vector<PixBlk1> blocks;
    for (unsigned i = 0; i < 4; ++i) blocks.push_back(Random1(20 + i));
    const PixBlk1* p[4] = {&blocks[0], &blocks[1], &blocks[2], &blocks[3]};
    PixBlk1 r;
    Report(state, 512, RunTimed(state, 512, [&] { r.Reduce(2, p, 64, 64, 1); }));
}
BENCHMARK(BM_Reduce1);

}  // namespace

BENCHMARK_MAIN();
