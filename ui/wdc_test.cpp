// The drawing context over a QPainter on an image back buffer.

#include "ui/wdc.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <vector>

#include "engine/display/dib_band.h"
#include "engine/display/display_conversion.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/display/cache_view.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/guide_shapes.h"

namespace VQ {
namespace {

// Written as 0x00BBGGRR, this value is pure blue.
constexpr std::uint32_t kBlue = 0xFF0000;

// Reads a pixel back as a 0x00BBGGRR value, so expectations compare directly with the colours
// passed to the context.
std::uint32_t PixelAt(const QImage& image, int x, int y) { return FromQColor(QColor(image.pixel(x, y))); }

// The image is saved to the temporary directory for inspection only; nothing reads it back.
void SaveGrabForLooking(const QImage& image, const char* name) {
    image.save(QDir::temp().filePath(QString::fromLatin1(name)));
}

QImage Buffer(int w, int h, std::uint32_t fill) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(ToQColor(fill));
    return image;
}

TEST(WDC, ColoursAreBlueGreenRedValues) {
    // 0x123456 means red 0x56, green 0x34, blue 0x12, and the conversion must round-trip.
    EXPECT_EQ(ToQColor(0x123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(FromQColor(QColor(0x56, 0x34, 0x12)), 0x123456u);
}

TEST(WDC, BandsArriveUprightInTheirColours) {
    // Two rows, bottom-up: the first stored row is the lower one.
    const int stride = DibStride(3);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * 2, 0);
    // Byte 0 of a row is blue, and byte 2 of the second stored row, which is the upper one on
    // screen, is red.
    bits[0] = 0xFF;                       // lower row, first pixel: blue
    bits[static_cast<std::size_t>(stride) + 2] = 0xFF;  // upper row, first pixel: red
    QImage image = Buffer(10, 10, 0x808080);
    {
        QPainter p(&image);
        WDC dc(p);
        // This blit lands unscaled at (1 + 3, 2 + 4) = (4, 6), covering x 4..6 and y 6..7, and
        // stays clear of the second blit's 6 by 4 block at (0, 0).
        dc.BlitBands({1, 2}, {3, 4}, 3, 2, 3, 2, bits.data(), stride, nullptr);
        // Nearest neighbour when stretched: each source pixel becomes a 2 x 2 block.
        dc.BlitBands({0, 0}, {0, 0}, 3, 2, 6, 4, bits.data(), stride, nullptr);
    }
    // Point (4, 6) is the upper row's first pixel (red) and (4, 7) is the lower row's first
    // (blue). Point (5, 6) is the black second pixel, and (7, 6) lies past the band's three
    // columns.
    EXPECT_EQ(PixelAt(image, 4, 6), 0x0000FFu);
    EXPECT_EQ(PixelAt(image, 4, 7), kBlue);
    EXPECT_EQ(PixelAt(image, 5, 6), 0u);
    EXPECT_EQ(PixelAt(image, 7, 6), 0x808080u);
    // In the doubled blit, source pixel (0, 0) covers (0..1, 0..1) and the lower row covers y
    // 2..3. Point (2, 0) is the second source pixel, which is black.
    EXPECT_EQ(PixelAt(image, 1, 1), 0x0000FFu);
    EXPECT_EQ(PixelAt(image, 1, 2), kBlue);
    EXPECT_EQ(PixelAt(image, 1, 3), kBlue);
    EXPECT_EQ(PixelAt(image, 2, 0), 0u);
}

TEST(WDC, InvertingPenTwiceLeavesTheBufferAsItWas) {
    QImage image = Buffer(40, 40, 0x204060);
    // The diagonal gives the buffer varied pixels, so the test checks that inversion restores more
    // than one colour.
    for (int i = 0; i < 40; ++i) image.setPixel(i, i, qRgb(200, 10, i));
    const QImage before = image.copy();
    {
        QPainter p(&image);
        WDC dc(p);
        dc.SetDrawMode(2);
        // In inverting mode each shape is drawn twice over all the same pixels, so every pixel is
        // flipped an even number of times whatever the overlaps.
        for (int pass = 0; pass < 2; ++pass) {
            dc.DrawRect(2, 2, 30, 30, 0x00FF00);
            dc.Line(0, 39, 39, 0, 0);
            dc.FillRect(10, 10, 20, 20, 0);
        }
    }
    EXPECT_EQ(image, before);
    {
        QPainter p(&image);
        WDC dc(p);
        dc.SetDrawMode(2);
        dc.DrawRect(2, 2, 30, 30, 0x00FF00);  // the colour does not matter
    }
    // Inverting each byte equals subtracting from 0xFFFFFF. Point (2, 10) lies on the rectangle's
    // left edge, and (10, 12) lies inside the hollow rectangle, which is untouched.
    EXPECT_EQ(PixelAt(image, 2, 10), 0xFFFFFFu - 0x204060u);
    EXPECT_EQ(PixelAt(image, 10, 12), 0x204060u);
}

TEST(WDC, ClipAndStateNest) {
    QImage image = Buffer(20, 20, 0);
    {
        QPainter p(&image);
        WDC dc(p);
        const int s = dc.SaveState();
        // The two clips intersect to columns 5..9, which the checks at x 4, 5, 9 and 10 bracket.
        dc.ClipRect(TmpRect<int>(0, 0, 9, 19));
        dc.ClipRect(TmpRect<int>(5, 0, 19, 19));
        dc.FillRect(0, 0, 19, 19, kBlue);
        dc.RestoreState(s);
        // After the restore no clip is left, so this one-pixel box (its corners are inclusive)
        // reaches (0, 0).
        dc.FillRect(0, 0, 0, 0, 0xFFFFFF);
    }
    EXPECT_EQ(PixelAt(image, 4, 5), 0u);
    EXPECT_EQ(PixelAt(image, 5, 5), kBlue);
    EXPECT_EQ(PixelAt(image, 9, 5), kBlue);
    EXPECT_EQ(PixelAt(image, 10, 5), 0u);
    EXPECT_EQ(PixelAt(image, 0, 0), 0xFFFFFFu);  // the clip went with the state
}

TEST(WDC, OutlineShapesOfEveryKind) {
    Array<GStroke*> shapes(0, 16);
    shapes.Add(new GStrokeLine({0, 0}, {10, 0}));                                    // 3
    shapes.Add(new GStrokeOval(TmpRect<float>(20, 20, 30, 30), 1));                  // 4 filled
    shapes.Add(new GStrokeRect(TmpRect<float>(40, 0, 50, 10), 0));                   // 5 hollow
    auto* handle = new GStrokeRect(TmpRect<float>(-4, -4, 4, 4), 1);                 // fixed size
    handle->Place({30, 5}, 1);
    shapes.Add(handle);
    TmpPolygon<float> tri(0, 16);
    tri.Add({0, 40});
    tri.Add({20, 40});
    tri.Add({0, 60});
    shapes.Add(new GStrokePolygon(tri, 1));                                          // 6 filled
    TmpPolygon<float> open(0, 16);
    open.Add({40, 40});
    open.Add({50, 40});
    open.Add({50, 50});
    open.flag = 1;
    TmpPolyPolygon<float> lists(0, 16);
    lists.Add(open);
    shapes.Add(new GStrokePolyPolygon(lists, 0));                                    // 7 closed sub-polygon
    TmpPolygon<float> curve(0, 16);
    for (TmpPoint<float> p : {TmpPoint<float>{0, 70}, {0, 70}, {20, 70}, {20, 70}}) curve.Add(p);
    shapes.Add(new GStrokeBezier(curve, 0));                                          // 9
    QImage image = Buffer(64, 80, 0);
    {
        QPainter p(&image);
        WDC dc(p);
        // Offset (0.5, 0.5) at scale 0.5: (x * 0.5 + 0.5) floored; the handle stays 8 pixels.
        dc.DrawOutline(shapes, {0.5f, 0.5f}, 0.5, kBlue);
    }
    EXPECT_EQ(PixelAt(image, 3, 0), kBlue);              // line (0,0)..(5,0)
    EXPECT_EQ(PixelAt(image, 12, 12), kBlue);            // oval filled, (10..15)
    EXPECT_EQ(PixelAt(image, 20, 2), kBlue);             // rect edge x = 20
    EXPECT_EQ(PixelAt(image, 22, 2), 0u);                // hollow inside
    // The handle's anchor (30, 5) maps to (15.5, 3), and its unscaled -4 gives 11.5, which floors
    // to 11.
    EXPECT_EQ(PixelAt(image, 15 - 4, 3), kBlue);         // handle at (15.5, 3) - 4: its left edge
    EXPECT_EQ(PixelAt(image, 15, 3), kBlue);             // filled
    EXPECT_EQ(PixelAt(image, 2, 22), kBlue);             // filled triangle
    // The open list's flag closes it from (50, 50) back to (40, 40), which maps to (25, 25)..(20,
    // 20), and (23, 23) lies on that edge.
    EXPECT_EQ(PixelAt(image, 23, 23), kBlue);            // closing edge of the sub-polygon (25,25)..(20,20)
    EXPECT_EQ(PixelAt(image, 5, 35), kBlue);             // the flat Bezier
    // The shapes were made with new here, and the test deletes them itself.
    for (GStroke* s : shapes) delete s;
}

TEST(WDC, TextOutlinesAreXoredAndVanishWhenDrawnTwice) {
    Array<GStroke*> shapes(0, 16);
    shapes.Add(new GStrokeString("Ab", {4, 4}));
    QImage image = Buffer(60, 40, 0x102030);
    const QImage before = image.copy();
    int changed = 0;
    {
        QPainter p(&image);
        WDC dc(p);
        // With offset 0 and scale 1, the text's box starts at (4, 4), so no changed pixel may lie
        // above or left of it.
        dc.DrawOutline(shapes, {0, 0}, 1.0, 0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                const std::uint32_t v = PixelAt(image, x, y);
                if (v != 0x102030u) {
                    ++changed;
                    // A white glyph pixel XORed with the background gives exactly 0xFFFFFF ^
                    // 0x102030; any other value would mean blending.
                    EXPECT_EQ(v, 0xFFFFFFu ^ 0x102030u) << x << "," << y;
                    EXPECT_GE(x, 4);
                    EXPECT_GE(y, 4);
                }
            }
        dc.DrawOutline(shapes, {0, 0}, 1.0, 0);
    }
    // More than 10 changed pixels proves that the text was actually drawn before the second pass
    // erased it.
    EXPECT_GT(changed, 10);
    EXPECT_EQ(image, before);
    delete shapes[0];
}

class WDCLayerTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        // Each test starts from a reset display state, so one test's colour mode cannot reach the
        // next.
        ResetDisplayStateForTesting();
        SetDisplayColorMode(DisplayColorNone);
    }
};

TEST_F(WDCLayerTest, DrawBitmapAndStretchBitmapOnTheBackBuffer) {
    FBitmapRoot root(130, 70);
    FBitmap* layer = FBitmap::CreateNBit(130, 70, 0, 8, nullptr);
    Fill(*layer, 0x4040);
    FillRect(*layer, 100, 0, 129, 69, 0xFFFF);
    root.AddChild(layer, false);
    const PixBlk16 white(0xFFFF);
    const DCBackground bg{&white, &white, &white};
    QImage image = Buffer(300, 200, 0x0000FF);
    // This clip limits the layer to columns 0..119 and rows 0..65, which the bitmap drawn at (5,
    // 5) puts at x up to 124 and y up to 70.
    const TmpRect<int> clip(0, 0, 119, 65);
    {
        QPainter p(&image);
        WDC dc(p);
        dc.DrawBitmap({5, 5}, &root, bg, false, 0, false, 0, &clip);
        dc.StretchBitmap({0, 100}, &root, bg, 65, 35, false, 0, false, 0, 0);
    }
    // Layer column 100, where the second fill starts, appears at x 105. Points (125, 70) and (5,
    // 71) are just past the clip and keep the buffer's red.
    EXPECT_EQ(PixelAt(image, 5, 5), 0x404040u);
    EXPECT_EQ(PixelAt(image, 104, 70), 0x404040u);
    EXPECT_EQ(PixelAt(image, 105, 70), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(image, 124, 70), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(image, 125, 70), 0x0000FFu);  // clipped
    EXPECT_EQ(PixelAt(image, 5, 71), 0x0000FFu);
    // The stretch halves 130 by 70 into 65 by 35 at (0, 100), so layer column 100 falls at x 50
    // and the last pixel at (64, 134). Points (65, 110) and (10, 135) lie outside the stretched
    // image.
    EXPECT_EQ(PixelAt(image, 49, 110), 0x404040u);
    EXPECT_EQ(PixelAt(image, 51, 110), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(image, 64, 134), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(image, 65, 110), 0x0000FFu);
    EXPECT_EQ(PixelAt(image, 10, 135), 0x0000FFu);
}

// A straight segment on a vector layer.
void AddLine(FStroke::Basis& layer, TmpPoint<float> a, TmpPoint<float> b) {
    FStroke::Pt* p[4];
    // Repeating each end as its neighbouring control point makes the cubic a straight segment.
    const TmpPoint<float> at[4] = {a, a, b, b};
    for (int i = 0; i < 4; ++i) {
        p[i] = new FStroke::Pt(&layer, at[i]);
        layer.Insert(p[i]);
    }
    // The four points are inserted before the curve that refers to them.
    layer.Insert(new FStroke::UnitBez(p[0], p[1], p[2], p[3], &layer));
}

TEST_F(WDCLayerTest, OverlappingPathsAndGuidesAreInvertedOnceNotCancelled) {
    FBitmapRoot root(128, 64);
    FBitmap* layer = FBitmap::CreateNBit(128, 64, 0, 8, nullptr);
    Fill(*layer, 0x6060);
    root.AddChild(layer, false);
    // Two layers draw the same horizontal path; the second also crosses it.
    auto* a = new FStroke::Basis;
    auto* b = new FStroke::Basis;
    AddLine(*a, {10, 20}, {100, 20});
    AddLine(*b, {10, 20}, {100, 20});
    AddLine(*b, {50, 5}, {50, 50});
    root.AddVectorLayer(a);
    root.AddVectorLayer(b);
    // A guide list crossing the path stays a direct inversion.
    auto* row = new FBitmap::GuideRow;
    row->Add(new ShapeGuide(new GStrokeLine({80, 5}, {80, 50})));
    root.guideRows.Add(row);
    CacheView view(&root, 1.0, false, true);
    // With the borders off, only the layers and the overlays change the pixels near the path.
    view.borderTop = view.borderLeft = view.borderRight = view.borderBottom = false;
    QImage image = Buffer(140, 80, 0);
    {
        QPainter p(&image);
        WDC dc(p);
        dc.DrawCacheView({4, 6}, view, 1000, nullptr);
    }
    SaveGrabForLooking(image, "wdc_overlays.png");
    constexpr std::uint32_t kGrey = 0x606060, kInverted = 0x9F9F9F;
    // 0x9F9F9F is kGrey inverted once (0xFFFFFF - 0x606060). Both layers draw this pixel, yet it
    // is inverted only once rather than cancelled.
    EXPECT_EQ(PixelAt(image, 4 + 30, 6 + 20), kInverted);  // drawn by both layers
    EXPECT_EQ(PixelAt(image, 4 + 50, 6 + 20), kInverted);  // where the paths cross
    EXPECT_EQ(PixelAt(image, 4 + 50, 6 + 40), kInverted);
    EXPECT_EQ(PixelAt(image, 4 + 30, 6 + 30), kGrey);
    EXPECT_EQ(PixelAt(image, 4 + 80, 6 + 40), kInverted);  // the guide alone
    // Where the guide crosses the path, the guide's inversion undoes the path's inversion and the
    // grey returns.
    EXPECT_EQ(PixelAt(image, 4 + 80, 6 + 20), kGrey);      // guide over path: inverted twice
}

}  // namespace
}  // namespace VQ
