// What the user waits for in the multi-colour gradation editor: the large
// preview drawn again at every angle step of a slider drag (380 x 380, one
// colour per pixel through ToolGradation::ColorAt) and the 100 thumbnails of
// an opening (32 x 32 each), beside pixman's linear gradient with the same
// stops and angle composited onto images of the same sizes. x_ref is our time
// divided by pixman's on the same work.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/run_timed.h"
#include "dialogs/gradation_n_model.h"

namespace {

constexpr int kPreview = 380;
constexpr int kCell = 32;
constexpr int kEntries = 100;
constexpr std::int32_t kAngle = 30;

struct Stop {
    std::uint16_t r, g, b;
    std::int32_t position;
};
const Stop kStops[] = {{65535, 0, 0, 0},         {65535, 65535, 0, 250}, {0, 52000, 0, 500},
                       {0, 52000, 65535, 750}, {0, 0, 65535, 1000}};

// x_ref: our median time over the reference's median on the same work.
void Relate(benchmark::State& state, const char* key, double ns, const char* reference) {
    const double ours = RecordMedian(key, ns), theirs = MedianOf(reference);
    if (theirs > 0) state.counters["x_ref"] = ours / theirs;
    state.SetLabel(std::string("vs ") + reference);
}

VQ::GradStopArray Stops() {
    VQ::GradStopArray stops(0, VQ::kArrayGrowStep);
    for (const Stop& s : kStops) {
        VQ::GradStop stop = VQ::MakeGradStop(s.r, s.g, s.b);
        stop.position = s.position;
        stops.Add(stop);
    }
    return stops;
}

// A pixman gradient along the angle through the square's centre, reaching
// its corners, with the same stops.
pixman_image_t* PixmanGradient(int side) {
    const double a = kAngle * 3.14159265358979 / 180.0, c = std::cos(a), s = std::sin(a);
    const double half = side / 2.0, reach = half * (std::fabs(c) + std::fabs(s));
    pixman_point_fixed_t p1 = {pixman_double_to_fixed(half - c * reach), pixman_double_to_fixed(half - s * reach)};
    pixman_point_fixed_t p2 = {pixman_double_to_fixed(half + c * reach), pixman_double_to_fixed(half + s * reach)};
    std::vector<pixman_gradient_stop_t> stops;
    for (const Stop& st : kStops)
        stops.push_back({pixman_double_to_fixed(st.position / 1000.0), {st.r, st.g, st.b, 0xFFFF}});
    return pixman_image_create_linear_gradient(&p1, &p2, stops.data(), static_cast<int>(stops.size()));
}

void BM_PixmanPreview(benchmark::State& state) {
    pixman_image_t* gradient = PixmanGradient(kPreview);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kPreview, kPreview, nullptr, 0);
    const double ns = RunTimedCpu(state, kPreview * kPreview * 4, [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, target, 0, 0, 0, 0, 0, 0, kPreview, kPreview);
        benchmark::DoNotOptimize(pixman_image_get_data(target));
    });
    RecordMedian("pixman preview", ns);
    state.SetLabel("pixman linear gradient 380 x 380");
    pixman_image_unref(target);
    pixman_image_unref(gradient);
}

void BM_PixmanThumbnails(benchmark::State& state) {
    pixman_image_t* gradient = PixmanGradient(kCell);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kCell * 4, kCell * 25, nullptr, 0);
    const double ns = RunTimedCpu(state, kEntries * kCell * kCell * 4, [&] {
        for (int i = 0; i < kEntries; ++i)
            pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, target, 0, 0, 0, 0, (i % 4) * kCell,
                                     (i / 4) * kCell, kCell, kCell);
        benchmark::DoNotOptimize(pixman_image_get_data(target));
    });
    RecordMedian("pixman thumbnails", ns);
    state.SetLabel("pixman linear gradient 100 x 32 x 32");
    pixman_image_unref(target);
    pixman_image_unref(gradient);
}

VQ::GradationRecord Entry() {
    VQ::GradationRecord record(VQ::kGradationTag);
    record.editorType = VQ::GradationRecord::kMultiColour;
    record.param1 = kAngle;
    record.previewStep = 1;
    record.inUse = 1;
    VQ::CopyStops(record.stops, Stops());
    return record;
}

void BM_EditorPreview(benchmark::State& state) {
    VQ::GradationNModel model;
    model.SetPreviewSize(kPreview);
    model.current = Entry();
    VQ::CopyStops(model.stops, model.current.stops);
    model.CopyStopsToCurrent();
    const double ns = RunTimedCpu(state, kPreview * kPreview * 4, [&] {
        model.lastDrawn.editorType = -1;  // drawn again, as after every angle step
        model.UpdatePreview();
        benchmark::DoNotOptimize(model.Preview().constBits());
    });
    Relate(state, "editor preview", ns, "pixman preview");
}

void BM_EditorThumbnails(benchmark::State& state) {
    VQ::GradationNModel model;
    model.list.RemoveAll();
    for (int i = 0; i < kEntries; ++i) model.list.Add(Entry());
    model.list.Add(Entry());  // the current entry
    const double ns = RunTimedCpu(state, kEntries * kCell * kCell * 4, [&] {
        model.DrawThumbnails(true);
        benchmark::DoNotOptimize(model.ListImage().constBits());
    });
    Relate(state, "editor thumbnails", ns, "pixman thumbnails");
}

}  // namespace

BENCHMARK(BM_PixmanPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanThumbnails)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorThumbnails)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
