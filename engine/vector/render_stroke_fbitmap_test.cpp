/*
 * Drives the piece receiver on a 64 x 64 piece with no target layer and reads its result planes.
 * Each text test calls Begin, sets the style, adds square glyphs and calls End, then checks single
 * pixels. The checks cover batch flushing, the edge ring, bold growth, shadow offset, the
 * underline band, bounds under damaged sizes, and whether a flat paint composes the same as
 * sampled paint.
 */
#include "engine/vector/render_stroke_fbitmap.h"

#include <gtest/gtest.h>

namespace VQ {
namespace {

using FPoint = TmpPoint<float>;

// Corners (x, y) to (x + size, y + size); with size 10 at (10, 10) the tests below treat pixels
// 10..19 as the body.
TmpPolyPolygon<float> Square(float x, float y, float size) {
    TmpPolygon<float> p(4, 4);
    p.Add({x, y});
    p.Add({x + size, y});
    p.Add({x + size, y + size});
    p.Add({x, y + size});
    TmpPolyPolygon<float> out(1, 1);
    out.Add(p);
    return out;
}

const std::uint16_t kRed[4] = {0xFFFF, 0, 0, 0xFFFF};
const std::uint16_t kBlue[4] = {0, 0, 0xFFFF, 0xFFFF};

class TextPaintTest : public ::testing::Test {
protected:
    // Inclusive 0..63 gives 64 x 64 result planes, which the damaged-size test checks through
    // resultAlpha.width.
    RenderStrokeFBitmap r{nullptr, TmpRect<int>(0, 0, 63, 63), false};
    int A(int x, int y) const { return r.resultAlpha.At(x, y); }
};

// Setters that repeat the current colour or size, and style calls that do not change the raster,
// keep one batch open, so two glyphs still give flushCount 0. Size 30 flushes the first batch, and
// End flushes the second, giving 2.
TEST_F(TextPaintTest, OneRasterisationPerRunOfEqualStyle) {
    r.Begin(0);
    r.SetFontSize(0, 20);
    r.SetColor(0, kRed, nullptr);
    r.AddGlyph(0, Square(2, 2, 5), 0xFFFF);
    r.SetCharSpace(0, 3);
    r.SetFontName(0, "X");
    r.SetColor(0, kRed, nullptr);
    r.SetFontSize(0, 20);
    r.AddGlyph(0, Square(10, 2, 5), 0xFFFF);
    EXPECT_EQ(r.flushCount, 0);
    r.SetFontSize(0, 30);
    EXPECT_EQ(r.flushCount, 1);
    r.AddGlyph(0, Square(20, 2, 5), 0xFFFF);
    r.End(0);
    EXPECT_EQ(r.flushCount, 2);
    EXPECT_EQ(A(4, 4), 255);
    EXPECT_EQ(A(12, 4), 255);
    EXPECT_EQ(A(22, 4), 255);
    EXPECT_EQ(r.resultRed.At(22, 4), 255);
}

// Body pixels 10..19 with edge 2 give a ring over 8..20: x = 7 and x = 21 stay empty, and the
// inside (15, 15) stays empty because the body is off.
TEST_F(TextPaintTest, EdgeRingBoldAndShadowFromShiftedCoverage) {
    // Body off, edge 2: only a ring from 2 pixels left/up to 1 right/down.
    r.Begin(0);
    r.SetFontBody(0, false);
    r.SetEdge(0, true, 2);
    r.SetEdgeColor(0, kBlue, nullptr);
    r.AddGlyph(0, Square(10, 10, 10), 0xFFFF);
    r.End(0);
    EXPECT_EQ(A(15, 15), 0);
    EXPECT_EQ(A(8, 15), 255);
    EXPECT_EQ(A(7, 15), 0);
    EXPECT_EQ(A(20, 15), 255);
    EXPECT_EQ(A(21, 15), 0);
    EXPECT_EQ(r.resultBlue.At(8, 15), 255);

    // Bold grows right and down by B - 1 (at least 1 pixel, amount capped at 0.5).
    RenderStrokeFBitmap b(nullptr, TmpRect<int>(0, 0, 63, 63), false);
    b.Begin(0);
    b.SetFontSize(0, 8);
    // Amount 3 is capped at 0.5 of size 8, so B = 4. The body grows right and down by 3 pixels,
    // from 19 to 22, so 23 stays empty; it does not grow left, so 9 stays empty.
    b.SetBold(0, true, 3.0f);
    b.AddGlyph(0, Square(10, 10, 10), 0xFFFF);
    b.End(0);
    EXPECT_EQ(b.resultAlpha.At(22, 22), 255);
    EXPECT_EQ(b.resultAlpha.At(23, 15), 0);
    EXPECT_EQ(b.resultAlpha.At(9, 15), 0);

    // Shadow under the body, offset by the fractions of the size.
    RenderStrokeFBitmap s(nullptr, TmpRect<int>(0, 0, 63, 63), false);
    s.Begin(0);
    s.SetFontSize(0, 20);
    s.SetColor(0, kRed, nullptr);
    // Offsets 0.5 and 0.25 of size 20 give 10 and 5 pixels. The shadow then covers x 20..29 and y
    // 15..24, which puts (25, 17) inside it and (25, 14) outside.
    s.SetShadow(0, true, 0.5f, 0.25f, 0);
    s.SetShadowColor(0, kBlue, nullptr);
    s.AddGlyph(0, Square(10, 10, 10), 0xFFFF);
    s.End(0);
    EXPECT_EQ(s.resultRed.At(15, 15), 255) << "the body lies on top";
    EXPECT_EQ(s.resultBlue.At(15, 15), 0);
    EXPECT_EQ(s.resultBlue.At(25, 17), 255);
    EXPECT_EQ(s.resultAlpha.At(25, 17), 255);
    EXPECT_EQ(s.resultAlpha.At(25, 14), 0);

    // A shadow with body and edge off paints nothing.
    RenderStrokeFBitmap n(nullptr, TmpRect<int>(0, 0, 63, 63), false);
    n.Begin(0);
    n.SetFontSize(0, 20);
    n.SetFontBody(0, false);
    n.SetShadow(0, true, 0.5f, 0.25f, 0);
    n.AddGlyph(0, Square(10, 10, 10), 0xFFFF);
    n.End(0);
    EXPECT_EQ(n.resultAlpha.At(25, 17), 0);
    EXPECT_EQ(n.resultAlpha.At(15, 15), 0);
}

// A thickness of 4 centred on y = 30 gives the band bounds y 28..32 over x 5..40. Building without
// close keeps the run open, and building with close ends it. A further close with no open run
// leaves the band empty.
TEST_F(TextPaintTest, UnderlineBandAndItsPaint) {
    r.underlineOn = 1;
    r.underlineStart = {5, 30};
    r.underlineEnd = {40, 30};
    r.underlineThickness = 4;
    TmpPolyPolygon<float> band(2, 2);
    BuildUnderline(r, band, false);
    ASSERT_EQ(band.Count(), 1);
    TmpRect<float> b;
    band.GetBounds(b);
    EXPECT_EQ(b, TmpRect<float>(5, 28, 40, 32));
    EXPECT_EQ(r.underlineOn, 1);
    BuildUnderline(r, band, true);
    EXPECT_EQ(r.underlineOn, 0);
    BuildUnderline(r, band, true);
    EXPECT_EQ(band.Count(), 0) << "no open run";

    // An underline run that is open while the batch is flushed is painted in the underline colour
    // and closed by End.
    r.Begin(0);
    r.SetUnderline(0, true, 2, 0);
    r.SetUnderlineColor(0, kBlue, nullptr);
    r.underlineOn = 1;
    r.underlineStart = {2, 20};
    r.underlineEnd = {30, 20};
    r.AddGlyph(0, Square(2, 5, 10), 0xFFFF);
    r.End(0);
    EXPECT_EQ(A(20, 20), 255);
    EXPECT_EQ(r.resultBlue.At(20, 20), 255);
    EXPECT_EQ(r.underlineOn, 0);
}

// Huge or NaN sizes, offsets and glyph coordinates must not grow the coverage beyond the piece
// plus 700 pixels on each side. The result planes must stay the piece's size.
TEST_F(TextPaintTest, DamagedSizesStayInsideThePiece) {
    r.Begin(0);
    r.SetFontSize(0, 1e30f);
    r.SetBold(0, true, 0.5f);
    r.SetEdge(0, true, 1e9f);
    r.SetShadow(0, true, NAN, -1e30f, 0);
    r.SetUnderline(0, true, 1e12f, 0);
    r.underlineOn = 1;
    r.underlineStart = {0, 0};
    r.underlineEnd = {1e20f, 0};
    r.AddGlyph(0, Square(-1e7f, -1e7f, 2e7f), 0xFFFF);
    r.AddGlyph(0, Square(NAN, 0, 4), 0xFFFF);
    r.End(0);
    // The piece plus the bounded margins on both sides.
    EXPECT_LE(r.coverage.width, 64 + 2 * 700);
    EXPECT_LE(r.coverage.height, 64 + 2 * 700);
    EXPECT_EQ(r.resultAlpha.width, 64);
}

// A plain colour (paint planes without samples) composes as the same colour
// held in samples: source-over of partial coverage onto partial alpha, with
// the source placed partly outside the piece on every side.
TEST(RenderStrokeComposeTest, PlainColourMatchesTheSameColourInSamples) {
    // With a 30 x 20 source, (-7, -3) runs off the left and top, (40, 50) off the right and
    // bottom, and (-20, 60) off the left and bottom.
    const TmpPoint<int> places[] = {{0, 0}, {5, 9}, {-7, -3}, {40, 50}, {-20, 60}};
    for (const TmpPoint<int>& at : places) {
        RenderStrokeFBitmap flat{nullptr, TmpRect<int>(0, 0, 63, 63), false};
        RenderStrokeFBitmap held{nullptr, TmpRect<int>(0, 0, 63, 63), false};
        CoveragePlane8 source(30, 20, 0);
        std::uint8_t* s = source.WritableData();
        // Mixes zero, full and partial coverage values across the source.
        for (int i = 0; i < 30 * 20; ++i) s[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 0 : i % 5 == 0 ? 255 : i * 37);
        for (RenderStrokeFBitmap* r : {&flat, &held}) {
            CoveragePlane8* planes[4] = {&r->resultAlpha, &r->resultRed, &r->resultGreen, &r->resultBlue};
            for (int k = 0; k < 4; ++k) {
                std::uint8_t* d = planes[k]->WritableData();
                // A destination alpha and colour that differ per plane and per pixel, so any
                // mismatch in how partial alpha is mixed shows up.
                for (int i = 0; i < 64 * 64; ++i) d[i] = static_cast<std::uint8_t>(i * (k + 3) + (i >> 6) * 11);
            }
            const std::uint8_t colour[3] = {200, 17, 90};
            CoveragePlane8* paints[3] = {&r->paintRed, &r->paintGreen, &r->paintBlue};
            for (int k = 0; k < 3; ++k) {
                // A Reset with a value leaves no samples. For `held`, WritableData materialises
                // the same colour as samples, which the assertion after Compose confirms.
                paints[k]->Reset(30, 20, colour[k]);
                if (r == &held) paints[k]->WritableData();
            }
            r->Compose(source, at);
        }
        ASSERT_TRUE(held.paintRed.data && !flat.paintRed.data);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                ASSERT_EQ(flat.resultAlpha.At(x, y), held.resultAlpha.At(x, y)) << at.x << "," << at.y << " " << x << "," << y;
                ASSERT_EQ(flat.resultRed.At(x, y), held.resultRed.At(x, y)) << x << "," << y;
                ASSERT_EQ(flat.resultGreen.At(x, y), held.resultGreen.At(x, y)) << x << "," << y;
                ASSERT_EQ(flat.resultBlue.At(x, y), held.resultBlue.At(x, y)) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace VQ
