// Reads arbitrary bytes as a vector layer and realises it into a small
// raster layer (64 x 64, RGB with a mask): the unit walk, text layout with
// box glyphs, path attributes, picture frames and the bitmap receiver all
// run on whatever the bytes hold. Damage must give an error or pixels,
// never a crash, a hang or a huge allocation.

#include <cstdint>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/host_service.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/stroke_view.h"
#include "engine/vector/vector_codec.h"

namespace {

using namespace VQ;

class BoxGlyphs : public VQGlobal::Env {
public:
    void SelectFont(const char*, std::int32_t h, bool, std::int32_t, bool) override { height = h; }
    bool GetTextMetrics(TextMetrics* m) override {
        m->height = height;
        m->ascent = height * 8 / 10;
        m->descent = height - m->ascent;
        return true;
    }
    void GetGlyphOutline(std::uint32_t code, TmpPolyPolygon<float>* contours, float* advance, bool) override {
        const float a = code > 255 ? static_cast<float>(height) : static_cast<float>(height) / 2;
        if (advance) *advance = a;
        if (!contours) return;
        const float up = static_cast<float>(height) * 0.8f;
        TmpPolygon<float> box(4, 4);
        box.Add({0, -up});
        box.Add({a, -up});
        box.Add({a, 0});
        box.Add({0, 0});
        contours->Add(box);
    }
    std::int32_t height = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static BoxGlyphs host;
    static const bool ready = [] {
        VQGlobal::Init(&host, 0);
        FBitmap::SetNBitMaker(MakeTiledLayer);
        FStroke::InstallVectorCodec();
        return true;
    }();
    (void)ready;
    if (size > (1u << 20)) return 0;
    FStroke::Basis* model = nullptr;
    try {
        MemArc in(data, static_cast<std::int32_t>(size));
        model = FStroke::ReadLayerRecord(in);
    } catch (Err) {
        return 0;
    }
    if (!model) return 0;
    auto layer = std::make_unique<FBitmapRGB>(64, 64, 0, 8, true);
    layer->SetMaskLayer(FBitmap::CreateNBit(64, 64, 0, 8, nullptr), false);
    layer->vectorModel = model;
    layer->MakeStrokeView();
    try {
        if (auto* view = dynamic_cast<LayerStrokeView*>(layer->strokeView)) view->DirtyAllUnits();
        ChannelValues v;
        for (int y = 0; y < 64; y += 16)
            for (int x = 0; x < 64; x += 16) layer->GetPixel({x, y}, v);
    } catch (Err) {
    }
    return 0;
}
