/*
 * Tests the VQF stream writer, loader and probe through two fixtures. VqfChunkTest builds streams
 * by hand with StreamBuilder and installs ReadSizeRecord as the layer tree reader, so chunk
 * skipping, chunk selection and error handling are checked without real layer records.
 * VqfStreamTest installs the stream codec, saves real layers with SaveVqf, then probes and loads
 * the bytes back. Each fixture resets the global reader, thumbnail maker and codec it set, so
 * later tests start from a clean state.
 */
#include "engine/layers/records/engine_image_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/blend/vqf_stream_install.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/layer_tree_reader.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/records/vqf_stream_codec.h"

namespace VQ {
namespace {

// ---- chunk handling, with a stand-in record --------------------------------

// A stand-in record: int32 width and height, read back as a group of that size.
FBitmap* ReadSizeRecord(ARCBase& archive, Progress*) {
    // Reads the last two ints that Tree writes after the kind, width and height of the chunk head,
    // so the group built here gets the record's own size.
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
    // The length written equals the data size, which lets the reader skip an unknown chunk by its
    // length alone.
    StreamBuilder& Chunk(std::int32_t tag, std::vector<std::uint8_t> data) {
        arc_.WriteInt(tag);
        arc_.WriteInt(static_cast<std::int32_t>(data.size()));
        arc_.Write(data.data(), static_cast<std::int32_t>(data.size()));
        return *this;
    }
    // Writes only a tag and a length with no data, so a length can claim bytes that are not there;
    // the bad-stream cases rely on this.
    StreamBuilder& Raw(std::int32_t tag, std::int32_t length) {
        arc_.WriteInt(tag);
        arc_.WriteInt(length);
        return *this;
    }
    // Chunk 0 or 1: kind, width, height, then the stand-in record.
    StreamBuilder& Tree(std::int32_t tag, std::int32_t w, std::int32_t h) {
        // A thumbnail chunk's length is 20, five int32s: the kind, width and height head plus the
        // two-int record. A picture chunk stores -1 because its record delimits itself.
        Raw(tag, tag == kVqfPictureChunk ? -1 : 20);
        for (std::int32_t v : {3, w, h, w, h}) arc_.WriteInt(v);
        return *this;
    }
    StreamBuilder& End() { return Raw(kVqfEndChunk, 0); }
    // Rewinds on every call, so one built stream can be probed or loaded several times from its
    // header.
    BuffArc& Archive() {
        arc_.SetPos(0);
        return arc_;
    }

private:
    BuffArc arc_{256, 256};
};

class VqfChunkTest : public ::testing::Test {
protected:
    void SetUp() override { SetLayerTreeReader(ReadSizeRecord); }
    void TearDown() override { SetLayerTreeReader(nullptr); }

    static std::unique_ptr<FBitmap> Load(ARCBase& arc, bool thumbnail) {
        return std::unique_ptr<FBitmap>(FBitmap::LoadVqf(arc, thumbnail, nullptr, nullptr, nullptr, 0, 2, -1));
    }
};

TEST_F(VqfChunkTest, PictureAndThumbnailTreesComeFromTheirChunks) {
    StreamBuilder s;
    // Chunk 7 is unknown and must be skipped by its 3-byte length before the thumbnail and picture
    // chunks are reached.
    s.Chunk(7, {1, 2, 3}).Tree(kVqfThumbnailChunk, 12, 8).Tree(kVqfPictureChunk, 300, 200).End();
    auto picture = Load(s.Archive(), false);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 300);
    auto thumbnail = Load(s.Archive(), true);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 12);
    EXPECT_EQ(thumbnail->height, 8);
}

TEST_F(VqfChunkTest, CallerChunkIsTakenOnlyAtTheExpectedLength) {
    for (std::int32_t expected : {4, 5}) {
        StreamBuilder s;
        // The caller's chunk has tag 0x10007 and holds 4 bytes. LoadVqf, given base tag 0x10000,
        // still takes it, whereas ProbeVqf below needs the exact tag.
        s.Chunk(0x10007, {9, 8, 7, 6}).Tree(kVqfPictureChunk, 1, 1).End();
        std::uint8_t buffer[8] = {};
        std::int32_t size = expected;
        std::unique_ptr<FBitmap> tree(FBitmap::LoadVqf(s.Archive(), false, nullptr, buffer, &size, 0x10000, 2, -1));
        ASSERT_TRUE(tree);
        // With expected 4 the bytes are copied, so size stays 4 and buffer[0] is 9. With expected
        // 5 the length does not match: size becomes 0 and the buffer is left zeroed.
        EXPECT_EQ(size, expected == 4 ? 4 : 0) << "expected " << expected;
        EXPECT_EQ(buffer[0], expected == 4 ? 9 : 0);

        // The probe wants the caller's tag exactly.
        size = expected;
        std::memset(buffer, 0, sizeof buffer);
        EXPECT_TRUE(FBitmap::ProbeVqf(s.Archive(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      buffer, &size, 0x10007));
        EXPECT_EQ(size, expected == 4 ? 4 : 0);
        // Size is reset to 4, a matching length, so only the tag differs and the probe's 0 comes
        // from the tag mismatch alone.
        size = 4;
        EXPECT_TRUE(FBitmap::ProbeVqf(s.Archive(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      buffer, &size, 0x10000));
        EXPECT_EQ(size, 0);
    }
}

TEST_F(VqfChunkTest, BadStreamsThrowAndRestoreTheArchiveSettings) {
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
        {"huge skip", 512, false, [](StreamBuilder& s) { s.Raw(9, 0x7FFFFFFF).End(); }},
        {"thumbnail shorter than its head", 512, true, [](StreamBuilder& s) { s.Raw(kVqfThumbnailChunk, 4).End(); }},
        {"truncated", 512, false, [](StreamBuilder& s) { s.Raw(9, 1000); }},
        {"no end chunk", 512, false, [](StreamBuilder& s) { s.Tree(kVqfPictureChunk, 1, 1); }},
    };
    for (const Case& c : cases) {
        StreamBuilder stream(c.version);
        c.build(stream);
        BuffArc& arc = stream.Archive();
        // These values differ from anything the loader sets, so the checks below show the loader
        // restores them even when it throws.
        arc.SetVersion(7);
        arc.SetAcceptedModes(3);
        EXPECT_THROW(Load(arc, c.thumbnail), Err) << c.what;
        EXPECT_EQ(arc.Version(), 7) << c.what;
        EXPECT_EQ(arc.AcceptedModes(), 3) << c.what;
    }
    StreamBuilder signature;
    // A single altered header byte, with no chunks after the header, must also throw.
    signature.Archive().Data()[9] = 'x';
    EXPECT_THROW(Load(signature.Archive(), false), Err);
}

// An end chunk before any picture yields null rather than an exception.
TEST_F(VqfChunkTest, EndBeforeAnyPictureGivesNull) {
    StreamBuilder s;
    s.Tree(kVqfThumbnailChunk, 2, 2).End();
    EXPECT_FALSE(Load(s.Archive(), false));
}

TEST_F(VqfChunkTest, ProbeReadsTheChunkHeadsOnly) {
    // With no tree reader installed, the probe must take kind, width and height from the chunk
    // heads alone.
    SetLayerTreeReader(nullptr);  // a probe must not read records
    StreamBuilder s(256);
    // There is no end chunk: the probe stops once it has the picture head, so it still succeeds.
    s.Chunk(5, {0, 0}).Tree(kVqfThumbnailChunk, 12, 8).Tree(kVqfPictureChunk, 300, 200);
    std::uint16_t version = 0;
    std::int32_t kind = 0, w = 0, h = 0, tk = 0, tw = 0, th = 0;
    ASSERT_TRUE(FBitmap::ProbeVqf(s.Archive(), &version, &kind, &w, &h, &tk, &tw, &th, nullptr, nullptr, 0));
    // A builder version of 256 comes back unchanged as the header version.
    EXPECT_EQ(version, 256);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(tk, 3);
    EXPECT_EQ(tw, 12);
    EXPECT_EQ(th, 8);

    struct Case {
        const char* what;
        int version;
        void (*build)(StreamBuilder&);
    };
    const Case cases[] = {
        {"version 768", 768, [](StreamBuilder& s) { s.Tree(kVqfPictureChunk, 1, 1); }},
        {"negative length", 512, [](StreamBuilder& s) { s.Raw(9, -1); }},
        {"thumbnail shorter than its head", 512, [](StreamBuilder& s) { s.Raw(kVqfThumbnailChunk, 8); }},
        {"end before a picture", 512, [](StreamBuilder& s) { s.End(); }},
    };
    for (const Case& c : cases) {
        StreamBuilder bad(c.version);
        c.build(bad);
        version = 0;
        EXPECT_FALSE(FBitmap::ProbeVqf(bad.Archive(), &version, &kind, nullptr, nullptr, &tk, nullptr, nullptr,
                                       nullptr, nullptr, 0))
            << c.what;
        // The header version is reported even when the probe fails later in the stream.
        EXPECT_EQ(version, c.version) << c.what;
        // On the first pass kind and tk still hold 3 from the successful probe above, so this
        // shows a failing probe clears them to 0.
        EXPECT_EQ(kind, 0) << c.what;
        EXPECT_EQ(tk, 0) << c.what;
    }
}

// ---- real layers through the writer -----------------------------------------

class VqfStreamTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        // Installs the thumbnail maker and the codec that TearDown clears again.
        InstallVqfStreamCodec();
    }
    void TearDown() override {
        SetLayerTreeReader(nullptr);
        SetVqfThumbnailMaker(nullptr);
        InstalledVqfStreamCodec() = nullptr;
        TiledLayerTest::TearDown();
    }

    // A gray layer with a horizontal ramp, so that pixels are told apart.
    static std::unique_ptr<FBitmap> Ramp(int w, int h) {
        std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(w, h, 0, 8, nullptr));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>((x % 256) * 257), false);
        return layer;
    }
};

constexpr std::int32_t kInfoTag = 65536;
constexpr std::int32_t kInfoBytes = 348;

TEST_F(VqfStreamTest, SavedStreamsProbeAndLoadBack) {
    std::unique_ptr<FBitmap> layer = Ramp(200, 100);
    std::vector<std::uint8_t> info(kInfoBytes);
    // Each byte is i * 7 truncated to 8 bits, so a shifted or partial copy would not compare
    // equal.
    for (std::size_t i = 0; i < info.size(); ++i) info[i] = static_cast<std::uint8_t>(i * 7);

    struct Case {
        std::int32_t version;
        bool seekable;
        int headerMajor;
    };
    // Version 0 gives header major 1, while versions 2, 3 and 99999 give major 2. ChainArc cannot
    // seek, so record lengths then come from staging instead of a patched-back length.
    for (const Case& c : {Case{0, true, 1}, Case{2, true, 2}, Case{3, false, 2}, Case{99999, false, 2}}) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << (c.seekable ? " seekable" : " chained"));
        std::unique_ptr<ARCBase> out;
        if (c.seekable)
            out = std::make_unique<BuffArc>(4096, 4096);
        else
            out = std::make_unique<ChainArc>(4096);
        // SaveVqf must leave the caller's archive version and accepted modes as they were, as
        // checked next.
        out->SetVersion(42);
        out->SetAcceptedModes(5);
        layer->SaveVqf(*out, nullptr, info.data(), kInfoBytes, kInfoTag, c.version, -1, nullptr, true);
        EXPECT_EQ(out->Version(), 42);
        EXPECT_EQ(out->AcceptedModes(), 5);

        // The output is copied into one seekable BuffArc so that the probe and both loads can
        // rewind it.
        BuffArc bytes(4096, 4096);
        if (c.seekable) {
            auto& b = static_cast<BuffArc&>(*out);
            bytes.Write(b.Data(), b.Size());
        } else {
            static_cast<ChainArc&>(*out).WriteTo(bytes);
        }
        ASSERT_GT(bytes.Size(), 34);
        // Bytes 16 and 17 hold the major and minor version; the probe reports major * 256, so
        // major 2 reads back as 512.
        EXPECT_EQ(bytes.Data()[16], c.headerMajor);
        EXPECT_EQ(bytes.Data()[17], 0);

        bytes.SetPos(0);
        std::uint16_t version = 0;
        std::int32_t kind = 0, w = 0, h = 0, tk = 0, tw = 0, th = 0, size = kInfoBytes;
        std::vector<std::uint8_t> got(kInfoBytes);
        ASSERT_TRUE(FBitmap::ProbeVqf(bytes, &version, &kind, &w, &h, &tk, &tw, &th, got.data(), &size, kInfoTag));
        EXPECT_EQ(version, c.headerMajor * 256);
        EXPECT_EQ(kind, layer->GetKind());
        EXPECT_EQ(w, 200);
        EXPECT_EQ(h, 100);
        EXPECT_EQ(tk, LayerKindRGB);
        EXPECT_EQ(tw, 128);
        // The 200 x 100 layer is scaled to fit the 128-pixel thumbnail side: 200 maps to 128, and
        // 100 maps to 64 at the same ratio.
        EXPECT_EQ(th, 64);
        EXPECT_EQ(size, kInfoBytes);
        EXPECT_EQ(got, info);

        bytes.SetPos(0);
        size = kInfoBytes;
        std::fill(got.begin(), got.end(), 0);
        std::unique_ptr<FBitmap> picture(
            FBitmap::LoadVqf(bytes, false, nullptr, got.data(), &size, kInfoTag, 2, -1));
        ASSERT_TRUE(picture);
        EXPECT_EQ(size, kInfoBytes);
        EXPECT_EQ(got, info);
        ASSERT_EQ(picture->GetKind(), layer->GetKind());
        ASSERT_EQ(picture->width, 200);
        // Samples run across the ramp up to its last column, 199, on row 50.
        for (int x : {0, 63, 64, 130, 199}) EXPECT_EQ(At(*picture, x, 50), At(*layer, x, 50)) << x;

        bytes.SetPos(0);
        std::unique_ptr<FBitmap> thumbnail(FBitmap::LoadVqf(bytes, true, nullptr, nullptr, nullptr, 0, 2, -1));
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->GetKind(), LayerKindRGB);
        EXPECT_EQ(thumbnail->width, 128);
        EXPECT_EQ(thumbnail->height, 64);
    }
}

TEST_F(VqfStreamTest, CallerDataOfAnotherSizeIsSkipped) {
    std::unique_ptr<FBitmap> layer = Ramp(10, 10);
    std::vector<std::uint8_t> info(kInfoBytes, 0x5A);
    BuffArc out(1024, 1024);
    layer->SaveVqf(out, nullptr, info.data(), kInfoBytes, kInfoTag, 2, -1, nullptr, false);
    out.SetPos(0);
    // 348 bytes were stored, but the caller asks for 400. The length mismatch leaves size 0 and
    // got untouched.
    std::vector<std::uint8_t> got(400, 0);
    std::int32_t size = 400;
    std::unique_ptr<FBitmap> picture(FBitmap::LoadVqf(out, false, nullptr, got.data(), &size, kInfoTag, 2, -1));
    ASSERT_TRUE(picture);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(got[0], 0);
}

TEST_F(VqfStreamTest, WithoutThumbnailTheThumbnailLoadIsBadData) {
    std::unique_ptr<FBitmap> layer = Ramp(10, 10);
    BuffArc out(1024, 1024);
    // The final false asks for no thumbnail, so the probe reports thumbnail kind 0 and a thumbnail
    // load throws Err.
    layer->SaveVqf(out, nullptr, nullptr, 0, 0, 2, -1, nullptr, false);
    out.SetPos(0);
    std::int32_t tk = -1;
    EXPECT_TRUE(FBitmap::ProbeVqf(out, nullptr, nullptr, nullptr, nullptr, &tk, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(tk, 0);
    out.SetPos(0);
    EXPECT_THROW(FBitmap::LoadVqf(out, true, nullptr, nullptr, nullptr, 0, 2, -1), Err);

    // An unbounded layer has no thumbnail either, though one was asked for.
    FBitmapSimpleColor flat(static_cast<std::uint16_t>(0x1234));
    ASSERT_TRUE(flat.IsUnbounded());
    BuffArc unbounded(1024, 1024);
    flat.SaveVqf(unbounded, nullptr, nullptr, 0, 0, 2, -1, nullptr, true);
    unbounded.SetPos(0);
    EXPECT_THROW(FBitmap::LoadVqf(unbounded, true, nullptr, nullptr, nullptr, 0, 2, -1), Err);
}

TEST_F(VqfStreamTest, ClipboardCodecRoundTrips) {
    VqfStreamCodec* codec = InstalledVqfStreamCodec();
    ASSERT_TRUE(codec);
    std::unique_ptr<FBitmap> layer = Ramp(70, 3);
    ChainArc chain(512);
    // The codec writes into a ChainArc at the newest archive version and reads back from it; the
    // last pixel of the 70 x 3 ramp must survive the round trip.
    codec->Save(*layer, chain, kArchiveVersionNewest, -1, true);
    std::unique_ptr<FBitmap> back(codec->Load(chain, kArchiveVersionNewest, -1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 70);
    EXPECT_EQ(At(*back, 69, 2), At(*layer, 69, 2));
}

}  // namespace
}  // namespace VQ
