/*
 * Each test builds a small two-channel image whose values are known functions of position, warps
 * it through DrawImageThroughQuad or DrawImageThroughPatchGrid, and checks the output box size,
 * the reported origin, sampled values and alpha weighting. The refusal test checks that a
 * destination already holding data keeps it untouched. The last test compares a patch grid of
 * axis-aligned rectangles against a single quad covering the same rectangle, so both entry points
 * must agree.
 */
#include "engine/layers/geometry/image_warp.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using VQ::CoveragePlane8;
using VQ::CoveragePlane8Set;
using VQ::TmpPoint;

// Corners are added in the order the warp expects: top left, top right, bottom right, bottom left.
VQ::TmpPolygon<float> Quad(TmpPoint<float> a, TmpPoint<float> b, TmpPoint<float> c, TmpPoint<float> d) {
    VQ::TmpPolygon<float> q;
    for (const auto& p : {a, b, c, d}) q.Add(p);
    return q;
}

// An image of two channels: red = 20 * x + y, green = 200 - 10 * y.
CoveragePlane8Set Image(int w, int h) {
    CoveragePlane8Set set;
    set.width = w;
    set.height = h;
    CoveragePlane8 red(w, h), green(w, h);
    std::uint8_t* r = red.WritableData();
    std::uint8_t* g = green.WritableData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The cast wraps modulo 256, but for the sizes used here (at most 9 x 9) red peaks at
            // 20 * 8 + 8 = 168 and green stays between 120 and 200, so no value wraps.
            r[y * w + x] = static_cast<std::uint8_t>(20 * x + y);
            g[y * w + x] = static_cast<std::uint8_t>(200 - 10 * y);
        }
    set.AddCopy(red);
    set.AddCopy(green);
    return set;
}

// Corners at pixel centres 0..W-1 give a box W - 1 wide, so 6 source columns yield 5 output
// columns, and output column W - 2 must hold source column W - 1 under both sampling modes.
TEST(ImageWarp, OwnCornersReproduceTheImageEdges) {
    const int W = 6, H = 5;
    const CoveragePlane8Set image = Image(W, H);
    for (bool nearest : {false, true}) {
        CoveragePlane8Set out;
        CoveragePlane8 alpha;
        // Preset to a value the call must overwrite, so the check proves the origin was written.
        TmpPoint<float> origin{-1, -1};
        ASSERT_TRUE(VQ::DrawImageThroughQuad(Quad({0, 0}, {W - 1, 0}, {W - 1, H - 1}, {0, H - 1}), image, nullptr,
                                             out, &alpha, &origin, nearest, nullptr));
        EXPECT_EQ(origin, (TmpPoint<float>{0, 0}));
        ASSERT_EQ(out.count, 2);
        EXPECT_EQ(out.width, W - 1);
        EXPECT_EQ(out.height, H - 1);
        const CoveragePlane8& r = *out.At(0);
        EXPECT_EQ(r.At(0, 0), image.At(0)->At(0, 0)) << nearest;
        EXPECT_EQ(r.At(W - 2, 0), image.At(0)->At(W - 1, 0)) << nearest;
        EXPECT_EQ(r.At(0, H - 2), image.At(0)->At(0, H - 1)) << nearest;
        EXPECT_EQ(r.At(W - 2, H - 2), image.At(0)->At(W - 1, H - 1)) << nearest;
        // Green depends only on y, so output row H - 2 (source row H - 1) reads 200 - 10 * 4 = 160
        // in every column.
        EXPECT_EQ(out.At(1)->At(2, H - 2), 200 - 10 * (H - 1)) << nearest;
    }
}

TEST(ImageWarp, DoubledQuadInterpolatesLinearly) {
    const CoveragePlane8Set image = Image(5, 3);
    CoveragePlane8Set out;
    ASSERT_TRUE(VQ::DrawImageThroughQuad(Quad({10, 20}, {18, 20}, {18, 24}, {10, 24}), image, nullptr, out, nullptr,
                                         nullptr, false, nullptr));
    // The box spans 18 - 10 = 8 columns and 24 - 20 = 4 rows; the 4 source steps spread over 7
    // destination steps, so column 7 reads red 80.
    EXPECT_EQ(out.width, 8);
    EXPECT_EQ(out.height, 4);
    // Source column per destination column: 4/7 steps; red rises 20 per column.
    for (int x = 0; x < 8; ++x) {
        const double u = x * 4.0 / 7;
        EXPECT_NEAR(out.At(0)->At(x, 0), 20 * u, 1.0) << x;
    }
}

TEST(ImageWarp, RefusesWithoutChangingTheDestination) {
    const CoveragePlane8Set image = Image(4, 4);
    CoveragePlane8Set out;
    out.count = 1;
    *out.At(0) = CoveragePlane8(3, 3, 77);
    const VQ::TmpRect<int> clip(0, 0, 99, 99);
    // The quad's x range 200..210 lies wholly beyond the clip's right edge at 99, so the box
    // misses it.
    EXPECT_FALSE(VQ::DrawImageThroughQuad(Quad({200, 0}, {210, 0}, {210, 5}, {200, 5}), image, nullptr, out, nullptr,
                                          nullptr, false, &clip));
    // A 3 x 4 alpha against a 4 x 4 image must be refused.
    const CoveragePlane8 wrongAlpha(3, 4, 255);
    EXPECT_FALSE(VQ::DrawImageThroughQuad(Quad({0, 0}, {3, 0}, {3, 3}, {0, 3}), image, &wrongAlpha, out, nullptr,
                                          nullptr, false, nullptr));
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(out.At(0)->uniform, 77);
    EXPECT_EQ(out.At(0)->width, 3);
}

TEST(ImageWarp, ClipLimitsTheBoxAndMovesTheOrigin) {
    const CoveragePlane8Set image = Image(4, 4);
    CoveragePlane8Set out;
    TmpPoint<float> origin;
    const VQ::TmpRect<int> clip(2, 1, 5, 50);
    // The 8 x 8 box (0..7) clipped to x 2..5 and y 1..7 leaves 4 x 7, and the origin moves to the
    // clip's top left.
    ASSERT_TRUE(VQ::DrawImageThroughQuad(Quad({0, 0}, {8, 0}, {8, 8}, {0, 8}), image, nullptr, out, nullptr, &origin,
                                         true, &clip));
    EXPECT_EQ(origin, (TmpPoint<float>{2, 1}));
    EXPECT_EQ(out.width, 4);
    EXPECT_EQ(out.height, 7);
}

TEST(ImageWarp, SourceAlphaWeightsTheChannels) {
    const CoveragePlane8Set image = Image(4, 4);
    CoveragePlane8 zeroAlpha(4, 4, 0);
    CoveragePlane8Set out;
    CoveragePlane8 alpha;
    // With every source alpha at 0, colour weighted by alpha has nothing to draw, so both alpha
    // and channels come out 0.
    ASSERT_TRUE(VQ::DrawImageThroughQuad(Quad({0, 0}, {3, 0}, {3, 3}, {0, 3}), image, &zeroAlpha, out, &alpha, nullptr,
                                         false, nullptr));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(alpha.At(x, y), 0);
            EXPECT_EQ(out.At(0)->At(x, y), 0);
        }
    // Half the image transparent: a pixel straddling the border takes its
    // colour from the opaque side only.
    CoveragePlane8 halfAlpha(4, 4);
    std::uint8_t* a = halfAlpha.WritableData();
    // Columns 0 and 1 opaque, columns 2 and 3 clear.
    for (int i = 0; i < 16; ++i) a[i] = (i % 4) < 2 ? 255 : 0;
    ASSERT_TRUE(VQ::DrawImageThroughQuad(Quad({0, 0}, {6, 0}, {6, 3}, {0, 3}), image, &halfAlpha, out, &alpha, nullptr,
                                         false, nullptr));
    const int column = 2;  // u = 1.2: between source columns 1 (opaque) and 2 (clear)
    // A box 6 wide over 3 source steps puts column 2 at u = 2 * 3 / 5 = 1.2; lerping 255 and 0
    // gives 255 * 0.8 = 204.
    EXPECT_NEAR(alpha.At(column, 0), 204, 1);
    // Source column 2 has zero alpha, so it carries no colour weight and only column 1's red
    // survives.
    EXPECT_EQ(out.At(0)->At(column, 0), image.At(0)->At(1, 0));
}

// A grid of axis-aligned rectangular patches over a destination rectangle.
class RectangleGrid : public VQ::PatchGrid {
public:
    RectangleGrid(float x0, float y0, float x1, float y1) : x0_(x0), y0_(y0), x1_(x1), y1_(y1) {}
    VQ::TmpRect<float> PatchBounds(int column, int row) const override {
        // Patch indices are halved, so these bounds fit the 2 x 2 grid the test uses: column 0
        // covers fraction 0..0.5, column 1 covers 0.5..1.
        return VQ::TmpRect<float>(X(column / 2.0f), Y(row / 2.0f), X((column + 1) / 2.0f), Y((row + 1) / 2.0f));
    }
    void RasterizePatchGrid(int columns, int rows, int across, int down, VQ::SubPatchFn callback,
                            void* context) const override {
        // The whole rectangle is cut into columns * across by rows * down equal cells.
        const int nx = columns * across, ny = rows * down;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const float l = static_cast<float>(i) / nx, r = static_cast<float>(i + 1) / nx;
                const float t = static_cast<float>(j) / ny, b = static_cast<float>(j + 1) / ny;
                const TmpPoint<float> corners[4] = {{X(l), Y(t)}, {X(r), Y(t)}, {X(r), Y(b)}, {X(l), Y(b)}};
                // Each cell passes its corners in quad order, plus its fractional extent l, t, r,
                // b within the whole grid.
                callback(context, corners, l, t, r, b);
            }
    }

private:
    float X(float f) const { return x0_ + (x1_ - x0_) * f; }
    float Y(float f) const { return y0_ + (y1_ - y0_) * f; }
    float x0_, y0_, x1_, y1_;
};

TEST(ImageWarp, PatchGridAgreesWithTheQuad) {
    const CoveragePlane8Set image = Image(9, 9);
    const RectangleGrid grid(3, 2, 43, 32);
    CoveragePlane8Set viaGrid, viaQuad;
    TmpPoint<float> originGrid, originQuad;
    ASSERT_TRUE(VQ::DrawImageThroughPatchGrid(grid, 2, 2, image, nullptr, viaGrid, nullptr, &originGrid, false,
                                              nullptr));
    ASSERT_TRUE(VQ::DrawImageThroughQuad(Quad({3, 2}, {43, 2}, {43, 32}, {3, 32}), image, nullptr, viaQuad, nullptr,
                                         &originQuad, false, nullptr));
    EXPECT_EQ(originGrid, originQuad);
    ASSERT_EQ(viaGrid.width, viaQuad.width);
    ASSERT_EQ(viaGrid.height, viaQuad.height);
    int covered = 0;
    for (int y = 0; y < viaQuad.height; ++y)
        for (int x = 0; x < viaQuad.width; ++x) {
            const int g = viaGrid.At(0)->At(x, y), q = viaQuad.At(0)->At(x, y);
            if (g == 0) continue;  // seams between sub-patches may stay empty
            ++covered;
            // A tolerance of 6 allows for each sub-patch interpolating on its own.
            EXPECT_NEAR(g, q, 6) << x << "," << y;
        }
    // More than 80 % of the box must be covered, which bounds how much the unfilled seams may
    // take.
    EXPECT_GT(covered, viaQuad.width * viaQuad.height * 8 / 10);
}

}  // namespace
