// The art filters of the peer table beside GEGL's closest operations, on
// the same 16-bit RGBA picture (1417 and 2000 pixels square; ours at 857
// too), each on one thread, on two and on every CPU the process may run on
// (pin it with taskset to choose them), in process CPU time and wall time:
// negative (gegl:invert-gamma), grey (gegl:gray), sepia (gegl:sepia),
// two-tone threshold (gegl:threshold), emboss (gegl:emboss), glass, kind 0
// (gegl:tile-glass), oil painting, touch 5 (gegl:oilify, radius 5), pen
// drawing at its defaults (gegl:engrave), motion blur, strength 13
// (gegl:motion-blur-linear, 26 pixels); and the other split filters, ours
// alone at their defaults: mosaic (squares), kaleidoscope, tiling, zoom
// blur, the two-tone's first ordered pattern and the colour pen drawing. Plain
// loops over the same bytes stand where an image tool's one-line command would (negate, threshold,
// 3 x 3 convolution). Then oil painting through the program's own filter
// command at 857, 1417 and 2000 pixels square, whose time must grow with
// the pixel count, beside its composition at the same sizes. The negative
// also runs with the ordinary tile undo record in place of the filters'
// delta record, to show what the record's coding costs.
// Each row runs once untimed first (what a first run sets up once).
// Counters: cpu_ms and wall_ms (one run), cpu_per_wall (the cores kept
// busy), ours_per_gegl_cpu and ours_per_gegl_wall = our time / GEGL's at
// the same size and threads (below 1: ours faster), ours_per_plain (one
// thread), ns_per_pixel for the command rows.
// Built without GEGL where it is not installed: then only our rows and the
// plain loops run.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#if BENCH_WITH_GEGL
#include <gegl.h>
#endif

#include "artfilters/filters/filter_dash.h"
#include "artfilters/filters/filter_emboss.h"
#include "artfilters/filters/filter_glass.h"
#include "artfilters/filters/filter_gpen.h"
#include "artfilters/filters/filter_kaleidoscope.h"
#include "artfilters/filters/filter_motion_blur.h"
#include "artfilters/filters/filter_mozaic.h"
#include "artfilters/filters/filter_nega_gray_sepia.h"
#include "artfilters/filters/filter_nichi.h"
#include "artfilters/filters/filter_oilpicture.h"
#include "artfilters/filters/filter_spread.h"
#include "artfilters/filters/painterly_common.h"
#include "artfilters/framework/filter_base.h"
#include "artfilters/framework/filter_host.h"
#include "artfilters/framework/filter_runner.h"
#include "bench/filter_bench.h"
#include "bench/run_timed.h"
#include "document/undo_history.h"
#include "engine/core/msvc_runtime.h"
#include "engine/core/parallel_pieces.h"
#include "engine/core/vq_global.h"
#include "engine/filters/point_filters.h"
#include "platform/heap_reuse.h"

namespace {

using namespace filter_bench;

enum Row { kNegative, kGrey, kSepia, kThreshold, kEmboss, kGlass, kOil, kPen, kMotion, kPeerRows,
           // The other split filters, ours alone (no GEGL row).
           kMosaic = kPeerRows, kKaleidoscope, kTiling, kZoom, kTwoTonePattern, kColourPen, kRows };

// Photo-like: smooth gradients, soft blobs and fine grain, at a fixed scale
// (the larger pictures show more of the same scene).
std::uint16_t PeerSample(int x, int y, int c) {
    const double fx = x / 1000.0, fy = y / 1000.0;
    const double blob = std::sin(fx * 7.0 + c) * std::cos(fy * 5.0 - c) * 0.35;
    const double v = 0.45 + 0.15 * (c == 0 ? fx : c == 1 ? fy : 2.0 - fx) + blob;
    const int grain = ((x * 73 + y * 151 + c * 29) % 97) * 24;
    return static_cast<std::uint16_t>(std::clamp(v * 60000.0 + grain, 0.0, 65535.0));
}

struct Picture {
    int side = 0;
    Label label;
    std::vector<std::uint16_t> rgba;  // interleaved, alpha 65535
};

Picture& PictureOf(int side) {
    static std::map<int, std::unique_ptr<Picture>> pictures;
    auto& p = pictures[side];
    if (!p) {
        p = std::make_unique<Picture>();
        p->side = side;
        p->label = MakeLabelOf(side, PeerSample);
        p->rgba.resize(static_cast<std::size_t>(side) * side * 4);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                std::uint16_t* px = p->rgba.data() + (static_cast<std::size_t>(y) * side + x) * 4;
                for (int c = 0; c < 3; ++c) px[c] = PeerSample(x, y, c);
                px[3] = 0xFFFF;
            }
    }
    return *p;
}

double WallNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Times {
    double cpu = 0, wall = 0;
};

std::map<std::string, Times>& GeglTimes() {
    static std::map<std::string, Times> table;
    return table;
}
std::map<std::string, Times>& PlainTimes() {
    static std::map<std::string, Times> table;
    return table;
}

std::string Key(int row, int side, int threads) {
    return std::to_string(row) + "/" + std::to_string(side) + "/" + std::to_string(threads);
}

// Times each iteration (revert after, untimed); answers one run's times.
template <class F, class After>
Times Measure2(benchmark::State& state, F run, After after) {
    Times total;
    for (auto _ : state) {
        const double c0 = ProcessCpuNs(), w0 = WallNs();
        run();
        total.cpu += ProcessCpuNs() - c0;
        total.wall += WallNs() - w0;
        benchmark::ClobberMemory();
        after();
    }
    const double n = static_cast<double>(state.iterations());
    Times t{total.cpu / n, total.wall / n};
    state.counters["cpu_ms"] = t.cpu / 1e6;
    state.counters["wall_ms"] = t.wall / 1e6;
    state.counters["cpu_per_wall"] = t.cpu / t.wall;
    return t;
}

// Threads of a row: as given, or 0 for the CPUs the process may run on
// (what the program uses when nothing sets it).
int ThreadsOf(std::int64_t arg) {
    if (arg > 0) return static_cast<int>(arg);
    VQ::SetParallelThreads(0);
    return VQ::ParallelThreads();
}

// ---- ours ------------------------------------------------------------------------------

VQ::Filter* MakeOurs(Row row) {
    switch (row) {
    case kNegative: return new VQ::FilterNega;
    case kGrey: {
        auto* f = new VQ::FilterMono;
        f->red = f->green = f->blue = f->alpha = 0xFFFF;
        return f;
    }
    case kSepia: return new FilterSepia;
    case kThreshold: {
        const std::int32_t r[kNichiRecordFields] = {kNichiRecordId, 128, 0};
        return MakeNichiFilter(r);
    }
    case kEmboss: {
        const std::int32_t r[kEmbossRecordFields] = {kEmbossRecordId, 7};
        return MakeEmbossFilter(r);
    }
    case kGlass: {
        std::int32_t r[kGlassRecordFields] = {kGlassRecordId};
        SetGlassKindDefaults(r, 0);
        return MakeGlassFilter(r);
    }
    case kOil: {
        const std::int32_t r[kOilRecordFields] = {kOilRecordId, 5, 0};
        return MakeOilFilter(r);
    }
    case kPen: return MakeGPenFilter(kGPenDefaults);
    case kMosaic: return MakeMozaicFilter(kMozaicDefaults, "/");
    case kKaleidoscope: {
        std::int32_t r[kKaleidoRecordFields] = {};
        SetKaleidoDefaults(r);
        return MakeKaleidoscopeFilter(r);
    }
    case kTiling: return MakeSpreadFilter(kSpreadDefaults);
    case kZoom: return MakeDashFilter(kDashDefaults);
    case kTwoTonePattern: {
        const std::int32_t r[kNichiRecordFields] = {kNichiRecordId, 128, 2};
        return MakeNichiFilter(r);
    }
    case kColourPen: {
        std::int32_t r[kGPenRecordFields];
        std::copy(std::begin(kGPenDefaults), std::end(kGPenDefaults), r);
        r[1] = 1;
        return MakeGPenFilter(r);
    }
    default: {
        const std::int32_t r[kMotionBlurRecordFields] = {kMotionBlurRecordId, 13, 0};
        return MakeMotionBlurFilter(r);
    }
    }
}

void Revert() {
    if (LastUndo()) LastUndo()->Undo(true);
    LastUndo().reset();
}

void BM_Ours(benchmark::State& state) {
    const auto row = static_cast<Row>(state.range(0));
    const int side = static_cast<int>(state.range(1));
    const int threads = ThreadsOf(state.range(2));
    Picture& p = PictureOf(side);
    SetPainterlySeedClock([] { return 1u; });
    VQ::SetParallelThreads(threads);
    const auto run = [&] {
        VQ::MsSrand(1);  // a fresh worker's generator
        Compose(p.label, MakeOurs(row));
    };
    run();  // untimed: what a first run sets up once
    Revert();
    const Times t = Measure2(state, run, Revert);
    VQ::SetParallelThreads(0);
    const auto g = GeglTimes().find(Key(row, side, threads));
    if (g != GeglTimes().end()) {
        state.counters["ours_per_gegl_cpu"] = t.cpu / g->second.cpu;
        state.counters["ours_per_gegl_wall"] = t.wall / g->second.wall;
    }
    const auto plain = PlainTimes().find(Key(row, side, 1));
    if (plain != PlainTimes().end() && threads == 1) state.counters["ours_per_plain"] = t.cpu / plain->second.cpu;
}

// The negative on one thread with the composer's serial undo off: the
// ordinary tile record keeps the old blocks as they are, where the filters'
// delta record codes each changed block as the run goes. What the two rows
// differ by is that coding.
void BM_OursTileUndo(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    Picture& p = PictureOf(side);
    VQ::SetParallelThreads(1);
    const auto run = [&] { Compose(p.label, MakeOurs(kNegative), false); };
    run();
    Revert();
    const Times t = Measure2(state, run, Revert);
    VQ::SetParallelThreads(0);
    const auto g = GeglTimes().find(Key(kNegative, side, 1));
    if (g != GeglTimes().end()) state.counters["ours_per_gegl_cpu"] = t.cpu / g->second.cpu;
}

// ---- plain loops (one-line image-tool commands) ---------------------------------------

void BM_Plain(benchmark::State& state) {
    const auto row = static_cast<Row>(state.range(0));
    const int side = static_cast<int>(state.range(1));
    Picture& p = PictureOf(side);
    static std::vector<std::uint16_t> out;
    out.resize(p.rgba.size());
    const std::uint16_t* in = p.rgba.data();
    const std::size_t pixels = static_cast<std::size_t>(side) * side;
    const auto run = [&] {
        if (row == kNegative) {
            for (std::size_t i = 0; i < pixels * 4; i += 4) {
                out[i] = static_cast<std::uint16_t>(~in[i]);
                out[i + 1] = static_cast<std::uint16_t>(~in[i + 1]);
                out[i + 2] = static_cast<std::uint16_t>(~in[i + 2]);
                out[i + 3] = in[i + 3];
            }
        } else if (row == kThreshold) {
            for (std::size_t i = 0; i < pixels * 4; i += 4) {
                const std::uint32_t l = (76u * in[i] + 151u * in[i + 1] + 29u * in[i + 2]) >> 8;
                const std::uint16_t v = l > 32896 ? 0xFFFF : 0;
                out[i] = out[i + 1] = out[i + 2] = v;
                out[i + 3] = in[i + 3];
            }
        } else {
            // 3 x 3 emboss convolution about mid-grey, edges clamped.
            static constexpr int k[9] = {-1, -1, 0, -1, 0, 1, 0, 1, 1};
            const int s = side;
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x)
                    for (int c = 0; c < 3; ++c) {
                        int sum = 32768;
                        for (int j = -1; j <= 1; ++j)
                            for (int i = -1; i <= 1; ++i) {
                                const int xx = std::clamp(x + i, 0, s - 1), yy = std::clamp(y + j, 0, s - 1);
                                sum += k[(j + 1) * 3 + i + 1] * in[(static_cast<std::size_t>(yy) * s + xx) * 4 + c];
                            }
                        out[(static_cast<std::size_t>(y) * s + x) * 4 + c] = static_cast<std::uint16_t>(std::clamp(sum, 0, 65535));
                    }
        }
        benchmark::DoNotOptimize(out.data());
    };
    PlainTimes()[Key(row, side, 1)] = Measure2(state, run, [] {});
}

// ---- GEGL -------------------------------------------------------------------------------

#if BENCH_WITH_GEGL
struct GeglPicture {
    GeglBuffer* in = nullptr;
    GeglBuffer* out = nullptr;
};

const Babl* GeglFormat() { return babl_format("R'G'B'A u16"); }

GeglPicture& GeglPictureOf(int side) {
    static std::map<int, GeglPicture> pictures;
    GeglPicture& g = pictures[side];
    if (!g.in) {
        static bool started = false;
        if (!started) {
            // Emboss, tile-glass, oilify and engrave are GEGL's GPL-3
            // operations, loaded only when asked; they run here as a local
            // measure and nothing of them is shipped.
            g_object_set(gegl_config(), "application-license", "GPL3", nullptr);
            gegl_init(nullptr, nullptr);
            g_object_set(gegl_config(), "use-opencl", FALSE, nullptr);
            started = true;
        }
        const GeglRectangle r = {0, 0, side, side};
        g.in = gegl_buffer_new(&r, GeglFormat());
        g.out = gegl_buffer_new(&r, GeglFormat());
        gegl_buffer_set(g.in, &r, 0, GeglFormat(), PictureOf(side).rgba.data(), GEGL_AUTO_ROWSTRIDE);
    }
    return g;
}

GeglNode* GeglOperation(GeglNode* graph, Row row) {
    switch (row) {
    case kNegative: return gegl_node_new_child(graph, "operation", "gegl:invert-gamma", nullptr);
    case kGrey: return gegl_node_new_child(graph, "operation", "gegl:gray", nullptr);
    case kSepia: return gegl_node_new_child(graph, "operation", "gegl:sepia", nullptr);
    case kThreshold: return gegl_node_new_child(graph, "operation", "gegl:threshold", "value", 0.5, nullptr);
    case kEmboss: return gegl_node_new_child(graph, "operation", "gegl:emboss", nullptr);
    case kGlass:
        return gegl_node_new_child(graph, "operation", "gegl:tile-glass", "tile-width", 50, "tile-height", 50, nullptr);
    case kOil: return gegl_node_new_child(graph, "operation", "gegl:oilify", "mask-radius", 5, nullptr);
    case kPen: return gegl_node_new_child(graph, "operation", "gegl:engrave", nullptr);
    default:
        return gegl_node_new_child(graph, "operation", "gegl:motion-blur-linear", "length", 26.0, "angle", 0.0, nullptr);
    }
}

void BM_Gegl(benchmark::State& state) {
    const auto row = static_cast<Row>(state.range(0));
    const int side = static_cast<int>(state.range(1));
    const int threads = ThreadsOf(state.range(2));
    GeglPicture& g = GeglPictureOf(side);
    if (row == kEmboss || row == kGlass || row == kOil || row == kPen) {
        const char* names[] = {"gegl:emboss", "gegl:tile-glass", "gegl:oilify", "gegl:engrave"};
        const char* name = names[row == kEmboss ? 0 : row == kGlass ? 1 : row == kOil ? 2 : 3];
        if (!gegl_has_operation(name)) {
            state.SkipWithError("GEGL has not this operation");
            return;
        }
    }
    g_object_set(gegl_config(), "threads", threads, nullptr);
    // A new graph each run: a node's cache would answer the second run.
    const auto run = [&] {
        GeglNode* graph = gegl_node_new();
        GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", g.in, nullptr);
        GeglNode* op = GeglOperation(graph, row);
        GeglNode* sink = gegl_node_new_child(graph, "operation", "gegl:write-buffer", "buffer", g.out, nullptr);
        gegl_node_link_many(source, op, sink, nullptr);
        gegl_node_process(sink);
        g_object_unref(graph);
    };
    run();  // untimed: the colour conversions GEGL sets up once
    const Times t = Measure2(state, run, [] {});
    GeglTimes()[Key(row, side, threads)] = t;
}
#endif

// ---- oil painting through the program's own command ----------------------------------

// The view's side of the worker's end message. The bench thread sleeps until
// it comes, as the program's user-interface thread does: a thread polling
// for the end on the worker's core would be timed as the command's cost.
class EndWaitHost : public LocalFilterRunHost {
public:
    std::intptr_t Send(int message, std::intptr_t, std::intptr_t) override {
        if (message == kFilterMsgEnd) {
            const std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
            ended.notify_all();
        }
        return 0;
    }
    void WaitForEnd() {
        std::unique_lock<std::mutex> lock(mutex_);
        ended.wait(lock, [this] { return ended_; });
        ended_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended;
    bool ended_ = false;
};

class PeerView : public FilterViewSide {
public:
    explicit PeerView(Label& l) : label(l) { main.target = main.guideLayer = l.layer; }
    void ToolColors(FilterColor& a, FilterColor& b, FilterColor& c) override { a = b = c = FilterColor{}; }
    VQ::Pinsel* MainPinsel() override { return &main; }
    std::string ProgramFolder() override { return "/"; }
    std::string UserEnvFolder() override { return "/"; }
    VQ::FBitmapRoot* CurrentLabelTree() override { return label.root.get(); }
    std::shared_ptr<FilterRunHost> RunHost() override { return host; }
    void HandOverRunningFilter(CFilterBase* command) override { running.reset(command); }
    void PushLabelUndo(UTovUndoBase* entry) override { delete entry; }
    void SetProgress(int, int) override {}
    Label& label;
    CWFilterPinsel main;
    std::shared_ptr<EndWaitHost> host = std::make_shared<EndWaitHost>();
    std::unique_ptr<CFilterBase> running;
};

void BM_OilCommand(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const int threads = ThreadsOf(state.range(1));
    Picture& p = PictureOf(side);
    PeerView view(p.label);
    VQ::SetParallelThreads(threads);
    const auto run = [&view] {
        RunFilterCommand(view, 32835, -1, false);
        // The view's end message: the worker's result becomes one step.
        if (view.running) view.host->WaitForEnd();
        if (view.running) {
            auto* step = new UTovUndoDraw(view.running->Environment().TakeKeptUndo());
            LastUndo().reset(std::exchange(step->record, nullptr));
            delete step;
        }
        view.running.reset();
    };
    run();  // untimed, as the other rows
    Revert();
    const Times t = Measure2(state, run, Revert);
    VQ::SetParallelThreads(0);
    state.counters["ns_per_pixel_cpu"] = t.cpu / (double(side) * side);
    state.counters["ns_per_pixel_wall"] = t.wall / (double(side) * side);
}

void PeerRows(benchmark::internal::Benchmark* b) {
    for (int row = 0; row < kPeerRows; ++row)
        for (int side : {1417, 2000})
            for (int threads : {1, 2, 0}) b->Args({row, side, threads});
}

void OurRows(benchmark::internal::Benchmark* b) {
    for (int row = 0; row < kRows; ++row)
        for (int side : {857, 1417, 2000})
            for (int threads : {1, 2, 0}) b->Args({row, side, threads});
}

// Selections smaller than a label: where a split stops paying.
void SmallRows(benchmark::internal::Benchmark* b) {
    for (int row = 0; row < kRows; ++row)
        for (int side : {128, 256, 512})
            for (int threads : {1, 2}) b->Args({row, side, threads});
}

void PlainRows(benchmark::internal::Benchmark* b) {
    for (int row : {kNegative, kThreshold, kEmboss})
        for (int side : {1417, 2000}) b->Args({row, side});
}

}  // namespace

BENCHMARK(BM_Plain)->Apply(PlainRows)->Unit(benchmark::kMillisecond)->Iterations(3);
#if BENCH_WITH_GEGL
BENCHMARK(BM_Gegl)->Apply(PeerRows)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
#endif
BENCHMARK(BM_Ours)->Apply(OurRows)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Ours)->Name("BM_OursSmall")->Apply(SmallRows)->Unit(benchmark::kMillisecond)->Iterations(24)->UseRealTime();
BENCHMARK(BM_OursTileUndo)->Arg(1417)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_OilCommand)
    ->ArgsProduct({{857, 1417, 2000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The filter commands are dialogs: a widget application, offscreen.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The heap and the processor's vector kernels, as the program sets them at start.
    platform::KeepFreedMemoryForReuse();
    VQ::VQGlobal::Init(nullptr, VQ::VQGlobal::kInitMMX | VQ::VQGlobal::kInitSSE);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
