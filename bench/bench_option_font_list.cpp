// The option pane's font list filled at pane creation (the screen's
// scalable families without the "@" faces, the four named faces, each with
// its pitch and character-set data, sorted, into the drop-down list) beside
// QFontDatabase::families() alone on the same installed fonts.
// x_families = our time / the families() call's time; x_qt_fill = our time
// / the plain fill of the text dialogs (families() filtered by isScalable
// and the "@" faces, into a QComboBox with addItems).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "palettes/bar/cmd_option_wnd.h"

namespace {

struct FontListFixture {
    int argc = 1;
    char name[16] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> qt;
    std::unique_ptr<QComboBox> list, plain;

    FontListFixture() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qt = std::make_unique<QApplication>(argc, argv);
        list = std::make_unique<QComboBox>();
        plain = std::make_unique<QComboBox>();
        // The first query reads the font configuration; both sides share it.
        benchmark::DoNotOptimize(QFontDatabase::families().size());
    }
};

FontListFixture& Shared() {
    static FontListFixture fixture;
    return fixture;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_FillFontList(benchmark::State& state) {
    FontListFixture& f = Shared();
    double oursTime = 0, theirsTime = 0, plainTime = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        CCmdOptionWnd::FillFontList(*f.list);
        auto t1 = std::chrono::steady_clock::now();
        const QStringList families = QFontDatabase::families();
        benchmark::DoNotOptimize(families.size());
        auto t2 = std::chrono::steady_clock::now();
        f.plain->clear();
        QStringList scalable;
        for (const QString& family : QFontDatabase::families())
            if (!family.startsWith(QLatin1Char('@')) && QFontDatabase::isScalable(family)) scalable << family;
        f.plain->addItems(scalable);
        auto t3 = std::chrono::steady_clock::now();
        oursTime += Seconds(t1 - t0);
        theirsTime += Seconds(t2 - t1);
        plainTime += Seconds(t3 - t2);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["faces"] = f.list->count();
    state.counters["ours_us"] = oursTime / n * 1e6;
    state.counters["families_us"] = theirsTime / n * 1e6;
    state.counters["x_families"] = theirsTime > 0 ? oursTime / theirsTime : 0;
    state.counters["qt_fill_us"] = plainTime / n * 1e6;
    state.counters["x_qt_fill"] = plainTime > 0 ? oursTime / plainTime : 0;
}
BENCHMARK(BM_FillFontList)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
