// Feeds arbitrary bytes to the built-in filter reader, as filter layers in a
// label file reach it. The first byte picks the archive version (0, 1, 2 or
// the newest); the rest is one filter record. A filter that reads must write
// again, read back as the same class, and run over a block of samples.
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace {

using namespace VQ;

constexpr std::int32_t kVersions[4] = {0, 1, 2, kArchiveVersionNewest};

void RunOnBlock(Filter& filter) {
    auto* blocks = dynamic_cast<FilterPixBlk*>(&filter);
    if (!blocks) return;
    PixBlk16Planes planes;
    planes.Reset(3);
    for (int c = 0; c < 3; ++c) {
        std::uint16_t* s = planes.plane[c].WritableData(true);
        for (int i = 0; i < PixBlk16::kSamples; ++i) s[i] = static_cast<std::uint16_t>(i * (7 + c) * 37);
    }
    PixBlk16 alpha(0xFFFF), coverage(0x8000);
    blocks->SetColorSpace(FColors(ColorModeRGB));
    blocks->ProcessBlock(nullptr, {0, 0}, planes, alpha, coverage);
    PixBlk16Planes flat;
    flat.Reset(3);
    PixBlk16 flatAlpha(0x4000), flatCover(0xFFFF);
    blocks->ProcessBlock(nullptr, {64, 0}, flat, flatAlpha, flatCover);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        FBitmap::SetNBitMaker(MakeTiledLayer);
        InstallLayerRecordReaders();
        InstallEngineFilters();
        return true;
    }();
    (void)ready;
    if (size < 1 || size > (1u << 20)) return 0;
    const std::int32_t version = kVersions[data[0] % 4];
    std::unique_ptr<Filter> filter;
    try {
        MemArc in(data + 1, static_cast<std::int32_t>(size - 1));
        in.SetVersion(version);
        filter.reset(Filter::ReadBuiltin(in));
    } catch (Err) {
        return 0;
    }
    if (!filter) return 0;
    BuffArc out(1024, 65536);
    out.SetVersion(version);
    filter->SaveParams(out);
    out.SetPos(0);
    std::unique_ptr<Filter> again(Filter::ReadBuiltin(out));
    if (!again || std::strcmp(again->ClassName(), filter->ClassName()) != 0) __builtin_trap();
    RunOnBlock(*filter);
    return 0;
}
