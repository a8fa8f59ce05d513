#pragma once
// Vector content of label layers: the codec of the vector model a raster
// layer carries (layers 2 and 3 of a label), and the building and moving of
// the outline shapes of the root's vector layers.
#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_basis.h"

// Lets layer records carry a raster layer's vector model (as a vector layer
// record). Called once at start-up, after the vector codec.
void InstallLabelVectorModelCodec();

// The layer's vector model, or null.
VQ::FStroke::Basis* VectorContent(VQ::FBitmap* layer);

// Appends one closed path of cubic segments: bezier holds 3n + 1 points (the
// last equal to the first), n >= 1.
void AddClosedBezierPath(VQ::FStroke::Basis& shape, const VQ::TmpPolygon<float>& bezier);
// Every point p becomes (p.x * scaleX + moveX, p.y * scaleY + moveY). The
// shapes have no attributes or texts to carry along, so a plain point map
// serves where the layer transform would also build undo.
void MapShapePoints(VQ::FStroke::Basis& shape, float scaleX, float scaleY, float moveX, float moveY);
