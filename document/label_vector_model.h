#pragma once
// Vector content of label layers: the vector model a raster layer carries
// (layers 2 and 3 of a label), and the outline shapes of the root's vector
// layers, which are built, moved, filled and stroked here.
#include <cstdint>

#include "engine/core/color_values.h"
#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_basis.h"

// Lets layer records carry a raster layer's vector model (as a vector layer
// record). Called once at start-up, after the vector codec.
void InstallLabelVectorModelCodec();

// Gives the layer a new, empty vector model and answers it.
VQ::FStroke::Basis* AttachVectorModel(VQ::FBitmap* layer);
// The layer's vector model, or null.
VQ::FStroke::Basis* VectorContent(VQ::FBitmap* layer);

// Appends one closed path of cubic segments: bezier holds 3n + 1 points (the
// last equal to the first), n >= 1.
void AddClosedBezierPath(VQ::FStroke::Basis& shape, const VQ::TmpPolygon<float>& bezier);
// Every point p becomes (p.x * scaleX + moveX, p.y * scaleY + moveY).
void MapShapePoints(VQ::FStroke::Basis& shape, float scaleX, float scaleY, float moveX, float moveY);
// The closed paths of the shape as polylines.
void FlattenShape(VQ::FStroke::Basis& shape, VQ::TmpPolyPolygon<float>& out);
// Paints the inside of the shape into the layer with one value per channel.
void FillShapeInto(VQ::FStroke::Basis& shape, VQ::FBitmap* layer, const VQ::ChannelValues& values);
// Paints the shape's outline, width pixels wide, into the layer.
void StrokeShapeInto(VQ::FStroke::Basis& shape, VQ::FBitmap* layer, const VQ::ChannelValues& values, float width);
