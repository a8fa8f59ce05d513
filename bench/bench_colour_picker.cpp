// What the colour dialog and the gradation page draw: the picker's picture
// in each of its ten modes (256 x 256 or 120 x 101, one display-corrected
// colour per pixel) beside a QImage of the same size filled pixel by pixel
// through QColor; and the gradation page's 48 preset swatches (26 x 26
// through ToolGradation) beside QPainter filling the same cells with a
// QLinearGradient of the same stops. x_ref is our time divided by the
// reference's on the same work.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <string>

#include "bench/run_timed.h"
#include "generators/grad_definition.h"
#include "palettes/colours/colour_fill.h"
#include "palettes/colours/colour_picker.h"

namespace {

// 48 swatches of 26 x 26 on a 27-pixel pitch, 8 per row in 6 rows, which is why the pages below
// are 216 x 162.
constexpr int kPresets = 48, kCell = 26;

// Records our median under key and divides it by the reference's median; when the reference has
// not been recorded yet, MedianOf gives no positive value and x_ref is left out, though the label
// is still set.
void Relate(benchmark::State& state, const std::string& key, double ns, const std::string& reference) {
    const double ours = RecordMedian(key.c_str(), ns), theirs = MedianOf(reference.c_str());
    if (theirs > 0) state.counters["x_ref"] = ours / theirs;
    state.SetLabel("vs " + reference);
}

// Modes 4 to 6 are small: mode 4 gives 101 x 101, modes 5 and 6 give 120 x 101; every other mode
// is 256 x 256.
QSize PictureSize(int mode) { return mode >= 4 && mode <= 6 ? QSize(mode == 4 ? 101 : 120, 101) : QSize(256, 256); }

void BM_QColorFill(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const QSize size = PictureSize(mode);
    QImage image(size, QImage::Format_RGB32);
    // Four bytes per RGB32 pixel, e.g. 256 * 256 * 4 = 262144 bytes for a full-size mode.
    const double ns = RunTimedCpu(state, size.width() * size.height() * 4, [&] {
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) image.setPixelColor(x, y, QColor(x & 255, y & 255, 128));
        benchmark::DoNotOptimize(image.constBits());
    });
    // The key matches the reference name BM_PickerPicture passes to Relate for the same mode.
    RecordMedian(("qcolor fill " + std::to_string(mode)).c_str(), ns);
}

void BM_PickerPicture(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    ColourPickerModel model;
    // Colour and mode are set once outside the timed loop, so only Picture() is timed, making a
    // new image each iteration.
    model.SetColor(30000, 40000, 50000, 0, 0);
    model.SetMode(mode);
    const QSize size = PictureSize(mode);
    const double ns = RunTimedCpu(state, size.width() * size.height() * 4, [&] {
        QImage picture = model.Picture();
        benchmark::DoNotOptimize(picture.constBits());
    });
    Relate(state, "picker " + std::to_string(mode), ns, "qcolor fill " + std::to_string(mode));
}

VQ::GradDefinition Preset(int i) {
    VQ::GradDefinition d;
    // Angles fall in -179..179; for i = 5, 185 % 359 - 179 = 6.
    d.angle = (i * 37) % 359 - 179;
    for (int k = 0; k < 3; ++k) {
        VQ::GradStop s;
        // Red wraps at 16 bits: i = 10, k = 2 gives 50000 + 40000 = 90000, kept as 24464.
        s.red = static_cast<std::uint16_t>((i * 5000 + k * 20000) & 0xFFFF);
        // Green rises 0, 30000, 60000 across the three stops while blue falls 65535, 35535, 5535.
        s.green = static_cast<std::uint16_t>(k * 30000);
        s.blue = static_cast<std::uint16_t>(65535 - k * 30000);
        // Positions 0, 500, 1000 become 0, 0.5 and 1 when the reference divides by 1000.
        s.position = k * 500;
        d.stops.Add(s);
    }
    return d;
}

void BM_QLinearGradientPresets(benchmark::State& state) {
    QImage page(8 * 27, 6 * 27, QImage::Format_RGB32);
    const double ns = RunTimedCpu(state, kPresets * kCell * kCell * 4, [&] {
        QPainter painter(&page);
        for (int i = 0; i < kPresets; ++i) {
            const VQ::GradDefinition d = Preset(i);
            const QRectF cell((i % 8) * 27, (i / 8) * 27, kCell, kCell);
            QLinearGradient g(cell.topLeft(), cell.topRight());
            for (const VQ::GradStop& s : d.stops)
                g.setColorAt(s.position / 1000.0, QColor(s.red >> 8, s.green >> 8, s.blue >> 8));
            painter.fillRect(cell, g);
        }
        // The painter is ended inside the timed body, so all painting of the pass is counted
        // before the bits are read.
        painter.end();
        benchmark::DoNotOptimize(page.constBits());
    });
    RecordMedian("qlineargradient presets", ns);
}

void BM_GradationPagePresets(benchmark::State& state) {
    QImage page(8 * 27, 6 * 27, QImage::Format_RGB32);
    const double ns = RunTimedCpu(state, kPresets * kCell * kCell * 4, [&] {
        QPainter painter(&page);
        for (int i = 0; i < kPresets; ++i)
            DrawToolGradation(Preset(i), painter, (i % 8) * 27, (i / 8) * 27, kCell, kCell);
        painter.end();
        benchmark::DoNotOptimize(page.constBits());
    });
    Relate(state, "gradation page presets", ns, "qlineargradient presets");
}

}  // namespace

// Modes 1 to 10; the QColor rows are registered before the picker rows so each mode's reference
// median exists when Relate reads it.
BENCHMARK(BM_QColorFill)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickerPicture)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QLinearGradientPresets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GradationPagePresets)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Set before QGuiApplication is constructed, which is when the platform plugin is chosen, so
    // no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Run after the application is built; it takes the benchmark's own command-line flags.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
