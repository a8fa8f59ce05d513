// The modify frame on a floating 2000 x 2000 16-bit RGB layer turned by
// 0.3 rad: the progressive preview (rows filled per 100 ms timer tick,
// against the 64 rows a tick asks for) and the final transform, beside
// QPainter drawing the same image with the same rotation into a
// QImage::Format_RGBA64.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/core/vq_global.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/edit_handles.h"
#include "platform/w_global_env.h"

namespace {

using namespace VQ;

constexpr int kSize = 2000;
// The angle in radians. The rotate aid is given -kAngle, and QPainter is given the same value
// converted to degrees (0.3 rad is about 17.19 degrees).
constexpr float kAngle = 0.3f;

// Engine setup that every benchmark here needs. It runs in this order: VQGlobal::Init on the
// environment, then the maker for n-bit layers, then the blend kernels. Scene builds its base
// layer with CreateNBit after this, through H().
struct Host {
    WGlobalEnv env;
    Host() {
        VQGlobal::Init(&env, 0);
        FBitmap::SetNBitMaker(MakeTiledLayer);
        InstallBlendKernels();
    }
};

// A function-local static, so the Host is built on the first call and only once per process. Scene
// and the QPainter benchmark both call H() and share it.
Host& H() {
    static Host host;
    return host;
}

// An engine that discards its undo and counts nothing.
class BenchEngine : public Pinsel {
public:
    BenchEngine() : Pinsel(nullptr, nullptr) {}
    // Deletes each undo group as soon as it is pushed, so repeated aid runs keep no undo history.
    void PushUndo(Owner, Pinsel*, FBitmap::UndoAry* group) override { delete group; }
};

// Deterministic pattern shared by the layer and the QPainter source, so both sides rotate the same
// pixels. The product stays inside int for the largest inputs: (1999*37 + 1999*11 + 2*9001) * 13 =
// 1,481,402. It is then cut to 16 bits. Example: x=1, y=0, c=0 gives 481.
std::uint16_t Sample(int x, int y, int c) { return static_cast<std::uint16_t>((x * 37 + y * 11 + c * 9001) * 13); }

// A label with one layer and a floating 2000 x 2000 RGB layer of a pattern.
struct Scene {
    FBitmapRoot root{kSize + 400, kSize + 400};
    FBitmap* base = nullptr;
    FBitmap* floating = nullptr;
    BenchEngine engine;
    Scene() {
        H();
        base = FBitmap::CreateNBit(kSize + 400, kSize + 400, 0, 16, nullptr);
        root.AddChild(base, false);
        floating = new FBitmapRGB(kSize, kSize, 0, 16, true);
        // One set of three channel planes, kSize wide and 64 rows high. It is cleared and refilled
        // for each stripe, so the whole layer never has to sit in one buffer.
        CoveragePlane16Set band;
        band.width = kSize;
        band.height = 64;
        // kSize is not a multiple of 64. The last stripe starts at 1984, so std::min(64, kSize -
        // y0) writes only its 16 valid rows, even though all 64 rows of the plane are filled.
        for (int y0 = 0; y0 < kSize; y0 += 64) {
            band.Clear();
            for (int c = 0; c < 3; ++c) {
                CoveragePlane16* p = band.AddEmpty();
                std::uint16_t* d = p->WritableData();
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < kSize; ++x) d[y * kSize + x] = Sample(x, y0 + y, c);
                p->modified = 1;
            }
            floating->WriteRectChannelsRaw({0, y0}, {0, 0}, kSize, std::min(64, kSize - y0), band, false);
        }
        floating->SetOffset({200, 200}, false);
        base->AddChild(floating, false);
        root.AddActiveChild(floating, false);
        // Both the target and the guide layer are the base. The floating layer is reached as the
        // base's child and as the root's active child.
        engine.target = engine.guideLayer = base;
    }
};

// Each iteration opens a rotate aid, sets the angle and marks a preview as pending. It then runs
// Timer ticks until refining clears, and cancels the aid. Only the refinement ticks are timed.
// Rows per 100 ms tick are scaled from the measured time. Example: 640 rows in 50 ms gives 1280
// rows per tick, and 20 times the 64 rows asked.
void BM_OurPreviewTicks(benchmark::State& state) {
    Scene scene;
    double rowsPerTick = 0;
    for (auto _ : state) {
        auto* rotate = new AidRotate(&scene.root);
        scene.engine.RunAid(rotate, 0);
        rotate->angle = -kAngle;
        rotate->previewPending = 1;
        // This first tick is left outside the timed span, so setting up the preview canvas is not
        // counted.
        scene.engine.Timer(&scene.root);  // the preview canvas goes in
        const auto t0 = std::chrono::steady_clock::now();
        int ticks = 0;
        while (rotate->refining) {
            scene.engine.Timer(&scene.root);
            ++ticks;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const int rows = rotate->previewRows;
        // Guards against a zero time when refining was already clear after the first tick.
        rowsPerTick = ms > 0 ? rows * 100.0 / ms : 0;
        state.counters["rows"] = rows;
        // Milliseconds per refinement tick. It is 0 when no tick ran.
        state.counters["ms_per_64_rows"] = ticks ? ms / ticks : 0;
        scene.engine.RunAid(nullptr, 0);  // cancelled: the layer comes back
    }
    // Set from the last iteration only. Registration fixes the run at one iteration.
    state.counters["rows_per_100ms_tick"] = rowsPerTick;
    state.counters["x_64_rows_asked"] = rowsPerTick / 64.0;
}

// The final transform time in ms. BM_QPainterTransform reads it for its ratio, so that ratio
// depends on BM_OurFinalTransform running first, as registered below. If that benchmark is
// filtered out, the value stays 0.
double g_ourFinal = 0;

void BM_OurFinalTransform(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        auto* rotate = new AidRotate(&scene.root);
        scene.engine.RunAid(rotate, 0);
        rotate->angle = -kAngle;
        const auto t0 = std::chrono::steady_clock::now();
        // Only this call is timed. Opening the aid before it and cancelling after it are left out
        // through SetIterationTime.
        rotate->ClickInside(&scene.root, &scene.engine);
        g_ourFinal = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(g_ourFinal / 1000.0);
        scene.engine.RunAid(nullptr, 0);
    }
    state.counters["ms"] = g_ourFinal;
}

// Builds the RGBA64 source from the same Sample pattern with opaque alpha, outside the timing. A
// QGuiApplication is created only if none exists. It is held in a static and never deleted, so
// later calls reuse it.
void BM_QPainterTransform(benchmark::State& state) {
    H();
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
    QImage source(kSize, kSize, QImage::Format_RGBA64);
    for (int y = 0; y < kSize; ++y) {
        auto* row = reinterpret_cast<quint16*>(source.scanLine(y));
        for (int x = 0; x < kSize; ++x) {
            row[4 * x] = Sample(x, y, 0);
            row[4 * x + 1] = Sample(x, y, 1);
            row[4 * x + 2] = Sample(x, y, 2);
            row[4 * x + 3] = 0xFFFF;
        }
    }
    // Side of the bounding square of the rotated image plus 2: ceil(2000 * (cos 0.3 + sin 0.3)) =
    // ceil(2501.7) = 2502, so side is 2504.
    const int side = static_cast<int>(std::ceil(kSize * (std::fabs(std::cos(kAngle)) + std::fabs(std::sin(kAngle))))) + 2;
    double ms = 0;
    for (auto _ : state) {
        // The target is allocated and cleared before t0, so only painter setup and the draw are
        // timed.
        QImage target(side, side, QImage::Format_RGBA64);
        target.fill(Qt::transparent);
        const auto t0 = std::chrono::steady_clock::now();
        QPainter painter(&target);
        // Turns on filtered sampling for the transformed draw, in place of nearest-pixel sampling.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        QTransform t;
        // QTransform applies the calls in reverse to points: each source pixel is moved so the
        // image centre sits at the origin, rotated, then moved to the centre of the target.
        t.translate(side / 2.0, side / 2.0);
        t.rotate(kAngle * 180.0 / 3.14159265358979);
        t.translate(-kSize / 2.0, -kSize / 2.0);
        painter.setTransform(t);
        painter.drawImage(0, 0, source);
        painter.end();
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ms / 1000.0);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["ms"] = ms;
    // Our final time over QPainter's. Above 1 means ours is slower. The value is 0 if the QPainter
    // time is 0.
    state.counters["x_ours_final"] = ms > 0 ? g_ourFinal / ms : 0;
}

}  // namespace

// One iteration each. The last two report manual time, which is the span measured inside the loop.
BENCHMARK(BM_OurPreviewTicks)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurFinalTransform)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterTransform)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
