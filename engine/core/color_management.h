#pragma once
// Colour management: the colour-management file, the interpolation-cell
// tables expanded from it, and the per-colour conversions between RGB, CMYK,
// the device-corrected RGB spaces and the gamut level.
//
// Every conversion interpolates with integer arithmetic in cells of a 17-point
// grid. Three precisions exist: 16-bit fast (4-bit fractions, the low 8 bits
// of each input ignored), 16-bit precise (12-bit fractions) and 8-bit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VQ {

struct ColorTables;

// Grid points per input axis; point i stands for the 16-bit input i * 4096
// (8-bit i * 16), point 16 for the top of the range.
inline constexpr int kCmmGridPoints = 17;

// The contents of a colour-management file.
class CMMData {
public:
    // Buffer indices; the first seven hold the grids, the rest stay empty.
    enum Buffer : int {
        RgbToCmykGrid = 0,   // 17^3 points x cyan, magenta, yellow, black
        RgbToLevelGrid = 1,  // 17^3 points x one level
        CmykToRgbGrid = 2,   // 17^4 points x red, green, blue
        RgbToRgbGrid1 = 3,   // 17^3 points x red, green, blue; tables 1 to 4
        RgbToRgbGrid2 = 4,
        RgbToRgbGrid3 = 5,
        RgbToRgbGrid4 = 6,
        GridCount = 7,
        BufferCount = 11,
    };

    // Empty buffers and default values.
    CMMData();
    // Then ReadFile(path); the outcome is kept in HasGrids().
    explicit CMMData(const char* path);
    // Then ReadMemory(bytes, size).
    CMMData(const void* bytes, std::size_t size);
    ~CMMData();

    CMMData(const CMMData&) = default;
    CMMData& operator=(const CMMData&) = default;

    void SetDefaults();
    // Gives each grid buffer its size; one that has it already is kept.
    void ResizeBuffers();
    // Read the file layout; false for a null or unopenable path, a grid of the
    // wrong length or data that ends early. A failed read leaves no grids.
    bool ReadFile(const char* path);
    bool ReadMemory(const void* bytes, std::size_t size);

    // True when all seven grids are present with their sizes.
    bool HasGrids() const;
    // Fills the seven grids with the program's own colour model (the one its
    // shipped file holds), for when no file could be read.
    void SetFallbackGrids();
    // Expands the grids into the cell tables, which must have their sizes
    // (ColorTables::Resize). Requires HasGrids().
    void BuildCells(ColorTables& tables) const;

    static std::size_t GridSize(int buffer);
    // Order of the grids in the file.
    static constexpr std::array<int, GridCount> kFileOrder = {
        RgbToCmykGrid, CmykToRgbGrid, RgbToRgbGrid1, RgbToLevelGrid,
        RgbToRgbGrid2, RgbToRgbGrid3, RgbToRgbGrid4};

    std::array<std::vector<std::uint8_t>, BufferCount> buffers;
    std::int32_t reserved[2];
    double levelThreshold;             // 0.15
    std::int32_t levelThresholdFixed;  // the same in 16.16 fixed point

private:
    void ClearGrids();
};

// Cell sizes in bytes: per output channel the eight corner samples.
inline constexpr std::size_t kRgbCellCount = 16 * 16 * 16;
inline constexpr std::size_t kCmykCellCount = 16 * 16 * 16 * 17;
inline constexpr std::size_t kCmykCellBytes = 32;  // RGB to CMYK
inline constexpr std::size_t kRgbCellBytes = 24;   // RGB to RGB, CMYK to RGB
inline constexpr std::size_t kLevelCellBytes = 8;  // RGB to level

// The process-wide interpolation cells. Each table holds its cells plus one
// spare cell. An RGB-indexed cell is found at (B>>12)*256 + (G>>12)*16 +
// (R>>12); corner n of it is the grid point one step up in red for bit 2 of
// n, in green for bit 1, in blue for bit 0. A CMYK-to-RGB record is found at
// ((k>>12)*256 + (y>>12)*16 + (m>>12))*17 + (c>>12): magenta takes red's
// place, yellow green's, black blue's, and the record of the next cyan level
// follows directly. Addresses stay put once built.
struct ColorTables {
    std::vector<std::uint8_t> rgbToCmyk;
    std::array<std::vector<std::uint8_t>, 4> rgbToRgb;
    std::vector<std::uint8_t> rgbToLevel;
    std::vector<std::uint8_t> cmykToRgb;

    // Gives every table its size; a table of the right size is reused.
    void Resize();
};

// Bilinear weights for two 4-bit fractions p (blue; black for CMYK input)
// and q (green; yellow), at index p * 16 + q: the weights of no step, the p
// step, the q step and both steps. Table A sums to 256; table B holds each
// weight halved (sums 126 to 128).
using WeightTable = std::array<std::array<std::uint16_t, 4>, 256>;
constexpr WeightTable MakeWeightTable(bool halved) {
    WeightTable t{};
    for (int p = 0; p < 16; ++p) {
        for (int q = 0; q < 16; ++q) {
            const int w[4] = {(16 - p) * (16 - q), p * (16 - q), (16 - p) * q, p * q};
            for (int i = 0; i < 4; ++i)
                t[p * 16 + q][i] = static_cast<std::uint16_t>(halved ? w[i] / 2 : w[i]);
        }
    }
    return t;
}
inline constexpr WeightTable kWeightTableA = MakeWeightTable(false);
inline constexpr WeightTable kWeightTableB = MakeWeightTable(true);

// Builds the process-wide tables from the data, sets the threshold word to
// trunc(levelThreshold * 65535), tells the display that colours changed and
// marks the tables built. Data without grids builds the fallback model.
void BuildColorTables(const CMMData& data);
// Loads and builds the tables on first use; every conversion calls it.
void EnsureColorTables();
// The tables; call EnsureColorTables first.
const ColorTables& GetColorTables();
bool ColorTablesBuilt();
// True when the current tables came from the fallback model because no
// colour-management data could be read.
bool ColorTablesUseFallback();
// 10000 until the first build, then trunc(threshold * 65535).
std::int32_t LevelThresholdWord();
// Called after every build; the display pipeline repaints its views.
void SetColorTablesChangedCallback(void (*callback)());
// The installed callback, null when none.
auto GetColorTablesChangedCallback() -> void (*)();

// Per-colour conversions; 16-bit values 0..65535 unless named 8.
void RgbToCmyk(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t& c,
               std::uint16_t& m, std::uint16_t& y, std::uint16_t& k);
void RgbToCmykPrecise(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t& c,
                      std::uint16_t& m, std::uint16_t& y, std::uint16_t& k);
void RgbToCmyk8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t& c, std::uint8_t& m,
                std::uint8_t& y, std::uint8_t& k);
void CmykToRgb(std::uint16_t c, std::uint16_t m, std::uint16_t y, std::uint16_t k, std::uint16_t& r,
               std::uint16_t& g, std::uint16_t& b);
void CmykToRgbPrecise(std::uint16_t c, std::uint16_t m, std::uint16_t y, std::uint16_t k,
                      std::uint16_t& r, std::uint16_t& g, std::uint16_t& b);
void CmykToRgb8(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k, std::uint8_t& r,
                std::uint8_t& g, std::uint8_t& b);

// RGB-to-RGB mappings in place; `table` is one of GetColorTables().rgbToRgb.
void MapRGBThroughTable(const std::uint8_t* table, std::uint16_t& r, std::uint16_t& g,
                        std::uint16_t& b);
void MapRGBTable1(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b);
void MapRGBTable2(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b);
void MapRGBTable4(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b);
void MapRGBTable4Precise(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b);
void MapRGBThroughTable8(const std::uint8_t* table, std::uint8_t& r, std::uint8_t& g,
                         std::uint8_t& b);
void MapRGBTable1_8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);
void MapRGBTable2_8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

std::uint16_t RgbToLevel(std::uint16_t r, std::uint16_t g, std::uint16_t b);
bool IsBelowLevelThreshold(std::uint16_t r, std::uint16_t g, std::uint16_t b);
std::uint8_t RgbToLevel8(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Compares with threshold word / 256 (38 for the default threshold).
bool IsBelowLevelThreshold8(std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace VQ
