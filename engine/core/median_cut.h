#pragma once
// Palettes of at most 256 colours for layers being turned indexed: every
// colour found when they fit, otherwise median cut of the 15-bit histogram.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/palette.h"

namespace VQ {

// Fills `buffer` with four planes of `width` bytes (red, green, blue,
// coverage) for one row of one layer; a pixel takes part when its coverage is
// not 0. The first argument is always 0. Layers give their rows through this.
using PaletteRowSource =
    std::function<void(int phase, int row, int width, std::uint8_t* buffer, int layer)>;
// (0, total) at the start, (1, 0) for each step, (2, 0) at the end.
using PaletteProgress = std::function<void(int phase, int value)>;

struct PaletteRequest {
    const int* widths = nullptr;
    const int* heights = nullptr;
    int layerCount = 0;
    PaletteRowSource rows;
    int maxColors = 256;
    const std::uint8_t* fixedEntries = nullptr;  // RGB triples
    int fixedCount = 0;
    // 1 sorts every entry by luma, 2 the entries after the fixed ones.
    int sortMode = 0;
    PaletteProgress progress;
};

struct PaletteResult {
    std::uint8_t entries[256 * 3] = {};
    int count = 0;
    // Entry index for each 5-bit cell (red + 32 green + 1024 blue); side 32.
    std::vector<std::int16_t> inverseMap;
    int mapSide = 32;
};

// Returns 1 when the palette holds exactly the colours found, 0 when quantized.
// The inverse map is filled when `wantMap` is set.
int BuildPalette(const PaletteRequest& request, PaletteResult& result, bool wantMap);

// Cuts the histogram of 32,768 cells into boxes and writes one 5-bit point per
// new colour; returns the number written.
int MedianCut(const std::int32_t* histogram, CellPoint* out, int maxColors, const CellPoint* fixed,
              int fixedCount, const PaletteProgress& progress);

// Sorts entries [first, count) by luma, lowest first (equal lumas keep their
// order), and renumbers the map's cells to match.
void SortPaletteByLuma(std::uint8_t* entries, int count, int first, std::int16_t* map = nullptr);

}  // namespace VQ
