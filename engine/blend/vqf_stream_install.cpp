/*
 * Registers the clipboard's stream codec and the thumbnail maker for the engine image stream. The
 * codec saves and loads layers through FBitmap's VQF routines, passing null and zero for every
 * other argument. Thumbnails come from RenderThumbnailRGB with no third argument.
 */
#include "engine/blend/vqf_stream_install.h"

#include "engine/layers/records/engine_image_stream.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/records/vqf_stream_codec.h"

namespace VQ {

namespace {

class ClipboardVqfCodec : public VqfStreamCodec {
public:
    void Save(FBitmap& layer, ARCBase& archive, std::int32_t version, std::int32_t mark, bool thumbnail) override {
        layer.SaveVqf(archive, nullptr, nullptr, 0, 0, version, mark, nullptr, thumbnail);
    }
    FBitmap* Load(ARCBase& archive, std::int32_t version, std::int32_t mark) override {
        return FBitmap::LoadVqf(archive, false, nullptr, nullptr, nullptr, 0, version, mark);
    }
};

FBitmap* MakeThumbnail(FBitmap& layer, int maxWidth, int maxHeight) {
    return layer.RenderThumbnailRGB(maxWidth, maxHeight, nullptr);
}

}  // namespace

void InstallVqfStreamCodec() {
    // A function-local static, so the registered pointer stays valid after return; a second call
    // registers the same object again.
    static ClipboardVqfCodec codec;
    InstalledVqfStreamCodec() = &codec;
    SetVqfThumbnailMaker(MakeThumbnail);
}

}  // namespace VQ
