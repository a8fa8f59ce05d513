/*
 * Formats and compares CP932 text byte by byte. FormatSheetText puts already formatted arguments
 * into a pattern, and CompareTextNoCase orders two texts with ASCII letters folded. Both treat a
 * lead byte and the byte after it as one unit, so a trailing byte is never read as '%' or as a
 * letter.
 */
#include "sheets/sheet_messages.h"

#include <algorithm>

#include "platform/c_number.h"
#include "sheets/sheet_text_file.h"

// Each placeholder takes the next argument in order. A placeholder left over after the arguments
// run out vanishes, and extra arguments are ignored. For example, "%d of %s" with {"3", "5"} gives
// "3 of 5". A null pattern gives an empty result.
std::string FormatSheetText(const char* pattern, std::initializer_list<std::string> args) {
    std::string out;
    auto next = args.begin();
    const std::string_view p(pattern ? pattern : "");
    for (size_t i = 0; i < p.size(); ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (SheetTextFile::IsLeadByte(c) && i + 1 < p.size()) {
            out += p.substr(i, 2);
            ++i;
            continue;
        }
        if (c == '%' && (p.substr(i, 2) == "%s" || p.substr(i, 2) == "%d" || p.substr(i, 4) == "%.1f")) {
            if (next != args.end()) out += *next++;
            // The loop's own ++i adds one more step, so "%.1f" skips 4 bytes in all and "%s" or
            // "%d" skips 2.
            i += p[i + 1] == '.' ? 3 : 1;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string FormatOneDecimal(float value) { return platform::FormatFixed(value, 1); }

int CompareTextNoCase(std::string_view a, std::string_view b) {
    const auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; };
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        // Two-byte characters count only when both texts share the lead byte; their trail bytes
        // compare unfolded. A lead byte in the last compared position is compared as a single
        // byte.
        if (SheetTextFile::IsLeadByte(ca) && ca == cb && i + 1 < n) {
            const auto ta = static_cast<unsigned char>(a[i + 1]);
            const auto tb = static_cast<unsigned char>(b[i + 1]);
            if (ta != tb) return ta < tb ? -1 : 1;
            ++i;
            continue;
        }
        if (fold(ca) != fold(cb)) return fold(ca) < fold(cb) ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter one sorts first: "AB" against "abc"
    // gives -1.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}
