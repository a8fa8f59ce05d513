#pragma once
// Changes to the colour attribute of the selected figures of the engine's
// vector edit context, for the palette pane: the line colour, the opacity or
// the pen widths, each applied through the context's undo group as one undo
// step of the label; and the colour attribute the selection shares, for the
// pane to show.
#include <memory>

#include "engine/core/color_values.h"
#include "engine/tools/pinsel.h"

namespace VQ::FStroke {
class AttrColor;
}

namespace selected_figure {

// A merged copy of the selected figures' colour attribute (the fields they
// share keep their bits in the change mask); none without a vector edit
// context, a bound layer or a selected figure that carries one.
std::unique_ptr<VQ::FStroke::AttrColor> ReadSelectedFigureColour(VQ::Pinsel& engine);

// Each repaints whatever line and fill each figure has with one colour, or
// sets the opacity (0.0 to 1.0), or both pen widths to half the width; false
// when nothing was changed.
bool SetSelectedFigureColour(VQ::Pinsel& engine, VQ::Pinsel::Owner label, const VQ::WRGBColor& colour);
bool SetSelectedFigureOpacity(VQ::Pinsel& engine, VQ::Pinsel::Owner label, float opacity);
bool SetSelectedFigureWidth(VQ::Pinsel& engine, VQ::Pinsel::Owner label, float width);

}  // namespace selected_figure
