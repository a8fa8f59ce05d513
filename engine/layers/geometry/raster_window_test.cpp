// The rasterizer's column window: what it reports inside the window is what
// the whole row gives there, and a shape far wider than the window is
// worked out only there.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "engine/layers/geometry/polygon_rasterizer.h"

namespace raster_window_test {

using VQ::RasterWindow;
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
           const RasterWindow* columns) {
    std::vector<RasterContour> contours;
    for (const auto& s : shapes) contours.push_back({s.data(), static_cast<int>(s.size())});
    Collect out;
    VQ::RasterizeContours(contours.data(), static_cast<int>(contours.size()), &Collect::Pixel, &Collect::Span, &out,
                          255, nonZero, offset, columns);
    return out.pixels;
}

Pixels Inside(const Pixels& all, const RasterWindow& w) {
    Pixels kept;
    for (const auto& [at, v] : all)
        if (at.first >= w.x0 && at.first < w.x1 && at.second >= w.y0 && at.second < w.y1) kept[at] = v;
    return kept;
}

TEST(RasterWindow, TheWindowReportsWhatTheWholeRowGivesThere) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coord(-20.0f, 70.0f);
    const RasterPoint offsets[] = {{3.5f, -2.25f}, {-4.0f, 7.0f}};
    const RasterWindow windows[] = {{0, 50},          {37, 38},          {-50, 10},        {60, 400},
                                    {500, 600},       {0, 50, 0, 50},    {-50, 100, 20, 21}, {10, 30, -40, 3},
                                    {0, 70, 64, 200}, {0, 70, -90, -30}};
    for (int round = 0; round < 12; ++round) {
        std::vector<std::vector<RasterPoint>> shapes(1 + round % 3);
        for (auto& s : shapes)
            for (int i = 0; i < 3 + round % 9; ++i) s.push_back({coord(random), coord(random)});
        const RasterPoint* moved = round % 3 ? &offsets[round % 3 - 1] : nullptr;
        for (std::uint8_t nonZero : {0, 1}) {
            const Pixels whole = Rasterize(shapes, nonZero, moved, nullptr);
            for (const RasterWindow& w : windows)
                EXPECT_EQ(Rasterize(shapes, nonZero, moved, &w), Inside(whole, w))
                    << "round " << round << " window " << w.x0 << ".." << w.x1 << " x " << w.y0 << ".." << w.y1;
        }
    }
}

TEST(RasterWindow, AShapeMillionsOfPixelsWideCostsTheWindow) {
    // A saw of many teeth across four million columns, each tooth crossing
    // its neighbours, seen through a window of 256 columns.
    std::vector<RasterPoint> saw;
    const int teeth = 2000;
    for (int i = 0; i <= teeth; ++i) saw.push_back({i * 2000.0f, (i % 2) ? 60.0f : 0.0f});
    for (int i = teeth; i >= 0; --i) saw.push_back({i * 2000.0f + 1000.0f, (i % 2) ? 0.0f : 60.0f});
    const RasterWindow w{1000, 1256};
    // The whole rows would take minutes here.
    const Pixels seen = Rasterize({saw}, 0, nullptr, &w);
    EXPECT_FALSE(seen.empty());
    for (const auto& [at, v] : seen) EXPECT_TRUE(at.first >= w.x0 && at.first < w.x1);
}

// A band two million rows tall seen through a window of 64 rows: only the
// window's rows are worked.
TEST(RasterWindow, AShapeMillionsOfRowsTallCostsTheWindowsRows) {
    const std::vector<RasterPoint> band{{-1e5f, -1e6f}, {3.5f, -1e6f}, {40.25f, 1e6f}, {-1e5f, 1e6f}};
    const RasterWindow w{0, 64, 0, 64};
    const std::uint64_t before = VQ::RasterStripsWorked();
    const Pixels seen = Rasterize({band}, 0, nullptr, &w);
    EXPECT_LE(VQ::RasterStripsWorked() - before, 70u);
    for (int y = 0; y < 64; ++y) {
        EXPECT_EQ(seen.count({0, y}) ? seen.at({0, y}) : 0, 255) << y;
        EXPECT_EQ(seen.count({25, y}), 0u) << y;
    }
    for (const auto& [at, v] : seen) EXPECT_TRUE(at.first >= 0 && at.first < 64 && at.second >= 0 && at.second < 64);
}

}  // namespace raster_window_test
