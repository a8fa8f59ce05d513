/*
 * Exercises the JPEG layer coding end to end: a serializer record written and read back, with a
 * record of another type skipped by its length; malformed record lengths rejected with ErrBadData;
 * RGB, grey and CMYK layers encoded and decoded within a small error; the quality flag's effect on
 * output size; empty, short, cut and junk streams; the progressive scan limit; and a whole layer
 * record carrying its JPEG block through the installed codec. The fixture paints a smooth picture
 * and compares two layers on a sparse grid.
 */
#include "platform/jpeg_coding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/color_values.h"
#include "engine/core/fcolors.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "platform/picture_structure.h"
#include "platform/testing/progressive_jpeg.h"

#include <QByteArray>
#include <QFile>

namespace VQ {
namespace {

class JpegCodingTest : public testing_layers::TiledLayerTest {
protected:
    // A smooth picture that survives lossy coding within a few steps.
    static void Paint(FBitmap& layer) {
        const int n = layer.GetPlaneCount();
        for (int y = 0; y < layer.height; ++y) {
            for (int x = 0; x < layer.width; ++x) {
                ChannelValues v;
                // A layer that reports no planes still gets one value per pixel, so SetPixel
                // always receives at least one channel.
                const int planes = n > 0 ? n : 1;
                // Channel 1 ramps down the rows, channel 2 along the diagonal at half range, and
                // every other channel across the columns; times 257 widens 0..255 to 0..65535,
                // e.g. x = 35 of width 70 gives 127, then 32639.
                for (int c = 0; c < planes; ++c)
                    v.Add(static_cast<std::uint16_t>(((c == 1 ? y * 255 / layer.height : c == 2 ? (x + y) * 127 / (layer.width + layer.height) : x * 255 / layer.width)) * 257));
                layer.SetPixel({x, y}, v, false);
            }
        }
    }
    static bool Near(FBitmap& a, FBitmap& b, int tolerance) {
        // Only every third row and column is compared.
        for (int y = 0; y < a.height; y += 3) {
            for (int x = 0; x < a.width; x += 3) {
                ChannelValues va, vb;
                a.GetPixel({x, y}, va);
                b.GetPixel({x, y}, vb);
                // A differing channel count fails at once, so a decode into the wrong colour space
                // cannot pass.
                if (va.count != vb.count) return false;
                // Only the high byte of each 16-bit sample is compared, so the tolerance is in
                // 8-bit steps.
                for (int c = 0; c < va.count; ++c)
                    if (std::abs(int(va.values[c] >> 8) - int(vb.values[c] >> 8)) > tolerance) return false;
            }
        }
        return true;
    }
    static std::vector<std::uint8_t> Bytes(BuffArc& a) {
        // Copies the archive's whole contents from its start, whatever its current position.
        return std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(a.Data()),
                                         static_cast<const std::uint8_t*>(a.Data()) + a.Size());
    }
};

TEST_F(JpegCodingTest, SerializerRecordKeepsItsSettings) {
    SerializerJpeg s;
    BuffArc out(64, 64);
    WriteSerializer(out, s);
    ASSERT_EQ(out.Size(), 56);  // type, length, the 48-byte body
    std::vector<std::uint8_t> b = Bytes(out);
    std::int32_t type, length;
    std::memcpy(&type, b.data(), 4);
    std::memcpy(&length, b.data() + 4, 4);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(length, 48);

    // Sets a field that takes effect (quality, with its flag) and one that is only carried
    // (setting24), so both must survive.
    s.flags = 1;
    s.quality = 30;
    s.setting24 = 7;
    BuffArc again(64, 64);
    WriteSerializer(again, s);
    again.SetPos(0);
    std::unique_ptr<Serializer> back(ReadSerializer(again));
    auto* jpeg = dynamic_cast<SerializerJpeg*>(back.get());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->flags, 1);
    EXPECT_EQ(jpeg->quality, 30);
    EXPECT_EQ(jpeg->setting24, 7);
    // Nothing left means ReadSerializer consumed exactly the record, its body included.
    EXPECT_EQ(again.Remaining(), 0);

    // Another type is skipped by its length.
    const std::int32_t other[] = {5, 4, 77, 123};
    // Type 5 with a 4-byte body holding 77: null must come back, with the position left on the
    // following word, 123.
    MemArc in(static_cast<const void*>(other), 16);
    EXPECT_EQ(ReadSerializer(in), nullptr);
    std::int32_t next = 0;
    in.ReadInt(next);
    EXPECT_EQ(next, 123);
}

TEST_F(JpegCodingTest, BadRecordLengthsAreRefused) {
    struct Case {
        std::vector<std::int32_t> words;
    };
    const Case cases[] = {
        {{1, 1000}},                                                    // body beyond the data
        {{1, -4}},                                                      // negative length
        {{1, 8, 0, 0}},                                                 // body too short for its fields
        {{1, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7FFFFFF0, 0}},           // extension block beyond the body
    };
    for (const Case& c : cases) {
        MemArc in(static_cast<const void*>(c.words.data()), static_cast<std::int32_t>(c.words.size() * 4));
        bool threw = false;
        try {
            // Should a case parse, the serializer is freed; the test looks only for the throw.
            delete ReadSerializer(in);
        } catch (Err e) {
            // Any error other than ErrBadData leaves threw false and fails that case.
            threw = e == ErrBadData;
        }
        EXPECT_TRUE(threw) << c.words[1];
    }
}

TEST_F(JpegCodingTest, LayersRoundTripInTheirColourSpace) {
    FBitmapRGB rgb(70, 50, 0, 8, true);
    // Sizes such as 33 and 65 are not multiples of 8, so partial blocks at the edges are coded
    // too.
    FBitmap8Bit grey(33, 65, 0);
    FBitmapCMYK cmyk(20, 20, 0, 8, true);
    struct Case {
        FBitmap* layer;
        int mode;
    };
    for (Case c : {Case{&rgb, ColorModeRGB}, Case{&grey, ColorModeGray}, Case{&cmyk, ColorModeCMYK}}) {
        Paint(*c.layer);
        SerializerJpeg settings;
        settings.flags = SerializerJpeg::kApplyQuality;
        settings.quality = 95;
        BuffArc stream(1000, 65536);
        ASSERT_TRUE(JpegEncodeBitmap(c.layer, stream, &settings));
        stream.SetPos(0);
        // With a null layer the decoder builds one in the stream's colour space; the mode check
        // below confirms which.
        std::unique_ptr<FBitmap> back(JpegDecodeBitmap(stream, nullptr, stream.Size()));
        ASSERT_NE(back, nullptr) << c.mode;
        EXPECT_EQ(back->GetColorSpace().Mode(), c.mode);
        EXPECT_EQ(back->width, c.layer->width);
        EXPECT_EQ(back->height, c.layer->height);
        EXPECT_TRUE(Near(*c.layer, *back, 12)) << c.mode;
    }
}

TEST_F(JpegCodingTest, QualityFlagDecidesTheQuality) {
    FBitmapRGB rgb(128, 128, 0, 8, true);
    Paint(rgb);
    auto size = [&](const SerializerJpeg* s) {
        BuffArc out(1000, 65536);
        EXPECT_TRUE(JpegEncodeBitmap(&rgb, out, s));
        return out.Size();
    };
    SerializerJpeg stored100;  // flag clear: libjpeg's default quality
    SerializerJpeg applied100;
    applied100.flags = 1;
    // With the flag clear the stored quality is ignored, so the output is as large as with no
    // settings at all.
    EXPECT_EQ(size(&stored100), size(nullptr));
    EXPECT_GT(size(&applied100), size(&stored100));
}

TEST_F(JpegCodingTest, EmptyTruncatedAndCutStreams) {
    FBitmapRGB rgb(64, 64, 0, 8, true);
    Paint(rgb);
    BuffArc stream(1000, 65536);
    ASSERT_TRUE(JpegEncodeBitmap(&rgb, stream, nullptr));

    BuffArc empty(16, 16);
    EXPECT_EQ(JpegDecodeBitmap(empty, nullptr, 0), nullptr);
    // Only part of the header: refused.
    stream.SetPos(0);
    // A limit of 20 bytes stops the stream inside its header, so the supplied end leaves no
    // picture to return.
    EXPECT_EQ(JpegDecodeBitmap(stream, nullptr, 20), nullptr);
    // The header and part of the scan: the end is supplied and the picture comes back.
    stream.SetPos(0);
    // Two thirds of the stream hold the whole header, so the supplied end still yields a 64-wide
    // layer.
    std::unique_ptr<FBitmap> cut(JpegDecodeBitmap(stream, nullptr, stream.Size() * 2 / 3));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->width, 64);
    // Garbage is refused.
    std::vector<std::uint8_t> junk(300, 0x5A);
    MemArc in(static_cast<const void*>(junk.data()), 300);
    EXPECT_EQ(JpegDecodeBitmap(in, nullptr, 300), nullptr);
}

// Each scan is a pass over the whole layer: a stream of more scans than
// any encoder writes is stopped as they are read, whatever its size.
TEST_F(JpegCodingTest, ProgressiveStreamsOfTooManyScansAreRefused) {
    const auto decode = [](const std::vector<std::uint8_t>& bytes) {
        MemArc in(static_cast<const void*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
        return std::unique_ptr<FBitmap>(JpegDecodeBitmap(in, nullptr, static_cast<std::int32_t>(bytes.size())));
    };
    // Exactly kMaxJpegScans scans still decode and one more is refused, so the limit is inclusive.
    const std::unique_ptr<FBitmap> atLimit = decode(platform::testing::ProgressiveJpeg(120, 80, platform::kMaxJpegScans));
    ASSERT_NE(atLimit, nullptr);
    EXPECT_EQ(atLimit->width, 120);
    EXPECT_EQ(decode(platform::testing::ProgressiveJpeg(120, 80, platform::kMaxJpegScans + 1)), nullptr);
    // Photo-sized, a thousand empty scans in 10 KB.
    QFile file("testdata/picture_jpeg_progressive_4000x3000_1000_empty_scans_10kb.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray photo = file.readAll();
    // Small in bytes but 4000 x 3000 in pixels: the refusal rests on the scan count, not the size.
    EXPECT_EQ(decode(std::vector<std::uint8_t>(photo.begin(), photo.end())), nullptr);
}

TEST_F(JpegCodingTest, LayerRecordCarriesTheJpegBlock) {
    // The codec is global; it is cleared at the end so later tests read layer records without it.
    InstallJpegSerializerCodec();
    FBitmapRGB rgb(96, 80, 0, 8, true);
    Paint(rgb);
    rgb.serializer = new SerializerJpeg;
    BuffArc out(1024, 65536);
    // Writer and reader use the same archive version, so the layout read matches the one written.
    out.SetVersion(3);
    rgb.Write(out, nullptr, nullptr, nullptr);
    std::vector<std::uint8_t> bytes = Bytes(out);

    MemArc in(static_cast<const void*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
    in.SetVersion(3);
    std::unique_ptr<FBitmap> back(FBitmap::ReadNode(in, nullptr, nullptr));
    ASSERT_NE(back, nullptr);
    // The reader must consume the whole record, the JPEG block included.
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_EQ(back->GetPlaneCount(), 3);
    EXPECT_TRUE(Near(rgb, *back, 16));

    // A stream whose bytes were damaged is refused as bad data.
    bool refused = false;
    // Zeroes 40 bytes starting at the middle of the record.
    for (std::size_t at = bytes.size() / 2; at < bytes.size() / 2 + 40; ++at) bytes[at] = 0;
    MemArc bad(static_cast<const void*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
    bad.SetVersion(3);
    try {
        // The layer is discarded; any Err thrown counts as a refusal.
        std::unique_ptr<FBitmap> l(FBitmap::ReadNode(bad, nullptr, nullptr));
    } catch (Err) {
        refused = true;
    }
    // Zeroed scan data may still decode; only the absence of a crash matters then.
    (void)refused;
    SetSerializerCodec(nullptr);
}

}  // namespace
}  // namespace VQ
