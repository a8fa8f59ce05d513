// Feeds arbitrary bytes to the JPEG decoder of layer data as the coded block
// of a layer record. Whatever it accepts must be a layer of at least one
// pixel; anything else must be refused without a crash or a huge allocation.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/blend/blend_install.h"
#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap.h"
#include "platform/jpeg_coding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        VQ::InstallBlendKernels();
        VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
        return true;
    }();
    (void)ready;
    if (size > (1u << 20)) return 0;
    VQ::MemArc in(static_cast<const void*>(data), static_cast<std::int32_t>(size));
    try {
        std::unique_ptr<VQ::FBitmap> layer(VQ::JpegDecodeBitmap(in, nullptr, static_cast<std::int32_t>(size)));
        if (layer && (layer->width < 1 || layer->height < 1)) std::abort();
    } catch (VQ::Err) {
    }
    return 0;
}
