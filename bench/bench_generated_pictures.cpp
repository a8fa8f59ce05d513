// The gradation rules (ToolGradation::ColorAt over 1000 x 1000 for each kind)
// beside cairo's linear and radial gradients painted on the same area and a
// plain bilinear loop; the fractal kind 0 at 1000 x 1000 with N = 100 beside
// a plain double-precision escape loop over the same points. x_ref is our
// time divided by the reference named in the label.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "generators/fractal_param.h"
#include "generators/tool_gradation.h"

namespace {

// 1000 x 1000 = 1,000,000 pixels for every benchmark here.
constexpr int kSide = 1000;

// Per-iteration nanoseconds of the references, keyed by the label names; filled by the cairo,
// bilinear and escape-loop benchmarks and read by Relate and BM_ColorAt.
std::map<std::string, double> gReferenceNs;

// Times the whole state loop with one clock pair, so per-iteration harness overhead is included,
// then averages; returns 0 if the loop never ran.
template <class F>
double TimePerIteration(benchmark::State& state, F f) {
    const auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        f();
        ++n;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return n ? ns / static_cast<double>(n) : 0;
}

// x_ref = ours / reference, so above 1 means slower: 30 ms against 10 ms gives 3. It is skipped
// when the reference has not run or recorded 0; the label is set either way.
void Relate(benchmark::State& state, double ns, const std::string& reference) {
    auto ref = gReferenceNs.find(reference);
    if (ref != gReferenceNs.end() && ref->second > 0) state.counters["x_ref"] = ns / ref->second;
    state.SetLabel("vs " + reference);
}

void BM_CairoGradient(benchmark::State& state) {
    // Arg(0) times a linear gradient across the width, Arg(1) a radial one centred at (500, 500)
    // with radius 500, both from red at 0 to blue at 1.
    const bool radial = state.range(0) != 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* p = radial ? cairo_pattern_create_radial(kSide / 2.0, kSide / 2.0, 0, kSide / 2.0, kSide / 2.0,
                                                              kSide / 2.0)
                                : cairo_pattern_create_linear(0, 0, kSide - 1, 0);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
    cairo_set_source(cr, p);
    const double ns = TimePerIteration(state, [&] {
        cairo_paint(cr);
        // Flushes so cairo's pending drawing reaches the surface memory before the data pointer is
        // taken.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    });
    // Stored under the same key the label shows, which Relate and BM_ColorAt look up.
    gReferenceNs[radial ? "cairo radial" : "cairo linear"] = ns;
    state.SetLabel(radial ? "cairo radial" : "cairo linear");
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Four corners mixed per pixel in float, three 16-bit channels written.
void BM_PlainBilinearLoop(benchmark::State& state) {
    // Holds one row only, 1000 pixels by 3 channels, overwritten for every y.
    std::vector<std::uint16_t> out(static_cast<std::size_t>(kSide) * 3);
    const float corner[4][3] = {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {65535, 65535, 65535}};
    const double ns = TimePerIteration(state, [&] {
        for (int y = 0; y < kSide; ++y) {
            // u and v run from 0 to 1 inclusive across the area.
            const float v = static_cast<float>(y) / (kSide - 1);
            for (int x = 0; x < kSide; ++x) {
                const float u = static_cast<float>(x) / (kSide - 1);
                for (int c = 0; c < 3; ++c)
                    out[static_cast<std::size_t>(x) * 3 + c] = static_cast<std::uint16_t>(
                        corner[0][c] * (1 - u) * (1 - v) + corner[1][c] * u * (1 - v) + corner[2][c] * v * (1 - u) +
                        corner[3][c] * u * v);
            }
            benchmark::DoNotOptimize(out.data());
        }
    });
    gReferenceNs["plain loop"] = ns;
    state.SetLabel("plain loop");
}

void BM_ColorAt(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    VQ::GradStopArray stops(0, 16);
    const std::uint16_t colours[4][3] = {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {65535, 65535, 65535}};
    // Kind 10 gets two stops (red at 0, green at 1000) and angle 0; the other kinds get four stops
    // at positions 0, 1000, 2000 and 3000 and angle 45.
    for (int i = 0; i < (kind == 10 ? 2 : 4); ++i) {
        VQ::GradStop s;
        s.red = colours[i][0];
        s.green = colours[i][1];
        s.blue = colours[i][2];
        s.position = i * 1000;
        stops.Add(s);
    }
    VQ::ToolGradation g;
    g.Set(stops, kind, kind == 10 ? 0 : 45, 10, kSide, kSide);
    std::vector<std::uint16_t> out(static_cast<std::size_t>(kSide) * 3);
    const double ns = TimePerIteration(state, [&] {
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const VQ::GradColor16 c = g.ColorAt(x, y);
                out[static_cast<std::size_t>(x) * 3] = c.red;
                out[static_cast<std::size_t>(x) * 3 + 1] = c.green;
                out[static_cast<std::size_t>(x) * 3 + 2] = c.blue;
            }
            benchmark::DoNotOptimize(out.data());
        }
    });
    // Kind 10 is related to cairo's linear gradient, every other kind to the plain bilinear loop.
    Relate(state, ns, kind == 10 ? "cairo linear" : "plain loop");
    if (kind == 10) {
        // Kind 10 also gets x_radial, its time over cairo's radial gradient.
        auto radial = gReferenceNs.find("cairo radial");
        if (radial != gReferenceNs.end() && radial->second > 0) state.counters["x_radial"] = ns / radial->second;
    }
}

void BM_PlainEscapeLoop(benchmark::State& state) {
    std::vector<int> counts(static_cast<std::size_t>(kSide));
    // A 3 x 3 window with steps of 0.003: cx runs from -2 to 0.997 and cy from -1.5 to 1.497.
    const double dx = 3.0 / kSide, dy = 3.0 / kSide;
    const double ns = TimePerIteration(state, [&] {
        for (int j = 0; j < kSide; ++j) {
            const double cy = -1.5 + j * dy;
            for (int i = 0; i < kSide; ++i) {
                const double cx = -2.0 + i * dx;
                double x = 0, y = 0;
                int n = 0;
                // n is the first step whose |z|^2 exceeds 4, or 0 if 100 steps never escape; at
                // (cx, cy) = (-2, -1.5) the first step gives z = c with |z|^2 = 6.25, so n = 1.
                for (int k = 1; k <= 100; ++k) {
                    const double nx = x * x - y * y + cx;
                    y = 2 * x * y + cy;
                    x = nx;
                    if (x * x + y * y > 4.0) {
                        n = k;
                        break;
                    }
                }
                counts[static_cast<std::size_t>(i)] = n;
            }
            benchmark::DoNotOptimize(counts.data());
        }
    });
    gReferenceNs["plain escape loop"] = ns;
    state.SetLabel("plain escape loop");
}

void BM_FractalKind0(benchmark::State& state) {
    std::vector<int> counts(static_cast<std::size_t>(kSide));
    VQ::FractalParam p;
    p.maxCount = 100;
    const double ns = TimePerIteration(state, [&] {
        // The start point, steps and counters are set inside each timed run, on the same grid as
        // the plain escape loop, so every run begins at the same place whatever Advance left
        // behind.
        p.dx = 3.0 / kSide;
        p.dy = 3.0 / kSide;
        p.cx = p.rowStartX = -2.0;
        p.cy = p.rowStartY = -1.5;
        p.columnsPerRow = p.columnsLeft = kSide;
        p.rowsPerPass = p.rowsLeft = kSide;
        for (int j = 0; j < kSide; ++j) {
            for (int i = 0; i < kSide; ++i) {
                // One Escape and one Advance per point, row by row, 1,000,000 calls each per run.
                counts[static_cast<std::size_t>(i)] = p.Escape();
                p.Advance();
            }
            benchmark::DoNotOptimize(counts.data());
        }
    });
    Relate(state, ns, "plain escape loop");
}

// Each reference is registered before the benchmarks that read its time from gReferenceNs.
BENCHMARK(BM_CairoGradient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBilinearLoop)->Unit(benchmark::kMillisecond);
// Kinds 0 to 10 inclusive, eleven runs.
BENCHMARK(BM_ColorAt)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEscapeLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FractalKind0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
