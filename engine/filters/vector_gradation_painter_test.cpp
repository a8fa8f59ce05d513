#include "engine/filters/vector_gradation_painter.h"

#include <gtest/gtest.h>

#include "engine/core/color_values.h"
#include "engine/core/paint_value.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/render_stroke_fbitmap.h"

namespace VQ {
namespace vector_gradation_painter_test {

// Black to white (red only from 0 to 255, green 0 to 0, blue 255 to 255).
PaintValue TwoColours(int kind, float angle) {
    const std::uint8_t samples[6] = {0, 0, 255, 255, 0, 255};
    return PaintValue(2, 2, samples, angle, kind, 0, nullptr, 0);
}

class VectorGradationTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = FBitmap::SetNBitMaker(MakeTiledLayer); }
    void TearDown() override {
        FBitmap::SetNBitMaker(previous_);
        InstalledGradationPainter() = nullptr;
    }

private:
    FBitmap::NBitMaker previous_ = nullptr;
};

TEST_F(VectorGradationTest, LinearRunsFromStartToEndAcrossTiles) {
    CoveragePlane8 r, g, b;
    const PaintValue paint = TwoColours(2, 0);
    ASSERT_TRUE(PaintVectorGradation(paint, 150, 70, {0, 0}, {149, 0}, r, g, b));
    ASSERT_EQ(r.width, 150);
    EXPECT_LE(r.At(0, 0), 2);
    EXPECT_GE(r.At(149, 69), 253);
    int last = -1;
    for (int x = 0; x < 150; x += 7) {
        EXPECT_GE(r.At(x, 65), last) << x;  // crosses the tile edges at 64 and 128
        last = r.At(x, 65);
        EXPECT_EQ(r.At(x, 0), r.At(x, 69)) << "a horizontal ramp is the same down each column";
        EXPECT_EQ(g.At(x, 10), 0);
        EXPECT_EQ(b.At(x, 10), 255);
    }
}

TEST_F(VectorGradationTest, ShapeKindsAndRefusals) {
    CoveragePlane8 r, g, b;
    // A circle about the middle: the centre has the first colour, the corners the last.
    ASSERT_TRUE(PaintVectorGradation(TwoColours(3, 0), 101, 101, {50, 50}, {50, 0}, r, g, b));
    EXPECT_LE(r.At(50, 50), 8);
    EXPECT_GE(r.At(0, 0), 250);
    EXPECT_EQ(r.At(50, 20), r.At(20, 50));
    EXPECT_EQ(r.At(50, 20), r.At(80, 50));

    r.Reset(4, 4, 9);
    EXPECT_FALSE(PaintVectorGradation(TwoColours(1, 0), 4, 4, {0, 0}, {3, 0}, r, g, b)) << "strip kind";
    EXPECT_FALSE(PaintVectorGradation(TwoColours(8, 0), 4, 4, {0, 0}, {3, 0}, r, g, b)) << "shape-following";
    EXPECT_FALSE(PaintVectorGradation(TwoColours(2, 0), 0, 4, {0, 0}, {3, 0}, r, g, b));
    EXPECT_FALSE(PaintVectorGradation(PaintValue(), 4, 4, {0, 0}, {3, 0}, r, g, b)) << "no colours";
    EXPECT_EQ(r.At(1, 1), 9) << "a refusal leaves the planes";
}

// A vector fill with a circle gradation paints rings once the painter is in;
// the fallback would paint a straight ramp.
TEST_F(VectorGradationTest, InstalledPainterPaintsVectorFills) {
    InstallVectorGradationPainter();
    RenderStrokeFBitmap piece(nullptr, TmpRect<int>(0, 0, 99, 99), false);
    TmpPolyPolygon<float> square(1, 1);
    TmpPolygon<float> p(4, 4);
    p.Add({0, 0});
    p.Add({100, 0});
    p.Add({100, 100});
    p.Add({0, 100});
    square.Add(p);
    FStroke::CatGradation circle;
    circle.paint = new PaintValue(TwoColours(3, 0));
    piece.FillPolygons(0, square, &circle, 1.0f, 0);
    // At 0 degrees the circle is centred on the top-left corner.
    EXPECT_NEAR(piece.resultRed.At(2, 60), piece.resultRed.At(60, 2), 2);
    EXPECT_GT(piece.resultRed.At(2, 60), piece.resultRed.At(2, 2) + 100);
}

}  // namespace vector_gradation_painter_test
}  // namespace VQ
