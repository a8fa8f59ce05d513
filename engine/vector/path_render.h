#pragma once
// Painting a Bezier unit by its attribute: a colour attribute fills the
// shape and strokes its outline, a text runs along the outline, a picture
// frame repeats its picture along it.

#include "engine/core/geometry.h"
#include "engine/vector/render_stroke.h"

namespace VQ::FStroke {

class Attr;

// outline: polygons of cubic control points (3n + 1 each) with their closed
// flags, already in the receiver's coordinates.
void RenderPathAttribute(RenderStroke& receiver, const TmpPolyPolygon<float>& outline, Attr* attribute,
                         RenderContext context, bool glyphVariant);

}  // namespace VQ::FStroke
