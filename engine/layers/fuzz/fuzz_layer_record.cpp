// Feeds arbitrary bytes to the layer-record reader, with the texture and
// filter layer readers installed as the program installs them at start-up.
// The first byte picks the archive version the reader is told (0, 1, 2, 3, 4
// or the newest); the rest is one record. A record that reads must write again at every version
// and that output must read back.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/blend/blend_install.h"
#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace {

using namespace VQ;

constexpr std::int32_t kVersions[6] = {0, 1, 2, 3, 4, kArchiveVersionNewest};

std::unique_ptr<FBitmap> Read(const void* data, std::int32_t size, std::int32_t version) {
    MemArc in(data, size);
    in.SetVersion(version);
    return std::unique_ptr<FBitmap>(FBitmap::ReadNode(in, nullptr, nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        InstallBlendKernels();
        FBitmap::SetNBitMaker(MakeTiledLayer);
        InstallLayerRecordReaders();
        return true;
    }();
    (void)ready;
    if (size < 1 || size > (1u << 20)) return 0;
    const std::int32_t version = kVersions[data[0] % 6];
    std::unique_ptr<FBitmap> layer;
    try {
        layer = Read(data + 1, static_cast<std::int32_t>(size - 1), version);
    } catch (Err) {
        return 0;
    }
    if (!layer) return 0;
    for (std::int32_t out : kVersions) {
        BuffArc stored(1024, 65536);
        stored.SetVersion(out);
        try {
            layer->Write(stored, nullptr, nullptr, nullptr);
        } catch (Err) {
            // Kept blocks that do not decode are found on this first use.
            return 0;
        }
        try {
            Read(stored.Data(), stored.Size(), out);
        } catch (Err) {
            std::abort();
        }
    }
    return 0;
}
