// Feeds arbitrary bytes to the CP932 conversions both ways and to the
// lead-aware helpers. The whole input is taken as CP932 text and as UTF-8
// text; its two halves are compared without case.
// Conversions never fail and give well-formed output; a strict conversion
// that succeeds agrees with the lenient one; text that decodes exactly
// encodes back exactly, and after one round stays the same; searches report
// only character starts; case-blind comparison is antisymmetric and blind to
// the case mappings.
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cp932.h"

namespace {

using namespace platform;

bool IsWellFormedUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8CharLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool IsCharStart(std::string_view s, std::size_t pos) {
    std::size_t i = 0;
    while (i < pos) i += Cp932CharLength(s, i);
    return i == pos;
}

void CheckConversions(std::string_view text) {
    const std::string utf8 = Cp932ToUtf8(text);
    if (!IsWellFormedUtf8(utf8)) std::abort();
    if (const std::optional<std::string> strict = Cp932ToUtf8Strict(text)) {
        if (*strict != utf8) std::abort();
        const std::optional<std::string> back = Utf8ToCp932Strict(*strict);
        if (!back) std::abort();
        if (Cp932ToUtf8Strict(*back) != strict) std::abort();
    }
    const std::string cp932 = Utf8ToCp932(text);
    if (!Cp932ToUtf8Strict(cp932)) std::abort();
    if (const std::optional<std::string> strict = Utf8ToCp932Strict(text)) {
        if (*strict != cp932) std::abort();
    } else if (IsWellFormedUtf8(text) && cp932.find('?') == std::string::npos) {
        std::abort();  // only characters CP932 lacks make the strict form fail
    }
}

void CheckSearches(std::string_view text) {
    for (char c : {'\\', ']', '=', '\x5C', '@', '|'}) {
        const std::size_t first = FindCp932Char(text, c);
        const std::size_t last = FindLastCp932Char(text, c);
        if ((first == std::string_view::npos) != (last == std::string_view::npos)) std::abort();
        if (first == std::string_view::npos) continue;
        if (text[first] != c || text[last] != c || last < first) std::abort();
        if (!IsCharStart(text, first) || !IsCharStart(text, last)) std::abort();
        if (FindCp932Char(text, c, first + 1) == first) std::abort();
    }
}

void CheckComparison(std::string_view a, std::string_view b) {
    const std::strong_ordering ab = CompareNoCase(a, b), ba = CompareNoCase(b, a);
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) std::abort();
    if (EqualNoCase(a, b) != (ab == 0)) std::abort();
    if (!EqualNoCase(a, ToUpperAscii(a)) || !EqualNoCase(a, ToLowerAscii(a))) std::abort();
    if (ToUpperAscii(a).size() != a.size() || ToLowerAscii(ToUpperAscii(a)) != ToLowerAscii(a)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckConversions(text);
    CheckSearches(text);
    CheckComparison(text.substr(0, size / 2), text.substr(size / 2));
    return 0;
}
