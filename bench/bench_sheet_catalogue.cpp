// Reading the sheet catalogue: 30 ".MLS" files of 200 sheet sections each
// (free layouts of four labels and grids, alternately), read whole by
// SheetCatalogue::ReadCatalogue in all-files mode. Beside it, in the same
// run, QSettings(IniFormat) reads the same files: every group's every key
// as a string (it does not parse the fields into records).
// x_qsettings = our time / QSettings' (below 1 = faster).
#include <benchmark/benchmark.h>

#include "bench/run_timed.h"

#include <unistd.h>

#include <QSettings>
#include <QString>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/vq_global.h"
#include "platform/win_path.h"
#include "sheets/sheet_catalogue.h"

namespace {

namespace fs = std::filesystem;

// Builds the benchmark's input on disk: 30 files of 200 sections each in a folder of its own under
// the temporary directory. It also totals the bytes written, which both rows pass to RunTimed as
// the amount read per run.
struct Catalogue {
    fs::path root;
    size_t bytes = 0;
    Catalogue() {
        // The process id in the folder name keeps runs that happen at the same time from writing
        // into each other's folders.
        root = fs::temp_directory_path() / ("bench_sheet_catalogue_" + std::to_string(::getpid()));
        fs::create_directories(root / "Sheet");
        for (int f = 0; f < 30; ++f) {
            std::string text = "[HEAD]\r\nSheetType=COMMON\r\nVersion=3.0\r\n";
            for (int s = 0; s < 200; ++s) {
                const std::string name = "B" + std::to_string(f) + "-" + std::to_string(s);
                text += "[" + name + "]\r\n";
                // Even sections get a free layout with four L lines and odd ones a single Data
                // grid line, so each file holds 100 of each.
                if (s % 2 == 0) {
                    text += "BaseType=FREE\r\nInfo1=Maker," + name + ",address labels\r\nPaper=A4,210.0,297.0\r\n";
                    for (int l = 0; l < 4; ++l)
                        text += "L" + std::to_string(l) + "=ROUNDRECT," + std::to_string(10 + 50 * l) +
                                ".0,20.5,45.0,30.0,1.0," + std::to_string(l) + ",0,0,0,0,1\r\n";
                } else {
                    text += "BaseType=CHAIN\r\nInfo1=Maker," + name + ",cards\r\nPaper=A4,210.0,297.0\r\n"
                            "Data=RECT,14.0,11.0,2,5,91.0,55.0,0.0,0.0,0.0,0,0,0,0,1\r\n";
                }
            }
            // Binary mode keeps the \r\n endings as written, so bytes equals the files' sizes on
            // disk.
            std::ofstream(root / "Sheet" / ("F" + std::to_string(f) + ".MLS"), std::ios::binary) << text;
            bytes += text.size();
        }
    }
    // The folder is removed when the static in Files() is destroyed at program exit.
    ~Catalogue() { fs::remove_all(root); }
};

// Built on the first call from either row and shared by both, so the files are written only once
// and outside the timed loops.
Catalogue& Files() {
    static Catalogue catalogue;
    return catalogue;
}

// Our time per run, read by BM_QSettingsRead for its ratio; it stays 0 if BM_ReadCatalogue did not
// run.
double gOurs = 0;

void BM_ReadCatalogue(benchmark::State& state) {
    VQ::VQGlobal::Init(nullptr, 0);
    Catalogue& files = Files();
    SheetCatalogue catalogue;
    catalogue.SetFolders(platform::ToSystemPath(files.root.string()) + "\\", "");
    gOurs = RunTimed(state, files.bytes, [&] {
        VQ::Array<LFBaseData*> list{0, 16};
        // 6000 is 30 files times 200 sections; a nonzero result or any other count marks the row
        // as failed.
        if (catalogue.ReadCatalogue(list, kAllSheetsCategory, "ALLDATA") != 0 || list.Count() != 6000)
            state.SkipWithError("catalogue read failed");
        // The list holds owning pointers, so each run frees its records before the next run.
        for (LFBaseData* r : list) delete r;
    });
}

void BM_QSettingsRead(benchmark::State& state) {
    Catalogue& files = Files();
    std::size_t values = 0;
    const double ns = RunTimed(state, files.bytes, [&] {
        values = 0;
        for (const auto& entry : fs::directory_iterator(files.root / "Sheet")) {
            // Each file is opened anew in every run.
            QSettings settings(QString::fromStdString(entry.path().string()), QSettings::IniFormat);
            for (const QString& group : settings.childGroups()) {
                settings.beginGroup(group);
                // Adding up the string lengths makes every value actually be read.
                for (const QString& key : settings.childKeys()) values += settings.value(key).toString().size();
                settings.endGroup();
            }
        }
        benchmark::DoNotOptimize(values);
    });
    if (gOurs > 0) state.counters["x_qsettings"] = gOurs / ns;
}

}  // namespace

// This row is registered before the QSettings row, so gOurs is already set when x_qsettings is
// computed.
BENCHMARK(BM_ReadCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QSettingsRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
