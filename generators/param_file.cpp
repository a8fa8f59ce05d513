#include "generators/param_file.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/ini_file.h"
#include "platform/win_path.h"

namespace VQ {

namespace {

constexpr char kHeader[] = "Header";
constexpr std::size_t kMaxStringBytes = 1023;

std::string Numbered(const char* stem, std::size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%04zu", stem, index);
    return name;
}

bool IsFolder(const std::string& systemPath) {
    const std::optional<std::string> real = platform::ToRealPath(systemPath);
    std::error_code ec;
    return real && std::filesystem::is_directory(*real, ec);
}

// The number part of a profile value: blanks, sign and what follows.
std::string_view NumberText(std::string_view text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    return text.substr(i);
}

bool ReadValue(const platform::IniFile& ini, const std::string& section, std::size_t key, ParamValue& value) {
    const std::optional<std::string> text = ini.Value(section, Numbered("Key", key));
    if (!text) return false;
    switch (value.type) {
        case ParamValue::kLong: value.longValue = ParseParamLong(*text); break;
        case ParamValue::kDouble: value.doubleValue = ParseParamDouble(*text); break;
        case ParamValue::kString: value.stringValue = text->substr(0, kMaxStringBytes); break;
    }
    return true;
}

// lowerName: the key in lower case.
bool HeaderHasKey(const platform::IniFile& ini, std::string_view lowerName) {
    for (const std::string& k : ini.KeyNames(kHeader)) {
        std::string lower;
        for (char c : k) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == lowerName) return true;
    }
    return false;
}

std::string ValueText(const ParamValue& v) {
    switch (v.type) {
        case ParamValue::kLong: return std::to_string(v.longValue);
        case ParamValue::kDouble: return FormatParamDouble(v.doubleValue);
        case ParamValue::kString: return v.stringValue;
    }
    return {};
}

}  // namespace

std::int32_t ParseParamLong(std::string_view text) {
    bool negative = false;
    const std::string_view digits = NumberText(text, negative);
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        value = value * 10u + static_cast<std::uint32_t>(c - '0');  // wraps as the 32-bit read does
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

double ParseParamDouble(std::string_view text) {
    bool negative = false;
    const std::string_view rest = NumberText(text, negative);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc() && ec != std::errc::result_out_of_range) return 0.0;
    static_cast<void>(end);
    return negative ? -value : value;
}

std::string FormatParamDouble(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

bool ParamFile::Read(const std::string& systemPath) {
    if (IsFolder(systemPath)) return false;
    platform::IniFile ini;
    if (ini.Load(systemPath) != platform::ReadStatus::Ok) return false;
    sectionCount = ini.GetInt(kHeader, "SecNum", 0);
    system = HeaderHasKey(ini, "system");
    noDisplay = HeaderHasKey(ini, "nodisp");
    description = ini.Value(kHeader, "Description").value_or(std::string()).substr(0, kMaxStringBytes);
    package.clear();
    if (sectionCount < 0 || sectionCount > kMaxSections) return false;
    for (std::int32_t i = 0; i < sectionCount; ++i) {
        package.emplace_back();
        const std::string section = Numbered("Section", static_cast<std::size_t>(i));
        const std::int32_t keys = ini.GetInt(section.c_str(), "KeyNum", -1);
        if (keys < 0 || keys > kMaxKeys) return false;
        // A missing type list stands as the reader's default text, whose
        // letters count as integers.
        std::string check = ini.Value(section, "Check").value_or("PROFILE_ERROR_STRING");
        if (!ini.Value(section, "Check") && check.size() > static_cast<std::size_t>(keys))
            check.resize(static_cast<std::size_t>(keys));
        if (check.size() != static_cast<std::size_t>(keys)) return false;
        ParamSet& set = package.back();
        for (std::size_t j = 0; j < check.size(); ++j) {
            const int type = check[j] >= '0' && check[j] <= '9' ? check[j] - '0' : 0;
            if (type > ParamValue::kString) return false;
            set.push_back(ParamValue{static_cast<ParamValue::Type>(type), 0, 0.0, {}});
            if (!ReadValue(ini, section, j, set.back())) return false;
        }
    }
    return true;
}

std::string ParamFile::Text() const {
    platform::IniFile ini;
    ini.WriteValue(kHeader, "Description", description);
    if (system) ini.WriteValue(kHeader, "System", "");
    if (noDisplay) ini.WriteValue(kHeader, "NoDisp", "");
    ini.WriteValue(kHeader, "SecNum", std::to_string(package.size()));
    for (std::size_t i = 0; i < package.size(); ++i) {
        const std::string section = Numbered("Section", i);
        const ParamSet& set = package[i];
        std::string check;
        for (const ParamValue& v : set) check += static_cast<char>('0' + v.type);
        ini.WriteValue(section, "KeyNum", std::to_string(set.size()));
        ini.WriteValue(section, "Check", check);
        for (std::size_t j = 0; j < set.size(); ++j) ini.WriteValue(section, Numbered("Key", j), ValueText(set[j]));
    }
    return ini.Serialize();
}

bool ParamFile::Write(const std::string& systemPath) const {
    if (IsFolder(systemPath)) return false;
    platform::IniFile ini(Text());
    return ini.Save(systemPath) == platform::IniError::None;
}

bool ParamFile::ReadHeaderFlags(const std::string& systemPath, bool& systemFlag, bool& noDisplayFlag) {
    if (IsFolder(systemPath)) return false;
    platform::IniFile ini;
    if (ini.Load(systemPath) != platform::ReadStatus::Ok) return false;
    systemFlag = HeaderHasKey(ini, "system");
    noDisplayFlag = HeaderHasKey(ini, "nodisp");
    return true;
}

}  // namespace VQ
