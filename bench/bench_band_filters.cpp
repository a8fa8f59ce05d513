// Neighbourhood filters on a 1024 x 1024 16-bit RGB layer, each beside a
// reference on the same samples in the same run:
// - FilterMatrix 3 x 3 and 5 x 5 (box kernels), scalar path, against a
//   plain separable loop on flat uint16_t planes and pixman's convolution
//   filter on the 8-bit form;
// - FilterMatrix2 Gaussians of radius 5, 20 and 50 as the soft edge runs
//   them (steps r / 10, taps off the grid zero), scalar and packed, against
//   a plain separable Gaussian of the same profile and pixman's separable
//   convolution on the 8-bit form;
// - the band executor with a 1 x 1 kernel against memcpy of the planes;
// - chip-cursor random reads and writes against a flat vector.
// Counters: Mpx/s (or Mops/s), and x_ref = the reference's time / ours
// (below 1: slower than the reference).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/flat_samples.h"
#include "engine/blend/blend_install.h"
#include "engine/core/vq_global.h"
#include "engine/filters/chip_pool.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/filter_matrix.h"
#include "engine/filters/filter_matrix2.h"
#include "engine/filters/soft_edge.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/tools/pinsel.h"

namespace {

using namespace VQ;

// The planes are 1024 pixels square, so kPixels is 1,048,576; it is also the default unit count
// behind the Mpx/s counter.
constexpr int kSide = 1024;
constexpr std::int64_t kPixels = std::int64_t{kSide} * kSide;

// Reference times in nanoseconds per iteration, keyed by names such as "box3", "gauss20", "copy"
// and "random". Reference writes them and Timed reads them. If a reference row did not run before
// its timed row, that row gets no x_ref counter.
std::map<std::string, double> gRefNs;

void Setup() {
    // The static lambda runs the installers once per process. Layer and the chip-cursor row may
    // both call Setup without installing twice.
    static const bool ready = [] {
        InstallBlendKernels();
        FBitmap::SetNBitMaker(MakeTiledLayer);
        InstallEngineFilters();
        return true;
    }();
    (void)ready;
}

// The colour steps every 37 pixels across and 53 down, and fine detail is added on top. For x =
// 37, y = 0, c = 0 the value is 1 * 0x3000 + (259 & 0x3FF) = 12547. The largest value is 4 *
// 0x3000 + 0x3FF = 0xC3FF, which fits in 16 bits.
std::uint16_t SampleAt(int x, int y, int c) {
    // Smooth areas with edges, as photographs have.
    const int v = ((x / 37 + y / 53 + c) % 5) * 0x3000 + ((x * 7 + y * 3 + c * 11) & 0x3FF);
    return static_cast<std::uint16_t>(v);
}

std::unique_ptr<FBitmapRGB> MakeLayer() {
    auto layer = std::make_unique<FBitmapRGB>(kSide, kSide, 0, 16, true);
    for (int c = 0; c < 3; ++c)
        for (int ty = 0; ty < kSide; ty += 64)
            for (int tx = 0; tx < kSide; tx += 64) {
                // The layer is filled as 64 x 64 blocks, 16 x 16 tiles a plane, from the same
                // SampleAt that builds the flat references. This keeps the engine and the
                // references working on the same samples.
                PixBlk16 block;
                std::uint16_t* s = block.WritableData(true);
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) s[y * 64 + x] = SampleAt(tx + x, ty + y, c);
                layer->GetPlane(c)->PutTile(block, {tx, ty}, false);
            }
    return layer;
}

FBitmapRGB& Layer() {
    // The comma operator makes Setup run before the layer is built, and the static builds it only
    // on first use.
    static std::unique_ptr<FBitmapRGB> layer = (Setup(), MakeLayer());
    return *layer;
}

std::vector<std::uint16_t>& Flat() {
    static std::vector<std::uint16_t> flat = FlatPlanes(kSide, SampleAt);
    return flat;
}

std::vector<std::uint32_t>& Flat8() {
    static std::vector<std::uint32_t> flat = FlatArgb32(kSide, SampleAt);
    return flat;
}

template <class F>
double TimeOnce(F run) {
    // steady_clock measures wall time, so a call that sleeps or waits is counted too.
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

template <class F>
void Timed(benchmark::State& state, const std::string& ref, F run, double units = static_cast<double>(kPixels)) {
    // Our total nanoseconds over the iterations. For example, with a reference mean of 20 ms and
    // ours of 10 ms, x_ref comes out as 2.
    double total = 0;
    for (auto _ : state) total += TimeOnce(run);
    // kIsRate divides by the row's elapsed seconds, so units times iterations divided by 1e6 gives
    // millions of units a second.
    state.counters["Mpx/s"] = benchmark::Counter(units * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    const auto it = gRefNs.find(ref);
    if (it != gRefNs.end()) state.counters["x_ref"] = it->second / (total / static_cast<double>(state.iterations()));
}

template <class F>
void Reference(benchmark::State& state, const std::string& name, F run, double units = static_cast<double>(kPixels)) {
    double total = 0;
    for (auto _ : state) {
        total += TimeOnce(run);
        // ClobberMemory keeps the compiler from dropping or merging the reference's stores between
        // iterations.
        benchmark::ClobberMemory();
    }
    const double ns = total / static_cast<double>(state.iterations());
    auto it = gRefNs.find(name);
    // The fastest mean seen under a name wins, so repeated runs of the reference never make x_ref
    // look better than the best reference time.
    if (it == gRefNs.end() || ns < it->second) gRefNs[name] = ns;
    state.counters["Mpx/s"] = benchmark::Counter(units * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// A plain separable convolution of the three flat planes with a 1-D kernel
// (normalised by its sum), edge samples repeated.
void SeparableFlat(const std::vector<std::int32_t>& k) {
    // The buffers are static, so allocating them is not timed. out holds three planes, and mid
    // holds one plane that is reused for each channel.
    static std::vector<std::uint16_t> out(static_cast<std::size_t>(kPixels * 3)), mid(static_cast<std::size_t>(kPixels));
    const std::vector<std::uint16_t>& in = Flat();
    // n is the half-width: a 3-tap kernel gives n = 1, so i runs over -1, 0 and 1.
    const int n = static_cast<int>(k.size()) / 2;
    std::int64_t sum = 0;
    for (auto v : k) sum += v;
    for (int c = 0; c < 3; ++c) {
        const std::uint16_t* src = in.data() + c * kPixels;
        std::uint16_t* dst = out.data() + c * kPixels;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                std::int64_t s = 0;
                // Clamping repeats the edge samples: at x = 0 with i = -1, column 0 is read again.
                for (int i = -n; i <= n; ++i) s += k[i + n] * src[y * kSide + std::clamp(x + i, 0, kSide - 1)];
                // Integer division truncates. For a 3-tap box the sum is 3, so samples 100, 101
                // and 103 give 304 / 3 = 101.
                mid[static_cast<std::size_t>(y * kSide + x)] = static_cast<std::uint16_t>(s / sum);
            }
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                std::int64_t s = 0;
                // The vertical pass reads the horizontal result in mid, not the source, which is
                // what makes the filter separable.
                for (int i = -n; i <= n; ++i) s += k[i + n] * mid[static_cast<std::size_t>(std::clamp(y + i, 0, kSide - 1) * kSide + x)];
                dst[y * kSide + x] = static_cast<std::uint16_t>(s / sum);
            }
    }
    benchmark::DoNotOptimize(out.data());
}

// pixman on the 8-bit form: a 2-D convolution filter, or a separable one.
void Pixman(const std::vector<std::int32_t>& k, bool separable) {
    static std::vector<std::uint32_t> out(static_cast<std::size_t>(kPixels));
    // The images wrap the caller's buffers, which are Flat8 and the static out, with a stride of
    // kSide * 4 bytes. Creating the images and setting the filter fall inside the timed run.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, Flat8().data(), kSide * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, out.data(), kSide * 4);
    const int w = static_cast<int>(k.size());
    double sum = 0;
    for (auto v : k) sum += v;
    std::vector<pixman_fixed_t> params;
    if (separable) {
        // The header is the kernel width and height, then 0 phase bits in x and y, giving a single
        // phase. The header is followed by the x kernel and then the y kernel, both the same row
        // divided by its sum.
        params = {pixman_int_to_fixed(w), pixman_int_to_fixed(w), 0, 0};
        for (int pass = 0; pass < 2; ++pass)
            for (auto v : k) params.push_back(pixman_double_to_fixed(v / sum));
        pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.data(), static_cast<int>(params.size()));
    } else {
        params = {pixman_int_to_fixed(w), pixman_int_to_fixed(w)};
        // Only the length of k is used here: every one of the w * w weights is 1 / (w * w), for
        // example 1/9 for w = 3.
        for (int i = 0; i < w * w; ++i) params.push_back(pixman_double_to_fixed(1.0 / (w * w)));
        pixman_image_set_filter(src, PIXMAN_FILTER_CONVOLUTION, params.data(), static_cast<int>(params.size()));
    }
    // PIXMAN_OP_SRC stores the filtered source into dst without blending.
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    benchmark::DoNotOptimize(out.data());
}

// Box(3) is {1, 1, 1}; SeparableFlat and Pixman divide by the sum themselves.
std::vector<std::int32_t> Box(int n) { return std::vector<std::int32_t>(static_cast<std::size_t>(n), 1); }

// The centre row of the Gaussian the soft edge builds (before thinning).
std::vector<std::int32_t> GaussianRow(int radius) {
    FilterOutFocus3 g;
    g.radius = static_cast<float>(radius);
    g.BuildKernel();
    return std::vector<std::int32_t>(g.weights.begin() + static_cast<std::ptrdiff_t>(g.top) * g.columns,
                                     g.weights.begin() + static_cast<std::ptrdiff_t>(g.top + 1) * g.columns);
}

void RunFilter(Filter& f) {
    TmpPinsel engine;
    engine.target = &Layer();
    engine.progressDelay = -1;
    Array<FBitmap*> masks{0, 4};
    // Begin is called before Run each time, with the engine that targets the shared layer.
    f.Begin(&engine);
    f.Run(&engine, masks, nullptr, nullptr);
}

void BM_SeparableBox(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Reference(state, "box" + std::to_string(n), [&] { SeparableFlat(Box(n)); });
}

void BM_PixmanBox8(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Timed(state, "box" + std::to_string(n), [&] { Pixman(Box(n), false); });
}

void BM_FilterMatrix(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    FilterMatrix m;
    std::vector<std::int16_t> ones(static_cast<std::size_t>(n * n), 1);
    // The half-widths are n / 2, that is 1 for n = 3 and 2 for n = 5. Every weight is 1.
    m.SetKernel(n / 2, n / 2, n / 2, n / 2, 2, ones.data(), 1, 0);
    Timed(state, "box" + std::to_string(n), [&] { RunFilter(m); });
}

void BM_SeparableGaussian(benchmark::State& state) {
    const int r = static_cast<int>(state.range(0));
    const std::vector<std::int32_t> row = GaussianRow(r);
    Reference(state, "gauss" + std::to_string(r), [&] { SeparableFlat(row); });
}

void BM_PixmanGaussian8(benchmark::State& state) {
    const int r = static_cast<int>(state.range(0));
    const std::vector<std::int32_t> row = GaussianRow(r);
    Timed(state, "gauss" + std::to_string(r), [&] { Pixman(row, true); });
}

void BM_FilterMatrix2Gaussian(benchmark::State& state) {
    const int r = static_cast<int>(state.range(0));
    FilterOutFocus3 g(SoftEdgeSteps(r), SoftEdgeSteps(r));
    g.radius = static_cast<float>(r);
    g.expansionMode = 1;
    // Form index 0 is the scalar path, 1 the portable packed path and 2 the SSE2 packed path.
    g.form = state.range(1) == 0 ? FilterMatrix2::kScalar
                                 : (state.range(1) == 1 ? FilterMatrix2::kPackedPortable : FilterMatrix2::kPackedSse2);
    // The kernel is built outside the timed lambda, so only the filtering is measured.
    g.BuildKernel();
    Timed(state, "gauss" + std::to_string(r), [&] { RunFilter(g); });
}

void BM_MemcpyPlanes(benchmark::State& state) {
    // memcpy copies all three planes, 2 bytes a sample, which is the floor for a 1 x 1 band pass.
    static std::vector<std::uint16_t> out(static_cast<std::size_t>(kPixels * 3));
    Reference(state, "copy", [&] { std::memcpy(out.data(), Flat().data(), out.size() * 2); });
}

void BM_BandIdentity(benchmark::State& state) {
    FilterMatrix m;
    const std::int16_t one = 1;
    // Zero extents on every side and a single weight of 1 make the output equal the input. What
    // remains is the band executor's own cost.
    m.SetKernel(0, 0, 0, 0, 2, &one, 1, 0);
    Timed(state, "copy", [&] { RunFilter(m); });
}

// 2^20 operations; this is the units value, so for these rows the counter reads millions of
// operations a second.
constexpr int kOps = 1 << 20;

const std::vector<std::uint32_t>& RandomPoints() {
    static std::vector<std::uint32_t> points = [] {
        // The fixed seed gives the flat and chip-cursor rows the same point sequence. Each point
        // holds y in the high 16 bits and x in the low 16.
        std::mt19937 random(5);
        std::uniform_int_distribution<int> d(0, kSide - 1);
        std::vector<std::uint32_t> v(kOps);
        for (auto& p : v) p = static_cast<std::uint32_t>(d(random)) << 16 | static_cast<std::uint32_t>(d(random));
        return v;
    }();
    return points;
}

void BM_FlatRandomAccess(benchmark::State& state) {
    std::vector<std::uint16_t>& flat = Flat();
    const auto& points = RandomPoints();
    Reference(
        state, "random",
        [&] {
            std::uint32_t acc = 0;
            for (std::uint32_t p : points) {
                // For example, p = 0x00020003 gives 2 * 1024 + 3 = 2051. Only the first plane of
                // the flat buffer is touched.
                const std::size_t i = (p >> 16) * kSide + (p & 0xFFFF);
                acc += flat[i];
                // Each store depends on the running sum, so loads and stores chain and cannot be
                // hoisted or skipped.
                flat[i] = static_cast<std::uint16_t>(acc);
            }
            benchmark::DoNotOptimize(acc);
        },
        kOps);
}

void BM_ChipCursorRandomAccess(benchmark::State& state) {
    Setup();
    // A single 16-bit layer is made once through the maker Setup installed, which is why Setup is
    // called first.
    static std::unique_ptr<FBitmap> gray = [] {
        std::unique_ptr<FBitmap> l(FBitmap::CreateNBit(kSide, kSide, 0, 16, nullptr));
        return l;
    }();
    const auto& points = RandomPoints();
    ChipMotherDst pool(PoolChipCount(gray.get()), gray.get(), gray.get(), false, false);
    ChipCursor cursor;
    // The cursor starts at the origin on channel 0 and moves to each point in turn, like the flat
    // loop.
    cursor.Init(&pool, {0, 0}, 0);
    Timed(
        state, "random",
        [&] {
            std::uint32_t acc = 0;
            for (std::uint32_t p : points) {
                // x comes from the low 16 bits and y from the high, matching the flat index.
                cursor.MoveTo(static_cast<int>(p & 0xFFFF), static_cast<int>(p >> 16));
                acc += cursor.GetSample(0, true);
                cursor.SetSample(static_cast<std::uint16_t>(acc), 0, false);
            }
            benchmark::DoNotOptimize(acc);
        },
        kOps);
}

}  // namespace

// The rows run in registration order. Each reference is registered before the rows that read its
// time from gRefNs.
BENCHMARK(BM_SeparableBox)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanBox8)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMatrix)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparableGaussian)->Arg(5)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanGaussian8)->Arg(5)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMatrix2Gaussian)
    ->ArgsProduct({{5, 20, 50}, {0, 1, 2}})
    ->ArgNames({"radius", "form"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPlanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandIdentity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatRandomAccess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChipCursorRandomAccess)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
