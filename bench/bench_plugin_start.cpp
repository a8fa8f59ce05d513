// The program's start to its drawn main window, wall clock: a process of
// its own (this program started again with "--start-once": dynamic
// loading, QApplication, InitInstance, events until the window's first
// paint, which it reports on a pipe), with the plug-in folder empty
// (none), with ten plug-in files the program has not met (ten_new: a data
// folder without kept verdicts, so each is tried first), and with the same
// ten met before (ten_kept). The started process starts as the program
// does, its picture helper included (started once the window is drawn);
// after the paint it lets the helper come up, probes one small picture (a
// user's first) and ends its helper, so that *_cpu_ms, the processor time
// of the started process and what it ran and reaped (the trials, the
// helper), counts the helper too. *_paint_cpu_ms: the processor time of the
// started process and its children (live or reaped) up to the first paint,
// as the process read it then: a figure a loaded machine moves far less than
// the wall clock. Pinned to one core (taskset), the trials and the helper
// share the core with the start they overlap.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/label_maker_app.h"
#include "bench/bench_window.h"
#include "bench/child_usage.h"
#include "bench/run_timed.h"
#include "document/label_sheet_model.h"
#include "engine/testing/recording_host.h"
#include "platform/image_codec.h"
#if __has_include("platform/picture_helper_start.h")
#include "platform/picture_helper_start.h"
#include "platform/picture_process.h"
#define BENCH_PICTURE_HELPER 1
#endif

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

// A small picture for the first probe after the start.
fs::path FirstPicture() { return kRoot / "docs" / "first.bmp"; }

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
#ifdef BENCH_PICTURE_HELPER
    platform::StartPictureHelperOnceDrawn(app.MainFrame());  // as the program's main does
#endif
    while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double paintCpuMs = ProcessAndChildrenCpuNs() / 1e6;
    const char done = 1;
    if (::write(answer, &done, 1) != 1) return 1;
    if (::write(answer, &paintCpuMs, sizeof paintCpuMs) != sizeof paintCpuMs) return 1;
#ifdef BENCH_PICTURE_HELPER
    // The loop waits once (the helper starts), then the first picture waits
    // for the helper; ended and reaped, its time joins this process's.
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    platform::ImageFileInfo info;
    if (!platform::ProbeImageFile(FirstPicture().string(), &info)) return 1;
    platform::StopPictureHelpers();
#endif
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
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    if (!picture.save(QString::fromStdString(FirstPicture().string()), "BMP")) std::abort();
}

void SetPlugins(int count, const fs::path& program) {
    fs::remove_all(program / "Plugin");
    fs::create_directories(program / "Plugin");
    ::chmod((program / "Plugin").c_str(), 0755);
    for (int i = 0; i < count; ++i) {
        const char* source = i % 2 ? "vq_services.vpf" : "vq_tone.vpf";
        fs::copy_file(fs::path(BENCH_PROGRAM_DIR) / "Plugin" / source,
                      program / "Plugin" / ("p" + std::to_string(i) + ".vpf"));
    }
}

void UseData(int n, bool fresh) {
    const fs::path data = kRoot / ("data" + std::to_string(n));
    if (fresh) fs::remove_all(data);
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

// One start in a process of its own to its drawn window, in seconds;
// paintCpuMs: its processor time to that paint.
double TimedStart(double* paintCpuMs) {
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
    *paintCpuMs = 0;
    if (drawn && ::read(fds[0], paintCpuMs, sizeof *paintCpuMs) != sizeof *paintCpuMs) *paintCpuMs = 0;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!drawn) std::abort();
    return std::chrono::duration<double>(t1 - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The three starts in turn, the order rotating from one iteration to the
// next, so that the machine's drift falls on all three alike: none_ms,
// ten_new_ms and ten_kept_ms are medians over the iterations, x_new and
// x_kept their ratios to none_ms. The row's time is None's.
void BM_Start(benchmark::State& state) {
    const fs::path empty = kRoot / "program", ten = kRoot / "program_ten";
    SetPlugins(0, empty);
    fs::remove_all(ten);
    fs::create_directories(ten);
    for (const char* dir : {"Env", "Sheet"}) fs::copy(empty / dir, ten / dir, fs::copy_options::recursive);
    ::chmod(ten.c_str(), 0755);
    SetPlugins(10, ten);
    int n = 0;
    double paintCpu = 0;
    auto start = [&](int which) {
        ::setenv("MARROWBY3_PROGRAM_DIR", (which == 0 ? empty : ten).c_str(), 1);
        // The kept row's data folder keeps its verdicts; the others start fresh.
        UseData(which == 2 ? 0 : ++n, which != 2);
        return TimedStart(&paintCpu);
    };
    UseData(0, true);
    start(2);  // warm: files cached, the kept row's verdicts kept
    start(0);
    std::vector<double> times[3];
    std::vector<double> cpu[3], paint[3];
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            const double before = ChildrenCpuMs();
            times[which].push_back(start(which) * 1e3);
            cpu[which].push_back(ChildrenCpuMs() - before);
            paint[which].push_back(paintCpu);
        }
        state.SetIterationTime(times[0].back() / 1e3);
        ++round;
    }
    const char* names[3] = {"none", "ten_new", "ten_kept"};
    for (int k = 0; k < 3; ++k) {
        state.counters[std::string(names[k]) + "_ms"] = Median(times[k]);
        state.counters[std::string(names[k]) + "_cpu_ms"] = Median(cpu[k]);
        state.counters[std::string(names[k]) + "_paint_cpu_ms"] = Median(paint[k]);
    }
    state.counters["x_new"] = Median(times[1]) / Median(times[0]);
    state.counters["x_kept"] = Median(times[2]) / Median(times[0]);
}

}  // namespace

BENCHMARK(BM_Start)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--start-once") == 0) return StartOnce(1, argv, std::atoi(argv[2]));
    Prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
