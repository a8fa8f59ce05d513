#pragma once
// Changes to the selected text units of the engine's vector edit context,
// for every window that offers them (the tool bar's text buttons, the tool
// row's vertical writing and circular arrangement): each change is one
// attribute with only its bit in the change mask, applied as one undo step
// of the label; and the style the selection shares, for the buttons to show.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/tools/pinsel.h"

namespace VQ::FStroke {
class AttributeSummary;
}

namespace selected_text {

// What the selected text units share (a setting they do not share reads as
// off, a size they do not share as none).
struct SelectedTextStyle {
    bool bold = false;
    bool italic = false;
    std::optional<double> sizePixels;
};
// None without a vector edit context, a bound layer or a selected text unit.
std::optional<SelectedTextStyle> ReadSelectedTextStyle(VQ::Pinsel& engine);

// Bold (with the weight 0.05) or italic flipped from what the selection
// shows; the new flag, or none when nothing was changed.
std::optional<bool> ToggleSelectedTextStyle(VQ::Pinsel& engine, VQ::Pinsel::Owner label, bool bold);
// Horizontal 0-3 or vertical 0-2 alignment; false when nothing was changed.
bool SetSelectedTextAlignment(VQ::Pinsel& engine, VQ::Pinsel::Owner label, bool horizontal, int value);
// The size in engine pixels; false when nothing was changed.
bool SetSelectedTextSize(VQ::Pinsel& engine, VQ::Pinsel::Owner label, double pixels);
// Vertical writing switched from what the selection shows (direction 3 when
// it was 0, else 0); the new state, or none when nothing was changed.
std::optional<bool> ToggleSelectedTextVertical(VQ::Pinsel& engine, VQ::Pinsel::Owner label);
// Circular arrangement on or off; the new state, or none when nothing was
// changed.
std::optional<bool> SetSelectedTextCircular(VQ::Pinsel& engine, VQ::Pinsel::Owner label, bool on);

// The text settings the option pane follows: what the selected units
// share, or the defaults where they differ.
struct SelectedTextOptions {
    std::string face;  // CP932; empty when the units differ
    float sizePixels = 0;
    float spacing = 0;
    float leading = 0;
    bool bold = false;
    bool italic = false;
    int direction = 0;
    int shapeMode = 0;
    int hAlign = 0;
    int vAlign = 0;
};
std::optional<SelectedTextOptions> ReadSelectedTextOptions(VQ::Pinsel& engine);
// The face (CP932), the character spacing and the line spacing (engine
// pixels); false when nothing was changed.
bool SetSelectedTextFont(VQ::Pinsel& engine, VQ::Pinsel::Owner label, const std::string& face);
bool SetSelectedTextSpacing(VQ::Pinsel& engine, VQ::Pinsel::Owner label, double spacing);
bool SetSelectedTextLeading(VQ::Pinsel& engine, VQ::Pinsel::Owner label, double leading);

// The whole summary of what the selected text units share (the text
// layer's decorations read it); none without a selected text unit.
std::unique_ptr<VQ::FStroke::AttributeSummary> ReadSelectedTextSummary(VQ::Pinsel& engine);
// The selection's summary handed to the edit, which changes its fields and
// answers the mask of what it changed; only those settings are applied, as
// one undo step. False when nothing was changed (no selected text, or an
// empty mask).
bool ChangeSelectedTexts(VQ::Pinsel& engine, VQ::Pinsel::Owner label,
                         const std::function<std::int32_t(VQ::FStroke::AttributeSummary&)>& edit);

}  // namespace selected_text
