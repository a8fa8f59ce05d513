/*
 * Provides the widget-free logic behind the label-text dialogs. It cuts CP932 texts to what a
 * record holds, picks field captions by category, and loads one label's texts into LabelInfoModel
 * so they can be edited and written back cut. CopyLabelModel keeps its own copies of every label
 * and saves the shown texts into the current copy whenever Select switches labels. CascadeCorner
 * places a dialog opened over another one, and InsertFieldModel::NextPosition keeps column and row
 * between calls to fan out inserted fields.
 */
#include "files/label_text_models.h"

#include <cstdio>

#include "document/sheet_records.h"
#include "engine/vector/edit_actions.h"
#include "files/label_text_dialogs_texts.h"

namespace label_texts {

namespace T = VQ::Texts;

const char* const kFieldKeys[kLabelTextCount] = {"-title1",    "-title2",  "-artist1", "-artist2", "-copyright",
                                                 "-version",   "-date",    "-content1", "-content2"};

// One byte below kMaxRecordTextBytes; the tests check that a cut text reads back at exactly this
// length.
std::int32_t MaxTextBytes() { return kMaxRecordTextBytes - 1; }

// Walks character by character, where a lead byte in 0x81-0x9F or 0xE0-0xFC takes two bytes, and
// stops before any character that would pass maxBytes. For example, "a" plus two double-byte
// characters at maxBytes 2 gives "a", because 1 + 2 > 2.
std::string LimitText(const std::string& cp932, std::int32_t maxBytes) {
    if (maxBytes < 0) maxBytes = 0;
    // A text already within the limit comes back unchanged without being scanned.
    if (cp932.size() <= static_cast<std::size_t>(maxBytes)) return cp932;
    std::size_t end = 0;
    while (end < cp932.size()) {
        const auto lead = static_cast<unsigned char>(cp932[end]);
        const bool doubleByte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        const std::size_t step = doubleByte ? 2 : 1;
        if (end + step > static_cast<std::size_t>(maxBytes)) break;
        end += step;
    }
    return cp932.substr(0, end);
}

// Negative and unknown categories also take the card captions; only 0 to 5 take the disc ones.
bool UsesCardCaptions(std::int32_t category) { return !(category >= 0 && category <= 5); }

const char* FieldCaption(int k, bool card) {
    static const char* const kDisc[kLabelTextCount] = {T::DiscCaption1, T::DiscCaption2, T::DiscCaption3,
                                                       T::DiscCaption4, T::DiscCaption5, T::DiscCaption6,
                                                       T::DiscCaption7, T::DiscCaption8, T::DiscCaption9};
    static const char* const kCard[kLabelTextCount] = {T::CardCaption1, T::CardCaption2, T::CardCaption3,
                                                       T::CardCaption4, T::CardCaption5, "E-MAIL(&E)",
                                                       "URL(&U)",       T::DiscCaption8, T::DiscCaption9};
    // An index outside the nine fields gives an empty caption instead of reading past either
    // table.
    if (k < 0 || k >= kLabelTextCount) return "";
    return card ? kCard[k] : kDisc[k];
}

// For count 2, both -1 and 2 become 0. With count 0 every n becomes 0, so callers must still check
// the list before indexing it.
int ClampIndex(int n, int count) { return n < 0 || n >= count ? 0 : n; }

void LabelInfoModel::SetLabelInfo(const CLabelInfoData* const* infos, int count, int n) {
    labelIndex = ClampIndex(n, count);
    initial = CLabelInfoData();
    // A null list, a non-positive count or a null entry leaves the default record. Otherwise
    // labelIndex is already inside [0, count).
    if (infos && count > 0 && infos[labelIndex]) initial = *infos[labelIndex];
    // texts is the editable copy, while initial keeps the whole record it came from, kind
    // included.
    for (int k = 0; k < kLabelTextCount; ++k) texts[k] = initial.Text(k).Text();
}

// Only the nine texts are assigned, so every other member of target keeps its value.
void LabelInfoModel::GetLabelInfo(CLabelInfoData& target) const {
    for (int k = 0; k < kLabelTextCount; ++k) {
        const std::string text = LimitText(texts[k], MaxTextBytes());
        target.Text(k).Assign(text.c_str());
    }
}

void LabelInfoModel::FindFieldUse(VQ::FStroke::Basis* textVectors) {
    for (int k = 0; k < kLabelTextCount; ++k)
        unused[k] = !textVectors || !VQ::FStroke::HasUnitNamed(textVectors, kFieldKeys[k]);
}

void LabelInfoModel::ApplyDiscTitles(const std::vector<DiscTitlePair>& pairs,
                                     std::string (&fields)[kLabelTextCount]) {
    // Fields form the outer loop and pairs the inner one, so the last pair naming a field wins.
    // Targets outside 1-9, such as 0, 12 or -1, match no field.
    for (int k = 1; k <= kLabelTextCount; ++k)
        for (const DiscTitlePair& pair : pairs)
            if (pair.target == k) fields[k - 1] = LimitText(pair.text, MaxTextBytes());
}

std::string LabelInfoModel::EditingCaption(const std::string& partName, int index) {
    // The part name is capped at 256 bytes on a character boundary before it is formatted into the
    // 512-byte buffer. The label number is shown 1-based.
    const std::string name = LimitText(partName, 256);
    char buffer[512];
    if (name.empty())
        std::snprintf(buffer, sizeof buffer, T::LabelInfoEditingPlain, index + 1);
    else
        std::snprintf(buffer, sizeof buffer, T::LabelInfoEditing, name.c_str(), index + 1);
    return buffer;
}

void CopyLabelModel::SetLabelInfos(const CLabelInfoData* const* infos, int count, int n) {
    copies.clear();
    // A null entry becomes an empty record so that copy positions stay equal to list positions. A
    // null list leaves no copies.
    for (int i = 0; infos && i < count; ++i) copies.push_back(infos[i] ? *infos[i] : CLabelInfoData());
    // current is clamped to 0 even when there are no copies, and the check on the next line then
    // leaves every text empty.
    current = ClampIndex(n, count);
    for (int k = 0; k < kLabelTextCount; ++k)
        texts[k] = current < Count() ? copies[current].Text(k).Text() : std::string();
}

void CopyLabelModel::Select(int n) {
    // The shown texts are saved into the copy being left, so returning to that label shows its
    // edits. Only copies change, never the caller's records.
    if (current >= 0 && current < Count())
        for (int k = 0; k < kLabelTextCount; ++k) copies[current].Text(k).Assign(texts[k].c_str());
    current = n;
    // An out-of-range index is kept, but the texts stay as they were. While current is outside the
    // copies, the next Select saves nothing back.
    if (current < 0 || current >= Count()) return;
    for (int k = 0; k < kLabelTextCount; ++k) texts[k] = copies[current].Text(k).Text();
}

Corner CascadeCorner(Corner own, Corner opener, int width, int height, int screenWidth, int screenHeight) {
    Corner at = own;
    // The comparisons are strict, so the dialog cascades only when both axes are within 31 pixels.
    // For example, own (131,69) against opener (100,100) moves to (132,132).
    if (own.x > opener.x - 32 && own.x < opener.x + 32 && own.y > opener.y - 32 && own.y < opener.y + 32)
        at = {opener.x + 32, opener.y + 32};
    // The right and bottom edges are clamped before the left and top ones, so a dialog larger than
    // the screen ends at 0. For example, 1732 + 320 > 1920 gives x = 1600.
    if (at.x + width > screenWidth) at.x = screenWidth - width;
    if (at.x < 0) at.x = 0;
    if (at.y + height > screenHeight) at.y = screenHeight - height;
    if (at.y < 0) at.y = 0;
    return at;
}

std::string InsertFieldModel::Caption(int i) const {
    if (i < 0 || i >= FieldCount()) return {};
    // The captions come from a freshly built record on every call, not from the source pointers.
    if (source == SystemInfo) {
        CSystemInfoData captions;
        captions.SetCaptions();
        return captions.Text(i).Text();
    }
    CLabelInfoData captions;
    captions.SetCaptions(0);
    return captions.Text(i).Text();
}

std::string InsertFieldModel::Key(int i) const {
    if (i < 0 || i >= FieldCount()) return {};
    if (source == SystemInfo) {
        CSystemInfoData keys;
        keys.SetFieldKeys();
        return keys.Text(i).Text();
    }
    // Label keys come from the same keyword table that FindFieldUse looks for.
    return kFieldKeys[i];
}

std::string InsertFieldModel::Value(int i) const {
    if (i < 0 || i >= FieldCount()) return {};
    if (source == SystemInfo) return systemInfo ? systemInfo->Text(i).Text() : std::string();
    return labelInfo ? labelInfo->Text(i).Text() : std::string();
}

Corner InsertFieldModel::NextPosition(int width, int height) {
    const int w2 = width / 2, h2 = height / 2;
    // Each point is offset from the layer centre by 12 px per column plus row in x and by 24 px
    // per row in y.
    const Corner at{w2 + 12 * (column + row), h2 + 24 * row};
    ++row;
    const int wLimit = (3 * width) / 4, hLimit = (3 * height) / 4;
    // When the next row would pass three quarters of the layer, row becomes 1 - row and the column
    // advances. On 1000x1000, row 11 gives y = 764 > 750, so row becomes -10 and column becomes 1,
    // and the next point is (392,260).
    if (h2 + 24 * row > hLimit || w2 + 12 * (column + row) > wLimit) {
        row = 1 - row;
        ++column;
    }
    // If even the new column passes the width limit, the column folds back to 1 - column.
    if (w2 + 12 * (column + row) > wLimit) column = 1 - column;
    return at;
}

}  // namespace label_texts
