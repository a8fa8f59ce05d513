#pragma once
// Area forms: they turn the points an input style collected into a mask
// layer (coverage, 0xFFFF fully inside) in the target tree's coordinates,
// and give the rubber-band outlines drawn while dragging. Every family base
// derives virtually from FormBase, so one FormBase part exists per form.

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/tools/commands.h"

namespace VQ {

class GStroke;

// Shapes handed to the caller, who owns them.
using FeedbackShapes = Array<GStroke*>;

// A new empty mask of the composition's mask depth (16 without one).
FBitmap* CreateFormMask(Pinsel* engine, int width, int height);

// Fills polygons into a new mask sized to their bounds (trunc(size) + 1)
// and placed at their truncated top-left; answers the float bounds, invalid
// (and no mask) for an empty outline.
TmpRect<float> FillPolygonsIntoMask(Pinsel* engine, TmpPolyPolygon<float>& polygons, FBitmap*& mask);

// Two-point forms.
class Pinsel::FormBaseDrag : public virtual Pinsel::FormBase {
public:
    // Copied, never moved: in a form that is also a pen form, a defaulted
    // move would move the shared base twice and leave it empty.
    FormBaseDrag& operator=(const FormBaseDrag&) = default;
    // The rectangle p0 (left, top) to p1 (right, bottom), then OutlineRect.
    virtual void Outline(Pinsel* engine, const TmpPoint<float>& p0, const TmpPoint<float>& p1,
                         TmpPolyPolygon<float>& polygons);
    virtual void OutlineRect(Pinsel* engine, const TmpRect<float>& rect, TmpPolyPolygon<float>& polygons) = 0;
    // Orders the points into a rectangle and builds the mask over it.
    virtual void ApplyRect(TmpRect<float>& result, Pinsel* engine, const TmpPoint<float>& p0,
                           const TmpPoint<float>& p1, FBitmap*& mask);
    virtual void BuildMask(TmpRect<float>& result, Pinsel* engine, const TmpRect<float>& rect, FBitmap*& mask);
    // How a Shift drag constrains: diagonal only gives equal sides, both
    // give the nearest of horizontal, vertical and 45 degrees.
    virtual bool ConstrainsDiagonal() { return true; }
    virtual bool ConstrainsAxis() { return true; }
    virtual void AddFeedback(Pinsel* engine, const TmpPoint<float>& p0, const TmpPoint<float>& p1,
                             FeedbackShapes& shapes);
};

// Vertex-list forms.
class Pinsel::FormBasePolygon : public virtual Pinsel::FormBase {
public:
    virtual void Reset() {}
    virtual void PreviewPoint(const TmpPoint<float>& p, int index, FeedbackShapes& shapes, bool& clear) = 0;
    virtual void AddPoint(const TmpPoint<float>& p, int index, FeedbackShapes& shapes, bool& clear) = 0;
    virtual bool ClosePoints(FeedbackShapes&, TmpPoint<float>&) { return true; }
    virtual void Finish() {}
    virtual void GetPoints(TmpPolyPolygon<float>& polygons) = 0;
    // Fills the vertex polygon into a new mask; null without an area.
    virtual void BuildMask(Pinsel* engine, FBitmap*& mask);
};

// One-click forms.
class Pinsel::FormBaseSingle : public virtual Pinsel::FormBase {
public:
    virtual void BuildMaskAt(Owner owner, Pinsel* engine, const TmpPoint<float>& p, FBitmap*& mask) = 0;
};

// Pen forms (brush tips): one dab for a position and a pressure (16-bit,
// 0xFFFF full). Dab coverages live in per-thread scratch planes that the
// next dab overwrites.
class Pinsel::FormBasePen : public virtual Pinsel::FormBase {
public:
    // Copied, never moved (see FormBaseDrag).
    FormBasePen& operator=(const FormBasePen&) = default;
    // The dab's coverage, the offset of its top-left from the truncated
    // position, and the dirty rectangle; half 0 whole, 1 and 2 the halves
    // (honoured by rotated dabs only).
    virtual void BuildDab(TmpRect<float>& rect, Owner owner, Pinsel* engine, const TmpPoint<float>& position,
                          const CoveragePlane16*& coverage, TmpPoint<int>& offset, std::uint16_t& pressureOpacity,
                          int pressure, int index, float angle, int half) = 0;
    // BuildDab copied into the form's dab layer, placed at trunc(position)
    // plus the offset; the layer stays the form's.
    virtual void BuildDabLayer(TmpRect<float>& rect, Owner owner, Pinsel* engine, const TmpPoint<float>& position,
                               FBitmap*& layer, std::uint16_t& pressureOpacity, int pressure, int index, float angle,
                               int half) = 0;
    virtual float GetSpacing(int pressure) = 0;
    virtual void AddFeedback(Pinsel*, const TmpPoint<float>&, int /*pressure*/, int /*reserved*/, FeedbackShapes&) {}
    virtual bool GetRadius(float& /*radius*/, int /*pressure*/) { return false; }
    virtual void SetRotated(bool flag) { rotated = flag ? 1 : 0; }
    virtual int GetDabExtent() {
        float r = 0;
        return GetRadius(r, 0xFFFF) ? static_cast<int>(2 * r) : 1;
    }

    std::uint8_t rotated = 0;  // dabs turn with the stroke's direction
};

class Pinsel::FormRect : public Pinsel::FormBaseDrag {
public:
    void OutlineRect(Pinsel* engine, const TmpRect<float>& rect, TmpPolyPolygon<float>& polygons) override;
    // Sharp corners take a plain rectangle, no polygon.
    void BuildMask(TmpRect<float>& result, Pinsel* engine, const TmpRect<float>& rect, FBitmap*& mask) override;
    bool ConstrainsAxis() override { return false; }
    void AddFeedback(Pinsel* engine, const TmpPoint<float>& p0, const TmpPoint<float>& p1,
                     FeedbackShapes& shapes) override;

    float cornerRadius = 0.0f;  // pixels; 0 sharp
};

class Pinsel::FormOval : public Pinsel::FormBaseDrag {
public:
    void OutlineRect(Pinsel* engine, const TmpRect<float>& rect, TmpPolyPolygon<float>& polygons) override;
    bool ConstrainsAxis() override { return false; }
    // The automatic point count for a diameter.
    static int AutomaticPointCount(float diameter);

    std::int32_t pointCount = 0;  // 0 automatic
    float startAngle = 0.0f;      // radians; only with a given count
};

class Pinsel::FormPolygon : public virtual Pinsel::FormBasePolygon {
public:
    void Reset() override { vertices.RemoveAll(); }
    void PreviewPoint(const TmpPoint<float>& p, int index, FeedbackShapes& shapes, bool& clear) override;
    void AddPoint(const TmpPoint<float>& p, int index, FeedbackShapes& shapes, bool& clear) override;
    // Drops the last vertex and those within 16 pixels of it before it;
    // lines between the rest. True while vertices remain.
    bool ClosePoints(FeedbackShapes& shapes, TmpPoint<float>& last) override;
    void GetPoints(TmpPolyPolygon<float>& polygons) override;

    TmpPolygon<float> vertices{0, 100};
};

// The fill tool's form: a seed fill at a click, or seeds along a lasso.
class Pinsel::FormFlood : public Pinsel::FormBaseSingle, public Pinsel::FormPolygon {
public:
    void BuildMaskAt(Owner owner, Pinsel* engine, const TmpPoint<float>& p, FBitmap*& mask) override;
    // The lasso fill: every vertex and the points between them are seeds.
    void BuildMask(Pinsel* engine, FBitmap*& mask) override;

    // The seed fill. earlier: pixels with bit 0x8000 set start no fill.
    // Null when the fill refuses; an empty mask for a point outside.
    FBitmap* FloodAt(Owner owner, Pinsel* engine, const TmpPoint<float>& p, const TmpRect<int>* bounds,
                     FBitmap* earlier, const ChannelValues* colour, const std::uint16_t* alpha);
    void SmoothMask(FBitmap*& mask);

    // These are settings that the fill tool writes before each use.
    std::int32_t alphaThreshold = 2048;  // seed alpha counting as transparent
    std::int32_t smoothingPasses = 0;
    std::int32_t seedMode = 0;           // 1 blank seed, 2 transparent seed, 3 either
    std::uint8_t lassoMode = 0;          // clip to the lasso, colour of its first vertex
    std::uint8_t wholeLayerColour = 0;   // every pixel of the colour, not just the region
    std::uint8_t rayFill = 0;            // the ray fill instead of the queue fill
    std::uint8_t rayFlag = 1;
    std::int32_t rayCount = 10;
    std::int32_t tolerance = 8192;       // 16-bit colour units
    std::int32_t colourSoftness = 2048;  // 16-bit colour units, colour-range masks
    std::int32_t edgeSoftness = 2;       // soft edge of the fill, pixels
    RefBitmap referenceLayer;
};

// Coverage of how close each pixel of source is to the seed colour, written
// into mask (same coordinates as source) over bounds (whole layer without):
// 0xFFFF within tolerance t, falling to 0 over softness s. A transparent
// seed (alpha <= 2047) selects by transparency instead.
void ColourRangeMask(FBitmap& mask, FBitmap& source, const ChannelValues& colour, std::uint16_t alpha, int t, int s,
                     const TmpRect<int>* bounds, Progress* progress);

// f(e) of the colour-range mask.
std::uint16_t ColourRangeValue(int difference, int t, int s);

}  // namespace VQ
