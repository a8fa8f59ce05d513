/*
 * Reads profile text line by line into a map of sections, each a map of keys, under upper-cased
 * names. Lines are trimmed, and blank and ';' lines are skipped. A repeated section is ignored
 * together with its keys, and only the first of a repeated key is kept.
 */
#include "generators/profile_sections.h"

namespace VQ {

namespace {

// '\r' is trimmed only at the end, so lines ending in CRLF lose it before the header and quote
// checks.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

// Only ASCII a-z are changed; every other byte, multibyte text included, stays as it is.
std::string ProfileName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

ProfileSections ReadProfileSections(std::string_view text) {
    ProfileSections sections;
    ProfileKeys* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = TrimBlanks(text.substr(pos, end - pos));
        // With no final newline, pos passes the size and the loop ends.
        pos = end + 1;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header without ']' is skipped, and the lines after it still go to the previous
            // section.
            if (close == std::string_view::npos) continue;
            auto [it, fresh] = sections.try_emplace(ProfileName(TrimBlanks(line.substr(1, close - 1))));
            // A repeated section sets current to null, so its keys are dropped rather than merged
            // into the first.
            current = fresh ? &it->second : nullptr;
            continue;
        }
        const std::size_t eq = line.find('=');
        // Keys before any section, and lines without '=', are dropped.
        if (!current || eq == std::string_view::npos) continue;
        std::string_view value = TrimBlanks(line.substr(eq + 1));
        // "abc" or 'abc' gives abc; a lone quote or "abc' is kept as written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        current->try_emplace(ProfileName(TrimBlanks(line.substr(0, eq))), std::string(value));
    }
    return sections;
}

// The name is upper-cased as the map keeps it, so "Key" and "KEY" both match.
const std::string* FindProfileKey(const ProfileKeys& keys, std::string_view name) {
    const auto it = keys.find(ProfileName(name));
    return it == keys.end() ? nullptr : &it->second;
}

}  // namespace VQ
