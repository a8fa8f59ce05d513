/*
 * Converts between the stored print adjustment and the dialog's editable state, and between that
 * state and the texts of the edits. Open sanitizes the stored values, truncates the scales to
 * whole percents and lets the sheet force the inside-only and no-frame switches on; Adjustment
 * turns the state back into a PrintAdjustment without sanitizing again. StoreLabelChoices writes
 * the picture's print flags into the sheet in one of two modes. Parsing and formatting go through
 * charconv, so the texts do not depend on the locale.
 */
#include "sheets/print_layout_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "document/label_sheet_model.h"
#include "sheets/paper_data.h"

namespace {

std::string Trimmed(const std::string& text) {
    // Only spaces and tabs are stripped, from both ends: "  95 " becomes "95", and an all-blank
    // text becomes "", which both parsers reject.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

PrintLayoutModel PrintLayoutModel::Open(const PrintAdjustment& stored, CLabelFormData* sheet,
                                        const InsideOnlyRule& rule) {
    // A damaged record shows values the dialog could have set.
    const PrintAdjustment a = Sanitized(stored);
    PrintLayoutModel m;
    m.offsetX = a.offsetX;
    m.offsetY = a.offsetY;
    // Truncation, not rounding: 95.7 becomes 95 and 104.9 becomes 104.
    m.scaleX = static_cast<int>(a.scaleX);
    m.scaleY = static_cast<int>(a.scaleY);
    m.insideOnly = a.insideOnly ? 1 : 0;
    m.noFrame = a.noFrame ? 1 : 0;
    // Without a sheet the model keeps labelFlagMode 1, nothing forced and print-now enabled.
    if (!sheet) return m;
    // Only a placed sheet with a grid layout uses start-position mode; a missing placedSheet
    // counts as a free layout.
    m.labelFlagMode = sheet->placedSheet && sheet->placedSheet->layout == kLayoutGrid ? 0 : 1;
    if (ForcesInsideOnly(sheet->placedSheet, rule)) {
        m.insideForced = true;
        m.insideOnly = 1;
    }
    if (ForcesNoFrame(sheet->sheet)) {
        m.frameForced = true;
        m.noFrame = 1;
    }
    m.printNowEnabled = SheetHasDesign(sheet);
    return m;
}

PrintAdjustment PrintLayoutModel::Adjustment() const {
    PrintAdjustment a;
    a.offsetX = offsetX;
    a.offsetY = offsetY;
    a.scaleX = static_cast<float>(scaleX);
    a.scaleY = static_cast<float>(scaleY);
    a.insideOnly = insideOnly ? 1 : 0;
    a.noFrame = noFrame ? 1 : 0;
    return a;
}

void PrintLayoutModel::StoreLabelChoices(const CPaperData& picture, CLabelFormData& sheet) const {
    if (labelFlagMode == 1) {
        // Flags are copied only as far as both the picture and the sheet reach, so extra entries
        // on either side are left alone.
        const int n = std::min(picture.Count(), sheet.printPositions.Count());
        for (int i = 0; i < n; ++i) sheet.printPositions[i] = picture.PrintFlag(i);
        return;
    }
    // Grid mode takes the first flagged position: with flags 0, 0, 1, 1 the start becomes 2; with
    // none flagged printStartPosition is not touched.
    for (int i = 0; i < picture.Count(); ++i)
        if (picture.PrintFlag(i)) {
            sheet.printStartPosition = i;
            return;
        }
}

bool ParsePrintOffset(const std::string& text, float& value) {
    const std::string t = Trimmed(text);
    float v = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The end check rejects trailing text such as "1.2mm", and from_chars takes no leading '+';
    // the negated comparison rejects NaN along with anything beyond 100 mm, so "150" and "-100.5"
    // fail while "-100" passes.
    if (t.empty() || error != std::errc() || end != t.data() + t.size() || !(std::fabs(v) <= kMaxPrintOffsetMm))
        return false;
    value = v;
    return true;
}

bool ParsePrintScale(const std::string& text, int& value) {
    const std::string t = Trimmed(text);
    int v = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Only whole numbers pass: "95.5" stops at the '.', so end is not at the text's end and it is
    // refused.
    if (t.empty() || error != std::errc() || end != t.data() + t.size() || v < kMinPrintScale || v > kMaxPrintScale)
        return false;
    value = v;
    return true;
}

std::string FormatPrintOffset(float value) {
    // "%.1f" in the C locale, whatever locale the environment chose.
    char buffer[64];
    // One fixed decimal: 1.24 gives "1.2" and 0 gives "0.0".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}
