// Feeds arbitrary bytes to the engine image stream reader. The first byte
// picks the read: mod 3, 0 the picture, 1 the thumbnail, 2 the probe, with a
// caller's chunk of 348 bytes wanted; divided by 3, an odd value reads at the
// clipboard's archive version (the newest, mark -1, the picture through the
// installed clipboard codec as a paste does) rather than at the files'
// version 2. The rest is the stream. A picture that reads must save again
// (at the same version) and that stream must read back.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/vqf_stream_codec.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace {

using namespace VQ;

constexpr std::int32_t kInfoTag = 65536;
constexpr std::int32_t kInfoBytes = 348;
constexpr std::int32_t kClipboardMark = -1;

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
    const bool clipboard = (data[0] / 3) & 1;
    const std::int32_t version = clipboard ? kArchiveVersionNewest : 2;
    VqfStreamCodec* codec = InstalledVqfStreamCodec();
    MemArc in(data + 1, static_cast<std::int32_t>(size - 1));
    std::uint8_t info[kInfoBytes];
    std::int32_t infoSize = kInfoBytes;
    std::unique_ptr<FBitmap> layer;
    try {
        if (mode == 2) {
            std::uint16_t streamVersion;
            std::int32_t kind, w, h, tk, tw, th;
            FBitmap::ProbeVqf(in, &streamVersion, &kind, &w, &h, &tk, &tw, &th, info, &infoSize, kInfoTag);
            return 0;
        }
        if (clipboard && mode == 0) {
            infoSize = 0;
            layer.reset(codec->Load(in, version, kClipboardMark));
        } else {
            layer.reset(FBitmap::LoadVqf(in, mode == 1, nullptr, info, &infoSize, kInfoTag, version, -1));
        }
    } catch (Err) {
        return 0;
    }
    if (!layer || infoSize < 0 || infoSize > kInfoBytes) return 0;
    BuffArc stored(1024, 65536);
    try {
        // Thumbnails of what was read would only repeat the reduction here.
        if (clipboard) codec->Save(*layer, stored, version, kClipboardMark, false);
        else layer->SaveVqf(stored, nullptr, info, infoSize, kInfoTag, version, -1, nullptr, false);
    } catch (Err) {
        // Kept blocks that do not decode are found on this first use.
        return 0;
    }
    stored.SetPos(0);
    try {
        std::unique_ptr<FBitmap> again(clipboard ? codec->Load(stored, version, kClipboardMark)
                                                 : FBitmap::LoadVqf(stored, false, nullptr, nullptr, nullptr, 0,
                                                                    version, -1));
        if (!again) std::abort();
    } catch (Err) {
        std::abort();
    }
    return 0;
}
