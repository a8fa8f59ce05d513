// Saving and opening a ".vls" sheet whose one CD label holds a 24-megapixel
// photo (6000 x 4000, smooth colour with four bits of noise a channel) as a
// picture object, its record far past 16 MiB. Beside it, in the same run,
// the same pixels (8-bit RGB, interleaved) compressed by zstd level 1 and
// written through the same safe save, then read and decompressed: a
// lossless store of the same picture without the program's records.
// x_zstd = our time / the reference's. peak_mb: the rise of the process's
// peak resident memory over the run, in MiB. Ratios are of the process's
// processor time (the coding of tiles may use threads), medians over
// repetitions.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_sheet_shell.h"
#include "bench/peak_memory.h"
#include "bench/run_timed.h"
#include "document/label_form.h"
#include "document/label_info.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/core/color_values.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/pixels/pix_blk.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "platform/atomic_file.h"
#include "platform/win_path.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

// Runs body timed and sets peak_mb, the peak's rise over what was resident.
template <class F>
double TimedWithPeak(benchmark::State& state, std::size_t bytes, F body) {
    ResetPeak();
    const std::int64_t before = ResidentBytes();
    const double ns = RunTimedProcess(state, bytes, body);
    state.counters["peak_mb"] = static_cast<double>(PeakBytes() - before) / (1 << 20);
    return ns;
}

struct Fixture {
    fs::path folder;
    BenchShell shell;
    std::unique_ptr<CLabelFormData> model;
    CSystemInfoData info;
    std::vector<std::uint8_t> rgb;  // the photo's pixels, interleaved
    std::string vls;                // system path of the sheet file
    std::string zstdPath;           // real path of the reference's file
    std::size_t vlsBytes = 0;
};

std::unique_ptr<LFCDData> DiscSheet() {
    auto sheet = std::make_unique<LFCDData>();
    sheet->paperWidth = 210;
    sheet->paperHeight = 297;
    sheet->category = 0;
    auto* r = new LabelRect;
    r->shape = kShapeRoundRect;
    r->shapeIndex = 1;
    r->x = 46;
    r->y = 30;
    r->width = 118;
    r->height = 118;
    r->bleed = 2;
    sheet->AddRect(r);
    sheet->labelCount = 1;
    return sheet;
}

Fixture& Get() {
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        f->folder = SetUpSheetBench("bench_photo_sheet", f->shell);
        f->model = std::make_unique<CLabelFormData>();
        auto sheet = DiscSheet();
        f->model->SetUpSheet(sheet.get(), sheet.get(), true);

        VQ::FBitmap* photo = VQ::NewRGBLayer(kPhotoWidth, kPhotoHeight, false, false, 8);
        f->rgb.resize(std::size_t{kPhotoWidth} * kPhotoHeight * 3);
        std::uint32_t seed = 5;
        for (int y = 0; y < kPhotoHeight; ++y) {
            for (int x = 0; x < kPhotoWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const std::uint32_t n = seed >> 20;
                std::uint8_t* p = &f->rgb[(std::size_t(y) * kPhotoWidth + x) * 3];
                p[0] = static_cast<std::uint8_t>(x * 200 / kPhotoWidth + (n & 15));
                p[1] = static_cast<std::uint8_t>(y * 200 / kPhotoHeight + ((n >> 4) & 15));
                p[2] = static_cast<std::uint8_t>(120 + ((n >> 8) & 15));
                VQ::ChannelValues v;
                for (int c = 0; c < 3; ++c) v.Add(static_cast<std::uint16_t>(p[c] * 257));
                photo->SetPixel({x, y}, v, false);
            }
        }
        VQ::FBitmapRoot* tree = f->model->GetLabel(0)->tree;
        VQ::FStroke::Basis* shapes = VectorContent(tree->GetChild(2));
        delete shapes->InsertBitmap({tree->width / 2.0f, tree->height / 2.0f}, photo, false, false);

        f->vls = platform::ToSystemPath((f->folder / "photo.vls").string());
        f->zstdPath = (f->folder / "photo.zst").string();
        if (!WriteLabelSheetFile(f->vls, &f->info, f->model.get())) std::abort();
        f->vlsBytes = static_cast<std::size_t>(fs::file_size(f->folder / "photo.vls"));
        return f;
    }();
    return *fixture;
}

void ZstdWrite(benchmark::State& state) {
    Fixture& f = Get();
    std::size_t packed = 0;
    RecordMedian("zstd_write", TimedWithPeak(state, f.rgb.size(), [&] {
        std::string out(ZSTD_compressBound(f.rgb.size()), '\0');
        packed = ZSTD_compress(out.data(), out.size(), f.rgb.data(), f.rgb.size(), 1);
        out.resize(packed);
        platform::WriteFileAtomically(f.zstdPath, out);
    }));
    state.counters["file_mb"] = static_cast<double>(packed) / (1 << 20);
}
BENCHMARK(ZstdWrite)->Unit(benchmark::kMillisecond);

void SheetWrite(benchmark::State& state) {
    Fixture& f = Get();
    const double ns = TimedWithPeak(state, f.rgb.size(), [&] {
        if (!WriteLabelSheetFile(f.vls, &f.info, f.model.get())) state.SkipWithError("write failed");
    });
    state.counters["file_mb"] = static_cast<double>(f.vlsBytes) / (1 << 20);
    if (const double zstd = RecordMedian("zstd_write", 0); zstd > 0) state.counters["x_zstd"] = ns / zstd;
}
BENCHMARK(SheetWrite)->Unit(benchmark::kMillisecond);

void ZstdRead(benchmark::State& state) {
    Fixture& f = Get();
    RecordMedian("zstd_read", TimedWithPeak(state, f.rgb.size(), [&] {
        auto read = platform::ReadFileLimited(f.zstdPath, std::size_t{1} << 30);
        std::vector<std::uint8_t> pixels(f.rgb.size());
        if (ZSTD_decompress(pixels.data(), pixels.size(), read.bytes.data(), read.bytes.size()) != pixels.size())
            state.SkipWithError("zstd read failed");
        benchmark::DoNotOptimize(pixels.data());
    }));
}
BENCHMARK(ZstdRead)->Unit(benchmark::kMillisecond);

void SheetRead(benchmark::State& state) {
    Fixture& f = Get();
    const double ns = TimedWithPeak(state, f.rgb.size(), [&] {
        CLabelFormData target;
        if (!ReadLabelSheetFile(f.vls, &f.info, &target)) state.SkipWithError("read failed");
    });
    if (const double zstd = RecordMedian("zstd_read", 0); zstd > 0) state.counters["x_zstd"] = ns / zstd;
}
BENCHMARK(SheetRead)->Unit(benchmark::kMillisecond);

// The window's open: every kept block decoded aside first, so that a
// damaged label is named before anything is drawn.
void SheetReadChecked(benchmark::State& state) {
    Fixture& f = Get();
    SheetReadOptions checked;
    checked.openWithoutDamaged = [](const std::vector<int>&) { return true; };
    const double ns = TimedWithPeak(state, f.rgb.size(), [&] {
        CLabelFormData target;
        if (!ReadLabelSheetFile(f.vls, &f.info, &target, nullptr, checked)) state.SkipWithError("read failed");
    });
    if (const double zstd = RecordMedian("zstd_read", 0); zstd > 0) state.counters["x_zstd"] = ns / zstd;
}
BENCHMARK(SheetReadChecked)->Unit(benchmark::kMillisecond);

// Opening keeps the picture's tiles coded until they are drawn: opened and
// then every tile of the photo decoded, the work the reference's read does.
void SheetReadDecoded(benchmark::State& state) {
    Fixture& f = Get();
    const double ns = TimedWithPeak(state, f.rgb.size(), [&] {
        CLabelFormData target;
        if (!ReadLabelSheetFile(f.vls, &f.info, &target)) state.SkipWithError("read failed");
        VQ::FStroke::Basis* shapes = VectorContent(target.GetLabel(0)->tree->GetChild(2));
        for (VQ::FStroke::Base* b = shapes->First(); b; b = shapes->After(b)) {
            if (b->Kind() != VQ::FStroke::KindBitmap) continue;
            VQ::FBitmap* photo = static_cast<VQ::FStroke::Bitmap*>(b)->Picture();
            VQ::PixBlk16Planes tile;
            for (int y = 0; y < photo->height; y += 64)
                for (int x = 0; x < photo->width; x += 64) photo->GetTileChannels(tile, {x, y});
        }
    });
    if (const double zstd = RecordMedian("zstd_read", 0); zstd > 0) state.counters["x_zstd"] = ns / zstd;
}
BENCHMARK(SheetReadDecoded)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
