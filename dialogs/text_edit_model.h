#pragma once
// What the text editing dialog does, without widgets: a list of texts (CP932)
// of which one is edited at a time, the state of OK and of the entry list,
// and what OK does to the texts and to the attribute summary.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vector/attribute_summary.h"

namespace dialogs {

class TextEditModel {
public:
    static constexpr std::size_t kEntryLineBytes = 64;

    // Both stay the caller's and must outlive the model.
    TextEditModel(VQ::FStroke::AttributeSummary& summary, std::vector<std::string>& texts);

    // A text as the entry list shows it: up to 64 bytes, a double-byte
    // character never cut in two.
    static std::string EntryLine(std::string_view text);
    std::vector<std::string> EntryLines() const;

    bool IsNewText() const { return texts_.empty(); }
    int Current() const { return current_; }
    // The text in the text box.
    const std::string& Edit() const { return edit_; }
    // The text box changed.
    void SetEdit(std::string text) { edit_ = std::move(text); }
    bool OkEnabled() const { return !edit_.empty(); }
    bool EntryListEnabled() const { return !edit_.empty() && texts_.size() >= 2; }

    // The entry list chose line i: the edit goes back into the entry left
    // and entry i is shown. An index outside the list changes nothing.
    void Choose(int i);
    // OK: an edited entry is written back and the summary keeps only its
    // mark of the text list; a new text is appended.
    void Accept();

private:
    VQ::FStroke::AttributeSummary& summary_;
    std::vector<std::string>& texts_;
    int current_ = 0;
    std::string edit_;
};

}  // namespace dialogs
