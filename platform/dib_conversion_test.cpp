/*
 * Builds packed DIBs byte by byte with DibBytes and Header, wraps them in a GlobalMemory block and
 * converts them through DibToBitmap, then checks the resulting layer's pixels, kind and scale. The
 * cases cover 1-, 8-, 16-, 24- and 32-bit pictures, top-down rows, malformed or oversized blocks
 * that must give no layer, and a stored fixture whose bit-field masks reach past a short header.
 * Further tests check DibGetInfo, the size and resolution arithmetic, and a layer written by
 * BitmapToDib and read back. Most tests run under the tiled-layer fixture.
 */
#include "platform/dib_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/global_memory.h"
#include "engine/core/palette.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

// A packed DIB built field by field.
struct DibBytes {
    std::vector<std::uint8_t> b;
    // Little-endian, low byte first; a negative value such as a top-down height is stored as its
    // two's-complement bytes.
    void I32(std::int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    }
    void U16(std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void Bytes(std::initializer_list<int> v) {
        for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
    }
};

// The 40-byte info header in field order: header size, width, height, one plane, bit count,
// compression, image size 0, horizontal and vertical pixels per metre, colours used, important
// colours 0. The default 2834 is what DibPelsPerMeter writes for a scale under 1.
DibBytes Header(std::int32_t w, std::int32_t h, int bits, int compression = 0, int colors = 0, int ppm = 2834) {
    DibBytes d;
    d.I32(40);
    d.I32(w);
    d.I32(h);
    d.U16(1);
    d.U16(static_cast<std::uint16_t>(bits));
    d.I32(compression);
    d.I32(0);
    d.I32(ppm);
    d.I32(ppm);
    d.I32(colors);
    d.I32(0);
    return d;
}

std::unique_ptr<FBitmap> Convert(const DibBytes& d) {
    GlobalMemory block(d.b.data(), d.b.size());
    // DibToBitmap hands ownership of its result to the caller, so it is wrapped at once; a refused
    // DIB gives an empty pointer.
    return std::unique_ptr<FBitmap>(DibToBitmap(&block));
}

struct Rgb {
    std::uint16_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Only the first three channels are compared; they are 16-bit, so an 8-bit DIB value x is expected
// as x * 257.
Rgb PixelAt(FBitmap& l, int x, int y) {
    ChannelValues v;
    l.GetPixel({x, y}, v);
    return {v.values[0], v.values[1], v.values[2]};
}

class DibConversionTest : public testing_layers::TiledLayerTest {};

// A fixture file; the tests run in the platform folder.
std::vector<std::uint8_t> ReadFixture(const std::string& relative) {
    std::ifstream in(relative, std::ios::binary);
    // EXPECT rather than ASSERT: a missing file yields an empty vector, and the caller's size
    // assertion then fails.
    EXPECT_TRUE(in) << "missing fixture " << relative;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(DibConversionTest, OneBitRowsUseTheTableOrBlackAndWhite) {
    // Width 10: rows of 4 bytes; the bottom row is stored first.
    DibBytes two = Header(10, 2, 1, 0, 2);
    // Table entries are blue, green, red, reserved: entry 0 is (0, 0, 255), red; entry 1 is (0,
    // 255, 0), green.
    two.Bytes({0, 0, 255, 0, /**/ 0, 255, 0, 0});  // entry 0 red, entry 1 green (b, g, r, 0)
    // Most significant bit first. In the bottom row, 0x80 sets pixel 0 (green) and leaves pixel 1
    // clear (red); in byte 1, 0x40 is bit 6, that is pixel 9 (green). The top row is all zeros,
    // hence red.
    two.Bytes({0x80, 0x40, 0, 0, /**/ 0x00, 0x00, 0, 0});
    auto l = Convert(two);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->width, 10);
    EXPECT_EQ(PixelAt(*l, 0, 1), (Rgb{0, 0xFFFF, 0}));  // bottom row, first pixel: entry 1
    EXPECT_EQ(PixelAt(*l, 9, 1), (Rgb{0, 0xFFFF, 0}));
    EXPECT_EQ(PixelAt(*l, 1, 1), (Rgb{0xFFFF, 0, 0}));
    EXPECT_EQ(PixelAt(*l, 0, 0), (Rgb{0xFFFF, 0, 0}));

    // A one-entry table: bit 0 takes the entry (b 10, g 20, r 30); bit 1 has none.
    DibBytes one = Header(10, 1, 1, 0, 1);
    one.Bytes({10, 20, 30, 0});
    one.Bytes({0x80, 0, 0, 0});
    auto m = Convert(one);
    ASSERT_TRUE(m);
    EXPECT_EQ(PixelAt(*m, 0, 0), (Rgb{0xFFFF, 0xFFFF, 0xFFFF}));  // bit 1 has no entry: white
    EXPECT_EQ(PixelAt(*m, 1, 0), (Rgb{30 * 257, 20 * 257, 10 * 257}));
}

TEST_F(DibConversionTest, SixteenBitChannelsWidenByRepeatingTheirBits) {
    DibBytes plain = Header(2, 1, 16);
    // Uncompressed 16 bits are 5-5-5: 0x7FFF sets every channel to 31 (0xFFFF), and 0x0001 is blue
    // 1, expected as 0x0808.
    plain.Bytes({0xFF, 0x7F, 0x01, 0x00});
    auto l = Convert(plain);
    ASSERT_TRUE(l);
    EXPECT_EQ(PixelAt(*l, 0, 0), (Rgb{0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(PixelAt(*l, 1, 0), (Rgb{0, 0, 0x0808}));

    // 5-6-5 masks, a zero mask and a 16-bit-wide mask all stay defined.
    DibBytes fields = Header(1, 1, 16, 3);
    // Red mask 0xF800, green mask 0, blue mask 0xFFFF. The pixel 0xF800 fills red (0xFFFF) and
    // leaves green 0; under the 16-bit blue mask its top byte 0xF8 is expected as 0xF8F8.
    fields.I32(0xF800);
    fields.I32(0x0000);
    fields.I32(0xFFFF);
    fields.Bytes({0x00, 0xF8, 0, 0});
    auto f = Convert(fields);
    ASSERT_TRUE(f);
    EXPECT_EQ(PixelAt(*f, 0, 0), (Rgb{0xFFFF, 0, 0xF8F8}));
}

TEST_F(DibConversionTest, TrueColourReadsBlueGreenRedAndSkipsMasks) {
    DibBytes d32 = Header(1, 1, 32, 3);
    d32.I32(0xFF0000);
    d32.I32(0x00FF00);
    d32.I32(0x0000FF);
    // Blue 1, green 2, red 3; the fourth byte, 99, is ignored.
    d32.Bytes({1, 2, 3, 99});
    auto l = Convert(d32);
    ASSERT_TRUE(l);
    EXPECT_EQ(PixelAt(*l, 0, 0), (Rgb{3 * 257, 2 * 257, 1 * 257}));

    // Height -2 means rows stored top-down; each 1-pixel row is 3 bytes padded to 4.
    DibBytes topDown = Header(1, -2, 24);
    topDown.Bytes({0, 0, 255, 0, /**/ 255, 0, 0, 0});
    auto t = Convert(topDown);
    ASSERT_TRUE(t);
    EXPECT_EQ(PixelAt(*t, 0, 0), (Rgb{0xFFFF, 0, 0}));  // first stored row is the top
}

TEST_F(DibConversionTest, EightBitMakesAnIndexedLayerWithTheTable) {
    // The ppm 7087 is expected to give a scale of 180.
    DibBytes d = Header(2, 1, 8, 0, 2, 7087);
    d.Bytes({0, 0, 0, 0, /**/ 40, 50, 60, 0});
    d.Bytes({1, 0, 0, 0});
    auto l = Convert(d);
    ASSERT_TRUE(l);
    ASSERT_TRUE(l->IsIndex());
    // Pixel byte 1 reads back through GetValue as 257.
    EXPECT_EQ(l->GetValue({0, 0}), 257);
    PackedRGB e;
    ASSERT_TRUE(static_cast<FBitmapIndex&>(*l).OwnPalette()->GetEntry(1, &e));
    // Entry 1 is stored as b 40, g 50, r 60, so it equals PackedRGB(60, 50, 40).
    EXPECT_EQ(e.value, PackedRGB(60, 50, 40).value);
    EXPECT_EQ(l->scale, 180.0f);
}

TEST_F(DibConversionTest, BadDibsGiveNoLayer) {
    struct Case {
        const char* name;
        DibBytes dib;
    };
    // Each case should fail one check: 2 bits is no accepted depth; 100 rows of 300 bytes against
    // 3 pixel bytes; a height and a width above kDibMaxSide; run-length compression 1; a colour
    // count far past the block; a block holding only the header-size field; a 0 x 0 picture.
    DibBytes twoBit = Header(4, 1, 2);
    twoBit.Bytes({0, 0, 0, 0});
    DibBytes truncated = Header(100, 100, 24);
    truncated.Bytes({1, 2, 3});
    DibBytes hugeRows = Header(4, 0x7FFFFFFF, 24);
    DibBytes hugeWidth = Header(0x40000000, 1, 32);
    DibBytes rle = Header(2, 1, 8, 1);
    DibBytes hugePalette = Header(1, 1, 8, 0, 0x7FFFFFFF);
    DibBytes shortHeader;
    shortHeader.I32(40);
    DibBytes empty = Header(0, 0, 24);
    const Case cases[] = {{"2-bit", twoBit},           {"truncated rows", truncated},
                          {"huge height", hugeRows},   {"huge width", hugeWidth},
                          {"run-length", rle},         {"huge palette", hugePalette},
                          {"short header", shortHeader}, {"empty", empty}};
    for (const Case& c : cases) EXPECT_FALSE(Convert(c.dib)) << c.name;
    // A null block gives no layer, and DibGetInfo refuses it even with every output null.
    EXPECT_EQ(DibToBitmap(nullptr), nullptr);
    EXPECT_FALSE(DibGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr));
}

// The masks of a bit-field DIB sit at bytes 40-51. A header of 41 to 51 bytes
// ends inside them: the rows follow the masks, and a block that ends before the
// masks do is refused without a byte read past it (the fixture, 45 bytes, once
// made the reader take 7 bytes beyond the block).
TEST_F(DibConversionTest, BitFieldMasksPastAShortHeaderStayInsideTheBlock) {
    const std::vector<std::uint8_t> fixture =
        ReadFixture("fuzz/corpus_dib_to_bitmap/bit_fields_header_41_bytes_masks_past_block");
    ASSERT_EQ(fixture.size(), 45u);
    GlobalMemory fixtureBlock(fixture.data(), fixture.size());
    EXPECT_EQ(DibToBitmap(&fixtureBlock), nullptr);

    // Byte 0 gives the declared header size; resize cuts the header or pads it with zeros up to
    // that size.
    for (int headerBytes = 40; headerBytes <= 56; ++headerBytes) {
        DibBytes header = Header(1, 1, 16, 3);
        header.b[0] = static_cast<std::uint8_t>(headerBytes);
        header.b.resize(static_cast<std::size_t>(headerBytes));
        // Rows where the header reader counts them: right after a header longer than 40.
        DibBytes cut = header;
        cut.Bytes({0x00, 0xF8, 0, 0});
        // Here the rows are read from byte 52, after the masks. A block of headerBytes + 4 bytes,
        // at most 55, cannot hold masks plus a 4-byte row ending at 56.
        if (headerBytes > 40 && headerBytes < 52) {
            EXPECT_FALSE(Convert(cut)) << headerBytes;
        }

        DibBytes whole = header;
        whole.b.resize(40);
        whole.I32(0xF800);
        whole.I32(0x07E0);
        whole.I32(0x001F);
        // The masks fill bytes 40-51; the row starts after whichever ends later, the masks or the
        // declared header.
        whole.b.resize(std::max<std::size_t>(52, static_cast<std::size_t>(headerBytes)));
        whole.Bytes({0x00, 0xF8, 0, 0});
        auto l = Convert(whole);
        ASSERT_TRUE(l) << headerBytes;
        EXPECT_EQ(PixelAt(*l, 0, 0), (Rgb{0xFFFF, 0, 0})) << headerBytes;  // 5-6-5 red
    }
}

TEST_F(DibConversionTest, InfoReportsSizeResolutionAndDepth) {
    DibBytes d = Header(3, 2, 24, 0, 0, 7087);
    // Two rows of DibRowBytes24(3) = 12 bytes (9 padded to 12).
    d.b.resize(d.b.size() + 2 * 12);
    GlobalMemory block(d.b.data(), d.b.size());
    std::int32_t w = 0, h = 0, res = 0, bits = 0;
    ASSERT_TRUE(DibGetInfo(&block, &w, &h, &res, &bits));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // DibResolution(7087): (7087 * 72 + 36) * 0.00035285816 is about 180.06, rounded to 180.
    EXPECT_EQ(res, 180);
    EXPECT_EQ(bits, 24);
}

TEST(DibArithmetic, SizesAndResolutionFields) {
    EXPECT_EQ(DibRowBytes24(100), 300);
    // 2360 * 3 = 7080 is already a multiple of 4, giving 7080 * 2360; 2361 * 3 = 7083 pads to
    // 7084, giving 7084 * 2361 = 16725324.
    EXPECT_EQ(DibImageBytes24(2360, 2360), 16708800);
    EXPECT_EQ(DibImageBytes24(2361, 2361), 16725324);
    EXPECT_EQ(DibPelsPerMeter(0), 2834);
    // 180 * 39.361111 is just under 7085 and truncates to 7084.
    EXPECT_EQ(DibPelsPerMeter(180), 7084);
    EXPECT_EQ(DibScaleFromPelsPerMeter(7087), 180);
    // What 180 dpi writes reads back as 180.
    EXPECT_EQ(DibScaleFromPelsPerMeter(7084), 180);
    EXPECT_EQ(DibResolution(7084), 180);
    EXPECT_EQ(DibResolution(2834), 72);
}

TEST_F(DibConversionTest, LayerToDibAndBackKeepsColoursOverWhite) {
    FBitmapRGB layer(100, 100, 1, 8, true);
    layer.SetScale(180);
    ChannelValues red;
    red.count = 3;
    red.values[0] = 0xFFFF;
    red.values[1] = 0;
    red.values[2] = 0;
    layer.SetPixel({0, 0}, red, false);
    layer.SetPixel({99, 99}, red, false);
    auto block = BitmapToDib(layer, PixBlk16Triple(0xFFFF));
    ASSERT_TRUE(block);
    // 40 header bytes plus 100 rows of 300 bytes (already a multiple of 4), with no colour table.
    EXPECT_EQ(block->Size(), 30040u);
    {
        GlobalMemoryLock lock(*block);
        const std::uint8_t* b = lock.Bytes().data();
        EXPECT_EQ(b[0], 40);
        // Byte 14 is the bit count, byte 20 the image-size field (30000) and byte 24 the
        // horizontal ppm that 180 dpi writes.
        EXPECT_EQ(b[14], 24);
        EXPECT_EQ(b[20] | (b[21] << 8), 30000);
        EXPECT_EQ(b[24] | (b[25] << 8), 7084);
        // Bottom-up: the first stored row is row 99; its last pixel is red (b, g, r).
        EXPECT_EQ(b[40 + 99 * 3 + 2], 255);
        EXPECT_EQ(b[40 + 99 * 3 + 0], 0);
    }
    auto back = std::unique_ptr<FBitmap>(DibToBitmap(block.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(PixelAt(*back, 0, 0), (Rgb{0xFFFF, 0, 0}));
    EXPECT_EQ(PixelAt(*back, 99, 99), (Rgb{0xFFFF, 0, 0}));
    EXPECT_EQ(back->scale, 180.0f);
}

TEST_F(DibConversionTest, UncoveredPixelsTakeTheBackground) {
    // A group of one 2 x 2 child: the rest of the group is uncovered.
    FBitmapGroup group(70, 3, 1);
    auto* child = new FBitmapRGB(2, 2, 1, 8, true);
    group.AddChild(child, false);
    auto block = BitmapToDib(group, PixBlk16Triple(0x1000, 0x2000, 0x3000));
    ASSERT_TRUE(block);
    GlobalMemoryLock lock(*block);
    const std::uint8_t* top = lock.Bytes().data() + 40 + 2 * DibRowBytes24(70);
    EXPECT_EQ(top[0], 0);  // the child's black
    // The background's 16-bit values 0x3000, 0x2000, 0x1000 become their high bytes, stored blue,
    // green, red.
    EXPECT_EQ(top[69 * 3 + 0], 0x30);  // background blue, green, red, past the first tile
    EXPECT_EQ(top[69 * 3 + 1], 0x20);
    EXPECT_EQ(top[69 * 3 + 2], 0x10);
}

}  // namespace
}  // namespace VQ
