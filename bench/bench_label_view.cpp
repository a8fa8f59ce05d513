// The label view's DrawVisibleArea over a full CD-sized label (120 mm at 180
// dots per inch with its bleed, five layers with a design on the background,
// frame and clip layers), at zoom 1 and at zoom-to-fit, beside
// QPainter::drawImage of the same flattened picture at the same scale into a
// buffer of the same size (x_painter: our time / Qt's). "cold" discards the
// view's rendered tiles (Refresh), "warm" only asks for a repaint from them.
// Each full draw calls DrawVisibleArea with the timer's 50 ms budget until
// nothing is left: frame_ms is the mean time of one such call, frame_max_ms
// the longest, against the budget of 50 ms; passes is their number per draw.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/frame/command_ids.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "bench/bench_window.h"
#include "bench/run_timed.h"
#include "document/label_sheet_model.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/commands.h"
#include "engine/tools/compositions.h"
#include "engine/tools/input_styles.h"

namespace {

constexpr int kCdSide = 851;  // 120 mm x 7.086614 + 1

struct Fixture : BenchWindow {

    Fixture() : BenchWindow("bench_label_view") {
        CMainFrame& frame = *app->MainFrame();
        frame.RunCommand(cmd::kFileNewLastSheet);
        // A CD-sized design: coloured blocks on the background and a frame.
        VQ::FBitmapRoot* tree = MakeEmptyLabelTree(kCdSide, kCdSide);
        frame.InvalidateViewCaches();
        frame.LabelSheet()->SetLabelBitmap(0, tree, false, true, false, true);
        frame.SelectLabel(0);
        frame.Relayout();
        Paint(tree, 0, VQ::WRGBColor(0xFFFF, 0x8000, 0, 0xFFFF), 100, 100, 700, 400);
        Paint(tree, 0, VQ::WRGBColor(0, 0x6000, 0xFFFF, 0xFFFF), 200, 350, 650, 780);
        Paint(tree, 1, VQ::WRGBColor(0x2000, 0x2000, 0x2000, 0xFFFF), 20, 20, 830, 60);
        frame.Relayout();
    }
    static void Paint(VQ::FBitmapRoot* tree, int layer, const VQ::WRGBColor& colour, float x1, float y1, float x2,
                      float y2) {
        VQ::FBitmapSimpleColor source(colour);
        VQ::Pinsel::ComposeBitmap paint;
        paint.colourSource = &source;
        VQ::Pinsel::UIDrag drag;
        VQ::Pinsel::FormRect form;
        VQ::Pinsel::CmdStd command(&paint, &drag, &form);
        VQ::TmpPinsel engine;
        engine.target = engine.guideLayer = tree->GetChild(layer);
        engine.SetCommand(&command, 3);
        engine.ButtonDown(nullptr, {x1, y1}, 0, false, -1);
        engine.Move(nullptr, {x2, y2}, 0, false, -1);
        engine.ButtonUp(nullptr, {x2, y2}, 0, false, -1);
        engine.SetCommand(nullptr, 0);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Shows the label at the zoom (-1: fit) in a viewport of side x side.
CLabelMakerView& Prepare(float zoom, int side) {
    CMainFrame& frame = *Shared().app->MainFrame();
    CLabelMakerView* view = frame.View();
    frame.resize(side + 40, side + 120);
    view->resize(side, side);
    view->SetZoom(zoom);
    view->UpdateScrollLayout();
    if (zoom > 0) {
        // Scrolled so the whole label shows.
        view->horizontalScrollBar()->setValue(view->Layout().horizontal.minimum + 20);
        view->verticalScrollBar()->setValue(view->Layout().vertical.minimum + 20);
    }
    return *view;
}

struct PassTimes {
    double totalMs = 0, maxMs = 0;
    int passes = 0;
};

PassTimes DrawAll(CLabelMakerView& view) {
    PassTimes t;
    for (;;) {
        const auto a = std::chrono::steady_clock::now();
        const int drawn = view.DrawVisibleArea(CMainFrame::kRedrawBudgetMs, false);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
        t.totalMs += ms;
        t.maxMs = std::max(t.maxMs, ms);
        ++t.passes;
        if (drawn <= 0) break;
    }
    return t;
}

void DrawView(benchmark::State& state, float zoom, int side, bool cold) {
    CLabelMakerView& view = Prepare(zoom, side);
    CMainFrame& frame = *Shared().app->MainFrame();
    PassTimes all;
    const double ns = RunTimed(state, 0, [&] {
        if (cold)
            frame.CacheView().View()->Refresh();
        else
            frame.CacheView().View()->MarkRepaintAll(true);
        const PassTimes t = DrawAll(view);
        all.totalMs += t.totalMs;
        all.maxMs = std::max(all.maxMs, t.maxMs);
        all.passes += t.passes;
    });
    const double z = view.Layout().appliedZoom;
    // The reference: the flattened label, drawn scaled into a same-sized buffer.
    Prepare(1.0f, 1000);
    DrawAll(view);
    const int ox = view.Layout().OriginX(), oy = view.Layout().OriginY();
    const QImage flat = view.BackBuffer().copy(ox, oy, kCdSide, kCdSide);
    // The design must be on screen, or the figures measure nothing.
    const QRgb orange = flat.pixel(400, 250);
    if (qRed(orange) < 200 || qBlue(orange) > 60) state.SkipWithError("the label was not drawn");
    QImage target(side, side, QImage::Format_RGB32);
    const auto a = std::chrono::steady_clock::now();
    int runs = 0;
    do {
        QPainter painter(&target);
        painter.fillRect(target.rect(), Qt::gray);
        painter.drawImage(QRectF(10, 10, kCdSide * z, kCdSide * z), flat);
        ++runs;
    } while (std::chrono::steady_clock::now() - a < std::chrono::milliseconds(200));
    const double qtNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - a).count() / runs;
    const double n = static_cast<double>(state.iterations());
    state.counters["zoom"] = z;
    state.counters["frame_ms"] = all.totalMs / all.passes;
    state.counters["frame_max_ms"] = all.maxMs;
    state.counters["passes"] = all.passes / n;
    state.counters["x_painter"] = ns / qtNs;
    state.counters["qt_ms"] = qtNs / 1e6;
}

void BM_LabelView_Zoom1_Cold(benchmark::State& s) { DrawView(s, 1.0f, 900, true); }
void BM_LabelView_Zoom1_Warm(benchmark::State& s) { DrawView(s, 1.0f, 900, false); }
void BM_LabelView_Fit_Cold(benchmark::State& s) { DrawView(s, -1.0f, 600, true); }
void BM_LabelView_Fit_Warm(benchmark::State& s) { DrawView(s, -1.0f, 600, false); }

BENCHMARK(BM_LabelView_Zoom1_Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelView_Zoom1_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelView_Fit_Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelView_Fit_Warm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
