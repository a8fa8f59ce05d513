// Big pictures through the main window, offscreen.
//
// DropBig: a 16384 x 8192 JPEG (2^27 pixels, the largest picture the program
// takes) dropped on the window's label as the desktop drops it (drag enter,
// drop), then the view drawn. Beside it, ReaderBig: the same file decoded by
// a plain QImageReader (at the program's allocation limit) into a QImage.
// first: 1 on the first drop of the process (fresh pages everywhere), 0 on
// the later ones. x_reader = our time / the reader's; decoded_mb: the
// decoded picture's own bytes (the reader's QImage); peak_mb: the rise of
// the resident memory of the process and its picture helpers together;
// peak_x_decoded = peak / decoded bytes.
//
// OpenPhotoSheet: a ".vls" sheet whose one label holds a 24-megapixel photo
// (6000 x 4000, dropped and saved before the runs) opened in the window as
// File > Open does, and the view drawn.
//
// SaveLabelPhoto: File > label > label save (".vlb") of a label holding a
// 24-megapixel photo (6000 x 4000, dropped as above before the runs).
// Beside it the same decoded picture written by QImageWriter as PNG
// (PngPhoto) and its 8-bit RGB bytes packed by zstd level 1 and written
// (ZstdPhoto): x_png, x_zstd = our time / the reference's; file_mb: the
// file's size.
//
// Every row's time is the processor time of the process (Qt may use pool
// threads) and of its picture helpers together, one run an iteration:
// pictures are decoded in the helper. own_ms is the process's part alone,
// own_peak_mb its own peak's rise, wall_ms the wall clock of the same runs.
// The memory sampler's own processor time is left out. The process keeps
// freed memory as the program does. Run with repetitions and read the
// medians.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "app/commands/file_label_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "bench/bench_window.h"
#include "bench/child_usage.h"
#include "bench/peak_memory.h"
#include "bench/run_timed.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_basis.h"
#include "platform/atomic_file.h"
#include "platform/image_codec.h"
#include "platform/win_path.h"
#if __has_include("platform/heap_reuse.h")
#include "platform/heap_reuse.h"
#define BENCH_KEEPS_FREED_MEMORY 1
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kBigWidth = 16384, kBigHeight = 8192;
constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

double WallNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A photo-like picture: smooth colour with a few bits of noise a channel.
QImage Picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 11;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t n = seed >> 20;
            row[x] = qRgb(static_cast<int>(x * 200LL / width + (n & 15)),
                          static_cast<int>(y * 200LL / height + ((n >> 4) & 15)), static_cast<int>(120 + ((n >> 8) & 31)));
        }
    }
    return image;
}

// One time and memory figure over the runs of a row.
struct Figures {
    // The process and its helpers: processor time, and the largest rise of
    // their resident memory together (sampled every 2 ms; never below the
    // process's own peak).
    double cpuNs = 0;
    std::int64_t peak = 0;
    // The process alone.
    double ownCpuNs = 0, wallNs = 0;
    std::int64_t ownPeak = 0;
};

// Runs setup untimed, then body once an iteration; the row reports the
// processor time of the process and its helpers as its own (manual time).
template <class Setup, class Body>
Figures Measure(benchmark::State& state, Setup setup, Body body) {
    Figures f;
    for (auto _ : state) {
        setup();
        ResetPeak();
        const std::int64_t before = ResidentBytes();
        const ChildrenClock children;
        ResidentPeak all;
        const double cpu0 = ProcessCpuNs(), wall0 = WallNs();
        body();
        const double own = ProcessCpuNs() - cpu0 - all.OwnCpuNs();
        const double cpu = own + children.SpentNs();
        f.wallNs += WallNs() - wall0;
        f.ownCpuNs += own;
        f.cpuNs += cpu;
        f.ownPeak = std::max(f.ownPeak, PeakBytes() - before);
        f.peak = std::max({f.peak, all.Rise(), f.ownPeak});
        state.SetIterationTime(cpu / 1e9);
    }
    LastIterations() = static_cast<std::int64_t>(state.iterations());
    const auto n = static_cast<double>(state.iterations());
    f.cpuNs /= n;
    f.ownCpuNs /= n;
    f.wallNs /= n;
    state.counters["own_ms"] = f.ownCpuNs / 1e6;
    state.counters["wall_ms"] = f.wallNs / 1e6;
    state.counters["peak_mb"] = static_cast<double>(f.peak) / (1 << 20);
    state.counters["own_peak_mb"] = static_cast<double>(f.ownPeak) / (1 << 20);
    return f;
}

struct Fixture : BenchWindow {
    fs::path folder;
    fs::path big, photo;
    fs::path savedLabel, sheet;

    Fixture() : BenchWindow("bench_big_pictures") {
        folder = fs::temp_directory_path() / "bench_big_pictures" / "docs";
        big = folder / "big.jpg";
        photo = folder / "photo.jpg";
        savedLabel = folder / "photo.vlb";
        sheet = folder / "photo.vls";
        for (const auto& [path, w, h] : {std::tuple{big, kBigWidth, kBigHeight}, std::tuple{photo, kPhotoWidth, kPhotoHeight}}) {
            QImageWriter writer(QString::fromStdString(path.string()), "jpg");
            writer.setQuality(90);
            if (!writer.write(Picture(w, h))) std::abort();
        }
        CMainFrame& frame = Frame();
        frame.resize(900, 700);
        frame.show();
        frame.chooseLabelSavePath = [this](const std::string&, const std::string&, std::string& chosen) {
            chosen = platform::ToSystemPath(savedLabel.string());
            return true;
        };
        FreshLabel();
    }
    CMainFrame& Frame() { return *app->MainFrame(); }
    void DrawAll() {
        QCoreApplication::processEvents();
        while (Frame().View()->DrawVisibleArea(CMainFrame::kRedrawBudgetMs, false) > 0) {
        }
    }
    // A new sheet: the dropped pictures and their undo steps go.
    void FreshLabel() {
        Frame().RunCommand(cmd::kFileNewLastSheet);
        DrawAll();
    }
    void Drop(const fs::path& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Frame(), &enter);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Frame(), &drop);
        DrawAll();
    }
    int Pictures() {
        CLabelBitmap* label = Frame().CurrentLabelRecord();
        VQ::FStroke::Basis* shapes = label && label->tree ? VectorContent(label->tree->GetChild(2)) : nullptr;
        int n = 0;
        for (VQ::FStroke::Base* b = shapes ? shapes->First() : nullptr; b; b = shapes->After(b))
            n += b->Kind() == VQ::FStroke::KindBitmap;
        return n;
    }
};

Fixture& Shared() {
    static Fixture* fixture = new Fixture;
    return *fixture;
}

std::int64_t& DecodedBytes() {
    static std::int64_t bytes = 0;
    return bytes;
}

void ReaderBig(benchmark::State& state) {
    Fixture& f = Shared();
    QImageReader::setAllocationLimit(platform::kImageAllocationLimitMb);
    const Figures figures = Measure(state, [] {}, [&] {
        QImageReader reader(QString::fromStdString(f.big.string()));
        const QImage image = reader.read();
        if (image.isNull()) state.SkipWithError("the reader refused the picture");
        DecodedBytes() = image.sizeInBytes();
    });
    RecordMedian("reader_big", figures.cpuNs);
    state.counters["decoded_mb"] = static_cast<double>(DecodedBytes()) / (1 << 20);
}
BENCHMARK(ReaderBig)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void DropBig(benchmark::State& state) {
    Fixture& f = Shared();
    static int drops = 0;
    const bool first = drops == 0;
    drops += static_cast<int>(state.max_iterations);
    const Figures figures = Measure(state, [&] { f.FreshLabel(); }, [&] { f.Drop(f.big); });
    if (f.Pictures() != 1) state.SkipWithError("the picture did not land on the label");
    state.counters["first"] = first ? 1 : 0;
    const double decoded = static_cast<double>(DecodedBytes());
    state.counters["decoded_mb"] = decoded / (1 << 20);
    if (decoded > 0) state.counters["peak_x_decoded"] = static_cast<double>(figures.peak) / decoded;
    if (const double reader = MedianOf("reader_big"); reader > 0) state.counters["x_reader"] = figures.cpuNs / reader;
    f.FreshLabel();
}
BENCHMARK(DropBig)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The photo sheet, saved once by the window from a dropped photo.
void SavePhotoSheet(Fixture& f) {
    static bool saved = false;
    if (saved) return;
    f.FreshLabel();
    f.Drop(f.photo);
    if (f.Pictures() != 1 || !f.Frame().Document().OnSaveDocument(platform::ToSystemPath(f.sheet.string())))
        std::abort();
    saved = true;
    f.FreshLabel();
}

void OpenPhotoSheet(benchmark::State& state) {
    Fixture& f = Shared();
    SavePhotoSheet(f);
    const std::string path = platform::ToSystemPath(f.sheet.string());
    Measure(state, [&] { f.FreshLabel(); }, [&] {
        if (!f.app->OpenDocumentFile(path)) state.SkipWithError("the sheet did not open");
        f.DrawAll();
    });
    if (f.Pictures() != 1) state.SkipWithError("the opened label holds no photo");
    f.FreshLabel();
}
BENCHMARK(OpenPhotoSheet)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The decoded photo, as the references write it.
const QImage& DecodedPhoto() {
    static const QImage image = QImage(QString::fromStdString(Shared().photo.string())).convertToFormat(QImage::Format_RGB888);
    return image;
}

void PngPhoto(benchmark::State& state) {
    const QImage& image = DecodedPhoto();
    const fs::path out = Shared().folder / "photo.png";
    const Figures figures = Measure(state, [] {}, [&] {
        QImageWriter writer(QString::fromStdString(out.string()), "png");
        if (!writer.write(image)) state.SkipWithError("the PNG was not written");
    });
    RecordMedian("png_photo", figures.cpuNs);
    std::error_code missing;
    state.counters["file_mb"] = static_cast<double>(fs::file_size(out, missing)) / (1 << 20);
}
BENCHMARK(PngPhoto)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void ZstdPhoto(benchmark::State& state) {
    const QImage& image = DecodedPhoto();
    const std::string out = (Shared().folder / "photo.zst").string();
    std::size_t packed = 0;
    const Figures figures = Measure(state, [] {}, [&] {
        const auto bytes = static_cast<std::size_t>(image.sizeInBytes());
        std::string pack(ZSTD_compressBound(bytes), '\0');
        packed = ZSTD_compress(pack.data(), pack.size(), image.constBits(), bytes, 1);
        pack.resize(packed);
        if (!platform::WriteFileAtomically(out, pack)) state.SkipWithError("the pack was not written");
    });
    RecordMedian("zstd_photo", figures.cpuNs);
    state.counters["file_mb"] = static_cast<double>(packed) / (1 << 20);
}
BENCHMARK(ZstdPhoto)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void SaveLabelPhoto(benchmark::State& state) {
    Fixture& f = Shared();
    f.FreshLabel();
    f.Drop(f.photo);
    if (f.Pictures() != 1) {
        state.SkipWithError("the photo did not land on the label");
        return;
    }
    const Figures figures = Measure(state, [] {}, [&] {
        if (!f.Frame().RunCommand(cmd::kSaveLabel)) state.SkipWithError("the label was not saved");
    });
    std::error_code missing;
    const std::uintmax_t bytes = fs::file_size(f.savedLabel, missing);
    if (missing) state.SkipWithError("no label file");
    state.counters["file_mb"] = missing ? 0.0 : static_cast<double>(bytes) / (1 << 20);
    if (const double png = MedianOf("png_photo"); png > 0) state.counters["x_png"] = figures.cpuNs / png;
    if (const double zstd = MedianOf("zstd_photo"); zstd > 0) state.counters["x_zstd"] = figures.cpuNs / zstd;
}
BENCHMARK(SaveLabelPhoto)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
#ifdef BENCH_KEEPS_FREED_MEMORY
    platform::KeepFreedMemoryForReuse();  // as the program's start does
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
