#include "generators/selected_figure_colour.h"

#include "engine/tools/drafter.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"

namespace selected_figure {

namespace {

using VQ::FStroke::AttrColor;

// The copy is taken in merge mode: one colour then repaints line and fill
// alike, and only the fields of the change mask are written.
template <class Change>
bool ChangeSelectedColour(VQ::Pinsel& engine, VQ::Pinsel::Owner label, Change change) {
    VQ::FStroke::Drafter* drafter = engine.drafter;
    VQ::FStroke::Basis* layer = drafter ? drafter->layer : nullptr;
    if (!layer) return false;
    std::unique_ptr<AttrColor> copy(layer->GetActiveColor(1));
    if (!copy) return false;
    change(*copy);
    VQ::FStroke::Drafter::UndoScope group(*drafter, label);
    drafter->AddUndo(layer->SetActiveColor(copy.get(), 1, true));
    return true;
}

}  // namespace

std::unique_ptr<AttrColor> ReadSelectedFigureColour(VQ::Pinsel& engine) {
    VQ::FStroke::Basis* layer = engine.drafter ? engine.drafter->layer : nullptr;
    return std::unique_ptr<AttrColor>(layer ? layer->GetActiveColor(0) : nullptr);
}

bool SetSelectedFigureColour(VQ::Pinsel& engine, VQ::Pinsel::Owner label, const VQ::WRGBColor& colour) {
    return ChangeSelectedColour(engine, label, [&](AttrColor& a) {
        a.SetLine(new VQ::FStroke::CatColor(VQ::FColor(VQ::WRGBColor(colour.red, colour.green, colour.blue))));
        a.changeMask = AttrColor::MaskLine;
    });
}

bool SetSelectedFigureOpacity(VQ::Pinsel& engine, VQ::Pinsel::Owner label, float opacity) {
    if (!(opacity >= 0.0f && opacity <= 1.0f)) return false;
    return ChangeSelectedColour(engine, label, [&](AttrColor& a) {
        a.opacity = opacity;
        a.changeMask = AttrColor::MaskOpacity;
    });
}

bool SetSelectedFigureWidth(VQ::Pinsel& engine, VQ::Pinsel::Owner label, float width) {
    if (!(width >= 0.0f)) return false;
    return ChangeSelectedColour(engine, label, [&](AttrColor& a) {
        a.firstHalfWidth = a.secondHalfWidth = width * 0.5f;
        a.changeMask = AttrColor::MaskFirstWidth | AttrColor::MaskSecondWidth;
    });
}

}  // namespace selected_figure
