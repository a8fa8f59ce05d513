/*
 * Tests the stream reader on streams built in memory. StreamBuilder writes a header from
 * MakeVqfHeader and then chunks; Archive() rewinds it so the same stream can be loaded more than
 * once. The fixture installs ReadSizeRecord as the layer-tree reader before each test and removes
 * it afterwards, so a tree written as a width and height comes back as a group of that size. Load
 * reads at archive version 2 and mark -1 with no info buffer.
 */
#include "engine/layers/engine_image_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/layers/fbitmap_group.h"
#include "engine/layers/layer_tree_reader.h"

namespace VQ {
namespace {

// A stand-in record: int32 width and height, read back as a group of that size.
FBitmap* ReadSizeRecord(ARCBase& archive, Progress*) {
    // Reads exactly two int32s, the eight bytes Tree writes after the chunk head; the caller owns
    // the returned group.
    std::int32_t w = 0, h = 0;
    archive.ReadInt(w);
    archive.ReadInt(h);
    return new FBitmapGroup(w, h, 1);
}

class StreamBuilder {
public:
    explicit StreamBuilder(int version = 512) {
        std::uint8_t header[kVqfHeaderBytes];
        MakeVqfHeader(header, version);
        arc_.Write(header, kVqfHeaderBytes);
    }
    StreamBuilder& Chunk(std::int32_t tag, std::vector<std::uint8_t> data) {
        arc_.WriteInt(tag);
        arc_.WriteInt(static_cast<std::int32_t>(data.size()));
        arc_.Write(data.data(), static_cast<std::int32_t>(data.size()));
        return *this;
    }
    StreamBuilder& Raw(std::int32_t tag, std::int32_t length) {
        arc_.WriteInt(tag);
        arc_.WriteInt(length);
        return *this;
    }
    // Chunk 0 or 1: kind, width, height, then the stand-in record.
    StreamBuilder& Tree(std::int32_t tag, std::int32_t w, std::int32_t h) {
        // The loader and the probe never use a picture chunk's length, so -1 is written; a
        // thumbnail's 20 covers its five int32s, which a picture load must skip and of which a
        // probe needs at least 12.
        Raw(tag, tag == kVqfPictureChunk ? -1 : 20);
        // 3 is the kind, then the width and height of the chunk head, then the width and height
        // that the tree reader reads.
        for (std::int32_t v : {3, w, h, w, h}) arc_.WriteInt(v);
        return *this;
    }
    StreamBuilder& End() { return Raw(kVqfEndChunk, 0); }
    BuffArc& Archive() {
        // Rewinds to the header so that every read starts from the beginning.
        arc_.SetPos(0);
        return arc_;
    }

private:
    BuffArc arc_{256, 256};
};

class EngineImageStreamTest : public ::testing::Test {
protected:
    void SetUp() override { SetLayerTreeReader(ReadSizeRecord); }
    void TearDown() override { SetLayerTreeReader(nullptr); }

    static std::unique_ptr<FBitmap> Load(ARCBase& arc, bool thumbnail) {
        return std::unique_ptr<FBitmap>(LoadVqfStream(arc, thumbnail, nullptr, nullptr, nullptr, 0, 2, -1));
    }
};

TEST_F(EngineImageStreamTest, PictureAndThumbnailTreesComeFromTheirChunks) {
    StreamBuilder s;
    // Chunk 7 is unknown and is skipped by its length 3; a picture load also skips the thumbnail
    // chunk by its length 20.
    s.Chunk(7, {1, 2, 3}).Tree(kVqfThumbnailChunk, 12, 8).Tree(kVqfPictureChunk, 300, 200).End();
    auto picture = Load(s.Archive(), false);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 300);
    auto thumbnail = Load(s.Archive(), true);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 12);
    EXPECT_EQ(thumbnail->height, 8);
}

TEST_F(EngineImageStreamTest, InfoChunkIsTakenOnlyAtTheExpectedLength) {
    for (std::int32_t expected : {4, 5}) {
        StreamBuilder s;
        // 0x10007 shares its upper 16 bits with the info tag 0x10000 and is copied only when size
        // is 4 on entry, matching the chunk's length; at 5 the chunk is skipped, size ends at 0
        // and the buffer stays zero.
        s.Chunk(0x10007, {9, 8, 7, 6}).Tree(kVqfPictureChunk, 1, 1).End();
        std::uint8_t buffer[8] = {};
        std::int32_t size = expected;
        std::unique_ptr<FBitmap> tree(LoadVqfStream(s.Archive(), false, nullptr, buffer, &size, 0x10000, 2, -1));
        ASSERT_TRUE(tree);
        EXPECT_EQ(size, expected == 4 ? 4 : 0) << "expected " << expected;
        EXPECT_EQ(buffer[0], expected == 4 ? 9 : 0);
    }
}

TEST_F(EngineImageStreamTest, BadStreamsThrowAndRestoreTheArchiveSettings) {
    struct Case {
        const char* what;
        int version;
        bool thumbnail;
        void (*build)(StreamBuilder&);
    };
    const Case cases[] = {
        {"version 768", 768, false, [](StreamBuilder& s) { s.Tree(kVqfPictureChunk, 1, 1).End(); }},
        {"thumbnail wanted, none stored", 512, true,
         [](StreamBuilder& s) { s.Tree(kVqfPictureChunk, 1, 1).End(); }},
        {"negative skip", 512, false, [](StreamBuilder& s) { s.Raw(9, -5).End(); }},
        {"truncated", 512, false, [](StreamBuilder& s) { s.Raw(9, 1000); }},
        {"no end chunk", 512, false, [](StreamBuilder& s) { s.Tree(kVqfPictureChunk, 1, 1); }},
    };
    // Traces: 768 is above 512; in a thumbnail load the picture chunk is skipped and its length -1
    // throws; -5 throws the same way; a length of 1000 runs past the data; without an end chunk
    // the next tag read runs past the data. Version 7 and modes 3 must survive every throw.
    for (const Case& c : cases) {
        StreamBuilder stream(c.version);
        c.build(stream);
        BuffArc& arc = stream.Archive();
        arc.SetVersion(7);
        arc.SetAcceptedModes(3);
        EXPECT_THROW(Load(arc, c.thumbnail), Err) << c.what;
        EXPECT_EQ(arc.Version(), 7) << c.what;
        EXPECT_EQ(arc.AcceptedModes(), 3) << c.what;
    }
    StreamBuilder signature;
    // Byte 9 lies inside the 16 compared signature bytes, so the header is refused.
    signature.Archive().Data()[9] = 'x';
    EXPECT_THROW(Load(signature.Archive(), false), Err);
}

TEST_F(EngineImageStreamTest, WithoutAnInstalledReaderTreesAreBadData) {
    // Removes the reader that SetUp installed, for this test only; TearDown removes it again.
    SetLayerTreeReader(nullptr);
    StreamBuilder s;
    s.Tree(kVqfPictureChunk, 1, 1).End();
    EXPECT_THROW(Load(s.Archive(), false), Err);
}

TEST_F(EngineImageStreamTest, EndBeforeAnyPictureGivesNull) {
    StreamBuilder s;
    // A picture load skips the thumbnail chunk and then meets the end chunk, so null comes back.
    s.Tree(kVqfThumbnailChunk, 2, 2).End();
    EXPECT_FALSE(Load(s.Archive(), false));
}

TEST_F(EngineImageStreamTest, ProbeReadsTheChunkHeadsOnly) {
    StreamBuilder s(256);
    // No end chunk is needed because the probe returns at the picture chunk; version 256 is within
    // the limit.
    s.Chunk(5, {0, 0}).Tree(kVqfThumbnailChunk, 12, 8).Tree(kVqfPictureChunk, 300, 200);
    VqfProbe probe;
    ASSERT_TRUE(ProbeVqfStream(s.Archive(), probe));
    EXPECT_EQ(probe.version, 256);
    EXPECT_EQ(probe.kind, 3);
    EXPECT_EQ(probe.width, 300);
    EXPECT_EQ(probe.height, 200);
    EXPECT_EQ(probe.thumbnailWidth, 12);
    EXPECT_EQ(probe.thumbnailHeight, 8);

    StreamBuilder bad(768);
    bad.Tree(kVqfPictureChunk, 1, 1);
    // A refused version is still left in probe.version.
    EXPECT_FALSE(ProbeVqfStream(bad.Archive(), probe));
    EXPECT_EQ(probe.version, 768);
    StreamBuilder none;
    // A negative length answers false rather than throwing.
    none.Raw(9, -1);
    EXPECT_FALSE(ProbeVqfStream(none.Archive(), probe));
}

}  // namespace
}  // namespace VQ
