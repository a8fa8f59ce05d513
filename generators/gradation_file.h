#pragma once
// Gradation files (".VGR"): profile-form text whose sections each hold one
// gradation as 4 + 5 x stops 32-bit values.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generators/gradation_record.h"
#include "platform/atomic_file.h"

namespace VQ {

// The Description of every gradation file, CP932.
const char* GradationFileDescription();

// A file's header and values as read; every count was checked against what
// the text holds.
struct GradationFileData {
    std::string description;  // CP932
    std::vector<std::vector<std::int32_t>> sections;
};

// False (nothing read) for text that is not a whole parameter file: no
// "SecNum", a section or "KeyNum" missing, a count out of range or a value
// key missing.
bool ParseGradationFile(std::string_view text, GradationFileData& out);

// Reads and parses the file at a system path; false when it cannot be read
// or is no whole parameter file.
bool ReadGradationFile(const std::string& systemPath, GradationFileData& out);
// How reading the file at a system path goes: NotFound when there is none.
platform::ReadStatus GradationFileStatus(const std::string& systemPath);

// The file text of the in-use records in list order, sections numbered
// without gaps. systemFlags adds the empty "System" and "NoDisp" keys.
std::string WriteGradationFile(const GradationRecordArray& list, bool systemFlags);

// A record's section values: editor type, sub-kind, both parameters, then
// red, green, blue, fourth value and position of every stop.
std::vector<std::int32_t> SectionValues(const GradationRecord& record);

// One record of a section's values; false for a section of fewer than four
// values, which holds no gradation.
bool RecordFromValues(const std::vector<std::int32_t>& values, GradationRecord& record);

// The executable's folder with a trailing backslash (system path).
std::string GetExecutableFolder();

}  // namespace VQ
