#pragma once
// The outline shapes behind the layer guides and the tools' drag feedback:
// point markers, handle lines and Bezier guides of vector layers, and the
// line, rectangle and oval guides raster layers show.

#include <memory>

#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/gstroke.h"

namespace VQ {

// A raster layer guide carrying an outline shape.
class ShapeGuide : public FBitmap::Guide {
public:
    explicit ShapeGuide(GStroke* owned) : shape(owned) {}
    Guide* Clone() const override;
    std::unique_ptr<GStroke> shape;
};

// Installs the makers of point markers, handle lines, Bezier guides and
// drag-feedback guides.
void InstallGuideShapeMakers();

}  // namespace VQ
