// A cached view of a 1920 x 1080 label drawn at zoom 1 into a window's back
// buffer through the Qt drawing context, every tile marked, in 50 ms ticks
// as the label view's timer gives them; beside QPainter::drawImage of the
// same flattened picture into the same back buffer (x_drawimage = our time
// divided by drawImage's median).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <memory>
#include <random>

#include "bench/run_timed.h"
#include "engine/blend/blend_install.h"
#include "engine/core/color_values.h"
#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"
#include "engine/display/cache_view.h"
#include "engine/display/display_conversion.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "ui/wdc.h"

namespace {

constexpr int kW = 1920, kH = 1080, kBudgetMs = 50;

// The host's millisecond clock, as the program's host gives it.
class ClockHost : public VQ::VQGlobal::Env {
public:
    std::uint32_t GetTickCount() override {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

// A noisy background, a photo-like block off the tile grid, a frame and
// two sparse pattern layers.
struct Label {
    VQ::FBitmapRoot root{kW, kH};
    Label() {
        VQ::InstallBlendKernels();
        VQ::VQGlobal::SetProcessorFlags(true, true);
        std::mt19937 rng(5);
        for (int i = 0; i < 5; ++i) {
            auto* layer = new VQ::FBitmapRGB(kW, kH, 0, 8, true);
            const int inset = i * 70 + (i ? 13 : 0);
            for (int y = inset; y < kH - inset; ++y)
                for (int x = inset; x < kW - inset; ++x) {
                    if (i == 2 && x > inset + 20 && x < kW - inset - 20 && y > inset + 20 && y < kH - inset - 20)
                        continue;  // the frame
                    if (i > 2 && (x + y) % (i + 1) != 0) continue;
                    VQ::ChannelValues c;
                    c.count = 3;
                    c.values[0] = static_cast<std::uint16_t>(i == 0 ? rng() : x * 31);
                    c.values[1] = static_cast<std::uint16_t>(i == 0 ? rng() : y * 57);
                    c.values[2] = static_cast<std::uint16_t>(i * 12000);
                    layer->SetPixelRaw({x, y}, c, false);
                }
            layer->InvalidateAll(true);
            root.AddChild(layer, false);
        }
    }
    void Invalidate() {
        for (int i = 0; i < root.GetChildCount(); ++i) root.GetChild(i)->InvalidateAll(true);
    }
};

Label& TheLabel() {
    static Label label;
    return label;
}

ClockHost& Host() {
    static ClockHost host;
    return host;
}

// Draws until a tick renders nothing; answers the ticks that drew tiles.
int DrawAll(VQ::WDC& dc, VQ::CacheView& view) {
    int ticks = 0;
    while (dc.DrawCacheView({0, 0}, view, kBudgetMs, nullptr) > 0) ++ticks;
    return ticks;
}

// The label as one pass draws it: the picture drawImage is given.
const QImage& Flattened() {
    static const QImage image = [] {
        VQ::VQGlobal::SetProcessorFlags(true, true);
        QImage buffer(kW, kH, QImage::Format_RGB32);
        QPainter painter(&buffer);
        VQ::WDC dc(painter);
        VQ::CacheView view(&TheLabel().root, 1.0, false, true);
        view.showSelection = false;
        view.borderTop = view.borderLeft = view.borderRight = view.borderBottom = false;
        DrawAll(dc, view);
        painter.end();
        return buffer;
    }();
    return image;
}

// The first pass: a new view over a tree whose composites are all stale.
void BM_DrawCacheViewFirstPass(benchmark::State& state) {
    Label& label = TheLabel();
    VQ::VQGlobal::Init(&Host(), 0);
    VQ::VQGlobal::SetProcessorFlags(true, true);
    VQ::SetDisplayColorMode(0);
    VQ::SetViewTileCacheSize(2000);
    QImage buffer(kW, kH, QImage::Format_RGB32);
    QPainter painter(&buffer);
    VQ::WDC dc(painter);
    int ticks = 0;
    const double ns = RunTimed(state, 0, [&] {
        label.Invalidate();
        VQ::CacheView view(&label.root, 1.0, false, true);
        view.showSelection = false;
        view.borderTop = view.borderLeft = view.borderRight = view.borderBottom = false;
        ticks = DrawAll(dc, view);
    });
    VQ::VQGlobal::Init(nullptr, 0);
    const double ref = MedianOf("drawImage");
    state.counters["ms_pass"] = ns / 1e6;
    state.counters["ticks_50ms"] = ticks;
    if (ref > 0) state.counters["x_drawimage"] = ns / ref;
}

// Every tile marked again on a view whose rendered tiles are cached.
void BM_DrawCacheViewRepaint(benchmark::State& state) {
    Label& label = TheLabel();
    VQ::VQGlobal::Init(&Host(), 0);
    VQ::VQGlobal::SetProcessorFlags(true, true);
    VQ::SetDisplayColorMode(0);
    VQ::SetViewTileCacheSize(2000);
    QImage buffer(kW, kH, QImage::Format_RGB32);
    QPainter painter(&buffer);
    VQ::WDC dc(painter);
    VQ::CacheView view(&label.root, 1.0, false, true);
    view.showSelection = false;
    view.borderTop = view.borderLeft = view.borderRight = view.borderBottom = false;
    DrawAll(dc, view);
    int ticks = 0;
    const double ns = RunTimed(state, 0, [&] {
        view.MarkRepaintAll(true);
        ticks = DrawAll(dc, view);
    });
    VQ::VQGlobal::Init(nullptr, 0);
    const double ref = MedianOf("drawImage");
    state.counters["ms_pass"] = ns / 1e6;
    state.counters["ticks_50ms"] = ticks;
    if (ref > 0) state.counters["x_drawimage"] = ns / ref;
}

void BM_QPainterDrawImage(benchmark::State& state) {
    const QImage& picture = Flattened();
    QImage buffer(kW, kH, QImage::Format_RGB32);
    QPainter painter(&buffer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const double ns = RunTimed(state, static_cast<std::size_t>(kW) * kH * 4,
                               [&] { painter.drawImage(0, 0, picture); });
    RecordMedian("drawImage", ns);
    state.counters["ms_pass"] = ns / 1e6;
}

// drawImage first, so the ratios have a reference; then ours, then again.
BENCHMARK(BM_QPainterDrawImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCacheViewFirstPass)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DrawCacheViewRepaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
