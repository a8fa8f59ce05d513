#include "engine/filters/vector_gradation_painter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/filters/fbitmap_grad.h"

#include "engine/core/color_values.h"
#include "engine/core/fcolor.h"
#include "engine/core/paint_value.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/render_stroke_fbitmap.h"

namespace VQ {
namespace vector_gradation_painter_test {

// Red runs from 0 to 255, green stays 0, blue 255; the table holds one
// plane per channel.
PaintValue TwoColours(int kind, float angle) {
    const std::uint8_t samples[6] = {0, 255, 0, 0, 255, 255};
    return PaintValue(2, 2, samples, angle, kind, 0, nullptr, 0);
}

// (10, 20, 30) to (200, 200, 220) as a file carries it: through the paint
// value's own writer and reader.
std::unique_ptr<PaintValue> StoredTwoStops(int kind) {
    const std::uint8_t planes[6] = {10, 200, 20, 200, 30, 220};
    const PaintValue written(ColorModeRGB, 2, planes, 0.0f, kind, 0, nullptr, 0);
    BuffArc out(256, 256);
    written.Write(out, nullptr);
    MemArc in(out.Data(), out.Size());
    return std::make_unique<PaintValue>(in, nullptr);
}

// A 100 x 20 square filled with the gradation; its colours at both ends
// and, when asked, half way across.
void FillEnds(const PaintValue& paint, std::uint8_t first[3], std::uint8_t last[3], std::uint8_t* middle = nullptr) {
    RenderStrokeFBitmap piece(nullptr, TmpRect<int>(0, 0, 99, 19), false);
    TmpPolyPolygon<float> square(1, 1);
    TmpPolygon<float> p(4, 4);
    p.Add({0, 0});
    p.Add({100, 0});
    p.Add({100, 20});
    p.Add({0, 20});
    square.Add(p);
    FStroke::CatGradation fill(paint);
    piece.FillPolygons(0, square, &fill, 1.0f, 0);
    const CoveragePlane8* planes[3] = {&piece.resultRed, &piece.resultGreen, &piece.resultBlue};
    for (int c = 0; c < 3; ++c) {
        first[c] = planes[c]->At(0, 10);
        last[c] = planes[c]->At(99, 10);
        if (middle) middle[c] = planes[c]->At(50, 10);
    }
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
    EXPECT_NEAR(r.At(75, 0), 128, 4) << "half way is half the ramp";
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

// Both the gradation layer and the fallback ramp read colour i from the
// channel planes; reading it as packed triples gave (10, 200, 20) first.
// Two colours still run the whole way across: a ramp two samples wide gave
// the end colour from half way on.
TEST_F(VectorGradationTest, StoredTableGivesItsOwnColoursOnBothRoads) {
    const auto paint = StoredTwoStops(FBitmapGrad::ShapeLinear);
    for (bool installed : {true, false}) {
        InstalledGradationPainter() = installed ? &PaintVectorGradation : nullptr;
        std::uint8_t first[3], last[3], middle[3];
        FillEnds(*paint, first, last, middle);
        const int wantFirst[3] = {10, 20, 30};
        const int wantLast[3] = {200, 200, 220};
        for (int c = 0; c < 3; ++c) {
            const char* road = installed ? "gradation layer" : "fallback";
            EXPECT_NEAR(first[c], wantFirst[c], 2) << road << " channel " << c;
            // The ramp ends two pixels past the figure (its plane is the
            // figure's bounds plus two), 4 steps on from the last pixel.
            EXPECT_NEAR(last[c], wantLast[c], 4) << road << " channel " << c;
            EXPECT_NEAR(middle[c], (wantFirst[c] + wantLast[c]) / 2, 4) << road << " channel " << c;
        }
    }
}

// A figure drawn in two pieces shows the gradation it shows drawn whole: the
// ramp runs across the figure, not across the part of it in a piece.
TEST_F(VectorGradationTest, AFigureSplitOverPiecesShowsOneRamp) {
    InstallVectorGradationPainter();
    const auto paint = StoredTwoStops(FBitmapGrad::ShapeLinear);
    // The figure 0..100 x 0..20 in layer pixels; a piece at `left` sees it
    // shifted by -left.
    const auto render = [&](int left, int width) {
        RenderStrokeFBitmap piece(nullptr, TmpRect<int>(left, 0, left + width - 1, 19), false);
        TmpPolyPolygon<float> square(1, 1);
        TmpPolygon<float> p(4, 4);
        const float x0 = static_cast<float>(-left), x1 = static_cast<float>(100 - left);
        p.Add({x0, 0});
        p.Add({x1, 0});
        p.Add({x1, 20});
        p.Add({x0, 20});
        square.Add(p);
        FStroke::CatGradation fill(*paint);
        piece.FillPolygons(0, square, &fill, 1.0f, 0);
        std::vector<int> reds;
        for (int x = 0; x < width; ++x) reds.push_back(piece.resultRed.At(x, 10));
        return reds;
    };
    const std::vector<int> whole = render(0, 100);
    std::vector<int> split = render(0, 50);
    const std::vector<int> right = render(50, 50);
    split.insert(split.end(), right.begin(), right.end());
    ASSERT_EQ(split.size(), whole.size());
    for (std::size_t x = 0; x < whole.size(); ++x) ASSERT_NEAR(split[x], whole[x], 1) << x;
}

// A table of another colour space has too few or too many planes to be a
// ramp: neither road reads past it.
TEST_F(VectorGradationTest, TablesOtherThanRGBAreRefused) {
    const std::uint8_t grey[2] = {0, 255};
    const std::uint8_t cmyk[8] = {0, 255, 0, 255, 0, 255, 0, 255};
    for (const PaintValue& paint : {PaintValue(ColorModeGray, 2, grey, 0, 2, 0, nullptr, 0),
                                    PaintValue(ColorModeCMYK, 2, cmyk, 0, 2, 0, nullptr, 0)}) {
        CoveragePlane8 r, g, b;
        r.Reset(4, 4, 9);
        EXPECT_FALSE(PaintVectorGradation(paint, 4, 4, {0, 0}, {3, 0}, r, g, b));
        EXPECT_EQ(r.At(1, 1), 9);
        std::uint8_t first[3], last[3];
        FillEnds(paint, first, last);  // paints nothing it cannot read; ASan watches the reads
    }
}

}  // namespace vector_gradation_painter_test
}  // namespace VQ
