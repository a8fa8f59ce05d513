#pragma once
// The mosaic's pattern cells: a small raster of region numbers (1..49, 0 no
// region) with the repeat steps of its tiles and, in gradation files, a
// signed brightness offset per unit. Pattern files hold N patterns behind a
// table of offsets (see MozPatternFile below); they come from outside, so
// every count, size, offset and step is checked and any fault gives the
// built-in fallback (one unit of region 1: plain squares).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kMozRegions = 50;          // region numbers 0..49
inline constexpr int kMozMaxPatterns = 4096;    // far above the 26 and 43 shipped
inline constexpr int kMozMaxSide = 1024;        // pattern units per side
inline constexpr std::size_t kMozMaxFileBytes = std::size_t{64} << 20;
// A tile's cost grows with its sides' ratio (the longer side is that ratio
// times the cell size, and so are the band's margins) and with how deep its
// neighbours overlap it (each pixel is painted once per overlapping tile):
// patterns past these are refused like damaged ones.
inline constexpr int kMozMaxAspect = 4;   // longer side / shorter side
inline constexpr int kMozMaxOverlap = 4;  // side / step, per direction

struct MozPattern {
    int width = 1, height = 1;
    int stepX = 1, stepY = 1;
    std::vector<std::uint8_t> regions{1};
    std::vector<std::int8_t> offsets{0};
    std::uint8_t Region(int x, int y) const { return regions[static_cast<std::size_t>(y) * width + x]; }
    std::int8_t Offset(int x, int y) const { return offsets[static_cast<std::size_t>(y) * width + x]; }
};

// Pattern index (0-based) of a file's bytes; false (out untouched) for any
// fault. Gradation records carry the offset plane after the regions.
bool ParseMozPattern(const std::uint8_t* data, std::size_t size, int index, bool gradation, MozPattern& out);
// "Env\Polygon.moz" (gradation false) or "Env\Grad.moz" of the program
// folder (a system path ending in a separator), found without regard to
// case; false when it is missing, too large or faulty.
bool LoadMozPattern(const std::string& programFolder, bool gradation, int index, MozPattern& out);

// Writing a pattern file (the materials tool and tests): the patterns in
// order, each record S, W, H, step x, step y, regions[, offsets].
std::vector<std::uint8_t> MozPatternFile(const std::vector<MozPattern>& patterns, bool gradation);
