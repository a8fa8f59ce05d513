// The program's start to its drawn main window, wall clock: a process of
// its own (this program started again with "--start-once": dynamic
// loading, QApplication, InitInstance, events until the window's first
// paint, which it reports on a pipe), with the plug-in folder empty
// (None), with ten plug-in files the program has not met (TenNew: a data
// folder without kept verdicts, so each is tried first), and with the same
// ten met before (TenKept). x_none: the row's time / None's median in the
// same run. cpu_ms: processor time of the started process and what it ran
// and reaped (the trials), per start. Pinned to one core (taskset), the
// trials share the core with the start they overlap.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/label_maker_app.h"
#include "bench/bench_window.h"
#include "bench/run_timed.h"
#include "document/label_sheet_model.h"
#include "engine/testing/recording_host.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::temp_directory_path() / "bench_plugin_start";

// The first paint of a shown window, seen on its way.
struct PaintWatch : QObject {
    bool painted = false;
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (widget && widget->window()->isVisible()) painted = true;
        }
        return false;
    }
};

// The started process: the program's start, then one byte on the pipe.
int StartOnce(int argc, char** argv, int answer) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Marrowby3");
    QApplication::setOrganizationName("Velquor");
    PaintWatch watch;
    qt.installEventFilter(&watch);
    VQ::Testing::RecordingHost host;
    BenchWindow::Silent prompts;
    CLabelMakerApp app;
    app.SetPrompts(&prompts);
    app.testHost = &host;
    if (!app.InitInstance({})) return 1;
    while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const char done = 1;
    if (::write(answer, &done, 1) != 1) return 1;
    ::_exit(0);
}

void Prepare() {
    fs::remove_all(kRoot);
    for (const char* dir : {"program/Plugin", "docs", "config"}) fs::create_directories(kRoot / dir);
    for (const char* dir : {"Env", "Sheet"})
        fs::copy(fs::path(BENCH_PROGRAM_DIR) / dir, kRoot / "program" / dir, fs::copy_options::recursive);
    ::chmod((kRoot / "program").c_str(), 0755);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("MARROWBY3_PROGRAM_DIR", (kRoot / "program").c_str(), 1);
    ::setenv("MARROWBY3_DOCUMENTS_DIR", (kRoot / "docs").c_str(), 1);
    ::setenv("MARROWBY3_CONFIG_DIR", (kRoot / "config").c_str(), 1);
}

void SetPlugins(int count) {
    fs::remove_all(kRoot / "program/Plugin");
    fs::create_directories(kRoot / "program/Plugin");
    ::chmod((kRoot / "program/Plugin").c_str(), 0755);
    for (int i = 0; i < count; ++i) {
        const char* source = i % 2 ? "vq_services.vpf" : "vq_tone.vpf";
        fs::copy_file(fs::path(BENCH_PROGRAM_DIR) / "Plugin" / source,
                      kRoot / "program/Plugin" / ("p" + std::to_string(i) + ".vpf"));
    }
}

void UseData(int n) {
    const fs::path data = kRoot / ("data" + std::to_string(n));
    fs::remove_all(data);
    fs::create_directories(data);
    ::setenv("MARROWBY3_DATA_DIR", data.c_str(), 1);
    CLabelFormData remembered;  // the built-in sheet, remembered
    remembered.sheet->sectionName.Assign("BUILTIN");
    remembered.placedSheet->sectionName.Assign("BUILTIN");
}

double ChildrenCpuMs() {
    rusage used{};
    ::getrusage(RUSAGE_CHILDREN, &used);
    return (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1e3 + (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e3;
}

// One start in a process of its own to its drawn window, in seconds.
double TimedStart() {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string fd = std::to_string(fds[1]);
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>("--start-once"),
                               const_cast<char*>(fd.c_str()), nullptr};
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t child = -1;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) std::abort();
    ::close(fds[1]);
    char done = 0;
    const bool drawn = ::read(fds[0], &done, 1) == 1;
    const auto t1 = std::chrono::steady_clock::now();
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!drawn) std::abort();
    return std::chrono::duration<double>(t1 - t0).count();
}

// fresh: a data folder without kept verdicts for every start.
void Run(benchmark::State& state, int plugins, bool fresh, const char* key) {
    SetPlugins(plugins);
    int n = 0;
    UseData(n);
    TimedStart();  // warm: files cached; with !fresh, the verdicts kept
    double total = 0;
    const double cpu = ChildrenCpuMs();
    for (auto _ : state) {
        if (fresh) UseData(++n);
        const double seconds = TimedStart();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    LastIterations() = static_cast<std::int64_t>(state.iterations());
    const double ns = total * 1e9 / static_cast<double>(state.iterations());
    RecordMedian(key, ns);
    const double none = MedianOf("none");
    if (none > 0) state.counters["x_none"] = ns / none;
    state.counters["cpu_ms"] = (ChildrenCpuMs() - cpu) / static_cast<double>(state.iterations());
}

void BM_Start_None(benchmark::State& state) { Run(state, 0, true, "none"); }
void BM_Start_TenNew(benchmark::State& state) { Run(state, 10, true, "ten_new"); }
void BM_Start_TenKept(benchmark::State& state) { Run(state, 10, false, "ten_kept"); }

}  // namespace

BENCHMARK(BM_Start_None)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Start_TenNew)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Start_TenKept)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--start-once") == 0) return StartOnce(1, argv, std::atoi(argv[2]));
    Prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
