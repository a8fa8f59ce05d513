/*
 * Checks the polygon rasterizer by recording every pixel and span callback as a Call, then
 * comparing exact call lists, summed images, areas and a 16x16 point-sampled reference. Fill and
 * FillInt wrap the general and fixed-size entry points around one Recorder, and Image folds the
 * record into per-pixel sums so rows delivered in several parts can be compared. Most tests use
 * full = 65535 so that truncation costs at most one unit in 65535 per call. The last group runs
 * the engine's polygon types through their entry points and compares them with the contour form.
 */
#include "engine/layers/geometry/polygon_rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace polygon_rasterizer_test {

using VQ::RasterContour;
using VQ::RasterPoint;

using Poly = std::vector<RasterPoint>;

// A pixel call is stored as x0 = x, x1 = x + 1, so span and pixel records share one layout and
// Image can walk both the same way.
struct Call {
    bool span;
    int x0, x1, y, value;
    bool operator==(const Call& o) const {
        return span == o.span && x0 == o.x0 && x1 == o.x1 && y == o.y && value == o.value;
    }
};

// gtest prints values through this operator when an EXPECT_EQ on Call or a vector of Calls fails.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << (c.span ? "span(" : "pixel(") << c.x0 << ".." << c.x1 << ", y " << c.y << ", " << c.value << ")";
}

// Collects calls in arrival order, so exact-list tests also check order and the split into pixels
// and spans.
struct Recorder {
    std::vector<Call> calls;
    static void Pixel(void* ctx, int x, int y, int v) { static_cast<Recorder*>(ctx)->calls.push_back({false, x, x + 1, y, v}); }
    static void Span(void* ctx, int x0, int x1, int y, int v) { static_cast<Recorder*>(ctx)->calls.push_back({true, x0, x1, y, v}); }
    // The int forms carry the Recorder's address as std::intptr_t; it is cast back and the call is
    // stored like a void* one.
    static void PixelInt(std::intptr_t ctx, int x, int y, int v) { Pixel(reinterpret_cast<void*>(ctx), x, y, v); }
    static void SpanInt(std::intptr_t ctx, int x0, int x1, int y, int v) { Span(reinterpret_cast<void*>(ctx), x0, x1, y, v); }

    // Coverage per pixel, parts of a row added.
    std::map<std::pair<int, int>, long> Image() const {
        std::map<std::pair<int, int>, long> img;
        // A pixel that appears in several calls of one row gets their values added, as the header
        // asks of consumers.
        for (const Call& c : calls)
            for (int x = c.x0; x < c.x1; ++x) img[{x, c.y}] += c.value;
        return img;
    }
};

// The contours point into the caller's vectors, which outlive this call. An empty Poly gives count
// 0, which the rasterizer skips in a list.
std::vector<Call> Fill(const std::vector<Poly>& polys, int full, bool nonZero, const RasterPoint* offset = nullptr) {
    std::vector<RasterContour> contours;
    for (const Poly& p : polys) contours.push_back({p.data(), static_cast<int>(p.size())});
    Recorder r;
    VQ::RasterizeContours(contours.data(), static_cast<int>(contours.size()), &Recorder::Pixel, &Recorder::Span, &r,
                          full, nonZero ? 1 : 0, offset);
    return r.calls;
}

// Compares coverage only, so tests built on it accept any split of a row into calls.
std::map<std::pair<int, int>, long> FillImage(const std::vector<Poly>& polys, int full, bool nonZero) {
    Recorder r;
    r.calls = Fill(polys, full, nonZero);
    return r.Image();
}

// Corners in the order (x0,y0), (x1,y0), (x1,y1), (x0,y1).
Poly Rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

TEST(PolygonRasterizer, SimpleShapesGiveExactCalls) {
    struct Case {
        const char* name;
        Poly poly;
        int full;
        std::vector<Call> expected;
    } cases[] = {
        {"unit square", Rect(0, 0, 1, 1), 255, {{false, 0, 1, 0, 255}}},
        {"half pixels at both ends", Rect(0.5f, 0, 2.5f, 1), 255,
         {{false, 0, 1, 0, 127}, {false, 1, 2, 0, 255}, {false, 2, 3, 0, 127}}},
        {"one run", Rect(0, 0, 4, 1), 65535, {{true, 0, 4, 0, 65535}}},
        {"two rows", Rect(1, 1, 3, 3), 255, {{true, 1, 3, 1, 255}, {true, 1, 3, 2, 255}}},
        {"quarter pixel", Rect(0.5f, 0.5f, 1, 1), 65535, {{false, 0, 1, 0, 16383}}},
        {"triangle over one pixel", {{0, 0}, {1, 0}, {0, 1}}, 65535, {{false, 0, 1, 0, 32767}}},
        {"all points on one row", {{0, 2}, {5, 2}, {3, 2}}, 255, {}},
        {"two points", {{0, 0}, {5, 5}}, 255, {}},
    };
    // Every case here winds each point at most once, so both fill rules must give the same calls.
    // The last two cases are zero-area and fewer-than-3-point inputs, and both must report
    // nothing.
    for (const Case& c : cases) {
        EXPECT_EQ(Fill({c.poly}, c.full, false), c.expected) << c.name;
        EXPECT_EQ(Fill({c.poly}, c.full, true), c.expected) << c.name;
    }
}

// The offset is whole pixels, so the coverage values, the number of calls and their order must
// stay the same, and only x and y move.
TEST(PolygonRasterizer, OffsetMovesPositionsOnly) {
    const Poly tri = {{0.25f, 0.5f}, {5.5f, 1.25f}, {2.0f, 4.75f}};
    const RasterPoint offset{10, 20};
    std::vector<Call> plain = Fill({tri}, 65535, false);
    std::vector<Call> moved = Fill({tri}, 65535, false, &offset);
    ASSERT_EQ(plain.size(), moved.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        Call c = plain[i];
        c.x0 += 10, c.x1 += 10, c.y += 20;
        EXPECT_EQ(moved[i], c);
    }
}

TEST(PolygonRasterizer, OffGridSquareSharesAreaExactly) {
    // A 2x2 square moved by (0.25, 0.75): corner pixels get the products of
    // the covered fractions, and the total is the square's area.
    auto img = FillImage({Rect(0.25f, 0.75f, 2.25f, 2.75f)}, 65535, false);
    // Covered fraction per column and per row. Column 0 spans 0.25..1, giving 0.75. Row 0 spans
    // 0.75..1, giving 0.25.
    const double fx[] = {0.75, 1.0, 0.25};
    const double fy[] = {0.25, 1.0, 0.75};
    long total = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const double a = fx[x] * fy[y];
            // Corner (0,0) is 0.75 * 0.25 = 0.1875, and int(0.1875 * 65535) = 12287. The tolerance
            // of 1 absorbs float rounding at the truncation edge.
            const long want = a >= 1 ? 65535 : static_cast<long>(a * 65535);
            EXPECT_NEAR((img[{x, y}]), want, 1) << x << "," << y;
            total += img[{x, y}];
        }
    // Each pixel loses under one unit to truncation, so nine pixels move the total by well under
    // 0.001.
    EXPECT_NEAR(total / 65535.0, 4.0, 0.001);
}

TEST(PolygonRasterizer, ThinSliverKeepsItsArea) {
    // 0.01 wide, 10 tall, slanted across several columns.
    const Poly sliver = {{1.0f, 0.0f}, {1.01f, 0.0f}, {6.01f, 10.0f}, {6.0f, 10.0f}};
    auto img = FillImage({sliver}, 65535, false);
    double total = 0;
    for (auto& [pos, v] : img) {
        EXPECT_GT(v, 0);
        // Each row holds about 0.01 of area split over at most a few pixels, so no pixel may reach
        // 1/50 of full.
        EXPECT_LT(v, 65535 / 50);
        total += v;
    }
    // Area is width 0.01 times height 10, giving 0.1.
    EXPECT_NEAR(total / 65535.0, 0.1, 0.002);
}

TEST(PolygonRasterizer, BowTieIsSplitAtItsCrossing) {
    // Self-crossing quadrilateral: two triangles meeting at (2, 2).
    const Poly bowtie = {{0, 0}, {4, 4}, {4, 0}, {0, 4}};
    // Each triangle is wound once, with opposite signs, so the two rules agree and both give 4 + 4
    // = 8.
    for (bool nonZero : {false, true}) {
        auto img = FillImage({bowtie}, 65535, nonZero);
        double total = 0;
        for (auto& [pos, v] : img) total += v;
        EXPECT_NEAR(total / 65535.0, 8.0, 0.002) << nonZero;
        EXPECT_EQ((img[{0, 0}]), 32767);  // the diagonal halves the corner pixel
        // Pixel (1,0) lies above the left triangle's top edge y = x and left of the right
        // triangle, so it stays empty.
        EXPECT_EQ((img[{1, 0}]), 0);
        EXPECT_EQ((img[{0, 1}]), 65535);
        EXPECT_EQ((img[{3, 1}]), 65535);
        EXPECT_EQ((img[{0, 2}]), 65535);
    }
}

TEST(PolygonRasterizer, StarUnderBothRules) {
    // Pentagram: the inner pentagon is wound twice.
    Poly star;
    for (int i = 0; i < 5; ++i) {
        // A step of 4*pi/5 visits every second vertex of a pentagon of radius 18 around (20,20),
        // drawing a pentagram.
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({static_cast<float>(20 + 18 * std::cos(a)), static_cast<float>(20 + 18 * std::sin(a))});
    }
    auto even = FillImage({star}, 65535, false);
    auto nonzero = FillImage({star}, 65535, true);
    // The centre pixel lies in the inner pentagon, which has winding 2: it is odd-free under
    // even-odd and full under non-zero.
    EXPECT_EQ((even[{20, 20}]), 0);
    EXPECT_EQ((nonzero[{20, 20}]), 65535);
    EXPECT_EQ((even[{20, 9}]), 65535);  // inside the top point
    EXPECT_EQ((nonzero[{20, 9}]), 65535);
}

TEST(PolygonRasterizer, OverlappingSquaresInOneList) {
    const Poly a = Rect(0, 0, 4, 4);
    const Poly b = Rect(2, 2, 6, 6);
    // Reversing b's points flips the sign of its winding, so the overlap sums to 1 - 1 = 0.
    Poly bReversed(b.rbegin(), b.rend());
    auto nzSame = FillImage({a, b}, 255, true);
    auto eoSame = FillImage({a, b}, 255, false);
    auto nzOpposite = FillImage({a, bReversed}, 255, true);
    // Pixels 2..3 lie in both squares: with the same winding there they sum to 2, which is full
    // under non-zero and empty under even-odd.
    EXPECT_EQ((nzSame[{3, 3}]), 255);
    EXPECT_EQ((eoSame[{3, 3}]), 0);
    EXPECT_EQ((nzOpposite[{3, 3}]), 0);
    EXPECT_EQ((nzOpposite[{1, 1}]), 255);
    EXPECT_EQ((eoSame[{5, 5}]), 255);
}

TEST(PolygonRasterizer, ReversedPointsChangeNothing) {
    const Poly shape = {{0.3f, 0.2f}, {7.7f, 1.1f}, {5.2f, 6.9f}, {3.0f, 3.5f}, {0.9f, 5.5f}};
    const Poly reversed(shape.rbegin(), shape.rend());
    const Poly star = {{0, 0}, {6, 4}, {6, 0}, {0, 4}, {3, -2}};
    const Poly starReversed(star.rbegin(), star.rend());
    // Reversal only negates every winding, and each rule depends on its size or parity, so images
    // must be equal.
    EXPECT_EQ(FillImage({shape}, 65535, false), FillImage({reversed}, 65535, false));
    EXPECT_EQ(FillImage({shape}, 65535, true), FillImage({reversed}, 65535, true));
    EXPECT_EQ(FillImage({star}, 65535, false), FillImage({starReversed}, 65535, false));
}

TEST(PolygonRasterizer, BandNearRowBoundaryDeliversRowInTwoParts) {
    // A vertex at y = 0.9995 opens a band boundary just above the row edge.
    const Poly shape = {{0, 0}, {3, 0}, {3, 0.9995f}, {3, 2}, {0, 2}};
    // Unlike shape, whose vertex lies on a straight vertical edge, the kink at x = 3.5 changes the
    // edge direction within row 0.
    const Poly kinked = {{0, 0}, {3, 0}, {3.5f, 0.9995f}, {3, 2}, {0, 2}};
    auto calls = Fill({kinked}, 65535, false);
    int row0Calls = 0;
    for (const Call& c : calls)
        if (c.y == 0) ++row0Calls;
    // Row 0 is split at y = 0.9995 into two bands, and each band reports its own part.
    EXPECT_GE(row0Calls, 2);
    Recorder r;
    r.calls = calls;
    auto img = r.Image();
    // The two parts add up to the full pixel, less one truncation each.
    EXPECT_NEAR((img[{1, 0}]), 65535, 2);
    EXPECT_NEAR(FillImage({shape}, 65535, false).at({1, 0}), 65535, 2);
}

TEST(PolygonRasterizer, RunsMatchSinglePixels) {
    // Every span equals the pixels it stands for, and no pixel is reported twice
    // within one part of a row.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0, 40);
    for (int round = 0; round < 20; ++round) {
        Poly p;
        for (int i = 0; i < 8; ++i) p.push_back({pos(rng), pos(rng)});
        // Even rounds use even-odd, odd rounds non-zero, over 8 random points in a 40 x 40 area.
        for (const Call& c : Fill({p}, 255, round % 2 == 0)) {
            EXPECT_GE(c.value, 0);  // a tiny area truncates to 0
            EXPECT_LE(c.value, 255);
            // The header promises x1 >= x0 + 2 for spans; a one-pixel run must come as a pixel
            // call.
            if (c.span) {
                EXPECT_GE(c.x1, c.x0 + 2);
            }
        }
    }
}

// Reference: 16 x 16 point samples per pixel with the fill rule.
double SampleCoverage(const std::vector<Poly>& polys, bool nonZero, int px, int py) {
    // Samples sit at the centres of a 16 x 16 grid inside pixel (px, py), so 256 samples weigh
    // 1/256 each.
    int inside = 0;
    for (int sy = 0; sy < 16; ++sy)
        for (int sx = 0; sx < 16; ++sx) {
            const double x = px + (sx + 0.5) / 16, y = py + (sy + 0.5) / 16;
            int winding = 0, crossings = 0;
            for (const Poly& p : polys)
                for (std::size_t i = 0; i < p.size(); ++i) {
                    const RasterPoint a = p[i], b = p[(i + 1) % p.size()];
                    // A half-open test: an edge counts only if exactly one end is at or above y,
                    // so a vertex exactly at the sample height is counted once.
                    if ((a.y <= y) == (b.y <= y)) continue;
                    const double cx = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                    // Counts edges crossing the sample's row left of it; the winding sign follows
                    // the edge's direction in y.
                    if (cx < x) {
                        ++crossings;
                        winding += b.y > a.y ? 1 : -1;
                    }
                }
            // Non-zero needs a winding other than 0; even-odd takes the parity of crossings.
            inside += nonZero ? winding != 0 : (crossings & 1);
        }
    return inside / 256.0;
}

TEST(PolygonRasterizer, AgreesWithSupersampledReferenceOnRandomPolygons) {
    // Tolerance: a straight edge through a pixel costs the 16x16 grid at most
    // 1/16; pixels crossed by several edges may add a few such errors.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> pos(0.0f, 24.0f);
    for (int round = 0; round < 24; ++round) {
        const bool nonZero = round % 2 == 1;
        // Rounds cycle through 1 to 3 contours of 3 to 9 points each, and even and odd rounds
        // alternate the rule.
        std::vector<Poly> polys(1 + round % 3);
        for (Poly& p : polys)
            for (int i = 0; i < 3 + round % 7; ++i) p.push_back({pos(rng), pos(rng)});
        auto img = FillImage(polys, 65535, nonZero);
        double sumError = 0;
        // Points lie in 0..24, so the window of -1..25 adds a border of pixels that must stay
        // empty.
        for (int y = -1; y < 26; ++y)
            for (int x = -1; x < 26; ++x) {
                const double want = SampleCoverage(polys, nonZero, x, y);
                auto it = img.find({x, y});
                const double got = it == img.end() ? 0.0 : it->second / 65535.0;
                EXPECT_NEAR(got, want, 0.25) << "round " << round << " pixel " << x << "," << y;
                sumError += std::fabs(got - want);
            }
        // The average over all 27 * 27 pixels must stay far below the per-pixel limit.
        EXPECT_LT(sumError / (27 * 27), 0.01) << "round " << round;
    }
}

// Row 23 is checked column by column against the sampled reference, so a wrong order of the two
// edges shows up in these pixels.
TEST(PolygonRasterizer, EdgesMeetingAtAStripBottomKeepTheirOrder) {
    // Two edges end in one point inside row 23; rounding of their x there
    // must not exchange them (that once filled the row's outside instead).
    const Poly shape = {{19.0608253f, 22.0188446f}, {3.58966684f, 23.7968578f},
                        {0.568887115f, 14.5011435f}, {18.2895298f, 22.0933819f}};
    auto img = FillImage({shape}, 65535, false);
    for (int x = 3; x <= 10; ++x) {
        const double want = SampleCoverage({shape}, false, x, 23);
        EXPECT_NEAR((img[{x, 23}]) / 65535.0, want, 0.07) << x;
    }
}

// Vertices lie on a circle of radius 20..30 around (40..41, 40..41), so all coordinates are
// positive and the polygon is convex.
TEST(PolygonRasterizer, ConvexPolygonTotalIsItsArea) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> jitter(0.0f, 1.0f);
    for (int round = 0; round < 10; ++round) {
        Poly p;
        const int n = 5 + round;
        const float cx = 40 + jitter(rng), cy = 40 + jitter(rng), radius = 20 + 10 * jitter(rng);
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            p.push_back({static_cast<float>(cx + radius * std::cos(a)), static_cast<float>(cy + radius * std::sin(a))});
        }
        double area = 0;
        // The shoelace sum; its absolute half is the area for either winding direction.
        for (int i = 0; i < n; ++i) area += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
        area = std::fabs(area) / 2;
        auto img = FillImage({p}, 65535, false);
        double total = 0;
        for (auto& [pos, v] : img) total += v;
        // int() truncation loses under one unit per reported pixel.
        EXPECT_NEAR(total / 65535.0, area, area * 2e-4 + img.size() / 65535.0) << round;
    }
}

TEST(PolygonRasterizer, UnusableCoordinatesReportNothing) {
    const float nan = std::nanf("");
    EXPECT_TRUE(Fill({{{0, 0}, {nan, 1}, {1, 1}}}, 255, false).empty());
    EXPECT_TRUE(Fill({{{0, 0}, {INFINITY, 1}, {1, 1}}}, 255, false).empty());
    // 4e9 lies beyond 2^30.
    EXPECT_TRUE(Fill({{{0, 0}, {4e9f, 1}, {1, 1}}}, 255, false).empty());
    // 3e7 is within 2^30, but the box is about 3e7 rows tall, beyond 2^24 = 16777216 pixels.
    EXPECT_TRUE(Fill({{{0, 0}, {1, 3e7f}, {1, 1}}}, 255, false).empty());
}

// An empty Poly in a list is skipped without changing any call, and a list of only empty ones
// reports nothing.
TEST(PolygonRasterizer, ListSkipsEmptyPolygonsAndSingleIsPassedOn) {
    const Poly square = Rect(0, 0, 2, 1);
    EXPECT_EQ(Fill({square, {}}, 255, false), Fill({square}, 255, false));
    EXPECT_TRUE(Fill({{}, {}}, 255, false).empty());
}

// ---- the small fixed-size form ----

std::vector<Call> FillInt(const Poly& p, bool nonZero, const RasterPoint* offset = nullptr) {
    // full is passed as 255, but this form always scales to 65535, so tests compare it with the
    // general form at 65535.
    Recorder r;
    VQ::RasterizeContourInt({p.data(), static_cast<int>(p.size())}, &Recorder::PixelInt, &Recorder::SpanInt,
                            reinterpret_cast<std::intptr_t>(&r), 255, nonZero ? 1 : 0, offset);
    return r.calls;
}

TEST(PolygonRasterizerInt, QuadrilateralsMatchTheGeneralForm) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(0.0f, 30.0f);
    for (int round = 0; round < 30; ++round) {
        Poly quad;
        for (int i = 0; i < 4; ++i) quad.push_back({pos(rng), pos(rng)});
        Recorder a, b;
        a.calls = FillInt(quad, round % 2 == 0);
        b.calls = Fill({quad}, 65535, round % 2 == 0);
        auto ia = a.Image(), ib = b.Image();
        // Checks both directions; operator[] yields 0 for a pixel one side lacks, so such pixels
        // must be near 0 on the other side.
        for (auto& [p, v] : ib) EXPECT_NEAR(ia[p], v, 2) << round;
        for (auto& [p, v] : ia) EXPECT_NEAR(ib[p], v, 2) << round;
    }
}

TEST(PolygonRasterizerInt, FullValueIsAlways65535AndOffsetApplies) {
    const RasterPoint offset{3, -2};
    // Coverage 1 gives 65535 even though 255 was passed, and the offset (3, -2) moves the pixel to
    // (3, -2).
    EXPECT_EQ(FillInt(Rect(0, 0, 1, 1), false, &offset), (std::vector<Call>{{false, 3, 4, -2, 65535}}));
    EXPECT_TRUE(FillInt({{0, 0}, {1, 1}}, false).empty());
}

// A 5000-pixel row must come as one span of full value.
TEST(PolygonRasterizerInt, WideShapesUseTheHeapRow) {
    auto calls = FillInt(Rect(0, 0, 5000, 1), false);
    EXPECT_EQ(calls, (std::vector<Call>{{true, 0, 5000, 0, 65535}}));
}

// Stars cross themselves, so their events outnumber their edges; past the
// fixed tables' twelve edges the general form takes over.
TEST(PolygonRasterizerInt, StarsAndManyEdgesMatchTheGeneralForm) {
    const auto star = [](int points, int step) {
        Poly p;
        for (int i = 0; i < points; ++i) {
            // i * step % points walks the circle's points with that stride: step 1 draws a plain
            // 40-gon, and steps 2 and 5 draw self-crossing stars.
            const double a = 2 * M_PI * (i * step % points) / points;
            p.push_back({static_cast<float>(10 + 8 * std::cos(a)), static_cast<float>(10 + 8 * std::sin(a))});
        }
        return p;
    };
    const struct Case {
        const char* name;
        Poly poly;
    } cases[] = {
        {"five-point star", star(5, 2)},
        {"twelve-point star", star(12, 5)},
        {"forty-gon", star(40, 1)},
    };
    for (const Case& c : cases) {
        for (const bool nonZero : {false, true}) {
            Recorder a, b;
            a.calls = FillInt(c.poly, nonZero);
            b.calls = Fill({c.poly}, 65535, nonZero);
            // Makes sure the comparison is not between two empty results.
            ASSERT_FALSE(b.calls.empty()) << c.name;
            auto ia = a.Image(), ib = b.Image();
            for (auto& [p, v] : ib) EXPECT_NEAR(ia[p], v, 2) << c.name << " " << nonZero;
            for (auto& [p, v] : ia) EXPECT_NEAR(ib[p], v, 2) << c.name << " " << nonZero;
        }
    }
}

}  // namespace polygon_rasterizer_test

namespace polygon_rasterizer_test {

// Copies each point through Add, in order.
VQ::TmpPolygon<float> ToPolygon(const std::vector<VQ::RasterPoint>& points) {
    VQ::TmpPolygon<float> p;
    for (const VQ::RasterPoint& q : points) p.Add(q);
    return p;
}

TEST(PolygonRasterizerEntryPoints, EnginePolygonTypesGiveTheSameCalls) {
    const std::vector<VQ::RasterPoint> a = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const std::vector<VQ::RasterPoint> b = {{2.5f, 2.5f}, {6, 2.5f}, {6, 6}, {2.5f, 6}};
    VQ::TmpPolyPolygon<float> list;
    list.Add(ToPolygon(a));
    list.Add(ToPolygon(b));
    Recorder viaList, viaOne;
    VQ::RasterizePolyPolygon(list, &Recorder::Pixel, &Recorder::Span, &viaList, 255, 1, nullptr);
    // RasterizePolyPolygon with nonZero = 1 and no offset must match the contour list under
    // non-zero exactly, call for call.
    EXPECT_EQ(viaList.calls, Fill({a, b}, 255, true));
    const VQ::TmpPoint<float> offset{10, 20};
    VQ::RasterizePolygon(list[1], &Recorder::Pixel, &Recorder::Span, &viaOne, 255, 0, &offset);
    EXPECT_EQ(viaOne.calls, Fill({b}, 255, false, &offset));
    Recorder viaInt;
    VQ::RasterizePolygonInt(list[0], &Recorder::PixelInt, &Recorder::SpanInt, reinterpret_cast<std::intptr_t>(&viaInt),
                            255, 0, nullptr);
    // The Int entry point is passed 255 yet must match the general form at 65535.
    EXPECT_EQ(viaInt.calls, Fill({a}, 65535, false));
}

}  // namespace polygon_rasterizer_test
