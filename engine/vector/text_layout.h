#pragma once
// Text layout: a text attribute's formatting records become lines of
// positioned glyph outlines, horizontal or in vertical columns, in a box or
// through a mesh, handed to a rendering receiver with every style change.

#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/vector/render_stroke.h"

namespace VQ::FStroke {

class Attr;
class UnitMesh;

// Lays out a text attribute (others are ignored) in the box; with draw set
// every glyph reaches the receiver, otherwise only the lines. The glyph
// variant goes to the host's outline service unchanged.
void LayoutText(RenderStroke& receiver, const TmpRect<float>& box, Attr& attribute, RenderContext context,
                const TmpPoint<float>* offset, bool glyphVariant, bool draw);

// Draws a mesh unit's text (through its mesh, or its alternate text in its
// place) or picture.
void RenderMeshUnit(RenderStroke& receiver, UnitMesh& unit, Attr* attribute, RenderContext context,
                    const TmpPoint<float>* offset, bool glyphVariant);

// Installs the layout as the sizer of texts.
void InstallTextLayout();

}  // namespace VQ::FStroke
