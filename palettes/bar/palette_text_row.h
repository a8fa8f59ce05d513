#pragma once
// The text layer's row of the palette pane: text colour, shadow, edging and
// underline, each a button and a preview. The previews hold what a new text
// gets; every choice also changes the selected texts, one undo step each.
#include <cstdint>
#include <vector>

#include "engine/core/color_values.h"
#include "palettes/bar/palette_state.h"

class CColorBase;
class CMenuButton;
class CPaletteWnd;
class CcDecorationFrame;
class CcEdgeFrame;
class CcShadowFrame;
class CcStringFrame;
class QMenu;
namespace VQ {
class VemoGrad;
}
namespace VQ::FStroke {
class AttributeSummary;
}

// The index a text target's colour-and-gradation popup marks for its
// remembered choice, given what the target's preview shows: a colour index
// whose entry is not the preview's colour (black for a gradation or no
// fill), a preset code without a gradation shown, beyond the presets, or
// whose preset is not the gradation shown, and anything else mark nothing.
LastChoiceIndex TextPopupIndex(LastChoiceIndex last, CColorBase* fill, const std::vector<PaletteColorEntry>& colours,
                               const std::vector<VQ::VemoGrad>& presets);

class PaletteTextRow {
public:
    enum Control {
        kTextButton = 1074, kShadowButton = 1075, kEdgingButton = 1076, kUnderlineButton = 1077,
        kTextPreview = 1078, kShadowPreview = 1079, kEdgingPreview = 1080, kUnderlinePreview = 1081,
    };
    // The menus' commands: shadow near, middle, far, custom, colour; then
    // edging and underline thin, middle, thick, custom, colour.
    enum Command {
        kShadowNear = 32889, kShadowMiddle, kShadowFar, kShadowCustom, kShadowColour,
        kEdgingThin, kEdgingMiddle, kEdgingThick, kEdgingCustom, kEdgingColour,
        kUnderlineThin, kUnderlineMiddle, kUnderlineThick, kUnderlineCustom, kUnderlineColour,
    };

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
    // A menu command (32889-32903).
    void Command(int id);
    // The colour-and-gradation popup for a target (1074-1077).
    void OpenPopup(int target);

    CMenuButton* Button(int id) const;
    CcDecorationFrame* Preview(int id) const;
    CcStringFrame* TextPreview() const { return text_; }
    CcShadowFrame* ShadowPreview() const { return shadow_; }
    CcEdgeFrame* EdgingPreview() const { return edging_; }
    CcEdgeFrame* UnderlinePreview() const { return underline_; }

private:
    void OpenMenu(int button);
    void SetShadow(int x, int y);
    void SetThickness(CcEdgeFrame* preview, int thickness);
    // The change on the selected texts in the text layer, one undo step.
    void ChangeSelection(int target, const VQ::VemoGrad* preset, const VQ::WRGBColor* colour);

    CPaletteWnd* pane_;
    CMenuButton* buttons_[4] = {};
    CcStringFrame* text_ = nullptr;
    CcShadowFrame* shadow_ = nullptr;
    CcEdgeFrame* edging_ = nullptr;
    CcEdgeFrame* underline_ = nullptr;
};
