/*
 * Tests for BitmapStripBuffer, run against gray, RGB, CMYK and multi-plane layers built in memory.
 * Most tests build a CountingLayer filled with Pattern, so the expected value of any sample can be
 * recomputed from its position. Each test makes a band buffer, calls Load and Flush, and checks
 * the plane layout, which tiles were composited, the reported alpha state, what is written back
 * into the layer and its mask, and how that write is undone. CountingLayer's reads counter shows
 * whether Load composited the band again or kept it, and failAfter makes a load throw partway
 * through.
 */
#include "engine/layers/tiles/bitmap_strip_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "engine/core/color_values.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/testing/layer_fixtures.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/pixels/block_color_convert.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace bitmap_strip_buffer_test {

// A 16-bit tiled layer that counts the tiles it hands to the compositor and
// can be told to fail after a number of them.
class CountingLayer : public FBitmap16Bit {
public:
    using FBitmap16Bit::FBitmap16Bit;
    // The failure is checked before the count goes up, so a failing read is not counted. With
    // failAfter 4, calls made while reads is 0 to 3 succeed, and the fifth call throws with reads
    // left at 4.
    void GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) override {
        if (failAfter >= 0 && reads >= failAfter) throw ErrNoMemory;
        ++reads;
        FBitmap16Bit::GetTileChannelsRaw(out, tile);
    }
    int reads = 0;
    // A negative value means reads never fail.
    int failAfter = -1;
};

// Differs between neighbouring samples both across and down, so a sample taken from the wrong row
// or column shows up. The cast wraps the value to 16 bits; for example Pattern(7, 7) = 3647 + 679
// + 13 = 4339.
std::uint16_t Pattern(int x, int y) { return static_cast<std::uint16_t>(x * 521 + y * 97 + 13); }

class BandBufferTest : public testing_layers::TiledLayerTest {
protected:
    // A gray 16-bit layer of w x h holding Pattern, with an 8-bit mask that
    // is full everywhere.
    static std::unique_ptr<CountingLayer> PatternLayer(int w, int h, bool withMask) {
        auto layer = std::make_unique<CountingLayer>(w, h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) layer->SetValueRaw({x, y}, Pattern(x, y), false);
        if (withMask) {
            // The mask is 8-bit while the layer is 16-bit, so mask values written through the band
            // lose their low byte (see FlushWritesMaskAndChannelsAsOneUndoableStep).
            layer->SetMaskLayer(new FBitmap8Bit(w, h, 1), false);
            Fill(*layer->mask, 0xFFFF);
        }
        return layer;
    }
    // A whole mask tile of uniform 0, as a real transparent area is held.
    static void ClearMaskTile(FBitmap& layer, int x, int y) { layer.mask->PutTileRaw(PixBlk16(0), {x, y}, false); }
};

// A width of 65 needs two 64-wide tiles, so rows are 128 samples long and each plane holds 128 x
// 64 = 8192 samples, whatever the depth or mode.
TEST_F(BandBufferTest, LayoutFollowsWholeTilesAndTheColourMode) {
    auto layer = PatternLayer(65, 10, false);
    struct Case {
        int bits, mode, channels;
    } cases[] = {{16, ColorModeGray, 1}, {8, ColorModeIndexed, 1}, {16, ColorModeRGB, 3},
                 {8, ColorModeCMYK, 4},  {8, ColorModeMulti, 3},   {12, ColorModeNone, 3}};
    for (const Case& c : cases) {
        BitmapStripBuffer band(layer.get(), BitmapStripBuffer::kModeRead, c.bits, c.mode, true);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(band.ChannelCount(), c.channels);
        EXPECT_EQ(band.TilesAcross(), 2);
        EXPECT_EQ(band.RowLength(), 128);
        EXPECT_EQ(band.PlaneSize(), 2 * 4096);
        EXPECT_FALSE(band.IsLoaded());
        EXPECT_EQ(band.AlphaState(), BitmapStripBuffer::kAlphaMixed);
        if (c.bits == 16) {
            ASSERT_NE(band.Plane16(0), nullptr);
            EXPECT_EQ(band.Plane8(0), nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(band.Plane16(0)) % 32, 0u);
            // The planes sit back to back: plane c starts c x 8192 samples after plane 0, and the
            // index just past the last plane gives null.
            EXPECT_EQ(band.Plane16(c.channels) - band.Plane16(0), std::ptrdiff_t(c.channels) * 8192);
            EXPECT_EQ(band.Plane16(c.channels + 1), nullptr);
        } else {
            ASSERT_NE(band.Plane8(0), nullptr);
            EXPECT_EQ(band.Plane16(0), nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(band.Plane8(0)) % 32, 0u);
            // The last sample of the last plane is addressable.
            band.Row8(c.channels, 63)[127] = 1;
        }
    }
}

// A layer 65 wide and 70 high. Column 64 is its last column and lies in the second tile; row 5 of
// the second band is layer row 64 + 5 = 69.
TEST_F(BandBufferTest, SecondTileOfANarrowLayerFillsTheRowsBeyondItsWidth) {
    auto layer = PatternLayer(65, 70, false);
    BitmapStripBuffer band(layer.get(), BitmapStripBuffer::kModeRead, 16, ColorModeGray, false);
    band.Load(0, 3);
    EXPECT_EQ(band.BandY(), 0);
    for (int y : {0, 63})
        for (int x : {0, 63, 64}) EXPECT_EQ(band.Row16(1, y)[x], Pattern(x, y)) << x << "," << y;
    band.Load(0, 64);
    EXPECT_EQ(band.BandY(), 64);
    EXPECT_EQ(band.Row16(1, 5)[64], Pattern(64, 69));
}

// The band always starts at column 0 and spans all three tiles, columns 0 to 191. A Load at x = -1
// or x = 192 lies outside those columns, so the same band is composited again with 3 reads. Band
// starts are multiples of 64 rounded down, even for negative rows: -1 gives -64 and -65 gives
// -128. Bands near INT_MAX and INT_MIN must come out without overflow, for example INT_MAX - 63 =
// 2^31 - 64.
TEST_F(BandBufferTest, LoadKeepsTheBandWhileThePointStaysInside) {
    auto layer = PatternLayer(130, 130, false);  // three tiles across
    BitmapStripBuffer band(layer.get(), BitmapStripBuffer::kModeRead, 8, ColorModeGray, false);
    struct Step {
        int x, y;
        int bandY;
        int reads;  // tiles composited by this step
    } steps[] = {
        {0, 5, 0, 3},      {0, 60, 0, 0},       {191, 0, 0, 0},     {-1, 60, 0, 3}, {192, 60, 0, 3},
        {0, -1, -64, 0},   {0, -64, -64, 0},    {0, -65, -128, 0},  {0, 64, 64, 3}, {0, 127, 64, 0},
        {0, INT_MAX, INT_MAX - 63, 0}, {0, INT_MAX - 1, INT_MAX - 63, 0},
        {0, INT_MIN, INT_MIN, 0},      {5, INT_MIN + 63, INT_MIN, 0},
    };
    for (const Step& s : steps) {
        const int before = layer->reads;
        band.Load(s.x, s.y);
        EXPECT_EQ(band.BandY(), s.bandY) << s.x << "," << s.y;
        EXPECT_EQ(band.BandX(), 0);
        // Bands that lie wholly above or below the 130 rows of the layer count as loaded but
        // composite no tile.
        EXPECT_EQ(layer->reads - before, s.reads) << s.x << "," << s.y;  // outside the layer: nothing to read
        EXPECT_TRUE(band.IsLoaded());
    }
}

// A 192 x 192 layer has three tiles in each direction. Band 0 stays fully opaque, band 1 gets one
// transparent tile, band 2 becomes transparent throughout, and a band below row 191 has no tiles
// at all.
TEST_F(BandBufferTest, AlphaStateReportsACommonUniformAlpha) {
    auto layer = PatternLayer(192, 192, true);
    ClearMaskTile(*layer, 64, 64);  // band 1: one empty tile
    for (int x : {0, 64, 128}) ClearMaskTile(*layer, x, 128);  // band 2: all empty
    BitmapStripBuffer band(layer.get(), BitmapStripBuffer::kModeRead, 16, ColorModeGray, false);
    band.Load(0, 200);  // outside the layer: every tile empty
    EXPECT_EQ(band.AlphaState(), 0);
    band.Load(0, 0);
    EXPECT_EQ(band.AlphaState(), 0xFFFF);
    band.Load(0, 64);
    EXPECT_EQ(band.AlphaState(), BitmapStripBuffer::kAlphaMixed);
    // One sample of 0x1234 makes tile 0's alpha non-uniform, so band 0 turns mixed, while band 2
    // still reports 0.
    layer->mask->SetValueRaw({10, 10}, 0x1234, false);  // band 0, tile 0: samples of its own
    band.Load(0, 200);
    band.Load(0, 0);
    EXPECT_EQ(band.AlphaState(), BitmapStripBuffer::kAlphaMixed);
    band.Load(0, 128);
    EXPECT_EQ(band.AlphaState(), 0);
}

// Columns 64 to 127 have a transparent mask tile. Plane 1 is prefilled with 0xAB, so the test can
// see that Load leaves channel samples untouched wherever alpha is 0.
TEST_F(BandBufferTest, TransparentTilesAreNeitherConvertedNorWrittenBack) {
    auto layer = PatternLayer(128, 64, true);
    ClearMaskTile(*layer, 64, 0);
    BitmapStripBuffer band(layer.get(), BitmapStripBuffer::kModeWrite, 8, ColorModeGray, true);
    std::fill_n(band.Plane8(1), band.PlaneSize(), std::uint8_t(0xAB));
    band.Load(0, 0);
    EXPECT_EQ(band.Row8(0, 7)[70], 0);
    EXPECT_EQ(band.Row8(1, 7)[70], 0xAB);  // left as it was
    EXPECT_EQ(band.Row8(0, 7)[7], 0xFF);
    // The 8-bit band keeps the high byte: 4339 >> 8 = 16.
    EXPECT_EQ(band.Row8(1, 7)[7], Pattern(7, 7) >> 8);

    std::fill_n(band.Plane8(1), band.PlaneSize(), std::uint8_t(0x11));
    band.Flush();
    EXPECT_FALSE(band.IsLoaded());
    // The 8-bit sample 0x11 widens to 0x11 x 257 = 0x1111 in the 16-bit layer.
    EXPECT_EQ(At(*layer, 7, 7), 0x1111);
    EXPECT_EQ(At(*layer, 70, 7), Pattern(70, 7));  // under alpha 0: untouched
    band.Flush();                                   // no band: nothing
    EXPECT_EQ(At(*layer, 7, 7), 0x1111);
}

// The expected RGB and CMYK values come from CmykToRgbBlocks and RgbToCmykBlocks applied to the
// same tile, so the test checks that the band goes through those conversions without fixing any
// numbers. A layer without a mask loads as fully opaque.
TEST_F(BandBufferTest, CmykLayerIsReadAndWrittenThroughAnRgbBand) {
    FBitmapCMYK layer(64, 64, 1, 16, true);
    ChannelValues ink;
    for (std::uint16_t v : {0x1000, 0x8000, 0x3000, 0x0400}) ink.Add(v);
    layer.Fill(ink, false);
    ink.values[0] = 0xF000;
    layer.SetPixelRaw({5, 9}, ink, false);

    PixBlk16Planes cmyk;
    layer.GetTileChannels(cmyk, {0, 0});
    PixBlk16 r, g, b;
    CmykToRgbBlocks(cmyk.plane[0], cmyk.plane[1], cmyk.plane[2], cmyk.plane[3], r, g, b);

    BitmapStripBuffer band(&layer, BitmapStripBuffer::kModeWrite, 16, ColorModeRGB, false);
    band.Load(0, 0);
    ASSERT_EQ(band.AlphaState(), 0xFFFF);
    for (auto [x, y] : {std::pair{5, 9}, std::pair{6, 9}, std::pair{63, 63}}) {
        EXPECT_EQ(band.Row16(1, y)[x], r.GetPixel(x, y));
        EXPECT_EQ(band.Row16(2, y)[x], g.GetPixel(x, y));
        EXPECT_EQ(band.Row16(3, y)[x], b.GetPixel(x, y));
    }

    // Write a red square and a blue rest; the layer gets their CMYK.
    PixBlk16 wr(0), wg(0), wb(0xFFFF);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool red = x < 20 && y < 20;
            const std::uint16_t rgb[3] = {std::uint16_t(red ? 0xFFFF : 0), 0, std::uint16_t(red ? 0 : 0xFFFF)};
            for (int c = 0; c < 3; ++c) band.Row16(c + 1, y)[x] = rgb[c];
            wr.SetPixel(x, y, rgb[0]);
            wb.SetPixel(x, y, rgb[2]);
        }
    PixBlk16 ec, em, ey, ek;
    RgbToCmykBlocks(wr, wg, wb, ec, em, ey, ek);
    band.Flush();
    PixBlk16Planes written;
    layer.GetTileChannels(written, {0, 0});
    ASSERT_EQ(written.count, 4);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{19, 19}, std::pair{20, 0}, std::pair{63, 63}}) {
        EXPECT_EQ(written.plane[0].GetPixel(x, y), ec.GetPixel(x, y));
        EXPECT_EQ(written.plane[1].GetPixel(x, y), em.GetPixel(x, y));
        EXPECT_EQ(written.plane[2].GetPixel(x, y), ey.GetPixel(x, y));
        EXPECT_EQ(written.plane[3].GetPixel(x, y), ek.GetPixel(x, y));
    }
}

// Setting undoRecorder before the flush records the flush into step. Clearing it afterwards keeps
// later writes out of the record.
TEST_F(BandBufferTest, FlushWritesMaskAndChannelsAsOneUndoableStep) {
    auto layer = PatternLayer(100, 64, true);
    const std::uint16_t before = At(*layer, 3, 3), beforeFar = At(*layer, 90, 3);
    FBitmap::UndoAry step;
    auto* record = new FBitmap::Undo(layer.get(), true);
    step.Add(record);
    layer->undoRecorder = record;

    BitmapStripBuffer band(layer.get(), BitmapStripBuffer::kModeWrite, 16, ColorModeGray, true);
    band.Load(0, 0);
    // 0x4000 keeps only its high byte 0x40 in the 8-bit mask, and reads back widened as 0x4040.
    band.Row16(0, 3)[3] = 0x4000;  // alpha
    band.Row16(1, 3)[3] = 0x0777;  // gray
    // The layer is 100 wide, so column 90 lies in the second tile. That tile's mask goes to 0
    // while its channels must stay as they were.
    for (int y = 0; y < 64; ++y)   // the second tile becomes transparent
        std::fill_n(band.Row16(0, y) + 64, 64, std::uint16_t(0));
    band.Flush();
    layer->undoRecorder = nullptr;

    EXPECT_EQ(At(*layer, 3, 3), 0x0777);
    EXPECT_EQ(At(*layer->mask, 3, 3), 0x4040);  // through the 8-bit mask
    EXPECT_EQ(At(*layer->mask, 90, 3), 0);
    EXPECT_EQ(At(*layer, 90, 3), beforeFar);

    step.Undo(true);
    EXPECT_EQ(At(*layer, 3, 3), before);
    EXPECT_EQ(At(*layer->mask, 3, 3), 0xFFFF);
    EXPECT_EQ(At(*layer->mask, 90, 3), 0xFFFF);  // a mask-only change comes back too
}

// The layer is hidden after loading but before flushing, and the flush then writes nothing into
// its channels.
TEST_F(BandBufferTest, HiddenLayerKeepsItsChannels) {
    auto layer = PatternLayer(64, 64, false);
    BitmapStripBuffer band(layer.get(), BitmapStripBuffer::kModeWrite, 16, ColorModeGray, false);
    band.Load(0, 0);
    band.Row16(1, 0)[0] = 1;
    layer->SetVisibleEx(false, false);
    band.Flush();
    EXPECT_EQ(At(*layer, 0, 0), Pattern(0, 0));
}

TEST_F(BandBufferTest, ChannelsWithoutAConversionAreLeftAlone) {
    // A multi-plane layer's inks have no RGB reading: an RGB band can say
    // nothing about them, so flushing it must not blank them.
    FBitmapMLT layer(64, 64, 0);
    layer.AddPlane();
    layer.AddPlane();
    for (int i = 0; i < 2; ++i) {
        FBitmap* plane = FBitmap::CreateNBit(64, 64, 0, 8, nullptr);
        plane->ink = FBitmapRGB::Ink(i);
        Fill(*plane, 0x8080);
        layer.SetPlane(i, plane);
    }
    BitmapStripBuffer band(&layer, BitmapStripBuffer::kModeWrite, 8, ColorModeRGB, false);
    band.Load(0, 0);
    // The planes are contiguous, so one fill of 3 x PlaneSize samples starting at plane 1 covers
    // all three RGB planes.
    std::fill_n(band.Plane8(1), 3 * band.PlaneSize(), std::uint8_t(0x20));
    band.Flush();
    EXPECT_EQ(At(*layer.GetPlane(0), 5, 5), 0x8080);
    EXPECT_EQ(At(*layer.GetPlane(1), 5, 5), 0x8080);
}

// 192 x 128 gives three tiles per band. Setting failAfter to reads + 1 lets the next band's first
// tile read succeed and makes its second throw. After that the band is not loaded, even though
// BandY already names it.
TEST_F(BandBufferTest, ALoadThatFailsLeavesNoBandToFlush) {
    auto layer = PatternLayer(192, 128, false);
    BitmapStripBuffer band(layer.get(), BitmapStripBuffer::kModeWrite, 16, ColorModeGray, false);
    band.Load(0, 0);
    layer->failAfter = layer->reads + 1;  // the next band fails at its second tile
    EXPECT_THROW(band.Load(0, 64), Err);
    EXPECT_FALSE(band.IsLoaded());
    EXPECT_EQ(band.BandY(), 64);
    band.Row16(1, 0)[0] = 1;
    // With nothing loaded, the write to the band's first row must not reach layer row 64.
    band.Flush();
    EXPECT_EQ(At(*layer, 0, 64), Pattern(0, 64));
    EXPECT_EQ(At(*layer, 64, 64), Pattern(64, 64));
    layer->failAfter = -1;
    const int before = layer->reads;
    // All three tiles are read again, so the first tile's earlier successful read is not reused.
    band.Load(0, 64);  // a retry loads, not answering from the half-filled band
    EXPECT_EQ(layer->reads - before, 3);
    EXPECT_EQ(band.Row16(1, 0)[0], Pattern(0, 64));
}

TEST_F(BandBufferTest, SizesBeyondOneBufferAreRefusedAndEmptyLayersHaveNoTiles) {
    layer_fixtures::TestLayer wide(2'000'000'000, 64);
    // A layer two billion samples wide is refused when the buffer is built; mode 0 is kModeRead.
    EXPECT_THROW(BitmapStripBuffer(&wide, 0, 16, ColorModeCMYK, true), Err);
    layer_fixtures::TestLayer empty(0, 0);
    // A 0 x 0 layer has no tile columns and no planes, and Load and Flush on it do nothing. The
    // same holds for a null layer.
    BitmapStripBuffer band(&empty, 0, 16, ColorModeRGB, true);
    EXPECT_EQ(band.TilesAcross(), 0);
    EXPECT_EQ(band.Plane16(0), nullptr);
    band.Load(0, 0);
    EXPECT_EQ(band.AlphaState(), BitmapStripBuffer::kAlphaMixed);
    band.Flush();
    BitmapStripBuffer none(nullptr, 0, 8, ColorModeGray, false);
    none.Load(3, 3);
    none.Flush();
}

}  // namespace bitmap_strip_buffer_test
}  // namespace VQ
