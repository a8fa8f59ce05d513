// Polygon rasterizer against cairo's image surface on the same shapes.
// Both fill into an 8-bit coverage buffer of the shape's size: ours through
// the run and pixel callbacks (adding coverage), cairo through cairo_fill on
// an A8 surface; QPainter on a 32-bit image as a second reference when Qt is
// installed. x_cairo is each time per shape divided by cairo's.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/layers/geometry/polygon_rasterizer.h"

#if BENCH_WITH_QPAINTER
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#endif

namespace {

using Contour = std::vector<VQ::RasterPoint>;

// Each shape's contours are filled together as one path, and nonZero picks the fill rule: winding
// for cairo and QPainter and 1 for ours when set, even-odd and 0 otherwise.
struct Shape {
    std::vector<Contour> contours;
    bool nonZero;
};

// Random polygon: n vertices anywhere in the square (self-crossing).
Shape RandomPolygon(int size, int n) {
    // The seed comes only from size and n, so every benchmark fills the same vertices for a given
    // pair; for example, size 256 with 16 vertices gives seed 256 * 31 + 16 = 7952.
    std::mt19937 rng(static_cast<unsigned>(size * 31 + n));
    std::uniform_real_distribution<float> pos(0.0f, static_cast<float>(size));
    Contour c;
    for (int i = 0; i < n; ++i) c.push_back({pos(rng), pos(rng)});
    return {{c}, false};
}

// The points lie on an ellipse about (cx, cy). When clockwise is set, the angle is negated so the
// ring runs against the glyph's outer contour, and under non-zero winding the counters it cuts out
// stay empty.
Contour Ring(float cx, float cy, float rx, float ry, int n, bool clockwise) {
    Contour c;
    for (int i = 0; i < n; ++i) {
        // With n = 40 and clockwise set, i = 10 gives a = -π/2, which is the ring's top in y-down
        // coordinates.
        const double a = 2 * M_PI * (clockwise ? -i : i) / n;
        c.push_back({static_cast<float>(cx + rx * std::cos(a)), static_cast<float>(cy + ry * std::sin(a))});
    }
    return c;
}

// Glyph-like: a letter "B"-like outline of curves flattened to short edges,
// an outer contour with two counters, filled with the non-zero rule.
Shape Glyph(int size) {
    const float s = static_cast<float>(size);
    Shape g{{}, true};
    Contour outer;
    outer.push_back({0.1f * s, 0.05f * s});
    // The bounds are inclusive, so both ends of the half-ellipse are included. The upper bowl runs
    // from y = 0.05s to 0.49s on the right, and the lower bowl runs from 0.47s to 0.95s.
    for (int i = 0; i <= 48; ++i) {  // upper bowl
        const double a = -M_PI / 2 + M_PI * i / 48;
        outer.push_back({static_cast<float>(0.5f * s + 0.3f * s * std::cos(a)),
                         static_cast<float>(0.27f * s + 0.22f * s * std::sin(a))});
    }
    for (int i = 0; i <= 64; ++i) {  // lower bowl
        const double a = -M_PI / 2 + M_PI * i / 64;
        outer.push_back({static_cast<float>(0.5f * s + 0.38f * s * std::cos(a)),
                         static_cast<float>(0.71f * s + 0.24f * s * std::sin(a))});
    }
    outer.push_back({0.1f * s, 0.95f * s});
    g.contours.push_back(outer);
    g.contours.push_back(Ring(0.48f * s, 0.27f * s, 0.17f * s, 0.1f * s, 40, true));
    g.contours.push_back(Ring(0.5f * s, 0.71f * s, 0.24f * s, 0.12f * s, 48, true));
    return g;
}

// Kind 0 gives 16 random vertices, kind 1 gives 64, and any other kind gives the glyph.
Shape MakeShape(int kind, int size) { return kind == 0 ? RandomPolygon(size, 16) : kind == 1 ? RandomPolygon(size, 64) : Glyph(size); }

const char* KindName(int kind) { return kind == 0 ? "random16" : kind == 1 ? "random64" : "glyph"; }

struct Coverage8 {
    std::vector<std::uint8_t> pixels;
    int size;
};

// The span is clipped to [0, size), and rows outside the buffer are dropped. Partial coverage is
// added and saturates at 255, so 200 plus 100 stores 255.
void AddSpan(void* ctx, int x0, int x1, int y, int v) {
    auto& c = *static_cast<Coverage8*>(ctx);
    if (y < 0 || y >= c.size) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, c.size);
    std::uint8_t* row = c.pixels.data() + static_cast<std::size_t>(y) * c.size;
    // Full coverage overwrites the span with 255 instead of adding to it.
    if (v >= 255) {  // as the plane fills do: full coverage fills
        if (x0 < x1) std::memset(row + x0, 255, static_cast<std::size_t>(x1 - x0));
        return;
    }
    for (int x = x0; x < x1; ++x) row[x] = static_cast<std::uint8_t>(std::min(row[x] + v, 255));
}

// A single pixel is handled as a span one pixel wide.
void AddPixel(void* ctx, int x, int y, int v) { AddSpan(ctx, x, x + 1, y, v); }

// This holds cairo's nanoseconds per iteration, keyed by Key(kind, size). BM_Cairo writes it, and
// the other benchmarks read it; where a key has no entry, they leave x_cairo unset.
std::map<std::string, double> gCairoNs;

template <class F>
double TimePerIteration(benchmark::State& state, F f) {
    // This is wall-clock time over the whole loop. It returns 0 when there were no iterations, so
    // nothing divides by zero.
    const auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        f();
        ++n;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return n ? ns / static_cast<double>(n) : 0;
}

std::string Key(int kind, int size) { return std::string(KindName(kind)) + "/" + std::to_string(size); }

// Because cairo_fill consumes the current path, the contours are rebuilt inside each iteration.
// Each fill goes onto the same A8 surface, which is not cleared between iterations.
void BM_Cairo(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    const Shape shape = MakeShape(kind, size);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, shape.nonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    const double ns = TimePerIteration(state, [&] {
        for (const Contour& c : shape.contours) {
            cairo_move_to(cr, c[0].x, c[0].y);
            for (std::size_t i = 1; i < c.size(); ++i) cairo_line_to(cr, c[i].x, c[i].y);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    });
    gCairoNs[Key(kind, size)] = ns;
    // Cairo relates to itself as 1.0, so the column reads as a ratio for every row.
    state.counters["x_cairo"] = 1.0;
    state.SetLabel(Key(kind, size));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_Rasterizer(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    const Shape shape = MakeShape(kind, size);
    std::vector<VQ::RasterContour> contours;
    for (const Contour& c : shape.contours) contours.push_back({c.data(), static_cast<int>(c.size())});
    // The buffer holds one byte per pixel, row-major and zero-initialised, and AddSpan indexes it
    // as y * size + x.
    Coverage8 target{std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size), size};
    const double ns = TimePerIteration(state, [&] {
        // The contours point into shape's vertex vectors, so shape must outlive this call.
        VQ::RasterizeContours(contours.data(), static_cast<int>(contours.size()), &AddPixel, &AddSpan, &target, 255,
                              shape.nonZero ? 1 : 0, nullptr);
        benchmark::DoNotOptimize(target.pixels.data());
    });
    auto ref = gCairoNs.find(Key(kind, size));
    // The ratio is our time per shape divided by cairo's; for example, 30 µs against cairo's 20 µs
    // gives 1.5, where above 1 means slower than cairo.
    if (ref != gCairoNs.end() && ref->second > 0) state.counters["x_cairo"] = ns / ref->second;
    state.SetLabel(Key(kind, size));
}

#if BENCH_WITH_QPAINTER
// QPainter's raster engine on its fast 32-bit format; x_cairo relates it to cairo too.
void BM_QPainter(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    const Shape shape = MakeShape(kind, size);
    QPainterPath path;
    path.setFillRule(shape.nonZero ? Qt::WindingFill : Qt::OddEvenFill);
    for (const Contour& c : shape.contours) {
        path.moveTo(c[0].x, c[0].y);
        for (std::size_t i = 1; i < c.size(); ++i) path.lineTo(c[i].x, c[i].y);
        path.closeSubpath();
    }
    // The painter and its settings are made once outside the timed loop, so only drawPath is
    // timed; each fill lands on the same image.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);  // its fast path
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 255));
    const double ns = TimePerIteration(state, [&] {
        painter.drawPath(path);
        benchmark::DoNotOptimize(image.constBits());
    });
    auto ref = gCairoNs.find(Key(kind, size));
    if (ref != gCairoNs.end() && ref->second > 0) state.counters["x_cairo"] = ns / ref->second;
    state.SetLabel(Key(kind, size));
}
#endif

// Three kinds times four sizes gives twelve (kind, size) argument pairs for each benchmark.
void Shapes(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < 3; ++kind)
        for (int size : {64, 256, 1024, 2048}) b->Args({kind, size});
}

// Cairo is registered first so that its times are in gCairoNs before the benchmarks that divide by
// them run.
BENCHMARK(BM_Cairo)->Apply(Shapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rasterizer)->Apply(Shapes)->Unit(benchmark::kMicrosecond);
#if BENCH_WITH_QPAINTER
BENCHMARK(BM_QPainter)->Apply(Shapes)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
