#pragma once
// What the path-text tool dialog does without widgets: its 216-byte settings
// record, and turning styled characters into a text attribute (a new or
// retyped text) or new style records into copies of several texts
// (restyling).
#include <cstdint>
#include <optional>

#include "engine/core/array.h"
#include "engine/vector/char_style.h"

namespace VQ::FStroke {
class AttrString;
}

namespace dialogs {

struct PathTextSettings {
    static constexpr std::int32_t kRecordSize = 216;

    PathTextSettings() { style.Reset(); }

    // Refuses any other size; a face name without its end is cut at 63
    // bytes, values out of the dialog's ranges are brought into them.
    bool Restore(const std::uint8_t* data, std::int32_t size);
    bool Store(std::uint8_t* buffer, std::int32_t size) const;

    CharStyle style;                     // the current style
    std::uint32_t backColor = 0xFFFFFF;  // text box background
    std::uint8_t realDisplay = 1;        // characters drawn in their styles
    std::int32_t alignment = 0;          // 0 left .. 3 justified
    std::uint8_t vertical = 0;
};

// Opacity 0..65535 and the dialog's percentage.
std::int32_t OpacityPercent(std::uint16_t opacity);
std::uint16_t OpacityFromPercent(std::int32_t percent);

// A new text from the characters: the six leading records of the first
// character's style, then runs of characters, each change of style adding
// the records of what changed. Owned by the caller.
VQ::FStroke::AttrString* BuildPathText(const VQ::Array<CharStyle>& chars, std::int32_t alignment,
                                       std::int32_t direction);

// Restyling: each text replaced by a copy whose records of the kinds the
// style determines are replaced by new ones at its front; alignment and
// direction set when given. The texts replaced stay the caller's.
void RestylePathTexts(VQ::Array<VQ::FStroke::AttrString*>& texts, const CharStyle& style,
                      std::optional<std::int32_t> alignment, std::optional<std::int32_t> direction);

}  // namespace dialogs
