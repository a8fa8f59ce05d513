#include "engine/filters/gradation_layer_install.h"

#include "engine/filters/fbitmap_grad.h"
#include "engine/layers/records/layer_records.h"
#include "engine/tools/compositions.h"

namespace VQ {

namespace {

class GradationReader : public LayerKindReader {
public:
    FBitmap* Create(int width, int height, std::uint8_t flags) override {
        // A stored size of 0 is an unbounded layer.
        if (width <= 0 || height <= 0) return new FBitmapGrad();
        return new FBitmapGrad(width, height, flags);
    }
    void ReadBody(FBitmap& layer, ARCBase& archive, PaletteReadRegistry*) override {
        static_cast<FBitmapGrad&>(layer).ReadData(archive);
    }
};

}  // namespace

void InstallGradationLayer() {
    static GradationReader reader;
    SetLayerKindReader(LayerKindGrad, &reader);
    // The paint composition reaches gradation sources through these; the
    // gradation drag is added by whoever builds it.
    GradationSourceHooks hooks;
    hooks.clearPlaced = [](FBitmap* layer) { static_cast<FBitmapGrad*>(layer)->placed = false; };
    hooks.rebuildDistanceMap = [](FBitmap* layer, FBitmap* painted, Pinsel* engine) {
        static_cast<FBitmapGrad*>(layer)->BuildDistanceMap(painted, engine);
    };
    InstallGradationSourceHooks(hooks);
}

}  // namespace VQ
