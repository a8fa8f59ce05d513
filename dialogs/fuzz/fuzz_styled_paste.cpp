// Feeds any bytes to the styled text box as plain text that another program
// put on the clipboard. The first byte sets how many characters the box
// already holds (up to 255, more than a user can type), the second where the
// selection that the paste replaces starts; the rest is the clipboard text.
// The paste reads no byte past the text, inserts no control character and
// no broken double-byte character, and never fills the box past 200.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "dialogs/styled_char_edit.h"
#include "platform/cp932.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    dialogs::StyledCharEditModel model;
    VQ::Array<CharStyle> held;
    for (int i = 0; i < data[0]; ++i) {
        CharStyle c;
        c.Reset();
        c.code = 'a';
        held.Add(c);
    }
    model.SetChars(held);
    model.SetSel(data[1] % (data[0] + 1), -1, false);
    const std::int32_t before = model.Count();
    // A copy of exactly the text's length: a read past it is caught.
    const std::vector<char> clipboard(data + 2, data + size);
    model.PastePlain(std::string_view(clipboard.data(), clipboard.size()));

    // A box fuller than the limit (from a file) only loses characters.
    const std::int32_t limit = std::max(before, dialogs::StyledCharEditModel::kMaxChars);
    if (model.Count() > limit) std::abort();
    std::int32_t inserted = 0;
    for (const CharStyle& c : model.Text().chars) {
        if (c.code < 32) std::abort();
        if (c.code > 0xFF && !platform::IsLeadByte(static_cast<unsigned char>(c.code >> 8))) std::abort();
        if (c.code <= 0xFF && platform::IsLeadByte(static_cast<unsigned char>(c.code))) std::abort();
        inserted += c.code != 'a';
    }
    if (inserted > static_cast<std::int32_t>(clipboard.size())) std::abort();
    // An empty text leaves the selection; anything else ends with the caret.
    const bool empty = clipboard.empty() || clipboard[0] == '\0';
    if ((!empty && model.Text().start != model.Text().end) || model.Text().start > model.Count() ||
        model.Text().end > model.Count())
        std::abort();
    // What the box holds copies out as text without a zero byte.
    model.SelectAll();
    const std::string copied = model.Copy();
    if (copied.find('\0') != std::string::npos) std::abort();
    return 0;
}
