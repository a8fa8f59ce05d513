// Realising the vector-layer findings of the realize-layer fuzzing into a
// 64 x 64 layer, as a sheet or label file holding one would on open: a
// stroke of 32,769 points with 100,000-pixel sides reaching 1e30 away (once
// 0.9 s here and a minute in the sanitizer build), and shapes far taller
// than the layer. No outside reference: the row is the whole cost of one
// open.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/color_values.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/stroke_view.h"
#include "engine/vector/vector_codec.h"

namespace {

using namespace VQ;

const char* const kFindings[] = {"realize_layer_offset_polyline_slow.bin", "realize_layer_slow_rasterizer.bin"};

std::vector<std::uint8_t> ReadFinding(const char* name) {
    const std::filesystem::path path =
        std::filesystem::path(MARROWBY_SOURCE_DIR) / "engine/vector/fuzz/crashes_realize_layer" / name;
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_RealizeFinding(benchmark::State& state) {
    static const bool ready = [] {
        VQGlobal::Init(nullptr, 0);
        FBitmap::SetNBitMaker(MakeTiledLayer);
        FStroke::InstallVectorCodec();
        return true;
    }();
    (void)ready;
    const char* name = kFindings[state.range(0)];
    const std::vector<std::uint8_t> bytes = ReadFinding(name);
    if (bytes.empty()) {
        state.SkipWithError("finding not found");
        return;
    }
    for (auto _ : state) {
        MemArc in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        auto layer = std::make_unique<FBitmapRGB>(64, 64, 0, 8, true);
        layer->SetMaskLayer(FBitmap::CreateNBit(64, 64, 0, 8, nullptr), false);
        layer->vectorModel = FStroke::ReadLayerRecord(in);
        layer->MakeStrokeView();
        if (auto* view = dynamic_cast<LayerStrokeView*>(layer->strokeView)) view->DirtyAllUnits();
        ChannelValues v;
        layer->GetPixel({0, 0}, v);
        benchmark::DoNotOptimize(v);
    }
    state.SetLabel(name);
}

BENCHMARK(BM_RealizeFinding)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
