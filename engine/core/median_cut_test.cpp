/*
 * Checks BuildPalette, SortPaletteByLuma and MedianCut against small synthetic images and
 * hand-built cell histograms. Image stores layers as rows of RGB-plus-coverage pixels. Request
 * gives BuildPalette a row source that copies one stored row into the four planes the header
 * describes and counts every row read. The colour helpers pick values whose 5-bit cells are known,
 * so a test can check the entry order and also the inverse map through CellOf. CellOf's index
 * formula matches the one in PaletteResult. The MedianCut tests skip pixels and pass histograms
 * directly.
 */
#include "engine/core/median_cut.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

namespace VQ {
namespace {

using Rgb = std::array<int, 3>;

// Layers of covered pixels; each layer is one row per pixel list.
struct Image {
    struct Layer {
        int width = 0;
        std::vector<std::vector<std::array<int, 4>>> rows;  // r, g, b, coverage
    };
    std::vector<Layer> layers;
    std::vector<int> widths, heights;
    // Counts calls of the row source, so a test can prove that BuildPalette read no pixel at all.
    int rowsRead = 0;

    void AddLayer(const std::vector<Rgb>& pixels, int width, int coverage = 255) {
        Layer l;
        l.width = width;
        // Cuts the flat list into rows of `width`, padding a short last row with black pixels of
        // coverage 0 that BuildPalette must ignore. For example, 100 pixels at width 7 make 15
        // rows, and the last row holds 2 real pixels and 5 padding pixels.
        for (std::size_t i = 0; i < pixels.size(); i += static_cast<std::size_t>(width)) {
            std::vector<std::array<int, 4>> row;
            for (int x = 0; x < width; ++x) {
                std::size_t at = i + static_cast<std::size_t>(x);
                row.push_back(at < pixels.size() ? std::array<int, 4>{pixels[at][0], pixels[at][1], pixels[at][2], coverage}
                                                 : std::array<int, 4>{0, 0, 0, 0});
            }
            l.rows.push_back(row);
        }
        layers.push_back(l);
        widths.push_back(width);
        heights.push_back(static_cast<int>(l.rows.size()));
    }

    PaletteRequest Request(int maxColors) {
        PaletteRequest rq;
        rq.widths = widths.data();
        rq.heights = heights.data();
        rq.layerCount = static_cast<int>(layers.size());
        rq.maxColors = maxColors;
        // Writes plane p of pixel x at buf[p * width + x], so red fills the first `width` bytes,
        // followed by green, blue and coverage, and the phase argument is ignored. The lambda
        // captures `this`, so the Image must stay alive and in place for as long as the request is
        // used.
        rq.rows = [this](int, int row, int width, std::uint8_t* buf, int layer) {
            ++rowsRead;
            const auto& px = layers[static_cast<std::size_t>(layer)].rows[static_cast<std::size_t>(row)];
            for (int x = 0; x < width; ++x)
                for (int p = 0; p < 4; ++p) buf[p * width + x] = static_cast<std::uint8_t>(px[static_cast<std::size_t>(x)][static_cast<std::size_t>(p)]);
        };
        return rq;
    }
};

std::vector<Rgb> Entries(const PaletteResult& r) {
    std::vector<Rgb> out;
    for (int i = 0; i < r.count; ++i) out.push_back({r.entries[3 * i], r.entries[3 * i + 1], r.entries[3 * i + 2]});
    return out;
}

// Distinct colours in distinct 5-bit cells.
std::vector<Rgb> DistinctColours(int n) {
    std::vector<Rgb> c;
    // Each component sits at a fixed offset inside its 5-bit cell, so colour i falls in cell (i %
    // 32, i / 32 % 32, 31 - i / 1024). For i = 33 that gives (11, 9, 255) in cell (1, 1, 31), and
    // the cells stay distinct for every i below 32,768.
    for (int i = 0; i < n; ++i) c.push_back({(i % 32) * 8 + 3, (i / 32 % 32) * 8 + 1, 255 - i / 1024 * 8});
    return c;
}

int CellOf(const Rgb& c) { return (c[0] >> 3) + 32 * (c[1] >> 3) + 1024 * (c[2] >> 3); }

TEST(BuildPalette, ExactColoursInOrderOfFirstAppearance) {
    // The 255 colours span two layers of widths 7 and 13, so rows of different lengths and padded
    // tails are both read. The expected list proves that first appearance across layers decides
    // the entry order.
    auto colours = DistinctColours(255);
    Image img;
    std::vector<Rgb> first(colours.begin(), colours.begin() + 100), second(colours.begin() + 100, colours.end());
    second.insert(second.end(), first.begin(), first.begin() + 10);  // repeats add nothing
    img.AddLayer(first, 7);
    img.AddLayer(second, 13);
    PaletteResult res;
    EXPECT_EQ(BuildPalette(img.Request(256), res, true), 1);
    EXPECT_EQ(Entries(res), colours);
    ASSERT_EQ(res.inverseMap.size(), 32768u);
    for (int i = 0; i < 255; ++i) EXPECT_EQ(res.inverseMap[static_cast<std::size_t>(CellOf(colours[static_cast<std::size_t>(i)]))], i);
}

TEST(BuildPalette, OneColourTooManyDropsTheRarest) {
    auto colours = DistinctColours(257);
    std::vector<Rgb> pixels;
    for (const Rgb& c : colours) pixels.push_back(c);
    // There are 257 distinct colours for a 256-entry limit, and every colour is seen twice except
    // colour 200. BuildPalette still returns 1, only that single-pixel colour is dropped, and the
    // rest keep first-appearance order.
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (i != 200) pixels.push_back(colours[i]);  // colour 200 is seen once
    Image img;
    img.AddLayer(pixels, 16);
    PaletteResult res;
    EXPECT_EQ(BuildPalette(img.Request(256), res, false), 1);
    auto expect = colours;
    expect.erase(expect.begin() + 200);
    EXPECT_EQ(Entries(res), expect);
}

TEST(BuildPalette, RarestColourInsideTheRarestCell) {
    // Colour 5 and its twin share a cell that holds 3 pixels; every other
    // cell holds 4. Inside that cell the twin (1 pixel) is rarer than colour 5.
    auto colours = DistinctColours(256);
    Rgb twin = colours[5];
    // Flipping bit 1 of green turns 1 into 3, which keeps the twin in colour 5's cell because both
    // have green >> 3 equal to 0.
    twin[1] ^= 2;
    std::vector<Rgb> pixels;
    for (int k = 0; k < 4; ++k)
        for (std::size_t i = 0; i < colours.size(); ++i)
            if (i != 5 || k < 2) pixels.push_back(colours[i]);
    // This makes 257 colours in 256 cells, and the expected list lacks only the twin, so colour 5
    // keeps its first-appearance index.
    pixels.push_back(twin);
    Image img;
    img.AddLayer(pixels, 32);
    PaletteResult res;
    EXPECT_EQ(BuildPalette(img.Request(256), res, false), 1);
    EXPECT_EQ(Entries(res), colours);
}

TEST(BuildPalette, NoCoveredPixels) {
    Image img;
    // Coverage 0 on every pixel leaves no colour to collect, so the palette is empty but the
    // result is still 1. With fixed entries added, the palette is exactly those entries.
    img.AddLayer(DistinctColours(50), 10, 0);
    PaletteResult res;
    EXPECT_EQ(BuildPalette(img.Request(256), res, true), 1);
    EXPECT_EQ(res.count, 0);

    const std::uint8_t fixed[] = {10, 20, 30, 200, 100, 0};
    PaletteRequest rq = img.Request(256);
    rq.fixedEntries = fixed;
    rq.fixedCount = 2;
    EXPECT_EQ(BuildPalette(rq, res, true), 1);
    EXPECT_EQ(Entries(res), (std::vector<Rgb>{{10, 20, 30}, {200, 100, 0}}));
}

TEST(BuildPalette, AsManyFixedEntriesAsTheMaximumReadsNoPixel) {
    Image img;
    img.AddLayer(DistinctColours(300), 30);
    // Four fixed entries against a maximum of 4 leave no room for a new colour. BuildPalette
    // returns 0 without calling the row source once, and the palette holds only the fixed entries.
    const std::uint8_t fixed[] = {0, 0, 0, 60, 0, 0, 120, 0, 0, 180, 0, 0};
    PaletteRequest rq = img.Request(4);
    rq.fixedEntries = fixed;
    rq.fixedCount = 4;
    PaletteResult res;
    EXPECT_EQ(BuildPalette(rq, res, true), 0);
    EXPECT_EQ(img.rowsRead, 0);
    EXPECT_EQ(Entries(res), (std::vector<Rgb>{{0, 0, 0}, {60, 0, 0}, {120, 0, 0}, {180, 0, 0}}));
}

TEST(BuildPalette, QuantizedEntriesAreWidenedCells) {
    std::vector<Rgb> grid;
    // Sixteen values per channel (0, 17, ..., 255) give 4,096 colours, far above the 16 allowed,
    // which forces the median cut path.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) grid.push_back({r, g, b});
    Image img;
    img.AddLayer(grid, 64);
    int steps = 0, start = -1, ends = 0;
    PaletteRequest rq = img.Request(16);
    rq.progress = [&](int phase, int value) {
        if (phase == 0) start = value;
        if (phase == 1) ++steps;
        if (phase == 2) ++ends;
    };
    PaletteResult res;
    EXPECT_EQ(BuildPalette(rq, res, true), 0);
    EXPECT_EQ(res.count, 16);
    // The start total is the 64 rows plus the 16 colours. At least 64 + 15 steps follow, then a
    // single end call.
    EXPECT_EQ(start, 16 + img.heights[0]);
    EXPECT_GE(steps, img.heights[0] + 15);
    EXPECT_EQ(ends, 1);
    std::set<Rgb> unique;
    for (const Rgb& e : Entries(res)) {
        // A quantized component is its 5-bit cell value c widened as (c << 3) | (c >> 2), so the
        // low three bits repeat the cell's top bits. For example, c = 16 gives 132 and c = 31
        // gives 255.
        for (int v : e) EXPECT_EQ(v & 7, (v >> 3) >> 2) << "entry component " << v;
        unique.insert(e);
    }
    EXPECT_EQ(unique.size(), 16u);
    // The map sends each entry's own cell to that entry.
    auto e = Entries(res);
    for (int i = 0; i < res.count; ++i)
        EXPECT_EQ(res.inverseMap[static_cast<std::size_t>(CellOf(e[static_cast<std::size_t>(i)]))], i);
}

TEST(BuildPalette, FixedEntriesComeFirstWhenQuantizing) {
    std::vector<Rgb> pixels;
    // Forty colours that step red up and green down by 6 exceed the 8 allowed, so the palette is
    // quantized. The test only bounds the count to 3..8, but the two fixed entries must keep
    // indices 0 and 1.
    for (int i = 0; i < 40; ++i) pixels.push_back({i * 6, 255 - i * 6, 128});
    Image img;
    img.AddLayer(pixels, 8);
    const std::uint8_t fixed[] = {1, 2, 3, 250, 250, 250};
    PaletteRequest rq = img.Request(8);
    rq.fixedEntries = fixed;
    rq.fixedCount = 2;
    PaletteResult res;
    EXPECT_EQ(BuildPalette(rq, res, true), 0);
    ASSERT_GE(res.count, 3);
    EXPECT_LE(res.count, 8);
    auto e = Entries(res);
    EXPECT_EQ(e[0], (Rgb{1, 2, 3}));
    EXPECT_EQ(e[1], (Rgb{250, 250, 250}));
}

TEST(BuildPalette, SortModes) {
    const std::vector<Rgb> colours = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
    Image img;
    img.AddLayer(colours, 5);
    // Mode 1 orders all five colours by luma as black, blue, red, green, white, while mode 2 keeps
    // the fixed white at index 0 and sorts only the rest. The image's white pixel matches the
    // fixed entry, so mode 2 still yields five entries. In both modes the map must follow the
    // reordering.
    for (int mode : {1, 2}) {
        const std::uint8_t fixed[] = {255, 255, 255};
        PaletteRequest rq = img.Request(256);
        rq.sortMode = mode;
        if (mode == 2) rq.fixedEntries = fixed, rq.fixedCount = 1;
        PaletteResult res;
        EXPECT_EQ(BuildPalette(rq, res, true), 1);
        auto e = Entries(res);
        std::vector<Rgb> expect = mode == 1
            ? std::vector<Rgb>{{0, 0, 0}, {0, 0, 255}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}}
            : std::vector<Rgb>{{255, 255, 255}, {0, 0, 0}, {0, 0, 255}, {255, 0, 0}, {0, 255, 0}};
        EXPECT_EQ(e, expect) << "mode " << mode;
        for (int i = 0; i < res.count; ++i)
            EXPECT_EQ(res.inverseMap[static_cast<std::size_t>(CellOf(e[static_cast<std::size_t>(i)]))], i) << "mode " << mode;
    }
}

TEST(SortPaletteByLuma, KeepsEntriesBeforeTheFirstIndex) {
    std::uint8_t entries[] = {200, 200, 200, 50, 50, 50, 10, 10, 10};
    // Every cell starts mapped to entry 2, except cells 0 and 1, which map to entries 0 and 1, so
    // the test can see each old index being renumbered.
    std::vector<std::int16_t> map(32768, 2);
    map[0] = 0;
    map[1] = 1;
    // Sorting from index 1 swaps lumas 50 and 10 and leaves entry 0 alone. Cells that pointed at 1
    // now point at 2, cells that pointed at 2 now point at 1, and cell 0 keeps 0.
    SortPaletteByLuma(entries, 3, 1, map.data());
    const std::uint8_t expect[] = {200, 200, 200, 10, 10, 10, 50, 50, 50};
    EXPECT_TRUE(std::equal(entries, entries + 9, expect));
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 2);
    EXPECT_EQ(map[5], 1);
}

std::vector<std::int32_t> Histogram(const std::vector<std::pair<CellPoint, int>>& cells) {
    std::vector<std::int32_t> h(32768, 0);
    // Adds n pixels to the cell at red + 32 * green + 1024 * blue, so repeated points accumulate.
    for (const auto& [p, n] : cells) h[static_cast<std::size_t>(p.red + 32 * p.green + 1024 * p.blue)] += n;
    return h;
}

TEST(MedianCut, SplitsOnTheNextAxisWhenTheFirstHasNoCut) {
    // All pixels at red 0 and blue 0: the whole cube tries red, blue, green.
    auto h = Histogram({{{0, 0, 0}, 10}, {{0, 31, 0}, 10}});
    CellPoint out[256];
    int steps = 0;
    // The lambda counts calls of every phase, so MedianCut makes exactly one progress call here,
    // for its single cut.
    int n = MedianCut(h.data(), out, 2, nullptr, 0, [&](int, int) { ++steps; });
    ASSERT_EQ(n, 2);
    EXPECT_EQ(out[0].green, 0);
    EXPECT_EQ(out[1].green, 31);
    EXPECT_EQ(out[1].red, 0);
    EXPECT_EQ(steps, 1);
}

TEST(MedianCut, RepresentativeIsTheFullestCellAndTiesGoLast) {
    // Two cells tie at 5 pixels, and the one with the higher index (red 4) becomes the single
    // box's representative, while the 1-pixel cell never wins. The progress callback is an empty
    // function.
    auto h = Histogram({{{3, 3, 3}, 5}, {{4, 3, 3}, 5}, {{2, 2, 2}, 1}});
    CellPoint out[256];
    ASSERT_EQ(MedianCut(h.data(), out, 1, nullptr, 0, nullptr), 1);
    EXPECT_EQ(out[0].red, 4);
    EXPECT_EQ(out[0].green, 3);
}

TEST(MedianCut, BalancedCutsAndBoxLimit) {
    std::vector<std::pair<CellPoint, int>> cells;
    // Thirty-two red values by 8 green by 8 blue give 2,048 occupied cells with counts from 1 to
    // 5, enough for the cut to reach the 256-box limit.
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 32; g += 4)
            for (int b = 0; b < 32; b += 4) cells.push_back({{r, g, b}, 1 + (r + g + b) % 5});
    auto h = Histogram(cells);
    CellPoint out[256];
    int n = MedianCut(h.data(), out, 256, nullptr, 0, nullptr);
    EXPECT_EQ(n, 256);
    std::set<int> distinct;
    for (int i = 0; i < n; ++i) distinct.insert(out[i].red + 32 * out[i].green + 1024 * out[i].blue);
    EXPECT_EQ(distinct.size(), 256u) << "every box has its own representative";
}

TEST(MedianCut, WithFixedEntriesOnlyBoxesThatGainAreKept) {
    auto h = Histogram({{{0, 0, 0}, 100}, {{31, 31, 31}, 100}});
    const CellPoint fixed[] = {{0, 0, 0}};
    CellPoint out[256];
    // Two 100-pixel corners, a fixed entry on black and room for 2 colours: the black box gains
    // nothing over the fixed entry, so only the white corner is written. The returned count
    // excludes fixed entries.
    int n = MedianCut(h.data(), out, 2, fixed, 1, nullptr);
    ASSERT_EQ(n, 1) << "the black box is served by the fixed entry";
    EXPECT_EQ(out[0].red, 31);
    EXPECT_EQ(out[0].blue, 31);
}

}  // namespace
}  // namespace VQ
