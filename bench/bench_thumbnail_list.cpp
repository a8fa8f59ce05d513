// What the user waits for when a file dialog opens on a folder of photos:
// the thumbnail list (FShellThumbnailCtrl, 80-pixel thumbnails, 600 x 420)
// shown on a folder of 200 JPEG files of 1600 x 1200 until the pictures of
// its first screen are made and drawn. The control makes pictures only for
// the items in view and one screen ahead, on its worker thread, and draws
// each item itself. Beside it, in the same run, the outside reference makes
// the same items' pictures with QImageReader::setScaledSize (the JPEG
// decoder's own reduction, as the control's worker uses) and draws them
// with QPainter into an image of the list's size. The process-wide
// thumbnail cache is emptied before each showing, as for a folder seen the
// first time. Process CPU time, because the control decodes on a thread.
// x_ref_cpu = our CPU time / the reference's (1 = as fast, higher = slower);
// x_ref the same over wall time.
#include <benchmark/benchmark.h>

#include "bench/run_timed.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/shell_thumbnail_ctrl.h"
#include "files/thumbnail_loader.h"
#include "platform/win_path.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 200;
constexpr int kSide = 80;

struct Fixture {
    int argc = 1;
    char name[16] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> qt;
    fs::path root;
    std::string folder;          // system path
    std::vector<QString> files;  // real paths, in the list's order
    std::vector<QRect> cells;    // where the list draws its first screen
    int made = 0;                // pictures the list made for its first screen

    Fixture() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qt = std::make_unique<QApplication>(argc, argv);
        root = fs::temp_directory_path() / ("bench_thumbnail_list_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        // Photos of their own: a shaded ground with noise, so that the
        // decoder has real work (flat pictures compress to nothing).
        std::mt19937 rng(11);
        QImage photo(1600, 1200, QImage::Format_RGB32);
        for (int i = 0; i < kFiles; ++i) {
            const int hue = static_cast<int>(rng() % 360);
            for (int y = 0; y < photo.height(); ++y) {
                QRgb* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
                for (int x = 0; x < photo.width(); ++x) {
                    const int n = static_cast<int>(rng() % 48);
                    const QColor c = QColor::fromHsv(hue, 40 + (x * 200) / photo.width(), 60 + (y * 150) / photo.height());
                    row[x] = qRgb(std::min(255, c.red() + n), std::min(255, c.green() + n), std::min(255, c.blue() + n));
                }
            }
            char file[32];
            std::snprintf(file, sizeof file, "photo%03d.jpg", i);
            photo.save(QString::fromStdString((root / file).string()), "JPEG", 85);
        }
        folder = platform::ToSystemPath(root.string()) + "\\";
        // The list once, to learn which items its first screen makes.
        file_select::ThumbnailCache::Shared().Clear();
        file_select::FShellThumbnailCtrl list;
        list.resize(600, 420);
        list.show();
        list.SetExtensionFilter({".jpg"});
        list.ShowFolder(folder);
        list.WaitForThumbnails();
        for (int i = 0; i < list.count(); ++i) {
            if (list.ItemThumbState(i) == file_select::ThumbState::Waiting) continue;
            ++made;
            files.push_back(QString::fromStdString(*platform::ToRealPath(list.Files().Path(i))));
            cells.push_back(list.visualItemRect(list.item(i)));
        }
    }
    ~Fixture() { fs::remove_all(root); }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void QtScaledReadAndPaint(benchmark::State& state) {
    Fixture& f = Shared();
    const double cpu0 = ProcessCpuNs();
    RecordMedian("qt", RunTimed(state, 0, [&] {
                     QImage screen(600, 420, QImage::Format_RGB32);
                     screen.fill(QColor(128, 128, 128));
                     QPainter p(&screen);
                     for (std::size_t i = 0; i < f.files.size(); ++i) {
                         QImageReader reader(f.files[i]);
                         reader.setScaledSize(reader.size().scaled(kSide, kSide, Qt::KeepAspectRatio));
                         const QImage image = reader.read();
                         const QRect& cell = f.cells[i];
                         p.drawImage(cell.left() + 12, cell.top() + 7, image);
                     }
                     benchmark::DoNotOptimize(screen.constBits());
                 }));
    RecordMedian("qt_cpu", (ProcessCpuNs() - cpu0) / static_cast<double>(state.iterations()));
    state.counters["items"] = static_cast<double>(f.files.size());
}
BENCHMARK(QtScaledReadAndPaint)->Unit(benchmark::kMillisecond);

void ThumbnailListFirstScreen(benchmark::State& state) {
    Fixture& f = Shared();
    int made = 0;
    const double cpu0 = ProcessCpuNs();
    const double ns = RunTimed(state, 0, [&] {
        file_select::ThumbnailCache::Shared().Clear();
        file_select::FShellThumbnailCtrl list;
        list.resize(600, 420);
        list.show();
        list.SetExtensionFilter({".jpg"});
        list.ShowFolder(f.folder);
        list.WaitForThumbnails();
        const QPixmap screen = list.viewport()->grab();
        benchmark::DoNotOptimize(screen.cacheKey());
        made = 0;
        for (int i = 0; i < list.count(); ++i) made += list.ItemThumbState(i) != file_select::ThumbState::Waiting;
    });
    const double cpu = (ProcessCpuNs() - cpu0) / static_cast<double>(state.iterations());
    if (made != f.made || made == 0) state.SkipWithError("the first screen differs from the reference's");
    state.counters["items"] = made;
    state.counters["x_ref"] = ns / MedianOf("qt");
    state.counters["x_ref_cpu"] = cpu / MedianOf("qt_cpu");
}
BENCHMARK(ThumbnailListFirstScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
