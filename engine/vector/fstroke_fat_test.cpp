/*
 * Tests the record format byte by byte and through round trips. ReadBack reads one record from
 * memory and requires every byte to be used; RoundTrip writes a record and reads it back;
 * ExpectBadData requires Fat::Read to throw ErrBadData. Byte offsets in the checks follow the
 * frame from Fat::Write: id at 0, payload length at 4, payload from 8, and the record trailer
 * last.
 */
#include "engine/vector/fstroke_fat.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "engine/core/err.h"
#include "engine/vector/testing/record_bytes.h"

namespace VQ::FStroke {
namespace {

using testing_vector::Bytes;
using testing_vector::IntAt;
using testing_vector::PutInt;
using testing_vector::PutInts;
using testing_vector::Written;

std::unique_ptr<Fat> ReadBack(const Bytes& bytes) {
    MemArc arc(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    std::unique_ptr<Fat> record(Fat::Read(arc));
    // Requiring every byte to be consumed catches a reader that stops early or reads past a
    // record.
    EXPECT_EQ(arc.Remaining(), 0);
    return record;
}

std::unique_ptr<Fat> RoundTrip(const Fat& record) {
    return ReadBack(Written([&](ARCBase& a) { record.Write(a); }));
}

void ExpectBadData(const Bytes& bytes) {
    MemArc arc(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    try {
        // A record that reads without error is deleted before the failure is reported. An
        // exception of any type other than Err is not caught here.
        delete Fat::Read(arc);
        ADD_FAILURE() << "read succeeded";
    } catch (Err e) {
        EXPECT_EQ(e, ErrBadData);
    }
}

TEST(FatString, WritesCountCodesAndTrailers) {
    const FatString record("ab");
    const Bytes bytes = Written([&](ARCBase& a) { record.Write(a); });
    // 32 bytes: id and length, a 16-byte payload (count, two 2-byte codes, payload trailer), then
    // the 8-byte record trailer.
    ASSERT_EQ(bytes.size(), 4u + 4u + 16u + 8u);
    EXPECT_EQ(IntAt(bytes, 0), 1);
    EXPECT_EQ(IntAt(bytes, 4), 16);
    EXPECT_EQ(IntAt(bytes, 8), 2);
    EXPECT_EQ(bytes[12], 0x61);
    EXPECT_EQ(bytes[14], 0x62);
    // The payload trailer sits at 16 and the record trailer at 24, each the marker followed by a
    // zero extension length.
    EXPECT_EQ(IntAt(bytes, 16), 99999998);
    EXPECT_EQ(IntAt(bytes, 20), 0);
    EXPECT_EQ(IntAt(bytes, 24), 99999998);
    EXPECT_EQ(IntAt(bytes, 28), 0);

    auto back = ReadBack(bytes);
    auto* s = dynamic_cast<FatString*>(back.get());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Length(), 2);
    EXPECT_EQ(s->Chars()[0], 0x61);
    EXPECT_EQ(s->Chars()[1], 0x62);
    // The reader appended the terminator after the two stored codes.
    EXPECT_EQ(s->Chars()[2], 0);
}

TEST(FatString, MultiByteCodes) {
    struct Case {
        const char* text;
        std::vector<std::uint16_t> codes;
    } cases[] = {
        {"\x82\xA0", {0x82A0}},
        {"a\x82\xA0z", {0x61, 0x82A0, 0x7A}},
        {"\xE0\x40\xA1", {0xE040, 0xA1}},  // a half-width kana is one byte
        {"x\x82", {0x78, 0x82}},           // a lead byte before the end stands alone
        {"", {}},
    };
    // Each case checks the codes and the terminator after them. Empty text gives a lone terminator
    // rather than no characters.
    for (const Case& c : cases) {
        FatString s(c.text);
        ASSERT_EQ(s.Length(), static_cast<std::int32_t>(c.codes.size())) << c.text;
        for (std::size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(s.Chars()[i], c.codes[i]);
        EXPECT_EQ(s.Chars()[c.codes.size()], 0);
    }
    // Null text, unlike empty text, leaves Chars null.
    FatString none(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.Chars(), nullptr);
    EXPECT_EQ(none.Length(), 0);
}

TEST(FatFontName, EmptyNameWritesSizeZeroAndReadsBackEmpty) {
    const FatFontName record;
    const Bytes bytes = Written([&](ARCBase& a) { record.Write(a); });
    // A payload of 12 bytes: the size 0 of the empty name and the 8-byte payload trailer.
    EXPECT_EQ(IntAt(bytes, 4), 12);
    EXPECT_EQ(IntAt(bytes, 8), 0);
    auto back = ReadBack(bytes);
    auto* n = dynamic_cast<FatFontName*>(back.get());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->name.Size(), 0);

    // A name with non-ASCII bytes and a space must come back byte for byte.
    auto named = RoundTrip(FatFontName("\x82\x6C\x82\x72 Gothic"));
    EXPECT_TRUE(static_cast<FatFontName&>(*named).name == "\x82\x6C\x82\x72 Gothic");
}

TEST(Fat, EveryKindRoundTripsAndClonesToItsOwnKind) {
    std::unique_ptr<Fat> records[] = {
        std::make_unique<FatString>("hi"),
        std::make_unique<FatFontName>("Face"),
        std::make_unique<FatCharSpace>(1.5f),
        std::make_unique<FatFontSize>(24.0f),
        std::make_unique<FatColor>(FatColorValue(1, 2, 3)),
        std::make_unique<FatOpeque>(std::uint16_t{0x8000}),
        std::make_unique<FatItalic>(std::uint8_t{1}),
        std::make_unique<FatLeading>(3.25f),
        std::make_unique<FatBold>(1, 0.125f),
        std::make_unique<FatUnderLine>(1, 2.5f, -7),
        std::make_unique<FatEdge>(1, 4.0f),
        std::make_unique<FatShadow>(1, 0.1f, -0.2f, 9),
        std::make_unique<FatEdgeColor>(FatColorValue(4, 5, 6)),
        std::make_unique<FatShadowColor>(FatColorValue(7, 8, 9)),
        std::make_unique<FatUnderLineColor>(FatColorValue(10, 11, 12)),
        std::make_unique<FatFontBody>(std::uint8_t{0}),
    };
    // Records are listed in id order, so entry i must have type i + 1.
    for (std::int32_t i = 0; i < 16; ++i) {
        const Fat& r = *records[i];
        EXPECT_EQ(r.GetType(), i + 1);
        std::unique_ptr<Fat> clone(r.Clone());
        EXPECT_EQ(typeid(*clone), typeid(r));
        const Bytes original = Written([&](ARCBase& a) { r.Write(a); });
        auto back = ReadBack(original);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(typeid(*back), typeid(r)) << i + 1;
        // Rewriting the read record and writing the clone must both reproduce the original bytes
        // exactly.
        EXPECT_EQ(Written([&](ARCBase& a) { back->Write(a); }), original) << i + 1;
        EXPECT_EQ(Written([&](ARCBase& a) { clone->Write(a); }), original) << i + 1;
    }
}

TEST(Fat, UnknownIdIsSkippedAndTheNextRecordReads) {
    Bytes bytes;
    // Unknown id 17 with L 12: three ints of payload are skipped, then 99999999 closes the record
    // as a trailer with no extension.
    PutInts(bytes, {17, 12, 1, 2, 3, 99999999});
    const Bytes next = Written([](ARCBase& a) { FatFontSize(12.0f).Write(a); });
    bytes.insert(bytes.end(), next.begin(), next.end());
    MemArc arc(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    // The unknown record yields null and leaves the archive at the start of the next record.
    EXPECT_EQ(Fat::Read(arc), nullptr);
    std::unique_ptr<Fat> size(Fat::Read(arc));
    ASSERT_NE(dynamic_cast<FatFontSize*>(size.get()), nullptr);
    EXPECT_EQ(static_cast<FatFontSize&>(*size).value, 12.0f);
}

TEST(Fat, TrailerWithoutExtensionAndWithOne) {
    Bytes bytes;
    // Italic with L 5: the value byte plus 99999999 as a payload trailer with no extension. The
    // record trailer is 99999998 with a 3-byte extension that is skipped.
    PutInts(bytes, {7, 5});
    bytes.push_back(1);
    PutInts(bytes, {99999999, 99999998, 3});
    bytes.insert(bytes.end(), {9, 9, 9});
    auto back = ReadBack(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<FatItalic&>(*back).value, 1);
}

TEST(FatColor, WithoutPaintWritesTheEmptySubBlock) {
    const FatColor record(FatColorValue(0x1111, 0x2222, 0x3333));
    const Bytes bytes = Written([&](ARCBase& a) { record.Write(a); });
    // A payload of 25 bytes: 12 of kind and components, the marker, the sub-block length 5, then
    // the sub-block.
    ASSERT_EQ(IntAt(bytes, 4), 12 + 4 + 4 + 5);
    EXPECT_EQ(IntAt(bytes, 8), 0);
    // Offsets: marker at 20, sub-block length at 24, skip count at 28 and paint flag at 32.
    EXPECT_EQ(IntAt(bytes, 20), 99999998);
    EXPECT_EQ(IntAt(bytes, 24), 5);
    EXPECT_EQ(IntAt(bytes, 28), 0);
    EXPECT_EQ(bytes[32], 0);
    auto back = ReadBack(bytes);
    const FatColorValue& v = static_cast<FatColor&>(*back).value;
    EXPECT_EQ(v.paint, nullptr);
    EXPECT_EQ(v, record.value);
}

TEST(FatColor, PaintTravelsAndClonesDeep) {
    const std::uint8_t samples[6] = {1, 2, 3, 4, 5, 6};
    // The record takes over this paint and deletes it, so the test does not.
    auto* paint = new PaintValue(2, 2, samples, 45.0f, 1, 0, "data", 4);
    const FatShadowColor record(FatColorValue(1, 2, 3), paint);
    std::unique_ptr<Fat> clone(record.Clone());
    EXPECT_EQ(clone->GetType(), FatTypeShadowColor);
    const FatColorValue& cv = static_cast<FatColor&>(*clone).value;
    ASSERT_NE(cv.paint, nullptr);
    // The clone holds its own copy of the paint at a different address, yet compares equal because
    // SamePaint decides when paints are present.
    EXPECT_NE(cv.paint, paint);
    EXPECT_EQ(cv, record.value);
    // A painted value is unequal to the same components without a paint.
    EXPECT_NE(cv, FatColorValue(1, 2, 3));
    const Bytes original = Written([&](ARCBase& a) { record.Write(a); });
    auto back = ReadBack(original);
    ASSERT_NE(static_cast<FatColor&>(*back).value.paint, nullptr);
    EXPECT_EQ(Written([&](ARCBase& a) { back->Write(a); }), original);
}

TEST(FatColorValue, KindDecidesWhichComponentsCount) {
    FatColorValue a(1, 2, 3), b(1, 2, 3);
    // Component 3 differs, but kind RGB ignores it.
    b.components[3] = 99;
    EXPECT_EQ(a, b);
    a.kind = b.kind = FatColorValue::KindFour;
    EXPECT_NE(a, b);
    b.components[3] = 0;
    EXPECT_EQ(a, b);
    // Kind 2 is neither RGB nor four-component, so even identical values compare unequal.
    a.kind = b.kind = 2;
    EXPECT_NE(a, b);
}

TEST(Fat, BadInputThrowsBadData) {
    // Builds the id, the length (the body size unless one is given), the body ints and a closing
    // 99999999.
    auto record = [](std::int32_t id, std::initializer_list<std::int32_t> ints, std::int32_t length = -1) {
        Bytes body;
        PutInts(body, ints);
        Bytes b;
        PutInts(b, {id, length >= 0 ? length : static_cast<std::int32_t>(body.size())});
        b.insert(b.end(), body.begin(), body.end());
        PutInts(b, {99999999});
        return b;
    };
    // The float case passes its payload trailer but lacks a record trailer. "Count beyond L" sets
    // L to 8, so 3 codes need 6 bytes against 4 allowed. "Huge extension" names an extension
    // longer than the archive.
    const Bytes cases[] = {
        Bytes{},                                                // empty
        record(4, {0x41400000}),                                // float without its trailer
        record(4, {0x41400000, 12345}),                         // wrong payload marker
        record(1, {-1, 99999999}),                              // negative count
        record(1, {0x40000000, 99999999}),                      // huge count
        record(1, {3, 0x00620061, 99999999}, 8),                // count beyond L
        record(2, {0x7FFFFFFF, 99999999}),                      // huge name
        record(4, {0x41400000, 99999998, 0x7FFFFFF0}),          // huge extension
        record(5, {0, 0, 0, 12345, 5}),                         // wrong marker after colour
        record(5, {0, 0, 0, 99999998, 9, -4, 0}),               // negative sub-block skip
        record(17, {}, 0x7FFFFFFF),                              // unknown id, huge L
        record(17, {}, -5),                                     // negative L
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Bytes b = cases[i];
        // The helper turns a negative length into the body size, so the negative-L case is rebuilt
        // by hand as id 17 with L -5.
        if (i == 11) {
            b.clear();
            PutInts(b, {17, -5, 99999999});
        }
        ExpectBadData(b);
    }
}

TEST(Fat, InsertAtAppendsForNegativeIndex) {
    Array<Fat*> list;
    FatItalic a, b, c;
    // Index -1 appends and answers the new index. Index 1, inside the list, inserts c before b.
    EXPECT_EQ(InsertAt(list, -1, &a), 0);
    EXPECT_EQ(InsertAt(list, -1, &b), 1);
    EXPECT_EQ(InsertAt(list, 1, &c), 1);
    EXPECT_EQ(list[0], &a);
    EXPECT_EQ(list[1], &c);
    EXPECT_EQ(list[2], &b);
}

}  // namespace
}  // namespace VQ::FStroke
