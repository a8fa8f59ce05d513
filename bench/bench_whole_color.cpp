// Whole-colour blends of one resident 64 x 64 RGB tile (three stored planes)
// beside pixman's non-separable and nearest separable operators on a 64 x 64
// a8r8g8b8 image (the same 4096 pixels). memcpy of the tile's bytes is the
// roof. Counters: x_ref = pixman's time / ours (above 1: faster than pixman);
// x_memcpy = memcpy's time / ours.
#include <benchmark/benchmark.h>

#include "bench/run_timed.h"

#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "engine/blend/blend_install.h"
#include "engine/blend/whole_color_rgb.h"
#include "engine/core/vq_global.h"

namespace {

// Compares the engine's whole-colour RGB blends on planar 64 x 64 tiles, in 16-bit and 8-bit forms
// and with different processor paths, against pixman's closest operators and memcpy of the same
// bytes. Each benchmark stores or reads its per-iteration time in gNs, keyed by name: memcpy by
// byte count and pixman by blend name. RegisterAll registers memcpy first and each pixman row
// before its engine rows, so references exist when the ratios are taken.
constexpr int kSide = 64;
// Three planes per tile: the bytes a blend writes and memcpy copies.
constexpr std::size_t kBytes16 = 3 * VQ::PixBlk16::kBytes;
constexpr std::size_t kBytes8 = 3 * VQ::PixBlk8::kBytes;

std::map<std::string, double> gNs;

// Ratios are reference over ours, above 1 meaning ours is faster; a missing key leaves the counter
// out. The roof key matches BM_Memcpy's for the same byte count.
void Report(benchmark::State& state, const std::string& ref, std::size_t bytes, double ns) {
    if (gNs.count(ref)) state.counters["x_ref"] = gNs[ref] / ns;
    const std::string roof = "memcpy" + std::to_string(bytes);
    if (gNs.count(roof)) state.counters["x_memcpy"] = gNs[roof] / ns;
}

// Random base and top planes from a fixed seed; out is written only by the blends. The cast keeps
// each draw's low bits at the sample width.
template <class Blk>
struct Tiles {
    Blk base[3], top[3], out[3];
    Tiles() {
        std::mt19937 rng(1);
        for (int c = 0; c < 3; ++c)
            for (Blk* b : {&base[c], &top[c]}) {
                auto* d = b->WritableData(false);
                for (int i = 0; i < Blk::kSamples; ++i) d[i] = static_cast<typename Blk::Sample>(rng());
            }
    }
};

// One instance per block type, built on first use before any timing.
template <class Blk>
Tiles<Blk>& TilesOf() {
    static Tiles<Blk> t;
    return t;
}

struct PixmanImages {
    std::uint32_t src[kSide * kSide], dst[kSide * kSide];
    pixman_image_t* s;
    pixman_image_t* d;
    PixmanImages() {
        std::mt19937 rng(3);
        // Alpha forced to 0xFF so pixman's operators act on opaque pixels, as the three-plane
        // tiles are.
        for (int i = 0; i < kSide * kSide; ++i) src[i] = rng() | 0xFF000000u, dst[i] = rng() | 0xFF000000u;
        // pixman wraps these arrays directly, with a row stride of 64 x 4 bytes.
        s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, src, kSide * 4);
        d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dst, kSide * 4);
    }
};

struct TypeRow {
    VQ::BlendType type;
    const char* name;
    pixman_op_t pixman;  // the nearest pixman operator
};

// Each row pairs an engine blend type with a name, which both keys gNs and names the benchmarks,
// and the pixman operator timed as its reference.
const TypeRow kRows[] = {
    {1024, "gray_of_top", PIXMAN_OP_SRC},
    {1025, "hue", PIXMAN_OP_HSL_HUE},
    {1026, "saturation", PIXMAN_OP_HSL_SATURATION},
    {1027, "color", PIXMAN_OP_HSL_COLOR},
    {1028, "luminosity", PIXMAN_OP_HSL_LUMINOSITY},
    {1029, "capped_add", PIXMAN_OP_ADD},
    {1030, "capped_subtract", PIXMAN_OP_DIFFERENCE},
    {1031, "multiply_screen", PIXMAN_OP_OVERLAY},
    {1032, "add_subtract_mix", PIXMAN_OP_SOFT_LIGHT},
};

void BM_Memcpy(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    // Static buffers sized for the larger byte count serve both arguments.
    static unsigned char src[kBytes16], dst[kBytes16];
    gNs["memcpy" + std::to_string(bytes)] = RunTimed(state, bytes, [&] {
        // Makes src look modified, so the copy cannot be hoisted out of the loop or dropped.
        benchmark::DoNotOptimize(src);
        std::memcpy(dst, src, bytes);
    });
}

void BM_Pixman(benchmark::State& state, TypeRow row) {
    // One image pair shared by every row, built on the first pixman run.
    static PixmanImages p;
    gNs[std::string("pixman_") + row.name] = RunTimed(state, kBytes8, [&] {
        pixman_image_composite32(row.pixman, p.s, nullptr, p.d, 0, 0, 0, 0, 0, 0, kSide, kSide);
    });
}

void BM_WholeColor16(benchmark::State& state, TypeRow row) {
    // Argument 0 clears both flags, 1 sets only the first, 2 sets both; the flags are global, so
    // every benchmark sets them again.
    VQ::VQGlobal::SetProcessorFlags(state.range(0) > 0, state.range(0) > 1);
    Tiles<VQ::PixBlk16>& t = TilesOf<VQ::PixBlk16>();
    const double ns = RunTimed(state, kBytes16, [&] {
        VQ::BlendColorRGB16(t.out[0], t.out[1], t.out[2], t.base[0], t.base[1], t.base[2], t.top[0], t.top[1],
                            t.top[2], row.type, -1, nullptr, 0);
    });
    Report(state, std::string("pixman_") + row.name, kBytes16, ns);
}

void BM_WholeColor8(benchmark::State& state, TypeRow row) {
    // The 8-bit form never sets the second flag.
    VQ::VQGlobal::SetProcessorFlags(state.range(0) > 0, false);
    Tiles<VQ::PixBlk8>& t = TilesOf<VQ::PixBlk8>();
    const double ns = RunTimed(state, kBytes8, [&] {
        VQ::BlendColorRGB8(t.out[0], t.out[1], t.out[2], t.base[0], t.base[1], t.base[2], t.top[0], t.top[1],
                           t.top[2], row.type, -1, nullptr, 0);
    });
    Report(state, std::string("pixman_") + row.name, kBytes8, ns);
}

int RegisterAll() {
    // Kernels are installed before anything is registered or run.
    VQ::InstallBlendKernels();
    benchmark::RegisterBenchmark("Memcpy", BM_Memcpy)->Arg(static_cast<int>(kBytes8))->Arg(static_cast<int>(kBytes16));
    for (const TypeRow& row : kRows) {
        const std::string name(row.name);
        benchmark::RegisterBenchmark(("Pixman8/" + name).c_str(), BM_Pixman, row);
        // Forms: 0 scalar, 1 packed, 2 packed with SSE (16 bits only).
        benchmark::RegisterBenchmark(("WholeColor16/" + name).c_str(), BM_WholeColor16, row)->Arg(0)->Arg(1)->Arg(2);
        benchmark::RegisterBenchmark(("WholeColor8/" + name).c_str(), BM_WholeColor8, row)->Arg(0)->Arg(1);
    }
    return 0;
}

// Registration happens while this global is initialised, so main needs no registration code.
const int gRegistered = RegisterAll();

}  // namespace

BENCHMARK_MAIN();
