/*
 * Tests the planar table layout and the process-wide list, copying and reference counts,
 * flag-driven equality, and the archive form of paint values. WriteAll and ReadAll chain each
 * value to the one before it, as a record does, so back references get exercised; ReadAll also
 * checks that every byte was consumed. Damaged streams are made from one known sample stream by
 * overwriting fields at fixed offsets. Each is expected to throw ErrBadData without leaving a
 * table in the live list.
 */
#include "engine/core/paint_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/fcolor.h"

namespace VQ {
namespace paint_value_test {

// Returns the Err code that f throws, or 0 when f returns normally.
int ThrownCode(const std::function<void()>& f) {
    try {
        f();
    } catch (Err e) {
        return e;
    }
    return 0;
}

// Byte i is i × 7 truncated to 8 bits, so neighbouring bytes differ and the planes can be told
// apart.
std::vector<std::uint8_t> Ramp(int count, int channels) {
    std::vector<std::uint8_t> s(static_cast<std::size_t>(count * channels));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 7);
    return s;
}

bool IsLive(const SharedColorTable* t) {
    auto live = SharedColorTable::LiveTables();
    return std::find(live.begin(), live.end(), t) != live.end();
}

// The table must be listed while its value lives and be gone once the value's scope ends.
TEST(SharedColorTable, PlanarSamplesAndGlobalList) {
    auto samples = Ramp(256, 3);
    const SharedColorTable* seen = nullptr;
    {
        PaintValue v(ColorModeRGB, 256, samples.data(), 0, 0, 0, nullptr, 0);
        seen = v.Table();
        EXPECT_EQ(v.TableCount(), 256);
        EXPECT_EQ(v.Table()->Channels(), 3);
        EXPECT_EQ(v.TableMode(), ColorModeRGB);
        // Index 256 is the first green, since the planes are 256 bytes each.
        EXPECT_EQ(v.TableSamples()[256], samples[256]) << "greens follow the 256 reds";
        EXPECT_EQ(std::memcmp(v.TableSamples(), samples.data(), 768), 0);
        EXPECT_TRUE(IsLive(seen));
    }
    EXPECT_FALSE(IsLive(seen));
}

TEST(PaintValue, CopySharesTableAndResetsReserved) {
    auto samples = Ramp(4, 1);
    const char data[] = "gradation";
    PaintValue a(ColorModeGray, 4, samples.data(), 1.5f, 2, 3, data, sizeof data);
    a.reserved[1] = 42;
    PaintValue b(a);
    EXPECT_EQ(b.Table(), a.Table());
    // The copy added one reference to the creator's one; the assignment below adds a third.
    EXPECT_EQ(a.Table()->RefCount(), 2);
    EXPECT_EQ(b.reserved[1], 0);
    int size = 0;
    const char* d = b.GetData(&size);
    EXPECT_EQ(size, static_cast<int>(sizeof data));
    EXPECT_STREQ(d, "gradation");
    EXPECT_NE(d, a.GetData());
    // The copied data lives in its own buffer, aligned to 32 bytes.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % 32, 0u);

    PaintValue c;
    c = b;
    EXPECT_EQ(a.Table()->RefCount(), 3);
    EXPECT_EQ(c.param, 1.5f);
    // Even an empty data block gives a 32-byte aligned pointer.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(PaintValue().GetData()) % 32, 0u);
}

TEST(PaintValue, EqualityFollowsTheCallersFlags) {
    auto s1 = Ramp(8, 3), s2 = Ramp(8, 3);
    PaintValue a(ColorModeRGB, 8, s1.data(), 1, 2, 3, "x", 1);
    PaintValue sameTable(a);
    PaintValue otherData(ColorModeRGB, 8, s1.data(), 1, 2, 3, "y", 1);
    // a has DefaultFlags, which compare table identity, param and kind.
    EXPECT_EQ(a, sameTable);
    // Writes through the const pointer so that only the copy's data changes.
    std::memcpy(const_cast<char*>(sameTable.GetData()), "z", 1);
    EXPECT_EQ(a, sameTable) << "default flags ignore the data block";
    EXPECT_NE(a, otherData) << "different table objects";

    PaintValue byContent(a);
    // byContent compares table content, data and extra but not param or kind, so twin, with other
    // param and kind, still equals it.
    byContent.flags = PaintValue::CompareTableContent | PaintValue::CompareData | PaintValue::CompareExtra;
    EXPECT_FALSE(byContent == otherData) << "data differ";
    PaintValue twin(ColorModeRGB, 8, s2.data(), 9, 9, 3, "x", 1);
    EXPECT_TRUE(byContent == twin);
    // Index 8 is the first green of eight colours.
    s2[8] = 1;  // second plane only: not compared
    PaintValue greener(ColorModeRGB, 8, s2.data(), 9, 9, 3, "x", 1);
    EXPECT_TRUE(byContent == greener);
    s2[0] = 99;
    PaintValue redder(ColorModeRGB, 8, s2.data(), 9, 9, 3, "x", 1);
    EXPECT_FALSE(byContent == redder);
    // Comparing contents, no table against no table is equal, while no table against a table is
    // not.
    PaintValue noTable;
    noTable.flags = PaintValue::CompareTableContent;
    EXPECT_FALSE(noTable == a);
    EXPECT_TRUE(noTable == PaintValue());
}

// Each value is written against the one written just before it; the first is written against none.
std::vector<std::uint8_t> WriteAll(const std::vector<const PaintValue*>& values) {
    BuffArc out(65536, 65536);
    const PaintValue* previous = nullptr;
    for (const PaintValue* v : values) {
        v->Write(out, previous);
        previous = v;
    }
    return {out.Data(), out.Data() + out.Size()};
}

// The values stay alive in the vector so that each can serve as previous for the next read.
std::vector<std::unique_ptr<PaintValue>> ReadAll(const std::vector<std::uint8_t>& bytes, int n) {
    MemArc in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    std::vector<std::unique_ptr<PaintValue>> values;
    for (int i = 0; i < n; ++i)
        values.push_back(std::make_unique<PaintValue>(in, i ? values.back().get() : nullptr));
    EXPECT_EQ(in.Remaining(), 0);
    return values;
}

TEST(PaintValueArchive, RoundTripWithBackReference) {
    auto samples = Ramp(256, 4);
    PaintValue fill(ColorModeCMYK, 256, samples.data(), 0.25f, 7, -3, "abc", 3);
    fill.Table()->SetFlag(5);
    fill.Table()->SetParam(2, 1234);
    fill.reserved[0] = 11;
    PaintValue edge(fill);  // same table: written as a back reference
    PaintValue bare;
    bare.param = 2.0f;

    auto bytes = WriteAll({&fill, &edge, &bare});
    // block: length, flags, data size, "abc", extension length; fixed: param, reserved, kind,
    // extra. The CMYK table adds its tag, 29 header bytes (extension, mode, count, channels, flag,
    // three parameters) and 256 × 4 samples. The back reference adds only its tag. bare has an
    // empty block (4 + 10) and tag 0.
    const int block = 4 + 2 + 4 + 3 + 4;
    const int fixed = 4 + 12 + 4 + 4;
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>((block + fixed + 1 + 29 + 1024) + (block + fixed + 1) +
                                                     (4 + 10 + fixed + 1)));
    // The first tag comes right after the first value's block and fields.
    EXPECT_EQ(bytes[block + fixed], 1);
    EXPECT_EQ(bytes[2 * (block + fixed) + 1 + 29 + 1024], 2);

    auto back = ReadAll(bytes, 3);
    EXPECT_EQ(back[0]->param, 0.25f);
    EXPECT_EQ(back[0]->kind, 7);
    EXPECT_EQ(back[0]->extra, -3);
    EXPECT_EQ(back[0]->reserved[0], 11);
    EXPECT_EQ(back[0]->DataSize(), 3);
    EXPECT_EQ(std::memcmp(back[0]->GetData(), "abc", 3), 0);
    EXPECT_EQ(back[0]->TableFlag(), 5);
    EXPECT_EQ(back[0]->Table()->Param(2), 1234);
    EXPECT_EQ(std::memcmp(back[0]->TableSamples(), samples.data(), samples.size()), 0);
    EXPECT_EQ(back[1]->Table(), back[0]->Table());
    // The shared table holds the first value's reference and the one taken by the back reference.
    EXPECT_EQ(back[0]->Table()->RefCount(), 2);
    EXPECT_EQ(back[2]->Table(), nullptr);
    EXPECT_EQ(back[2]->param, 2.0f);
    EXPECT_EQ(back[2]->flags, PaintValue::DefaultFlags);
}

TEST(PaintValueArchive, BackReferenceOnlyForTheSameColours) {
    // Equal by their flags (the table is not compared) yet with other colours:
    // the second value must carry its own table or its colours are lost.
    auto reds = Ramp(4, 3), blues = Ramp(4, 3);
    // Byte 11 is the last blue of four colours.
    blues[11] = 200;
    PaintValue first(ColorModeRGB, 4, reds.data(), 1, 1, 0, nullptr, 0);
    PaintValue second(ColorModeRGB, 4, blues.data(), 1, 1, 0, nullptr, 0);
    // first's flags ignore the table, so first == second holds although their colours differ.
    first.flags = PaintValue::CompareParam | PaintValue::CompareKind;
    ASSERT_TRUE(first == second);
    auto back = ReadAll(WriteAll({&first, &second}), 2);
    EXPECT_EQ(back[1]->TableSamples()[11], 200);

    // Equal content in another table object is still shared.
    PaintValue twin(ColorModeRGB, 4, reds.data(), 1, 1, 0, nullptr, 0);
    first.flags = PaintValue::CompareTableContent;
    auto shared = ReadAll(WriteAll({&first, &twin}), 2);
    EXPECT_EQ(shared[1]->Table(), shared[0]->Table());
}

// A back reference whose predecessor has no table must read as no table, not fail.
TEST(PaintValueArchive, BackReferenceWithoutPreviousTableGivesNone) {
    PaintValue bare;
    auto bytes = WriteAll({&bare, &bare});
    ASSERT_EQ(bytes.back(), 0);
    bytes.back() = 2;  // the second claims its predecessor's table
    auto back = ReadAll(bytes, 2);
    EXPECT_EQ(back[1]->Table(), nullptr);
}

// One paint value with a table, its fields at known offsets.
struct Stream {
    std::vector<std::uint8_t> bytes;
    // Block length at 0. Data size after the length and flags (4 + 2). Extension length after the
    // two data bytes (10 + 2). kTable is where the table's extension length starts; mode, count
    // and channels follow at +4, +8 and +12.
    static constexpr int kBlockLen = 0, kDataSize = 6, kExtLen = 10 + 2;
    static constexpr int kTable = 4 + 12 + 24 + 1;  // after the block (data "ab"), the fields and the tag
    void Put(int at, std::int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
};

// Three RGB colours with data "ab": the stream ends with the table's 9 sample bytes.
Stream Sample() {
    auto samples = Ramp(3, 3);
    PaintValue v(ColorModeRGB, 3, samples.data(), 0, 0, 0, "ab", 2);
    return Stream{WriteAll({&v})};
}

TEST(PaintValueArchive, BadStreamsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Stream&)> damage;
    };
    const Case cases[] = {
        {"block too short for its fields", [](Stream& s) { s.Put(Stream::kBlockLen, 5); }},
        {"data size past the block", [](Stream& s) { s.Put(Stream::kDataSize, 3); }},
        {"negative data size", [](Stream& s) { s.Put(Stream::kDataSize, -1); }},
        {"huge data size", [](Stream& s) {
             // The length alone exceeds kMaxDataSize plus the fixed fields, so the first check
             // refuses it before anything is allocated.
             s.Put(Stream::kBlockLen, 0x7FFFFFF0);
             s.Put(Stream::kDataSize, 0x7FFFFFE0);
         }},
        {"extension past the block", [](Stream& s) { s.Put(Stream::kExtLen, 1); }},
        {"negative table extension", [](Stream& s) { s.Put(Stream::kTable, -5); }},
        {"negative count", [](Stream& s) { s.Put(Stream::kTable + 8, -1); }},
        {"huge count", [](Stream& s) { s.Put(Stream::kTable + 8, 0x10000000); }},
        {"count past the data", [](Stream& s) { s.Put(Stream::kTable + 8, 1000); }},
        {"channels not those of the mode", [](Stream& s) { s.Put(Stream::kTable + 12, 4); }},
        {"channels beyond a colour", [](Stream& s) { s.Put(Stream::kTable + 12, 1000000); }},
        {"truncated samples", [](Stream& s) { s.bytes.pop_back(); }},
        {"truncated header", [](Stream& s) { s.bytes.resize(7); }},
    };
    // Taken before the cases, so that only tables left behind by failing reads would change it.
    const std::size_t liveBefore = SharedColorTable::LiveTables().size();
    for (const Case& c : cases) {
        Stream s = Sample();
        c.damage(s);
        MemArc in(s.bytes.data(), static_cast<std::int32_t>(s.bytes.size()));
        // Every damaged stream must throw ErrBadData.
        EXPECT_EQ(ThrownCode([&] { PaintValue v(in, nullptr); }), ErrBadData) << c.what;
    }
    EXPECT_EQ(SharedColorTable::LiveTables().size(), liveBefore) << "no table left behind";

    Stream good = Sample();
    MemArc in(good.bytes.data(), static_cast<std::int32_t>(good.bytes.size()));
    PaintValue v(in, nullptr);
    EXPECT_EQ(v.TableCount(), 3);
}

TEST(PaintValueArchive, LongerBlockIsSkippedWhole) {
    // A block with bytes after its extension stays aligned with what follows.
    Stream s = Sample();
    // The first 16 bytes are the whole block (length 4, flags 2, size 4, "ab", extension length
    // 4). Three extra bytes go at its end, and the length grows from 12 to 15.
    std::vector<std::uint8_t> bytes(s.bytes.begin(), s.bytes.begin() + 16);
    bytes.insert(bytes.end(), {1, 2, 3});
    bytes.insert(bytes.end(), s.bytes.begin() + 16, s.bytes.end());
    std::int32_t len = 10 + 2 + 3;
    std::memcpy(bytes.data(), &len, 4);
    MemArc in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    PaintValue v(in, nullptr);
    EXPECT_EQ(v.TableCount(), 3);
    // Nothing remaining shows the table was read from where it really starts.
    EXPECT_EQ(in.Remaining(), 0);
}

}  // namespace paint_value_test
}  // namespace VQ
