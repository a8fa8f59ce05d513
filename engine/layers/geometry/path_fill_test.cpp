/*
 * Checks FBitmap's polygon fills and MergeCoverage against the rasterizer itself and against
 * worked values. The Expected helper replays the rasterizer's reports through the same maskless
 * blend a fill uses, placed at the origin FBitmap::FillOrigin reports, so a fill can be compared
 * pixel for pixel. Other tests cover partial coverage with and without a mask layer, input that
 * must write nothing, clipping to the layer, and how MergeCoverage unites coverage, caps it at a
 * level, and honours tile rectangles and opacity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/color_values.h"
#include "engine/layers/compose/coverage_arithmetic.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/geometry/polygon_rasterizer.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

// A one-channel colour of value v, as the 16-bit test layers take it.
ChannelValues One(std::uint16_t v) {
    ChannelValues c;
    c.Fill(1, v);
    return c;
}

TmpPolygon<float> Poly(std::initializer_list<TmpPoint<float>> points) {
    TmpPolygon<float> p;
    for (const auto& q : points) p.Add(q);
    return p;
}

// An axis-aligned rectangle as a four-point polygon, right and bottom edges at x2 and y2.
TmpPolygon<float> Rect(float x1, float y1, float x2, float y2) {
    return Poly({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
}

// What the rasterizer reports for a polygon, blended the way a fill without
// a mask blends each report into a layer of zeros.
struct Expected {
    int w, h;
    std::vector<std::uint16_t> v;
    TmpPoint<int> origin;
    std::uint16_t colour;

    // Moves a report back by the fill origin, drops anything off the layer, and mixes the colour
    // in with the coverage capped at 0xFFFF.
    void Blend(int x, int y, int c) {
        x += origin.x, y += origin.y;
        if (c < 1 || x < 0 || y < 0 || x >= w || y >= h) return;
        std::uint16_t& s = v[std::size_t(y) * w + x];
        s = Coverage::Mix16(s, colour, static_cast<std::uint16_t>(std::min(c, 0xFFFF)));
    }
    static void Pixel(void* c, int x, int y, int value) { static_cast<Expected*>(c)->Blend(x, y, value); }
    static void Span(void* c, int x0, int x1, int y, int value) {
        for (int x = x0; x < x1; ++x) static_cast<Expected*>(c)->Blend(x, y, value);
    }
};

TEST(FillPath, MatchesTheRasterizerCoverage) {
    FBitmap16Bit layer(40, 30, 0);
    TmpPolyPolygon<float> path;
    path.Add(Poly({{3.3f, 2.7f}, {33.9f, 9.2f}, {12.4f, 27.6f}}));
    path.Add(Rect(20.5f, 15.25f, 38.75f, 25.5f));  // overlaps the triangle
    layer.FillPath(path, One(0xFFFF), 0xFFFF, false, 1);

    // The origin must be read right after FillPath, because the next fill replaces it.
    Expected e{40, 30, std::vector<std::uint16_t>(40 * 30, 0), FBitmap::FillOrigin(), 0xFFFF};
    // The smallest point is (3.3, 2.7); less one and truncated it gives (2, 1).
    EXPECT_EQ(e.origin, TmpPoint<int>(2, 1));  // trunc(min - 1)
    TmpPolyPolygon<float> moved(path);
    moved.Offset(TmpPoint<float>(-2.0f, -1.0f));
    // The same full value and nonZero flag as the fill, so the rasterizer reports the same
    // coverage.
    RasterizePolyPolygon(moved, Expected::Pixel, Expected::Span, &e, 0xFFFF, 1, nullptr);
    int covered = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(layer.GetValue({x, y}), e.v[std::size_t(y) * 40 + x]) << x << "," << y;
            covered += e.v[std::size_t(y) * 40 + x] != 0;
        }
    // Makes sure the comparison is not between two empty images.
    EXPECT_GT(covered, 300);
}

TEST(FillPath, HalfCoverageMovesHalfWayWithoutAMask) {
    // full = 0x8000 makes every covered pixel report 0x8000.
    FBitmap16Bit layer(16, 16, 0);
    layer.FillPolygon(Rect(2, 2, 6, 6), One(0xFFFF), 0x8000, false, 0);
    // Inside, the pixel moves half way to 0xFFFF. Pixel 6 lies on the right and bottom edge and
    // stays 0, and x = 1 lies outside the rectangle.
    EXPECT_EQ(layer.GetValue({3, 3}), 0x8000);
    EXPECT_EQ(layer.GetValue({6, 6}), 0);
    EXPECT_EQ(layer.GetValue({1, 3}), 0);
}

TEST(FillPath, CoverageGathersInTheMaskLayer) {
    FBitmap16Bit layer(16, 16, 0);
    auto* mask = new FBitmap16Bit(16, 16, 0);
    layer.SetMaskLayer(mask, false);
    ASSERT_EQ(layer.mask, mask);
    layer.FillPolygon(Rect(2, 2, 6, 6), One(0xFFFF), 0x8000, false, 0);
    // Uniting an empty mask with coverage 0x8000 gives 0x8001.
    EXPECT_EQ(mask->GetValue({3, 3}), 0x8001);
    // The mask carries the coverage, so the colour is nearly all fill colour.
    EXPECT_NEAR(layer.GetValue({3, 3}), 0xFFFF, 8);
    layer.FillPolygon(Rect(2, 2, 6, 6), One(0xFFFF), 0x8000, false, 0);
    // A second 0x8000 on 0x8001 unites to 0xC001, roughly a + b - a * b.
    EXPECT_EQ(mask->GetValue({3, 3}), 0xC001);
    EXPECT_EQ(mask->GetValue({7, 3}), 0);

    // A full-coverage run fills the layer row and the mask row.
    layer.FillPolygon(Rect(1, 10, 15, 11), One(0x1234), 0xFFFF, false, 0);
    for (int x = 1; x < 15; ++x) {
        EXPECT_EQ(layer.GetValue({x, 10}), 0x1234);
        EXPECT_EQ(mask->GetValue({x, 10}), 0xFFFF);
    }
    EXPECT_EQ(mask->GetValue({0, 10}), 0);
    EXPECT_EQ(mask->GetValue({15, 10}), 0);
}

TEST(FillPath, WritesNothingWhereItMustNot) {
    FBitmap16Bit layer(16, 16, 0);
    // Each of the next fills must write nothing: an empty path, a path holding only an empty
    // polygon, a NaN point, a point past the coordinate limit, and a locked layer.
    layer.FillPath(TmpPolyPolygon<float>(), One(0xFFFF), 0xFFFF, false, 0);
    TmpPolyPolygon<float> empty;
    empty.Add(TmpPolygon<float>());
    layer.FillPath(empty, One(0xFFFF), 0xFFFF, false, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    layer.FillPolygon(Poly({{nan, 1}, {5, 1}, {5, 5}}), One(0xFFFF), 0xFFFF, false, 0);
    layer.FillPolygon(Poly({{-3e30f, 1}, {5, 1}, {5, 5}}), One(0xFFFF), 0xFFFF, false, 0);
    layer.editable = false;  // a locked layer keeps its pixels
    layer.FillPolygon(Rect(0, 0, 16, 16), One(0xFFFF), 0xFFFF, false, 0);
    layer.editable = true;
    // Shapes reaching past the layer are clipped to it.
    layer.FillPolygon(Rect(-20, 14, 40, 30), One(0xFFFF), 0xFFFF, false, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(layer.GetValue({x, y}), y >= 14 ? 0xFFFF : 0) << x << "," << y;
}

// The source has coverage in tile (0, 0) and at (100, 65), which is tile (1, 1) since 100 / 64 = 1
// and 65 / 64 = 1.
TEST(MergeCoverage, UnitesCoverageAndRisesTowardTheLevel) {
    FBitmap16Bit source(130, 70, 0), target(130, 70, 0);
    source.SetValue({1, 1}, 0x8000, false);
    source.SetValue({2, 1}, 0xFFFF, false);
    source.SetValue({3, 1}, 0x4000, false);
    source.SetValue({100, 65}, 0xFFFF, false);
    target.SetValue({1, 1}, 0x8000, false);
    target.SetValue({3, 1}, 0xF000, false);

    FBitmap16Bit unionTarget(130, 70, 0);
    unionTarget.SetValue({1, 1}, 0x8000, false);
    unionTarget.MergeCoverage(&source, false, nullptr, 0xFFFF);
    // At level 0xFFFF, an old 0x8000 blended with coverage 0x8000 gives Mix16(0x8000, 0xFFFF,
    // 0x8000).
    EXPECT_EQ(unionTarget.GetValue({1, 1}), Coverage::Mix16(0x8000, 0xFFFF, 0x8000));
    EXPECT_EQ(unionTarget.GetValue({2, 1}), 0xFFFF);
    EXPECT_EQ(unionTarget.GetValue({100, 65}), 0xFFFF);
    EXPECT_EQ(unionTarget.GetValue({5, 5}), 0);

    // Level 0x8000: coverage raises pixels only up to 0x8000.
    target.MergeCoverage(&source, false, nullptr, 0x8000);
    EXPECT_EQ(target.GetValue({1, 1}), 0x8000);  // rose, but only to the level
    EXPECT_EQ(target.GetValue({2, 1}), 0x8000);
    EXPECT_EQ(target.GetValue({3, 1}), 0xF000);  // already above: never lowered
    EXPECT_EQ(target.GetValue({100, 65}), 0x8000);

    // A tile rectangle limits the tiles; opacity scales the coverage.
    FBitmap16Bit limited(130, 70, 0);
    const TmpRect<int> firstTile(0, 0, 0, 0);
    // Tile rectangle (0, 0)-(0, 0) lets only the first tile through, so (100, 65) in tile (1, 1)
    // stays 0.
    limited.MergeCoverage(&source, false, &firstTile, 0xFFFF);
    EXPECT_EQ(limited.GetValue({2, 1}), 0xFFFF);
    EXPECT_EQ(limited.GetValue({100, 65}), 0);
    // Opacity 0 clears every source tile, so nothing merges.
    source.opacity = 0;
    FBitmap16Bit none(130, 70, 0);
    none.MergeCoverage(&source, false, nullptr, 0xFFFF);
    EXPECT_EQ(none.GetValue({2, 1}), 0);
}

}  // namespace
}  // namespace VQ
