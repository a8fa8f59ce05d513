// The shape-following distance map: distances from the edge of painted
// shapes, and the kinds that only free the old map.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/filters/fbitmap_grad.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/progress.h"

namespace VQ {
namespace {

// A 16-bit layer with the given pixels set.
std::unique_ptr<FBitmap> Shape(int size, const std::vector<TmpPoint<int>>& on) {
    std::unique_ptr<FBitmap> layer(MakeTiledLayer(size, size, 0, 16));
    // Each listed pixel gets the full value 0xFFFF, and the other pixels keep the layer's starting
    // value. A pixel listed twice is simply set again.
    for (const TmpPoint<int>& p : on) layer->SetValueRaw(p, 0xFFFF, false);
    return layer;
}

// Returns the n x n block with its top-left corner at (x0, y0), row by row; n <= 0 gives an empty
// list.
std::vector<TmpPoint<int>> Square(int x0, int y0, int n) {
    std::vector<TmpPoint<int>> pixels;
    for (int y = y0; y < y0 + n; ++y)
        for (int x = x0; x < x0 + n; ++x) pixels.emplace_back(x, y);
    return pixels;
}

// Records each ProgressBegin total, sums the steps and counts the ends, so tests can check how
// much work BuildDistanceMap reports.
class CountingProgress : public Progress {
public:
    void ProgressStep(int n) override { steps += n; }
    void ProgressBegin(int total, const char*) override { totals.push_back(total); }
    void ProgressEnd() override { ++ends; }
    int steps = 0, ends = 0;
    std::vector<int> totals;
};

// A 5 x 5 square at (10, 12) in a 32 x 32 layer: the map is cropped to the square's bounds.
// Entries carry 14 fraction bits, so 16384 is one pixel.
TEST(DistanceMap, FilledSquareFromBorderToCentre) {
    auto layer = Shape(32, Square(10, 12, 5));
    FBitmapGrad grad;
    grad.SetKind(FBitmapGrad::ShapeFollowing);
    CountingProgress progress;
    grad.BuildDistanceMap(layer.get(), &progress);
    ASSERT_EQ(grad.mapWidth, 5);
    ASSERT_EQ(grad.mapHeight, 5);
    EXPECT_EQ(grad.mapLeft, 10);
    EXPECT_EQ(grad.mapTop, 12);
    EXPECT_EQ(grad.maxDistance, 2.0f);
    EXPECT_EQ(grad.distanceMap[0], 0u);                 // a corner
    EXPECT_EQ(grad.distanceMap[2], 0u);                 // the top edge
    // The centre (2, 2) is two pixels from the edge pixel (0, 2), and 2 << 14 = 32768, which also
    // makes maxDistance 2.
    EXPECT_EQ(grad.distanceMap[2 * 5 + 2], 32768u);     // the centre
    EXPECT_EQ(grad.distanceMap[1 * 5 + 1], 16384u);
    // One begin with 25, the number of inside pixels, and one step for each of them.
    EXPECT_EQ(progress.totals, std::vector<int>{25});
    EXPECT_EQ(progress.steps, 25);
    EXPECT_EQ(progress.ends, 1);
}

// A 9 x 9 square with its centre pixel removed. The pixels beside the hole are seeds too, but the
// diagonal (3, 3) is not, as its entry of one pixel shows.
TEST(DistanceMap, HoleEdgesAreSeedsAndOutsideStaysOutside) {
    auto pixels = Square(0, 0, 9);
    std::erase(pixels, TmpPoint<int>(4, 4));
    auto layer = Shape(16, pixels);
    FBitmapGrad grad;
    grad.SetKind(FBitmapGrad::ShapeFollowing);
    grad.BuildDistanceMap(layer.get(), nullptr);
    ASSERT_EQ(grad.mapWidth, 9);
    EXPECT_EQ(grad.distanceMap[4 * 9 + 4], FBitmapGrad::kOutsideShape);  // the hole
    EXPECT_EQ(grad.distanceMap[4 * 9 + 3], 0u);                         // next to the hole
    // (3, 3) is 3 from the outer edge but 1 from the hole's rim at (3, 4).
    EXPECT_EQ(grad.distanceMap[3 * 9 + 3], 16384u);
    // (2, 2) is 2 from the outer edge, which is nearer than the rim seed (3, 4) at the square root
    // of 5.
    EXPECT_EQ(grad.distanceMap[2 * 9 + 2], 32768u);
}

TEST(DistanceMap, OtherKindsAndEmptyTargetsOnlyFreeTheMap) {
    auto layer = Shape(16, Square(2, 2, 4));
    FBitmapGrad grad;
    // A 2 x 2 map of 7s at (1, 1) is preloaded so that freeing it can be seen.
    grad.SetDistanceMap(std::vector<std::uint32_t>(4, 7u), 2, 2, 1, 1, 3.0f);
    grad.SetKind(FBitmapGrad::ShapeLinear);
    grad.BuildDistanceMap(layer.get(), nullptr);
    EXPECT_TRUE(grad.distanceMap.empty());
    EXPECT_EQ(grad.maxDistance, 0.0f);
    grad.SetKind(FBitmapGrad::ShapeFollowing);
    auto empty = Shape(16, {});
    grad.BuildDistanceMap(empty.get(), nullptr);
    EXPECT_TRUE(grad.distanceMap.empty());
}

TEST(DistanceMap, PropagationKeepsTheNearestSeed) {
    // A 7 x 1 strip with seeds at both ends.
    const std::vector<std::uint16_t> coverage(7, 0xFFFF);
    std::vector<std::uint32_t> map(7, FBitmapGrad::kOutsideShape);
    // Entries here are squared distances with no fraction bits: pixel 3 is 3 from both seeds,
    // giving 9.
    FBitmapGrad::PropagateDistances({{0, 0}, {6, 0}}, 7, 1, coverage.data(), map, nullptr);
    EXPECT_EQ(map, (std::vector<std::uint32_t>{0, 1, 4, 9, 4, 1, 0}));
}

}  // namespace
}  // namespace VQ
