// The rasterizer's column window: what it reports inside the window is what
// the whole row gives there, and a shape far wider than the window is
// worked out only there.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "engine/layers/geometry/polygon_rasterizer.h"

namespace raster_columns_test {

using VQ::RasterColumns;
using VQ::RasterContour;
using VQ::RasterPoint;

using Pixels = std::map<std::pair<int, int>, long>;

struct Collect {
    Pixels pixels;
    static void Pixel(void* c, int x, int y, int v) { static_cast<Collect*>(c)->pixels[{x, y}] += v; }
    static void Span(void* c, int x0, int x1, int y, int v) {
        for (int x = x0; x < x1; ++x) static_cast<Collect*>(c)->pixels[{x, y}] += v;
    }
};

Pixels Rasterize(const std::vector<std::vector<RasterPoint>>& shapes, std::uint8_t nonZero, const RasterPoint* offset,
           const RasterColumns* columns) {
    std::vector<RasterContour> contours;
    for (const auto& s : shapes) contours.push_back({s.data(), static_cast<int>(s.size())});
    Collect out;
    VQ::RasterizeContours(contours.data(), static_cast<int>(contours.size()), &Collect::Pixel, &Collect::Span, &out,
                          255, nonZero, offset, columns);
    return out.pixels;
}

Pixels Inside(const Pixels& all, const RasterColumns& w) {
    Pixels kept;
    for (const auto& [at, v] : all)
        if (at.first >= w.x0 && at.first < w.x1) kept[at] = v;
    return kept;
}

TEST(RasterColumns, TheWindowReportsWhatTheWholeRowGivesThere) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coord(-20.0f, 70.0f);
    const RasterPoint offset{3.5f, -2.25f};
    for (int round = 0; round < 12; ++round) {
        std::vector<std::vector<RasterPoint>> shapes(1 + round % 3);
        for (auto& s : shapes)
            for (int i = 0; i < 3 + round % 9; ++i) s.push_back({coord(random), coord(random)});
        const RasterPoint* moved = round % 2 ? &offset : nullptr;
        for (std::uint8_t nonZero : {0, 1}) {
            const Pixels whole = Rasterize(shapes, nonZero, moved, nullptr);
            for (const RasterColumns w : {RasterColumns{0, 50}, RasterColumns{37, 38}, RasterColumns{-50, 10},
                                          RasterColumns{60, 400}, RasterColumns{500, 600}})
                EXPECT_EQ(Rasterize(shapes, nonZero, moved, &w), Inside(whole, w))
                    << "round " << round << " window " << w.x0 << ".." << w.x1;
        }
    }
}

TEST(RasterColumns, AShapeMillionsOfPixelsWideCostsTheWindow) {
    // A saw of many teeth across four million columns, each tooth crossing
    // its neighbours, seen through a window of 256 columns.
    std::vector<RasterPoint> saw;
    const int teeth = 2000;
    for (int i = 0; i <= teeth; ++i) saw.push_back({i * 2000.0f, (i % 2) ? 60.0f : 0.0f});
    for (int i = teeth; i >= 0; --i) saw.push_back({i * 2000.0f + 1000.0f, (i % 2) ? 0.0f : 60.0f});
    const RasterColumns w{1000, 1256};
    // The whole rows would take minutes here.
    const Pixels seen = Rasterize({saw}, 0, nullptr, &w);
    EXPECT_FALSE(seen.empty());
    for (const auto& [at, v] : seen) EXPECT_TRUE(at.first >= w.x0 && at.first < w.x1);
}

}  // namespace raster_columns_test
