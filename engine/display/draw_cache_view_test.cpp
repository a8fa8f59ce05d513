// Band packing, drawing a cached view band by band within a time budget, and
// the drawing of layers through a recording drawing context.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/color_management.h"
#include "engine/core/vq_global.h"
#include "engine/display/cache_view.h"
#include "engine/display/dib_band.h"
#include "engine/display/display_conversion.h"
#include "engine/display/testing/recording_dc.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/guide_shapes.h"

namespace VQ {
namespace {

using Testing::RecordingDC;

// A clock that moves on by `step` every time it is read.
class SteppingHost : public Testing::RecordingHost {
public:
    // Adds step before returning, so each read advances the clock; with step 0 the clock stays at
    // now.
    std::uint32_t GetTickCount() override { return now += step; }
    std::uint32_t now = 0;
    std::uint32_t step = 0;
};

TEST(DibBand, TileRowsGoBottomUpAsBlueGreenRedWithPaddedRows) {
    PixBlk8Triple tile;
    tile.red.SetUniform(0x1100);
    tile.green.MakeUnique();
    std::uint8_t* g = tile.green.WritableData(true);
    for (int i = 0; i < 4096; ++i) g[i] = static_cast<std::uint8_t>(i / 64);  // green = row
    tile.blue.SetUniform(0xFFFF);
    // Three bytes a pixel, with each row padded to a multiple of four: 100 pixels give 300 bytes,
    // and 3 pixels give 9, padded to 12.
    const int stride = DibStride(100);
    EXPECT_EQ(stride, 300);
    EXPECT_EQ(DibStride(3), 12);
    std::vector<std::uint8_t> band(static_cast<std::size_t>(DibStride(128)) * 64, 0xAA);
    // Packs the tile as column 1 of a 128-pixel band, starting at byte 64 * 3 = 192 of each row.
    PackBandTile(tile, band.data(), DibStride(128), 1);
    const int s = DibStride(128);
    // Tile row 0 is the band's last row; column 1 starts at byte 192.
    EXPECT_EQ(band[63 * s + 192 + 0], 0xFF);
    // Bytes run blue, green, red: blue 0xFF, green 0 for tile row 0, and red 0x11 from the 0x1100
    // sample.
    EXPECT_EQ(band[63 * s + 192 + 1], 0);
    EXPECT_EQ(band[63 * s + 192 + 2], 0x11);
    // Band row 0 is tile row 63 and band row 10 is tile row 53; pixel 5 starts 15 bytes into the
    // tile.
    EXPECT_EQ(band[0 * s + 192 + 1], 63);
    EXPECT_EQ(band[10 * s + 192 + 3 * 5 + 1], 53);
    EXPECT_EQ(band[0], 0xAA);  // column 0 untouched

    const std::uint8_t r[6] = {1, 2, 3, 4, 5, 6}, gg[6] = {7, 8, 9, 10, 11, 12}, b[6] = {13, 14, 15, 16, 17, 18};
    std::vector<std::uint8_t> dib(24, 0xEE);
    // Packs three-by-two planes into 12-byte rows. Plane row 1 becomes the first DIB row as blue,
    // green, red triples, and the 3 padding bytes become 0.
    PackPlanes(r, gg, b, 3, 2, dib.data(), 12);
    const std::vector<std::uint8_t> expected = {16, 10, 4, 17, 11, 5, 18, 12, 6, 0, 0, 0,
                                                13, 7,  1, 14, 8,  2, 15, 9,  3, 0, 0, 0};
    EXPECT_EQ(dib, expected);
    // A band is 128 wide for 100 pixels, and widths stop at 2048.
    EXPECT_EQ(BandWidthFor(100), 128);
    EXPECT_EQ(BandWidthFor(2048), 2048);
    EXPECT_EQ(BandWidthFor(5000), 2048);
}

class DrawCacheViewTest : public testing_layers::TiledLayerTest {
protected:
    // Display state is reset and colour mapping is turned off, so pixels come out as stored.
    void SetUp() override {
        TiledLayerTest::SetUp();
        ResetDisplayStateForTesting();
        SetDisplayColorMode(DisplayColorNone);
    }
    void TearDown() override {
        // Clears any host a test installed, since the hosts here are locals of the test body.
        VQGlobal::Init(nullptr, 0);
        TiledLayerTest::TearDown();
    }
    // A root of width x 64 with a grey layer; every view tile still to draw.
    std::unique_ptr<FBitmapRoot> MakeRoot(int width, int height = 64) {
        auto root = std::make_unique<FBitmapRoot>(width, height);
        FBitmap* layer = FBitmap::CreateNBit(width, height, 0, 8, nullptr);
        Fill(*layer, 0x6060);
        root->AddChild(layer, false);
        return root;
    }
    // Marks only the given columns of tile row 0 for drawing.
    static void Only(CacheView& view, std::initializer_list<int> columns) {
        view.RepaintMap().SetAllBits(false);
        for (int c : columns) view.RepaintMap().SetTileBit({c, 0}, true);
    }
    // Without borders, DrawCacheView paints no margins, so the recorded blits are the tiles alone.
    static void NoBorders(CacheView& view) {
        view.borderTop = view.borderLeft = view.borderRight = view.borderBottom = false;
    }
};

TEST_F(DrawCacheViewTest, RunsOfMarkedTilesMakeBandsOfAtMost32Tiles) {
    struct Case {
        int width;
        std::vector<int> marked;
        std::vector<int> bandX, bandWidth;
    };
    const std::vector<int> all79 = [] {
        std::vector<int> v;
        for (int i = 0; i < 79; ++i) v.push_back(i);
        return v;
    }();
    // Each run of marked tiles becomes bands of at most 32 tiles (2048 pixels). At width 5000
    // there are 79 tiles, and the last band is 5000 - 4096 = 904 pixels wide.
    const Case cases[] = {
        {320, {0, 1, 3}, {0, 192}, {128, 64}},           // 1 1 0 1: a gap splits the run
        {100, {0, 1}, {0}, {100}},                        // narrow views blit only their width
        {5000, all79, {0, 2048, 4096}, {2048, 2048, 904}},  // 32, 32 and 15 tiles
    };
    for (const Case& c : cases) {
        auto root = MakeRoot(c.width);
        CacheView view(root.get(), 1.0, false, true);
        NoBorders(view);
        view.RepaintMap().SetAllBits(false);
        for (int m : c.marked) view.RepaintMap().SetTileBit({m, 0}, true);
        RecordingDC dc;
        // The return value counts the tiles drawn; 50 is the time budget.
        const int drawn = dc.DrawCacheView({0, 0}, view, 50, nullptr);
        EXPECT_EQ(drawn, static_cast<int>(c.marked.size())) << c.width;
        ASSERT_EQ(dc.blits.size(), c.bandX.size()) << c.width;
        for (std::size_t i = 0; i < c.bandX.size(); ++i) {
            EXPECT_EQ(dc.blits[i].bandOrigin.x, c.bandX[i]) << c.width << " band " << i;
            EXPECT_EQ(dc.blits[i].dstWidth, c.bandWidth[i]) << c.width << " band " << i;
            EXPECT_EQ(dc.blits[i].srcLines, 64);
            EXPECT_TRUE(dc.blits[i].hasBits && dc.blits[i].hasView);
        }
    }
}

// A 200 x 100 picture is 4 x 2 tiles, all drawn at offset (5, 7). Every third pixel is compared
// with a separately rendered tile, with red in the low byte.
TEST_F(DrawCacheViewTest, BandPixelsAreTheRenderedTiles) {
    auto root = MakeRoot(200, 100);
    FillRect(*root->GetChild(0), 70, 10, 150, 80, 0xF0F0);
    root->GetChild(0)->InvalidateAll(true);
    CacheView view(root.get(), 1.0, false, true);
    NoBorders(view);
    RecordingDC dc(220, 120, 0x123456);
    EXPECT_EQ(dc.DrawCacheView({5, 7}, view, 50, nullptr), 8);
    CacheView reference(root.get(), 1.0, false, true);
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 4; ++tx) {
            PixBlk8Triple t;
            reference.RenderTile({tx, ty}, t);
            for (int y = 0; y < 64 && ty * 64 + y < 100; y += 3)
                for (int x = 0; x < 64 && tx * 64 + x < 200; x += 3) {
                    const std::uint32_t want =
                        t.red.GetPixel(x, y) | (t.green.GetPixel(x, y) << 8) | (t.blue.GetPixel(x, y) << 16);
                    ASSERT_EQ(dc.At(5 + tx * 64 + x, 7 + ty * 64 + y), want) << tx << "," << ty << " " << x << "," << y;
                }
        }
    EXPECT_EQ(dc.At(5 + 200, 7), 0x123456u);  // nothing past the picture
}

TEST_F(DrawCacheViewTest, ZeroBudgetDrawsNoTileButPaintsTheMargins) {
    // The host clock starts at 1000 and does not move. With a zero budget no tile is drawn, the
    // cursor and its repaint bit stay as they were, and the margins are still filled.
    SteppingHost host;
    host.now = 1000;
    VQGlobal::Init(&host, 0);
    auto root = MakeRoot(320);
    CacheView view(root.get(), 1.0, false, true);
    view.marginLeft = view.marginRight = view.marginTop = view.marginBottom = 10;
    view.SetCursor({2, 0});
    view.borderTop = view.borderLeft = view.borderRight = view.borderBottom = true;
    RecordingDC dc(400, 120, 0);
    EXPECT_EQ(dc.DrawCacheView({20, 20}, view, 0, nullptr), 0);
    EXPECT_EQ(view.GetCursor(), (TmpPoint<int>{2, 0}));
    EXPECT_TRUE(view.RepaintMap().TestTile({2, 0}));
    EXPECT_EQ(dc.Count("FillRect"), 8);  // all 3 x 3 pieces but the picture
    EXPECT_EQ(dc.At(15, 15), 0xC0C0C0u);  // corner piece
    EXPECT_EQ(dc.At(20 + 100, 20 - 5), 0xC0C0C0u);
    EXPECT_EQ(dc.At(20 + 100, 19), 0u);    // the line along the picture, black
    EXPECT_EQ(dc.At(20 + 100, 20 + 30), 0u);  // the picture itself is not painted
    // Painting the borders clears their flags.
    EXPECT_FALSE(view.borderTop || view.borderLeft || view.borderRight || view.borderBottom);
}

TEST_F(DrawCacheViewTest, BorderPainterGetsEveryNonEmptyPiece) {
    auto root = MakeRoot(128);
    CacheView view(root.get(), 1.0, false, true);
    view.marginLeft = 0;  // pieces 0, 3 and 6 are empty
    view.marginRight = view.marginTop = view.marginBottom = 200;
    view.borderTop = view.borderLeft = view.borderRight = view.borderBottom = true;
    // The list is static because the painter lambda captures nothing.
    static std::vector<std::pair<int, TmpRect<int>>> seen;
    seen.clear();
    RecordingDC dc;
    // A given painter receives each non-empty piece of the 3 x 3 grid around the picture, numbered
    // row by row with 4 as the picture, and no FillRect is recorded.
    dc.DrawCacheView({300, 300}, view, 0,
                     [](DCBase&, const TmpRect<int>& r, int* zero, int piece) {
                         EXPECT_EQ(*zero, 0);
                         seen.push_back({piece, r});
                     });
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].first, 1);
    // Piece 1 is the top margin: x from 300 to 427 for the 128-pixel picture, and y from 100 to
    // 299 for the 200-pixel margin, with bounds inclusive.
    EXPECT_EQ(seen[0].second, TmpRect<int>(300, 100, 427, 299));
    EXPECT_EQ(seen[1].first, 2);
    EXPECT_EQ(seen[2].first, 5);
    EXPECT_EQ(seen[3].first, 7);
    EXPECT_EQ(seen[4].first, 8);
    // Piece 8 starts right of the picture at 428 and below the 64-pixel picture at 364, and spans
    // the 200-pixel margins.
    EXPECT_EQ(seen[4].second, TmpRect<int>(428, 364, 627, 563));
    EXPECT_EQ(dc.Count("FillRect"), 0);
}

TEST_F(DrawCacheViewTest, StoppedClockRunsOneWholeCycle) {
    auto root = MakeRoot(640, 192);  // 10 x 3 tiles, no host: the clock stays 0
    CacheView view(root.get(), 1.0, false, true);
    NoBorders(view);
    view.SetCursor({0, 1});
    RecordingDC dc;
    // The clock reads 0 throughout, so the budget never runs out. One call draws all 30 tiles,
    // starting at row 1 and wrapping back to it, in one band per row.
    EXPECT_EQ(dc.DrawCacheView({0, 0}, view, 50, nullptr), 30);
    EXPECT_EQ(view.GetCursor(), (TmpPoint<int>{0, 1}));  // back where it started
    EXPECT_EQ(dc.blits.size(), 3u);
    // Nothing left: the next call finds no bit and resets the cursor.
    EXPECT_EQ(dc.DrawCacheView({0, 0}, view, 50, nullptr), 0);
    EXPECT_EQ(view.GetCursor(), (TmpPoint<int>{0, 0}));
}

TEST_F(DrawCacheViewTest, DrawingResumesAcrossCallsUntilEveryTileIsDone) {
    SteppingHost host;
    host.step = 30;  // each band takes 30 ms; a 50 ms budget allows two reads
    VQGlobal::Init(&host, 0);
    auto root = MakeRoot(640, 192);
    CacheView view(root.get(), 1.0, false, true);
    NoBorders(view);
    RecordingDC dc;
    int total = 0, calls = 0;
    std::vector<TmpPoint<int>> cursors;
    // With 30 ms a read and a 50 ms budget, each call stops after one row; the loop ends at the
    // first call that draws nothing.
    for (; calls < 20; ++calls) {
        const int n = dc.DrawCacheView({0, 0}, view, 50, nullptr);
        if (n == 0) break;
        total += n;
        cursors.push_back(view.GetCursor());
    }
    EXPECT_EQ(total, 30);
    EXPECT_EQ(calls, 3);  // one row a call
    EXPECT_EQ(cursors[0], (TmpPoint<int>{0, 1}));
    EXPECT_EQ(view.GetCursor(), (TmpPoint<int>{0, 0}));
}

TEST_F(DrawCacheViewTest, OutlinesGoStraightOnAndOverlaysIntoTheBands) {
    auto root = MakeRoot(128);
    FBitmap::GuideRow* row = new FBitmap::GuideRow;
    row->Add(new ShapeGuide(new GStrokeRect(TmpRect<float>(10, 10, 40, 40), 0)));
    root->guideRows.Add(row);
    CacheView view(root.get(), 1.0, false, true);
    NoBorders(view);
    GStrokeLine line({1, 1}, {50, 50});
    view.AddOutline(line);
    RecordingDC dc;
    dc.drawOverlays = true;
    // The pending outline is drawn and consumed before the tiles, in draw mode 2. With overlays
    // on, the guide rectangle is drawn into the single band of this 128-pixel view. Both use the
    // view origin (3, 4).
    dc.DrawCacheView({3, 4}, view, 50, nullptr);
    EXPECT_EQ(view.GetOutlines().Count(), 0);
    // The outline first, inverted, then one guide outline per band.
    ASSERT_GE(dc.calls.size(), 3u);
    int outlines = 0;
    for (const auto& c : dc.calls)
        if (c.op == "DrawOutline") {
            ++outlines;
            EXPECT_EQ(c.args[1], 3);
            EXPECT_EQ(c.args[2], 4);
        }
    EXPECT_EQ(outlines, 2);
    EXPECT_EQ(dc.calls[1].op, "SetDrawMode");
    EXPECT_EQ(dc.calls[1].args[0], 2);
    EXPECT_EQ(dc.calls[2].op, "DrawOutline");
    EXPECT_EQ(dc.calls[2].args[3], 0);
    EXPECT_EQ(dc.calls.back().op, "RestoreState");
}

TEST_F(DrawCacheViewTest, DrawBitmapBlitsBandsOfAtMost64Rows) {
    auto root = MakeRoot(100, 70);
    RecordingDC dc(120, 100, 0);
    const PixBlk16 white(0xFFFF);
    DCBackground bg{&white, &white, &white};
    // A 100 x 70 picture is sent in bands of 64 and 6 rows, and its last pixel lands at (109, 89).
    dc.DrawBitmap({10, 20}, root.get(), bg, false, 0, false, 0, nullptr);
    ASSERT_EQ(dc.blits.size(), 2u);
    EXPECT_EQ(dc.blits[0].dstWidth, 100);
    EXPECT_EQ(dc.blits[0].dstHeight, 64);
    EXPECT_EQ(dc.blits[1].dstHeight, 6);
    EXPECT_EQ(dc.blits[1].bandOrigin.y, 64);
    EXPECT_EQ(dc.At(10, 20), 0x606060u);
    EXPECT_EQ(dc.At(109, 89), 0x606060u);
    EXPECT_EQ(dc.At(110, 89), 0u);

    const TmpRect<int> outside(500, 500, 600, 600), part(50, 60, 60, 65);
    RecordingDC clipped(120, 100, 0);
    // A clip outside the picture blits nothing. The inclusive clip from (50, 60) to (60, 65) gives
    // one 11 x 6 blit.
    clipped.DrawBitmap({0, 0}, root.get(), bg, false, 0, false, 0, &outside);
    EXPECT_TRUE(clipped.blits.empty());
    clipped.DrawBitmap({0, 0}, root.get(), bg, false, 0, false, 0, &part);
    ASSERT_EQ(clipped.blits.size(), 1u);
    EXPECT_EQ(clipped.blits[0].dstWidth, 11);
    EXPECT_EQ(clipped.blits[0].dstHeight, 6);
    EXPECT_EQ(clipped.At(50, 60), 0x606060u);
    EXPECT_EQ(clipped.At(49, 60), 0u);

    // Transparent parts show the background; scale 1 does not stretch.
    FBitmapRoot empty(64, 64);
    const PixBlk16 red(0xFFFF), zero(0);
    RecordingDC onRed(64, 64, 0);
    // The background planes are red, green and blue. The empty root shows red, which reads as
    // 0x0000FF with red in the low byte.
    onRed.DrawBitmapScaled({0, 0}, &empty, DCBackground{&red, &zero, &zero}, 1.0f, false, 0, false, 0, nullptr);
    EXPECT_EQ(onRed.At(30, 30), 0x0000FFu);
    EXPECT_EQ(onRed.blits[0].dstWidth, onRed.blits[0].srcWidth);
}

TEST_F(DrawCacheViewTest, StretchBitmapScalesTheWholeLayer) {
    auto root = MakeRoot(100, 50);
    FillRect(*root->GetChild(0), 0, 0, 49, 49, 0xFFFF);
    root->GetChild(0)->InvalidateAll(true);
    const PixBlk16 white(0xFFFF);
    DCBackground bg{&white, &white, &white};
    for (const int w : {200, 50}) {
        RecordingDC dc(220, 120, 0);
        // The whole 100 x 50 layer is scaled to w x w/2 in one blit. Its left half is white, the
        // rest is grey, and nothing lands past w.
        dc.StretchBitmap({0, 0}, root.get(), bg, w, w / 2, false, 0, false, 0, 0);
        ASSERT_EQ(dc.blits.size(), 1u);
        EXPECT_EQ(dc.blits[0].srcWidth, 100);
        EXPECT_EQ(dc.blits[0].srcLines, 50);
        EXPECT_EQ(dc.blits[0].dstWidth, w);
        EXPECT_EQ(dc.At(w / 4, w / 8), 0xFFFFFFu) << w;
        EXPECT_EQ(dc.At(w * 3 / 4, w / 8), 0x606060u) << w;
        EXPECT_EQ(dc.At(w, 0), 0u);
    }
}

TEST_F(DrawCacheViewTest, ConversionTypes8And16MapThroughColourManagement) {
    // A colour table whose every sample differs, so a mapping shows.
    CMMData data;
    data.ResizeBuffers();
    for (int i = 0; i < CMMData::GridCount; ++i)
        for (std::size_t p = 0; p < data.buffers[i].size(); ++p)
            data.buffers[i][p] = static_cast<std::uint8_t>((p * 2654435761u >> 7) + i * 31);
    BuildColorTables(data);
    FBitmapRoot root(64, 64);
    FBitmap* layer = FBitmap::CreateNBit(64, 64, 0, 16, nullptr);
    Fill(*layer, 0x6789);
    FillRect(*layer, 0, 0, 9, 9, 0xC3A1);
    root.AddChild(layer, false);
    const PixBlk16 white(0xFFFF);
    const DCBackground bg{&white, &white, &white};
    // The expected pixel is the grey value passed through the type's mapping, if it has one, then
    // cut to its high byte in each channel.
    auto expected = [](std::uint16_t v, void (*map)(std::uint16_t&, std::uint16_t&, std::uint16_t&)) {
        std::uint16_t r = v, g = v, b = v;
        if (map) map(r, g, b);
        return static_cast<std::uint32_t>(r >> 8) | static_cast<std::uint32_t>(g >> 8) << 8 |
               static_cast<std::uint32_t>(b >> 8) << 16;
    };
    struct Case {
        int type;
        void (*map)(std::uint16_t&, std::uint16_t&, std::uint16_t&);
    };
    // Type 8 maps through MapRGBTable4 and type 16 through the precise table; types 0 and 3 draw
    // unmapped.
    for (const Case& c : {Case{0, nullptr}, Case{8, MapRGBTable4}, Case{16, MapRGBTable4Precise}, Case{3, nullptr}}) {
        RecordingDC dc(64, 64, 0);
        dc.DrawBitmap({0, 0}, &root, bg, false, 0, false, c.type, nullptr);
        EXPECT_EQ(dc.At(40, 40), expected(0x6789, c.map)) << c.type;
        EXPECT_EQ(dc.At(5, 5), expected(0xC3A1, c.map)) << c.type;
        RecordingDC stretched(32, 32, 0);
        stretched.StretchBitmap({0, 0}, &root, bg, 32, 32, false, 0, false, c.type, 0);
        EXPECT_EQ(stretched.At(20, 20), expected(0x6789, c.map)) << c.type;
    }
    EXPECT_NE(expected(0x6789, MapRGBTable4), expected(0x6789, nullptr));
    // Restores the default tables so later tests draw unmapped.
    BuildColorTables(CMMData());
}

}  // namespace
}  // namespace VQ
