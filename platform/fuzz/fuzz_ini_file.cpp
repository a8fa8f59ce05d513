// Feeds arbitrary bytes to the INI reader and then runs a script of profile
// calls on what it read. The input is pieces ended by NUL: the first is the
// file's text; then each call is one piece whose first byte picks it (bits
// 0-2: the call; bit 3: section null; bit 4: key null; bit 5: value or
// default null) and whose second byte is the buffer size, followed by its
// arguments, one piece each (a list ends at an empty piece).
// Buffers must stay ended and within their size; the text must keep its form
// through writing and reading again; a write must read back as written, a
// deleted key or section must be gone; a call that changes nothing must leave
// the text as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp932.h"
#include "platform/fuzz/fuzz_pieces.h"
#include "platform/ini_file.h"

namespace {

using platform::IniFile;
using platform_fuzz::Pieces;

std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Names and values that no rule of the format touches.
bool IsPlain(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
            return false;
    return true;
}

// A buffer of exactly `size` bytes (none for 0), so that overruns are caught.
std::unique_ptr<char[]> Buffer(std::uint32_t size) {
    return size ? std::unique_ptr<char[]>(new char[size]) : nullptr;
}

void CheckBuffer(const char* buffer, std::uint32_t size, std::uint32_t length) {
    if (size == 0) {
        if (length != 0) std::abort();
        return;
    }
    if (length >= size || buffer[length] != 0) std::abort();
}

std::uint32_t BufferSize(std::uint8_t code) { return code == 255 ? 65536 : code; }

std::string NulList(Pieces& pieces) {
    std::string list;
    for (int i = 0; i < 16; ++i) {
        std::string item = pieces.NextOrEmpty();
        if (item.empty()) break;
        list += item;
        list += '\0';
    }
    list += '\0';
    return list;
}

std::vector<std::string> Lines(Pieces& pieces) {
    std::vector<std::string> lines;
    for (int i = 0; i < 16; ++i) {
        std::string item = pieces.NextOrEmpty();
        if (item.empty()) break;
        lines.push_back(std::move(item));
    }
    return lines;
}

void CheckStable(const IniFile& ini) {
    const std::string text = ini.Serialize();
    if (IniFile(text).Serialize() != text) std::abort();
}

void Run(IniFile& ini, std::uint8_t op, std::uint32_t size, Pieces& pieces) {
    const std::string section = pieces.NextOrEmpty();
    const std::string key = pieces.NextOrEmpty();
    const std::string value = pieces.NextOrEmpty();
    const char* s = op & 8 ? nullptr : section.c_str();
    const char* k = op & 16 ? nullptr : key.c_str();
    const char* v = op & 32 ? nullptr : value.c_str();
    std::unique_ptr<char[]> buffer = Buffer(size);
    switch (op & 7) {
    case 0:
        CheckBuffer(buffer.get(), size, ini.GetString(s, k, v, buffer.get(), size));
        break;
    case 1:
        ini.GetInt(s, k, static_cast<int>(size));
        platform::ParseProfileInt(value, -1);
        break;
    case 2:
        CheckBuffer(buffer.get(), size, ini.GetSection(s, buffer.get(), size));
        break;
    case 3:
        CheckBuffer(buffer.get(), size, ini.GetSectionNames(buffer.get(), size));
        break;
    case 4: {
        if (!ini.WriteString(s, k, v)) {
            // Only a missing section or a refused name or value may fail.
            if (s && ini.LastError() == platform::IniError::None) std::abort();
            break;
        }
        if (!k) {
            for (const std::string& name : ini.SectionNames())
                if (platform::EqualNoCase(name, Trim(section))) std::abort();
        } else if (!v) {
            if (ini.Value(section, key)) std::abort();
            for (const std::string& name : ini.KeyNames(section))
                if (platform::EqualNoCase(name, Trim(key))) std::abort();
        } else if (IsPlain(section) && IsPlain(key) && IsPlain(value) && ini.Value(section, key) != value) {
            std::abort();
        }
        break;
    }
    case 5: {
        const std::string list = NulList(pieces);
        const bool written = ini.WriteSection(s, v ? list.c_str() : nullptr);
        if (written != (s != nullptr) && ini.LastError() == platform::IniError::None) std::abort();
        break;
    }
    case 6:
        ini.Value(section, key);
        ini.KeyNames(section);
        ini.SectionLines(section);
        ini.SectionNames();
        break;
    default:
        if (!ini.WriteSectionLines(section, Lines(pieces))) {
            // Lines or a name that would read back otherwise are refused.
            if (ini.LastError() == platform::IniError::None) std::abort();
        } else if (IsPlain(section)) {
            bool found = false;
            for (const std::string& name : ini.SectionNames()) found = found || platform::EqualNoCase(name, section);
            if (!found) std::abort();
        }
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    Pieces pieces(data, size);
    IniFile ini(pieces.NextOrEmpty());
    CheckStable(ini);
    for (int calls = 0; calls < 64; ++calls) {
        const std::optional<std::string> call = pieces.Next();
        if (!call) break;
        const std::uint8_t op = call->empty() ? 0 : static_cast<std::uint8_t>((*call)[0]);
        const std::uint32_t bufferSize = BufferSize(call->size() > 1 ? static_cast<std::uint8_t>((*call)[1]) : 0);
        const bool changedBefore = ini.Changed();
        const std::string before = ini.Serialize();
        Run(ini, op, bufferSize, pieces);
        if (!changedBefore && !ini.Changed() && ini.Serialize() != before) std::abort();
        CheckStable(ini);
    }
    return 0;
}
