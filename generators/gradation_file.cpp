/*
 * Converts gradation records to and from profile-form text and reads that text from disk.
 * WriteGradationFile emits a Header with the description, optional flags and SecNum, then one
 * numbered section per in-use record holding KeyNum, Check and the Key values from SectionValues.
 * ParseGradationFile reads such text back into plain value lists, and RecordFromValues turns one
 * list into a record. ReadGradationFile joins a size-limited read of a system path to the parse,
 * and both sides build names with Numbered.
 */
#include "generators/gradation_file.h"

#include <cstdio>

#include "generators/gradation_file_texts.h"
#include "generators/profile_sections.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/ini_file.h"
#include "platform/win_path.h"

namespace VQ {

const char* GradationFileDescription() { return Texts::GradFileDescription; }

namespace gradation_file {

// Pads the index to at least four digits: ("Section", 7) gives "Section0007", while 12345 keeps
// all five digits.
std::string Numbered(const char* word, std::int32_t index) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%04d", word, static_cast<int>(index));
    return buffer;
}

// Lines end in CR LF; an empty value still writes "Key=", so the key exists for readers that test
// only for presence.
void Line(std::string& out, std::string_view key, std::string_view value) {
    out.append(key).append("=").append(value).append("\r\n");
}

}  // namespace gradation_file

bool ParseGradationFile(std::string_view text, GradationFileData& out) {
    using namespace gradation_file;
    // Resets the result so nothing from an earlier parse stays in it.
    out = {};
    // Uses the same byte cap as the profile reader, so oversized text fails before any scanning.
    if (text.size() > platform::IniFile::kMaxFileBytes) return false;
    const ProfileSections sections = ReadProfileSections(text);
    auto header = sections.find("HEADER");
    if (header == sections.end()) return false;
    if (const std::string* d = FindProfileKey(header->second, "DESCRIPTION")) out.description = *d;
    const std::string* secNum = FindProfileKey(header->second, "SECNUM");
    if (!secNum) return false;
    // An unreadable count falls back to -1 and so fails the range check below.
    const int count = platform::ParseProfileInt(*secNum, -1);
    // Each counted section must be present, which also bounds the count.
    if (count < 0 || static_cast<size_t>(count) > sections.size()) return false;
    out.sections.reserve(static_cast<size_t>(count));
    for (int s = 0; s < count; ++s) {
        auto section = sections.find(ProfileName(Numbered("Section", s)));
        if (section == sections.end()) return false;
        const ProfileKeys& keys = section->second;
        const std::string* keyNum = FindProfileKey(keys, "KEYNUM");
        if (!keyNum) return false;
        const int n = platform::ParseProfileInt(*keyNum, -1);
        // KeyNum can be no larger than the number of keys in the section, so a huge KeyNum fails
        // before the reserve.
        if (n < 0 || static_cast<size_t>(n) > keys.size()) return false;
        std::vector<std::int32_t> values;
        values.reserve(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            const std::string* value = FindProfileKey(keys, Numbered("Key", k));
            if (!value) return false;
            // A key that is present but not numeric becomes 0 rather than failing the parse.
            values.push_back(platform::ParseProfileInt(*value, 0));
        }
        out.sections.push_back(std::move(values));
    }
    return true;
}

std::string WriteGradationFile(const GradationRecordArray& list, bool systemFlags) {
    using namespace gradation_file;
    // Counts in-use records first so that SecNum equals the number of sections written below.
    std::int32_t inUse = 0;
    for (const GradationRecord& r : list) inUse += r.inUse != 0;
    std::string out = "[Header]\r\n";
    Line(out, "Description", Texts::GradFileDescription);
    if (systemFlags) {
        Line(out, "System", "");
        Line(out, "NoDisp", "");
    }
    Line(out, "SecNum", std::to_string(inUse));
    // Counts only written sections, so names have no gaps: records in use at list positions 0, 2
    // and 3 become Section0000 to Section0002.
    std::int32_t index = 0;
    for (const GradationRecord& r : list) {
        if (!r.inUse) continue;
        const std::vector<std::int32_t> values = SectionValues(r);
        out.append("[").append(Numbered("Section", index++)).append("]\r\n");
        Line(out, "KeyNum", std::to_string(values.size()));
        // One '0' type digit per key, the form ParamFile's Check parsing expects.
        Line(out, "Check", std::string(values.size(), '0'));
        for (size_t k = 0; k < values.size(); ++k)
            Line(out, Numbered("Key", static_cast<std::int32_t>(k)), std::to_string(values[k]));
    }
    return out;
}

// Four header values plus five per stop: three stops give 4 + 15 = 19 values.
std::vector<std::int32_t> SectionValues(const GradationRecord& record) {
    std::vector<std::int32_t> values = {record.editorType, record.subKind, record.param1, record.param2};
    values.reserve(4 + 5 * static_cast<std::size_t>(record.stops.Count()));
    for (const GradStop& s : record.stops) values.insert(values.end(), {s.red, s.green, s.blue, s.reserved, s.position});
    return values;
}

bool RecordFromValues(const std::vector<std::int32_t>& values, GradationRecord& record) {
    // With fewer than four values the record is left untouched.
    if (values.size() < 4) return false;
    // A fresh record starts with four white stops; those are cleared below so that only the file's
    // stops remain.
    record = GradationRecord(kGradationTag);
    record.editorType = values[0];
    record.subKind = values[1];
    record.param1 = values[2];
    record.param2 = values[3];
    // The preview step is not stored in the file, so every read record draws every pixel.
    record.previewStep = 1;
    record.inUse = 1;
    record.stops.RemoveAll();
    // Leftover values that do not fill a whole stop are dropped: 21 values give (21 - 4) / 5 = 3
    // stops. Exactly four values give a record with no stops.
    const size_t stopCount = (values.size() - 4) / 5;
    record.stops.Reserve(static_cast<std::int32_t>(stopCount));
    for (size_t k = 0; k < stopCount; ++k) {
        const std::int32_t* v = values.data() + 4 + 5 * k;
        GradStop stop;
        // The casts keep the low 16 bits: a stored 70000 becomes 4464.
        stop.red = static_cast<std::uint16_t>(v[0]);
        stop.green = static_cast<std::uint16_t>(v[1]);
        stop.blue = static_cast<std::uint16_t>(v[2]);
        stop.reserved = static_cast<std::uint16_t>(v[3]);
        stop.position = v[4];
        record.stops.Add(stop);
    }
    return true;
}

namespace gradation_file {

// A path with no real-path form returns a default-constructed FileBytes without touching the disk.
platform::FileBytes ReadSystemFile(const std::string& systemPath) {
    const auto real = platform::ToRealPath(systemPath);
    if (!real) return {};
    return platform::ReadFileLimited(*real, platform::IniFile::kMaxFileBytes);
}

}  // namespace gradation_file

bool ReadGradationFile(const std::string& systemPath, GradationFileData& out) {
    const platform::FileBytes bytes = gradation_file::ReadSystemFile(systemPath);
    return bytes.status == platform::ReadStatus::Ok && ParseGradationFile(bytes.bytes, out);
}

platform::ReadStatus GradationFileStatus(const std::string& systemPath) {
    return gradation_file::ReadSystemFile(systemPath).status;
}

std::string GetExecutableFolder() {
    std::string folder = platform::ProgramFolder();
    // An empty folder yields a lone backslash.
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

}  // namespace VQ
