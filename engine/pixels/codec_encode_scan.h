#pragma once
// One pass over a square region that gathers, for each 8 x 8 cell, what the
// block encoder's choice of method needs: the cell's changes and differences
// along its rows and down its first column, and every cell's first and last
// columns laid out as rows. The encoder combines cells into quadrants of
// every split level from these, instead of scanning each level's quadrants
// again.
//
// Differences are clamped to the signed range of the sample size (-128..127
// for 8-bit samples, -32768..32767 for 16-bit ones): beyond every code width
// that a delta stream accepts, so the clamp never changes a choice, and it
// lets vector forms keep differences in lanes of the sample's own size.

#include <cstdint>
#include <type_traits>

namespace VQ::codec_encode {

// Regions of 8 x 8 up to 64 x 64 samples: at most 8 x 8 cells.
inline constexpr int kCellSide = 8;
inline constexpr int kMaxCellsPerSide = 8;
inline constexpr int kMaxSide = kCellSide * kMaxCellsPerSide;

// What one pass gathers for the cell at (column a, band r), x0 = 8a, y0 = 8r.
// Figures along the rows sit at field[r][8a], those down the first columns
// at field[a][8r] (the lanes a vector form folds them into); the lanes
// between hold nothing of use. Every min and max includes 0.
template <class T>
struct CellScan {
    using Lane = std::conditional_t<sizeof(T) == 1, std::int8_t, std::int16_t>;
    using Field = Lane[kMaxCellsPerSide][kMaxSide];

    // s[y][x] against s[y][x - 1] for x0 < x < x0 + 8 and all eight rows.
    alignas(32) Field changes, low, high;
    // The same across the cell's left edge, s[y][x0] against s[y][x0 - 1]
    // (not gathered for the first column of cells).
    alignas(32) Field edgeChanges, edgeLow, edgeHigh;
    // s[y][x0] against s[y - 1][x0] for y0 < y < y0 + 8.
    alignas(32) Field columnChanges, columnLow, columnHigh;
    // Column 8a of every row at firstColumns[a * side + y], column 8a + 7 at
    // lastColumns[a * side + y]; a whole region's width of room follows, so
    // that CountDifferent may read past a column's end.
    alignas(32) T firstColumns[kMaxCellsPerSide * kMaxSide + kMaxSide];
    alignas(32) T lastColumns[kMaxCellsPerSide * kMaxSide + kMaxSide];

    static int Along(const Field& field, int r, int a) { return field[r][kCellSide * a]; }
    static int Down(const Field& field, int r, int a) { return field[a][kCellSide * r]; }
};

// side is 8, 16, 32 or 64; samples row by row, side wide.
void ScanCells8(int side, const std::uint8_t* samples, CellScan<std::uint8_t>& out);
void ScanCells16(int side, const std::uint16_t* samples, CellScan<std::uint16_t>& out);

// The same with AVX2, for processors that have it
// (BlockArithKernels::CpuHasAvx2); side 32 or 64. Same results.
void ScanCells8Avx2(int side, const std::uint8_t* samples, CellScan<std::uint8_t>& out);
void ScanCells16Avx2(int side, const std::uint16_t* samples, CellScan<std::uint16_t>& out);

// The form the processor flags allow.
void ScanCells(int side, const std::uint8_t* samples, CellScan<std::uint8_t>& out);
void ScanCells(int side, const std::uint16_t* samples, CellScan<std::uint16_t>& out);

// The number of i < count (count <= 64) with a[i] != b[i]; reads 64
// elements of each.
int CountDifferent(const std::uint8_t* a, const std::uint8_t* b, int count);
int CountDifferent(const std::uint16_t* a, const std::uint16_t* b, int count);

}  // namespace VQ::codec_encode
