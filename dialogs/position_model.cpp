/*
 * Defines the four dialog kinds and PositionChoice's logic: raw byte records of the chosen code,
 * plus a float margin for the kinds that have one, and the mapping of a code to the button that
 * opens switched on. Margins are limited to 0..100 wherever they enter: from a record, from typed
 * text, or for display.
 */
#include "dialogs/position_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dialogs/dialogs_texts.h"
#include "platform/c_number.h"

namespace T = VQ::Texts;

// Fields in order: dialog id, caption, first button's control id, first code, code count, margin
// flag, margin edit id, margin spin id.
const PositionDialogKind kPosLineUpKind{175, T::PosLineUpTitle, 1153, 1, 6, false, 0, 0};
const PositionDialogKind kPosSpaceKind{176, T::PosSpaceTitle, 1160, 7, 4, false, 0, 0};
const PositionDialogKind kPoslLineUpKind{180, T::PoslLineUpTitle, 1167, 1, 6, true, 1174, 1173};
const PositionDialogKind kPoslSpaceKind{181, T::PoslSpaceTitle, 1175, 7, 4, true, 1179, 1180};

const char* ArrangeCodeText(std::int32_t code) {
    static const char* const texts[] = {T::PosTop,   T::PosBottom, T::PosLeft,    T::PosRight,    T::PosVCentre,
                                        T::PosHCentre, T::PosVGaps, T::PosHGaps, T::PosVCentres, T::PosHCentres};
    // Codes outside 1..10 give an empty string.
    return code >= 1 && code <= 10 ? texts[code - 1] : "";
}

bool PositionChoice::Restore(const std::uint8_t* data, std::int32_t size) {
    if (!data || size != RecordSize()) return false;
    // The code is taken as stored whatever its value; OpeningButton deals with codes that are not
    // this kind's.
    std::memcpy(&code, data, 4);
    if (kind->withMargin) {
        float m;
        std::memcpy(&m, data + 4, 4);
        margin = std::isfinite(m) ? std::clamp(m, 0.0f, static_cast<float>(kMaxMargin)) : kDefaultMargin;
    }
    return true;
}

bool PositionChoice::Store(std::uint8_t* buffer, std::int32_t size) const {
    if (!buffer || size != RecordSize()) return false;
    std::memcpy(buffer, &code, 4);
    if (kind->withMargin) std::memcpy(buffer + 4, &margin, 4);
    return true;
}

int PositionChoice::OpeningButton() const {
    // Worked in 64 bits so extreme codes cannot overflow; e.g. code 3 on a kind starting at 7
    // gives -4, which falls back to button 0.
    const std::int64_t index = std::int64_t{code} - kind->firstCode;
    return index >= 0 && index < kind->count ? static_cast<int>(index) : 0;
}

std::int32_t PositionChoice::MarginShown() const {
    // Truncated toward zero, so 12.75 shows as 12.
    return static_cast<std::int32_t>(std::clamp(margin, 0.0f, static_cast<float>(kMaxMargin)));
}

std::int32_t MarginFromText(const std::string& text) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(platform::ParseIntPrefix(text), 0, 100));
}

std::int32_t MarginInsetPixels(float millimetres) {
    // Truncated toward zero: 5 mm gives 35.43, so 35.
    return static_cast<std::int32_t>(static_cast<float>(millimetres * 7.086614f));
}
