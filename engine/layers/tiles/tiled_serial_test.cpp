// Serial form of tiled layer bodies: exact bytes, round trips in every
// archive version, and a table of bad bodies.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/layers/testing/tiled_test_support.h"
#include "engine/layers/tiles/tiled_grid.h"

namespace VQ {
namespace tiled_serial_test {

using testing::AllPixels;
using testing::KeptBlocks;
using testing::PaintPattern;
using testing::PercentScope;
using Bytes = std::vector<std::uint8_t>;

template <class Blk>
Bytes WriteBody(TiledGrid<Blk>& grid, int version) {
    BuffArc arc(1024, 65536);
    arc.SetVersion(version);
    grid.WriteBody(arc, nullptr);
    return Bytes(arc.Data(), arc.Data() + arc.Size());
}

template <class Blk>
void ReadBody(TiledGrid<Blk>& grid, const Bytes& bytes, int version = 0) {
    MemArc arc(static_cast<const void*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
    arc.SetVersion(version);
    grid.ReadBody(arc, nullptr);
    EXPECT_EQ(arc.Remaining(), 0);
}

void PutInt(Bytes& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::int32_t IntAt(const Bytes& b, std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Records the progress calls of a body operation.
class CountingProgress : public TiledProgress {
public:
    void Begin(int steps) override {
        log += 'B';
        log += std::to_string(steps);
    }
    void Step() override { ++steps; }
    void End() override { log += "E"; }
    std::string log;
    int steps = 0;
};

TEST(TiledSerial, FreshBodiesHaveTheirExactBytes) {
    TiledGrid<PixBlk16> g16(300, 200);
    CountingProgress progress;
    BuffArc arc(64, 64);
    arc.SetVersion(3);
    g16.WriteBody(arc, &progress);
    const Bytes v3(arc.Data(), arc.Data() + arc.Size());
    EXPECT_EQ(progress.log, "B2E");
    EXPECT_EQ(progress.steps, 2);
    const Bytes group16 = {0, 0, 6, 0, 0, 0, 0, 0};
    Bytes want;
    PutInt(want, 2);
    PutInt(want, 1);
    want.insert(want.end(), group16.begin(), group16.end());
    want.insert(want.end(), group16.begin(), group16.end());
    PutInt(want, 99999998);
    PutInt(want, 0);
    EXPECT_EQ(v3, want);

    const Bytes v0 = WriteBody(g16, 0);
    ASSERT_EQ(v0.size(), 8u + 16 + 4);
    EXPECT_EQ(v0[10], 0);  // flags: quarter form, below version 3
    EXPECT_EQ(IntAt(v0, v0.size() - 4), 99999999);

    TiledGrid<PixBlk8> g8(10, 10);
    const Bytes v8 = WriteBody(g8, 3);
    EXPECT_EQ(Bytes(v8.begin() + 8, v8.begin() + 16), (Bytes{0, 0, 6, 0xF8, 0, 0, 0, 0}));
}

template <class Blk>
class TiledRoundTrip : public ::testing::Test {};
using Depths = ::testing::Types<PixBlk16, PixBlk8, PixBlk1>;
TYPED_TEST_SUITE(TiledRoundTrip, Depths);

// Everything written in any version reads back, the flat quarter form of
// version 0 included.
TYPED_TEST(TiledRoundTrip, EveryVersionReadsBack) {
    for (int version : {-1, 0, 1, 2, 3, 99999}) {
        TiledGrid<TypeParam> g(700, 530);
        PaintPattern(g, 1, 10, 10, 200, 150);
        PaintPattern(g, 2, 300, 0, 300, 300);
        PaintPattern(g, 3, 0, 300, 700, 230);
        PaintPattern(g, 0, 600, 400, 100, 130);
        const auto want = AllPixels(g);
        const Bytes bytes = WriteBody(g, version);
        EXPECT_EQ(AllPixels(g), want) << "writing changed content, version " << version;
        TiledGrid<TypeParam> back(700, 530, false);
        ReadBody(back, bytes);
        EXPECT_EQ(AllPixels(back), want) << "version " << version;
        // And what was read writes the same bytes again.
        EXPECT_EQ(WriteBody(back, version), bytes) << "version " << version;
    }
}

TYPED_TEST(TiledRoundTrip, WriteCollapsesWhatAgreesInsideTheLayer) {
    TiledGrid<TypeParam> g(300, 100);
    g.Fill(0xC000);
    // Blocks below and right of the layer are not looked at.
    g.GroupAt(1, 0).SetBlock(0, 2, TypeParam(0x7777));
    g.GroupAt(1, 0).SetBlock(3, 0, TypeParam(0x7777));
    ASSERT_FALSE(g.GroupAt(1, 0).IsUniform());
    const Bytes bytes = WriteBody(g, 3);
    EXPECT_TRUE(g.GroupAt(1, 0).IsUniform());
    EXPECT_EQ(bytes.size(), 8u + 2 * 8 + 8);
}

// The bytes show the pixels alone: a group or block that was once full and
// is mixed again writes what one that was always empty writes.
TYPED_TEST(TiledRoundTrip, SamePixelsWriteTheSameBytesWhateverWasBefore) {
    TiledGrid<TypeParam> fresh(300, 300);
    TiledGrid<TypeParam> refilled(300, 300);
    refilled.Fill(0xFFFF);
    WriteBody(refilled, 3);
    for (int y = 0; y < 300; ++y) refilled.FillRow({0, y}, 300, 0);
    for (TiledGrid<TypeParam>* g : {&fresh, &refilled}) g->SetValue({5, 5}, 0xFFFF);
    ASSERT_EQ(AllPixels(refilled), AllPixels(fresh));
    for (int version : {0, 3}) EXPECT_EQ(WriteBody(refilled, version), WriteBody(fresh, version)) << version;
}

TEST(TiledSerial, PackedBlocksCopiedAtVersion3AndRecodedBelow) {
    PercentScope scope(90);
    TiledGrid<PixBlk16> g(64, 64);
    PaintPattern(g, 2, 0, 0, 64, 64);
    const Bytes v3 = WriteBody(g, 3);
    ASSERT_EQ(KeptBlocks(g), 1);
    const PackedBlock& kept = g.GroupAt(0, 0).Kept(0);
    // cols, rows, group head (8 bytes), then entry 0: length and record.
    ASSERT_EQ(IntAt(v3, 16), kept.size);
    EXPECT_EQ(0, std::memcmp(v3.data() + 20, kept.data, size_t(kept.size)));
    const Bytes v2 = WriteBody(g, 2);
    EXPECT_EQ(KeptBlocks(g), 1);
    EXPECT_NE(Bytes(v2.begin() + 20, v2.begin() + 40), Bytes(v3.begin() + 20, v3.begin() + 40));
    TiledGrid<PixBlk16> back(64, 64, false);
    ReadBody(back, v2);
    EXPECT_EQ(AllPixels(back), AllPixels(g));
    // Read back at version 3, the compact records are kept as they were.
    TiledGrid<PixBlk16> kept3(64, 64, false);
    ReadBody(kept3, v3);
    EXPECT_EQ(KeptBlocks(kept3), 1);
}

// A body read at version 3 and saved again unchanged gives its own bytes,
// noisy blocks (decoded on reading) written from the records they were read
// from; a write into a group, a change the group was not told of, or another
// version encodes again, and what is read back is the pixels of the moment.
template <class Blk>
void ExpectReadRecordsReused() {
    PercentScope scope(85);
    TiledGrid<Blk> g(600, 300);
    PaintPattern(g, 1, 0, 0, 600, 300);   // noise: decoded on reading
    PaintPattern(g, 0, 0, 0, 300, 120);   // panels: uniform and kept blocks
    PaintPattern(g, 3, 300, 150, 300, 150);
    const Bytes first = WriteBody(g, 3);

    const std::size_t before = ShadowRecordBytes();
    TiledGrid<Blk> back(600, 300, false);
    ReadBody(back, first, 3);
    EXPECT_GT(ShadowRecordBytes(), before);
    EXPECT_EQ(WriteBody(back, 3), first);
    // Reading pixels of kept blocks changes nothing of what is written.
    EXPECT_EQ(AllPixels(back), AllPixels(g));
    EXPECT_EQ(WriteBody(back, 3), first);

    // Another version: encoded as a fresh layer of the same pixels is.
    EXPECT_EQ(WriteBody(back, 2), WriteBody(g, 2));

    // A pixel written: the group lets its records go and is encoded again.
    TiledGrid<Blk> edited(600, 300, false);
    ReadBody(edited, first, 3);
    edited.SetValue({10, 260}, 0x1234);
    g.SetValue({10, 260}, 0x1234);
    EXPECT_EQ(WriteBody(edited, 3), WriteBody(g, 3));

    // Samples changed in place behind the group's back: the hash sees it.
    TiledGrid<Blk> behind(600, 300, false);
    ReadBody(behind, first, 3);
    Blk& block = behind.GroupAt(1, 0).Block(5);
    ASSERT_TRUE(block.HasStorage());
    block.Data()[100] = static_cast<typename Blk::Sample>(block.Data()[100] ^ 0x55);
    const std::vector<std::uint16_t> changed = AllPixels(behind);
    TiledGrid<Blk> again(600, 300, false);
    ReadBody(again, WriteBody(behind, 3), 3);
    EXPECT_EQ(AllPixels(again), changed);
    EXPECT_NE(changed, AllPixels(g));

    // Two rows of a block swapped behind the group's back: the same samples
    // in another order are a change too.
    TiledGrid<Blk> swapped(600, 300, false);
    ReadBody(swapped, first, 3);
    Blk& rows = swapped.GroupAt(1, 0).Block(5);
    ASSERT_TRUE(rows.HasStorage());
    auto* s = rows.Data();
    for (int x = 0; x < 64; ++x) std::swap(s[x], s[64 * 9 + x]);
    const std::vector<std::uint16_t> reordered = AllPixels(swapped);
    ASSERT_NE(reordered, AllPixels(g));
    TiledGrid<Blk> swappedBack(600, 300, false);
    ReadBody(swappedBack, WriteBody(swapped, 3), 3);
    EXPECT_EQ(AllPixels(swappedBack), reordered);
}

TEST(TiledSerial, UnchangedReadBlocksAreWrittenFromTheirRecords) {
    ExpectReadRecordsReused<PixBlk16>();
    ExpectReadRecordsReused<PixBlk8>();
}

TEST(TiledSerial, QuarterFormOf8BitGroups) {
    TiledGrid<PixBlk8> g(64, 64);
    g.Fill(0x8080);
    g.SetValue({0, 0}, 0);
    g.PutTile(PixBlk16(0x8080), {64, 0});  // the rest of the group: uniform 0x80 blocks
    BuffArc arc(1024, 4096);
    arc.SetVersion(0);
    g.GroupAt(0, 0).Write(arc, 0, true);
    MemArc in(static_cast<const void*>(arc.Data()), arc.Size());
    in.SetVersion(0);
    std::int16_t value;
    std::uint8_t flags, tag;
    std::int32_t has;
    in.ReadShort(value);
    in.ReadByte(flags);
    in.ReadByte(tag);
    in.ReadInt(has);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(has, 1);
    std::uint16_t values[64];
    bool pixels[64];
    for (int q = 0; q < 64; ++q) pixels[q] = ReadQuarterRecord8(in, values[q]) != nullptr;
    EXPECT_EQ(in.Remaining(), 0);  // exactly 64 records
    EXPECT_TRUE(pixels[0]);       // the stored block's quarters carry pixels and value 0
    EXPECT_EQ(values[0], 0);
    EXPECT_FALSE(pixels[2]);
    EXPECT_EQ(values[2], 0x8080);
}

TEST(TiledSerial, GroupFlagsAndUniformRecords) {
    Bytes body;
    PutInt(body, 1);
    PutInt(body, 1);
    body.insert(body.end(), {0x34, 0x12, 3, 0x0F});  // modified, block form, tag 15
    PutInt(body, 0);                                 // but no blocks
    PutInt(body, 99999998);
    PutInt(body, 3);
    body.insert(body.end(), {1, 2, 3});
    TiledGrid<PixBlk16> g(100, 100, false);
    ReadBody(g, body);
    EXPECT_TRUE(g.GroupAt(0, 0).IsUniform());
    EXPECT_TRUE(g.GroupAt(0, 0).IsModified());
    EXPECT_EQ(g.GroupAt(0, 0).Value(), 0x1234);
    EXPECT_EQ(g.GroupAt(0, 0).DepthTag(), -1);
    EXPECT_EQ(g.GetValue({99, 99}), 0x1234);
}

// A body of one 1 x 1 group holding blocks: entry i has the given length
// and a uniform record of that length padded with zeros.
Bytes OneGroupBody(std::int32_t cols, std::int32_t rows, std::int32_t badLength) {
    Bytes b;
    PutInt(b, cols);
    PutInt(b, rows);
    b.insert(b.end(), {0, 0, 6, 0});
    PutInt(b, 1);
    for (int i = 0; i < 16; ++i) {
        const std::int32_t length = i == 5 ? badLength : 8;
        PutInt(b, length);
        for (int k = 0; k < std::max(length, 0) && k < 9000; ++k) b.push_back(k == 3 ? 16 : 0);
    }
    PutInt(b, 99999999);
    return b;
}

TEST(TiledSerial, BadBodiesAreRejected) {
    Bytes badEnd = OneGroupBody(1, 1, 8);
    badEnd[badEnd.size() - 1] = 0;
    const Bytes whole = OneGroupBody(1, 1, 8);
    const Bytes truncated(whole.begin(), whole.begin() + 100);
    Bytes hugeSkip;
    PutInt(hugeSkip, 1);
    PutInt(hugeSkip, 1);
    hugeSkip.insert(hugeSkip.end(), {0, 0, 6, 0, 0, 0, 0, 0});
    PutInt(hugeSkip, 99999998);
    PutInt(hugeSkip, 0x7FFFFFF0);
    Bytes negativeSkip = hugeSkip;
    std::memset(negativeSkip.data() + negativeSkip.size() - 4, 0xFF, 4);
    Bytes badMethod = OneGroupBody(1, 1, 8);
    badMethod[8 + 8 + 4 + 4] = 9;  // entry 0's method byte
    struct Case {
        const char* name;
        Bytes body;
        int width, height;
    } cases[] = {
        {"well formed", OneGroupBody(1, 1, 8), 10, 10},
        {"too many columns", OneGroupBody(2, 1, 8), 10, 10},
        {"too few rows", OneGroupBody(1, 0, 8), 10, 10},
        {"negative columns", OneGroupBody(-1, 1, 8), 10, 10},
        {"counts beyond the data", OneGroupBody(40000, 40000, 8), 40000 * 256, 40000 * 256},
        {"empty entry", OneGroupBody(1, 1, 0), 10, 10},
        {"negative entry", OneGroupBody(1, 1, -4), 10, 10},
        {"entry beyond the staging buffer", OneGroupBody(1, 1, 8449), 10, 10},
        {"entry too short for a record", OneGroupBody(1, 1, 3), 10, 10},
        {"bad terminator", badEnd, 10, 10},
        {"truncated", truncated, 10, 10},
        {"extension beyond the data", hugeSkip, 10, 10},
        {"negative extension", negativeSkip, 10, 10},
        {"unknown block method", badMethod, 10, 10},
        {"empty", Bytes{}, 10, 10},
    };
    for (const Case& c : cases) {
        TiledGrid<PixBlk16> g(c.width, c.height, false);
        MemArc arc(static_cast<const void*>(c.body.data()), static_cast<std::int32_t>(c.body.size()));
        const bool good = std::string(c.name) == "well formed";
        try {
            g.ReadBody(arc, nullptr);
            EXPECT_TRUE(good) << c.name;
        } catch (Err e) {
            EXPECT_FALSE(good) << c.name;
            EXPECT_EQ(e, ErrBadData) << c.name;
        }
    }
}

}  // namespace tiled_serial_test
}  // namespace VQ
