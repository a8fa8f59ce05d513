#include "generators/selected_figure_colour.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/tools/drafter.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_undo.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_view.h"

namespace selected_figure {

namespace {

using VQ::FStroke::AttrColor;

// An attribute paints the whole path of the unit that holds it, while the
// layer marks only that unit dirty: every unit of the selected paths is
// redrawn around the change, and again at its undo and redo.
std::vector<VQ::FStroke::Base*> SelectedPathUnits(VQ::FStroke::Basis& layer) {
    VQ::FStroke::BaseList held(0, VQ::kArrayGrowStep);
    layer.CollectAttributedUnits(held);
    std::vector<VQ::FStroke::Base*> units;
    for (VQ::FStroke::Base* first : held) {
        VQ::FStroke::Base* u = first;
        // A damaged chain that never comes round stops at the layer's size.
        for (std::int32_t left = layer.ObjectCount(); u && left > 0; --left) {
            units.push_back(u);
            u = u->pathNext ? VQ::FStroke::Base::FromChain(u->pathNext) : nullptr;
            if (u == first) break;
        }
    }
    return units;
}

// The units' bounds are their outlines: the area grows by the widest pen
// of their colour attributes as they are now.
void MarkUnitsDirty(VQ::FStroke::Basis& layer, const std::vector<VQ::FStroke::Base*>& units) {
    if (!layer.notifyObjects) return;
    float pen = 0.0f;
    for (VQ::FStroke::Base* b : units)
        for (int slot = 0; slot < VQ::FStroke::kUnitAttributeSlots; ++slot)
            if (const auto* a = dynamic_cast<const AttrColor*>(static_cast<VQ::FStroke::Unit*>(b)->GetAttribute(slot)))
                pen = std::max({pen, a->firstHalfWidth, a->secondHalfWidth});
    // Corners and joins of a wide pen reach past each unit's own painted
    // bounds.
    const float margin = 2.0f * pen + 2.0f;
    for (VQ::FStroke::Base* u : units) {
        layer.NotifyDirtyObject(u);
        VQ::TmpRect<float> r = u->GetBounds();
        if (!r.IsValid()) continue;
        r = r.Normalized();
        r = {r.x1 - margin, r.y1 - margin, r.x2 + margin, r.y2 + margin};
        for (VQ::FStroke::View* v : layer.views) {
            // The area to render again, and the caches that show it.
            v->VQ::FStroke::View::AddDirtyRect(r);
            v->AddDirtyRect(r);
        }
    }
}

// Marks the paths dirty whenever the step is undone or redone.
class PathsDirtyRecord : public VQ::FStroke::Undo {
public:
    PathsDirtyRecord(VQ::FStroke::Basis* layer, std::vector<VQ::FStroke::Base*> units)
        : layer_(layer), units_(std::move(units)) {}
    void Flip() override { MarkUnitsDirty(*layer_, units_); }

private:
    VQ::FStroke::Basis* layer_;
    std::vector<VQ::FStroke::Base*> units_;
};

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
    const std::vector<VQ::FStroke::Base*> units = SelectedPathUnits(*layer);
    MarkUnitsDirty(*layer, units);
    std::unique_ptr<VQ::FStroke::UndoAry> records(layer->SetActiveColor(copy.get(), 1, true));
    const bool changed = records && !records->IsEmpty();
    if (changed) {
        VQ::FStroke::Drafter::UndoScope group(*drafter, label);
        // Undone backwards: the first record marks the old area last.
        drafter->AddUndo(new PathsDirtyRecord(layer, units));
        drafter->AddUndo(records.release());
        drafter->AddUndo(new PathsDirtyRecord(layer, units));
    }
    MarkUnitsDirty(*layer, units);
    return changed;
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
