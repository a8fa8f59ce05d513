// Feeds arbitrary bytes to the packed-DIB reader as clipboard data from
// another program. Whatever it accepts must be a layer of the declared size;
// anything else must be refused without a crash or an oversized allocation.

#include <cstdint>
#include <cstdlib>

#include "engine/blend/blend_install.h"
#include "engine/core/err.h"
#include "engine/core/global_memory.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "platform/dib_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        VQ::InstallBlendKernels();
        VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
        return true;
    }();
    (void)ready;
    // Pictures this large take too long per input; their checks are the same.
    if (size > (1u << 20)) return 0;
    VQ::GlobalMemory block(data, size);
    std::int32_t w = 0, h = 0;
    const bool info = VQ::DibGetInfo(&block, &w, &h, nullptr, nullptr);
    try {
        VQ::FBitmap* layer = VQ::DibToBitmap(&block);
        if (layer) {
            if (!info || layer->width != w || layer->height != (h < 0 ? -h : h)) std::abort();
            delete layer;
        }
    } catch (VQ::Err) {
    }
    return 0;
}
