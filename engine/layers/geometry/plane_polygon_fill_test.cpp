/*
 * Tests FillPolygonIntoPlane8 and FillPolyPolygonIntoPlane8 on axis-aligned rectangles. They cover
 * soft versus hard edges, overlaps capped at 255, uniform planes, clipping with an offset, and a
 * two-polygon ring filled even-odd (nonZero 0). Planes built with two arguments start empty, and
 * the checks read single samples through At.
 */
#include "engine/layers/geometry/plane_polygon_fill.h"

#include <gtest/gtest.h>

namespace {

VQ::TmpPolygon<float> Polygon(std::initializer_list<VQ::TmpPoint<float>> points) {
    VQ::TmpPolygon<float> p;
    for (const auto& q : points) p.Add(q);
    return p;
}

// The four corners run clockwise in y-down coordinates, starting top-left.
VQ::TmpPolygon<float> Rect(float x0, float y0, float x1, float y1) {
    return Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

TEST(PlanePolygonFill, AddsCoverageAndHardEdges) {
    VQ::CoveragePlane8 soft(4, 1), hard(4, 1);
    // Columns: 0.25 covered, full, full, 0.75 covered.
    const auto shape = Rect(0.75f, 0, 3.75f, 1);
    VQ::FillPolygonIntoPlane8(soft, shape, 255, 0, nullptr, 0);
    VQ::FillPolygonIntoPlane8(hard, shape, 255, 0, nullptr, 1);
    // The partial columns truncate: 0.25 · 255 = 63.75 gives 63, and 0.75 · 255 = 191.25 gives
    // 191. With hard edges, 63 falls below 127 and drops to 0, while 191 becomes 255.
    const int softWant[] = {63, 255, 255, 191};
    const int hardWant[] = {0, 255, 255, 255};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(soft.At(x, 0), softWant[x]) << x;
        EXPECT_EQ(hard.At(x, 0), hardWant[x]) << x;
    }
}

TEST(PlanePolygonFill, OverlapsAddUpCappedAt255) {
    VQ::CoveragePlane8 plane(6, 2);
    VQ::FillPolygonIntoPlane8(plane, Rect(0, 0, 3, 1.5f), 255, 0, nullptr, 0);
    VQ::FillPolygonIntoPlane8(plane, Rect(2, 1, 5, 2), 255, 0, nullptr, 0);
    // Row 1 is covered only from y 1 to 1.5 by the first rectangle: 0.5 · 255 = 127.5 truncates to
    // 127.
    EXPECT_EQ(plane.At(0, 1), 127);
    EXPECT_EQ(plane.At(2, 1), 255);  // 127 + 255 capped
    EXPECT_EQ(plane.At(4, 1), 255);
    EXPECT_EQ(plane.At(4, 0), 0);
}

TEST(PlanePolygonFill, UniformFullPlaneStaysWithoutSamples) {
    VQ::CoveragePlane8 full(4, 4, 255);
    VQ::FillPolygonIntoPlane8(full, Rect(0, 0, 4, 4), 255, 0, nullptr, 0);
    // Neither a full cover nor a partial one makes the full uniform plane gain samples.
    VQ::FillPolygonIntoPlane8(full, Rect(0.5f, 0.5f, 2, 2), 255, 0, nullptr, 0);
    EXPECT_EQ(full.data, nullptr);
    EXPECT_EQ(full.uniform, 255);
}

TEST(PlanePolygonFill, PartialCoverageAddsOntoAnEqualUniform) {
    // A uniform plane of 127 takes a half-covered pixel to 254, not 127.
    VQ::CoveragePlane8 plane(2, 1, 127);
    VQ::FillPolygonIntoPlane8(plane, Rect(0, 0, 0.5f, 1), 255, 0, nullptr, 0);
    EXPECT_EQ(plane.At(0, 0), 254);
    EXPECT_EQ(plane.At(1, 0), 127);
}

TEST(PlanePolygonFill, SpansAreClippedToThePlane) {
    VQ::CoveragePlane8 plane(5, 3);
    const VQ::TmpPoint<float> offset{-2, 1};
    // The offset moves the rectangle to x -2..18 and row 1, so clipping leaves columns 0 to 4 of
    // row 1 full.
    VQ::FillPolygonIntoPlane8(plane, Rect(0, 0, 20, 1), 255, 0, &offset, 0);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(plane.At(x, 1), 255) << x;  // the last column too
        EXPECT_EQ(plane.At(x, 0), 0);
    }
    VQ::CoveragePlane8 untouched(5, 3);
    // The rectangle lies wholly right of the 5-wide plane, so no sample storage is made.
    VQ::FillPolygonIntoPlane8(untouched, Rect(10, 0, 20, 2), 255, 0, nullptr, 0);
    EXPECT_EQ(untouched.data, nullptr);
}

TEST(PlanePolygonFill, PolygonListAsOneShape) {
    VQ::TmpPolyPolygon<float> ring;
    ring.Add(Rect(0, 0, 4, 4));
    ring.Add(Rect(1, 1, 3, 3));
    VQ::CoveragePlane8 plane(4, 4);
    // Even-odd filling makes the inner square a hole. (1,1) lies inside it, while (3,2) lies in
    // the ring's right column.
    VQ::FillPolyPolygonIntoPlane8(plane, ring, 255, 0, nullptr, 0);
    EXPECT_EQ(plane.At(0, 0), 255);
    EXPECT_EQ(plane.At(1, 1), 0);
    EXPECT_EQ(plane.At(3, 2), 255);
}

}  // namespace
