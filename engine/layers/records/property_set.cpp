/*
 * Parses serialized property-set streams into a CPropertySet, which holds the header fields and a
 * list of CPropertySection objects, each holding CProperty values and a dictionary of names.
 * CPropertySet::Read walks the header and its 20-byte section entries, then hands each offset to
 * CPropertySection::Read. That walks the section's 8-byte property entries and passes each one to
 * ReadProperty, or to ReadDictionary for id 0. ElementBytes sizes every element, so each step is
 * checked against a byte limit before anything is read. After reading, Set, SetString and Add edit
 * the sections in memory.
 */
#include "engine/layers/records/property_set.h"

#include <algorithm>
#include <cstring>

namespace VQ {

const FormatId kSummaryInformationId = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                        0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
const FormatId kDocumentSummaryInformationId = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

namespace {

// Properties a section may hold and dictionary entries it may name.
constexpr std::uint32_t kMaxEntries = 1u << 16;

// Reads four bytes through memcpy, so p need not be aligned; the value comes out in host byte
// order.
std::uint32_t U32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// These are the types whose element starts with a four-byte byte count, which ElementBytes adds to
// the four; type 31 counts two-byte units and is handled apart.
bool IsCounted(std::uint32_t type) {
    return type == 8 || type == 30 || (type >= 65 && type <= 71) || (type >= 73 && type <= 75);
}

// Bytes one element of the type takes at p (at most left bytes); false for
// an unknown type or an element beyond the data.
bool ElementBytes(std::uint32_t type, const std::uint8_t* p, std::size_t left, std::size_t* bytes) {
    std::size_t n = 0;
    switch (type) {
    case 0:
    case 12: n = 0; break;
    case 2:
    case 11: n = 2; break;
    case 3:
    case 4: n = 4; break;
    case 5:
    case 6:
    case 7:
    case 20:
    case 64: n = 8; break;
    case 72: n = 16; break;
    // Type 31 counts two-byte units: a count of 3 takes 4 + 3 * 2 = 10 bytes.
    case 31:
        if (left < 4) return false;
        n = 4 + std::size_t{U32(p)} * 2;
        break;
    // Other counted types count bytes: a count of 4 takes 8 bytes, as the title in the test does.
    default:
        if (!IsCounted(type)) return false;
        if (left < 4) return false;
        n = 4 + std::size_t{U32(p)};
        break;
    }
    // This one check catches fixed sizes and counted sizes alike when they run past the data.
    if (n > left) return false;
    *bytes = n;
    return true;
}

// Reads the property at offset at, bounded by bytes (the section's end). It stores in value
// everything after the type, so a vector keeps its count too: two type-3 elements give 4 + 2 * 4 =
// 12 bytes.
bool ReadProperty(const std::uint8_t* data, std::size_t bytes, std::size_t at, CProperty& out) {
    if (at > bytes || bytes - at < 4) return false;
    out.type = U32(data + at);
    const std::size_t start = at + 4;
    std::size_t pos = start;
    // The vector flag is cleared so that each element is sized by its base type.
    const std::uint32_t base = out.type & ~kPropertyVector;
    std::uint64_t elements = 1;
    if (out.type & kPropertyVector) {
        if (bytes - pos < 4) return false;
        elements = U32(data + pos);
        pos += 4;
        // Every element but those of type 0 and 12 takes a byte at least.
        if (base != 0 && base != 12 && elements > bytes - pos) return false;
        // Elements of types 0 and 12 take no bytes, so the byte check above cannot bound them and
        // the loop is capped at kMaxEntries instead.
        if ((base == 0 || base == 12) && elements > kMaxEntries) return false;
    }
    for (std::uint64_t i = 0; i < elements; ++i) {
        std::size_t n = 0;
        // An element's size may depend on its own count, so the walk is sequential and stops at
        // the first element that does not fit.
        if (!ElementBytes(base, data + pos, bytes - pos, &n)) return false;
        pos += n;
    }
    out.value.assign(data + start, data + pos);
    return true;
}

// Each entry is an id, a four-byte length and that many name bytes. The check that each entry has
// at least 8 bytes makes a huge count fail before the loop starts.
bool ReadDictionary(const std::uint8_t* data, std::size_t bytes, std::size_t at, CPropertySection& section) {
    if (at > bytes || bytes - at < 4) return false;
    const std::uint32_t entries = U32(data + at);
    std::size_t pos = at + 4;
    if (entries > kMaxEntries || entries > (bytes - pos) / 8) return false;
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (bytes - pos < 8) return false;
        const std::uint32_t id = U32(data + pos);
        const std::uint32_t length = U32(data + pos + 4);
        pos += 8;
        if (length > bytes - pos) return false;
        std::string name(reinterpret_cast<const char*>(data + pos), length);
        pos += length;
        // A trailing zero is dropped, so a stored name of length 5 with its zero reads back as
        // Sect.
        if (!name.empty() && name.back() == '\0') name.pop_back();
        // An id 0 entry placed first names the section itself; every other entry maps a name to
        // its id, and a repeated name keeps the last id.
        if (i == 0 && id == 0)
            section.name = name;
        else
            section.names[name] = id;
    }
    return true;
}

}  // namespace

// All fields are cleared first, so a refused section keeps nothing from an earlier read;
// properties read before the fault do stay.
bool CPropertySection::Read(const std::uint8_t* data, std::size_t bytes, std::size_t start) {
    properties.clear();
    names.clear();
    name.clear();
    if (start > bytes || bytes - start < 8) return false;
    size = U32(data + start);
    count = U32(data + start + 4);
    // The section may not reach past the stream.
    if (size < 8 || size > bytes - start) return false;
    // Properties and the dictionary get end as their limit, so none of them can read past the
    // section even when the stream goes on.
    const std::size_t end = start + size;
    // The entry table (8 bytes per entry after the 8-byte header) must fit inside the section: a
    // size of 127 allows at most (127 - 8) / 8 = 14 entries.
    if (count > kMaxEntries || count > (size - 8) / 8) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = start + 8 + std::size_t{i} * 8;
        const std::uint32_t id = U32(data + entry);
        const std::uint32_t offset = U32(data + entry + 4);
        // Offsets are relative to start and must land after the header and inside the section.
        if (offset < 8 || offset >= size) return false;
        // Id 0 holds the dictionary, which is not kept as a property.
        if (id == 0) {
            if (!ReadDictionary(data, end, start + offset, *this)) return false;
            continue;
        }
        CProperty property;
        property.id = id;
        if (!ReadProperty(data, end, start + offset, property)) return false;
        properties.push_back(std::move(property));
    }
    return true;
}

// A linear search that returns the first property with that id; the pointer lasts only until
// properties grows.
const CProperty* CPropertySection::Find(std::uint32_t id) const {
    for (const CProperty& p : properties)
        if (p.id == id) return &p;
    return nullptr;
}

void CPropertySection::Set(std::uint32_t id, std::uint32_t type, const std::vector<std::uint8_t>& value) {
    for (CProperty& p : properties) {
        if (p.id == id) {
            p.type = type;
            p.value = value;
            return;
        }
    }
    // count follows the number of properties only when one is appended; size is left as it was
    // read.
    properties.push_back({id, type, value});
    count = static_cast<std::uint32_t>(properties.size());
}

// For "abc" the value is the count 4, then a, b, c and a zero: eight bytes in all.
void CPropertySection::SetString(std::uint32_t id, const std::string& text) {
    std::vector<std::uint8_t> value(4);
    const std::uint32_t n = static_cast<std::uint32_t>(text.size() + 1);
    std::memcpy(value.data(), &n, 4);
    value.insert(value.end(), text.begin(), text.end());
    value.push_back(0);
    Set(id, 30, value);
}

const std::uint8_t* CPropertySection::Value(std::uint32_t id, std::size_t* bytes) const {
    const CProperty* p = Find(id);
    if (!p) return nullptr;
    const std::uint32_t type = p->type;
    // Non-vector counted types and type 31 skip their four-byte count, so the title "abc" yields
    // its four bytes with size 4. The value must hold at least the count.
    if ((type & kPropertyVector) == 0 && (IsCounted(type) || type == 31) && type != 65 && type != 70 &&
        type != 75 && p->value.size() >= 4) {
        if (bytes) *bytes = p->value.size() - 4;
        return p->value.data() + 4;
    }
    if (bytes) *bytes = p->value.size();
    return p->value.data();
}

// The 28-byte header holds byte order, version, OS version, class id and section count. It is
// followed by 20-byte entries, each a format id and an offset from the stream's start.
bool CPropertySet::Read(const std::uint8_t* data, std::size_t bytes) {
    sections.clear();
    if (!data || bytes < 28 || bytes > kMaxPropertySetBytes) return false;
    std::memcpy(&byteOrder, data, 2);
    std::memcpy(&formatVersion, data + 2, 2);
    osVersion = U32(data + 4);
    std::memcpy(classId.data(), data + 8, 16);
    const std::uint32_t sectionCount = U32(data + 24);
    // The header fields are stored before this check, so a refused stream still leaves them set.
    if (byteOrder != 0xFFFE) return false;
    // Every section entry must fit in the bytes after the header: 175 bytes allow at most (175 -
    // 28) / 20 = 7 entries.
    if (sectionCount > (bytes - 28) / 20) return false;
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const std::uint8_t* entry = data + 28 + std::size_t{i} * 20;
        CPropertySection section;
        std::memcpy(section.formatId.data(), entry, 16);
        const std::uint32_t offset = U32(entry + 16);
        if (!section.Read(data, bytes, offset)) return false;
        sections.push_back(std::move(section));
    }
    return true;
}

// Returns the first section whose 16 id bytes match.
CPropertySection* CPropertySet::Find(const FormatId& id) {
    for (CPropertySection& s : sections)
        if (s.formatId == id) return &s;
    return nullptr;
}

// sections is a vector, so an append can invalidate pointers returned by earlier Find or Add
// calls.
CPropertySection* CPropertySet::Add(const FormatId& id) {
    if (CPropertySection* s = Find(id)) return s;
    sections.emplace_back();
    sections.back().formatId = id;
    return &sections.back();
}

}  // namespace VQ
