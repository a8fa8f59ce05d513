#pragma once
// A raster layer that carries a vector model renders it lazily: edits grow
// the view's dirty rectangle, and the first read of the layer's pixels
// renders that rectangle in pieces of at most 1000 x 1000 pixels into the
// layer's mask (alpha) and planes (colour).

#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_view.h"

namespace VQ {

namespace FStroke {
class Basis;
}

inline constexpr int kStrokePieceSize = 1000;

class LayerStrokeView : public FBitmap::StrokeViewTmp, public FStroke::View {
public:
    // Registers on the model and remembers the layer it renders into.
    LayerStrokeView(FStroke::Basis* model, FBitmap* layer);

    void Realize() override;
    // Repaints the area in every cache of the layer and its children; the
    // dirty rectangle stays as it is.
    void AddDirtyRect(const TmpRect<float>& rect) override;
    // A unit's painted bounds join the dirty rectangle.
    void AddDirtyObject(FStroke::Base* object) override;
    bool TakesWholePaths() const override { return true; }
    // Marks every unit's painted area to be rendered again.
    void DirtyAllUnits();

    FBitmap* owner = nullptr;
    // Pieces rendered so far; for tests and measurements.
    std::int32_t piecesRendered = 0;

private:
    bool busy_ = false;
};

// Gives the layer a vector model (no owner, the mode value, the layer's
// editable flag) and its view, unless it has one already. Returns the model.
FStroke::Basis* AttachVectorModel(FBitmap& layer, std::int32_t mode);

// Renders one piece (inclusive) of the layer's vector model into the layer.
void RenderStrokeRect(FBitmap& layer, const TmpRect<int>& piece);

// The mode whose edge the record's flag word chooses, and the flag a layer
// record gives it (records store no flag word).
constexpr std::int32_t kVectorRenderFlagged = 1024;
constexpr std::int32_t kStoredVectorRenderFlag = 1;

// Whether the layer asks for hard-edged rendering (its mode record, else
// that of the layer it belongs to): modes from 256 on.
bool HardEdgedLayer(const FBitmap& layer);

// Lets the layer reader and the deep copy give a read or cloned vector
// model its view. The layer's pixels come with it: the new view starts
// with nothing to render.
void InstallStrokeViewMaker();

}  // namespace VQ
