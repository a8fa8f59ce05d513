/*
 * Keeps a working copy of the chosen text apart from the caller's list; only Choose and Accept
 * write it back, and only Accept touches the summary. EntryLine steps through whole CP932
 * characters and stops before one would pass 64 bytes.
 */
#include "dialogs/text_edit_model.h"

#include "platform/cp932.h"

namespace dialogs {

TextEditModel::TextEditModel(VQ::FStroke::AttributeSummary& summary, std::vector<std::string>& texts)
    : summary_(summary), texts_(texts) {
    if (!texts_.empty()) edit_ = texts_[0];
}

std::string TextEditModel::EntryLine(std::string_view text) {
    std::size_t taken = 0;
    while (taken < text.size()) {
        const std::size_t n = platform::Cp932CharLength(text, taken);
        if (taken + n > kEntryLineBytes) break;
        taken += n;
    }
    return std::string(text.substr(0, taken));
}

std::vector<std::string> TextEditModel::EntryLines() const {
    std::vector<std::string> lines;
    lines.reserve(texts_.size());
    for (const std::string& t : texts_) lines.push_back(EntryLine(t));
    return lines;
}

void TextEditModel::Choose(int i) {
    // An index outside the list returns before the write-back, so the pending edit stays
    // uncommitted.
    if (i < 0 || static_cast<std::size_t>(i) >= texts_.size()) return;
    if (static_cast<std::size_t>(current_) < texts_.size()) texts_[current_] = edit_;
    current_ = i;
    edit_ = texts_[i];
}

void TextEditModel::Accept() {
    if (texts_.empty()) {
        texts_.push_back(edit_);
        return;
    }
    if (static_cast<std::size_t>(current_) < texts_.size()) texts_[current_] = edit_;
    summary_.style.setMask = VQ::FStroke::AttributeSummary::MaskDataBlocks;
    summary_.dataBlocks.clear();
}

}  // namespace dialogs
