#pragma once
// Painting a Bezier unit by its attribute: a colour attribute fills the
// shape and strokes its outline, a text runs along the outline, a picture
// frame repeats its picture along it.

#include "engine/core/geometry.h"
#include "engine/vector/render_stroke.h"

namespace VQ::FStroke {

class Attr;
class AttrColor;

// outline: polygons of cubic control points (3n + 1 each) with their closed
// flags, already in the receiver's coordinates.
void RenderPathAttribute(RenderStroke& receiver, const TmpPolyPolygon<float>& outline, Attr* attribute,
                         RenderContext context, bool glyphVariant);

// The two side widths a colour attribute's line is stroked with.
void StrokeSideWidths(const AttrColor& attribute, float& right, float& left);
// Every point the line's bands reach, miter tips and square ends included,
// as the line is stroked both smoothly and on whole pixels; invalid without
// a line. Paths with points that are not numbers or lie beyond a million
// pixels are left out.
TmpRect<float> StrokeBandBounds(const TmpPolyPolygon<float>& outline, const AttrColor& attribute);
// How far from the outline's control points the line can paint at most:
// the longest miter a side may reach, a pixel for the whole-pixel snap and
// one for the edge's coverage.
float StrokeReach(const AttrColor& attribute);

}  // namespace VQ::FStroke
