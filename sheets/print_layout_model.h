#pragma once
// The state of the print adjustment dialog, free of widgets: the values as
// the dialog edits them (offsets in millimetres, scales as whole percents,
// the two switches), what the sheet forces, and the label choices written
// back into the sheet.
#include <cstdint>
#include <string>

#include "sheets/print_adjustment.h"
#include "sheets/print_data.h"

class CLabelFormData;
class CPaperData;

inline constexpr float kMaxPrintOffsetMm = 100.0f;
inline constexpr int kMinPrintScale = 90;
inline constexpr int kMaxPrintScale = 110;

struct PrintLayoutModel {
    float offsetX = 0;
    float offsetY = 0;
    int scaleX = 100;
    int scaleY = 100;
    int insideOnly = 0;
    int noFrame = 0;
    // 1: clicks choose labels that do not print (free layouts); 0: a click
    // chooses the start position (grids).
    std::uint8_t labelFlagMode = 1;
    bool insideForced = false;
    bool frameForced = false;
    bool printNowEnabled = true;
    std::uint8_t printNow = 0;

    // The main frame's values (scales truncated) and what the sheet forces.
    static PrintLayoutModel Open(const PrintAdjustment& adjustment, CLabelFormData* sheet,
                                 const InsideOnlyRule& rule);
    // Offsets as they are, scales back to floats, switches as 0 or 1.
    PrintAdjustment Adjustment() const;
    // The picture's label choices into the sheet: every print flag (free
    // layouts, as far as both reach) or the first flagged position as the
    // start (grids; unchanged when none is flagged).
    void StoreLabelChoices(const CPaperData& picture, CLabelFormData& sheet) const;
};

// The edits' texts: offsets -100.0 to 100.0 written "%.1f"; scales whole
// numbers 90 to 110. Parsing answers false for anything else.
bool ParsePrintOffset(const std::string& text, float& value);
bool ParsePrintScale(const std::string& text, int& value);
std::string FormatPrintOffset(float value);
