#pragma once
// Mosaic: the layer replaced by flat cells, each painted with the average
// colour and alpha of the pixels it covers: squares, three kinds of
// triangles, hexagons, and cells divided by patterns from the program's
// pattern files (polygons, and gradations with a brightness offset). A band
// filter of one row of cells per band.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "artfilters/filters/mozaic_pattern.h"
#include "artfilters/framework/filter_common_buff.h"

// The stored record (FilterMozaicParams): id, kind (0..6), size 1, size 2,
// rotate, shift.
inline constexpr std::int32_t kMozaicRecordId = 3087;
inline constexpr int kMozaicRecordFields = 6;
inline constexpr int kMozaicKinds = 7;
inline constexpr std::int32_t kMozaicDefaults[kMozaicRecordFields] = {kMozaicRecordId, 0, 16, 16, 0, 0};

class FilterMozaics : public FilterCommonBuff {
public:
    enum Shape { kTriangles = 0, kSquares = 1, kHexagons = 2, kPolygons = 3, kGradations = 4 };
    static constexpr int kPhaseFlag = 0x4000;

    FilterMozaics();
    const char* ClassName() const override { return "FilterMozaics"; }
    void GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                    std::int32_t* rowStep, std::int32_t* mergeKind) override;
    bool ProcessBand(VQ::Pinsel* engine, const VQ::TmpRect<int>* area, int stride, int width,
                     const VQ::TmpPoint<int>* position, std::uint16_t* mask, int channelCount,
                     std::uint16_t** input, std::uint16_t* inputAlpha, std::uint16_t** output,
                     std::uint16_t* outputAlpha, std::uint8_t* columnFlags) override;
    // Only squares and triangles of the first kind share out a band's cells,
    // and only where the band is wide enough for the threads given; every
    // other run stays on the calling thread, its copies and undo coding too.
    bool BandWorthSplitting() override;
    // Whether a band of width x rows pixels splits its cells over threads.
    virtual bool CellsWorthSplitting(std::int64_t width, int rows, int threads) const;

    // The record's kind, sizes and flags into shape, sizes, variant and
    // orientation; the display name follows the shape.
    void Configure(const std::int32_t* record);
    void SetSizes(int a, int b);
    // The pattern of the shape's file; false leaves the fallback.
    bool LoadPattern(int index);
    // The tile size and steps of the pattern at size B.
    void SetPatternTiles();

    // The span [first, last] of row r of triangle t (0 the first, apex up)
    // whose origin is x0; the written span may start later (writeFirst).
    void TriangleSpan(bool apexUp, int x0, int r, int* first, int* last, int* writeFirst) const;
    int TriangleStep() const;
    // Hexagon geometry: g, the tip height, rows per band, and row j's span
    // relative to the hexagon's left edge.
    int HexWidth() const { return 4 * sizeA - 2; }
    int HexTip() const { return (HexWidth() / 2 + 1) / 2; }
    void HexRow(int j, int* first, int* last) const;

    int shape = kTriangles;
    int sizeA = 16, sizeB = 16;
    int variant = 0;
    int bandCounter = 0;
    std::string programFolder;
    int patternNumber = 1;
    // Pattern tiles.
    MozPattern pattern;
    int m = 1, o = 1, dx = 1, dy = 1;
    bool fixedMode = true;
    float scaleX = 1, scaleY = 1;
    std::uint32_t stepX16 = 65536, stepY16 = 65536;
    // The pattern unit of each tile column and row: for the sums (always
    // the single-precision walk) and for the painting (the mode's walk).
    std::vector<int> sumUnitX, sumUnitY, paintUnitX, paintUnitY;

private:
    struct Band;
    void Squares(Band& b);
    void Triangles(Band& b);
    void Hexagons(Band& b);
    void DrawPatterns(Band& b);
    void DrawPatternTile(Band& b, int top, int left, int channel);
    void Hexagon(Band& b, int hx, int hy, int channel, bool shifted, int sampleRow);
};

class FilterMozaicWithData : public FilterMozaics {
public:
    const char* ClassName() const override { return "FilterMozaicWithData"; }
};

// The engine filter of a record (null unless its id is the mosaic's); the
// pattern files are looked for in programFolder's "Env".
FilterMozaicWithData* MakeMozaicFilter(const std::int32_t* record, const std::string& programFolder);
