/*
 * Reads and changes the text attributes shared by the selected text units, through the attribute
 * summary that the drafter's bound layer hands out. Every entry point asks SelectionSummary for
 * its own summary and gives up (none or false) when the engine has no drafter, the drafter has no
 * layer, or the layer yields no summary. Readers copy only the fields whose mask bit the summary
 * reports as shared. Writers change one field of that same summary; ApplyOnly then narrows its
 * mask to that field's bit and runs it through the engine as one aid under the caller's label.
 */
#include "generators/selected_text_style.h"

#include <memory>

#include "engine/tools/aid_path.h"
#include "engine/tools/drafter.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_basis.h"

namespace selected_text {

namespace {

using VQ::FStroke::AttributeSummary;


// The returned pointer takes ownership of what GetActiveAttributes yields, so each caller frees
// the summary on return. A missing drafter or layer gives an empty pointer without calling the
// layer.
std::unique_ptr<AttributeSummary> SelectionSummary(VQ::Pinsel& engine) {
    VQ::FStroke::Basis* layer = engine.drafter ? engine.drafter->layer : nullptr;
    return std::unique_ptr<AttributeSummary>(layer ? layer->GetActiveAttributes() : nullptr);
}

// The change carries only the one bit: nothing else of the summary is set.
void ApplyOnly(VQ::Pinsel& engine, VQ::Pinsel::Owner label, AttributeSummary& change, std::int32_t bit) {
    change.style.setMask = bit;
    // The data blocks are dropped too, so the change holds no block data copied from the
    // selection.
    change.dataBlocks.clear();
    // Both the outer path aid and the inner string-info aid carry the caller's label, so the one
    // change is filed under it.
    engine.RunAid(new VQ::AidPathSetStringInfo(
                      label, new VQ::FStroke::AidSetStringInfo(label, nullptr, nullptr, &change, false, false)),
                  0);
}

}  // namespace

std::optional<SelectedTextStyle> ReadSelectedTextStyle(VQ::Pinsel& engine) {
    const std::unique_ptr<AttributeSummary> summary = SelectionSummary(engine);
    if (!summary) return std::nullopt;
    SelectedTextStyle style;
    // A bit missing from the mask means the units differ, and that reads as off whatever boldOn
    // holds. The size stays unset in that case.
    style.bold = summary->Has(CharStyle::MaskBold) && summary->style.boldOn != 0;
    style.italic = summary->Has(CharStyle::MaskItalic) && summary->style.italic != 0;
    if (summary->Has(CharStyle::MaskSize)) style.sizePixels = summary->style.size;
    return style;
}

std::optional<bool> ToggleSelectedTextStyle(VQ::Pinsel& engine, VQ::Pinsel::Owner label, bool bold) {
    const std::unique_ptr<AttributeSummary> summary = SelectionSummary(engine);
    if (!summary) return std::nullopt;
    bool flag = false;
    if (bold) {
        // The new state is the inverse of the stored field: boldOn 0 gives flag true and stores 1.
        // Has is not consulted, so a mixed selection flips from whatever value the summary
        // carries.
        flag = summary->style.boldOn == 0;
        summary->style.boldOn = flag ? 1 : 0;
        // This weight is written whether bold goes on or off, while the mask still carries only
        // MaskBold.
        summary->style.boldStrength = 0.05f;
        ApplyOnly(engine, label, *summary, CharStyle::MaskBold);
    } else {
        flag = summary->style.italic == 0;
        summary->style.italic = flag ? 1 : 0;
        ApplyOnly(engine, label, *summary, CharStyle::MaskItalic);
    }
    return flag;
}

bool SetSelectedTextAlignment(VQ::Pinsel& engine, VQ::Pinsel::Owner label, bool horizontal, int value) {
    // The range is checked before any summary is read: horizontal accepts 0 to 3 and vertical 0 to
    // 2. So value 3 with horizontal false returns false without touching the engine.
    if (value < 0 || value > (horizontal ? 3 : 2)) return false;
    const std::unique_ptr<AttributeSummary> summary = SelectionSummary(engine);
    if (!summary) return false;
    if (horizontal) {
        summary->horizontalAlign = value;
        ApplyOnly(engine, label, *summary, AttributeSummary::MaskHorizontalAlign);
    } else {
        summary->verticalAlign = value;
        ApplyOnly(engine, label, *summary, AttributeSummary::MaskVerticalAlign);
    }
    return true;
}

bool SetSelectedTextSize(VQ::Pinsel& engine, VQ::Pinsel::Owner label, double pixels) {
    // The comparison is negated so that NaN is rejected along with zero and negatives; 0 and NaN
    // both return false.
    if (!(pixels > 0)) return false;
    const std::unique_ptr<AttributeSummary> summary = SelectionSummary(engine);
    if (!summary) return false;
    summary->style.size = static_cast<float>(pixels);
    ApplyOnly(engine, label, *summary, CharStyle::MaskSize);
    return true;
}

std::optional<bool> ToggleSelectedTextVertical(VQ::Pinsel& engine, VQ::Pinsel::Owner label) {
    const std::unique_ptr<AttributeSummary> summary = SelectionSummary(engine);
    if (!summary) return std::nullopt;
    // Any non-zero direction counts as vertical and goes back to 0, and only 0 becomes 3. For
    // example 3 becomes 0, 1 becomes 0, and 0 becomes 3.
    summary->direction = summary->direction == 0 ? 3 : 0;
    ApplyOnly(engine, label, *summary, AttributeSummary::MaskDirection);
    // The answer comes from the field just written, not from a fresh read of the engine.
    return summary->direction != 0;
}

std::optional<bool> SetSelectedTextCircular(VQ::Pinsel& engine, VQ::Pinsel::Owner label, bool on) {
    const std::unique_ptr<AttributeSummary> summary = SelectionSummary(engine);
    if (!summary) return std::nullopt;
    summary->shapeMode = on ? 1 : 0;
    ApplyOnly(engine, label, *summary, AttributeSummary::MaskShapeMode);
    return summary->shapeMode == 1;
}

std::optional<SelectedTextOptions> ReadSelectedTextOptions(VQ::Pinsel& engine) {
    const std::unique_ptr<AttributeSummary> summary = SelectionSummary(engine);
    if (!summary) return std::nullopt;
    const CharStyle& s = summary->style;
    SelectedTextOptions options;
    // The face is copied only when it is shared and the name buffer is non-null; otherwise face
    // stays empty.
    if (summary->Has(CharStyle::MaskFontName) && s.fontName.Data()) options.face = s.fontName.Data();
    if (summary->Has(CharStyle::MaskSize)) options.sizePixels = s.size;
    if (summary->Has(CharStyle::MaskSpacing)) options.spacing = s.spacing;
    if (summary->Has(CharStyle::MaskLeading)) options.leading = s.leading;
    options.bold = summary->Has(CharStyle::MaskBold) && s.boldOn != 0;
    options.italic = summary->Has(CharStyle::MaskItalic) && s.italic != 0;
    // Fields whose bits are absent keep the struct's zero defaults.
    if (summary->Has(AttributeSummary::MaskDirection)) options.direction = summary->direction;
    if (summary->Has(AttributeSummary::MaskShapeMode)) options.shapeMode = summary->shapeMode;
    if (summary->Has(AttributeSummary::MaskHorizontalAlign)) options.hAlign = summary->horizontalAlign;
    if (summary->Has(AttributeSummary::MaskVerticalAlign)) options.vAlign = summary->verticalAlign;
    return options;
}

bool SetSelectedTextFont(VQ::Pinsel& engine, VQ::Pinsel::Owner label, const std::string& face) {
    // An empty face is refused before the selection is read.
    if (face.empty()) return false;
    const std::unique_ptr<AttributeSummary> summary = SelectionSummary(engine);
    if (!summary) return false;
    summary->style.fontName.Assign(face.c_str());
    ApplyOnly(engine, label, *summary, CharStyle::MaskFontName);
    return true;
}

bool SetSelectedTextSpacing(VQ::Pinsel& engine, VQ::Pinsel::Owner label, double spacing) {
    const std::unique_ptr<AttributeSummary> summary = SelectionSummary(engine);
    if (!summary) return false;
    // Unlike the size, spacing (and leading below) accepts any value, zero and negatives included.
    summary->style.spacing = static_cast<float>(spacing);
    ApplyOnly(engine, label, *summary, CharStyle::MaskSpacing);
    return true;
}

bool SetSelectedTextLeading(VQ::Pinsel& engine, VQ::Pinsel::Owner label, double leading) {
    const std::unique_ptr<AttributeSummary> summary = SelectionSummary(engine);
    if (!summary) return false;
    summary->style.leading = static_cast<float>(leading);
    ApplyOnly(engine, label, *summary, CharStyle::MaskLeading);
    return true;
}

// Each call hands the caller a new summary it owns; it is empty when SelectionSummary yields
// nothing.
std::unique_ptr<AttributeSummary> ReadSelectedTextSummary(VQ::Pinsel& engine) { return SelectionSummary(engine); }

bool ChangeSelectedTexts(VQ::Pinsel& engine, VQ::Pinsel::Owner label,
                         const std::function<std::int32_t(AttributeSummary&)>& edit) {
    const std::unique_ptr<AttributeSummary> summary = SelectionSummary(engine);
    if (!summary || !edit) return false;
    // The data-block bit is stripped from whatever the edit answers, because ApplyOnly clears the
    // blocks anyway. For example, an answer of only MaskDataBlocks becomes 0, and nothing is
    // applied.
    const std::int32_t mask = edit(*summary) & ~AttributeSummary::MaskDataBlocks;
    if (mask == 0) return false;
    ApplyOnly(engine, label, *summary, mask);
    return true;
}

}  // namespace selected_text
