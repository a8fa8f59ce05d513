/*
 * Supplies the shapes that centre marks are drawn with: each call builds a vector oval or line,
 * places it at the anchor with the tag value and wraps it in a ShapeGuide. InstallCentreMarkMaker
 * stores a pointer to one function-local static maker, so the pointer stays valid after the call
 * and repeated installs reuse the same object.
 */
#include "engine/tools/centre_mark_shapes.h"

#include <memory>

#include "engine/tools/tool_geometry.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/guide_shapes.h"

namespace VQ {

namespace {

// The shape's coordinates become screen pixels around the anchor; the tag
// carries the value.
FBitmap::Guide* PlacedGuide(std::unique_ptr<GStroke> shape, const TmpPoint<float>& anchor, int value) {
    shape->Place(anchor, value);
    // The unique_ptr still holds the shape while the guide is allocated, so a throw here frees it;
    // it lets go only once the guide exists.
    auto* guide = new ShapeGuide(shape.get());
    shape.release();
    return guide;
}

class FixedShapeMaker : public CentreMarkMaker {
public:
    FBitmap::Guide* MakeFixedOval(const TmpPoint<float>& anchor, const TmpRect<float>& box, int value) override {
        return PlacedGuide(std::make_unique<GStrokeOval>(box, 0), anchor, value);
    }
    FBitmap::Guide* MakeFixedLine(const TmpPoint<float>& anchor, const TmpPoint<float>& from,
                                  const TmpPoint<float>& to, int value) override {
        return PlacedGuide(std::make_unique<GStrokeLine>(from, to), anchor, value);
    }
};

}  // namespace

void InstallCentreMarkMaker() {
    // Static so the installed pointer outlives this call; it lives until program exit.
    static FixedShapeMaker maker;
    InstalledCentreMarkMaker() = &maker;
}

}  // namespace VQ
