// Freehand pen strokes of 1,000 segments on a 2000 x 2000 16-bit RGB layer
// at three radii, with and without build-up, beside QPainter drawing the
// same dabs (radial-gradient ellipses at the same positions) into a
// QImage::Format_RGBA64 of the same size.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/vq_global.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/blend/blend_install.h"
#include "engine/tools/compositions.h"
#include "engine/tools/pen_form.h"
#include "engine/tools/pen_input.h"
#include "platform/w_global_env.h"

namespace {

using namespace VQ;

// Records where each dab lands before delegating to FormPen, so the QPainter row can redraw
// exactly the dabs this engine drew for the same radius and build-up setting.
class CountingPen : public Pinsel::FormPen {
public:
    using FormPen::FormPen;
    // Every dab, as a plane or as a layer, is built here.
    void BuildDab(TmpRect<float>& rect, Owner owner, Pinsel* engine, const TmpPoint<float>& position,
                  const CoveragePlane16*& coverage, TmpPoint<int>& offset, std::uint16_t& po, int pressure, int index,
                  float angle, int half) override {
        // Positions are kept in build order, and their count after one stroke is the dab total
        // behind dabs_per_s.
        positions.push_back(position);
        FormPen::BuildDab(rect, owner, engine, position, coverage, offset, po, pressure, index, angle, half);
    }
    // Cleared at the start of each timed stroke, so after the loop it holds the last stroke only.
    std::vector<TmpPoint<float>> positions;
};

// One-time engine setup: the global environment, the tiled-layer maker for new bitmaps, and the
// blend kernels, in that order.
struct Host {
    WGlobalEnv env;
    Host() {
        VQGlobal::Init(&env, 0);
        FBitmap::SetNBitMaker(MakeTiledLayer);
        InstallBlendKernels();
    }
};

// A function-local static, so the setup runs once, on the first OurStroke row, however many rows
// call it.
Host& H() {
    static Host host;
    return host;
}

constexpr int kSize = 2000;
constexpr int kSegments = 1000;

// A zigzag across the layer, each segment two dab spacings long.
std::vector<TmpPoint<float>> Path(float spacing) {
    std::vector<TmpPoint<float>> points;
    // Each segment spans two dab spacings, and dy is a quarter of dx. With a spacing of 10, each
    // step is 20 across and 5 down.
    const float step = 2 * spacing;
    float x = 150, y = 150, dx = step, dy = step * 0.25f;
    points.push_back({x, y});
    for (int k = 0; k < kSegments; ++k) {
        // Each axis bounces off a 150-pixel margin. With a step of 20, x goes from 150 to 1850 in
        // 85 steps, then flips to -20 because 1870 would pass 1850. The path ends with kSegments +
        // 1 points.
        if (x + dx < 150 || x + dx > kSize - 150) dx = -dx;
        if (y + dy < 150 || y + dy > kSize - 150) dy = -dy;
        x += dx;
        y += dy;
        points.push_back({x, y});
    }
    return points;
}

// Filled by each OurStroke row and read by the QPainter row with the same key. If the OurStroke
// row was filtered out, operator[] yields an empty list and nothing is drawn.
std::map<std::pair<float, bool>, std::vector<TmpPoint<float>>> g_dabs;
// Nanoseconds per stroke for each (radius, build-up) pair, used as the numerator of x_qpainter.
std::map<std::pair<float, bool>, double> g_ours;

void BM_OurStroke(benchmark::State& state, float radius, bool buildUp) {
    H();
    FBitmapRoot root(kSize, kSize);
    auto* layer = new FBitmapRGB(kSize, kSize, 0, 16, false);
    root.AddChild(layer, false);
    TmpPinsel engine;
    // The layer serves both as the target and as the guide layer.
    engine.target = engine.guideLayer = layer;
    // 0x4000 is about a quarter of full 16-bit scale. The QPainter row's grey 64 of 255 gives
    // 16448 when widened by 257, close to it.
    FBitmapSimpleColor colour(static_cast<std::uint16_t>(0x4000));
    Pinsel::ComposeBitmap paint;
    paint.colourSource = &colour;
    CountingPen pen(radius, 25);
    Pinsel::UIPen ui;
    ui.params.buildUp = buildUp ? 1 : 0;
    ui.params.outlineCursor = 0;
    engine.composition = &paint;
    engine.pendingForm = &pen;
    // Spacing is asked at full pressure, the same 65535 that every stroke event passes below.
    const std::vector<TmpPoint<float>> path = Path(pen.GetSpacing(65535));
    std::size_t dabs = 0;
    // The clock spans the whole loop, and the total is divided by the iteration count below. main
    // fixes that count at one.
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pen.positions.clear();
        // One stroke: button down at the first point, a move to each later point, and button up at
        // the last.
        ui.OnButtonDown(nullptr, &engine, path[0], 65535, false, -1);
        for (std::size_t k = 1; k < path.size(); ++k) ui.OnMove(nullptr, &engine, path[k], 65535, false, -1);
        ui.OnButtonUp(nullptr, &engine, path.back(), 65535, false, -1);
        dabs = pen.positions.size();
    }
    auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / state.iterations();
    g_dabs[{radius, buildUp}] = pen.positions;
    g_ours[{radius, buildUp}] = ns;
    // For example, 5,000 dabs in 50 ms gives 100,000 dabs per second.
    state.counters["dabs_per_s"] = dabs / (ns * 1e-9);
    // Nanoseconds times 1e-6 gives milliseconds, spread over the 1,000 segments.
    state.counters["ms_per_segment"] = ns * 1e-6 / kSegments;
}

void BM_QPainterDabs(benchmark::State& state, float radius, bool buildUp) {
    const std::vector<TmpPoint<float>>& dabs = g_dabs[{radius, buildUp}];
    QImage image(kSize, kSize, QImage::Format_RGBA64);
    // Filled once, outside the loop. Build-up does not change how QPainter draws; it only picks
    // which recorded dab list is used.
    image.fill(Qt::transparent);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A painter per iteration, ended when it leaves scope, so all drawing finishes inside the
        // timed span.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (const TmpPoint<float>& d : dabs) {
            // The gradient goes from opaque grey at the dab centre to transparent at the radius,
            // much like a soft round dab.
            QRadialGradient g(QPointF(d.x, d.y), radius);
            g.setColorAt(0, QColor(64, 64, 64, 255));
            g.setColorAt(1, QColor(64, 64, 64, 0));
            p.setBrush(g);
            p.drawEllipse(QPointF(d.x, d.y), radius, radius);
        }
    }
    auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / state.iterations();
    state.counters["dabs_per_s"] = dabs.size() / (ns * 1e-9);
    // x_qpainter is our time over QPainter's, so values above 1 mean the engine was slower.
    if (ns > 0) state.counters["x_qpainter"] = g_ours[{radius, buildUp}] / ns;
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication is built, because Qt picks its platform plugin during that
    // constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Six pairs, named for example "OurStroke/r25_buildup". Each OurStroke row is registered just
    // before its QPainter row, so it runs first and fills g_dabs and g_ours.
    for (float r : {4.0f, 25.0f, 100.0f}) {
        for (bool b : {false, true}) {
            const std::string name = "r" + std::to_string(static_cast<int>(r)) + (b ? "_buildup" : "");
            // Each row is one stroke, reported in milliseconds.
            benchmark::RegisterBenchmark(("OurStroke/" + name).c_str(), BM_OurStroke, r, b)
                ->Unit(benchmark::kMillisecond)->Iterations(1);
            benchmark::RegisterBenchmark(("QPainterDabs/" + name).c_str(), BM_QPainterDabs, r, b)
                ->Unit(benchmark::kMillisecond)->Iterations(1);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
