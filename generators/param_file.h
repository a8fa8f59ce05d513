#pragma once
// Named parameter files: profile-form text holding typed values in numbered
// sections ("Header" with Description, System, NoDisp and SecNum; then
// "Section0000"... each with KeyNum, Check - one type digit per key - and
// "Key0000"...). The dialogs save and load their settings in them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VQ {

struct ParamValue {
    enum Type : int { kLong = 0, kDouble = 1, kString = 2 };
    Type type = kLong;
    std::int32_t longValue = 0;
    double doubleValue = 0.0;
    std::string stringValue;  // CP932

    static ParamValue Long(std::int32_t v) { return {kLong, v, 0.0, {}}; }
    static ParamValue Double(double v) { return {kDouble, 0, v, {}}; }
    static ParamValue String(std::string v) { return {kString, 0, 0.0, std::move(v)}; }
};
using ParamSet = std::vector<ParamValue>;

// The decimal reads of the profile values: blanks, an optional sign, digits
// up to the first other character; no digits give 0.
std::int32_t ParseParamLong(std::string_view text);
double ParseParamDouble(std::string_view text);
// "%.15g" without regard to the locale.
std::string FormatParamDouble(double value);

class ParamFile {
public:
    // Sections beyond this, or keys beyond this in one section, are refused
    // on reading rather than allocated.
    static constexpr std::int32_t kMaxSections = 4096;
    static constexpr std::int32_t kMaxKeys = 4096;
    // Parameter files are a few kilobytes; larger ones are refused.
    static constexpr std::size_t kMaxFileBytes = 4u << 20;

    std::int32_t sectionCount = 0;
    std::string description;  // CP932
    bool system = false;
    bool noDisplay = false;
    std::vector<ParamSet> package;

    // system path; false when missing, a folder, or not a whole file (the
    // package then keeps the sets read so far, the failing one included).
    bool Read(const std::string& systemPath);
    // The same from the file's text.
    bool Parse(std::string_view text);
    // Replaces the file as a whole; false when it names a folder or the
    // write failed (the old file stays).
    bool Write(const std::string& systemPath) const;
    // The file text Write stores.
    std::string Text() const;
    // Reads the header only: false when the file cannot be read.
    static bool ReadHeaderFlags(const std::string& systemPath, bool& system, bool& noDisplay);
    // Rewrites one section of an existing file from a set, the rest of the
    // file unchanged; false when the file is missing, a folder, unreadable
    // or could not be replaced.
    static bool WriteSection(const std::string& systemPath, std::int32_t index, const ParamSet& set);
};

// What a file written for one purpose holds: a section whose key at each
// index has the expected value. The file dialog names files by the checks
// they pass.
struct ParamCheck {
    std::string name;  // CP932
    std::vector<ParamValue> values;
    std::vector<std::int32_t> keyIndexes;

    void AddLong(std::int32_t keyIndex, std::int32_t value) {
        values.push_back(ParamValue::Long(value));
        keyIndexes.push_back(keyIndex);
    }
    // A check without values passes every file.
    bool Passes(const ParamFile& file) const;
};

// The label of a file: the name of the one check it passes, noMatch when it
// passes none and several when it passes more.
std::string ParamFileLabel(const ParamFile& file, const std::vector<ParamCheck>& checks, const std::string& noMatch,
                           const std::string& several);

}  // namespace VQ
