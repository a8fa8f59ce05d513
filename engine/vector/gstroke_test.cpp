/*
 * Checks the stroke shapes' geometry: each kind's bounds, offsets, screen-sized markers scaled
 * around their anchor, cloning with and without placement, and IsSame. Two tests change
 * process-wide state, the host and the installed guide maker, and put the earlier value back at
 * the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/guide_shapes.h"
#include "engine/vector/guide_strokes.h"

namespace VQ {
namespace {

using FRect = TmpRect<float>;
using FPoint = TmpPoint<float>;

// Builds a polygon of the given points with a grow step of 5 and its flag set to closed; the clone
// test checks that this grow step survives copying.
TmpPolygon<float> Points(std::initializer_list<FPoint> pts, std::uint8_t closed = 0) {
    TmpPolygon<float> poly(0, 5);
    for (FPoint p : pts) poly.Add(p);
    poly.flag = closed;
    return poly;
}

TEST(GStrokeTest, BoundsFollowEachKind) {
    EXPECT_EQ(GStrokeLine({10, 10}, {0, 0}).Bounds(), FRect(10, 10, 0, 0));  // not reordered
    EXPECT_EQ(GStrokeRect(FRect(1, 2, 3, 4), 1).Bounds(), FRect(1, 2, 3, 4));
    EXPECT_FALSE(GStrokeOval(FRect(), 0).Bounds().IsValid());
    EXPECT_FALSE(GStrokePolygon(Points({}), 0).Bounds().IsValid());
    // A Bezier's box covers all four control points, not just the curve they pull: x runs from -5
    // to 20 and y from -3 to 9.
    EXPECT_EQ(GStrokeBezier(Points({{0, 0}, {-5, 9}, {20, -3}, {10, 1}}), 0).Bounds(), FRect(-5, -3, 20, 9));
    TmpPolyPolygon<float> lists(0, 4);
    lists.Add(Points({{1, 1}, {2, 2}}));
    lists.Add(Points({}));
    lists.Add(Points({{-4, 6}}, 1));
    // The empty list adds nothing, while the closed one-point list still counts, so (1, 1), (2, 2)
    // and (-4, 6) give x from -4 to 2 and y from 1 to 6.
    EXPECT_EQ(GStrokePolyPolygon(lists, 1).Bounds(), FRect(-4, 1, 2, 6));
    EXPECT_FALSE(GStroke().Bounds().IsValid());
}

// Text bounds start at (0, 0), not at the position, and end at width - 1 and height - 1: an empty
// measure gives (0, 0, -1, -1), and "abc" at 7 per letter measures 21 x 12, giving (0, 0, 20, 11).
TEST(GStrokeTest, StringBoundsComeFromTheHostsMeasure) {
    // Without a host the text measures 0 x 0.
    EXPECT_EQ(GStrokeString("", {4, 4}).Bounds(), FRect(0, 0, -1, -1));

    struct Measuring : VQGlobal::Env {
        void GetTextExtent(std::int32_t* w, std::int32_t* h, const char* text, std::int32_t) override {
            *w = 7 * static_cast<std::int32_t>(std::strlen(text));
            *h = 12;
        }
    } host;
    // The host is global, so the one in place is saved here and reinstalled after the check.
    VQGlobal::Env* saved = VQGlobal::GetHost();
    VQGlobal::Init(&host, 0);
    EXPECT_EQ(GStrokeString("abc", {4, 4}).Bounds(), FRect(0, 0, 20, 11));
    VQGlobal::Init(saved, 0);
}

TEST(GStrokeTest, OffsetMovesEveryPoint) {
    GStrokeLine line({1, 2}, {3, 4});
    line.Offset(5, 7);
    EXPECT_EQ(line.Bounds(), FRect(6, 9, 8, 11));

    GStrokeRect empty(FRect(), 0);
    empty.Offset(5, 7);
    EXPECT_EQ(empty.Bounds(), FRect(5, 7, 5, 7));  // an invalid box becomes the point

    GStrokeBezier bez(Points({{0, 0}, {1, 1}, {2, 2}, {3, 3}}), 0);
    bez.Offset(-1, 1);
    EXPECT_EQ(bez.Bounds(), FRect(-1, 1, 2, 4));

    GStrokeString text("x", {1, 1});
    text.Offset(2, 3);
    EXPECT_EQ(text.position, (FPoint{3, 4}));
}

TEST(GStrokeTest, FixedSizeShapesScaleAroundTheirAnchor) {
    std::unique_ptr<GStrokeRect> marker(MakeHandleMarker({100, 50}, 1, 7));
    // A fixed-size marker keeps its screen size. Its edges lie 3 units left of and above the
    // anchor and 5 units right of and below it, each divided by the scale, so scale 2 gives 100 -
    // 1.5 and 100 + 2.5 across.
    EXPECT_EQ(marker->ScaledBounds(2.0), FRect(98.5f, 48.5f, 102.5f, 52.5f));
    EXPECT_EQ(marker->ScaledBounds(1.0), FRect(97, 47, 105, 55));
    EXPECT_EQ(marker->ScaledBounds(0.0), FRect(100, 50, 100, 50));  // no screen size
    EXPECT_EQ(marker->tag, 7);
    EXPECT_EQ(marker->filled, 1);

    GStrokeRect placedEmpty(FRect(), 0);
    placedEmpty.Place({3, 4}, -1);
    EXPECT_EQ(placedEmpty.ScaledBounds(4.0), FRect(3, 4, 3, 4));

    GStrokeLine layerLine({0, 0}, {8, 8});
    EXPECT_EQ(layerLine.ScaledBounds(2.0), FRect(0, 0, 8, 8));  // layer pixels stay
}

TEST(GStrokeTest, CloneCopiesDataButNotPlacementUnlessAsked) {
    TmpPolygon<float> pts = Points({{1, 2}, {3, 4}}, 1);
    GStrokePolygon poly(pts, 1);
    std::unique_ptr<GStroke> copy(poly.Clone());
    ASSERT_EQ(copy->Kind(), GStrokeKindPolygon);
    auto* p = static_cast<GStrokePolygon*>(copy.get());
    EXPECT_EQ(p->points.Count(), 2);
    EXPECT_EQ(p->points.flag, 1);
    EXPECT_EQ(p->points.GrowStep(), 5);
    EXPECT_EQ(p->filled, 1);
    EXPECT_TRUE(copy->IsSame(poly));

    std::unique_ptr<GStrokeRect> marker(MakeHandleMarker({100, 50}, 1, 3));
    std::unique_ptr<GStroke> bare(marker->Clone());
    // A plain Clone resets placement to not fixed, anchor (0, 0) and tag -1. Since IsSame then
    // fails, IsSame compares placement as well as shape data.
    EXPECT_EQ(bare->fixedSize, 0);
    EXPECT_EQ(bare->anchor, (FPoint{0, 0}));
    EXPECT_EQ(bare->tag, -1);
    EXPECT_FALSE(bare->IsSame(*marker));
    std::unique_ptr<GStroke> placed(marker->ClonePlaced());
    EXPECT_TRUE(placed->IsSame(*marker));
    EXPECT_EQ(placed->ScaledBounds(2.0), marker->ScaledBounds(2.0));

    EXPECT_EQ(GStroke().Clone(), nullptr);
}

TEST(GStrokeTest, IsSameComparesKindAndData) {
    const FRect box(0, 0, 4, 4);
    EXPECT_FALSE(GStrokeRect(box, 0).IsSame(GStrokeOval(box, 0)));
    EXPECT_FALSE(GStrokeRect(box, 0).IsSame(GStrokeRect(box, 1)));
    EXPECT_FALSE(GStrokeLine({0, 0}, {1, 1}).IsSame(GStrokeLine({0, 0}, {1, 2})));
    // The points are the same, but one Bezier is closed, so the polygon flag takes part in the
    // comparison.
    EXPECT_FALSE(GStrokeBezier(Points({{0, 0}}), 0).IsSame(GStrokeBezier(Points({{0, 0}}, 1), 0)));
    EXPECT_FALSE(GStrokeString("a", {0, 0}).IsSame(GStrokeString("b", {0, 0})));
    EXPECT_TRUE(GStrokeString("a", {0, 0}).IsSame(GStrokeString("a", {0, 0})));
}

TEST(GStrokeTest, DragGuidesCarryTheirShapeThroughCopies) {
    GuideStrokeMaker* saved = InstalledGuideStrokeMaker();
    InstallGuideShapeMakers();
    FBitmap::Guide* guide = InstalledGuideStrokeMaker()->MakeOval(FRect(1, 1, 9, 9));
    std::unique_ptr<FBitmap::Guide> owned(guide);
    guide->geometry[1] = 5;
    // Through the base Guide pointer this reaches ShapeGuide::Clone, which copies the shape
    // together with its placement.
    std::unique_ptr<FBitmap::Guide> copy(guide->Clone());
    auto* shape = static_cast<ShapeGuide*>(copy.get());
    ASSERT_NE(shape->shape, nullptr);
    EXPECT_EQ(shape->shape->Kind(), GStrokeKindOval);
    EXPECT_EQ(shape->shape->Bounds(), FRect(1, 1, 9, 9));
    EXPECT_EQ(shape->geometry[1], 5);
    // Puts the earlier drag-guide maker back; the Bezier maker set by the install stays in place.
    InstalledGuideStrokeMaker() = saved;
}

}  // namespace
}  // namespace VQ
