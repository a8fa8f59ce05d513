#pragma once
// Serialized property sets of structured-storage files (the summary and
// document-summary streams): a header, section entries, and per section its
// properties (id, type, value bytes) with an optional dictionary. Read
// only; every count, offset and size is checked against the stream's bytes.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VQ {

using FormatId = std::array<std::uint8_t, 16>;

// F29F85E0-4FF9-1068-AB91-08002B27B3D9 and D5CDD502-2E9C-101B-9397-08002B2CF9AE.
extern const FormatId kSummaryInformationId;
extern const FormatId kDocumentSummaryInformationId;

inline constexpr std::uint32_t kPropertyVector = 0x1000;
// A stream larger than this is not read as a property set.
inline constexpr std::size_t kMaxPropertySetBytes = std::size_t{1} << 24;

struct CProperty {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> value;  // the bytes after the type
};

class CPropertySection {
public:
    FormatId formatId{};
    std::uint32_t size = 0;
    std::uint32_t count = 0;
    std::vector<CProperty> properties;
    std::string name;
    std::map<std::string, std::uint32_t> names;

    // Reads the section at start of the stream's bytes; false on any fault.
    bool Read(const std::uint8_t* data, std::size_t bytes, std::size_t start);
    const CProperty* Find(std::uint32_t id) const;
    // Replaces the value of an existing id, else appends a property.
    void Set(std::uint32_t id, std::uint32_t type, const std::vector<std::uint8_t>& value);
    // Sets a string (type 30): count (length + 1) and the text with its zero.
    void SetString(std::uint32_t id, const std::string& text);
    // The value of an id: for counted types the data after the count, for
    // 65, 70 and 75 from the count on; null when absent.
    const std::uint8_t* Value(std::uint32_t id, std::size_t* size) const;
};

class CPropertySet {
public:
    std::uint16_t byteOrder = 0xFFFE;
    std::uint16_t formatVersion = 0;
    std::uint32_t osVersion = 0x00020000;
    FormatId classId{};
    std::vector<CPropertySection> sections;

    // Reads a whole stream; false on any fault (what was read stays).
    bool Read(const std::uint8_t* data, std::size_t bytes);
    CPropertySection* Find(const FormatId& id);
    // The section of that id, added when absent.
    CPropertySection* Add(const FormatId& id);
};

}  // namespace VQ
