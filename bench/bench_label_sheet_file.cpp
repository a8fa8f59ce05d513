// Writing and reading a ".vls" label-sheet file of a 12-label A4 sheet whose
// labels carry full five-layer designs (noise-filled background, a framed
// frame layer, vector paths on the shape and text layers, the clip layer).
// Beside it, in the same run: the same number of bytes written and read raw
// (the same safe-saving steps: temporary file, fsync, rename; a whole-file
// read), and the bare VQF streams of the same trees (sheet picture and 12
// labels) written and read back without the sheet's records and checks.
// x_raw and x_vqf = our time / the reference's (1 = as fast, higher = slower).
#include <benchmark/benchmark.h>

#include "bench/bench_sheet_shell.h"
#include "bench/twelve_label_sheet.h"
#include "bench/run_timed.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/label_form.h"
#include "document/label_info.h"
#include "document/label_outline_shapes.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/label_vector_model.h"
#include "document/safe_save.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/vector_codec.h"
#include "platform/atomic_file.h"
#include "platform/win_path.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
    fs::path folder;
    BenchShell shell;
    std::unique_ptr<CLabelFormData> model;
    CSystemInfoData info;
    std::string vls;      // system path of the sheet file
    std::string rawPath;  // real paths of the references
    std::string vqfPath;
    std::string bytes;    // the written sheet file
};

void WriteStreams(VQ::ARCBase& archive, Fixture& f) {
    std::unique_ptr<VQ::FBitmapRoot> picture(f.model->MakeSheetThumbnail());
    picture->SaveVqf(archive, nullptr, nullptr, 0, 0, 2, -1, nullptr, true);
    for (int i = 0; i < f.model->LabelCount(); ++i)
        f.model->GetLabel(i)->tree->SaveVqf(archive, nullptr, nullptr, 0, 0, 2, -1, nullptr, true);
}

Fixture& Get() {
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        f->folder = SetUpSheetBench("bench_label_sheet", f->shell);
        f->model = std::make_unique<CLabelFormData>();
        auto sheet = TwelveLabelSheet();
        f->model->SetUpSheet(sheet.get(), sheet.get(), true);
        std::mt19937 rng(7);
        for (int i = 0; i < f->model->LabelCount(); ++i) DesignLabel(f->model->GetLabel(i)->tree, rng);
        f->vls = platform::ToSystemPath((f->folder / "sheet.vls").string());
        f->rawPath = (f->folder / "raw.bin").string();
        f->vqfPath = (f->folder / "streams.bin").string();
        WriteLabelSheetFile(f->vls, &f->info, f->model.get());
        f->bytes = platform::ReadFileLimited((f->folder / "sheet.vls").string(), std::size_t{1} << 30).bytes;
        return f;
    }();
    return *fixture;
}

double gRawWriteNs = 0, gRawReadNs = 0, gVqfWriteNs = 0, gVqfReadNs = 0;

void RawWrite(benchmark::State& state) {
    Fixture& f = Get();
    gRawWriteNs = RunTimed(state, f.bytes.size(), [&] { platform::WriteFileAtomically(f.rawPath, f.bytes); });
    state.counters["bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(RawWrite)->Unit(benchmark::kMillisecond);

void VqfWrite(benchmark::State& state) {
    Fixture& f = Get();
    gVqfWriteNs = RunTimed(state, f.bytes.size(), [&] {
        WriteFileSafely(platform::ToSystemPath(f.vqfPath), [&](VQ::ARCBase& a) { WriteStreams(a, f); });
    });
}
BENCHMARK(VqfWrite)->Unit(benchmark::kMillisecond);

void SheetWrite(benchmark::State& state) {
    Fixture& f = Get();
    const double ns = RunTimed(state, f.bytes.size(), [&] { WriteLabelSheetFile(f.vls, &f.info, f.model.get()); });
    if (gRawWriteNs > 0) state.counters["x_raw"] = ns / gRawWriteNs;
    if (gVqfWriteNs > 0) state.counters["x_vqf"] = ns / gVqfWriteNs;
}
BENCHMARK(SheetWrite)->Unit(benchmark::kMillisecond);

void RawRead(benchmark::State& state) {
    Fixture& f = Get();
    gRawReadNs = RunTimed(state, f.bytes.size(), [&] {
        auto read = platform::ReadFileLimited(f.rawPath, std::size_t{1} << 30);
        benchmark::DoNotOptimize(read.bytes.data());
    });
}
BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);

void VqfRead(benchmark::State& state) {
    Fixture& f = Get();
    gVqfReadNs = RunTimed(state, f.bytes.size(), [&] {
        ReadWholeUserFile(platform::ToSystemPath(f.vqfPath), std::int64_t{1} << 30, [&](VQ::ARCBase& a) {
            for (int i = 0; i <= f.model->LabelCount(); ++i)
                delete VQ::FBitmap::LoadVqf(a, false, nullptr, nullptr, nullptr, 0, 2, -1);
        });
    });
}
BENCHMARK(VqfRead)->Unit(benchmark::kMillisecond);

void SheetRead(benchmark::State& state) {
    Fixture& f = Get();
    CLabelFormData target;
    const double ns = RunTimed(state, f.bytes.size(), [&] {
        if (!ReadLabelSheetFile(f.vls, &f.info, &target)) state.SkipWithError("read failed");
    });
    if (gRawReadNs > 0) state.counters["x_raw"] = ns / gRawReadNs;
    if (gVqfReadNs > 0) state.counters["x_vqf"] = ns / gVqfReadNs;
}
BENCHMARK(SheetRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
