#pragma once
// A messenger for the sheet dialog tests: records every message (decoded to
// UTF-8) and answers from a queue, Yes (or OK) when the queue is empty.
#include <deque>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "sheets/sheet_messages.h"

namespace sheets_testing {

class ScriptedMessenger : public SheetMessenger {
public:
    struct Shown {
        std::string text;
        std::string caption;
        Buttons buttons;
        Icon icon;
        bool defaultNo;
    };
    int Show(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
             bool defaultNo) override {
        shown.push_back({platform::Cp932ToUtf8(text), platform::Cp932ToUtf8(caption), buttons, icon, defaultNo});
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == kOk ? kAnswerOk : kAnswerYes;
    }
    std::string Last() const { return shown.empty() ? std::string() : shown.back().text; }

    std::deque<int> answers;
    std::vector<Shown> shown;
};

}  // namespace sheets_testing
