// Feeds arbitrary bytes to the engine image stream reader. The first byte
// picks the read (0 the picture, 1 the thumbnail, 2 the probe, with a
// caller's chunk of 348 bytes wanted); the rest is the stream. A picture
// that reads must save again and that stream must read back.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace {

using namespace VQ;

constexpr std::int32_t kInfoTag = 65536;
constexpr std::int32_t kInfoBytes = 348;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        InstallBlendKernels();
        FBitmap::SetNBitMaker(MakeTiledLayer);
        InstallLayerRecordReaders();
        InstallVqfStreamCodec();
        return true;
    }();
    (void)ready;
    if (size < 1 || size > (1u << 20)) return 0;
    const int mode = data[0] % 3;
    MemArc in(data + 1, static_cast<std::int32_t>(size - 1));
    std::uint8_t info[kInfoBytes];
    std::int32_t infoSize = kInfoBytes;
    std::unique_ptr<FBitmap> layer;
    try {
        if (mode == 2) {
            std::uint16_t version;
            std::int32_t kind, w, h, tk, tw, th;
            FBitmap::ProbeVqf(in, &version, &kind, &w, &h, &tk, &tw, &th, info, &infoSize, kInfoTag);
            return 0;
        }
        layer.reset(FBitmap::LoadVqf(in, mode == 1, nullptr, info, &infoSize, kInfoTag, 2, -1));
    } catch (Err) {
        return 0;
    }
    if (!layer || infoSize < 0 || infoSize > kInfoBytes) return 0;
    BuffArc stored(1024, 65536);
    try {
        // Thumbnails of what was read would only repeat the reduction here.
        layer->SaveVqf(stored, nullptr, info, infoSize, kInfoTag, 2, -1, nullptr, false);
    } catch (Err) {
        // Kept blocks that do not decode are found on this first use.
        return 0;
    }
    stored.SetPos(0);
    try {
        std::unique_ptr<FBitmap> again(FBitmap::LoadVqf(stored, false, nullptr, nullptr, nullptr, 0, 2, -1));
        if (!again) std::abort();
    } catch (Err) {
        std::abort();
    }
    return 0;
}
