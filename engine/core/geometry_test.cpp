/*
 * Tests the geometry templates: rectangle union, intersection, size, cell division, offset and
 * normalising, the rounding and comparison helpers, the polygon even-odd hit test, bounds and deep
 * copies of polygon lists, and turning a scaled pixel rectangle into a clipped tile range. Most
 * tests run a table of cases through one loop.
 */
#include "engine/core/geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using IRect = VQ::TmpRect<int>;
using FPoint = VQ::TmpPoint<float>;

// Same corners, marked invalid, so a case can name the coordinates an invalid result must keep.
IRect Invalid(int x1, int y1, int x2, int y2) {
    IRect r(x1, y1, x2, y2);
    r.SetValid(false);
    return r;
}

VQ::TmpPolygon<float> Polygon(std::initializer_list<FPoint> points) {
    VQ::TmpPolygon<float> p;
    for (const FPoint& q : points) p.Add(q);
    return p;
}

TEST(TmpRect, NewRectangleIsZeroAndInvalid) {
    const IRect r;
    EXPECT_FALSE(r.IsValid());
    EXPECT_EQ(r, Invalid(0, 0, 0, 0));
}

TEST(TmpRect, Union) {
    struct Case {
        IRect a, b, want;
    };
    // Union takes minima and maxima over all corners, so unordered input comes out ordered:
    // (0,0,1,1) with (-3,-4,-5,-6) gives (-5,-6,1,1). An invalid argument changes nothing.
    const Case cases[] = {
        {IRect(), IRect(5, 5, 1, 1), IRect(5, 5, 1, 1)},  // copied as it stands, unordered
        {IRect(0, 0, 10, 10), IRect(12, 3, 8, 20), IRect(0, 0, 12, 20)},
        {IRect(0, 0, 10, 10), Invalid(-50, -50, 50, 50), IRect(0, 0, 10, 10)},
        {IRect(0, 0, 1, 1), IRect(-3, -4, -5, -6), IRect(-5, -6, 1, 1)},
    };
    for (const Case& c : cases) {
        IRect r = c.a;
        r.Union(c.b);
        EXPECT_EQ(r, c.want);
    }
    VQ::TmpRect<float> f(0.5f, 0.5f, 1, 1);
    f.Union(VQ::TmpRect<float>(2, -1, 0, 0));
    EXPECT_EQ(f, (VQ::TmpRect<float>(0, -1, 2, 1)));
}

TEST(TmpRect, IntersectAndIntersects) {
    struct Case {
        IRect a, b;
        bool want;
        IRect result;  // compared when want is true
    };
    // Both rectangles are ordered before clipping: (10,10,0,0) against (15,15,5,5) is 0..10
    // against 5..15, leaving 5..10. Either side invalid means no overlap.
    const Case cases[] = {
        {IRect(0, 0, 10, 10), IRect(10, 10, 20, 20), true, IRect(10, 10, 10, 10)},  // edges count
        {IRect(0, 0, 10, 10), IRect(11, 0, 20, 5), false, {}},
        {IRect(10, 10, 0, 0), IRect(15, 15, 5, 5), true, IRect(5, 5, 10, 10)},
        {IRect(0, 0, 10, 10), Invalid(0, 0, 10, 10), false, {}},
        {Invalid(0, 0, 10, 10), IRect(0, 0, 10, 10), false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Intersects(c.b), c.want);
        IRect r = c.a;
        EXPECT_EQ(r.Intersect(c.b), c.want);
        // A failed Intersect must also leave the rectangle invalid.
        EXPECT_EQ(r.IsValid(), c.want);
        if (c.want) {
            EXPECT_EQ(r, c.result);
        }
    }
}

TEST(TmpRect, SizeOffsetAndCells) {
    // Both edges count and order does not: 5 and 2 give 4; the full int range saturates at
    // INT_MAX.
    EXPECT_EQ(IRect(5, 0, 2, 0).Width(), 4);
    EXPECT_EQ(IRect(0, 7, 0, 7).Height(), 1);
    EXPECT_EQ(IRect(INT_MIN, 0, INT_MAX, 0).Width(), INT_MAX);

    IRect r(-1, -64, 63, 64);
    // Each corner rounds toward minus infinity: -1 and -64 give -1, 63 gives 0, 64 gives 1.
    r.FloorDiv(64, 64);
    EXPECT_EQ(r, IRect(-1, -1, 0, 1));
    IRect unchanged(1, 2, 3, 4);
    unchanged.FloorDiv(0, 64);
    EXPECT_EQ(unchanged, IRect(1, 2, 3, 4));

    IRect moved(0, 0, 2, 2);
    moved.Offset({3, 4});
    EXPECT_EQ(moved, IRect(3, 4, 5, 6));
    IRect fresh;
    fresh.Offset({3, 4});
    EXPECT_EQ(fresh, IRect(3, 4, 3, 4));

    IRect n;
    n.AssignNormalized(IRect(9, 8, 1, 2), true);
    EXPECT_EQ(n, IRect(1, 2, 9, 8));
    n.AssignNormalized(Invalid(9, 8, 1, 2), true);
    EXPECT_EQ(n, Invalid(9, 8, 1, 2));
}

TEST(IntegerHelpers, RoundTowardMinusInfinity) {
    struct Case {
        int a, b, want;
    };
    // Truncating division would give -3 for -7/2 and -1 for -65/64; these cases expect -4 and -2.
    const Case cases[] = {{7, 2, 3}, {-7, 2, -4}, {-8, 2, -4}, {0, 64, 0}, {-1, 64, -1}, {-64, 64, -1}, {-65, 64, -2}};
    for (const Case& c : cases) EXPECT_EQ(VQ::FloorDiv(c.a, c.b), c.want) << c.a << "/" << c.b;

    EXPECT_EQ(VQ::FloorToInt(-0.5f), -1);
    EXPECT_EQ(VQ::FloorToInt(2.999f), 2);
    EXPECT_EQ(VQ::FloorToInt(-3.0f), -3);
    // 1e20 and NaN saturate to INT_MAX and 0.
    EXPECT_EQ(VQ::FloorToInt(1e20f), INT_MAX);
    EXPECT_EQ(VQ::FloorToInt(std::nanf("")), 0);
    EXPECT_EQ(VQ::CompareInt(1, 2), -1);
    EXPECT_EQ(VQ::CompareInt(2, 2), 0);
    EXPECT_EQ(VQ::CompareInt(INT_MAX, INT_MIN), 1);
}

TEST(TmpPolygon, ContainsByEvenOddWithHalfOpenEdges) {
    const auto square = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Case {
        FPoint p;
        bool inside;
    };
    const Case cases[] = {
        {{5, 5}, true},
        {{5, 10}, false},  // bottom edge row: no edge crosses it half-open
        {{5, 0}, true},    // top edge row
        // The right edge crosses the row at x = 10, not left of the point, so
        // only the left edge counts: the crossing rule puts it inside.
        {{10, 5}, true},
        {{0, 5}, false},
        {{-1, 5}, false},
        {{11, 5}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(square.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;

    const auto triangle = Polygon({{0, 0}, {8, 4}, {0, 8}});
    EXPECT_TRUE(triangle.Contains({2, 4}));
    // At y = 1 the edge from (0,0) to (8,4) lies at x = 2, so x = 7 is outside.
    EXPECT_FALSE(triangle.Contains({7, 1}));
    EXPECT_FALSE(VQ::TmpPolygon<float>().Contains({0, 0}));
}

TEST(TmpPolygon, BoundsOffsetAndDeepListCopies) {
    VQ::TmpRect<float> bounds;
    VQ::TmpPolygon<float>().GetBounds(bounds);
    EXPECT_FALSE(bounds.IsValid());

    VQ::TmpPolyPolygon<float> list;
    list.Add(VQ::TmpPolygon<float>());
    auto tri = Polygon({{1, 5}, {-2, 3}, {4, 4}});
    tri.flag = 3;
    list.Add(tri);
    list.Add(Polygon({{0, 9}}));
    list.GetBounds(bounds);
    // The empty polygon adds nothing; the triangle spans x -2..4 and y 3..5, and (0,9) pushes the
    // bottom to 9.
    EXPECT_EQ(bounds, (VQ::TmpRect<float>(-2, 3, 4, 9)));

    VQ::TmpPolyPolygon<float> copy;
    // The copy must be deep, flag and capacity included, so the offset and direct write below
    // leave it untouched.
    copy = list;
    list.Offset({100, 100});
    list[1][0] = {0, 0};
    EXPECT_EQ(copy[1][0], (FPoint{1, 5}));
    EXPECT_EQ(copy[1].flag, 3);
    EXPECT_EQ(copy[1].Capacity(), 3);
    EXPECT_EQ(copy[2][0], (FPoint{0, 9}));
    EXPECT_EQ(list[2][0], (FPoint{100, 109}));

    VQ::TmpPolyPolygon<float> empty;
    empty.GetBounds(bounds);
    EXPECT_FALSE(bounds.IsValid());
}

TEST(ViewTileRange, ConvertsScalesAndClips) {
    struct Case {
        double scale;
        IRect pixels;
        int columns, rows;
        bool want;
        IRect tiles;
    };
    // Corners are scaled and divided by 64, near edge down and far edge up, then clipped to the
    // grid: at scale 0.5, x 128..256 becomes tiles 1..2; at scale 2, 2000 pixels clip to column 4
    // and row 3. A range past the grid, an invalid rectangle or an empty grid gives false.
    const Case cases[] = {
        {1.0, IRect(0, 0, 64, 64), 10, 10, true, IRect(0, 0, 1, 1)},  // the far edge rounds up
        {1.0, IRect(0, 0, 63, 63), 10, 10, true, IRect(0, 0, 1, 1)},
        {1.0, IRect(0, 0, 0, 0), 10, 10, true, IRect(0, 0, 0, 0)},
        {0.5, IRect(256, 0, 128, 64), 10, 10, true, IRect(1, 0, 2, 1)},  // unordered input
        {1.0 / 3.0, IRect(192, 192, 192, 192), 10, 10, true, IRect(1, 1, 1, 1)},
        {2.0, IRect(0, 0, 1000, 1000), 5, 4, true, IRect(0, 0, 4, 3)},
        {1.0, IRect(700, 0, 800, 10), 10, 10, false, {}},
        {1.0, Invalid(0, 0, 64, 64), 10, 10, false, {}},
        {1.0, IRect(0, 0, 64, 64), 0, 10, false, {}},
        {1e12, IRect(0, 0, INT_MAX, INT_MAX), 3, 3, true, IRect(0, 0, 2, 2)},
    };
    for (const Case& c : cases) {
        IRect tiles;
        EXPECT_EQ(VQ::ViewTileRange(c.scale, c.pixels, c.columns, c.rows, tiles), c.want) << c.scale;
        if (c.want) {
            EXPECT_EQ(tiles, c.tiles) << c.scale;
        }
    }
}

}  // namespace
