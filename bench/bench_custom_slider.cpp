// A slider drag of 200 pointer moves, the control repainted after each one:
// our FCustomSimpleSlider beside Qt's QSlider in the Fusion style at the same
// size (200 x 22), both driven by the same mouse events offscreen.
// x_qslider = our time / Qt's time for the whole drag.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "ui/controls/custom_slider.h"

namespace {

struct SliderFixture {
    int argc = 1;
    char name[16] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> qt;
    std::unique_ptr<QStyle> fusion;  // outlives the slider that uses it
    std::unique_ptr<QWidget> ours, theirs;
    FCustomSimpleSlider* slider = nullptr;
    QSlider* qslider = nullptr;

    SliderFixture() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qt = std::make_unique<QApplication>(argc, argv);
        ours = std::make_unique<QWidget>();
        ours->resize(220, 40);
        slider = new FCustomSimpleSlider(ours.get());
        slider->setGeometry(10, 10, 200, 22);
        ours->show();
        theirs = std::make_unique<QWidget>();
        theirs->resize(220, 40);
        fusion.reset(QStyleFactory::create(QStringLiteral("Fusion")));
        qslider = new QSlider(Qt::Horizontal, theirs.get());
        qslider->setStyle(fusion.get());
        qslider->setRange(0, 255);
        qslider->setGeometry(10, 10, 200, 22);
        theirs->show();
        QApplication::processEvents();
    }
};

SliderFixture& Shared() {
    static SliderFixture fixture;
    return fixture;
}

void Send(QWidget* w, QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press at the start, 200 moves to the right and back, each repainted, then
// the release.
void Drag(QWidget* w, QPoint start) {
    Send(w, QEvent::MouseButtonPress, start);
    for (int i = 1; i <= 200; ++i) {
        const int step = i <= 100 ? i : 200 - i;
        Send(w, QEvent::MouseMove, start + QPoint(step * 18 / 10, 0));
        w->repaint();
    }
    Send(w, QEvent::MouseButtonRelease, start);
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_SliderDrag(benchmark::State& state) {
    SliderFixture& f = Shared();
    const auto layout = f.slider->ComputeLayout();
    const QPoint oursStart(layout.inner.left, layout.inner.top + 3);
    // Fusion's handle sits at the groove's left end at value 0.
    const QPoint theirsStart(6, 11);
    double oursTime = 0, theirsTime = 0;
    for (auto _ : state) {
        f.qslider->setValue(0);
        auto t0 = std::chrono::steady_clock::now();
        Drag(f.slider, oursStart);
        auto t1 = std::chrono::steady_clock::now();
        Drag(f.qslider, theirsStart);
        auto t2 = std::chrono::steady_clock::now();
        oursTime += Seconds(t1 - t0);
        theirsTime += Seconds(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursTime / n * 1e3;
    state.counters["qslider_ms"] = theirsTime / n * 1e3;
    state.counters["x_qslider"] = theirsTime > 0 ? oursTime / theirsTime : 0;
}
BENCHMARK(BM_SliderDrag)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
