// Start-up wiring of the kinds whose readers live beside their own code.
#include "engine/layers/tree/fbitmap_filter.h"
#include "engine/layers/tree/fbitmap_texture.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/layer_tree_reader.h"

namespace VQ {

namespace {

class TextureReader : public LayerKindReader {
public:
    FBitmap* Create(int width, int height, std::uint8_t flags) override {
        // A stored size of 0 is an unbounded texture.
        if (width <= 0 || height <= 0) return new FBitmapTexture();
        return new FBitmapTexture(width, height, flags);
    }
    void ReadBody(FBitmap& layer, ARCBase& archive, PaletteReadRegistry*) override {
        static_cast<FBitmapTexture&>(layer).ReadData(archive);
    }
};

class FilterLayerReader : public LayerKindReader {
public:
    FBitmap* Create(int width, int height, std::uint8_t flags) override {
        return new FBitmapFilterPixBlk(width, height, flags);
    }
    void ReadBody(FBitmap& layer, ARCBase& archive, PaletteReadRegistry*) override {
        static_cast<FBitmapFilterPixBlk&>(layer).ReadData(archive);
    }
};

// Containers hold one bare record (no presence mark before it).
FBitmap* ReadBareRecord(ARCBase& archive, Progress* progress) {
    return FBitmap::ReadNode(archive, progress, nullptr);
}

}  // namespace

void InstallLayerRecordReaders() {
    static TextureReader texture;
    SetLayerKindReader(LayerKindTexture, &texture);
    static FilterLayerReader filterLayer;
    SetLayerKindReader(LayerKindFilter, &filterLayer);
    SetLayerTreeReader(ReadBareRecord);
}

}  // namespace VQ
