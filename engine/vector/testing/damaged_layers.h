#pragma once
// Vector layers with the damage files can carry (picture steps of 0 or
// below, an empty text on the layer's centre, glyphs far outside their
// mesh, points that are not numbers, a gradation table of one plane), as
// the rendering tests and the fuzzing seeds use them; and a host whose
// glyphs are plain boxes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/host_service.h"
#include "engine/vector/fstroke_basis.h"

namespace VQ::testing_vector {

// Every glyph is a box one ascent high and half the height wide (the whole
// height for double-byte codes).
class BoxGlyphHost : public VQGlobal::Env {
public:
    void SelectFont(const char*, std::int32_t h, bool, std::int32_t, bool) override { height = h; }
    bool GetTextMetrics(TextMetrics* m) override;
    void GetGlyphOutline(std::uint32_t code, TmpPolyPolygon<float>* contours, float* advance, bool) override;
    std::int32_t height = 0;
};

struct DamagedLayer {
    std::string name;
    std::unique_ptr<FStroke::Basis> layer;
};

// Each damaged layer fits a 64 x 64 raster layer.
std::vector<DamagedLayer> MakeDamagedLayers();

// The layer's object record.
std::vector<std::uint8_t> LayerBytes(FStroke::Basis& layer);

}  // namespace VQ::testing_vector
