/*
 * Checks FindContentBounds on 1-, 8- and 16-bit tiled layers against a scan of every pixel,
 * including full tiles at the layer's edge and values that match no fill state. Layer kinds
 * without N-bit samples must answer their plain bounds. The CopyThroughShape tests build a shape,
 * a patterned source and a destination of one size, then compare every pixel with where it should
 * come from. They cover copying through the shape's coverage, under selection masks at the
 * destination or the source, into the destination mask, and within one layer in each direction.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/color_values.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace content_bounds_test {

ChannelValues One(std::uint16_t v) {
    ChannelValues c;
    c.Fill(1, v);
    return c;
}

TmpRect<int> Bounds(FBitmap& l, std::uint16_t value) {
    TmpRect<int> r;
    l.FindContentBounds(r, value);
    return r;
}

// The bounds found by reading every sample.
TmpRect<int> BruteBounds(FBitmap& l, std::uint16_t value) {
    // Each differing pixel is joined as a one-pixel rectangle. With none, r stays the default
    // rectangle, which the tests treat as invalid.
    TmpRect<int> r;
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x)
            if (l.GetValue({x, y}) != value) r.Union(TmpRect<int>(x, y, x, y));
    return r;
}

std::unique_ptr<FBitmap> Tiled(int bits, int w, int h) {
    return std::unique_ptr<FBitmap>(MakeTiledLayer(w, h, 0, bits));
}

// On a 200 x 150 layer the points fall in inner and edge tiles. (64, 64) and (127, 100) sit on the
// first and last pixel of a tile column, so an off-by-one in the scans would show.
TEST(ContentBounds, FindsExactBoundsInTiledLayersOfEveryDepth) {
    struct Case {
        int bits;
        std::vector<TmpPoint<int>> points;
        TmpRect<int> expected;
    };
    const Case cases[] = {
        {16, {{70, 33}}, {70, 33, 70, 33}},
        {8, {{70, 33}}, {70, 33, 70, 33}},
        {1, {{70, 33}}, {70, 33, 70, 33}},
        {16, {{0, 140}, {199, 5}}, {0, 5, 199, 140}},
        {8, {{130, 63}, {64, 64}, {127, 100}}, {64, 63, 130, 100}},
        {1, {{5, 149}, {199, 0}}, {5, 0, 199, 149}},
    };
    for (const Case& c : cases) {
        auto layer = Tiled(c.bits, 200, 150);
        // A new layer has no content, so its bounds are invalid before any point is set.
        EXPECT_FALSE(Bounds(*layer, 0).IsValid()) << c.bits;
        for (const auto& p : c.points) layer->SetValue(p, 0xFFFF, false);
        EXPECT_EQ(Bounds(*layer, 0), c.expected) << c.bits;
        EXPECT_EQ(Bounds(*layer, 0), BruteBounds(*layer, 0)) << c.bits;
    }
}

TEST(ContentBounds, FullTilesAtTheEdgeStopAtTheLayer) {
    for (int bits : {1, 8, 16}) {
        auto layer = Tiled(bits, 100, 90);
        // Filling x 64..99 and y 64..89 covers the corner tile exactly where it lies inside the
        // 100 x 90 layer. The expected bounds therefore end at the layer's last pixel, not at the
        // tile's.
        for (int y = 64; y < 90; ++y) layer->FillRow({64, y}, 36, One(0xFFFF), false);
        EXPECT_EQ(Bounds(*layer, 0), TmpRect<int>(64, 64, 99, 89)) << bits;
        // Searching for full: everything but that block differs.
        layer->Fill(One(0xFFFF), false);
        layer->SetValue({99, 89}, 0, false);
        // Only the corner pixel is 0, so searching for 0xFFFF finds that one pixel, while for 0
        // every pixel differs and the bounds cover the layer.
        EXPECT_EQ(Bounds(*layer, 0xFFFF), TmpRect<int>(99, 89, 99, 89)) << bits;
        EXPECT_EQ(Bounds(*layer, 0), TmpRect<int>(0, 0, 99, 89)) << bits;
    }
}

TEST(ContentBounds, AnyOtherValueReadsEverySample) {
    // 0x1234 matches no fill state, so each tile is read. The two points set below lie in
    // different tiles and together give all four edges.
    auto layer = Tiled(16, 300, 200);
    layer->Fill(One(0x1234), false);
    EXPECT_FALSE(Bounds(*layer, 0x1234).IsValid());
    layer->SetValue({150, 7}, 0x1235, false);
    layer->SetValue({3, 120}, 0, false);
    EXPECT_EQ(Bounds(*layer, 0x1234), TmpRect<int>(3, 7, 150, 120));
    // A scattered pattern over many tiles, checked against the brute scan for both the undecided
    // value and 0.
    for (int y = 0; y < 200; y += 3) layer->SetValue({(y * 37) % 300, y}, static_cast<std::uint16_t>(y * 91), false);
    EXPECT_EQ(Bounds(*layer, 0x1234), BruteBounds(*layer, 0x1234));
    EXPECT_EQ(Bounds(*layer, 0), BruteBounds(*layer, 0));
}

TEST(ContentBounds, LayersWithoutSamplesAnswerTheirContentRectangle) {
    // The maker is swapped only while the RGB layer is built and restored at once, so later layers
    // keep the previous maker. Neither this layer nor the group is N-bit, so each answers its
    // plain bounds.
    FBitmap::NBitMaker before = FBitmap::SetNBitMaker(MakeTiledLayer);
    FBitmapRGB rgb(90, 40, 0, 16, true);
    FBitmap::SetNBitMaker(before);
    EXPECT_EQ(Bounds(rgb, 0), TmpRect<int>(0, 0, 89, 39));

    FBitmapGroup group(300, 300, 0);
    auto* child = new FBitmap16Bit(20, 10, 0);
    group.AddChild(child, false);
    child->SetOffset({5, 7}, false);
    TmpRect<int> expected;
    group.GetBounds(expected);
    EXPECT_EQ(Bounds(group, 0), expected);
}

// Shape, source and destination of the copies: 16-bit gray layers.
struct CopyScene {
    CopyScene() : shape(200, 100, 0), source(200, 100, 0), dest(200, 100, 0) {
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) source.SetValue({x, y}, Pattern(x, y), false);
    }
    // Starts at 1 and moves by 300 per column and 7 per row, modulo 65536, so a copy from a
    // shifted position shows different values.
    static std::uint16_t Pattern(int x, int y) { return static_cast<std::uint16_t>(1 + x * 300 + y * 7); }
    FBitmap16Bit shape, source, dest;
};

TEST(CopyThroughShape, CopiesWhereTheShapeCoversFromTheSourcePosition) {
    CopyScene s;
    for (int y = 10; y < 80; ++y) s.shape.FillRow({20, y}, 130, One(0xFFFF), false);
    s.shape.SetValue({5, 5}, 0x8000, false);
    // Destination pixel (x, y) takes the source at (x + 30, y + 7). Where that lies outside the
    // source, or the shape has no coverage, it stays 0. The lone pixel of coverage 0x8000 carries
    // about half the source value, hence the tolerance of 1.
    s.dest.CopyThroughShape({30, 7}, Array<FBitmap*>(), &s.shape, &s.source, false, false, nullptr, false);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 20 && x < 150 && y >= 10 && y < 80;
            const bool inSource = x + 30 < 200 && y + 7 < 100;
            std::uint16_t want = inside && inSource ? CopyScene::Pattern(x + 30, y + 7) : 0;
            if (x == 5 && y == 5) want = static_cast<std::uint16_t>(CopyScene::Pattern(35, 12) / 2);
            ASSERT_NEAR(s.dest.GetValue({x, y}), want, 1) << x << "," << y;
        }
}

TEST(CopyThroughShape, SelectionMasksLimitTheCopy) {
    CopyScene s;
    s.shape.Fill(One(0xFFFF), false);
    auto selection = Tiled(16, 200, 100);
    for (int y = 0; y < 100; ++y) selection->FillRow({0, y}, 100, One(0xFFFF), false);
    FBitmap16Bit hidden(200, 100, 0);  // empty, but hidden: ignored
    hidden.visible = false;
    Array<FBitmap*> masks;
    masks.Add(selection.get());
    masks.Add(nullptr);
    masks.Add(&hidden);
    // Only the first 100 columns are selected at the destination; the null and hidden masks change
    // nothing.
    s.dest.CopyThroughShape({50, 0}, masks, &s.shape, &s.source, false, false, nullptr, false);
    EXPECT_EQ(s.dest.GetValue({10, 3}), CopyScene::Pattern(60, 3));
    EXPECT_EQ(s.dest.GetValue({99, 3}), CopyScene::Pattern(149, 3));
    EXPECT_EQ(s.dest.GetValue({100, 3}), 0);

    // Applied at the source too: only pixels selected at both places move.
    FBitmap16Bit both(200, 100, 0);
    // With the masks also read at the source, x 40 reads source column 90, which is selected,
    // while x 60 reads column 110, which is not.
    both.CopyThroughShape({50, 0}, masks, &s.shape, &s.source, true, false, nullptr, false);
    EXPECT_EQ(both.GetValue({40, 3}), CopyScene::Pattern(90, 3));
    EXPECT_EQ(both.GetValue({60, 3}), 0);

    // A shape with opacity 0 copies nothing.
    FBitmap16Bit none(200, 100, 0);
    s.shape.opacity = 0;
    none.CopyThroughShape({50, 0}, Array<FBitmap*>(), &s.shape, &s.source, false, false, nullptr, false);
    EXPECT_FALSE(Bounds(none, 0).IsValid());
}

TEST(CopyThroughShape, DestinationMaskTakesTheSourceAlpha) {
    CopyScene s;
    // The shape covers only the first tile, so the destination mask is full there and stays 0 at x
    // 70.
    for (int y = 0; y < 64; ++y) s.shape.FillRow({0, y}, 64, One(0xFFFF), false);
    auto* alpha = new FBitmap16Bit(200, 100, 0);
    s.dest.SetMaskLayer(alpha, false);
    s.dest.CopyThroughShape({0, 0}, Array<FBitmap*>(), &s.shape, &s.source, false, true, nullptr, false);
    EXPECT_EQ(alpha->GetValue({10, 10}), 0xFFFF);
    EXPECT_EQ(alpha->GetValue({70, 10}), 0);
    EXPECT_EQ(s.dest.GetValue({10, 10}), CopyScene::Pattern(10, 10));
    EXPECT_EQ(s.dest.GetValue({70, 10}), 0);
}

TEST(CopyThroughShape, WithinOneLayerReadsThePixelsAsTheyWere) {
    struct Case {
        TmpPoint<int> from;
    };
    // Shifts of 70, 65 and 66 pixels cross tile boundaries in each direction, so a wrong walk
    // order would read pixels that were already overwritten.
    for (const Case& c : {Case{{-70, 0}}, Case{{70, 0}}, Case{{0, -65}}, Case{{-3, 66}}}) {
        CopyScene s;
        s.shape.Fill(One(0xFFFF), false);
        s.source.CopyThroughShape(c.from, Array<FBitmap*>(), &s.shape, nullptr, false, false, nullptr, false);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const int sx = x + c.from.x, sy = y + c.from.y;
                // Pixels whose source lies outside the layer are left alone.
                const bool inside = sx >= 0 && sx < 200 && sy >= 0 && sy < 100;
                ASSERT_EQ(s.source.GetValue({x, y}), CopyScene::Pattern(inside ? sx : x, inside ? sy : y))
                    << c.from.x << "," << c.from.y << " at " << x << "," << y;
            }
    }
}

}  // namespace content_bounds_test
}  // namespace VQ
