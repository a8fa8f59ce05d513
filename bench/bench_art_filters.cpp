// The art filters on an 851 x 851 16-bit RGB layer with alpha (a CD label),
// each beside its reference on the same samples in the same run, and beside
// its engine base's identity run (the executor reading and writing back the
// layer with no work of its own), the floor the ratios are taken above:
// - negative through the filter runner (worker thread, progress, undo step)
//   against the same filter through the tool engine's composition on this
//   thread (process CPU time: the runner uses a thread);
// - two-tone error diffusion and threshold against a plain Floyd-Steinberg
//   loop on the 8-bit luminance and a plain threshold loop, on flat planes;
// - soft focus of radius 5 and 10 against pixman's convolution of the same
//   footprint on the 8-bit form;
// - single hue against a plain loop of the same arithmetic.
// Counters: ms (one run), x_ref = reference time / ours (1 = as fast; below
// 1 slower), x_ref_above_floor = reference / (ours - identity run).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "artfilters/filters/color_change_hue_one.h"
#include "artfilters/filters/filter_nichi.h"
#include "artfilters/filters/filter_soft.h"
#include "artfilters/framework/filter_base.h"
#include "artfilters/framework/filter_runner.h"
#include "bench/filter_bench.h"
#include "bench/flat_samples.h"
#include "document/undo_history.h"
#include "engine/blend/blend_install.h"
#include "engine/core/color_values.h"
#include "engine/filters/compose_filter.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/point_filters.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace {

using namespace filter_bench;

// All contenders read the same samples from this generator. Blocks of 37 x 53 pixels step through
// five levels 0x3000 apart, with a 10-bit ripple added. For example, (0, 0, 0) gives 0, and (37,
// 0, 0) gives 1*0x3000 + (259 & 0x3FF) = 12288 + 259 = 12547; the largest value is 4*0x3000 + 1023
// = 50175.
std::uint16_t SampleAt(int x, int y, int c) {
    const int v = ((x / 37 + y / 53 + c) % 5) * 0x3000 + ((x * 7 + y * 3 + c * 11) & 0x3FF);
    return static_cast<std::uint16_t>(v);
}

// The label is built on first use and reused by every benchmark in the process.
Label& TheLabel() {
    static Label label = MakeLabel(SampleAt);
    return label;
}

// The flat form holds the samples as whole planes per channel, back to back, so the reference
// loops reach green at i + kPixels and blue at i + 2 * kPixels.
std::vector<std::uint16_t>& Flat() {
    static std::vector<std::uint16_t> flat = FlatPlanes(kSide, SampleAt);
    return flat;
}

// This is the 8-bit ARGB form of the same samples, the only form pixman's reference reads.
std::vector<std::uint32_t>& Flat8() {
    static std::vector<std::uint32_t> flat = FlatArgb32(kSide, SampleAt);
    return flat;
}

// References and floors are kept by name, and Ratios later looks up both names for each filter's
// time.
void Reference(const std::string& name, double ns) { Keep(RefNs(), name, ns); }
void Floor(const std::string& name, double ns) { Keep(FloorNs(), name, ns); }

void Compose(VQ::Filter* filter) { filter_bench::Compose(TheLabel(), filter); }

// ---- identity runs of the engine bases -----------------------------------------------

class IdentityDot : public VQ::FilterNega {
public:
    // Returns the merge result without touching any buffer, so a run costs only the executor's
    // reading and writing back of the layer. That cost is the point filters' floor.
    int ProcessPixels(VQ::Pinsel*, int, int, int, VQ::TmpPoint<int>, int, std::uint16_t**, std::uint16_t*,
                      std::uint16_t*) override {
        return VQ::FilterPixBlk::kMergeColour;
    }
};

class IdentityBand : public VQ::FilterBuff {
public:
    IdentityBand(int margin, int rowStep, int kind) : margin_(margin), rowStep_(rowStep), kind_(kind) {}
    std::uint32_t SupportedColorModes() override { return 4; }
    // A row step above 1 keeps only the bottom margin: (32, 32) gives top, left and right 0 and
    // bottom 32. A step of 1 sets all four sides to the radius, as the soft-focus floor uses.
    void GetMargins(std::int32_t* t, std::int32_t* b, std::int32_t* l, std::int32_t* r, std::int32_t* step,
                    std::int32_t* kind) override {
        *t = *l = *r = rowStep_ > 1 ? 0 : margin_;
        *b = margin_;
        *step = rowStep_;
        *kind = kind_;
    }
    // Doing nothing per band leaves the band executor's own copying as the whole floor.
    bool ProcessBand(VQ::Pinsel*, const VQ::TmpRect<int>*, int, int, const VQ::TmpPoint<int>*, std::uint16_t*, int,
                     std::uint16_t**, std::uint16_t*, std::uint16_t**, std::uint16_t*, std::uint8_t*) override {
        return true;
    }

private:
    int margin_, rowStep_, kind_;
};

void BM_Floor_PointFilter(benchmark::State& state) {
    Floor("point", Measure(state, [] { Compose(new IdentityDot); }));
}
void BM_Floor_TwoToneBands(benchmark::State& state) {
    Floor("two_tone", Measure(state, [] { Compose(new IdentityBand(32, 32, 1)); }));
}
// There is one floor per radius, named soft5 and soft10, matching the names BM_SoftFocus passes to
// Ratios.
void BM_Floor_SoftBands(benchmark::State& state) {
    const int r = static_cast<int>(state.range(0));
    Floor("soft" + std::to_string(r), Measure(state, [r] { Compose(new IdentityBand(r, 1, 2)); }));
}

// ---- negative through the runner ---------------------------------------------------

class BenchView : public FilterViewSide {
public:
    // Stands in for the label view. There is no run host, undo entries are deleted on arrival, and
    // a handed-over command is held in running until the benchmark ends it.
    void ToolColors(FilterColor& a, FilterColor& b, FilterColor& c) override { a = b = c = FilterColor{}; }
    VQ::Pinsel* MainPinsel() override { return &main; }
    std::string ProgramFolder() override { return "/"; }
    std::string UserEnvFolder() override { return "/"; }
    VQ::FBitmapRoot* CurrentLabelTree() override { return TheLabel().root.get(); }
    std::shared_ptr<FilterRunHost> RunHost() override { return nullptr; }
    void HandOverRunningFilter(CFilterBase* command) override { running.reset(command); }
    // Deleting each entry at once keeps the undo stack from growing across iterations.
    void PushLabelUndo(UTovUndoBase* entry) override { delete entry; }
    void SetProgress(int, int) override {}
    // Before any run, the benchmark points this environment's target and guide layer at the
    // label's layer.
    CWFilterPinsel main;
    std::unique_ptr<CFilterBase> running;
};

void BM_Ref_NegativeCompose(benchmark::State& state) {
    Reference("negative", Measure(state, [] { Compose(new VQ::FilterNega); }));
}

void BM_NegativeThroughRunFilter(benchmark::State& state) {
    BenchView view;
    view.main.target = view.main.guideLayer = TheLabel().layer;
    const double ns = Measure(state, [&view] {
        // 32818 is the negative, one of the dialog-free ids, so passing false for withDialog
        // changes nothing; -1 is the unused value the menu handlers pass.
        RunFilterCommand(view, 32818, -1, false);
        // The view's end message: the worker's result becomes one step. The
        // wait sleeps, as the interface thread's event loop would.
        while (view.running && view.running->RunState() != 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        // When the runner has handed over a command, its kept undo record is wrapped in a step, as
        // the view does at the end message. The record then moves into LastUndo.
        if (view.running) {
            auto* step = new UTovUndoDraw(view.running->Environment().TakeKeptUndo());
            // The exchange nulls the step's record pointer before the delete, which leaves
            // LastUndo holding the record.
            LastUndo().reset(std::exchange(step->record, nullptr));
            delete step;
        }
        // The command is deleted before the next iteration starts another run.
        view.running.reset();
    });
    // The floor is "point" because IdentityDot, the point floor, derives from the same FilterNega
    // the negative uses.
    Ratios(state, "negative", "point", ns);
}

// ---- two-tone -----------------------------------------------------------------------

void BM_Ref_FloydSteinbergFlat(benchmark::State& state) {
    static std::vector<std::uint16_t> out(static_cast<std::size_t>(kPixels));
    // Each of the two error rows holds kSide + 2 ints, with a spare cell at both ends, so x - 1
    // and x + 1 stay inside the buffer at the image edges.
    static std::vector<int> error(static_cast<std::size_t>(2 * (kSide + 2)));
    const std::vector<std::uint16_t>& in = Flat();
    Reference("diffusion", Measure(state, [&in] {
        std::fill(error.begin(), error.end(), 0);
        int* now = error.data() + 1;
        int* next = error.data() + kSide + 3;
        for (int y = 0; y < kSide; ++y) {
            // The coming row is cleared, both spare cells included, before it gathers errors from
            // this row.
            std::fill(next - 1, next + kSide + 1, 0);
            for (int x = 0; x < kSide; ++x) {
                const std::size_t i = static_cast<std::size_t>(std::int64_t{y} * kSide + x);
                // The weights 77 + 150 + 29 sum to 256. With all channels at 0x8000 (128 after the
                // shift), this gives (256*128) >> 8 = 128.
                const int l = (77 * (in[i] >> 8) + 150 * (in[i + kPixels] >> 8) + 29 * (in[i + 2 * kPixels] >> 8)) >> 8;
                // Errors are stored in sixteenths and divided here, so the four whole weights
                // below add up to the error of 7, 3, 5 and 1 sixteenths.
                const int v = l + now[x] / 16;
                const int q = v > 128 ? 255 : 0;
                out[i] = q ? 0xFFFF : 0;
                const int e = v - q;
                now[x + 1] += e * 7;
                next[x - 1] += e * 3;
                next[x] += e * 5;
                next[x + 1] += e;
            }
            // The swap makes the gathered row current and turns the old current row into the next
            // one to clear.
            std::swap(now, next);
        }
        benchmark::DoNotOptimize(out.data());
    }));
}

void BM_Ref_ThresholdFlat(benchmark::State& state) {
    static std::vector<std::uint16_t> out(static_cast<std::size_t>(kPixels * 3));
    const std::vector<std::uint16_t>& in = Flat();
    Reference("threshold", Measure(state, [&in] {
        for (std::int64_t i = 0; i < kPixels; ++i) {
            // The weights 76 + 151 + 29 also sum to 256. Mid-grey 0x8000 in all channels gives l =
            // 32768, below 32896, so every channel is written 0.
            const std::uint32_t l = (76u * in[i] + 151u * in[i + kPixels] + 29u * in[i + 2 * kPixels]) >> 8;
            const std::uint16_t v = l > 32896 ? 0xFFFF : 0;
            out[i] = out[i + kPixels] = out[i + 2 * kPixels] = v;
        }
        benchmark::DoNotOptimize(out.data());
    }));
}

void BM_TwoTone(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const std::int32_t record[3] = {kNichiRecordId, 128, type};
    const double ns = Measure(state, [&record] { Compose(MakeNichiFilter(record)); });
    // Type 1 is timed against the diffusion reference and any other type against the threshold
    // reference; both share the two-tone floor.
    Ratios(state, type == 1 ? "diffusion" : "threshold", "two_tone", ns);
}

// ---- soft focus -------------------------------------------------------------------------

void BM_Ref_PixmanBox(benchmark::State& state) {
    const int r = static_cast<int>(state.range(0));
    static std::vector<std::uint32_t> out(static_cast<std::size_t>(kPixels));
    // A kernel width of 2r + 1 gives each radius a matching footprint: 11 x 11 for radius 5 and 21
    // x 21 for radius 10, each weight 1/(w*w).
    const int w = 2 * r + 1;
    // pixman's convolution parameters start with the kernel width and height in fixed point,
    // followed by the w*w weights.
    std::vector<pixman_fixed_t> params = {pixman_int_to_fixed(w), pixman_int_to_fixed(w)};
    for (int i = 0; i < w * w; ++i) params.push_back(pixman_double_to_fixed(1.0 / (w * w)));
    Reference("soft" + std::to_string(r), Measure(state, [&params] {
        // The images wrap the existing buffers. Because they are created inside the timed lambda,
        // their setup counts in the reference time.
        pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, Flat8().data(), kSide * 4);
        pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, out.data(), kSide * 4);
        pixman_image_set_filter(src, PIXMAN_FILTER_CONVOLUTION, params.data(), static_cast<int>(params.size()));
        // PIXMAN_OP_SRC replaces the whole kSide square of the destination with the convolved
        // source.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
        pixman_image_unref(src);
        pixman_image_unref(dst);
        benchmark::DoNotOptimize(out.data());
    }));
}

void BM_SoftFocus(benchmark::State& state) {
    const int r = static_cast<int>(state.range(0));
    // The record's second field is the radius. The name soft<r> picks the reference and the floor
    // of the same radius.
    const std::int32_t record[2] = {kSoftRecordId, r};
    const double ns = Measure(state, [&record] { Compose(MakeSoftFilter(record)); });
    Ratios(state, "soft" + std::to_string(r), "soft" + std::to_string(r), ns);
}

// ---- single hue -------------------------------------------------------------------------

void BM_Ref_SingleHueFlat(benchmark::State& state) {
    static std::vector<std::uint16_t> out(static_cast<std::size_t>(kPixels * 3));
    const std::vector<std::uint16_t>& in = Flat();
    // Hue 120 (pure green), lightness and saturation offsets of 20 %.
    const std::int64_t lightness = 13107, saturation = 13107;
    Reference("hue", Measure(state, [&] {
        for (std::int64_t i = 0; i < kPixels; ++i) {
            const std::int64_t r = in[i], g = in[i + kPixels], b = in[i + 2 * kPixels];
            const std::int64_t lo = std::min({r, g, b}), hi = std::max({r, g, b});
            // The chroma k is the channel spread raised by the saturation offset and held to
            // 0..65535.
            std::int64_t k = hi - lo;
            k = std::clamp<std::int64_t>(k + VQ::ScaleSample(static_cast<std::uint32_t>(k), saturation), 0, 65535);
            // Red and blue sit at the lightness midpoint, raised by the lightness offset, less
            // half the chroma. Green, computed next, takes that base plus the scaled chroma.
            const std::int64_t base = ((lo + hi) >> 1) + lightness - k / 2;
            const std::int64_t green = VQ::ScaleSample(static_cast<std::uint32_t>(k), 0xFFFF) + base;
            out[i] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(base, 0, 65535));
            out[i + kPixels] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(green, 0, 65535));
            out[i + 2 * kPixels] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(base, 0, 65535));
        }
        benchmark::DoNotOptimize(out.data());
    }));
}

void BM_SingleHue(benchmark::State& state) {
    // Hue 120 with offsets of 20 matches the reference loop's settings. The single hue is a point
    // filter, so it shares the point floor.
    const HueOneRecord record{120, 20, 20, 0};
    const double ns = Measure(state, [&record] { Compose(MakeHueOneFilter(&record)); });
    Ratios(state, "hue", "point", ns);
}

}  // namespace

// Registration order is run order, so each floor and each reference is kept before the filter
// whose Ratios reads it. The fixed iteration counts keep the label's repeated changes the same
// from one run to the next.
BENCHMARK(BM_Floor_PointFilter)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Floor_TwoToneBands)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Floor_SoftBands)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ref_NegativeCompose)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NegativeThroughRunFilter)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Ref_FloydSteinbergFlat)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Ref_ThresholdFlat)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TwoTone)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ref_PixmanBox)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SoftFocus)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ref_SingleHueFlat)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SingleHue)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
