/*
 * Prepares disc and server text for the disc-title file. DiscTextToUtf8 keeps valid UTF-8 whole,
 * else valid CP932 whole, else decides character by character. DiscTitleFileBytes cuts every line
 * at a CP932 character boundary so that no line exceeds kDiscTitleMaxLine.
 */
#include "platform/disc_title_file.h"

#include "platform/cp932.h"

namespace platform {

namespace {

bool IsUtf8(std::string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t n = Utf8CharLength(s, at);
        // A length of 0 marks a byte that starts no valid UTF-8 sequence.
        if (n == 0) return false;
        at += n;
    }
    return true;
}

// The longest prefix of at most room bytes that ends on a character boundary.
std::size_t WholeCharacters(std::string_view s, std::size_t room) {
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t n = Cp932CharLength(s, at);
        // Stops before a character that would cross room, so a double-byte character is never
        // split.
        if (at + n > room) break;
        at += n;
    }
    return at;
}

}  // namespace

std::string DiscTextToUtf8(std::string_view raw) {
    if (IsUtf8(raw)) return std::string(raw);
    if (auto whole = Cp932ToUtf8Strict(raw)) return *whole;
    std::string out;
    for (std::size_t at = 0; at < raw.size();) {
        std::size_t n = Utf8CharLength(raw, at);
        if (n > 0) {
            out.append(raw.substr(at, n));
        } else if (auto one = Cp932ToUtf8Strict(raw.substr(at, n = Cp932CharLength(raw, at)))) {
            out += *one;
        } else {
            // Neither encoding fits: one '?' for the byte, and the scan moves on by one.
            out += '?';
            n = 1;
        }
        at += n;
    }
    return out;
}

std::string DiscTextToCp932(std::string_view raw) { return Utf8ToCp932(DiscTextToUtf8(raw)); }

std::string DiscTitleFileBytes(std::string_view discTitle, const std::vector<std::string>& trackTitles) {
    std::string bytes;
    const std::string_view dtitle = "DTITLE=";
    // do-while, so an empty disc title still writes one "DTITLE=" line. Each line holds at most
    // 1023 - 7 = 1016 bytes: a 2500-byte single-byte title becomes lines of 1016, 1016 and 468.
    do {
        const std::size_t take = WholeCharacters(discTitle, kDiscTitleMaxLine - dtitle.size());
        bytes.append(dtitle).append(discTitle.substr(0, take)).append("\r\n");
        discTitle.remove_prefix(take);
    } while (!discTitle.empty());
    for (std::size_t n = 0; n < trackTitles.size(); ++n) {
        const std::string key = "TTITLE" + std::to_string(n) + "=";
        const std::string_view title = trackTitles[n];
        // Room shrinks as the key grows: "TTITLE10=" is 9 bytes, leaving 1014.
        bytes.append(key).append(title.substr(0, WholeCharacters(title, kDiscTitleMaxLine - key.size()))).append("\r\n");
    }
    return bytes;
}

}  // namespace platform
