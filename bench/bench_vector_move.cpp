// Moving 500 selected figures with the select tool of the shape layer
// through the main window's view: a press on one figure's edge, 100 mouse
// moves and the release, the view drawing what is pending after each event
// (the drag outlines while moving, the changed tiles after the release).
// Beside it the same outlines as QPainterPaths, moved with
// QPainterPath::translated and drawn with QPainter into an image of the
// view's size at each of the 100 steps. Process CPU time (Qt draws with
// threads); x_qpainter = our time / the reference's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/frame/command_ids.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "bench/bench_window.h"
#include "bench/run_timed.h"
#include "document/label_sheet_model.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/drafter.h"
#include "engine/vector/fstroke_basis.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/mode_select.h"
#include "ui/controls/cmd_buttons.h"

namespace {

constexpr int kColumns = 25, kRows = 20;  // 500 figures
constexpr int kMoves = 100;

struct Fixture : BenchWindow {
    float W = 0, H = 0;
    // The figures' label rectangles, for the reference.
    std::vector<QRectF> figures;

    Fixture() : BenchWindow("bench_vector_move") {
        CMainFrame& frame = Frame();
        frame.RunCommand(cmd::kFileNewLastSheet);
        frame.resize(900, 700);
        frame.show();
        frame.ModePane()->Button(1592)->click();
        CLabelBitmap* label = frame.CurrentLabelRecord();
        W = static_cast<float>(label->tree->width);
        H = static_cast<float>(label->tree->height);
        DrawAll();
        // 500 rectangles drawn with the rectangle tool, then all selected.
        frame.CommandBar()->SelectPane()->Button(1066)->click();
        const float w = W / (kColumns + 1), h = H / (kRows + 1);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const float x = w * (c + 0.5f), y = h * (r + 0.5f);
                figures.emplace_back(x, y, w * 0.6f, h * 0.6f);
                Mouse(QEvent::MouseButtonPress, x, y);
                Mouse(QEvent::MouseMove, x + w * 0.3f, y + h * 0.3f);
                Mouse(QEvent::MouseButtonRelease, x + w * 0.6f, y + h * 0.6f);
            }
        frame.CommandBar()->SelectPane()->Button(1061)->click();
        frame.RunCommand(cmd::kEditSelectAll);
        DrawAll();
    }
    CMainFrame& Frame() { return *app->MainFrame(); }
    QPointF Client(float lx, float ly) {
        const LabelViewLayout& layout = Frame().View()->Layout();
        return QPointF(layout.OriginX() + (lx + 0.5) * layout.appliedZoom,
                       layout.OriginY() + (ly + 0.5) * layout.appliedZoom);
    }
    void Mouse(QEvent::Type type, float lx, float ly) {
        QWidget* port = Frame().View()->viewport();
        const QPointF at = Client(lx, ly);
        const bool held = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, port->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
    }
    void DrawAll() {
        while (Frame().View()->DrawVisibleArea(CMainFrame::kRedrawBudgetMs, false) > 0) {
        }
    }
    int Selected() {
        VQ::FStroke::Basis* layer = Frame().Pinsel().drafter ? Frame().Pinsel().drafter->layer : nullptr;
        return layer ? layer->ActiveObjects().Count() : 0;
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_MoveSelectedFigures500(benchmark::State& state) {
    Fixture& f = Shared();
    if (f.Selected() < 500) {
        state.SkipWithError("the figures are not selected");
        return;
    }
    // The press on the first figure's left edge; the figures go right and
    // come back on alternate runs.
    const QRectF first = f.figures.front();
    const float step = f.W / (kColumns + 1) * 0.4f / kMoves;
    double ours = 0;
    int run = 0;
    for (auto _ : state) {
        const float sign = (run++ & 1) ? -1.0f : 1.0f;
        const float x0 = static_cast<float>(first.left()) + (sign < 0 ? step * kMoves : 0.0f);
        const float y0 = static_cast<float>(first.center().y());
        const double t0 = ProcessCpuNs();
        f.Mouse(QEvent::MouseButtonPress, x0, y0);
        f.DrawAll();
        for (int i = 1; i <= kMoves; ++i) {
            f.Mouse(QEvent::MouseMove, x0 + sign * step * i, y0);
            f.DrawAll();
        }
        f.Mouse(QEvent::MouseButtonRelease, x0 + sign * step * kMoves, y0);
        f.DrawAll();
        ours += ProcessCpuNs() - t0;
    }
    ours /= static_cast<double>(state.iterations());
    if (f.Selected() < 500) state.SkipWithError("the selection was lost");

    // The reference: the same outlines at the view's zoom, translated and
    // drawn at every step.
    const double zoom = f.Frame().View()->Layout().appliedZoom;
    std::vector<QPainterPath> paths;
    for (const QRectF& r : f.figures) {
        QPainterPath p;
        p.addRect(QRectF(r.topLeft() * zoom, r.size() * zoom));
        paths.push_back(p);
    }
    const QSize side = f.Frame().View()->viewport()->size();
    QImage target(side, QImage::Format_RGB32);
    const int rounds = 5;
    const double t0 = ProcessCpuNs();
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i <= kMoves; ++i) {
            target.fill(Qt::white);
            QPainter painter(&target);
            painter.setPen(QPen(Qt::black, 1));
            const double dx = step * i * zoom;
            for (const QPainterPath& p : paths) painter.drawPath(p.translated(dx, 0));
        }
    }
    const double reference = (ProcessCpuNs() - t0) / rounds;
    state.counters["ms"] = ours / 1e6;
    state.counters["qpainter_ms"] = reference / 1e6;
    state.counters["x_qpainter"] = ours / reference;
}
BENCHMARK(BM_MoveSelectedFigures500)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
