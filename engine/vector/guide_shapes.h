#pragma once
// The outline shapes behind the tools' drag feedback: Bezier guides of
// vector units, and the line, rectangle and oval guides raster layers show.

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

// Installs the makers of Bezier guides and drag-feedback guides.
void InstallGuideShapeMakers();

}  // namespace VQ
