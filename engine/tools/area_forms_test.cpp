// Area forms: mask sizes and places, outline point counts, the lasso's
// closing, the flood masks and the colour-range mask.

#include "engine/tools/area_forms.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/vector/gstroke.h"

namespace VQ {
namespace {

using testing_tools::HostEngine;

// Fixture: a 128x128 layer under a 128x128 root serves as both the engine's target and guide
// layer, so mask offsets are layer pixel places.
class AreaForms : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
    }
    void TearDown() override {
        // Shapes the forms add to the fixture's list are freed here, after each test.
        for (GStroke* s : shapes) delete s;
        TiledLayerTest::TearDown();
    }

    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    HostEngine engine;
    FeedbackShapes shapes{0, 16};
};

// The first case passes the corners in reverse order and still gets a 10x10 mask at (10,10); the
// rounded case comes out 11x11; a 0.5 radius keeps the sharp 10x2 size.
TEST_F(AreaForms, RectangleMaskSizesAndPlaces) {
    struct Case {
        float radius;
        TmpPoint<float> p0, p1;
        int width, height, x, y;
    } cases[] = {
        {0, {20, 20}, {10, 10}, 10, 10, 10, 10},  // sharp: integer corners, any point order
        {3, {10, 10}, {20, 20}, 11, 11, 10, 10},  // rounded: the polygon path
        {0.5f, {10, 10}, {20, 12}, 10, 2, 10, 10},
    };
    for (const Case& c : cases) {
        Pinsel::FormRect form;
        form.cornerRadius = c.radius;
        TmpRect<float> result;
        FBitmap* raw = nullptr;
        form.ApplyRect(result, &engine, c.p0, c.p1, raw);
        std::unique_ptr<FBitmap> mask(raw);
        ASSERT_TRUE(mask) << c.radius;
        EXPECT_EQ(mask->width, c.width) << c.radius;
        EXPECT_EQ(mask->height, c.height) << c.radius;
        EXPECT_EQ(mask->offset, TmpPoint<int>(c.x, c.y)) << c.radius;
        // Reads column 5 when the mask is wider than 5, else column 0; row 1 must be fully covered
        // in every case.
        EXPECT_EQ(At(*mask, 5 < c.width ? 5 : 0, 1), 0xFFFF) << c.radius;
        EXPECT_TRUE(result.IsValid());
    }
    // Zero width: no mask.
    Pinsel::FormRect form;
    TmpRect<float> result;
    FBitmap* raw = nullptr;
    // Equal x coordinates give zero width, and ApplyRect leaves raw null.
    form.ApplyRect(result, &engine, {10, 10}, {10, 30}, raw);
    EXPECT_EQ(raw, nullptr);
}

TEST_F(AreaForms, RoundedCornersLeaveTheCornerPixelOut) {
    Pinsel::FormRect form;
    form.cornerRadius = 8;
    TmpRect<float> result;
    FBitmap* raw = nullptr;
    // With radius 8 on a 40x40 box the corner pixel (0,0) falls outside the arc while the centre
    // (20,20) is covered.
    form.ApplyRect(result, &engine, {0, 0}, {40, 40}, raw);
    std::unique_ptr<FBitmap> mask(raw);
    ASSERT_TRUE(mask);
    EXPECT_EQ(At(*mask, 0, 0), 0);
    EXPECT_EQ(At(*mask, 20, 20), 0xFFFF);
}

TEST(FormOval, AutomaticPointCounts) {
    struct Case {
        float diameter;
        int count;
    } cases[] = {{1, 16}, {4, 16}, {50, 40}, {100, 80}, {1200, 959}, {3000, 959}, {100000, 959}};
    for (const Case& c : cases) EXPECT_EQ(Pinsel::FormOval::AutomaticPointCount(c.diameter), c.count) << c.diameter;
}

TEST(FormOval, OutlinePoints) {
    Pinsel::FormOval oval;
    TmpPolyPolygon<float> none(4, 4), flat(4, 4), given(4, 4);
    // An empty rect yields no polygon; a zero-width rect still yields one 16-point polygon on x =
    // 0, starting at the top.
    oval.OutlineRect(nullptr, TmpRect<float>(5, 5, 5, 5), none);
    EXPECT_EQ(none.Count(), 0);
    oval.OutlineRect(nullptr, TmpRect<float>(0, 0, 0, 10), flat);
    ASSERT_EQ(flat.Count(), 1);
    EXPECT_EQ(flat[0].Count(), 16);
    for (const auto& p : flat[0]) EXPECT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(flat[0][0].y, 0.0f);  // the first point is at the top
    oval.pointCount = 4;
    oval.startAngle = 3.14159265f / 2;
    // With 4 points and a start angle of a quarter turn, the first point on the 20x10 rect is the
    // left middle, (0,5).
    oval.OutlineRect(nullptr, TmpRect<float>(0, 0, 20, 10), given);
    ASSERT_EQ(given[0].Count(), 4);
    EXPECT_NEAR(given[0][0].x, 0.0f, 1e-4);
    EXPECT_NEAR(given[0][0].y, 5.0f, 1e-4);
}

TEST_F(AreaForms, OvalMaskCoversTheCentreNotTheCorner) {
    Pinsel::FormOval oval;
    TmpRect<float> result;
    FBitmap* raw = nullptr;
    // Mask pixel (20,10) is layer point (30,30), the centre of the box; the corner (0,0) lies
    // outside the ellipse.
    oval.ApplyRect(result, &engine, {10, 20}, {50, 40}, raw);
    std::unique_ptr<FBitmap> mask(raw);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->offset, TmpPoint<int>(10, 20));
    EXPECT_EQ(At(*mask, 20, 10), 0xFFFF);
    EXPECT_EQ(At(*mask, 0, 0), 0);
}

TEST_F(AreaForms, RectangleFeedbackIsOnePolyPolygonInsideThePixels) {
    Pinsel::FormRect form;
    // The corners come in reverse order; the band's bounds run from (4,2) to 0.0001 short of
    // (10,10), keeping the outline inside the last pixel row and column.
    form.AddFeedback(&engine, {10, 10}, {4, 2}, shapes);
    ASSERT_EQ(shapes.Count(), 1);
    auto* band = dynamic_cast<GStrokePolyPolygon*>(shapes[0]);
    ASSERT_TRUE(band);
    const TmpRect<float> b = band->Bounds();
    EXPECT_EQ(b.x1, 4.0f);
    EXPECT_EQ(b.y1, 2.0f);
    EXPECT_FLOAT_EQ(b.x2, 10.0f - 0.0001f);
    EXPECT_FLOAT_EQ(b.y2, 10.0f - 0.0001f);
}

TEST(FormPolygon, ClosePointsDropsTheTailNearTheEnd) {
    Pinsel::FormPolygon form;
    FeedbackShapes shapes{0, 16};
    bool clear = true;
    // Five vertices give four lines; ClosePoints leaves two vertices, one shape and reports
    // (100,0) as the last point.
    for (TmpPoint<float> p : {TmpPoint<float>(0, 0), {100, 0}, {100, 100}, {101, 100}, {102, 101}})
        form.AddPoint(p, 1, shapes, clear);
    EXPECT_FALSE(clear);
    EXPECT_EQ(shapes.Count(), 4);  // a line from each earlier vertex
    TmpPoint<float> last;
    EXPECT_TRUE(form.ClosePoints(shapes, last));
    EXPECT_EQ(form.vertices.Count(), 2);
    ASSERT_EQ(shapes.Count(), 1);
    EXPECT_EQ(last, TmpPoint<float>(100, 0));
    // This list is local, so its shapes are freed here rather than by the fixture.
    for (GStroke* s : shapes) delete s;
    shapes.RemoveAll();
    form.Reset();
    // With no vertices left ClosePoints has nothing to close and returns false.
    EXPECT_FALSE(form.ClosePoints(shapes, last));
}

TEST_F(AreaForms, PolygonMaskFillsTheTriangle) {
    Pinsel::FormPolygon form;
    bool clear = true;
    // Triangle (10,10), (50,10), (10,50): the mask starts at (10,10) and is 41 wide because both
    // ends count; mask (5,5) is layer (15,15), inside, while (35,35) is layer (45,45), past the
    // long edge.
    for (TmpPoint<float> p : {TmpPoint<float>(10, 10), {50, 10}, {10, 50}}) form.AddPoint(p, 0, shapes, clear);
    FBitmap* raw = nullptr;
    form.BuildMask(&engine, raw);
    std::unique_ptr<FBitmap> mask(raw);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->offset, TmpPoint<int>(10, 10));
    EXPECT_EQ(mask->width, 41);
    EXPECT_EQ(At(*mask, 5, 5), 0xFFFF);
    EXPECT_EQ(At(*mask, 35, 35), 0);
}

TEST_F(AreaForms, ClickFloodFillsTheRegionOrNothingOutside) {
    // Clears the layer and fills a square from 20 to 39, both ends included.
    FillRect(*layer, 0, 0, 127, 127, 0);
    FillRect(*layer, 20, 20, 39, 39, 0xFFFF);
    Pinsel::FormFlood form;
    form.edgeSoftness = 0;
    FBitmap* raw = nullptr;
    form.BuildMaskAt(nullptr, &engine, {25, 25}, raw);
    std::unique_ptr<FBitmap> mask(raw);
    ASSERT_TRUE(mask);
    EXPECT_EQ(At(*mask, 30, 30), 0xFFFF);
    EXPECT_EQ(At(*mask, 50, 50), 0);
    // A click at (500,5), outside the layer, still returns a mask, but one with no content.
    form.BuildMaskAt(nullptr, &engine, {500, 5}, raw);
    mask.reset(raw);
    ASSERT_TRUE(mask);
    TmpRect<int> content;
    mask->FindContentBounds(content, 0);
    EXPECT_FALSE(content.IsValid());
}

TEST_F(AreaForms, LassoFloodSkipsFilledSeedsAndClipsInLassoMode) {
    FillRect(*layer, 0, 0, 127, 127, 0);
    FillRect(*layer, 20, 20, 39, 39, 0xFFFF);
    Pinsel::FormFlood form;
    form.edgeSoftness = 0;
    bool clear = true;
    // All three seeds lie in the same square; the mask covers the square up to (38,38).
    for (TmpPoint<float> p : {TmpPoint<float>(25, 25), {30, 25}, {30, 30}}) form.AddPoint(p, 0, shapes, clear);
    FBitmap* raw = nullptr;
    form.BuildMask(&engine, raw);
    std::unique_ptr<FBitmap> mask(raw);
    ASSERT_TRUE(mask);
    EXPECT_EQ(At(*mask, 38, 38), 0xFFFF);
    form.lassoMode = 1;
    form.BuildMask(&engine, raw);
    mask.reset(raw);
    ASSERT_TRUE(mask);
    // In lasso mode the mask is cut to the lasso's points, 25 to 30 inclusive, hence width 6.
    EXPECT_EQ(mask->offset, TmpPoint<int>(25, 25));  // only inside the lasso
    EXPECT_EQ(mask->width, 6);
}

TEST(ColourRange, Values) {
    // Centre 8192, range 2048: a distance of 808 gives 65535 times (1 - 808/2048), about 39679; a
    // distance of 2048 gives 0, no distance gives 0xFFFF; 0 also gives 0xFFFF.
    EXPECT_EQ(ColourRangeValue(9000, 8192, 2048), 39679);
    EXPECT_EQ(ColourRangeValue(10240, 8192, 2048), 0);
    EXPECT_EQ(ColourRangeValue(8192, 8192, 2048), 0xFFFF);
    EXPECT_EQ(ColourRangeValue(0, 8192, 2048), 0xFFFF);
}

TEST_F(AreaForms, WholeLayerColourMaskSitsAtTheLayersPlace) {
    // The layer sits inside a group at an offset; the mask must follow it.
    FBitmapRoot other(256, 256);
    FBitmap* moved = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
    other.AddChild(moved, false);
    // The layer is moved to (16,8) so the click at (17,9) in root coordinates lands on its pixel
    // (1,1).
    moved->SetOffset({16, 8}, false);
    engine.target = moved;
    // With the root as guide layer, form points are read in root coordinates.
    engine.guideLayer = &other;
    FillRect(*moved, 0, 0, 127, 127, 0);
    FillRect(*moved, 0, 0, 3, 3, 0x8000);
    FillRect(*moved, 100, 100, 101, 101, 0x8000);
    Pinsel::FormFlood form;
    form.wholeLayerColour = 1;
    bool clear = true;
    // The seed hits the 0x8000 block; whole-layer colour also takes the unconnected block at
    // (100,100).
    form.AddPoint({17, 9}, 0, shapes, clear);
    FBitmap* raw = nullptr;
    form.BuildMask(&engine, raw);
    std::unique_ptr<FBitmap> mask(raw);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->offset, TmpPoint<int>(16, 8));
    EXPECT_EQ(At(*mask, 1, 1), 0xFFFF);
    EXPECT_EQ(At(*mask, 100, 100), 0xFFFF);  // not connected, same colour
    EXPECT_EQ(At(*mask, 50, 50), 0);
}

}  // namespace
}  // namespace VQ
