/*
 * Checks the geometry helpers against hand-worked numbers. It also checks that the centre mark
 * reaches guide row 0, once through a logging maker that writes its arguments as text and once
 * through the installed shape maker. The installed maker is one static pointer shared by every
 * test, so each test that installs one sets it back to null.
 */
#include "engine/tools/tool_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/layers/testing/layer_fixtures.h"
#include "engine/tools/centre_mark_shapes.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/vector/guide_shapes.h"

namespace VQ {
namespace {

// The chord is (0,0)-(2,0) with p3 one unit above or below, giving a bulge of (1,1) or (1,-1) and
// a centre of (1,0). Above, the sweep from p1 at pi to p2 at 2pi misses the bulge at 5pi/2, so the
// arc is 0..pi reversed. Below, the bulge at 3pi/2 lies inside pi..2pi.
TEST(ToolGeometry, ArcThroughThreePoints) {
    const struct {
        TmpPoint<float> p3;
        double start, end;
        bool reversed;
    } cases[] = {
        {{5, 1}, 0.0, std::numbers::pi, true},
        {{5, -1}, std::numbers::pi, 2 * std::numbers::pi, false},
    };
    for (const auto& c : cases) {
        TmpPoint<float> centre;
        // The sentinels, plus reversed set opposite to the expected value, prove that each output
        // was written.
        double start = -1, end = -1, radius = -1, length = -1;
        bool reversed = !c.reversed;
        ASSERT_TRUE(CircleThroughThreePoints({0, 0}, {2, 0}, c.p3, &centre, &start, &end, &radius, &reversed, &length));
        EXPECT_EQ(centre, TmpPoint<float>(1, 0));
        EXPECT_NEAR(start, c.start, 1e-9);
        EXPECT_NEAR(end, c.end, 1e-9);
        EXPECT_DOUBLE_EQ(radius, 1.0);
        EXPECT_EQ(reversed, c.reversed);
        EXPECT_NEAR(length, std::numbers::pi, 1e-9);
    }
    // Any output may be left out.
    EXPECT_TRUE(CircleThroughThreePoints({0, 0}, {2, 0}, {0, 3}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// centre keeps (7,7), which shows that a failure writes no output.
TEST(ToolGeometry, NoArcWithoutAChordOrABulge) {
    TmpPoint<float> centre(7, 7);
    // With p3 on the chord's line the bulge lands on the chord's midpoint, so the centre bisectors
    // are parallel.
    EXPECT_FALSE(CircleThroughThreePoints({0, 0}, {2, 0}, {5, 0}, &centre, nullptr, nullptr, nullptr, nullptr, nullptr));
    // Equal p1 and p2 give a zero chord, so the first intersection already fails.
    EXPECT_FALSE(CircleThroughThreePoints({1, 1}, {1, 1}, {5, 3}, &centre, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(centre, TmpPoint<float>(7, 7));
}

TEST(ToolGeometry, LineIntersectionAndItsParameters) {
    TmpPoint<float> at;
    float t = 0, u = 0;
    // den = 1*2 - 0*0 = 2 and t = (2*0 - (-3)*2) / 2 = 3, so the point is (3,2). Since d2.x is 0,
    // u = 2 / 2 = 1 comes from y.
    ASSERT_TRUE(LineIntersect({1, 0}, {0, 2}, {0, 2}, {3, 0}, &at, &t, &u));
    EXPECT_EQ(at, TmpPoint<float>(3, 2));
    EXPECT_EQ(t, 3.0f);
    EXPECT_EQ(u, 1.0f);
    // A vertical second line takes u from y.
    ASSERT_TRUE(LineIntersect({1, 1}, {0, 0}, {0, 4}, {2, 0}, nullptr, nullptr, &u));
    EXPECT_EQ(u, 0.5f);
    t = 9;
    // The parallel directions (1,1) and (2,2) give den 0, and t keeps 9.
    EXPECT_FALSE(LineIntersect({1, 1}, {0, 0}, {2, 2}, {5, 0}, &at, &t, &u));
    EXPECT_EQ(t, 9.0f);
}

// Starting from points 0..4: (1,2) shifts 3 and 4 down. (2,3) and (3,-1) fail the tail test and
// cut the list to the index. (9,1) clamps the index to 5, removes nothing and still answers 1.
// (-2,1) clamps to 0, and (-2,-1) cuts to nothing.
TEST(ToolGeometry, RemovingPointsKeepsOrderOrTruncates) {
    const struct {
        int index, n;
        std::vector<float> left;
    } cases[] = {
        {1, 2, {0, 3, 4}}, {2, 3, {0, 1}}, {0, 0, {0, 1, 2, 3, 4}}, {3, -1, {0, 1, 2}},
        {9, 1, {0, 1, 2, 3, 4}}, {-2, 1, {1, 2, 3, 4}}, {-2, -1, {}},
    };
    for (const auto& c : cases) {
        Array<TmpPoint<float>> points;
        for (int i = 0; i < 5; ++i) points.Add({static_cast<float>(i), 0});
        EXPECT_EQ(RemovePointsAt(points, c.index, c.n), c.n);
        std::vector<float> left;
        for (const auto& p : points) left.push_back(p.x);
        EXPECT_EQ(left, c.left) << c.index << " " << c.n;
    }
}

TEST(ToolGeometry, RectanglesAndPoints) {
    TmpRect<float> invalid(5, 6, 1, 2);
    invalid.SetValid(false);
    TmpRect<float> copy = invalid;
    copy.Normalize();
    MoveEdges(copy, 1, 1, 1, 1);
    EXPECT_EQ(copy, invalid);
    // Normalize orders the corners to (1,2)-(5,6), which the deltas move to (0,0)-(8,10).
    TmpRect<float> r(5, 6, 1, 2);
    r.Normalize();
    MoveEdges(r, -1, -2, 3, 4);
    EXPECT_EQ(r, TmpRect<float>(0, 0, 8, 10));

    // none1 is default-made. The test counts on it being invalid, so it equals none2 whatever
    // none2's corners hold.
    TmpRect<int> a(1, 2, 3, 4), b(1, 2, 3, 4), none1, none2(9, 9, 9, 9);
    none2.SetValid(false);
    EXPECT_TRUE(SameRect(a, b));
    EXPECT_TRUE(SameRect(none1, none2));
    EXPECT_FALSE(SameRect(a, none2));
    b.x2 = 5;
    EXPECT_FALSE(SameRect(a, b));

    EXPECT_EQ(Length({3, 4}), 5.0f);
    EXPECT_EQ(Difference({3, 4}, {1, 1}), TmpPoint<float>(2, 3));
    EXPECT_EQ(Negate({3, -4}), TmpPoint<float>(-3, 4));
}

// A guide that keeps the text and value its maker was called with; Clone copies both.
class MarkGuide : public FBitmap::Guide {
public:
    MarkGuide(std::string w, int v) : what(std::move(w)), value(v) {}
    Guide* Clone() const override { return new MarkGuide(what, value); }
    std::string what;
    int value;
};

// Writes each call's anchor and geometry as text, so the test can see which shape was made with
// which arguments.
class LoggingMarkMaker : public CentreMarkMaker {
public:
    FBitmap::Guide* MakeFixedOval(const TmpPoint<float>& at, const TmpRect<float>& box, int value) override {
        return new MarkGuide("oval " + Text(at) + " " + Text({box.x1, box.y1}) + Text({box.x2, box.y2}), value);
    }
    FBitmap::Guide* MakeFixedLine(const TmpPoint<float>& at, const TmpPoint<float>& a, const TmpPoint<float>& b,
                                  int value) override {
        return new MarkGuide("line " + Text(at) + " " + Text(a) + Text(b), value);
    }
    // Coordinates are cut to ints, as in (30,40).
    static std::string Text(const TmpPoint<float>& p) {
        std::string text = "(";
        text += std::to_string(static_cast<int>(p.x));
        text += ',';
        text += std::to_string(static_cast<int>(p.y));
        text += ')';
        return text;
    }
};

TEST(ToolGeometry, CentreMarkGoesToGuideRowZero) {
    layer_fixtures::TestLayer guides(100, 100);
    testing_tools::HostEngine engine(&guides);
    // The installed maker is still null here, so AddCentreMark returns before touching the layer.
    AddCentreMark(engine, {30, 40}, 5);  // no maker: nothing
    EXPECT_EQ(guides.GetGuideRow(0), nullptr);

    LoggingMarkMaker maker;
    InstalledCentreMarkMaker() = &maker;
    AddCentreMark(engine, {30, 40}, 5);
    // Uninstalled at once; otherwise the static would point at this local maker after the test
    // returns.
    InstalledCentreMarkMaker() = nullptr;
    FBitmap::GuideRow* row = guides.GetGuideRow(0);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->Count(), 3);
    std::vector<std::string> made;
    std::vector<int> values;
    // The static_cast is sound because every guide in the row came from LoggingMarkMaker.
    for (FBitmap::Guide* g : *row) {
        made.push_back(static_cast<MarkGuide*>(g)->what);
        values.push_back(static_cast<MarkGuide*>(g)->value);
    }
    EXPECT_EQ(made, (std::vector<std::string>{"oval (30,40) (-10,-10)(10,10)", "line (30,40) (-10,0)(10,0)",
                                              "line (30,40) (0,-10)(0,10)"}));
    EXPECT_EQ(values, (std::vector<int>{5, -1, -1}));
}

// The installed maker: an oval carrying the value and two lines, each with
// its screen size fixed around the point.
TEST(ToolGeometry, CentreMarkShapesKeepTheirScreenSize) {
    layer_fixtures::TestLayer guides(100, 100);
    testing_tools::HostEngine engine(&guides);
    // Installs the real shape maker into the same static pointer.
    InstallCentreMarkMaker();
    AddCentreMark(engine, {30, 40}, 5);
    InstalledCentreMarkMaker() = nullptr;
    FBitmap::GuideRow* row = guides.GetGuideRow(0);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->Count(), 3);
    const struct {
        int kind;
        TmpRect<float> bounds;
        int tag;
    } expected[] = {
        {GStrokeKindOval, {-10, -10, 10, 10}, 5},
        {GStrokeKindLine, {-10, 0, 10, 0}, -1},
        {GStrokeKindLine, {0, -10, 0, 10}, -1},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The dynamic_cast checks that each guide is a ShapeGuide before its shape is read.
        auto* guide = dynamic_cast<ShapeGuide*>((*row)[i]);
        ASSERT_NE(guide, nullptr);
        ASSERT_NE(guide->shape, nullptr);
        const GStroke& shape = *guide->shape;
        EXPECT_EQ(shape.Kind(), expected[i].kind);
        EXPECT_EQ(shape.tag, expected[i].tag);
        EXPECT_EQ(shape.anchor, TmpPoint<float>(30, 40));
        EXPECT_EQ(shape.fixedSize, 1);
        const TmpRect<float> b = shape.Bounds();
        EXPECT_EQ(b.x1, expected[i].bounds.x1);
        EXPECT_EQ(b.y1, expected[i].bounds.y1);
        EXPECT_EQ(b.x2, expected[i].bounds.x2);
        EXPECT_EQ(b.y2, expected[i].bounds.y2);
        // At zoom 2 a screen pixel is half a layer pixel.
        EXPECT_EQ(shape.ScaledBounds(2.0).x2, 30.0f + b.x2 / 2);
    }
}

}  // namespace
}  // namespace VQ
