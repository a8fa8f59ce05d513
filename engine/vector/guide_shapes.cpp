/*
 * Makes the outline shapes behind tool feedback: unfilled Bezier strokes for Bezier guides, and
 * ShapeGuide wrappers around line, rectangle and oval strokes for drag guides.
 * InstallGuideShapeMakers puts both makers in place.
 */
#include "engine/vector/guide_shapes.h"

#include "engine/vector/bezier_guide_maker.h"
#include "engine/vector/guide_strokes.h"

namespace VQ {

namespace {

// Open or closed (the polygon's flag) Bezier outline, never filled.
GStroke* MakeBezierGuide(const TmpPolygon<float>& points, int /*which*/) { return new GStrokeBezier(points, 0); }

FBitmap::Guide* Wrap(GStroke* shape) {
    // The shape stays held until the guide exists, so it is freed if that allocation throws; after
    // that the guide owns it.
    std::unique_ptr<GStroke> owned(shape);
    auto* guide = new ShapeGuide(owned.get());
    owned.release();
    return guide;
}

class DragShapeMaker : public GuideStrokeMaker {
public:
    FBitmap::Guide* MakeLine(TmpPoint<float> p0, TmpPoint<float> p1) override { return Wrap(new GStrokeLine(p0, p1)); }
    FBitmap::Guide* MakeRect(const TmpRect<float>& r) override { return Wrap(new GStrokeRect(r, 0)); }
    FBitmap::Guide* MakeOval(const TmpRect<float>& r) override { return Wrap(new GStrokeOval(r, 0)); }
};

}  // namespace

FBitmap::Guide* ShapeGuide::Clone() const {
    auto* copy = new ShapeGuide(nullptr);
    try {
        // If copying the shape throws, the half-built guide is deleted before the error goes on.
        copy->shape.reset(shape ? shape->ClonePlaced() : nullptr);
    } catch (...) {
        delete copy;
        throw;
    }
    for (int i = 0; i < 4; ++i) copy->geometry[i] = geometry[i];
    return copy;
}

void InstallGuideShapeMakers() {
    static DragShapeMaker dragShapes;
    InstalledBezierGuideMaker() = MakeBezierGuide;
    InstalledGuideStrokeMaker() = &dragShapes;
}

}  // namespace VQ
