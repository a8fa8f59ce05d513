#pragma once
// The text layer's row of the palette pane: text colour, shadow, edging and
// underline, each a button and a preview. The previews hold what a new text
// gets; every choice also changes the selected texts, one undo step each.
#include "engine/core/color_values.h"

class CPaletteWnd;
namespace VQ {
class VemoGrad;
}
namespace VQ::FStroke {
class AttributeSummary;
}

class PaletteTextRow {
public:
    explicit PaletteTextRow(CPaletteWnd* pane);
    ~PaletteTextRow();
    PaletteTextRow(const PaletteTextRow&) = delete;
    PaletteTextRow& operator=(const PaletteTextRow&) = delete;

    void SetVisible(bool shown);
    void ApplyColor(int target, const VQ::WRGBColor& colour);
    void ApplyGradation(int target, const VQ::VemoGrad& preset);
    void FillTextStyle(VQ::FStroke::AttributeSummary& summary) const;
    void RefreshFromSelection();
    // The colour page's choice (a colour index, or -1 for a new colour) for a text target.
    void ChoseColour(int target, int code);
    // The gradation page's choice (a preset index, or -1 for a new gradation).
    void ChoseGradation(int target, int code);
    // A preview (1078-1081) was clicked and switched itself.
    void PreviewClicked(int id);

private:
    CPaletteWnd* pane_;
};
