#pragma once
// The align and distribute dialogs' choice, without widgets: which family
// member, the chosen arrangement code, the margin of the in-label members,
// their records, and the margin in engine pixels.
#include <cstdint>
#include <string>

struct PositionDialogKind {
    std::int32_t dialogId;
    const char* caption;  // CP932
    int firstButton;      // control id of the first code's button
    std::int32_t firstCode;
    int count;
    bool withMargin;
    int marginEdit, marginSpin;  // control ids, 0 without a margin
};

extern const PositionDialogKind kPosLineUpKind;   // 175: codes 1-6
extern const PositionDialogKind kPosSpaceKind;    // 176: codes 7-10
extern const PositionDialogKind kPoslLineUpKind;  // 180: codes 1-6 and a margin
extern const PositionDialogKind kPoslSpaceKind;   // 181: codes 7-10 and a margin

// The text beside a code's button (CP932); codes 1-10.
const char* ArrangeCodeText(std::int32_t code);

struct PositionChoice {
    static constexpr float kDefaultMargin = 5.0f;
    static constexpr int kMaxMargin = 100;

    explicit PositionChoice(const PositionDialogKind& k) : kind(&k), code(k.firstCode) {}

    const PositionDialogKind* kind;
    std::int32_t code;
    float margin = kDefaultMargin;  // millimetres, in-label members only

    std::int32_t RecordSize() const { return kind->withMargin ? 8 : 4; }
    // A record of another size is refused; any code is taken (one that is
    // not the dialog's own opens on its first button); a margin that is no
    // number reads as the default, others are kept within 0..100.
    bool Restore(const std::uint8_t* data, std::int32_t size);
    bool Store(std::uint8_t* buffer, std::int32_t size) const;
    // The button (0-based) switched on at opening.
    int OpeningButton() const;
    // The margin the edit shows: its whole number.
    std::int32_t MarginShown() const;
};

// A margin edit's text as the spin and OK read it: its signed whole number
// limited to 0..100.
std::int32_t MarginFromText(const std::string& text);
// The inset of the label rectangle for a margin in millimetres, in engine
// pixels (truncated).
std::int32_t MarginInsetPixels(float millimetres);
