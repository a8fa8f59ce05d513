// Property sets built byte by byte: sections, properties of the fixed and
// counted types, vectors, the dictionary, and damaged sets refused.
#include "engine/layers/records/property_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace VQ {
namespace {

// Builds a stream little-endian, one value at a time; Put32 overwrites four bytes in place through
// memcpy, to patch a value once it is known.
struct Bytes {
    std::vector<std::uint8_t> b;
    void U16(std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Put32(std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
    void Raw(const void* p, std::size_t n) {
        const auto* c = static_cast<const std::uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
};

// One set with one section: code page 932, title "abc", a vector of two
// int32, a wide string, and a dictionary naming id 5.
Bytes SampleSet() {
    // The 28-byte header and one 20-byte section entry put the section at offset 48.
    Bytes s;
    s.U16(0xFFFE);
    s.U16(0);
    s.U32(0x00020006);
    for (int i = 0; i < 16; ++i) s.b.push_back(0);
    s.U32(1);
    s.Raw(kDocumentSummaryInformationId.data(), 16);
    s.U32(48);
    const std::size_t start = s.b.size();
    s.U32(0);  // size, filled below
    s.U32(5);
    const std::size_t entries = s.b.size();
    // Five entries of id and offset (40 bytes) are reserved before the properties, so that entry
    // can fill them in later.
    for (int i = 0; i < 10; ++i) s.U32(0);
    // Records the id, and the current end relative to the section start as entry i's offset, so
    // each entry is set just before its property is written.
    auto entry = [&](int i, std::uint32_t id) {
        s.Put32(entries + 8 * i, id);
        s.Put32(entries + 8 * i + 4, static_cast<std::uint32_t>(s.b.size() - start));
    };
    entry(0, 1);
    // Type 2 takes two bytes; the two zero bytes after it pad the property to four.
    s.U32(2);
    s.U16(932);
    s.U16(0);
    entry(1, 2);
    s.U32(30);
    // A count of 4 covers the three letters and their zero.
    s.U32(4);
    s.Raw("abc", 4);
    entry(2, 5);
    s.U32(0x1000 | 3);
    // A vector of type 3: count 2, then two four-byte elements.
    s.U32(2);
    s.U32(7);
    s.U32(9);
    entry(3, 6);
    s.U32(31);
    // Type 31 counts two-byte units, here 'h' and a zero.
    s.U32(2);
    s.U16('h');
    s.U16(0);
    entry(4, 0);
    // The dictionary (id 0) holds two entries; the first, with id 0, names the section.
    s.U32(2);
    s.U32(0);
    s.U32(5);
    s.Raw("Sect", 5);
    s.U32(5);
    s.U32(6);
    s.Raw("numbs", 6);
    // The section size is patched last, once all its bytes are written: 127 here, which makes the
    // stream 175 bytes.
    s.Put32(start, static_cast<std::uint32_t>(s.b.size() - start));
    return s;
}

TEST(PropertySetTest, ReadsSectionsPropertiesAndDictionary) {
    const Bytes s = SampleSet();
    CPropertySet set;
    ASSERT_TRUE(set.Read(s.b.data(), s.b.size()));
    ASSERT_EQ(set.sections.size(), 1u);
    EXPECT_EQ(set.Find(kSummaryInformationId), nullptr);
    CPropertySection* section = set.Find(kDocumentSummaryInformationId);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->properties.size(), 4u);
    std::size_t n = 0;
    const std::uint8_t* title = section->Value(2, &n);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(n, 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(title), "abc");
    EXPECT_EQ(section->Find(5)->value.size(), 12u);  // count and two elements
    EXPECT_EQ(section->Value(6, &n)[0], 'h');
    EXPECT_EQ(section->name, "Sect");
    EXPECT_EQ(section->names.at("numbs"), 5u);
    section->SetString(2, "longer");
    // SetString replaced the value in place, so 'r', the last letter of "longer", is at index 5 of
    // the text.
    EXPECT_EQ(section->Value(2, &n)[5], 'r');
    section->SetString(40, "x");
    EXPECT_EQ(section->properties.size(), 5u);
    // Add returns the existing section rather than appending a second one.
    EXPECT_EQ(set.Add(kDocumentSummaryInformationId), section);
    // An absent id is appended as a new section.
    EXPECT_NE(set.Add(kSummaryInformationId), nullptr);
    // The seed of the parser's fuzz target (the tests run in the source folder).
    if (std::filesystem::is_directory("fuzz/corpus_property_set")) {
        std::ofstream seed("fuzz/corpus_property_set/sample", std::ios::binary);
        seed.write(reinterpret_cast<const char*>(s.b.data()), static_cast<std::streamsize>(s.b.size()));
    }
}

TEST(PropertySetTest, DamagedSetsAreRefused) {
    const Bytes good = SampleSet();
    const std::size_t section = 48;
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        std::size_t cut;
    } cases[] = {
        {"byte order", 0, 0xFFFF0000u, 0},
        {"section count beyond the entries", 24, 1000, 0},
        {"section offset past the end", 44, 100000, 0},
        {"section size past the end", section, 0x7FFFFFFF, 0},
        {"property count beyond the entries", section + 4, 0x10000000, 0},
        {"property offset past the section", section + 8 + 12, 0xFFFF, 0},
        {"string count past the section", section + 0, 0, 0},
        {"cut short", 0, 0, 40},
    };
    // Each case either patches one four-byte value at at or cuts the stream to cut bytes. A cut to
    // 40 keeps the header and the section entry, but the section offset 48 then lies past the end.
    for (const Case& c : cases) {
        Bytes bad = good;
        if (c.cut) {
            bad.b.resize(c.cut);
        } else if (std::strcmp(c.what, "string count past the section") == 0) {
            // The title's count (after its type) claims more than is there.
            const std::uint32_t offset = [&] {
                std::uint32_t o;
                // Reads entry 1's offset (section + 8 + 8 * 1 + 4), which is the title's; this
                // case is picked by its name, so its at and value go unused.
                std::memcpy(&o, &bad.b[section + 8 + 8 + 4], 4);
                return o;
            }();
            bad.Put32(section + offset + 4, 0x7FFFFFF0);
        } else {
            // Writing 0xFFFF0000 at 0 leaves a byte-order half that is never 0xFFFE. A count of
            // 1000 sections exceeds the 7 that fit, and 0xFFFF at section + 20 lies past the
            // 127-byte section.
            bad.Put32(c.at, c.value);
        }
        CPropertySet set;
        EXPECT_FALSE(set.Read(bad.b.data(), bad.b.size())) << c.what;
    }
    // An unknown type, and a vector whose count exceeds the bytes.
    for (std::uint32_t type : {std::uint32_t{99}, std::uint32_t{0x1000 | 3}}) {
        Bytes bad = good;
        std::uint32_t offset;
        // Reads entry 2's offset, which is the int32 vector's, so its type can be overwritten.
        std::memcpy(&offset, &bad.b[section + 8 + 16 + 4], 4);
        bad.Put32(section + offset, type);
        // For the vector type the count becomes 0x40000000, more than the bytes after it, which
        // ReadProperty's early check refuses; type 99 fails in ElementBytes instead.
        if (type & 0x1000) bad.Put32(section + offset + 4, 0x40000000);
        CPropertySet set;
        EXPECT_FALSE(set.Read(bad.b.data(), bad.b.size())) << type;
    }
}

}  // namespace
}  // namespace VQ
