#pragma once
// How the sheet dialogs' models ask the user: a plain message box with a
// CP932 text and caption. The dialogs answer through real message boxes;
// tests answer from a script.
#include <string>
#include <string_view>

class SheetMessenger {
public:
    enum Buttons { kOk = 0, kYesNo = 1, kYesNoCancel = 2 };
    enum Icon { kNoIcon = 0, kExclamation = 1 };
    enum Answer { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

    virtual ~SheetMessenger() = default;
    // Shows the message and answers the button chosen; defaultNo makes No
    // the default button of a Yes/No box.
    virtual int Show(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                     bool defaultNo = false) = 0;
};

// Answers every question with Yes (or OK) and keeps nothing: for callers
// that run a model without a user.
class SilentMessenger : public SheetMessenger {
public:
    int Show(const std::string&, const std::string&, Buttons buttons, Icon, bool) override {
        return buttons == kOk ? kAnswerOk : kAnswerYes;
    }
};

// printf-style "%s", "%d" and "%.1f" replacement (the arguments already
// formatted) in a CP932 pattern, in order; other
// bytes are copied (two-byte characters never hold '%').
std::string FormatSheetText(const char* pattern, std::initializer_list<std::string> args);

// "%.1f" of a value, C locale.
std::string FormatOneDecimal(float value);
// CP932 texts compared with ASCII letters folded; two-byte characters
// compare as bytes (the catalogue's rule for section and company names).
int CompareTextNoCase(std::string_view a, std::string_view b);
inline bool SameTextNoCase(std::string_view a, std::string_view b) { return CompareTextNoCase(a, b) == 0; }
