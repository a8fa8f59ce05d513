/*
 * Checks Build and Fill against hand-worked values. Corner entries are checked for their anchor
 * placement, strength blending and straight handles. Generated entries are checked for their grid
 * sizes, and one loop checks every entry from -1 to 79 for bounds and a closed outline of the
 * expected length. Out-of-range entries must give a null grid and an empty outline. Fixed points
 * of the wave, ring and arch presets are compared with numbers traced through the generators.
 */
#include "engine/vector/mesh_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace VQ::MeshPattern {
namespace {

using P = TmpPoint<float>;

// The tolerance of 1e-5 absorbs float rounding from the blend, Third and the turns.
void ExpectNear(P actual, P expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
}

struct CornerCase {
    int entry;
    float strength;
    P topLeft, topRight, bottomLeft, bottomRight;
};

TEST(MeshPattern, CornerPresetsPlaceTheirAnchorsAndBlendWithTheFlatGrid) {
    const CornerCase cases[] = {
        {-1, 1.0f, {0, 0}, {1, 0}, {0, 1}, {1, 1}},
        {-1, 0.3f, {0, 0}, {1, 0}, {0, 1}, {1, 1}},
        {0, 1.0f, {0, 0.53f}, {1, 0}, {0, 1}, {1, 1}},
        {0, 0.5f, {0, 0.265f}, {1, 0}, {0, 1}, {1, 1}},
        {1, 1.0f, {0, 0}, {1, 0.53f}, {0, 1}, {1, 1}},
        {2, 1.0f, {0, 0}, {1, 0}, {0, 0.47f}, {1, 1}},
        {10, 1.0f, {0, 0.37f}, {1, 0}, {0, 0.63f}, {1, 1}},
        {11, 1.0f, {0, 0}, {1, 0.37f}, {0, 1}, {1, 0.63f}},
        {0, 0.0f, {0, 0}, {1, 0}, {0, 1}, {1, 1}},
    };
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto g = Build(c.entry, c.strength);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->cols, 1);
        EXPECT_EQ(g->rows, 1);
        EXPECT_FALSE(g->generated);
        ExpectNear(g->At(0, 0, kAnchor), c.topLeft, "top left");
        ExpectNear(g->At(0, 1, kAnchor), c.topRight, "top right");
        ExpectNear(g->At(1, 0, kAnchor), c.bottomLeft, "bottom left");
        ExpectNear(g->At(1, 1, kAnchor), c.bottomRight, "bottom right");
        // Corner presets end straightened: every inner handle sits at a third.
        const P tl = g->At(0, 0, kAnchor), tr = g->At(0, 1, kAnchor), bl = g->At(1, 0, kAnchor);
        ExpectNear(g->At(0, 0, kRight), P{(2 * tl.x + tr.x) / 3, (2 * tl.y + tr.y) / 3}, "right handle");
        ExpectNear(g->At(0, 0, kDown), P{(2 * tl.x + bl.x) / 3, (2 * tl.y + bl.y) / 3}, "down handle");
        ExpectNear(g->At(0, 1, kLeft), P{(tl.x + 2 * tr.x) / 3, (tl.y + 2 * tr.y) / 3}, "left handle");
    }
}

TEST(MeshPattern, GeneratedPresetsHaveTheirGridSizes) {
    struct Case {
        int entry, cols, rows;
    };
    // Entries 72 and 73 turn the 2 x 1 curve of generator 13, so they come out as 1 x 2.
    const Case cases[] = {{28, 2, 1}, {30, 3, 1}, {58, 6, 1}, {56, 4, 1}, {66, 4, 1}, {70, 1, 1},
                          {72, 1, 2}, {73, 1, 2}, {74, 1, 1}, {78, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto g = Build(c.entry, 1.0f);
        ASSERT_TRUE(g);
        EXPECT_TRUE(g->generated);
        EXPECT_EQ(g->cols, c.cols);
        EXPECT_EQ(g->rows, c.rows);
        EXPECT_EQ(g->points.size(), static_cast<std::size_t>((c.cols + 1) * (c.rows + 1) * kPointsPerNode));
    }
}

TEST(MeshPattern, EveryPresetStaysNearTheUnitSquareAndOutOfRangeEntriesGiveNone) {
    for (int entry = kFirstEntry; entry <= kLastEntry; ++entry) {
        SCOPED_TRACE(entry);
        const auto g = Build(entry, 1.0f);
        ASSERT_TRUE(g);
        for (int r = 0; r <= g->rows; ++r) {
            for (int c = 0; c <= g->cols; ++c) {
                const P a = g->At(r, c, kAnchor);
                EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y));
                // The bounds allow 1e-4 of slack for rounding, for example from Arch's scaling to
                // the unit square.
                EXPECT_GE(a.x, -1e-4f);
                EXPECT_LE(a.x, 1 + 1e-4f);
                EXPECT_GE(a.y, -1e-4f);
                EXPECT_LE(a.y, 1 + 1e-4f);
            }
        }
        std::vector<P> outline;
        Fill(outline, entry, 1.0f);
        ASSERT_EQ(outline.size(), static_cast<std::size_t>(1 + 6 * (g->cols + g->rows)));
        ExpectNear(outline.front(), outline.back(), "closed");
    }
    // Starts non-empty to show that Fill clears out even for entries it rejects.
    std::vector<P> outline{P{1, 1}};
    for (int entry : {-2, 80, 1000, -1000}) {
        EXPECT_FALSE(Build(entry, 1.0f)) << entry;
        Fill(outline, entry, 1.0f);
        EXPECT_TRUE(outline.empty()) << entry;
    }
}

TEST(MeshPattern, WaveAndArchFollowTheirRules) {
    const auto wave = Build(58, 1.0f);
    ASSERT_TRUE(wave);
    EXPECT_EQ((wave->cols + 1) * (wave->rows + 1), 14);
    // Entry 58 is generator 16: six cells of waves with step 1/6, whose crest is at y 0.3 and
    // whose bottom wave starts at 0.7.
    ExpectNear(wave->At(0, 1, kAnchor), P{1.0f / 6, 0.3f}, "crest");
    ExpectNear(wave->At(1, 2, kAnchor), P{1.0f / 3, 0.7f}, "bottom");
    ExpectNear(wave->At(0, 1, kRight), P{1.0f / 6 + 1.0f / 18, 0.3f}, "wave handle");
    // The straightened vertical handle of a generated preset.
    ExpectNear(wave->At(0, 0, kDown), P{0, 0.7f / 3}, "vertical handle");

    std::vector<P> ring;
    // Entry 66 is the ring of generator 20, with four cells, so Fill gives 1 + 6 * 5 = 31 points
    // starting at the circle's left point.
    Fill(ring, 66, 1.0f);
    EXPECT_EQ(ring.size(), 31u);
    ExpectNear(ring[0], P{0, 0.5f}, "ring start");
    ExpectNear(ring[3], P{0.5f, 0}, "ring top");

    // The arch's eight arc points span the unit square; the outer arc lies
    // above the inner one for g24.
    const auto arch = Build(74, 1.0f);
    ASSERT_TRUE(arch);
    const P arcPoints[] = {arch->At(0, 0, kAnchor), arch->At(0, 0, kRight), arch->At(0, 1, kLeft),
                           arch->At(0, 1, kAnchor), arch->At(1, 0, kAnchor), arch->At(1, 0, kRight),
                           arch->At(1, 1, kLeft),   arch->At(1, 1, kAnchor)};
    // The starting values are inverted so that the first point tightens each bound.
    float minX = 1, maxX = 0, minY = 1, maxY = 0;
    for (const P& p : arcPoints) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR(minX, 0.0f, 1e-5f);
    EXPECT_NEAR(maxX, 1.0f, 1e-5f);
    EXPECT_NEAR(minY, 0.0f, 1e-5f);
    EXPECT_NEAR(maxY, 1.0f, 1e-5f);
    EXPECT_LT(arch->At(0, 0, kAnchor).y, arch->At(1, 0, kAnchor).y);
    EXPECT_LT(arch->At(0, 0, kAnchor).x, arch->At(1, 0, kAnchor).x);
}

}  // namespace
}  // namespace VQ::MeshPattern
