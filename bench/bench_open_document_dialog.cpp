// What the user waits for in File > Open: the open dialog shown on a folder
// of 100 ".vls" label sheets until the last thumbnail is in its list (the
// list reads each file's stored sheet thumbnail, partly on a worker thread).
// Beside it, in the same run, QImageReader reads the same 100 thumbnails
// saved as PNG files of the same sizes. The process-wide thumbnail cache is
// emptied before each showing, as for a folder seen the first time.
// x_ref = our wall time / QImageReader's (1 = as fast, higher = slower);
// x_ref_cpu the same over the process's processor time.
#include <benchmark/benchmark.h>

#include "bench/bench_sheet_shell.h"
#include "bench/run_timed.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QListWidget>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/image_access.h"
#include "document/label_files.h"
#include "document/label_form.h"
#include "document/label_info.h"
#include "document/label_outline_shapes.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/label_vector_model.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/color_values.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/vector_codec.h"
#include "files/file_select_frame.h"
#include "files/open_document_dialog.h"
#include "files/thumbnail_loader.h"
#include "platform/win_path.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 100;

struct Fixture {
    int argc = 1;
    char name[16] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> qt;
    fs::path root;
    BenchShell shell;
    std::string folder;            // system path of the sheets' folder
    std::vector<QString> pngs;     // the same thumbnails as PNG files
    std::size_t bytes = 0;         // of the sheet files together

    Fixture() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        root = fs::temp_directory_path() / ("bench_open_document_dialog_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "program" / "env");
        fs::create_directories(root / "data");
        fs::create_directories(root / "sheets");
        fs::create_directories(root / "png");
        ::setenv("MARROWBY3_PROGRAM_DIR", (root / "program").c_str(), 1);
        ::setenv("MARROWBY3_DATA_DIR", (root / "data").c_str(), 1);
        qt = std::make_unique<QApplication>(argc, argv);
        VQ::InstallBlendKernels();
        VQ::InstallLayerRecordReaders();
        VQ::FStroke::InstallVectorCodec();
        VQ::InstallVqfStreamCodec();
        InstallLabelVectorModelCodec();
        FImageAccess::RegisterImageFormats("", "");
        WriteOutlineShapeFiles(platform::ToSystemPath((root / "program" / "env").string()));
        shell.form = std::make_unique<CLabelForm>();
        SetLabelSheetShell(&shell);
        CLabelFormData model;
        model.SetUpSheet(nullptr, nullptr, true);
        std::mt19937 rng(7);
        CSystemInfoData info;
        folder = platform::ToSystemPath((root / "sheets").string()) + "\\";
        for (int i = 0; i < kFiles; ++i) {
            // Each sheet a colour of its own, so that no two thumbnails match.
            VQ::ChannelValues colour;
            for (int c = 0; c < 3; ++c) colour.Add(static_cast<std::uint16_t>(rng()));
            for (int l = 0; l < model.LabelCount(); ++l) model.GetLabel(l)->tree->GetChild(0)->Fill(colour, false);
            const std::string name = "sheet" + std::to_string(1000 + i);
            const fs::path vls = root / "sheets" / (name + ".vls");
            WriteLabelSheetFile(platform::ToSystemPath(vls.string()), &info, &model);
            bytes += static_cast<std::size_t>(fs::file_size(vls));
            std::unique_ptr<VQ::FBitmap> thumb(LoadLabelSheetImage(platform::ToSystemPath(vls.string()), true));
            const QImage image = file_select::TreeImage(thumb.get(), thumb ? std::max(thumb->width, thumb->height) : 0);
            const QString png = QString::fromStdString((root / "png" / (name + ".png")).string());
            image.save(png, "PNG");
            pngs.push_back(png);
        }
    }
    ~Fixture() { fs::remove_all(root); }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void QtReadPngs(benchmark::State& state) {
    Fixture& f = Shared();
    const double cpu0 = ProcessCpuNs();
    RecordMedian("qt", RunTimed(state, f.bytes, [&] {
                     for (const QString& png : f.pngs) {
                         QImageReader reader(png);
                         QImage image = reader.read();
                         benchmark::DoNotOptimize(image.constBits());
                     }
                 }));
    RecordMedian("qt_cpu", (ProcessCpuNs() - cpu0) / static_cast<double>(state.iterations()));
}
BENCHMARK(QtReadPngs)->Unit(benchmark::kMillisecond);

void OpenDialogThumbnails(benchmark::State& state) {
    Fixture& f = Shared();
    int shown = 0;
    const double cpu0 = ProcessCpuNs();
    const double ns = RunTimed(state, f.bytes, [&] {
        file_select::ThumbnailCache::Shared().Clear();
        CFileSelectDlg3 dialog;
        dialog.folder = f.folder;
        dialog.show();
        dialog.Frame().WaitForThumbnails();
        shown = dialog.Frame().List()->count();
        dialog.reject();
    });
    const double cpu = (ProcessCpuNs() - cpu0) / static_cast<double>(state.iterations());
    if (shown != kFiles) state.SkipWithError("not every sheet was listed");
    state.counters["x_ref"] = ns / MedianOf("qt");
    state.counters["x_ref_cpu"] = cpu / MedianOf("qt_cpu");
}
BENCHMARK(OpenDialogThumbnails)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
