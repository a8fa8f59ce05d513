// What the palette pane draws when the user opens its colour-and-gradation
// popup (165 colour cells and 48 preset cells in their widgets, rendered)
// beside QPainter filling the same cells with plain colours and
// QLinearGradients; and the brush preview's picture (BuildBrushBitmap at
// 96 pixels, one BrushFalloff per pixel) beside QPainter drawing a
// QRadialGradient dab of the same size. x_ref is our time divided by the
// reference's on the same work.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>
#include <string>

#include "bench/run_timed.h"
#include "palettes/bar/palette_state.h"
#include "palettes/colours/palette_previews.h"
#include "palettes/colours/popup_selectors.h"

namespace {

// Stores our median under key and compares it with the median stored under reference; x_ref is set
// only when that median is above zero, so a missing reference never divides by zero.
void Relate(benchmark::State& state, const char* key, double ns, const char* reference) {
    const double ours = RecordMedian(key, ns), theirs = MedianOf(reference);
    if (theirs > 0) state.counters["x_ref"] = ours / theirs;
    state.SetLabel(std::string("vs ") + reference);
}

// Builds 48 three-stop gradients. Red wraps at 16 bits: for i = 10 and k = 2, 50000 + 40000 =
// 90000, and 90000 & 0xFFFF gives 24464. Green rises 0, 30000, 60000 while blue falls 65535,
// 35535, 5535.
std::vector<VQ::VemoGrad> Presets() {
    std::vector<VQ::VemoGrad> presets(48);
    for (int i = 0; i < 48; ++i) {
        VQ::GradDefinition d;
        for (int k = 0; k < 3; ++k) {
            VQ::GradStop s;
            s.red = static_cast<std::uint16_t>((i * 5000 + k * 20000) & 0xFFFF);
            s.green = static_cast<std::uint16_t>(k * 30000);
            s.blue = static_cast<std::uint16_t>(65535 - k * 30000);
            // Stops sit at 0, 500 and 1000; the swatch loop divides by 1000.0, which maps them to
            // gradient stops 0, 0.5 and 1.
            s.position = k * 500;
            d.stops.Add(s);
        }
        presets[static_cast<std::size_t>(i)].SetDefinition(&d);
    }
    return presets;
}

void BM_QPainterSwatches(benchmark::State& state) {
    const PaletteState palette;
    const std::vector<VQ::VemoGrad> presets = Presets();
    // Both cell grids fit this page. The 15 by 11 colour grid at a 15-pixel pitch ends at x 230
    // and y 169. The 8 by 6 preset grid at a 27-pixel pitch, starting at x 247, ends at x 462 and
    // y 166.
    QImage page(480, 215, QImage::Format_RGB32);
    const double ns = RunTimedCpu(state, 480 * 215 * 4, [&] {
        QPainter painter(&page);
        painter.fillRect(page.rect(), Qt::lightGray);
        for (int i = 0; i < 165; ++i) {
            const PaletteColorEntry& c = palette.colours[static_cast<std::size_t>(i)];
            // Shifting by 8 turns 16-bit channels into QColor's 8-bit range, so 65535 becomes 255.
            painter.fillRect(6 + (i % 15) * 15, 5 + (i / 15) * 15, 14, 14, QColor(c.red >> 8, c.green >> 8, c.blue >> 8));
        }
        for (int i = 0; i < 48; ++i) {
            const QRectF cell(247 + (i % 8) * 27, 5 + (i / 8) * 27, 26, 26);
            // Runs the gradient left to right across the cell, so a stop's position maps to a
            // horizontal offset.
            QLinearGradient g(cell.topLeft(), cell.topRight());
            for (const VQ::GradStop& s : presets[static_cast<std::size_t>(i)].Definition()->stops)
                g.setColorAt(s.position / 1000.0, QColor(s.red >> 8, s.green >> 8, s.blue >> 8));
            painter.fillRect(cell, g);
        }
        painter.end();
        benchmark::DoNotOptimize(page.constBits());
    });
    // Registered before BM_OpenColourPopup, so this median is stored before the popup row relates
    // to it.
    RecordMedian("qpainter swatches", ns);
}

void BM_OpenColourPopup(benchmark::State& state) {
    const PaletteState palette;
    const std::vector<VQ::VemoGrad> presets = Presets();
    QWidget owner;
    QImage page(480, 215, QImage::Format_RGB32);
    const double ns = RunTimedCpu(state, 480 * 215 * 4, [&] {
        // The popup is built and deleted inside the timed body, so its construction and teardown
        // count in every iteration.
        auto* popup = new CPopupColorSelectDlg2;
        popup->Open(QPoint(0, 0), &owner, palette.colours, presets, 7);
        popup->render(&page);
        delete popup;
        benchmark::DoNotOptimize(page.constBits());
    });
    Relate(state, "colour popup", ns, "qpainter swatches");
}

void BM_QRadialGradientDab(benchmark::State& state) {
    QImage dab(96, 96, QImage::Format_RGB888);
    const double ns = RunTimedCpu(state, 96 * 96 * 3, [&] {
        dab.fill(Qt::white);
        QPainter painter(&dab);
        // With radius 25, the dab is solid black out to 12.5 pixels and fades to white at 25.
        // Beyond that, the default pad spread keeps the rest of the square white.
        QRadialGradient g(QPointF(48, 48), 25);
        g.setColorAt(0, Qt::black);
        g.setColorAt(0.5, Qt::black);
        g.setColorAt(1, Qt::white);
        painter.fillRect(dab.rect(), g);
        painter.end();
        benchmark::DoNotOptimize(dab.constBits());
    });
    RecordMedian("qradialgradient dab", ns);
}

void BM_BuildBrushBitmap(benchmark::State& state) {
    const double ns = RunTimedCpu(state, 96 * 96 * 3, [&] {
        QImage picture = CBrushViewFrame::BuildBrushBitmap(50, 96, 50);
        benchmark::DoNotOptimize(picture.constBits());
    });
    Relate(state, "brush bitmap", ns, "qradialgradient dab");
}

}  // namespace

BENCHMARK(BM_QPainterSwatches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenColourPopup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QRadialGradientDab)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildBrushBitmap)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, so that widgets render without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already removed the Qt options from argc and argv, so the benchmark library
    // parses only what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
