/*
 * Tests the patch math on lattices, whose surface is linear, and on random control points. It
 * covers evaluation, interior completion, offsets, grid mapping including off-grid points, the
 * quad tiling and its step counts, and MeshPatchGrid's size checks. It ends with one full warp of
 * a ramp picture through the image warp.
 */
#include "engine/vector/mesh_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/layers/geometry/image_warp.h"

namespace VQ {
namespace {

using FPoint = TmpPoint<float>;

// P[4k + m] = origin + k * across + m * down: a (possibly slanted) lattice.
MeshPatch Lattice(FPoint origin, FPoint across, FPoint down) {
    // With across (1, 0) and down (0, 1) the points run from 0 to 3 on each axis, so the patch
    // spans a 3 x 3 square.
    MeshPatch p;
    for (int k = 0; k < 4; ++k)
        for (int m = 0; m < 4; ++m)
            p.points[4 * k + m] = {origin.x + k * across.x + m * down.x, origin.y + k * across.y + m * down.y};
    return p;
}

FPoint Eval(const MeshPatch& p, double u, double v) {
    double x = 0;
    double y = 0;
    // Takes (u, v) and passes them on in Evaluate's (v, u) order.
    MeshPatch::Evaluate(p, v, u, x, y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

struct Quad {
    FPoint c[4];
    float l, t, r, b;
};

void Collect(void* context, const FPoint corners[4], float l, float t, float r, float b) {
    static_cast<std::vector<Quad>*>(context)->push_back({{corners[0], corners[1], corners[2], corners[3]}, l, t, r, b});
}

TEST(MeshPatch, ALatticeMapsLinearlyAndCornersAreTheirAnchors) {
    const MeshPatch lattice = Lattice({0, 0}, {1, 0}, {0, 1});
    for (double u : {0.0, 0.25, 0.5, 1.0})
        for (double v : {0.0, 0.3, 1.0}) {
            const FPoint q = Eval(lattice, u, v);
            // Evenly spaced Bezier control points reproduce a straight line, so the surface is
            // (3u, 3v).
            EXPECT_NEAR(q.x, 3 * u, 1e-6) << u << "," << v;
            EXPECT_NEAR(q.y, 3 * v, 1e-6) << u << "," << v;
        }

    // A fixed seed keeps the random patch the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-50, 50);
    MeshPatch any;
    for (FPoint& p : any.points) p = {coordinate(random), coordinate(random)};
    // With u and v each 0 or 1, only one control point keeps any weight, so the corners are hit
    // exactly.
    EXPECT_EQ(Eval(any, 0, 0), any.points[0]);
    EXPECT_EQ(Eval(any, 1, 0), any.points[12]);
    EXPECT_EQ(Eval(any, 0, 1), any.points[3]);
    EXPECT_EQ(Eval(any, 1, 1), any.points[15]);

    // The surface lies in the hull of its control points, so it stays inside their box; 1e-4
    // allows for rounding.
    TmpRect<float> box;
    MeshPatch::Bounds(any, box);
    for (double u = 0; u <= 1; u += 0.125)
        for (double v = 0; v <= 1; v += 0.125) {
            const FPoint q = Eval(any, u, v);
            EXPECT_TRUE(q.x >= box.x1 - 1e-4f && q.x <= box.x2 + 1e-4f && q.y >= box.y1 - 1e-4f &&
                        q.y <= box.y2 + 1e-4f);
        }
}

TEST(MeshPatch, CompleteInteriorRebuildsAParallelogramLatticeAndOffsetMovesAll) {
    const MeshPatch lattice = Lattice({10, 20}, {4, 1}, {-1, 3});
    MeshPatch patch = lattice;
    // The inner points are spoiled here and must come back equal to the lattice's own, since a + b
    // - corner completes each parallelogram.
    for (int inner : {5, 6, 9, 10}) patch.points[inner] = {999, 999};
    MeshPatch::CompleteInterior(patch);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(patch.points[i], lattice.points[i]) << i;

    MeshPatch::Offset(patch, 2, -3);
    TmpRect<float> moved;
    TmpRect<float> original;
    MeshPatch::Bounds(patch, moved);
    MeshPatch::Bounds(lattice, original);
    EXPECT_EQ(moved.x1, original.x1 + 2);
    EXPECT_EQ(moved.y2, original.y2 - 3);
}

TEST(MeshPatch, MapGridPointPicksTheCellAndClampsPointsOffTheGrid) {
    // Two cells side by side: x in 0..3 and 3..6.
    const std::vector<MeshPatch> grid = {Lattice({0, 0}, {1, 0}, {0, 1}), Lattice({3, 0}, {1, 0}, {0, 1})};
    struct Case {
        float x, y, wantX, wantY;
    } cases[] = {
        {0.5f, 0.0f, 3, 0},  // the second cell's left edge, u = 0
        {1.0f, 1.0f, 6, 3},  // its far corner, u = v = 1
        {0.25f, 0.5f, 1.5f, 1.5f},
        {0.0f, 0.0f, 0, 0},
    };
    // Third case: gx = 0.5 and gy = 0.5 fall in cell 0 at u = v = 0.5, which maps to (1.5, 1.5).
    for (const Case& c : cases) {
        float x = c.x;
        float y = c.y;
        MeshPatch::MapGridPoint(grid.data(), 2, 1, x, y);
        EXPECT_NEAR(x, c.wantX, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.wantY, 1e-5) << c.x << "," << c.y;
    }
    // Off the grid the edge cells extrapolate instead of indexing past the array.
    float x = -2.0f;
    float y = 7.0f;
    MeshPatch::MapGridPoint(grid.data(), 2, 1, x, y);
    // x = -2 gives gx = -4 in cell 0, so x = 3 x -4 = -12; y = 7 gives v = 7, so y = 21.
    EXPECT_NEAR(x, -12, 1e-4);
    EXPECT_NEAR(y, 21, 1e-4);
}

TEST(RasterizePatchGrid, OneStepGivesTheCornersAndFinerStepsTileWithoutGaps) {
    const MeshPatch one = Lattice({5, 5}, {2, 0}, {0, 3});
    std::vector<Quad> quads;
    // One step each way gives a single quad whose corners are patch points 0, 12, 15 and 3,
    // showing the whole source.
    RasterizePatchGrid(&one, 1, 1, 1, 1, Collect, &quads);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].c[0], one.points[0]);
    EXPECT_EQ(quads[0].c[1], one.points[12]);
    EXPECT_EQ(quads[0].c[2], one.points[15]);
    EXPECT_EQ(quads[0].c[3], one.points[3]);
    EXPECT_EQ(quads[0].l, 0);
    EXPECT_EQ(quads[0].t, 0);
    EXPECT_EQ(quads[0].r, 1);
    EXPECT_EQ(quads[0].b, 1);

    // Three cells across, two steps: sample 1 is the middle of cell 1.
    const std::vector<MeshPatch> three = {Lattice({0, 0}, {1, 0}, {0, 1}), Lattice({3, 0}, {1, 0}, {0, 1}),
                                          Lattice({6, 0}, {1, 0}, {0, 1})};
    quads.clear();
    // Two steps across and three down make 6 quads. The first quad's right-top corner is sample 1,
    // in cell 1 at u = 0.5, so x = 3 + 1.5.
    RasterizePatchGrid(three.data(), 3, 1, 2, 3, Collect, &quads);
    ASSERT_EQ(quads.size(), 6u);
    EXPECT_NEAR(quads[0].c[1].x, 4.5f, 1e-5);
    for (std::size_t k = 0; k < quads.size(); ++k) {
        // Quads arrive row by row, so k % 2 is the step across and k / 2 the step down.
        const std::size_t s = k % 2;
        const std::size_t t = k / 2;
        EXPECT_FLOAT_EQ(quads[k].l, s / 2.0f);
        EXPECT_FLOAT_EQ(quads[k].b, (t + 1) / 3.0f);
        if (s == 1) {
            // A quad's left-top corner equals its left neighbour's right-top and, below, the upper
            // quad's left-bottom, compared exactly.
            EXPECT_EQ(quads[k].c[0], quads[k - 1].c[1]);
        }
        if (t > 0) {
            EXPECT_EQ(quads[k].c[0], quads[k - 2].c[3]);
        }
    }

    quads.clear();
    // A zero step count and a zero-column grid each produce no quads.
    RasterizePatchGrid(&one, 1, 1, 0, 4, Collect, &quads);
    RasterizePatchGrid(&one, 0, 1, 4, 4, Collect, &quads);
    EXPECT_TRUE(quads.empty());
}

TEST(MeshPatchGrid, AnswersTheImageWarpWithinItsOwnSize) {
    // The second cell steps 2 down, so its box is (3, 0)-(6, 6).
    const MeshPatchGrid grid({Lattice({0, 0}, {1, 0}, {0, 1}), Lattice({3, 0}, {1, 0}, {0, 2})}, 2, 1);
    const TmpRect<float> second = grid.PatchBounds(1, 0);
    EXPECT_TRUE(second.IsValid());
    EXPECT_EQ(second, TmpRect<float>(3, 0, 6, 6));
    EXPECT_FALSE(grid.PatchBounds(2, 0).IsValid());
    EXPECT_FALSE(grid.PatchBounds(0, -1).IsValid());

    std::vector<Quad> quads;
    grid.RasterizePatchGrid(2, 1, 4, 2, Collect, &quads);
    EXPECT_EQ(quads.size(), 8u);
    quads.clear();
    // A column count of 3 is not the grid's own, so nothing is emitted.
    grid.RasterizePatchGrid(3, 1, 4, 2, Collect, &quads);
    EXPECT_TRUE(quads.empty());

    // One patch for a 2 x 2 grid is rejected, which leaves the grid with 0 columns.
    const MeshPatchGrid missized({Lattice({0, 0}, {1, 0}, {0, 1})}, 2, 2);
    EXPECT_EQ(missized.Columns(), 0);
    EXPECT_FALSE(missized.PatchBounds(0, 0).IsValid());
}

TEST(MeshPatchGrid, WarpsAPictureOntoTheGridsArea) {
    // Two flat cells side by side over (4, 6) - (64, 36); the picture a horizontal ramp.
    const MeshPatchGrid grid({Lattice({4, 6}, {10, 0}, {0, 10}), Lattice({34, 6}, {10, 0}, {0, 10})}, 2, 1);
    CoveragePlane8Set image;
    image.width = 16;
    image.height = 8;
    CoveragePlane8 ramp(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) ramp.WritableData()[y * 16 + x] = static_cast<std::uint8_t>(16 * x);
    image.AddCopy(ramp);
    CoveragePlane8 opaque(16, 8);
    std::fill_n(opaque.WritableData(), 16 * 8, 255);
    CoveragePlane8Set out;
    CoveragePlane8 alpha;
    TmpPoint<float> origin;
    ASSERT_TRUE(DrawImageThroughPatchGrid(grid, 2, 1, image, &opaque, out, &alpha, &origin, true, nullptr));
    EXPECT_EQ(origin, TmpPoint<float>(4, 6));
    int covered = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Only covered pixels are checked, and each may be off by one source column, which is
            // 16 levels.
            if (alpha.At(x, y) == 0) continue;
            ++covered;
            // Column x of the 60-wide area shows source column x / 60 * 15.
            EXPECT_NEAR(out.At(0)->At(x, y), 16 * (x * 15 / 60), 16) << x << "," << y;
        }
    // At least 80 percent of the 60 x 30 area must be covered.
    EXPECT_GT(covered, 60 * 30 * 8 / 10);
}

}  // namespace
}  // namespace VQ
