// The 3D text renderer's output render of the default text beside a plain
// reference on the same buffer size in the same run.
//
// Ours: Tool3DString::Render with the fine curves (the output render) of
// "マロウビー" in the default face at the default settings, turned 20 and
// tilted 10 degrees, into an N x N colour, coverage and depth buffer (N = 600,
// the preview at size 50, and 1500, the output for a 600-pixel label at size
// 100). Flat: the same render straight on with the thinnest extrusion (front
// faces and hardly any walls). Reference: QPainter filling the same text as
// an anti-aliased path (QPainterPath::addText) of the same width, 0.4 N, into
// an N x N ARGB image. x_qpainter = our time / the reference's.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "generators/text3d_renderer.h"
#include "platform/cp932.h"

namespace {

const char kText[] = "マロウビー";
const char kFace[] = "ＭＳ ゴシック";

std::map<int, double> g_qpainter;

struct Buffers {
    explicit Buffers(int n) : n(n), stride((n * 3 + 3) & ~3), colour(stride * n), coverage(n * n), depth(n * n) {}
    int n, stride;
    std::vector<std::uint8_t> colour, coverage;
    std::vector<float> depth;
};

VQ::Text3DRenderParams Params(int n, bool flat) {
    VQ::Text3DRenderParams p;
    p.text = platform::Utf8ToCp932(kText);
    p.faceName = platform::Utf8ToCp932(kFace);
    p.targetWidth = p.targetHeight = static_cast<int>(n / 2.5);
    p.thickness = flat ? 1 : 50;
    p.turn = flat ? 0 : 20;
    p.tilt = flat ? 0 : 10;
    const float light[12] = {-500, -500, -707.1f, -1, 1, 1, 1, 1, 1, 0.3f, 0.3f, 0.3f};
    std::copy(light, light + 12, p.light);
    p.baseColor[0] = 0xFFFF;
    return p;
}

template <class Body>
double Timed(benchmark::State& state, Body body) {
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
}

void BM_QPainterFlatText(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    QFont font(QString::fromUtf8("IPAexGothic"));
    font.setPixelSize(267);
    QPainterPath path;
    path.addText(0, 0, font, QString::fromUtf8(kText));
    const QRectF box = path.boundingRect();
    const double scale = 0.4 * n / box.width();
    QTransform place;
    place.translate(n / 2.0, n / 2.0).scale(scale, scale).translate(-box.center().x(), -box.center().y());
    const QPainterPath placed = place.map(path);
    g_qpainter[n] = Timed(state, [&] {
        image.fill(0);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(placed, QColor(255, 25, 25));
    });
}

void Ours(benchmark::State& state, bool flat) {
    const int n = static_cast<int>(state.range(0));
    Buffers b(n);
    VQ::Tool3DString r;
    r.SetParams(Params(n, flat));
    r.SetBuffers(b.colour.data(), b.stride, b.coverage.data(), b.depth.data(), n);
    r.SetDistance(5.0f * n);
    r.smooth = 1;
    const double ns = Timed(state, [&] {
        std::memset(b.coverage.data(), 0, b.coverage.size());
        r.Render();
    });
    if (g_qpainter[n] > 0) state.counters["x_qpainter"] = ns / g_qpainter[n];
    state.counters["covered"] = static_cast<double>(
        std::count_if(b.coverage.begin(), b.coverage.end(), [](std::uint8_t c) { return c != 0; }));
}

void BM_OurText3DFlat(benchmark::State& state) { Ours(state, true); }
void BM_OurText3DTurned(benchmark::State& state) { Ours(state, false); }

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (int n : {600, 1500}) {
        benchmark::RegisterBenchmark("QPainterFlatText", BM_QPainterFlatText)->Arg(n)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("OurText3DFlat", BM_OurText3DFlat)->Arg(n)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("OurText3DTurned", BM_OurText3DTurned)->Arg(n)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
